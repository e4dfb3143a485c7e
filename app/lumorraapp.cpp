#include "app/lumorraapp.h"

#include <QEventLoop>

#include "app/guimessagebox.h"
#include "app/lumorradlg.h"
#include "platform/concurrency/workerthreads.h"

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
  // Whatever ended the dialog (EXIT, Escape, the close button), the scene and
  // middleware threads end here, before the toolkit and the static objects they use go.
  platform::endWorkerThreads();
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
