#include "app/lumorraapp.h"

#include <QEventLoop>
#include <chrono>
#include <cstdio>

#include "app/guimessagebox.h"
#include "app/lumorradlg.h"
#include "middleware/middlewarethread.h"
#include "platform/process/exit.h"
#include "scene/scenethread.h"

namespace {
// Both threads test their stop flag once per pass; these bounds only matter when a
// thread hangs in a library call.
constexpr std::chrono::milliseconds kThreadStopTimeout{10000};
}  // namespace

CLumorraApp::CLumorraApp(int& argc, char** argv)
    : toolkit_(argc, argv), messageBoxes_(std::make_unique<GuiMessageBoxes>()) {
  // The program ends when the dialog does, not when some window closes.
  QApplication::setQuitOnLastWindowClosed(false);
}

CLumorraApp::~CLumorraApp() = default;

int CLumorraApp::run() {
  InitInstance();
  // From here on boxes go to standard error: no operator would see them, and a thread
  // waiting for one could not be joined.
  messageBoxes_.reset();
  endThreads();
  return 0;
}

bool CLumorraApp::InitInstance() {
  CLumorraDlg dialog;
  runDialog(dialog);
  return false;
}

int CLumorraApp::runDialog(QDialog& dialog) {
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.setWindowModality(Qt::NonModal);
  dialog.show();
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

void CLumorraApp::endThreads() {
  // EXIT, Escape and the close button have set these already; setting them again
  // covers any other way the dialog might end.
  sceneStopRequested = true;
  middlewareStopRequested = true;
  const bool sceneEnded = stopSceneGeneration(kThreadStopTimeout);
  const bool middlewareEnded = waitForMiddlewareThreads(kThreadStopTimeout);
  if (!sceneEnded || !middlewareEnded) {
    std::fputs("Lumorra: a thread did not stop in time; ending without cleanup.\n", stderr);
    platform::exitProcess(0);
  }
}
