#pragma once
// The two flat pictures of the view mode: the help panel at the lower right
// and the blinking camera icon at the upper right.
#include <cstdint>

struct DeviceTexture;

struct HudPicture {
  const DeviceTexture* texture = nullptr;
  float uv[4] = {0, 0, 1, 1};
  float rect[4] = {0, 0, 0, 0};
  bool shown = false;
  void Show() { shown = true; }
  void Hide() { shown = false; }
};

struct CameraIconPicture : HudPicture {
  float phase = 0.0f;
  std::int32_t counter = 0;
  void Load();
  void Tick();
  void Draw() const;
  // The alpha the next draw uses.
  float Alpha() const;
};

struct ViewModeOverlay {
  HudPicture help;
  CameraIconPicture camera;
  void Load();
  void Tick() { camera.Tick(); }
  void Draw() const;
  void Show() {
    help.Show();
    camera.Show();
  }
  void Hide() {
    help.Hide();
    camera.Hide();
  }
  bool IsHelpShown() const { return help.shown; }
};
ViewModeOverlay& GetViewModeOverlay();
