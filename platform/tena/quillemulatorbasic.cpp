/*
 * Implements the subscription callbacks. Each SubscriptionInfoImpl callback hands its proxy to the
 * CallbackInfo it shares. CallbackInfo appends discovered proxies to its list, drops removed ones
 * and writes to its stream according to the verbosity level.
 */
#include "platform/tena/quillemulatorbasic.h"

#include <algorithm>

namespace Brevik::QuillEmulator::BasicImpl {

CallbackInfo::CallbackInfo(std::ostream& out, unsigned verbosity) : out_(out), verbosity_(verbosity) {}

void CallbackInfo::addDiscoveredSDO(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  discovered_.push_back(proxy);
  if (verbosity_ >= 1) out_ << "Discovered QuillEmulator " << proxy->getObjectId() << std::endl;
}

void CallbackInfo::noteStateChange(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  if (verbosity_ >= 4) out_ << "State change of QuillEmulator " << proxy->getObjectId() << std::endl;
}

void CallbackInfo::removeDiscoveredSDO(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  // Proxies compare by the object they share, so a removal finds the entry that discovery added. A
  // proxy never discovered, or one removed twice, is ignored and nothing is logged.
  const auto it = std::find(discovered_.begin(), discovered_.end(), proxy);
  if (it == discovered_.end()) return;
  discovered_.erase(it);
  if (verbosity_ >= 1) out_ << "Removed QuillEmulator " << proxy->getObjectId() << std::endl;
}

SubscriptionInfoImpl::SubscriptionInfoImpl(DCT::Utils::SmartPtr<CallbackInfo> callbackInfo)
    : callbackInfo_(std::move(callbackInfo)) {}

void SubscriptionInfoImpl::discovered(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  callbackInfo_->addDiscoveredSDO(proxy);
}

void SubscriptionInfoImpl::stateChanged(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  callbackInfo_->noteStateChange(proxy);
}

void SubscriptionInfoImpl::removed(const DCT::Utils::ManagedPtr<Proxy>& proxy) {
  callbackInfo_->removeDiscoveredSDO(proxy);
}

}  // namespace Brevik::QuillEmulator::BasicImpl
