#include "storymenu/quest_info_ctrl.h"

namespace {

CQuestInfoCtrl g_questInfo;

}  // namespace

void CQuestInfoCtrl::Init() {
  CMenuBaseUi::Init();
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
}

void CQuestInfoCtrl::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
}

const LayoutMotionEntry* CQuestInfoCtrl::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

CQuestInfoCtrl* GetQuestInfoCtrl() { return &g_questInfo; }
