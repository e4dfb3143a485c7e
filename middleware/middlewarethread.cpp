#include "middleware/middlewarethread.h"

#include <ace/Thread_Manager.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/middlewareconfig.h"
#include "middleware/middlewarestatus.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/tena/quillemulatorbasic.h"
#include "platform/trace/latencytrace.h"
#include "platform/ui/messagebox.h"
#include "scene/emulatorstate.h"

platform::RelaxedAtomic<bool> middlewareStopRequested{false};

namespace {

// "Resign TENA" ends the threads that run at that moment without touching the stop
// flag, which stays set forever once EXIT has set it. Each thread ends once the count
// has moved on from what it was when the thread was spawned: a Resign pressed before a
// new thread was first scheduled still ends that thread.
std::atomic<unsigned> resignCount{0};

// The resign count at spawn, handed to the thread by its entry. A thread body called
// directly, not spawned, takes the count when it starts.
thread_local std::optional<unsigned> resignCountAtSpawn;

struct ThreadStart {
  void* argument;  // the handler's argument, passed on to the body
  unsigned resignCount;
};

// Running threads, so that exit can wait for them to leave the execution.
std::mutex runningMutex;
std::condition_variable runningChanged;
int runningThreads = 0;

// Threads the manager still keeps: spawned ones not yet joined, and those that have
// left their body. A thread that is never joined is still being released by the
// manager while the process tears the manager down at exit; so every thread that has
// ended is joined before exit goes on. A thread may end before its spawn has
// returned, hence the two lists.
std::vector<ACE_thread_t> spawnedThreads;
std::vector<ACE_thread_t> endedThreads;

void threadStarted() {
  std::lock_guard lock(runningMutex);
  ++runningThreads;
}

void threadEnded() {
  std::lock_guard lock(runningMutex);
  --runningThreads;
  runningChanged.notify_all();
}

void threadSpawned(ACE_thread_t id) {
  std::lock_guard lock(runningMutex);
  spawnedThreads.push_back(id);
}

// Must be called with runningMutex held. Takes the threads that have ended out of both
// lists, for the caller to join.
std::vector<ACE_thread_t> takeEndedThreads() {
  std::vector<ACE_thread_t> toJoin;
  for (auto it = spawnedThreads.begin(); it != spawnedThreads.end();) {
    const auto ended = std::find_if(endedThreads.begin(), endedThreads.end(),
                                    [&](ACE_thread_t e) { return ACE_OS::thr_equal(e, *it); });
    if (ended == endedThreads.end()) {
      ++it;
      continue;
    }
    toJoin.push_back(*it);
    endedThreads.erase(ended);
    it = spawnedThreads.erase(it);
  }
  return toJoin;
}

// Each of these has left its body and only returns now, so joining it is short; a
// thread still held in its loop or in a message box is never waited for here.
void joinEndedThreads() {
  std::vector<ACE_thread_t> toJoin;
  {
    std::lock_guard lock(runningMutex);
    toJoin = takeEndedThreads();
  }
  for (ACE_thread_t id : toJoin) ACE_Thread_Manager::instance()->join(id);
}

// Counts the thread as running while it exists (spawn failures undo the count
// themselves), and notes it for joining.
struct RunningMark {
  ~RunningMark() {
    std::lock_guard lock(runningMutex);
    endedThreads.push_back(ACE_OS::thr_self());
    --runningThreads;
    runningChanged.notify_all();
  }
};

ACE_THR_FUNC_RETURN middlewareThreadEntry(void* arg) {
  RunningMark mark;
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  resignCountAtSpawn = start->resignCount;
  return reinterpret_cast<ACE_THR_FUNC_RETURN>(static_cast<std::uintptr_t>(middlewareThreadMain(start->argument)));
}

}  // namespace

