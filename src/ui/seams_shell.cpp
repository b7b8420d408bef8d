/*
 * Keeps one answer, -1 until the first question sets it to 0.
 */
#include "ui/seams_shell.h"

namespace {
int g_last_answer = -1;
}  // namespace

int NotifyWinGetAnswer() { return g_last_answer; }
void NotifyWinAskNo(const char*) { g_last_answer = 0; }

void EasyUiInit() {}
void EasyUiRelease() {}
