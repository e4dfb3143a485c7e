#include "middleware/middlewarethread.h"

#include <ace/Thread_Manager.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include "config/middlewareconfig.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/tena/quillemulatorbasic.h"
#include "platform/ui/messagebox.h"
#include "scene/emulatorstate.h"

platform::RelaxedAtomic<bool> middlewareStopRequested{false};

namespace {

// "Resign TENA" ends the threads that run at that moment without touching the stop
// flag, which stays set forever once EXIT has set it. Each thread notes the resign
// count when it starts and ends once the count has moved on.
std::atomic<unsigned> resignCount{0};

// Running threads, so that exit can wait for them to leave the execution.
std::mutex runningMutex;
std::condition_variable runningChanged;
int runningThreads = 0;

void threadStarted() {
  std::lock_guard lock(runningMutex);
  ++runningThreads;
}

void threadEnded() {
  std::lock_guard lock(runningMutex);
  --runningThreads;
  runningChanged.notify_all();
}

// Counts the thread as running while it exists; for spawn failures too.
struct RunningMark {
  ~RunningMark() { threadEnded(); }
};

ACE_THR_FUNC_RETURN middlewareThreadEntry(void* arg) {
  RunningMark mark;
  return reinterpret_cast<ACE_THR_FUNC_RETURN>(static_cast<std::uintptr_t>(middlewareThreadMain(arg)));
}

}  // namespace

unsigned long middlewareThreadMain(void*) {
  const unsigned resignCountAtStart = resignCount.load();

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
    int argc = 6;
    char* argv[7] = {const_cast<char*>("-ORBdefaultInitRef"), sInitRef.data(),
                     const_cast<char*>("-executionName"),     sExecutionName.data(),
                     const_cast<char*>("-sessionName"),       sSessionName.data(),
                     nullptr};
    TENA::Middleware::Configuration tenaMiddlewareConfiguration(argc, argv, "", "");
    pTENAmiddlewareRuntime_ = TENA::Middleware::init(tenaMiddlewareConfiguration);
    pExecution_ = pTENAmiddlewareRuntime_->joinExecution(sExecutionName);
    pSession_ = pExecution_->createSession(sSessionName);
  } catch (...) {
    platform::showMessageBox("Unable to join TENA Execution", "Error!");
    return 0;
  }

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
        std::cout << "Number of Quill = " << discovered.size() << std::endl;
        int k = 1;
        for (const auto& entry : discovered) {
          std::cout << "Stuff for Quill # " << k << std::endl;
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
          pubState.reset();
          pQuillEmulatorProxy.reset();
        }
      }
    } while (!middlewareStopRequested && resignCount.load() == resignCountAtStart);
  } catch (const std::exception& e) {
    std::cerr << "Middleware thread ended: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Middleware thread ended: unknown exception" << std::endl;
  }
  return 0;
}

void spawnMiddlewareThread() {
  int myArgsSub = 0;  // handed over like the original, never read by the thread
  threadStarted();
  if (ACE_Thread_Manager::instance()->spawn(middlewareThreadEntry, &myArgsSub, 0, nullptr, nullptr, 0, -1, nullptr,
                                            ACE_DEFAULT_THREAD_STACKSIZE) ==
      -1) {
    threadEnded();
  }
}

void resignMiddlewareThreads() { ++resignCount; }

bool waitForMiddlewareThreads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(runningMutex);
  return runningChanged.wait_for(lock, timeout, [] { return runningThreads == 0; });
}
