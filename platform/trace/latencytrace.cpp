/*
 * Keeps the single observer in an atomic function pointer. note loads it and calls it when one is
 * set, and otherwise does nothing.
 */
#include "platform/trace/latencytrace.h"

#include <atomic>

namespace platform::trace {
namespace {

std::atomic<Observer> observer{nullptr};

}  // namespace

void setObserver(Observer newObserver) { observer.store(newObserver, std::memory_order_release); }

void note(Moment moment, std::int32_t frameNumber) {
  if (const Observer current = observer.load(std::memory_order_acquire)) current(moment, frameNumber);
}

}  // namespace platform::trace
