#pragma once
// Ready-made subscription classes of the emulator object model: CallbackInfo keeps the
// list of discovered emulator objects, SubscriptionInfoImpl fills it.

#include <list>
#include <ostream>

#include "platform/tena/quillemulator.h"

namespace Brevik::QuillEmulator::BasicImpl {

using DiscoveredSDOlist = std::list<DCT::Utils::ManagedPtr<Proxy>>;

class CallbackInfo {
 public:
  // Verbosity 0 reports nothing on out; 1 and up report objects that come and go; 4 and
  // up also every state change.
  CallbackInfo(std::ostream& out, unsigned verbosity);

  // In order of discovery. Changes only inside Session::evokeMultipleCallbacks.
  DiscoveredSDOlist& getDiscoveredSDOlist() { return discovered_; }

  void addDiscoveredSDO(const DCT::Utils::ManagedPtr<Proxy>& proxy);
  void noteStateChange(const DCT::Utils::ManagedPtr<Proxy>& proxy);
  void removeDiscoveredSDO(const DCT::Utils::ManagedPtr<Proxy>& proxy);

 private:
  std::ostream& out_;
  unsigned verbosity_;
  DiscoveredSDOlist discovered_;
};

class SubscriptionInfoImpl : public SubscriptionInfo {
 public:
  explicit SubscriptionInfoImpl(DCT::Utils::SmartPtr<CallbackInfo> callbackInfo);

  void discovered(const DCT::Utils::ManagedPtr<Proxy>& proxy) override;
  void stateChanged(const DCT::Utils::ManagedPtr<Proxy>& proxy) override;
  void removed(const DCT::Utils::ManagedPtr<Proxy>& proxy) override;

 private:
  DCT::Utils::SmartPtr<CallbackInfo> callbackInfo_;
};

}  // namespace Brevik::QuillEmulator::BasicImpl
