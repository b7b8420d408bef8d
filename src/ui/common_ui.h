#pragma once
// The widgets that exist once for the whole program and are shared by every
// menu: the full-screen 2D background, the menu title bar, the two-line help
// bar, the scroll bar, the net/saving icon and the save/load slot window, and
// the sequence that announces newly opened items in one-button notify
// windows. CommonUi bundles their start-up, loading and per-frame work: the
// start-up list runs Init, the boot Load once the common and quest groups are
// in, the system overlay task Update, Animate and Draw after every scene.
//
// What the widgets need from the layers above (the unlock queue of the game
// record, the gallery flags, the system wait handle and the save/load screen)
// comes through CommonUiServices, the quest-info control through
// QuestInfoHooks; a service left unset does nothing (no notices, every
// gallery entry open, the wait idle).
#include <cstdint>

#include "core/math.h"
#include "ui/layout_widget.h"

struct CatSlot;

// ---- full-screen 2D background ----
class C2dBg : public CMenuBaseUi {
 public:
  enum FadeState : int { kHidden = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };

  // Init in memory region 3, hidden; variant 1 when flag is 1, else 0.
  void Setup(int flag);
  using CMenuBaseUi::Load;
  // The variant's model and texture set of "2DBG" in the 2D background group.
  void Load();
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartFadeIn(); }
  bool Out() override { return StartFadeOut(); }
  // Fades in over twelve frames (1/12 a call) and out over ten (0.1 a call).
  bool StartFadeIn();
  bool StartFadeOut();
  void HideNow();
  bool IsOpened() const { return fade_ > kFadingIn; }
  bool IsClosed() const { return fade_ == kHidden; }
  int GetFadeState() const { return fade_; }
  float GetAlpha() const { return alpha_; }
  int GetVariant() const { return variant_; }

 private:
  std::int32_t fade_ = kHidden;
  float alpha_ = 0.0f;
  std::int32_t variant_ = 0;
};

// ---- menu title bar: one of 22 title pictures ----
class CMenuTitleUi : public CMenuBaseUi {
 public:
  static constexpr int kTitleCount = 22;
  void Init() override;
  using CMenuBaseUi::Load;
  void Load();  // "MENU_TITLE" of the common group
  void SetPicture(int n);
  void Open(int n);
  bool In() override;
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

 private:
  LayoutMotionEntry table_[3];
};

// ---- help bar: two text lines at the bottom of menus ----
class CHelpWinUi : public CMenuBaseUi {
 public:
  static constexpr float kUpperMaxWidth = 650.0f;
  static constexpr float kLowerMaxWidth = 950.0f;
  static constexpr int kTextSize = 1024;  // longer texts are cut

  void Init() override;
  void ResetMotions() override;
  void Load(const CatSlot* cat, const char* name) override;
  void AdjustParts(float t) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

  void Open(const char* upper, const char* lower, float upperWidth, float lowerWidth);
  // The texts are copied: a caller's buffer may change or go.
  void SetUpperText(const char* text, float width);
  void SetLowerText(const char* text, float width);
  // A line shown or hidden is so in the next frame drawn, even when the bar
  // opened in the same update.
  void ShowUpperLine() { SetLineScale(0, 1.0f); }
  void HideUpperLine() { SetLineScale(0, 0.0f); }
  void ShowLowerLine() { SetLineScale(1, 1.0f); }
  void HideLowerLine() { SetLineScale(1, 0.0f); }

  const char* GetText(int line) const;
  float GetLineScale(int line) const { return line == 0 || line == 1 ? lineScale_[line] : 0.0f; }
  // The horizontal squeeze the last draw gave a line (1 when it fits).
  float GetLastFit(int line) const { return line == 0 || line == 1 ? lastFit_[line] : 1.0f; }

 private:
  void SetText(int line, const char* text, float width);
  void SetLineScale(int line, float scale);

  LayoutMotionEntry table_[3];
  std::int32_t linePart_[2] = {-1, -1};
  float lineScale_[2] = {1.0f, 1.0f};
  std::int32_t fontPart_[2] = {-1, -1};
  Vec4 textPosition_[2];
  Vec4 textScale_[2];
  char text_[2][kTextSize] = {};
  bool hasText_[2] = {};
  float width_[2] = {960.0f, 960.0f};
  float lastFit_[2] = {1.0f, 1.0f};
};

