// Motion to photon: how old the streamed picture is. The whole system runs on loopback
// under the X display: an execution manager, the real middleware thread, the real scene
// thread on the demo terrain, and an emulator (this program started again with
// --emulator) that keeps publishing one object at 60 Hz and turns it between north and
// south every 200 to 300 ms. Each turn's latency runs from the emulator publishing it
// to the arrival on 127.0.0.1:2000 (the kernel's receive time stamp) of the first
// datagram whose picture shows the new heading. The moments in between, observed on the
// threads where they happen, break it down.
//
// Then the streaming cost: the scene loop's rate with streaming on over its rate with
// the read-back, encoding and send skipped, in alternating phases of the same run.
//
// LUMORRA_MTP_SECONDS sets the length of the latency phase (45 s by default).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <osg/Quat>

#include "lumorra-receive/framecheck.h"
#include "middleware/middlewarethread.h"
#include "platform/concurrency/workerthreads.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/trace/latencytrace.h"
#include "scene/sceneobjects.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"
#include "stream/framecounter.h"
#include "stream/snapimage.h"
#include "tests/support/childprocess.h"
#include "tests/support/landmarkcolours.h"
#include "tests/support/workingdirectory.h"
#include "tools/make-demo-models/demomodels.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::waitForText;

namespace {

constexpr int kPort = 23150;
const std::string kEndpoint = "iiop://127.0.0.1:" + std::to_string(kPort);
const std::string kExecution = "MotionToPhoton";

// On the valley floor of the demo terrain: north shows the red tower, south the yellow.
constexpr double kX = 3.0, kY = 5.0;
constexpr double kHeadings[2] = {0.0, std::numbers::pi};

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double realtimeSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---------------------------------------------------------------------------------
// The emulator: attribute1 carries the monotonic time of each publication (the clock is
// the machine's, the same in every process), attribute2 the turn's number.

volatile std::sig_atomic_t emulatorStop = 0;

int runEmulator(double seconds) {
  std::signal(SIGINT, [](int) { emulatorStop = 1; });
  std::signal(SIGTERM, [](int) { emulatorStop = 1; });
  std::string args[6] = {"-ORBdefaultInitRef", kEndpoint, "-executionName", kExecution, "-sessionName", "emulator"};
  char* options[7] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                      nullptr};
  int count = 6;
  TENA::Middleware::Configuration configuration(count, options, "", "");
  auto runtime = TENA::Middleware::init(configuration);
  auto execution = runtime->joinExecution(kExecution);
  auto session = execution->createSession("emulator");

  Brevik::QuillEmulator::PublicationStateValues state;
  state.posX = kX;
  state.posY = kY;
  state.posZ = demomodels::terrainHeight(kX, kY);
  state.attribute1 = monotonicSeconds();
  auto servant = Brevik::QuillEmulator::createServant(*session, "Quill", state);
  std::cout << "Publishing" << std::endl;

  std::mt19937 random(12345);
  std::uniform_real_distribution<double> turnGap(0.2, 0.3);
  const double start = monotonicSeconds();
  double nextTurn = start + 1.0;
  int turn = 0;
  const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 60));
  auto next = std::chrono::steady_clock::now();
  while (emulatorStop == 0 && monotonicSeconds() - start < seconds) {
    next += tick;
    std::this_thread::sleep_until(next);
    if (monotonicSeconds() >= nextTurn) {
      ++turn;
      nextTurn += turnGap(random);
    }
    state.attribute2 = turn;
    state.yaw = kHeadings[turn % 2];
    state.attribute1 = monotonicSeconds();
    servant->publish(state);
  }
  servant.reset();
  return 0;
}

// ---------------------------------------------------------------------------------
// What the threads of the system note while it runs. Each array has one writer; they are
// read once every thread has been joined.

constexpr std::size_t kMaxFrames = 1 << 18;
constexpr std::size_t kMaxTurns = 1 << 14;

