/*
 * Holds one shadow texture pointer, one set of HUD callbacks and one record of the last published
 * values, shared by every body. Publishing writes the record first and then calls the matching
 * callback if it is filled, so the record stays current with no HUD installed. Questions to the
 * HUD answer false while their callback is empty.
 */
#include "chara/body/chara_body_hooks.h"

#include <cstring>

namespace {
const CTexture* g_shadow = nullptr;
CharaHudHooks g_hud;
CharaHudFeed g_feed;
}  // namespace

void SetCommonShadowTextures(const CTexture* textures) { g_shadow = textures; }
const CTexture* GetCommonShadowTextures() { return g_shadow; }

void SetCharaHudHooks(const CharaHudHooks& hooks) { g_hud = hooks; }
const CharaHudFeed& GetCharaHudFeed() { return g_feed; }
void ResetCharaHudFeed() { g_feed = CharaHudFeed{}; }
bool CharaHudTryCallSupport(int i) { return g_hud.tryCallSupport && g_hud.tryCallSupport(i); }
void ShowHudRespawn(bool shown, int framesLeft) {
  if (g_hud.showRespawn) g_hud.showRespawn(shown ? 1 : 0, framesLeft);
}
bool CharaHudItemUseOpen() { return g_hud.isItemUseMenuOpen && g_hud.isItemUseMenuOpen(); }

void PublishLockOnShown(int shown) {
  g_feed.lockOnShown = shown;
  if (g_hud.setLockOnShown) g_hud.setLockOnShown(shown);
}

void PublishTargetPanel(const Vec4& position, const char* name, const float* ratio) {
  g_feed.panelPosition = position;
  // At most 48 bytes are copied, and strncpy writes no terminator when it fills them, so the last
  // byte is set by hand.
  std::strncpy(g_feed.panelName, name ? name : "", sizeof g_feed.panelName - 1);
  g_feed.panelName[sizeof g_feed.panelName - 1] = '\0';
  if (g_hud.setTargetPanelPosition) g_hud.setTargetPanelPosition(position);
  if (g_hud.setTargetPanelName) g_hud.setTargetPanelName(g_feed.panelName);
  g_feed.panelGaugeSet = ratio != nullptr;
  // The old panelGauge stays in the record here, so readers must test panelGaugeSet before using
  // it.
  if (!ratio) return;
  g_feed.panelGauge = *ratio;
  if (g_hud.setTargetPanelGauge) g_hud.setTargetPanelGauge(*ratio);
}

void ShowCharaCaption(const char* text, float frames) {
  std::strncpy(g_feed.caption, text ? text : "", sizeof g_feed.caption - 1);
  g_feed.caption[sizeof g_feed.caption - 1] = '\0';
  g_feed.captionFrames = frames;
  if (g_hud.showCaption) g_hud.showCaption(g_feed.caption, frames);
}