unsigned long middlewareThreadMain(void*) {
  const unsigned resignCountAtStart = resignCountAtSpawn.value_or(resignCount.load());

  DCT::Utils::SmartPtr<TENA::Middleware::Runtime> pTENAmiddlewareRuntime_;
  DCT::Utils::ManagedPtr<TENA::Middleware::Execution> pExecution_;
  DCT::Utils::ManagedPtr<TENA::Middleware::Session> pSession_;
  MiddlewareConfig config_;
  DCT::Utils::SmartPtr<Brevik::QuillEmulator::BasicImpl::CallbackInfo> pCallbackInfo;
  DCT::Utils::SmartPtr<Brevik::QuillEmulator::SubscriptionInfo> pSubscriptionInfo;
  // Declared in the order of creation, so that leaving the function releases them in the
  // reverse order: subscription info, callback info, config, session, execution, runtime.

  try {
    config_.setFileName("config.txt");
    config_.readFile();
    std::string sExecutionName = config_.getExecutionName();
    std::string sSessionName = config_.getSessionName();
    std::string sInitRef = config_.getORBdefaultInitRef();
    noteJoining(config_);
    int argc = 6;
    char* argv[7] = {const_cast<char*>("-ORBdefaultInitRef"), sInitRef.data(),
                     const_cast<char*>("-executionName"),     sExecutionName.data(),
                     const_cast<char*>("-sessionName"),       sSessionName.data(),
                     nullptr};
    TENA::Middleware::Configuration tenaMiddlewareConfiguration(argc, argv, "", "");
    pTENAmiddlewareRuntime_ = TENA::Middleware::init(tenaMiddlewareConfiguration);
    pExecution_ = pTENAmiddlewareRuntime_->joinExecution(sExecutionName);
    pSession_ = pExecution_->createSession(sSessionName);
    noteJoined(config_);
  } catch (const std::exception& e) {
    // The box says only that the join failed; the log and the status bar say why.
    std::cerr << "Unable to join TENA Execution: " << noteJoinFailed(config_, e.what()) << std::endl;
    platform::showMessageBox("Unable to join TENA Execution", "Error!");
    return 0;
  } catch (...) {
    std::cerr << "Unable to join TENA Execution: " << noteJoinFailed(config_, "unknown exception") << std::endl;
    platform::showMessageBox("Unable to join TENA Execution", "Error!");
    return 0;
  }
  const bool pollingTrace = config_.pollingTrace;

  // Past the join nothing is shown to the operator; a failure ends this thread alone,
  // with a line on standard error, and the program goes on without emulator data.
  try {
    pCallbackInfo = DCT::Utils::SmartPtr<Brevik::QuillEmulator::BasicImpl::CallbackInfo>(
        new Brevik::QuillEmulator::BasicImpl::CallbackInfo(std::cout, 3));
    pSubscriptionInfo = DCT::Utils::SmartPtr<Brevik::QuillEmulator::SubscriptionInfo>(
        new Brevik::QuillEmulator::BasicImpl::SubscriptionInfoImpl(pCallbackInfo));
    Brevik::QuillEmulator::subscribe(*pSession_, pSubscriptionInfo);

    do {
      pSession_->evokeMultipleCallbacks(10000);
      auto& discovered = pCallbackInfo->getDiscoveredSDOlist();
      if (!discovered.empty()) {
        if (pollingTrace) std::cout << "Number of Quill = " << discovered.size() << std::endl;
        int k = 1;
        for (const auto& entry : discovered) {
          if (pollingTrace) std::cout << "Stuff for Quill # " << k << std::endl;
          ++k;
          DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Proxy> pQuillEmulatorProxy = entry;
          DCT::Utils::SmartPtr<Brevik::QuillEmulator::ImmutablePublicationState> pubState =
              pQuillEmulatorProxy->getPublicationState();
          EmulatorState.attribute1 = pubState->get_attribute1();
          EmulatorState.attribute2 = pubState->get_attribute2();
          EmulatorState.attribute3 = pubState->get_attribute3();
          EmulatorState.posX = pubState->get_posX();
          EmulatorState.posY = pubState->get_posY();
          EmulatorState.posZ = pubState->get_posZ();
          EmulatorState.attribute7 = pubState->get_attribute7();
          EmulatorState.attribute8 = pubState->get_attribute8();
          EmulatorState.attribute9 = pubState->get_attribute9();
          EmulatorState.yaw = pubState->get_yaw();
          EmulatorState.roll = pubState->get_roll();
          EmulatorState.pitch = pubState->get_pitch();
          platform::trace::note(platform::trace::Moment::StateStored, 0);
          pubState.reset();
          pQuillEmulatorProxy.reset();
        }
      }
    } while (!middlewareStopRequested && resignCount.load() == resignCountAtStart);
    noteLeft(config_, resignCount.load() != resignCountAtStart);
  } catch (const std::exception& e) {
    std::cerr << "Middleware thread ended: " << e.what() << std::endl;
    noteLost(config_, e.what());
  } catch (...) {
    std::cerr << "Middleware thread ended: unknown exception" << std::endl;
    noteLost(config_, "unknown exception");
  }
  return 0;
}

void spawnMiddlewareThread() {
  int myArgsSub = 0;  // the thread's argument; the thread never reads it
  // The thread id is kept so that the thread can be joined once it has ended; see
  // spawnedThreads.
  ACE_thread_t threadId{};
  joinEndedThreads();  // threads of earlier joins that resigned
  threadStarted();
  auto* start = new ThreadStart{&myArgsSub, resignCount.load()};
  if (ACE_Thread_Manager::instance()->spawn(middlewareThreadEntry, start, 0, &threadId, nullptr, 0, -1, nullptr,
                                            ACE_DEFAULT_THREAD_STACKSIZE) == -1) {
    delete start;
    threadEnded();
    return;
  }
  threadSpawned(threadId);
}

void resignMiddlewareThreads() { ++resignCount; }

bool middlewareThreadRunning() {
  std::lock_guard lock(runningMutex);
  return runningThreads > 0;
}

bool waitForMiddlewareThreads(std::chrono::milliseconds timeout) {
  bool noneRunning = false;
  {
    std::unique_lock lock(runningMutex);
    noneRunning = runningChanged.wait_for(lock, timeout, [] { return runningThreads == 0; });
  }
  joinEndedThreads();
  return noneRunning;
}
