#pragma once
// Calls the engine's scene switch and loading indicator make into the system
// menus before they exist.
#include <cstdint>

class CTask;

// Update pass 2 of the title scene; signals its parent with the scene the player
// chooses.
int32_t TitleSceneStart(CTask* task);
// Update pass 2 of the gallery scene; signals its parent when done.
int32_t GallerySceneMain(CTask* task);

// The loading screen that the loading indicator shows and hides.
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
