#include "net/lounge_view.h"

namespace {
bool g_started = false;
}

void StartLoungeView() { g_started = true; }
void StopLoungeView() { g_started = false; }
bool IsLoungeViewStarted() { return g_started; }
