// Encoder time for one 512 by 256 frame against TurboJPEG's tjCompress2 at the same
// settings, and the cost of one whole streamed frame (read-back, encode, send to
// loopback). The capture step needs an X display; without one it is skipped.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <ace/Init_ACE.h>
#include <osg/Camera>
#include <osg/GraphicsContext>
#include <osg/RenderInfo>
#include <osg/State>
#include <osgViewer/GraphicsWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "stream/framecapture.h"
#include "stream/jpegencoder.h"

// Nothing else here pulls in the library's X11 windowing, which creates the contexts.
USE_GRAPHICSWINDOW()

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;

// Something like a rendered view: a sky gradient over a textured ground, so that the
// coder has both smooth and busy blocks to work on.
std::vector<unsigned char> renderedLookingFrame() {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      if (y > kHeight / 2) {
        p[0] = static_cast<unsigned char>(60 + y / 4);
        p[1] = static_cast<unsigned char>(90 + y / 3);
        p[2] = static_cast<unsigned char>(200);
      } else {
        const double t = std::sin(x * 0.07) * std::cos(y * 0.11) + std::sin((x + y) * 0.023);
        p[0] = static_cast<unsigned char>(90 + 40 * t);
        p[1] = static_cast<unsigned char>(110 + 50 * t);
        p[2] = static_cast<unsigned char>(50 + 20 * t);
      }
    }
  }
  return pixels;
}

// CPU time consumed by the calling thread.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock, duration>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec));
  }
};

