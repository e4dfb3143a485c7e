#pragma once
// The program's worker threads (the scene thread, the middleware threads) and the one
// way the process ends while they may still run.
//
// Each kind of worker is one WorkerThreads object: it spawns through ACE's thread
// manager as the dialog's handlers do, knows which of its threads still run, waits for
// them with a limit and joins those that have ended. Every thread is joined once it
// has ended: ACE's manager still holds a thread that nobody joined, and releasing it
// while the process tears the manager down at exit is a use after free.
//
// endWorkerThreads is the end of the process for all of them: it asks every kind to
// stop, waits for all together at most the stop limit, and ends the process at once,
// without destroying static objects, when one is held somewhere it never sees the
// request (a message box nobody answers, a library call that hangs). The dialog's
// program calls it when the dialog ends; every other way out (return from main, exit)
// reaches it through the guard that spawning installs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <ace/Thread_Manager.h>

namespace platform {

class WorkerThreads {
 public:
  // requestStop asks this kind's threads to end (sets their stop flag); it must not block.
  explicit WorkerThreads(std::function<void()> requestStop);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs body on a new thread, spawned through ACE_Thread_Manager::instance() with flags
  // 0, priority 0, group -1 and the default stack. The thread counts as running from
  // here until body has returned. False when the spawn failed (nothing runs then).
  bool spawn(std::function<void()> body);

  // Threads of this kind whose body has not returned yet.
  int running() const;

  // Waits at most `limit` until no thread of this kind runs, and joins every one that
  // has ended. True when none runs; false on timeout, and at once when called on one of
  // this kind's own threads (it would wait for itself).
  bool waitForAll(std::chrono::milliseconds limit);

  void requestStop() const { requestStop_(); }

  // True on a thread spawned by any WorkerThreads.
  static bool onWorkerThread();

 private:
  static ACE_THR_FUNC_RETURN entry(void* start);
  void ended(ACE_thread_t id);
  // Joins the threads that have left their body; each is only returning, so this is short.
  void joinEnded();

  std::function<void()> requestStop_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ACE_thread_t> running_;  // spawned, body not yet returned
  std::vector<ACE_thread_t> ended_;    // body returned, not yet joined
  bool registered_ = false;
};

// How long endWorkerThreads waits for all threads together. Both kinds test their stop
// flag once per pass, so this only matters when one is held.
inline constexpr std::chrono::milliseconds defaultWorkerStopLimit{10000};
void setWorkerStopLimit(std::chrono::milliseconds limit);

// Asks every kind of worker to stop and waits for all of them at most the stop limit.
// Returns once none runs; when one still runs after the limit, writes a line to
// standard error and ends the process with status 0 without destroying static objects.
// Does nothing on a worker thread.
void endWorkerThreads();

// Runs endWorkerThreads when the process ends normally (return from main, exit), before
// any static object that exists at this call is destroyed. Objects created later are
// destroyed before it runs, so call it again once a thread has created static objects
// of its own that it uses (a graphics driver loaded by opening a window, say).
void endWorkerThreadsAtExit();

}  // namespace platform
