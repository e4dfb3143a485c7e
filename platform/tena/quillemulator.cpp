#include "platform/tena/quillemulator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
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

// The objects whose states some proxy of this process has been asked for, by object id
// (unique to each publication), counted per subscription that asked. The middleware's
// query filter reads it on its own threads as samples arrive; nothing here calls into
// the middleware while holding the lock, so the two never wait for each other in turn.
class Interest {
 public:
  static void add(const std::string& objectId) {
    std::unique_lock lock(mutex());
    ++counts()[objectId];
  }
  static void remove(const std::string& objectId) {
    std::unique_lock lock(mutex());
    const auto it = counts().find(objectId);
    if (it != counts().end() && --it->second <= 0) counts().erase(it);
  }
  static bool contains(std::string_view objectId) {
    std::shared_lock lock(mutex());
    return counts().find(objectId) != counts().end();
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static std::shared_mutex& mutex() {
    static auto* m = new std::shared_mutex;  // outlives late-ending middleware threads
    return *m;
  }
  static std::unordered_map<std::string, int, Hash, std::equal_to<>>& counts() {
    static auto* c = new std::unordered_map<std::string, int, Hash, std::equal_to<>>;
    return *c;
  }
};

bool askedFor(const void* sample) {
  return Interest::contains(static_cast<const LumorraDds_QuillEmulatorState*>(sample)->objectId);
}

}  // namespace

namespace detail {

// Where a proxy's states come from once they have been asked for.
class StateFeed {
 public:
  virtual ~StateFeed() = default;
  // From now on the object's new states are delivered into its proxy; returns its
  // latest state, or an empty pointer when it has none any more.
  virtual DCT::Utils::SmartPtr<ImmutablePublicationState> follow(const std::string& objectId,
                                                                 dds_instance_handle_t instance) = 0;
};

}  // namespace detail

