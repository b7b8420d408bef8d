#pragma once
// The setup screen's affinity panel: the current character beside a window
// for each of the other thirteen characters with the heart of the pair's
// bond rank. A cursor moves over the thirteen windows in four columns;
// square shows the selected partner's skill text; L1 and R1 leave the panel
// toward the neighbouring panels of the setup screen, back leaves it too.
#include <cstdint>

#include "core/math.h"
#include "storymenu/setup_widgets.h"

class CPageYazirusi;

// The three windows share their states: hidden, playing in, looping, out.
class CBondWindow : public SetupWidget {
 public:
  enum State : int { kIn = 1, kLoop = 3, kOut = 7, kHidden = 8 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  // Shown at once in its loop.
  void StartLoop();
  int GetState() const { return state_; }
  void SwapImage(const char* material, const char* texture, int image) { SwapPicture(material, texture, image); }

 protected:
  virtual const char* InMotion() const = 0;
  virtual const char* LoopMotion() const = 0;
  virtual const char* OutMotion() const = 0;
  virtual float LoopSpeed() const { return 1.0f; }

  std::int32_t state_ = kHidden;
};

class CBondBase : public CBondWindow {
 protected:
  const char* InMotion() const override { return "SETUP_BOND_BG_IN"; }
  const char* LoopMotion() const override { return "SETUP_BOND_BG_LP"; }
  const char* OutMotion() const override { return "SETUP_BOND_BG_OUT"; }
  float LoopSpeed() const override { return 1.0f / 6.0f; }
};

class CBondCharaWin : public CBondWindow {
 public:
  // A looping window restarts its loop with the motion of the new flag.
  void SetSelected(bool on);
  bool IsSelected() const { return selected_; }
  void SetPartner(int p) { partner_ = p; }
  int GetPartner() const { return partner_; }

 protected:
  const char* InMotion() const override { return "SETUP_CHA_WIN_IN"; }
  const char* LoopMotion() const override { return selected_ ? "SETUP_CHA_WIN_01_LP" : "SETUP_CHA_WIN_00_LP"; }
  const char* OutMotion() const override { return selected_ ? "SETUP_CHA_WIN_01_OUT" : "SETUP_CHA_WIN_00_OUT"; }

 private:
  bool selected_ = false;
  std::int32_t partner_ = 0;
};

class CBondHeart : public CBondWindow {
 protected:
  const char* InMotion() const override { return "SETUP_BOND_HEART_IN"; }
  const char* LoopMotion() const override { return "SETUP_BOND_HEART_LP"; }
  const char* OutMotion() const override { return "SETUP_BOND_HEART_OUT"; }
};

class AffinityPage {
 public:
  enum State : int { kOpening = 0, kInput = 1, kSkillText = 2, kWaitBase = 3, kClosed = 5, kFinished = 6 };
  static constexpr int kPartners = 13;
  static constexpr int kHelpSize = 64;

  void Init();
  void Release();
  void LoadAssets();
  void Open(int chara);
  void SetCharacter(int chara);
  void SetPageArrows(CPageYazirusi* arrows) { arrows_ = arrows; }
  // Input waits while this answers false (the setup screen's preview
  // character still loading); null never waits.
  void SetPreviewReadyCheck(bool (*ready)()) { previewReady_ = ready; }
  void SetSlideX(float x);
  void Update(float dt);
  void Animate();
  void Draw(const Mat44& view, const Mat44& proj);
  void Close();
  bool IsFinished() const { return state_ == kFinished; }
  // 1 when the panel was left toward the right (R1), else 0.
  int GetExitDirection() const { return exitDirection_; }

  bool IsActive() const { return active_; }
  int GetState() const { return state_; }
  int GetSelected() const { return selected_; }
  int GetCharacter() const { return chara_; }
  int GetPartner(int i) const { return i >= 0 && i < kPartners ? partners_[i] : -1; }
  const char* GetHelpText() const { return helpText_; }
  CBondBase& Base() { return base_; }
  CBondCharaWin& Window(int i) { return windows_[i < 0 || i >= kPartners ? 0 : i]; }
  CBondHeart& Heart(int i) { return hearts_[i < 0 || i >= kPartners ? 0 : i]; }

 private:
  void SetChara(int chara);
  void BuildHelpText(int partner);
  void Input();
  void Select(int i);

  CBondBase base_;
  CBondCharaWin windows_[kPartners];
  CBondHeart hearts_[kPartners];
  CPageYazirusi* arrows_ = nullptr;
  bool active_ = false;
  std::int32_t state_ = kFinished;
  std::int32_t selected_ = 0;
  std::int32_t chara_ = 0;
  char helpText_[kHelpSize] = {};
  std::int32_t exitDirection_ = 0;
  std::int32_t partners_[kPartners] = {};
  bool (*previewReady_)() = nullptr;
};
