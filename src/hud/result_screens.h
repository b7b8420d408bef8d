#pragma once
// The windows of the quest result screen: the main page with the quest
// figures, the reward list, its icons and the character panels; a panel with
// its picture, level, experience gauge and the experience counted in; the
// clear-rank emblem. The prompt to go on is the shared `CResultNext`.
#include <cstdint>

#include "graphics/ctexture.h"
#include "hud/quest_results.h"
#include "ui/cursor_widgets.h"
#include "ui/layout_widget.h"

constexpr int kResultFigureCount = 4;
constexpr int kResultListLines = 6;
constexpr int kResultIconCount = 6;
constexpr int kResultPanelCount = 2;
constexpr int kResultCharaTextures = 13;
constexpr int kResultRankMotions = 12;

// The pad button that goes on, and the result screen's named rectangles.
constexpr std::uint32_t kResultConfirmButton = 0x400;
constexpr int kResultRectScreen = 11;

// Confirm this frame: the button newly pressed or a click on "btn_next".
bool IsResultConfirm();
// Plays motion 2 once when the loop (motion 1) is current; true when it did.
bool PlayMotion2IfLoop(CMenuBaseUi& widget);
// Only panel 0 is shown alone or online.
bool IsSingleResultPanel();

class CResultIcon : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

 private:
  LayoutMotionEntry table_[3];
};

class CResultChara : public CMenuBaseUi {
 public:
  CResultChara() = default;
  ~CResultChara() override;

  void Init() override;
  void Release() override;
  void Update(float dt) override;
  void Load(const CatSlot* cat, const char* name) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

  void SetSlot(int slot) { slot_ = slot; }
  int Slot() const { return slot_; }
  // One counting frame (nothing during the level-up flash) and counting all
  // at once.
  void StepExp();
  void FinishExp();
  bool IsExpDone() const { return exp_.IsDone(); }
  const ResultExpCounter& Exp() const { return exp_; }
  const CTexture& Textures() const { return textures_; }
  // The character the panel shows: the local player's online, else its
  // party slot's in its current form.
  int ShownChara() const;
  void BuildTextures();
  void UpdateGauge();

 private:
  LayoutMotionEntry table_[4];
  int slot_ = 0;
  int gaugeNode_ = -1;
  int textNode_ = -1;
  CTexture textures_;
  ResultExpCounter exp_;
};

class CResultMain : public CMenuBaseUi {
 public:
  void Init() override;
  void Release() override;
  void Update(float dt) override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

  void Begin();
  void End() { Out(); }
  void StepReveal();
  bool IsRevealDone() const;
  void StepExp();
  void FinishExp();
  void FinishAll();
  bool IsExpDone() const;
  void ScrollList();
  bool GetTimeLimitPos(Vec4& out) const;

  int Top() const { return top_; }
  void SetTop(int top) { top_ = top; }
  float Reveal(int i) const { return reveal_[i]; }
  const ResultRewardList& List() const { return list_; }
  ResultRewardList& List() { return list_; }
  CResultChara& Panel(int i) { return panels_[i]; }
  CResultIcon& Icon(int i) { return icons_[i]; }

 private:
  int PanelsInUse() const { return IsSingleResultPanel() ? 1 : kResultPanelCount; }
  bool NodePoint(int node, const Mat44& view, const Mat44& proj, float* x, float* y, float dx = 0.0f) const;
  void DrawFigures(const Mat44& view, const Mat44& proj);
  void DrawRewardList(const Mat44& view, const Mat44& proj);
  void DrawCharaPanels(const Mat44& view, const Mat44& proj);

  LayoutMotionEntry table_[3];
  int figureNodes_[kResultFigureCount] = {-1, -1, -1, -1};
  int textNodes_[kResultListLines] = {};
  int countNodes_[kResultListLines] = {};
  int timeNode_ = -1;
  int iconNodes_[kResultIconCount] = {};
  int scrollNode_ = -1;
  int panelNodes_[3] = {-1, -1, -1};
  int top_ = 0;
  ResultRewardList list_;
  CResultIcon icons_[kResultIconCount];
  CResultChara panels_[kResultPanelCount];
  float reveal_[kResultFigureCount] = {};
};

class CResultRank : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool Begin() { return In(); }
  bool IsShown() const;

 private:
  LayoutMotionEntry table_[kResultRankMotions];
};
