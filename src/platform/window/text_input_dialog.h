#pragma once
// A small modal dialog of our own: a title, one edit field and the buttons
// "OK" (default, Enter) and "CANCEL" (Escape, or closing the dialog). The
// main loop waits while it is open; the main window keeps getting its
// messages through `main_hook` and the window procedure.
#include "platform/window/edit_control.h"
#include "platform/window/window.h"

// Runs the dialog until the procedure ends it; returns the procedure's result,
// or -1 when no dialog window could be made (the procedure then sees Cancel).
int PlatformRunTextInputDialog(const char* title, DialogProc proc, WindowMessageHook main_hook);

// Called on every turn of the dialog's loop (tests type into it from here).
using DialogIdleHook = void (*)(void* user);
void PlatformSetDialogIdleHook(DialogIdleHook hook, void* user);
bool PlatformDialogIsOpen();
