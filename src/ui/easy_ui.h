#pragma once
// Start-up, shutdown and the per-frame step of the layout widgets' shared
// state: the UI camera.

void EasyUiInit();     // sets the UI camera up
void EasyUiRelease();  // releases it
void EasyUiUpdate();   // overlay update pass 2: the UI camera's matrices, then the shared widgets' motions