// Both encoders turn the same read-back (bottom row first, red-green-blue) into the
// same picture: TurboJPEG is told the rows are bottom-up and the bytes blue-green-red,
// which is the exchange of the stream. They alternate inside one loop so that both see
// the same machine load, each is timed by the CPU time of this thread (so that other
// work on a busy machine does not land on one side), and the ratio of each pair is
// taken: their median is the figure (a pair hit by a scheduling hiccup does not move
// it), next to the ratio of the sums.
void BM_EncoderVsTurboJpeg(benchmark::State& state) {
  const auto pixels = renderedLookingFrame();
  tjhandle turbo = tjInitCompress();
  unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
  unsigned char* turboBuffer = tjAlloc(static_cast<int>(capacity));
  using Clock = ThreadCpuClock;
  Clock::duration ours{}, theirs{};
  std::size_t ourBytes = 0, theirBytes = 0;
  std::vector<double> pairRatios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto jpeg = stream::encodeJpeg({pixels.data(), kWidth, kHeight, kWidth * 3}, 35);
    const auto t1 = Clock::now();
    unsigned long size = capacity;
    if (tjCompress2(turbo, pixels.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &turboBuffer, &size, TJSAMP_420,
                    35, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError(tjGetErrorStr2(turbo));
      break;
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(jpeg.bytes.data());
    benchmark::DoNotOptimize(turboBuffer);
    ours += t1 - t0;
    theirs += t2 - t1;
    if (t2 > t1) pairRatios.push_back(std::chrono::duration<double>(t1 - t0) / std::chrono::duration<double>(t2 - t1));
    ourBytes = jpeg.bytes.size();
    theirBytes = size;
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0) {
    state.counters["encoder_us"] = std::chrono::duration<double, std::micro>(ours).count() / iterations;
    state.counters["tjCompress2_us"] = std::chrono::duration<double, std::micro>(theirs).count() / iterations;
    state.counters["ratio_of_sums"] =
        std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
    if (!pairRatios.empty()) {
      std::nth_element(pairRatios.begin(), pairRatios.begin() + pairRatios.size() / 2, pairRatios.end());
      state.counters["median_pair_ratio"] = pairRatios[pairRatios.size() / 2];
    }
    state.counters["encoder_bytes"] = static_cast<double>(ourBytes);
    state.counters["tjCompress2_bytes"] = static_cast<double>(theirBytes);
  }
  tjFree(turboBuffer);
  tjDestroy(turbo);
}
BENCHMARK(BM_EncoderVsTurboJpeg)->Unit(benchmark::kMicrosecond);

void BM_Encoder(benchmark::State& state) {
  const auto pixels = renderedLookingFrame();
  for (auto _ : state) {
    auto jpeg = stream::encodeJpeg({pixels.data(), kWidth, kHeight, kWidth * 3}, 35);
    benchmark::DoNotOptimize(jpeg.bytes.data());
  }
}
BENCHMARK(BM_Encoder)->Unit(benchmark::kMicrosecond);

void BM_TjCompress2(benchmark::State& state) {
  const auto pixels = renderedLookingFrame();
  tjhandle turbo = tjInitCompress();
  unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
  unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
  for (auto _ : state) {
    unsigned long size = capacity;
    tjCompress2(turbo, pixels.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &buffer, &size, TJSAMP_420, 35,
                TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
    benchmark::DoNotOptimize(buffer);
  }
  tjFree(buffer);
  tjDestroy(turbo);
}
BENCHMARK(BM_TjCompress2)->Unit(benchmark::kMicrosecond);

// Holds port 2000 on loopback and throws away what arrives, so that the capture step
// sends exactly as it does in the program without bothering anyone else.
class LoopbackSink {
 public:
  LoopbackSink() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(stream::kFramePort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  }
  ~LoopbackSink() {
    if (socket_ >= 0) ::close(socket_);
  }
  bool bound() const { return bound_; }
  std::size_t drain() {
    std::size_t received = 0;
    static unsigned char buffer[65536];
    while (::recv(socket_, buffer, sizeof buffer, 0) > 0) ++received;
    return received;
  }

 private:
  int socket_ = -1;
  bool bound_ = false;
};

osg::ref_ptr<osg::GraphicsContext> offscreenContext() {
  if (std::getenv("DISPLAY") == nullptr) return nullptr;
  osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
  traits->readDISPLAY();
  traits->setUndefinedScreenDetailsToDefaultScreen();
  traits->width = kWidth;
  traits->height = kHeight;
  traits->pbuffer = true;
  traits->doubleBuffer = false;
  osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits.get());
  if (!context) {
    // No pbuffers here: an undecorated window does as well.
    traits->pbuffer = false;
    traits->doubleBuffer = true;
    traits->windowDecoration = false;
    context = osg::GraphicsContext::createGraphicsContext(traits.get());
  }
  if (context && !context->realize()) context = nullptr;
  return context;
}

void BM_CaptureStep(benchmark::State& state) {
  osg::ref_ptr<osg::GraphicsContext> context = offscreenContext();
  if (!context) {
    state.SkipWithError("no X display or graphics context: set DISPLAY (for example a virtual display)");
    return;
  }
  LoopbackSink sink;
  if (!sink.bound()) {
    state.SkipWithError("UDP port 2000 on loopback is in use");
    return;
  }
  state.SetLabel(context->getTraits()->pbuffer ? "pbuffer" : "window");
  context->makeCurrent();
  glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  camera->setViewport(0, 0, kWidth, kHeight);
  osg::RenderInfo renderInfo(context->getState(), nullptr);
  renderInfo.pushCamera(camera.get());
  osg::ref_ptr<osg::Image> image = new osg::Image;
  const stream::CaptureIo io{[&renderInfo](osg::Image& target) { return stream::readViewport(renderInfo, target); },
                             stream::sendDatagram};
  std::size_t delivered = 0;
  for (auto _ : state) {
    stream::captureFrame(5, image.get(), "127.0.0.1", io);
    delivered += sink.drain();
  }
  delivered += sink.drain();
  state.counters["delivered"] = static_cast<double>(delivered);
  renderInfo.popCamera();
  context->releaseContext();
  context->close();
}
BENCHMARK(BM_CaptureStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ACE::init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ACE::fini();
  return 0;
}
