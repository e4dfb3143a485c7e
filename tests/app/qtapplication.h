#pragma once
// One QApplication for a whole test program, on Qt's offscreen platform unless the
// caller chose another, plus small helpers for waiting on the event loop.

#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <functional>

namespace apptest {

// Runs the event loop until the condition holds or the time is up; true if it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs the event loop for the given time.
void spin(std::chrono::milliseconds time);

// The message box on screen, if one is.
QMessageBox* openBox();

}  // namespace apptest
