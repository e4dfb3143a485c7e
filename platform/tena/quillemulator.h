#pragma once
// The emulator object model Brevik::QuillEmulator on the middleware: the publication
// state of an emulator object, the proxy through which a subscriber sees it, the
// subscription, and the servant through which an emulator publishes it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/tena/middleware.h"
#include "platform/tena/quillemulatorattributes.h"
#include "platform/tena/smartptr.h"

namespace Brevik::QuillEmulator {

static_assert(sizeof(short) == sizeof(std::int16_t), "attribute3 is 16 bits on the wire");

// The attributes of an emulator object, in the order of the getters below.
struct PublicationStateValues {
#define LUMORRA_VALUE_MEMBER(type, name) type name = 0;
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_VALUE_MEMBER)
#undef LUMORRA_VALUE_MEMBER
};

// How many attributes there are: the getters, the CSV columns after the time.
inline constexpr int kAttributeCount = 0
#define LUMORRA_COUNT_ATTRIBUTE(type, name) +1
    QUILL_EMULATOR_ATTRIBUTES(LUMORRA_COUNT_ATTRIBUTE)
#undef LUMORRA_COUNT_ATTRIBUTE
    ;

// One published state of an emulator object; never changes once made. The getters
// are virtual operations in attribute order: get_attribute1 first, get_pitch last.
class ImmutablePublicationState {
 public:
  virtual ~ImmutablePublicationState() = default;
#define LUMORRA_GETTER(type, name) virtual type get_##name() const = 0;
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_GETTER)
#undef LUMORRA_GETTER
};

DCT::Utils::SmartPtr<ImmutablePublicationState> makePublicationState(const PublicationStateValues& values);

namespace detail {
class StateFeed;
}

// A subscriber's view of one discovered emulator object, used on the session's thread.
// The middleware fetches an object's states only once someone has asked for them: from
// the first getPublicationState on, every new state is delivered into the proxy inside
// Session::evokeMultipleCallbacks (and wakes it); objects whose state nobody asks for
// cost their subscriber nothing but their coming and going.
class Proxy {
 public:
  Proxy(std::string objectId, std::string objectName, std::string publisherSession,
        DCT::Utils::SmartPtr<ImmutablePublicationState> state);

  // The latest state delivered; on the first call, the latest state there is.
  DCT::Utils::SmartPtr<ImmutablePublicationState> getPublicationState() const;
  // Unique to this publication: changes when the publisher restarts.
  const std::string& getObjectId() const { return objectId_; }
  // What the publisher calls the object ("Quill2"): stays the same across its restarts,
  // and may be shared by objects of different publishers.
  const std::string& getObjectName() const { return objectName_; }
  const std::string& getPublisherSession() const { return publisherSession_; }

  void setPublicationState(DCT::Utils::SmartPtr<ImmutablePublicationState> state) { state_ = std::move(state); }
  // For the subscription that made the proxy: where its states come from once asked for.
  void setFeed(std::weak_ptr<detail::StateFeed> feed, std::uint64_t instance);

 private:
  std::string objectId_;
  std::string objectName_;
  std::string publisherSession_;
  mutable DCT::Utils::SmartPtr<ImmutablePublicationState> state_;
  mutable bool asked_ = false;
  std::weak_ptr<detail::StateFeed> feed_;
  std::uint64_t instance_ = 0;
};

// What a subscription does when objects come, change and go. Called only from
// Session::evokeMultipleCallbacks; stateChanged only for objects whose state has been
// asked for (see Proxy).
class SubscriptionInfo {
 public:
  virtual ~SubscriptionInfo() = default;
  virtual void discovered(const DCT::Utils::ManagedPtr<Proxy>& proxy) = 0;
  virtual void stateChanged(const DCT::Utils::ManagedPtr<Proxy>& proxy) = 0;
  virtual void removed(const DCT::Utils::ManagedPtr<Proxy>& proxy) = 0;
};

// Subscribes the session to the emulator objects of its execution. Objects already
// published are discovered with their latest state at the next callbacks. Throws for an
// empty subscription info or a transport failure; returns true.
bool subscribe(TENA::Middleware::Session& session, const DCT::Utils::SmartPtr<SubscriptionInfo>& subscriptionInfo);

// An emulator object published by this process. Withdrawn when destroyed.
class Servant {
 public:
  Servant(const TENA::Middleware::Session& session, const std::string& objectName,
          const PublicationStateValues& initialState);
  ~Servant();
  Servant(const Servant&) = delete;
  Servant& operator=(const Servant&) = delete;

  void publish(const PublicationStateValues& state);
  // Subscribers remove the object at once; a later publish brings it back as new.
  void withdraw();

  // Unique among all publishers: the object name with host, process and a counter.
  const std::string& getObjectId() const { return objectId_; }
  // As given: what subscribers see as Proxy::getObjectName.
  const std::string& getObjectName() const { return objectName_; }

 private:
  struct Impl;
  std::string objectId_;
  std::string objectName_;
  std::unique_ptr<Impl> impl_;
};

DCT::Utils::ManagedPtr<Servant> createServant(const TENA::Middleware::Session& session, const std::string& objectName,
                                              const PublicationStateValues& initialState);

}  // namespace Brevik::QuillEmulator
