#pragma once
// The application object: starts the windowing toolkit, runs the operator dialog
// modally for the life of the process and then ends the program, after the scene and
// middleware threads have stopped.

#include <QApplication>
#include <QDialog>
#include <memory>

class GuiMessageBoxes;

class CLumorraApp {
 public:
  CLumorraApp(int& argc, char** argv);
  ~CLumorraApp();
  CLumorraApp(const CLumorraApp&) = delete;
  CLumorraApp& operator=(const CLumorraApp&) = delete;

  // Runs the dialog and returns the process's exit status.
  int run();

  // Runs a dialog until it ends and returns its result, the way the platform runs a
  // modal dialog without owner: the caller waits, yet no other window is blocked.
  // (QDialog::exec would block every other window, and with it the message boxes
  // that the scene and middleware threads show while the dialog runs.)
  static int runDialog(QDialog& dialog);

 private:
  // Runs the dialog; false tells run that there is no message loop of its own to enter.
  bool InitInstance();

  QApplication toolkit_;
  std::unique_ptr<GuiMessageBoxes> messageBoxes_;
};
