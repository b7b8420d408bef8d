#pragma once
// Least of the story menus' quest-information panel that the shared widgets
// drive every frame, until the story menu subsystem brings the real panel:
// its window "QUEST_MAIN_WIN" of the quest group with the standard IN, LOOP
// and OUT motions (a quest archive without it leaves the panel empty).
#include "ui/layout_widget.h"

class CQuestInfoCtrl : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  void Close() { Out(); }

 private:
  LayoutMotionEntry table_[3];
};

CQuestInfoCtrl* GetQuestInfoCtrl();
