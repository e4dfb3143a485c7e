#pragma once
// The one message box of the program: modal, no owner window, one OK button.
// Any thread may call showMessageBox; it returns only after the operator has
// dismissed the box. Without a GUI the box is written to standard error as
// "[<caption>]" on one line followed by the text, and returns as if OK were pressed.

#include <functional>
#include <string>

namespace platform {

// Shows the box and blocks the calling thread until it is dismissed.
void showMessageBox(const std::string& text, const std::string& caption);

// Replaces how boxes are shown (the dialog installs its GUI form, tests record
// boxes). The handler is called on the thread that asked for the box and must not
// return before the box is dismissed. An empty handler restores the standard-error form.
using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;
void setMessageBoxHandler(MessageBoxHandler handler);

// The standard-error form, for handlers that fall back to it.
void writeMessageBoxToStderr(const std::string& text, const std::string& caption);

}  // namespace platform
