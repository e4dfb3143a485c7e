#include "platform/tena/quillemulator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <type_traits>
#include <vector>

#include "platform/tena/ddscore.h"
#include "lumorradds.h"  // generated from lumorradds.idl

namespace Brevik::QuillEmulator {
namespace {

using TENA::Middleware::Exception;
using TENA::Middleware::detail::checked;
using TENA::Middleware::detail::SessionCore;

constexpr const char* kTopicName = "Brevik_QuillEmulator_v4";

// The wire type is generated from the same list; this holds should its IDL ever be
// written out by hand again.
#define LUMORRA_WIRE_MATCHES(type, name)                                                 \
  static_assert(std::is_same_v<decltype(LumorraDds_QuillEmulatorState::name), type> || \
                    (std::is_integral_v<type> && sizeof(LumorraDds_QuillEmulatorState::name) == sizeof(type)), \
                "the wire type's " #name " differs from the attribute list");
QUILL_EMULATOR_ATTRIBUTES(LUMORRA_WIRE_MATCHES)
#undef LUMORRA_WIRE_MATCHES

class PublicationState final : public ImmutablePublicationState {
 public:
  explicit PublicationState(const PublicationStateValues& v) : v_(v) {}
#define LUMORRA_GETTER(type, name) \
  type get_##name() const override { return v_.name; }
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_GETTER)
#undef LUMORRA_GETTER

 private:
  PublicationStateValues v_;
};

PublicationStateValues valuesOf(const LumorraDds_QuillEmulatorState& s) {
  PublicationStateValues v;
#define LUMORRA_FROM_WIRE(type, name) v.name = s.name;
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_FROM_WIRE)
#undef LUMORRA_FROM_WIRE
  return v;
}

dds_entity_t createTopic(const SessionCore& session) {
  return checked(dds_create_topic(session.execution->participant->handle, &LumorraDds_QuillEmulatorState_desc,
                                  kTopicName, nullptr, nullptr),
                 "creating the emulator topic");
}

// The reader side of one subscription. Turns what the reader has received into
// discovery, state-change and removal callbacks.
class Subscription {
 public:
  Subscription(dds_entity_t reader, DCT::Utils::SmartPtr<SubscriptionInfo> info) : reader_(reader), info_(std::move(info)) {}

  unsigned deliver() {
    struct Fresh {
      dds_time_t firstPublished;
      DCT::Utils::ManagedPtr<Proxy> proxy;
    };
    std::vector<Fresh> fresh;
    unsigned ran = 0;
    for (;;) {
      constexpr int kMax = 64;
      void* samples[kMax] = {};
      dds_sample_info_t infos[kMax];
      const int n = dds_take(reader_, samples, infos, kMax, kMax);
      if (n <= 0) break;
      for (int i = 0; i < n; ++i) {
        const auto& info = infos[i];
        const auto known = known_.find(info.instance_handle);
        if (info.valid_data && info.instance_state == DDS_IST_ALIVE) {
          const auto& s = *static_cast<const LumorraDds_QuillEmulatorState*>(samples[i]);
          auto state = makePublicationState(valuesOf(s));
          if (known != known_.end()) {
            known->second->setPublicationState(state);
            info_->stateChanged(known->second);
            ++ran;
          } else {
            DCT::Utils::ManagedPtr<Proxy> proxy(new Proxy(s.objectId, s.objectName, s.sessionName, state));
            known_.emplace(info.instance_handle, proxy);
            fresh.push_back({info.source_timestamp, proxy});
          }
        } else if (info.instance_state != DDS_IST_ALIVE && known != known_.end()) {
          const auto proxy = known->second;
          known_.erase(known);
          const auto f = std::find_if(fresh.begin(), fresh.end(), [&](const Fresh& x) { return x.proxy == proxy; });
          if (f != fresh.end()) {
            fresh.erase(f);  // came and went between two calls: never shown
          } else {
            info_->removed(proxy);
            ++ran;
          }
        }
      }
      dds_return_loan(reader_, samples, n);
      if (n < kMax) break;
    }
    // Objects that arrive together are listed in the order they were first published.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const Fresh& a, const Fresh& b) { return a.firstPublished < b.firstPublished; });
    for (const auto& f : fresh) {
      info_->discovered(f.proxy);
      ++ran;
    }
    return ran;
  }

