#include "app/guimessagebox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/messagebox.h"

namespace {

QMessageBox* makeBox(const std::string& text, const std::string& caption) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromLocal8Bit(caption),
                              QString::fromLocal8Bit(text), QMessageBox::Ok, nullptr);
  box->setObjectName("messageBox");
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

// Hands boxes from any thread to the GUI thread. Requests are posted under the mutex
// and only while the broker is open, so the GUI-side context object is never posted
// to after it has been deleted.
class GuiMessageBoxes::Broker : public std::enable_shared_from_this<GuiMessageBoxes::Broker> {
 public:
  struct Request {
    std::string text;
    std::string caption;
    bool done = false;  // guarded by Broker::mutex_
  };

  // Ends a request that has not been shown if its event is dropped unrun (the
  // context object went away first): the asker must not wait for ever.
  struct PendingShow {
    std::shared_ptr<Broker> broker;
    std::shared_ptr<Request> request;
    bool handedOver = false;
    ~PendingShow() {
      broker->unqueue();
      if (!handedOver) broker->finish(*request, true);
    }
  };

  Broker() : guiThread_(QThread::currentThread()), context_(new QObject) {}

  void show(const std::string& text, const std::string& caption) {
    // A worker may still hold the handler after close(), so context_ is touched only
    // under the mutex and while the broker is open.
    if (QThread::currentThread() == guiThread_) {
      showOnGuiThread(text, caption);
      return;
    }
    auto request = std::make_shared<Request>();
    request->text = text;
    request->caption = caption;
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) {
      lock.unlock();
      platform::writeMessageBoxToStderr(text, caption);
      return;
    }
    ++queued_;
    auto pending = std::make_shared<PendingShow>();
    pending->broker = shared_from_this();
    pending->request = request;
    // The GUI thread reaches the request through the broker's lock: Qt hands the call
    // over in code the thread checker cannot see into, and the lock orders the two
    // threads' accesses where it can. (The broker outlives every call queued to
    // context_, which close() deletes first.)
    Broker* const self = this;
    QMetaObject::invokeMethod(
        context_, [self, pending] { self->present(*pending); }, Qt::QueuedConnection);
    pending.reset();
    doneChanged_.wait(lock, [&] { return request->done; });
  }

  int queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
  }

  // GUI thread.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    for (const QPointer<QMessageBox>& box : openBoxes_) {
      if (box) box->done(QMessageBox::Ok);
    }
    openBoxes_.clear();
    // Requests still queued are dropped with the context object; PendingShow lets
    // their askers go.
    delete context_;
    context_ = nullptr;
  }

 private:
  // GUI thread, from the event loop.
  void present(PendingShow& pending) {
    std::shared_ptr<Request> request;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      pending.handedOver = true;
      request = pending.request;
    }
    QMessageBox* box = makeBox(request->text, request->caption);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the asking thread waits; the dialog stays usable, as with a box a worker
    // shows on the platform this program came from.
    box->setWindowModality(Qt::NonModal);
    std::weak_ptr<Broker> weak = weak_from_this();
    QObject::connect(box, &QDialog::finished, box, [weak, request] {
      if (auto broker = weak.lock()) broker->finish(*request, false);
    });
    std::erase_if(openBoxes_, [](const QPointer<QMessageBox>& open) { return open.isNull(); });
    openBoxes_.emplace_back(box);
    box->show();
    box->raise();
    box->activateWindow();
  }

  void showOnGuiThread(const std::string& text, const std::string& caption) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) {
        platform::writeMessageBoxToStderr(text, caption);
        return;
      }
    }
    QMessageBox* box = makeBox(text, caption);
    QPointer<QMessageBox> guard(box);
    openBoxes_.emplace_back(box);
    box->exec();
    delete guard.data();
  }

  void unqueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    --queued_;
  }

  void finish(Request& request, bool notShown) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (request.done) return;
      request.done = true;
    }
    doneChanged_.notify_all();
    if (notShown) platform::writeMessageBoxToStderr(request.text, request.caption);
  }

  mutable std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool closed_ = false;                        // guarded by mutex_
  int queued_ = 0;                             // guarded by mutex_: posted, not yet run or dropped
  QThread* const guiThread_;
  QObject* context_;                           // lives on the GUI thread; deleted by close()
  std::vector<QPointer<QMessageBox>> openBoxes_;  // GUI thread only
};

GuiMessageBoxes::GuiMessageBoxes() : broker_(std::make_shared<Broker>()) {
  std::weak_ptr<Broker> weak = broker_;
  platform::setMessageBoxHandler([weak](const std::string& text, const std::string& caption) {
    if (auto broker = weak.lock()) {
      broker->show(text, caption);
    } else {
      platform::writeMessageBoxToStderr(text, caption);
    }
  });
}

int GuiMessageBoxes::queuedBoxes() const { return broker_->queued(); }

GuiMessageBoxes::~GuiMessageBoxes() {
  platform::setMessageBoxHandler({});
  broker_->close();
}