struct Observations {
  std::vector<double> published = std::vector<double>(kMaxTurns, 0.0);  // by turn, from attribute1
  std::vector<double> stored = std::vector<double>(kMaxTurns, 0.0);     // by turn
  std::vector<double> passCounted = std::vector<double>(kMaxFrames, 0.0);
  std::vector<signed char> passHeading = std::vector<signed char>(kMaxFrames, -1);  // 0 north, 1 south
  std::vector<double> drawn = std::vector<double>(kMaxFrames, 0.0);
  std::vector<double> sent = std::vector<double>(kMaxFrames, 0.0);
  int lastStoredTurn = -1;
};
Observations observed;

void observe(platform::trace::Moment moment, std::int32_t frame) {
  using platform::trace::Moment;
  const double now = monotonicSeconds();
  switch (moment) {
    case Moment::StateStored: {
      // The middleware thread has just written these fields itself.
      const int turn = static_cast<int>(EmulatorState.attribute2);
      if (turn > observed.lastStoredTurn && turn >= 0 && static_cast<std::size_t>(turn) < kMaxTurns) {
        observed.lastStoredTurn = turn;
        observed.stored[turn] = now;
        observed.published[turn] = EmulatorState.attribute1;
      }
      break;
    }
    case Moment::PassCounted:
      if (frame > 0 && static_cast<std::size_t>(frame) < kMaxFrames) {
        // Which way the vehicle was placed in this pass: forward is its +Y.
        const osg::Vec3d forward = vehicleTransform->getAttitude() * osg::Vec3d(0.0, 1.0, 0.0);
        observed.passCounted[frame] = now;
        observed.passHeading[frame] = forward.y() >= 0.0 ? 0 : 1;
      }
      break;
    case Moment::FrameDrawn:
      if (frame > 0 && static_cast<std::size_t>(frame) < kMaxFrames) observed.drawn[frame] = now;
      break;
    case Moment::FrameSent:
      if (frame > 0 && static_cast<std::size_t>(frame) < kMaxFrames) observed.sent[frame] = now;
      break;
    case Moment::PollCycleEnded:
      break;
  }
}

// ---------------------------------------------------------------------------------
// The receiver: every datagram with the kernel's time of arrival, looked at afterwards
// so that decoding takes nothing from the system while it runs.

struct Datagram {
  double arrived;  // monotonic seconds
  std::vector<unsigned char> bytes;
};

class Receiver {
 public:
  Receiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int bufferBytes = 8 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    realtimeToMonotonic_ = monotonicSeconds() - realtimeSeconds();
    if (bound_) thread_ = std::thread([this] { run(); });
  }
  ~Receiver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  // Only after stop().
  std::vector<Datagram>& datagrams() { return datagrams_; }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::vector<unsigned char> buffer(65536);
    alignas(cmsghdr) char control[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      iovec io{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t size = ::recvmsg(fd_, &message, 0);
      if (size <= 0) continue;
      double arrived = monotonicSeconds();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          arrived = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9 + realtimeToMonotonic_;
        }
      }
      datagrams_.push_back({arrived, std::vector<unsigned char>(buffer.begin(), buffer.begin() + size)});
    }
  }

  int fd_ = -1;
  bool bound_ = false;
  double realtimeToMonotonic_ = 0.0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Datagram> datagrams_;
};