 private:
  dds_entity_t reader_;
  DCT::Utils::SmartPtr<SubscriptionInfo> info_;
  std::map<dds_instance_handle_t, DCT::Utils::ManagedPtr<Proxy>> known_;
};

std::string uniqueObjectId(const std::string& objectName) {
  static std::atomic<unsigned> counter{0};
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return objectName + "@" + host + "/" + std::to_string(getpid()) + "#" + std::to_string(++counter);
}

}  // namespace

DCT::Utils::SmartPtr<ImmutablePublicationState> makePublicationState(const PublicationStateValues& values) {
  return DCT::Utils::SmartPtr<ImmutablePublicationState>(new PublicationState(values));
}

Proxy::Proxy(std::string objectId, std::string objectName, std::string publisherSession,
             DCT::Utils::SmartPtr<ImmutablePublicationState> state)
    : objectId_(std::move(objectId)),
      objectName_(std::move(objectName)),
      publisherSession_(std::move(publisherSession)),
      state_(std::move(state)) {}

bool subscribe(TENA::Middleware::Session& session, const DCT::Utils::SmartPtr<SubscriptionInfo>& subscriptionInfo) {
  if (!subscriptionInfo) throw Exception("subscribe: empty subscription info");
  const auto& core = session.core();
  const dds_entity_t topic = createTopic(*core);
  dds_qos_t* qos = TENA::Middleware::detail::createStateQos();
  const dds_entity_t reader = dds_create_reader(core->subscriber, topic, qos, nullptr);
  dds_delete_qos(qos);
  checked(reader, "subscribing to the emulator objects");
  const dds_entity_t condition = dds_create_readcondition(reader, DDS_ANY_STATE);
  if (condition < 0) {
    dds_delete(reader);
    checked(condition, "subscribing to the emulator objects");
  }
  auto subscription = std::make_shared<Subscription>(reader, subscriptionInfo);
  core->addSource({condition, [subscription] { return subscription->deliver(); }});
  return true;
}

struct Servant::Impl {
  std::shared_ptr<SessionCore> session;
  dds_entity_t writer = 0;
  bool published = false;
  std::string objectId;
  std::string objectName;

  void write(const PublicationStateValues& v) {
    LumorraDds_QuillEmulatorState s{};
    s.objectId = const_cast<char*>(objectId.c_str());
    s.sessionName = const_cast<char*>(session->name.c_str());
    s.objectName = const_cast<char*>(objectName.c_str());
#define LUMORRA_TO_WIRE(type, name) s.name = v.name;
    QUILL_EMULATOR_ATTRIBUTES(LUMORRA_TO_WIRE)
#undef LUMORRA_TO_WIRE
    checked(dds_write(writer, &s), "publishing an emulator state");
    published = true;
  }

  void withdraw() {
    if (!published) return;
    LumorraDds_QuillEmulatorState key{};
    key.objectId = const_cast<char*>(objectId.c_str());
    key.sessionName = const_cast<char*>(session->name.c_str());
    key.objectName = const_cast<char*>(objectName.c_str());
    dds_dispose(writer, &key);
    dds_unregister_instance(writer, &key);
    published = false;
  }
};

Servant::Servant(const TENA::Middleware::Session& session, const std::string& objectName,
                 const PublicationStateValues& initialState)
    : objectId_(uniqueObjectId(objectName)), objectName_(objectName), impl_(std::make_unique<Impl>()) {
  impl_->session = session.core();
  impl_->objectId = objectId_;
  impl_->objectName = objectName_;
  const dds_entity_t topic = createTopic(*impl_->session);
  dds_qos_t* qos = TENA::Middleware::detail::createStateQos();
  impl_->writer = dds_create_writer(impl_->session->publisher, topic, qos, nullptr);
  dds_delete_qos(qos);
  checked(impl_->writer, "publishing an emulator object");
  impl_->write(initialState);
}

Servant::~Servant() {
  impl_->withdraw();
  dds_delete(impl_->writer);
}

void Servant::publish(const PublicationStateValues& state) { impl_->write(state); }

void Servant::withdraw() { impl_->withdraw(); }

DCT::Utils::ManagedPtr<Servant> createServant(const TENA::Middleware::Session& session, const std::string& objectName,
                                              const PublicationStateValues& initialState) {
  return DCT::Utils::ManagedPtr<Servant>(new Servant(session, objectName, initialState));
}

}  // namespace Brevik::QuillEmulator
