/*
 * Over its own connection to the X server, lists the root window's children and requests the
 * destruction of each.
 */
#include "support/x_client.h"

#include <X11/Xlib.h>

int DestroyAllTopLevelWindows(const std::string& display_name) {
  Display* other = XOpenDisplay(display_name.c_str());
  if (!other) return -1;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int destroyed = 0;
  if (XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i, ++destroyed) XDestroyWindow(other, children[i]);
    if (children) XFree(children);
  }
  // Waits until the server has processed the requests before returning.
  XSync(other, False);
  XCloseDisplay(other);
  return destroyed;
}
