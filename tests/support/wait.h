#pragma once
// Waiting for a condition that another thread or process brings about, instead of
// sleeping a fixed time and assuming it happened. The limit is generous: it is only
// reached when something is wrong, so it never decides a result on a busy machine.

#include <chrono>
#include <functional>

namespace testing_support {

// Tests the condition every few milliseconds until it holds (true) or the limit has
// passed (false). Runs no event loop: see apptest::waitUntil for that.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace testing_support
