#pragma once
// The per-frame loader task and the loading indicator it drives: shown after 10
// busy frames of the load queue in a row, hidden once the queue has been idle
// for as long.
class CTask;

// The loading screen the indicator shows and hides. The system menus register
// theirs; without one nothing is shown, and the screen is never busy and
// always ready.
struct LoadingScreenOps {
  void (*init)();
  void (*release)();
  void (*update)();
  void (*draw)();
  void (*show)(bool on);
  bool (*is_busy)();
  bool (*is_ready)();
};
void SetLoadingScreenOps(const LoadingScreenOps* ops);
bool IsLoadingScreenReady();

constexpr int kLoadingIconFrames = 10;

// Creates the loader task under the parent and remembers it.
CTask* StartLoaderTask(CTask* parent);
CTask* GetLoaderTask();
// One frame of the indicator with the load queue's state.
void UpdateLoadingIcon(bool idle);
// Counter 0, indicator hidden (the title scene does this).
void HideLoadingIcon();
// The loading screen's per-frame update and draw (overlay draw pass).
void DrawLoadingIcon();

// Load thread start: binds and initialises the loading screen; enabled, counter 0.
void LoadingIconStart();
// Load thread stop: forgets the loader task and releases the loading screen.
void LoadingIconStop();
// Selecting a loading-screen kind enables the indicator again.
void EnableLoadingIcon();
bool IsLoadingIconEnabled();
int LoadingIconCounter();