// ---- scroll bar ----
class CSlideBUi : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  virtual void LoadScroll(const CatSlot* cat) { Load(cat, "SCROLL"); }
  void LoadDefault();
  bool In() override { return PlayMotion(0, kUiMotionIn, 1.0f, -1); }
  bool Out() override { return PlayMotion(0, kUiMotionOut, 1.0f, -1); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void SetRange(int total, int visible);
  void SetRow(int n) { row_ = n; }
  void SetLength(float length) { length_ = length; }
  void AdjustParts(float t) override;

  float GetKnobSize() const { return knob_; }
  float GetStep() const { return step_; }

 private:
  LayoutMotionEntry table_[3];
  float knob_ = 1.0f;
  float step_ = 0.0f;
  std::int32_t row_ = 0;
  float length_ = 252.0f;
};

// ---- net/saving icon ("NETICON") ----
class CSaveIcon : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  bool Show();
  void Hide();
  void DrawIcon();
  bool IsShown() const { return shown_; }
  void SetIconPosition(float x, float y) { iconPos_ = Vec4(x, y, 0, 1); }

 private:
  CKmo* motion_ = nullptr;
  const void* material_ = nullptr;
  std::size_t materialSize_ = 0;
  Vec4 iconPos_{421.0f, -192.0f, 0.0f, 1.0f};
  bool shown_ = false;
};

// ---- save/load slot window ----
class CSaveLoad : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  void LoadDefault();
  bool In() override { return PlayMotion(0, kUiMotionIn, 1.0f, -1); }
  bool Out() override { return PlayMotion(0, kUiMotionOut, 1.0f, -1); }
  bool IsPlaying() const override { return IsInOrLoop(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool GetScrollPosition(Vec4& out) const { return GetPartPosition(out, "j_scroll"); }
  bool GetSlotPosition(Vec4& out, int n) const;
  void SetTitlePicture(int n);

 private:
  LayoutMotionEntry table_[3];
};

// ---- the announcement of newly opened items ----
// (Named apart from the game record's queue entry, which it reads.)
class UnlockNoticeSequence {
 public:
  enum State : int { kIdle = -1, kStart = 0, kShowNext = 1, kWait = 2, kOpenGallery = 3, kWaitSave = 4 };
  static constexpr int kMaxQueue = 100;

  void Reset();
  void Start() { state_ = kStart; }
  bool IsIdle() const { return state_ == kIdle; }
  void Step();
  int GetState() const { return state_; }
  const char* GetText() const { return text_; }

 private:
  void ShowNext();

  std::int32_t state_ = kIdle;
  std::int32_t index_ = 0;
  char text_[256] = {};
  bool openGallery_ = false;
};

// Services of the layers above; each may be null.
struct CommonUiServices {
  // The game record's unlock queue: its count and entry i (kind, key).
  int (*unlockCount)() = nullptr;
  bool (*unlockEntry)(int i, std::int32_t* kind, std::uint32_t* key) = nullptr;
  void (*clearUnlocks)() = nullptr;
  bool (*isGalleryEntryOpen)(int n) = nullptr;
  // The system wait handle: marks a gallery entry seen and saves the system file.
  void (*startSystemWait)(int galleryEntry) = nullptr;
  bool (*isSystemWaitIdle)() = nullptr;
  // The save/load screen.
  void (*saveLoadScreenInit)() = nullptr;
  void (*saveLoadScreenLoad)() = nullptr;
  void (*saveLoadScreenStep)() = nullptr;
  void (*saveLoadScreenDraw)() = nullptr;
  void (*saveLoadScreenRelease)() = nullptr;
};
// Gives the previous services (null: none).
const CommonUiServices* SetCommonUiServices(const CommonUiServices* services);

// The quest-info control of the story menus (its window "QUEST_MAIN_WIN" of
// the quest group), which the widgets start, load and step; each may be null.
struct QuestInfoHooks {
  void (*init)() = nullptr;
  void (*load)(const CatSlot* questCat) = nullptr;
  void (*update)(float dt) = nullptr;
  void (*animate)() = nullptr;
  void (*release)() = nullptr;
};
// Gives the previous hooks (null: none).
const QuestInfoHooks* SetQuestInfoHooks(const QuestInfoHooks* hooks);

class CommonUi {
 public:
  void Init();
  void Release();
  void Update(float frame_step);  // overlay update pass 1
  void Animate();                 // overlay update pass 2, after the UI camera
  void Draw();                    // overlay draw pass
  // Once the common and quest UI groups are loaded (boot).
  void Load();
  bool IsLoaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

CommonUi* GetCommonUi();
C2dBg* GetGlobal2dBg();
CMenuTitleUi* GetMenuTitleUi();
CHelpWinUi* GetHelpWinUi();
CSlideBUi* GetSlideBUi();
CSaveIcon* GetSaveIcon();
CSaveLoad* GetSaveLoadUi();
UnlockNoticeSequence* GetUnlockNotice();
void SaveIconDraw(CSaveIcon* icon);  // draws it when shown
