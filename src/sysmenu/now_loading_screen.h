#pragma once
// The loading screen the loading indicator switches on after ten busy frames
// of the load queue and off once it has been idle as long: a pulsing icon
// and, for the kinds that ask for it, a tips panel with a random tip (a
// general one, or one about a character with that character's picture and a
// short voice line). Screens choose the kind before they start a load.
#include <cstdint>

#include "core/math.h"
#include "ui/cursor_widgets.h"

struct CatSlot;

enum NowLoadingKind : int32_t {
  kNowLoadingIconOnly = 0,
  kNowLoadingGeneralTip = 1,
  kNowLoadingCharaTip = 2,        // offline: the lead's character (form B as form A)
  kNowLoadingOnlineCharaTip = 3,  // online: the local player's character
};

constexpr int kNowLoadingCharaForms = 14;  // ids 14 and up are the second forms
constexpr int kNowLoadingGeneralTips = 10;
constexpr int kNowLoadingCharaTips = 5;

// The pulsing icon: one looping motion; its material value swings between
// 0.5 and 1.0 over 180 frames.
class CNowLoadingLogo : public TableWidget<1> {
 public:
  void Start();
  void Animate() override;
  void StopPulse();
  bool IsPulsing() const { return pulsing_; }
  float GetPulseValue() const { return value_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  bool pulsing_ = false;
  float value_ = 0.0f;
  float phase_ = 0.0f;
};

// The tips panel: motion 0 once, then motion 1 looping at a quarter speed;
// the tip text fades in by 0.08 a frame.
class CNowLoadingBG : public TableWidget<2> {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  void Open(int mode, int chara);
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void ClearState();

  bool IsShown() const { return shown_; }
  int GetMode() const { return mode_; }
  int GetTip() const { return tip_; }
  int GetChara() const { return chara_; }
  float GetAlpha() const { return alpha_; }
  // The tip's text key ("LOADING_TIPS_GENERAL" or "LOADING_TIPS_CHARA%02d").
  void TipKey(char* out, int size) const;

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  void Place(int node, const Mat44* saved);
  void HideNode(int node, const Mat44* saved);

  bool shown_ = false;
  int charaPart_ = -1, titlePart_ = -1, fontPart_ = -1;
  int mode_ = 0;
  int tip_ = 0;
  float alpha_ = 0.0f;
  int chara_ = 0;
  Mat44 titlePlacement_{};
  Mat44 charaPlacement_{};
};

namespace LoadCtrl {

class NowLoading {
 public:
  void Init();
  void Release();
  void Update();
  void Draw();
  // Off always switches off; on only once the icon is loaded.
  void SetActive(bool on);
  bool IsDisabled() const { return false; }
  bool IsActive() const { return active_; }
  bool IsIconLoaded() const { return iconLoaded_; }
  // Loads the icon part from the loading UI cat; the icon counts as loaded.
  void LoadIcon(const CatSlot* cat);
  void LoadTips(const CatSlot* cat);
  CNowLoadingLogo& Icon() { return icon_; }
  CNowLoadingBG& Tips() { return tips_; }

 private:
  bool active_ = false;
  bool iconLoaded_ = false;
  CNowLoadingLogo icon_;
  CNowLoadingBG tips_;
};

}  // namespace LoadCtrl

LoadCtrl::NowLoading* GetNowLoadingScreen();

// The kind of the next loading screen; character indexes of 14 and up show
// index - 14. Also enables the loading indicator.
void SetNowLoadingKind(int32_t kind, int32_t index);
// A new section: the icon's pulse and, after a kind with tips, the panel's
// state are cleared; the requested kind becomes 0.
void BeginNowLoading();
int32_t GetNowLoadingKind();
int32_t GetNowLoadingChara();

// Boot: builds the icon and tips parts from their loaded cats.
void SetupNowLoadingScreen();
// The icon overlay: the icon is drawn only while it is on (the logo scene
// turns it off for the logos).
void ShowLoadingSecondPart(bool on);
bool IsLoadingSecondPartShown();
