#pragma once
// Screenshots of single windows on the X display, straight from the X server, in the
// colours the screen shows.

#include <optional>
#include <string>
#include <vector>

#include "lumorra-receive/framecheck.h"

namespace receivetest {

// A mapped window whose name starts with the text (searched among the root window's
// children and theirs); 0 when there is none.
unsigned long findWindow(const std::string& namePrefix);

// Raises the window (another window may cover part of it) and takes its picture: rows
// top first, red, green, blue. Nothing when the window is gone or not viewable.
std::optional<receive::DecodedFrame> captureWindow(unsigned long window);

// Asks the window to close, as a window manager's close button does.
void closeWindow(unsigned long window);

// The largest difference between the two pictures' means over blocks of 16 by 16
// pixels, any channel, within the area both cover from their top left corner; a
// JPEG-coded picture stays within a few levels of its original on smooth areas and
// within some tens near sharp edges. 255 when the reference is not fully covered.
int largestBlockDifference(const receive::DecodedFrame& shown, const receive::DecodedFrame& reference);

}  // namespace receivetest
