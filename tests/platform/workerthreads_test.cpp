// Worker threads: what runs, waiting with a limit, joining, and the end of the process
// while workers run.

#include "platform/concurrency/workerthreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/concurrency/relaxedatomic.h"

namespace {

using namespace std::chrono_literals;

// Holds bodies until opened.
class Gate {
 public:
  // Counts the caller as waiting and wakes waitForWaiters, then blocks until open(). Both happen
  // under the one mutex, so a waiter never misses a count.
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    // The predicate guards against spurious wakeups. open_ is never reset, so a pass() after
    // open() returns at once.
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns false if fewer than count bodies arrive within 30 seconds, so a body that never starts
  // fails the test instead of hanging it.
  bool waitForWaiters(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerThreads, ABodyRunsUntilItReturnsAndIsJoinedAfterwards) {
  platform::WorkerThreads kind([] {});
  Gate gate;
  // Compare against the manager's count before spawning, not zero, so the joined check holds
  // whatever threads it already had.
  const std::size_t managedBefore = ACE_Thread_Manager::instance()->count_threads();
  ASSERT_TRUE(kind.spawn([&] { gate.pass(); }));
  ASSERT_TRUE(kind.spawn([&] { gate.pass(); }));
  EXPECT_EQ(kind.running(), 2) << "counted from the spawn, before the body is scheduled";
  // Both bodies must sit at the gate before the short wait, so its false result comes from held
  // bodies, not from ones not yet scheduled.
  ASSERT_TRUE(gate.waitForWaiters(2));
  EXPECT_FALSE(kind.waitForAll(50ms)) << "both bodies are held";
  EXPECT_EQ(kind.running(), 2);

  gate.open();
  EXPECT_TRUE(kind.waitForAll(30s));
  EXPECT_EQ(kind.running(), 0);
  // Joined: the thread manager no longer holds them.
  EXPECT_EQ(ACE_Thread_Manager::instance()->count_threads(), managedBefore);
}

TEST(WorkerThreads, ManyShortBodiesAreAllJoined) {
  platform::WorkerThreads kind([] {});
  const std::size_t managedBefore = ACE_Thread_Manager::instance()->count_threads();
  std::atomic<int> ran{0};
  // Each body only bumps the counter, so many can end before waitForAll is called; the manager
  // count shows those are joined too.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(kind.spawn([&] { ++ran; }));
  EXPECT_TRUE(kind.waitForAll(30s));
  EXPECT_EQ(ran, 40);
  EXPECT_EQ(ACE_Thread_Manager::instance()->count_threads(), managedBefore);
}

TEST(WorkerThreads, AWorkerDoesNotWaitForItsOwnKind) {
  platform::WorkerThreads kind([] {});
  EXPECT_FALSE(platform::WorkerThreads::onWorkerThread());
  std::atomic<int> waited{-1};
  std::atomic<bool> onWorker{false};
  ASSERT_TRUE(kind.spawn([&] {
    onWorker = platform::WorkerThreads::onWorkerThread();
    // Called from a worker of the same kind, waitForAll returns false, since the caller would be
    // counted among the threads it waits for.
    waited = kind.waitForAll(30s) ? 1 : 0;
  }));
  ASSERT_TRUE(kind.waitForAll(30s));
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(waited, 0) << "it would wait for itself";
}

TEST(WorkerThreads, EndingAsksEveryKindToStopAndWaitsForAllOfThem) {
  platform::RelaxedAtomic<bool> sceneStop{false}, middlewareStop{false};
  // Each kind gets a stop callback; endWorkerThreads calls every kind's callback and then waits
  // for all their workers.
  platform::WorkerThreads scene([&] { sceneStop = true; });
  platform::WorkerThreads middleware([&] { middlewareStop = true; });
  std::atomic<int> ended{0};
  // Builds a body that spins until its kind's flag is set, so it ends only after that kind's stop
  // callback has run.
  auto loopUntil = [&ended](platform::RelaxedAtomic<bool>& stop) {
    return [&ended, &stop] {
      while (!stop) std::this_thread::yield();
      ++ended;
    };
  };
  ASSERT_TRUE(scene.spawn(loopUntil(sceneStop)));
  ASSERT_TRUE(middleware.spawn(loopUntil(middlewareStop)));
  ASSERT_TRUE(middleware.spawn(loopUntil(middlewareStop)));

  platform::endWorkerThreads();  // returns: every thread saw its flag within the limit
  EXPECT_TRUE(sceneStop);
  EXPECT_TRUE(middlewareStop);
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(scene.running() + middleware.running(), 0);
}

TEST(WorkerThreadsDeathTest, AThreadThatNeverSeesTheStopEndsTheProcessAfterTheLimit) {
  // The threadsafe style re-executes the test binary for the child instead of forking a process
  // that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The gate is never opened, so the worker cannot stop; endWorkerThreads must end the process
  // itself with code 0 and the message. Reaching _Exit(3) gives another code and fails.
  EXPECT_EXIT(
      {
        static platform::WorkerThreads held([] {});
        static Gate never;
        held.spawn([] { never.pass(); });
        platform::setWorkerStopLimit(200ms);
        platform::endWorkerThreads();
        std::_Exit(3);  // not reached
      },
      testing::ExitedWithCode(0), "a thread did not stop in time");
}

TEST(WorkerThreadsDeathTest, ReturningFromMainOrExitStopsTheWorkersBeforeStaticObjectsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static platform::RelaxedAtomic<bool> stop{false};
        static platform::WorkerThreads kind([] { stop = true; });
        kind.spawn([] {
          while (!stop) std::this_thread::yield();
          // EXPECT_EXIT matches its pattern against the child's stderr, so this line proves the
          // stop callback ran during std::exit.
          std::fputs("worker saw the stop\n", stderr);
        });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "worker saw the stop");
}

}  // namespace
