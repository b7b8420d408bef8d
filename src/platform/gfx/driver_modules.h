#pragma once
// The graphics driver stack (the EGL and GLX front ends, the GL dispatch
// libraries, the vendor's EGL/GLX/DRI driver and the LLVM it compiles shaders
// with) stays loaded for the life of the process once something has loaded it.
//
// The window library loads the GL or EGL library for an OpenGL window and
// unloads it again with the window; the vendor driver under it then goes with
// the blocks it keeps for the process, and the next window (a second start-up
// in the same process) repeats the driver's whole set-up. The program keeps
// one driver from its first window to its end. Safe to call any number of
// times, from any thread.
void KeepGraphicsDriversLoaded();
