#pragma once
// The loading screen that the loading indicator shows and hides, before the
// system menus build it, and what the boot and logo scenes call on it.
#include <cstdint>

class NowLoadingScreen {
 public:
  void Init();
  void Release();
  void Update();  // both do nothing while hidden
  void Draw();
  // Showing again or hiding again changes nothing.
  void Show(bool on);
  bool IsShown() const { return shown_; }
  bool IsBusy() const { return false; }
  bool IsReady() const { return true; }

 private:
  bool shown_ = false;
};

NowLoadingScreen* GetNowLoadingScreen();
// Selects the loading-screen kind and enables the loading indicator.
void SetNowLoadingKind(int32_t kind, int32_t index);

// Builds the loading screen's parts once its assets are loaded (boot).
void SetupNowLoadingScreen();
// Shows (the default) or hides the loading screen's second element.
void ShowLoadingSecondPart(bool on);
bool IsLoadingSecondPartShown();
