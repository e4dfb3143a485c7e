/*
 * Wraps XInitThreads so that callers never include Xlib's headers themselves.
 */
#include "app/xlibthreads.h"

#include <X11/Xlib.h>

void initXlibThreads() { XInitThreads(); }
