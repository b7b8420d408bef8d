#pragma once
// The full-screen announcements that frame a quest: 3-2-1 and START when play
// begins, CLEAR or GAME OVER when it ends, and online a ten-second count-down
// after CLEAR. Each is a layout window of the "QUEST_DIREC" cat; all five live
// in one set that the HUD controller initialises, loads, updates, animates and
// draws, and that the stage drives through the operations below.
#include <cstdint>

#include "ui/layout_widget.h"

class CQuestDirec123 : public CMenuBaseUi {
 public:
  void Init() override;
  void Update(float dt) override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  bool shown = false;
  float elapsed = 0.0f;
  bool cuePlayed[3] = {};

 private:
  LayoutMotionEntry table_[1];
};

class CQuestDirecStart : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  bool IsFinished() const;
  bool shown = false;
  bool tutorialPending = false;

 private:
  LayoutMotionEntry table_[1];
};

class CQuestDirecClear : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  bool shown = false;
  std::int32_t counter = 0;

 private:
  LayoutMotionEntry table_[1];
};

class CQuestDirecOver : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  bool shown = false;
  std::int32_t loopCounter = 0;
  float fade = 0.0f;

 private:
  LayoutMotionEntry table_[3];
};

class CQuestDirecCountUV : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  void Hide() { shown = false; }
  bool shown = false;

 private:
  LayoutMotionEntry table_[3];
};

class CQuestDirecCount : public CMenuBaseUi {
 public:
  void Init() override;
  void Release() override;
  void Update(float dt) override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Begin();
  // The seconds the next draw shows.
  int Seconds() const;
  bool shown = false;
  float timer = 0.0f;
  CQuestDirecCountUV uv;

 private:
  LayoutMotionEntry table_[3];
};

struct QuestBannerSet {
  CQuestDirec123 countdown;
  CQuestDirecStart start;
  CQuestDirecClear clear;
  CQuestDirecOver gameOver;
  CQuestDirecCount count;
  void BeginCount() { count.Begin(); }
};
QuestBannerSet& GetQuestBannerSet();

// The HUD controller's calls.
void InitQuestBanners();
void ReleaseQuestBanners();
void LoadQuestBanners();
void UpdateQuestBanners();
void AnimateQuestBanners();
void DrawQuestBanners();
void TickGameOverWait();

// The stage's calls.
void StartCountdownBanner();
bool AdvanceToStartBanner();
bool IsQuestStartDone();
bool IsStartBannerIdle();
void BeginQuestClearBanner();
void StartClearBanner();
bool IsClearBannerIdle();
bool IsCountBannerIdle();
void BeginGameOverBanner();
bool IsGameOverWaitDone();
// The music that played when CLEAR or GAME OVER began.
const char* GetBannerBgmName();
