#include "lumorra-receive/liveview.h"

#include <QApplication>
#include <QMetaObject>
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
  std::thread receiving([&] {
    status = runReceiver(receiver, options, out, log, stopRequested);
    // A limit or Ctrl-C ended the receiving: the window goes too.
    QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  // Returns when the window is closed or the receiving thread has ended.
  QApplication::exec();
  stopRequested = true;
  receiving.join();
  return status;
}

}  // namespace receive
