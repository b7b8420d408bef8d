#pragma once
// Temporary bridge to the shell's quit request until the application shell
// lands; the device asks for the program to end through it.
void RequestQuitFromDevice();
bool WasQuitRequestedByDevice();
void ClearDeviceQuitRequestForTest();
