#include "lumorra-receive/liveview.h"

#include <QApplication>
#include <QTimer>
#include <string>
#include <thread>

#include "lumorra-receive/liveviewwindow.h"

namespace receive {

int runWithLiveView(FrameReceiver& receiver, ViewerFeed& feed, const ReceiveOptions& options, std::ostream& out,
                    std::ostream& log, std::atomic<bool>& stopRequested) {
  const std::string where = options.address + ":" + std::to_string(receiver.localPort());
  LiveViewWindow window(feed, QString::fromStdString("lumorra-receive " + where));
  window.show();

  int status = 0;
  std::atomic<bool> ended{false};
  std::thread receiving([&] {
    status = runReceiver(receiver, options, out, log, stopRequested);
    ended = true;
  });
  // A limit or Ctrl-C ends the receiving; the window goes then too. The receiving thread
  // only sets a flag: it never calls into the window's toolkit.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (ended) QApplication::quit();
  });
  watch.start(50);
  // Returns when the window is closed or the receiving has ended.
  QApplication::exec();
  stopRequested = true;
  receiving.join();
  return status;
}

}  // namespace receive
