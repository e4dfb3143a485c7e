#pragma once
// The GUI form of the program's message box. While an object of this class exists,
// every box is shown as a QMessageBox with one OK button and no owner window, on the
// GUI thread, and the thread that asked for it waits until the operator presses OK.
//
// A box asked for from a worker thread blocks only that worker: the dialog stays
// usable while it is open, as it does when the platform's own boxes are shown by a
// worker. A box asked for on the GUI thread runs modally there.
//
// Destroying the object (on the GUI thread, before the QApplication goes) puts the
// standard-error form back, closes boxes that are still open and lets every waiting
// thread go on, so that the end of the program never waits for a box nobody can see;
// a box that was asked for but never shown is written to standard error instead.

#include <memory>

class GuiMessageBoxes {
 public:
  GuiMessageBoxes();
  ~GuiMessageBoxes();
  GuiMessageBoxes(const GuiMessageBoxes&) = delete;
  GuiMessageBoxes& operator=(const GuiMessageBoxes&) = delete;

  // Boxes that worker threads have asked for and that wait for the GUI thread's event
  // loop to show them.
  int queuedBoxes() const;

  class Broker;

 private:
  std::shared_ptr<Broker> broker_;
};
