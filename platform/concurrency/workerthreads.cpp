#include "platform/concurrency/workerthreads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/concurrency/relaxedatomic.h"
#include "platform/process/exit.h"

namespace platform {
namespace {

struct Start {
  WorkerThreads* kind;
  std::function<void()> body;
};

thread_local const WorkerThreads* currentKind = nullptr;

// Every kind that has spawned a thread, for endWorkerThreads. Made on first use and never
// destroyed: kinds are static objects that unregister while the process ends, in an
// order that static initialisation does not fix.
struct Registry {
  std::mutex mutex;
  std::vector<WorkerThreads*> kinds;
};
Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}

RelaxedAtomic<long long> stopLimitMs{defaultWorkerStopLimit.count()};

bool sameThread(ACE_thread_t a, ACE_thread_t b) { return ACE_OS::thr_equal(a, b) != 0; }

void endWorkerThreadsAtExitHandler() { endWorkerThreads(); }

}  // namespace

WorkerThreads::WorkerThreads(std::function<void()> requestStop) : requestStop_(std::move(requestStop)) {}

WorkerThreads::~WorkerThreads() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.kinds.erase(std::remove(r.kinds.begin(), r.kinds.end(), this), r.kinds.end());
}

bool WorkerThreads::spawn(std::function<void()> body) {
  joinEnded();
  ACE_Thread_Manager* manager = ACE_Thread_Manager::instance();
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.kinds.begin(), r.kinds.end(), this) == r.kinds.end()) r.kinds.push_back(this);
  }
  // Held across the spawn, so that a thread that ends at once cannot note its end before
  // its id is known here.
  std::lock_guard lock(mutex_);
  if (!registered_) {
    // The thread manager exists now: the guard runs before it is torn down.
    endWorkerThreadsAtExit();
    registered_ = true;
  }
  auto start = std::make_unique<Start>(Start{this, std::move(body)});
  ACE_thread_t id{};
  if (manager->spawn(entry, start.get(), 0, &id, nullptr, 0, -1, nullptr, ACE_DEFAULT_THREAD_STACKSIZE) == -1) {
    return false;
  }
  start.release();  // the thread owns it now
  running_.push_back(id);
  return true;
}

ACE_THR_FUNC_RETURN WorkerThreads::entry(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  WorkerThreads* kind = start->kind;
  currentKind = kind;
  start->body();
  // What the body captured goes while the thread still counts as running.
  start.reset();
  kind->ended(ACE_OS::thr_self());
  return 0;
}

void WorkerThreads::ended(ACE_thread_t id) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(running_.begin(), running_.end(), [&](ACE_thread_t r) { return sameThread(r, id); });
  if (it != running_.end()) running_.erase(it);
  ended_.push_back(id);
  changed_.notify_all();
}

int WorkerThreads::running() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(running_.size());
}

void WorkerThreads::joinEnded() {
  std::vector<ACE_thread_t> toJoin;
  {
    std::lock_guard lock(mutex_);
    toJoin.swap(ended_);
  }
  for (ACE_thread_t id : toJoin) ACE_Thread_Manager::instance()->join(id);
}

bool WorkerThreads::waitForAll(std::chrono::milliseconds limit) {
  if (currentKind == this) return false;
  bool noneRunning = false;
  {
    std::unique_lock lock(mutex_);
    noneRunning = changed_.wait_for(lock, limit, [this] { return running_.empty(); });
  }
  joinEnded();
  return noneRunning;
}

bool WorkerThreads::onWorkerThread() { return currentKind != nullptr; }

void setWorkerStopLimit(std::chrono::milliseconds limit) { stopLimitMs = limit.count(); }

void endWorkerThreads() {
  if (WorkerThreads::onWorkerThread()) return;
  std::vector<WorkerThreads*> kinds;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    kinds = r.kinds;
  }
  for (const WorkerThreads* kind : kinds) kind->requestStop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopLimitMs.load());
  bool allEnded = true;
  for (WorkerThreads* kind : kinds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    allEnded = kind->waitForAll(std::max(left, std::chrono::milliseconds(0))) && allEnded;
  }
  if (!allEnded) {
    std::fputs("Lumorra: a thread did not stop in time; ending without cleanup.\n", stderr);
    exitProcess(0);
  }
}

void endWorkerThreadsAtExit() { std::atexit(endWorkerThreadsAtExitHandler); }

}  // namespace platform
