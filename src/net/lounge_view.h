#pragma once
// The 3D lounge scene behind the story menu and the room, with its camera.
// Until the lounge is built nothing is set up; the calls are counted so that
// the menus' pairing of start and stop can be seen.

void StartLoungeView();
void StopLoungeView();
bool IsLoungeViewStarted();
