#pragma once
// What the bodies take from the layers above them: the common shadow texture
// set of the action assets (the flow's loader hands it over) and the HUD's
// lock-on display, target panel, voice captions, support calls and respawn
// countdown (the HUD fills them). Unfilled, the HUD values are only kept
// (GetCharaHudFeed) and nothing is drawn.
#include <cstdint>

#include "core/math.h"

class CTexture;

void SetCommonShadowTextures(const CTexture* textures);
const CTexture* GetCommonShadowTextures();

struct CharaHudHooks {
  void (*setLockOnShown)(int shown) = nullptr;
  void (*setTargetPanelPosition)(const Vec4& position) = nullptr;
  void (*setTargetPanelName)(const char* name) = nullptr;
  void (*setTargetPanelGauge)(float ratio) = nullptr;
  // A spoken line's caption for a number of frames.
  void (*showCaption)(const char* text, float frames) = nullptr;
  // The support-character gauges: true when support character i answers a
  // call. Unfilled, no call is answered.
  bool (*tryCallSupport)(int i) = nullptr;
  // Whether the item-use window is open. Unfilled, it never is.
  bool (*isItemUseMenuOpen)() = nullptr;
  // The respawn countdown of a down member (frames left); off when shown is 0.
  void (*showRespawn)(int shown, int framesLeft) = nullptr;
};
void SetCharaHudHooks(const CharaHudHooks& hooks);

// The last values handed to the HUD.
struct CharaHudFeed {
  int lockOnShown = 0;
  Vec4 panelPosition{0, 0, 0, 0};
  char panelName[49] = {};
  float panelGauge = 0.0f;
  bool panelGaugeSet = false;
  char caption[513] = {};
  float captionFrames = 0.0f;
};
const CharaHudFeed& GetCharaHudFeed();
bool CharaHudTryCallSupport(int i);
bool CharaHudItemUseOpen();
void ShowHudRespawn(bool shown, int framesLeft);
void ResetCharaHudFeed();
void PublishLockOnShown(int shown);
void PublishTargetPanel(const Vec4& position, const char* name, const float* ratio);
// At most 512 characters of the text are kept.
void ShowCharaCaption(const char* text, float frames);
