#pragma once
// The window set of an adventure scene: it owns every window of the scene
// (the message window with its plate, cursor and side frame, the mode
// indicator, the location name, the backstage title, the back-log, the effect
// windows, the character layer and the background) and the cat they load
// from, builds and releases them with the scene, runs their frame work and
// draws them in a fixed order. The scene player drives it.
#include <cstdint>

#include "adv/adv_background.h"
#include "adv/adv_backlog.h"
#include "adv/adv_chr2d_ui.h"
#include "adv/adv_effect_ui.h"
#include "adv/adv_talk_ui.h"
#include "adv/adv_windows.h"
#include "asset/cat_archive.h"

// The message the scene player shows next.
struct AdvMessage {
  const char* text = nullptr;
  float colour[4] = {1, 1, 1, 1};
  int plate = -1;  // the speaker's plate picture, -1 for none
  const char* speaker = nullptr;
  const char* voice = nullptr;
  int readRow = -1;    // the script's row of read marks, -1 for none
  int messageId = -1;  // the message's read mark in that row, -1 for none
};

class AdvWindowSet {
 public:
  static constexpr const char* kCatName = "ADV_UI";
  static constexpr const char* kAreaName = "adv_ui";
  // The game data's mode bytes of the three reading modes.
  enum ModeByte : int { kAutoByte = 0, kSkipByte = 1, kSkipReadByte = 2 };

  // ---- life cycle ----
  // A new scene: nothing visible, every window initialised, the shared menu
  // title and help bars back at rest.
  void Init();
  // Queues the window cat ("UI", "ADV") and the effect windows' cat; false,
  // with nothing queued, without the directory entry.
  bool RequestLoad();
  // Once the loads are in: every window from the cat, the back-log's shared
  // parts and the reveal interval from the text speed.
  void Bind();
  void Update(float dt);
  // The windows' motions, then the background's placement with the scene's
  // shake and scroll.
  void Animate(const AdvScreenFx* fx);
  // Nothing is drawn until the scene player makes the windows visible.
  void DrawBackground();
  // Backstage title, mode indicator, message window, location name (on top).
  void DrawWindows();
  void Teardown();

  // ---- scene operations ----
  // Queued in the message window, shown at its next animate.
  void ShowMessage(const AdvMessage& message);
  int HandleInput(std::uint32_t trigger);
  void CloseMessage();
  bool IsMessageShown() const { return talk_.IsInOrLoop(); }
  // Hides the message window at the reader's request; ShowMessageAgain brings
  // it back (with the page cursor if it was shown) only after such a hide.
  void HideMessage();
  void ShowMessageAgain();
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);
  void SetSkipReadMode(bool on);
  void ShowAutoIndicator() { ShowIndicator(0); }
  void ShowSkipIndicator() { ShowIndicator(1); }
  void ShowSkipReadIndicator() { ShowIndicator(2); }
  void CloseModeIndicator();
  void ShowLocationName(const char* text, int icon);
  void CloseLocationName();
  // Nothing while the backstage title is shown.
  void ShowBackstageTitle(const char* text);
  void CloseBackstage();
  void ShowBackground(const AdvPicture& picture, bool scroll);
  void SetBackgroundVisible(bool on) { bg_.SetLayoutVisible(0, on); }
  // An idle copy of effect kind `group`; null when all four are busy or the
  // group is outside 0-10.
  CAdvEffectUi* FindIdleEffectWindow(int group) { return effects_.FindIdle(group); }
  const char* GetShownText() const { return talk_.GetShownText(); }
  const char* GetSpeakerName() const { return talk_.Plate().GetName(); }

  void SetWindowsVisible(bool on) { visible_ = on; }
  bool AreWindowsVisible() const { return visible_; }
  bool IsMessageHidden() const { return hidden_; }
  CAdvTalkUi& Talk() { return talk_; }
  CAdvAutoUi& ModeIndicator() { return auto_; }
  CAdvBgNameUi& LocationName() { return place_; }
  CAdvGakuyaUi& Backstage() { return backstage_; }
  CAdvBackLogUi& BackLog() { return backlog_; }
  AdvEffectPool& Effects() { return effects_; }
  CAdvBgUi& Background() { return bg_; }
  CatSlot* GetCat() { return cats_.GetCat(kCatName); }

 private:
  void ShowIndicator(int variant);

  CAdvTalkUi talk_;
  CAdvAutoUi auto_;
  CAdvBgNameUi place_;
  CAdvGakuyaUi backstage_;
  CAdvBackLogUi backlog_;
  AdvEffectPool effects_;
  CAdvChr2dUi chr2d_;
  CAdvBgUi bg_;
  CCatAsset cats_;
  bool visible_ = false;
  bool hidden_ = false;
};
