#pragma once
// The emulator object model Brevik::QuillEmulator on the middleware: the publication
// state of an emulator object, the proxy through which a subscriber sees it, the
// subscription, and the servant through which an emulator publishes it.

#include <cstdint>
#include <string>

#include "platform/tena/middleware.h"
#include "platform/tena/smartptr.h"

namespace Brevik::QuillEmulator {

// The attributes of an emulator object, in the order of the getters below.
struct PublicationStateValues {
  double attribute1 = 0.0;
  double attribute2 = 0.0;
  std::int16_t attribute3 = 0;
  double posX = 0.0;
  double posY = 0.0;
  double posZ = 0.0;
  double attribute7 = 0.0;
  double attribute8 = 0.0;
  double attribute9 = 0.0;
  double yaw = 0.0;
  double roll = 0.0;
  double pitch = 0.0;
};

// One published state of an emulator object; never changes once made.
class ImmutablePublicationState {
 public:
  virtual ~ImmutablePublicationState() = default;
  virtual double get_attribute1() const = 0;
  virtual double get_attribute2() const = 0;
  virtual std::int16_t get_attribute3() const = 0;
  virtual double get_posX() const = 0;
  virtual double get_posY() const = 0;
  virtual double get_posZ() const = 0;
  virtual double get_attribute7() const = 0;
  virtual double get_attribute8() const = 0;
  virtual double get_attribute9() const = 0;
  virtual double get_yaw() const = 0;
  virtual double get_roll() const = 0;
  virtual double get_pitch() const = 0;
};

DCT::Utils::SmartPtr<ImmutablePublicationState> makePublicationState(const PublicationStateValues& values);

// A subscriber's view of one discovered emulator object. Its state changes only inside
// Session::evokeMultipleCallbacks on the session's thread.
class Proxy {
 public:
  Proxy(std::string objectId, std::string publisherSession, DCT::Utils::SmartPtr<ImmutablePublicationState> state);

  DCT::Utils::SmartPtr<ImmutablePublicationState> getPublicationState() const { return state_; }
  const std::string& getObjectId() const { return objectId_; }
  const std::string& getPublisherSession() const { return publisherSession_; }

  void setPublicationState(DCT::Utils::SmartPtr<ImmutablePublicationState> state) { state_ = std::move(state); }

 private:
  std::string objectId_;
  std::string publisherSession_;
  DCT::Utils::SmartPtr<ImmutablePublicationState> state_;
};

// What a subscription does when objects come, change and go. Called only from
// Session::evokeMultipleCallbacks.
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

 private:
  struct Impl;
  std::string objectId_;
  std::unique_ptr<Impl> impl_;
};

DCT::Utils::ManagedPtr<Servant> createServant(const TENA::Middleware::Session& session, const std::string& objectName,
                                              const PublicationStateValues& initialState);

}  // namespace Brevik::QuillEmulator
