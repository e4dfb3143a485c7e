#include "middleware/middlewarethread.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "config/middlewareconfig.h"
#include "middleware/emulatorselection.h"
#include "middleware/middlewarestatus.h"
#include "platform/concurrency/workerthreads.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/tena/quillemulatorbasic.h"
#include "platform/trace/latencytrace.h"
#include "platform/ui/messagebox.h"

platform::RelaxedAtomic<bool> middlewareStopRequested{false};

namespace {

// "Resign TENA" ends the threads that run at that moment without touching the stop
// flag, which stays set forever once EXIT has set it. Each thread ends once the count
// has moved on from what it was when the thread was spawned: a Resign pressed before a
// new thread was first scheduled still ends that thread.
std::atomic<unsigned> resignCount{0};

// The resign count at spawn, handed to the thread before its body runs. A thread body
// called directly, not spawned, takes the count when it starts.
thread_local std::optional<unsigned> resignCountAtSpawn;

platform::WorkerThreads middlewareThreads([] { middlewareStopRequested = true; });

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
    config_.setFileName(kMiddlewareConfigFileName);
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
  const std::string followObject = config_.followObject;

  // Past the join nothing is shown to the operator; a failure ends this thread alone,
  // with a line on standard error, and the program goes on without emulator data.
  try {
    pCallbackInfo = DCT::Utils::SmartPtr<Brevik::QuillEmulator::BasicImpl::CallbackInfo>(
        new Brevik::QuillEmulator::BasicImpl::CallbackInfo(std::cout, 3));
    pSubscriptionInfo = DCT::Utils::SmartPtr<Brevik::QuillEmulator::SubscriptionInfo>(
        new Brevik::QuillEmulator::BasicImpl::SubscriptionInfoImpl(pCallbackInfo));
    Brevik::QuillEmulator::subscribe(*pSession_, pSubscriptionInfo);

    // The status bar learns of the objects only when their count or the followed one's
    // presence changes, not on every cycle.
    PollOutcome reported;
    do {
      pSession_->evokeMultipleCallbacks(10000);
      const PollOutcome outcome = pollDiscoveredObjects(pCallbackInfo->getDiscoveredSDOlist(), followObject,
                                                        pollingTrace ? &std::cout : nullptr);
      if (outcome != reported) {
        noteObjects(outcome.objects, outcome.namesakes);
        reported = outcome;
      }
      platform::trace::note(platform::trace::Moment::PollCycleEnded, 0);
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
  void* const argument = &myArgsSub;
  const unsigned resignCountNow = resignCount.load();
  middlewareThreads.spawn([argument, resignCountNow] {
    resignCountAtSpawn = resignCountNow;
    middlewareThreadMain(argument);
  });
}

void resignMiddlewareThreads() { ++resignCount; }

bool middlewareThreadRunning() { return middlewareThreads.running() > 0; }

bool waitForMiddlewareThreads(std::chrono::milliseconds timeout) { return middlewareThreads.waitForAll(timeout); }
