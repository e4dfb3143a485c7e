/*
 * Finds, photographs and closes windows on the X display for the receive tests, and compares a
 * screenshot with a reference picture. Each public function opens its own short-lived display
 * connection through Connection. That connection puts in an error handler that ignores X errors
 * for as long as it lives, so no X state is kept between calls. findWindow returns a window id
 * that captureWindow and closeWindow take later. captureWindow turns the server's pixels into the
 * top-first RGB rows that largestBlockDifference compares block by block.
 */
#include "tests/support/windowcapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace receivetest {
namespace {

// A window can vanish between finding and capturing it; Xlib's default handler would
// end the test program for that.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Members are initialised in declaration order, so the ignoring handler is in place before the
// display opens, and it is restored only after the display closes. display stays null when no X
// server can be reached, and every caller checks for that first.
struct Connection {
  Connection() : previous(XSetErrorHandler(ignoreErrors)), display(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
    XSetErrorHandler(previous);
  }
  XErrorHandler previous;
  Display* display;
};

// Counts the zero bits below the mask's lowest set bit, which is the shift that brings a channel
// down to bit 0: 0x00FF00 gives 8, and a zero mask gives 0.
int lowestBit(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Depth-first from parent, at most depth further levels down. XQueryTree lists children bottom to
// top in stacking order, so walking the list backwards makes the topmost matching window win. A
// failed query, a nameless child or a window that vanished yields no match rather than an error.
unsigned long search(Display* display, Window parent, const std::string& prefix, int depth) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) return 0;
  unsigned long found = 0;
  // The loop ends as soon as a match is found, including one found in a subtree.
  for (unsigned int i = count; i-- > 0 && found == 0;) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) found = children[i];
    }
    if (name != nullptr) XFree(name);
    // Unnamed or unviewable children are still searched, so a named window beneath one of them is
    // found.
    if (found == 0 && depth > 0) found = search(display, children[i], prefix, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

unsigned long findWindow(const std::string& namePrefix) {
  Connection x;
  if (x.display == nullptr) return 0;
  // With 2, windows up to three levels below the root are examined.
  return search(x.display, DefaultRootWindow(x.display), namePrefix, 2);
}

std::optional<receive::DecodedFrame> captureWindow(unsigned long window) {
  Connection x;
  if (x.display == nullptr) return std::nullopt;
  XRaiseWindow(x.display, window);
  // The sync makes the server handle the raise before the attributes and the image are read.
  XSync(x.display, False);
  XWindowAttributes attributes;
  // The window may have gone or been unmapped since findWindow found it.
  if (XGetWindowAttributes(x.display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(x.display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  receive::DecodedFrame shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  // Each channel is cut out by its mask and scaled to 0..255. For a 5-6-5 display the green mask
  // 0x07E0 gives shift 5 and maximum 63, so a raw 63 becomes 255 and a raw 32 becomes 129.
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (int c = 0; c < 3; ++c) {
        const unsigned long mask = masks[c];
        const unsigned long maximum = mask >> lowestBit(mask);
        const unsigned long value = (pixel & mask) >> lowestBit(mask);
        shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3 + c] =
            static_cast<unsigned char>(maximum == 0 ? 0 : value * 255 / maximum);
      }
    }
  }
  XDestroyImage(image);
  return shot;
}

void closeWindow(unsigned long window) {
  Connection x;
  if (x.display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x.display, window, False, NoEventMask, &event);
  XSync(x.display, False);
}

// Comparing 16 by 16 means per channel instead of single pixels averages out JPEG ringing. Only
// whole blocks of the reference count, so a reference 100 pixels wide is compared over its first
// 96 columns. Each picture is indexed with its own width, so a larger shown picture is compared
// only over its top-left corner.
int largestBlockDifference(const receive::DecodedFrame& shown, const receive::DecodedFrame& reference) {
  // 255 is the largest difference the function can report, so an uncovered reference always counts
  // as the worst case.
  if (shown.width < reference.width || shown.height < reference.height) return 255;
  constexpr int kBlock = 16;
  int largest = 0;
  for (int top = 0; top + kBlock <= reference.height; top += kBlock) {
    for (int left = 0; left + kBlock <= reference.width; left += kBlock) {
      for (int c = 0; c < 3; ++c) {
        long shownSum = 0, referenceSum = 0;
        for (int y = top; y < top + kBlock; ++y) {
          for (int x = left; x < left + kBlock; ++x) {
            shownSum += shown.pixels[(static_cast<std::size_t>(y) * shown.width + x) * 3 + c];
            referenceSum += reference.pixels[(static_cast<std::size_t>(y) * reference.width + x) * 3 + c];
          }
        }
        // The difference of the sums divided by the 256 pixels is the difference of the means,
        // truncated: a block whose pixels are all 3 levels apart gives 768 / 256 = 3.
        largest = std::max(largest, static_cast<int>(std::labs(shownSum - referenceSum) / (kBlock * kBlock)));
      }
    }
  }
  return largest;
}

}  // namespace receivetest