// 0 north (the red tower ahead), 1 south (the yellow one), -1 neither or undecodable.
int headingShown(const Datagram& datagram) {
  receive::DecodedFrame frame;
  std::string error;
  if (!receive::decodeFrame(datagram.bytes.data(), datagram.bytes.size(), frame, error)) return -1;
  receive::exchangeRedAndBlue(frame);
  const int red = scenetest::find(frame, scenetest::red).pixels;
  const int yellow = scenetest::find(frame, scenetest::yellow).pixels;
  if (red > 30 && yellow == 0) return 0;
  if (yellow > 30 && red == 0) return 1;
  return -1;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

// A scene directory with the demo terrain and config.txt, removed on every path.
class WorkDirectory {
 public:
  WorkDirectory() : path_(std::filesystem::temp_directory_path() / ("lumorra-mtp-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    demomodels::writeModel(*demomodels::makeTerrain(), (path_ / "terrain.osgb").string());
    demomodels::writeModel(*demomodels::makeVehicle(), (path_ / "vehicle.osgb").string());
    std::ofstream(path_ / "Lumorraconfig.xml")
        << "<VAVID><terrainfile>terrain.osgb</terrainfile><vehiclefile>vehicle.osgb</vehiclefile>"
           "<xoffset>0</xoffset><yoffset>0</yoffset><zoffset>0</zoffset>"
           "<multicast_address>127.0.0.1</multicast_address></VAVID>\n";
    std::ofstream(path_ / "config.txt") << "TENA.ORBdefaultInitRef=" << kEndpoint << "\nTENA.executionName="
                                        << kExecution << "\nTENA.sessionName=lumorra\n";
  }
  ~WorkDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Breakdown {
  std::vector<double> total, publishToStored, storedToPass, passToDrawn, cameraLag, cadenceWait, captureToArrival,
      readEncodeSend;
};

void BM_MotionToPhoton(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run under one (scripts/virtual-display.sh starts a virtual one)");
    return;
  }
  const char* secondsText = std::getenv("LUMORRA_MTP_SECONDS");
  const double latencySeconds = secondsText != nullptr ? std::max(5.0, std::atof(secondsText)) : 45.0;

  for (auto _ : state) {
    const std::string loadBefore = loadAverage();
    WorkDirectory work;
    Receiver receiver;
    if (!receiver.bound()) {
      state.SkipWithError("UDP port 2000 on 127.0.0.1 is in use");
      return;
    }
    ChildProcess manager({EXECUTION_MANAGER_PATH, "--endpoint", kEndpoint, "--execution", kExecution}, work.path(),
                         work.path() / "manager.out", work.path() / "manager.err");
    if (!waitForText(work.path() / "manager.out", "Serving", 10s)) {
      state.SkipWithError("the execution manager did not start");
      return;
    }

    std::optional<testing_support::WorkingDirectory> inWork(work.path());
    // The polling thread's progress lines go where a terminal would take them, unread.
    std::ofstream discard("/dev/null");
    std::streambuf* const savedCout = std::cout.rdbuf(discard.rdbuf());
    platform::trace::setObserver(observe);

    std::optional<ChildProcess> emulator;
    std::vector<double> rateOn, rateOff;
    double latencyStart = 0.0, latencyEnd = 0.0;
    std::int32_t framesAtStart = 0, framesAtEnd = 0;
    bool started = startSceneGeneration();
    if (started) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (frameCounter < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      spawnMiddlewareThread();
      emulator.emplace(std::vector<std::string>{"/proc/self/exe", "--emulator",
                                                std::to_string(latencySeconds + 60.0)},
                       work.path(), work.path() / "emulator.out", work.path() / "emulator.err");
      waitForText(work.path() / "emulator.out", "Publishing", 20s);
      // The first turn comes a second after the emulator starts publishing.
      while (EmulatorState.attribute2 < 1.0 && std::chrono::steady_clock::now() < deadline + 30s) {
        std::this_thread::sleep_for(10ms);
      }
      latencyStart = monotonicSeconds();
      framesAtStart = frameCounter;
      std::this_thread::sleep_for(std::chrono::duration<double>(latencySeconds));
      latencyEnd = monotonicSeconds();
      framesAtEnd = frameCounter;

      // Streaming on and off in short turns, so that both see the same load from
      // whatever else the machine is doing; the medians of the turns are compared.
      for (int phase = 0; phase < 24; ++phase) {
        const bool on = phase % 2 == 1;
        setFrameStreaming(on);
        std::this_thread::sleep_for(300ms);  // settle
        const std::int32_t f0 = frameCounter;
        const double t0 = monotonicSeconds();
        std::this_thread::sleep_for(1500ms);
        const double rate = (frameCounter - f0) / (monotonicSeconds() - t0);
        (on ? rateOn : rateOff).push_back(rate);
      }
      setFrameStreaming(true);

      emulator->sendSignal(SIGINT);
      emulator->waitForExit(10s);
      resignMiddlewareThreads();
      waitForMiddlewareThreads(10s);
      stopSceneGeneration(platform::defaultWorkerStopLimit);
    }
    receiver.stop();
    platform::trace::setObserver(nullptr);
    std::cout.rdbuf(savedCout);
    inWork.reset();
    manager.sendSignal(SIGINT);
    manager.waitForExit(10s);
    if (!started) {
      state.SkipWithError("scene generation could not be started");
      return;
    }

    // Datagrams in the latency phase, and what each shows.
    std::vector<Datagram>& datagrams = receiver.datagrams();
    std::vector<int> shown(datagrams.size());
    for (std::size_t i = 0; i < datagrams.size(); ++i) shown[i] = headingShown(datagrams[i]);
    // The i-th datagram carries frame 5 (i + 1): the receiver listened before the
    // first frame was drawn, and loopback keeps order and loses nothing here.
    std::size_t streamedFrames = 0;
    for (std::size_t m = 5; m < kMaxFrames; m += 5) {
      if (observed.sent[m] > 0.0) ++streamedFrames;
    }
    // The loop's rhythm in the latency phase: a pass every so often, and how long from a
    // pass to the end of its drawing.
    std::vector<double> passPeriods, passToDrawnAll;
    for (std::size_t n = static_cast<std::size_t>(framesAtStart) + 1; n + 1 < static_cast<std::size_t>(framesAtEnd); ++n) {
      passPeriods.push_back(observed.passCounted[n + 1] - observed.passCounted[n]);
      passToDrawnAll.push_back(observed.drawn[n] - observed.passCounted[n]);
    }

    std::vector<double> intervals;
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
      if (datagrams[i - 1].arrived >= latencyStart && datagrams[i].arrived <= latencyEnd) {
        intervals.push_back(datagrams[i].arrived - datagrams[i - 1].arrived);
      }
    }
    const double interval = intervals.empty() ? 0.0 : [&] {
      double sum = 0.0;
      for (double d : intervals) sum += d;
      return sum / static_cast<double>(intervals.size());
    }();

    Breakdown b;
    int missed = 0, disagreements = 0;
    for (int turn = 1; turn <= observed.lastStoredTurn; ++turn) {
      const double published = observed.published[turn];
      if (published < latencyStart || published > latencyEnd - 1.0) continue;
      const int heading = turn % 2;
      // Content: the first datagram after the publication that shows the new heading.
      std::size_t arrivedAt = datagrams.size();
      for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (datagrams[i].arrived > published && shown[i] == heading) {
          arrivedAt = i;
          break;
        }
      }
      // Moments: the first pass after the publication that placed the vehicle so.
      std::size_t pass = 0;
      for (std::size_t n = 1; n < kMaxFrames; ++n) {
        if (observed.passCounted[n] > published && observed.passHeading[n] == heading) {
          pass = n;
          break;
        }
      }
      if (arrivedAt == datagrams.size() || pass == 0) {
        ++missed;
        continue;
      }
      // Its camera is placed in the next frame; the next streamed frame carries it.
      const std::size_t showing = pass + 1;
      const std::size_t streamed = (showing + 4) / 5 * 5;
      if (streamed / 5 - 1 != arrivedAt) ++disagreements;
      const double arrived = datagrams[arrivedAt].arrived;
      b.total.push_back(arrived - published);
      b.publishToStored.push_back(observed.stored[turn] - published);
      b.storedToPass.push_back(observed.passCounted[pass] - observed.stored[turn]);
      b.passToDrawn.push_back(observed.drawn[pass] - observed.passCounted[pass]);
      b.cameraLag.push_back(observed.drawn[showing] - observed.drawn[pass]);
      b.cadenceWait.push_back(observed.drawn[streamed] - observed.drawn[showing]);
      b.captureToArrival.push_back(arrived - observed.drawn[streamed]);
      b.readEncodeSend.push_back(observed.sent[streamed] - observed.drawn[streamed]);
    }

    const double loopRate = (framesAtEnd - framesAtStart) / (latencyEnd - latencyStart);
    const double medianMs = median(b.total) * 1e3;
    const double worstMs = b.total.empty() ? 0.0 : *std::max_element(b.total.begin(), b.total.end()) * 1e3;
    state.counters["turns"] = static_cast<double>(b.total.size());
    state.counters["median_ms"] = medianMs;
    state.counters["worst_ms"] = worstMs;
    state.counters["interval_ms"] = interval * 1e3;
    state.counters["median_intervals"] = interval > 0 ? medianMs / (interval * 1e3) : 0.0;
    state.counters["worst_intervals"] = interval > 0 ? worstMs / (interval * 1e3) : 0.0;
    state.counters["loop_fps"] = loopRate;
    state.counters["streaming_cost_ratio"] = median(rateOff) > 0 ? median(rateOn) / median(rateOff) : 0.0;

    std::printf("\nMotion to photon over %.0f s, load average before %s, after %s\n", latencyEnd - latencyStart,
                loadBefore.c_str(), loadAverage().c_str());
    std::printf("  scene loop %.1f frames/s, one streamed frame every %.1f ms; %zu datagrams for %zu streamed frames\n",
                loopRate, interval * 1e3, datagrams.size(), streamedFrames);
    std::printf("  a pass every %.2f ms (median), from a pass to the end of its drawing %.2f ms (median)\n",
                median(passPeriods) * 1e3, median(passToDrawnAll) * 1e3);
    std::printf("  %zu turns measured, %d not found, %d where the moments and the picture disagree\n", b.total.size(),
                missed, disagreements);
    std::printf("  latency: median %.1f ms (%.2f intervals), p90 %.1f ms, worst %.1f ms (%.2f intervals)\n", medianMs,
                interval > 0 ? medianMs / (interval * 1e3) : 0.0, percentile(b.total, 0.9) * 1e3, worstMs,
                interval > 0 ? worstMs / (interval * 1e3) : 0.0);
    std::printf("  %-58s %9s %9s %9s %8s\n", "where the time goes", "median", "mean", "worst", "passes");
    const double passPeriod = median(passPeriods);
    auto row = [passPeriod](const char* name, const std::vector<double>& v) {
      double sum = 0.0;
      for (double d : v) sum += d;
      const double mean = v.empty() ? 0.0 : sum / static_cast<double>(v.size());
      const double worst = v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      std::printf("  %-58s %6.2f ms %6.2f ms %6.2f ms %8.2f\n", name, median(v) * 1e3, mean * 1e3, worst * 1e3,
                  passPeriod > 0 ? mean / passPeriod : 0.0);
    };
    row("publish -> EmulatorState", b.publishToStored);
    row("EmulatorState -> the pass that reads it", b.storedToPass);
    row("that pass -> the end of its drawing", b.passToDrawn);
    row("drawing -> capture: the next frame, whose camera shows it", b.cameraLag);
    row("drawing -> capture: on to the next streamed frame", b.cadenceWait);
    row("capture -> datagram received", b.captureToArrival);
    row("  of which read-back, encoding, send returned", b.readEncodeSend);
    row("total", b.total);
    std::printf("  streaming cost: loop rate with streaming on %.1f frames/s, off %.1f frames/s, ratio %.3f\n\n",
                median(rateOn), median(rateOff), median(rateOff) > 0 ? median(rateOn) / median(rateOff) : 0.0);
  }
}
BENCHMARK(BM_MotionToPhoton)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--emulator") {
    try {
      return runEmulator(argc >= 3 ? std::atof(argv[2]) : 60.0);
    } catch (const std::exception& e) {
      std::cerr << "emulator: " << e.what() << std::endl;
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