namespace {

// The reader side of one subscription. Turns what the reader has received into
// discovery, state-change and removal callbacks. Three conditions wake the session:
// objects that are new, objects that are gone, and new states of the objects asked
// for. The states of the others stay unread in the reader (the latest one each) and
// never wake anyone.
class Subscription final : public detail::StateFeed, public std::enable_shared_from_this<Subscription> {
 public:
  Subscription(dds_entity_t reader, DCT::Utils::SmartPtr<SubscriptionInfo> info)
      : reader_(reader), info_(std::move(info)) {
    fresh_ = dds_create_readcondition(reader_, DDS_NOT_READ_SAMPLE_STATE | DDS_NEW_VIEW_STATE | DDS_ALIVE_INSTANCE_STATE);
    gone_ = dds_create_readcondition(reader_, DDS_ANY_SAMPLE_STATE | DDS_ANY_VIEW_STATE |
                                                  DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE |
                                                  DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
    updates_ = dds_create_querycondition(
        reader_, DDS_NOT_READ_SAMPLE_STATE | DDS_NOT_NEW_VIEW_STATE | DDS_ALIVE_INSTANCE_STATE, &askedFor);
  }
  ~Subscription() override {
    for (const auto& objectId : asked_) Interest::remove(objectId);
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  std::vector<dds_entity_t> conditions() const { return {fresh_, gone_, updates_}; }
  bool valid() const { return fresh_ > 0 && gone_ > 0 && updates_ > 0; }
  dds_entity_t firstError() const {
    for (dds_entity_t c : {fresh_, gone_, updates_}) {
      if (c < 0) return c;
    }
    return 0;
  }

  unsigned deliver() {
    struct Fresh {
      dds_time_t firstPublished;
      DCT::Utils::ManagedPtr<Proxy> proxy;
    };
    std::vector<Fresh> fresh;
    unsigned ran = 0;
    // The gone first: an object that came and went between two calls is never shown.
    drain(gone_, Access::Take, [&](const dds_sample_info_t& info, const LumorraDds_QuillEmulatorState*) {
      const auto known = known_.find(info.instance_handle);
      if (known == known_.end()) return;
      const auto proxy = known->second;
      known_.erase(known);
      if (asked_.erase(proxy->getObjectId()) > 0) Interest::remove(proxy->getObjectId());
      info_->removed(proxy);
      ++ran;
    });
    drain(fresh_, Access::Read, [&](const dds_sample_info_t& info, const LumorraDds_QuillEmulatorState* s) {
      if (s == nullptr) return;
      auto state = makePublicationState(valuesOf(*s));
      const auto known = known_.find(info.instance_handle);
      if (known != known_.end()) {  // withdrawn and published again since the last call
        known->second->setPublicationState(state);
        info_->stateChanged(known->second);
        ++ran;
        return;
      }
      DCT::Utils::ManagedPtr<Proxy> proxy(new Proxy(s->objectId, s->objectName, s->sessionName, state));
      proxy->setFeed(weak_from_this(), info.instance_handle);
      known_.emplace(info.instance_handle, proxy);
      fresh.push_back({info.source_timestamp, proxy});
    });
    drain(updates_, Access::Read, [&](const dds_sample_info_t& info, const LumorraDds_QuillEmulatorState* s) {
      const auto known = known_.find(info.instance_handle);
      if (s == nullptr || known == known_.end()) return;
      known->second->setPublicationState(makePublicationState(valuesOf(*s)));
      info_->stateChanged(known->second);
      ++ran;
    });
    // Objects that arrive together are listed in the order they were first published.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const Fresh& a, const Fresh& b) { return a.firstPublished < b.firstPublished; });
    for (const auto& f : fresh) {
      info_->discovered(f.proxy);
      ++ran;
    }
    return ran;
  }

  DCT::Utils::SmartPtr<ImmutablePublicationState> follow(const std::string& objectId,
                                                         dds_instance_handle_t instance) override {
    if (asked_.insert(objectId).second) Interest::add(objectId);
    // The latest state, read or not: states that came before the interest did are not
    // delivered by the condition. The buffers have the size every read here uses: a
    // loaned read may fill as many entries as the reader's loan has room for.
    void* samples[kMaxSamples] = {};
    dds_sample_info_t infos[kMaxSamples];
    const int n = dds_read_instance(reader_, samples, infos, 1, 1, instance);
    DCT::Utils::SmartPtr<ImmutablePublicationState> latest;
    if (n > 0 && infos[0].valid_data && infos[0].instance_state == DDS_IST_ALIVE) {
      latest = makePublicationState(valuesOf(*static_cast<const LumorraDds_QuillEmulatorState*>(samples[0])));
    }
    if (n > 0) dds_return_loan(reader_, samples, n);
    return latest;
  }

 private:
  enum class Access { Read, Take };
  static constexpr int kMaxSamples = 64;

  // Hands every sample the condition selects to f, with its data or null for a sample
  // without any (the end of an instance).
  template <typename F>
  void drain(dds_entity_t condition, Access access, F&& f) {
    for (;;) {
      void* samples[kMaxSamples] = {};
      dds_sample_info_t infos[kMaxSamples];
      const int n = access == Access::Take ? dds_take(condition, samples, infos, kMaxSamples, kMaxSamples)
                                           : dds_read(condition, samples, infos, kMaxSamples, kMaxSamples);
      if (n <= 0) return;
      for (int i = 0; i < n; ++i) {
        f(infos[i], infos[i].valid_data ? static_cast<const LumorraDds_QuillEmulatorState*>(samples[i]) : nullptr);
      }
      dds_return_loan(condition, samples, n);
      if (n < kMaxSamples) return;
    }
  }

  dds_entity_t reader_;
  dds_entity_t fresh_ = 0;
  dds_entity_t gone_ = 0;
  dds_entity_t updates_ = 0;
  DCT::Utils::SmartPtr<SubscriptionInfo> info_;
  std::map<dds_instance_handle_t, DCT::Utils::ManagedPtr<Proxy>> known_;
  std::set<std::string> asked_;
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

DCT::Utils::SmartPtr<ImmutablePublicationState> Proxy::getPublicationState() const {
  if (!asked_) {
    asked_ = true;
    if (const auto feed = feed_.lock()) {
      if (auto latest = feed->follow(objectId_, instance_)) state_ = std::move(latest);
    }
  }
  return state_;
}

void Proxy::setFeed(std::weak_ptr<detail::StateFeed> feed, std::uint64_t instance) {
  feed_ = std::move(feed);
  instance_ = instance;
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
  auto subscription = std::make_shared<Subscription>(reader, subscriptionInfo);
  if (!subscription->valid()) {
    const dds_entity_t error = subscription->firstError();
    dds_delete(reader);
    checked(error, "subscribing to the emulator objects");
  }
  core->addSource({subscription->conditions(), [subscription] { return subscription->deliver(); }});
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
