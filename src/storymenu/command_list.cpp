#include "storymenu/command_list.h"

#include <cstdio>

#include "graphics/model_object.h"
#include "ui/ui_asset_groups.h"

namespace {

CCommandList g_list;

}  // namespace

void CCommandList::Init() {
  CMenuBaseUi::Init();
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
  state_ = kClosed;
  page_ = 0;
  nameChara_ = -1;
  commandSet_ = nullptr;
}

void CCommandList::Build() {
  const CatSlot* cat = GetCommandUiAsset();
  if (!cat) return;
  Load(cat, "COMMAND_MAIN");
  FillStandardMotionTable(table_, cat, "COMMAND_MAIN");
  state_ = kClosed;
}

void CCommandList::PlayLoop() {
  SetLayoutVisible(0, true);
  PlayMotion(0, kUiMotionLoop, 1.0f, -1);
  state_ = kOpen;
}

bool CCommandList::In() {
  if (!StartIn()) return false;
  state_ = kOpening;
  return true;
}

bool CCommandList::Out() {
  if (!StartOut()) return false;
  state_ = kClosing;
  return true;
}

void CCommandList::Animate() {
  CMenuBaseUi::Animate();
  if (state_ == kOpening && IsLoopMotion()) state_ = kOpen;
  if (state_ == kClosing && IsMotionDone()) state_ = kClosed;
}

const LayoutMotionEntry* CCommandList::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

void CCommandList::SetPage(int, int newPage) {
  if (newPage >= 0 && newPage < 3) page_ = newPage;
}

bool CCommandList::ArrowPos(Vec4& out, int side) const { return GetPartPosition(out, side == 0 ? "j_up" : "j_down"); }

bool CCommandList::CursorPos(Vec4& out, int side) const {
  return GetPartPosition(out, side == 0 ? "j_cur_l" : "j_cur_r");
}

void CCommandList::SetCommandTex(int, const CTexture* set) {
  commandSet_ = set;
  ModelObject* m = GetLayoutModel(0);
  if (!m) return;
  // Without a set (or a picture in it) a place shows the list's own sheet.
  for (int i = 0; i < kPictures; ++i) {
    char material[16];
    std::snprintf(material, sizeof material, "mt_cmd_%d", i);
    m->SwapTexture(material, 0, set, i);
  }
}

CCommandList* GetCommandList() { return &g_list; }
