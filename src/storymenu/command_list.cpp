/*
 * Shows the command window and moves it through closed, opening, open and closing. Build takes the
 * model and its material animation from the asset group and has to succeed before a motion can
 * start. In and Out only start their motion; Update watches for its end and makes the next state
 * change, so it must keep running while the window moves. Draw skips the window once it is closed.
 */
#include "storymenu/command_list.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "ui/ui_asset_groups.h"

namespace {

CCommandList g_list;

constexpr MemoryRegionId kListRegion = 4;
constexpr const char* kName = "COMMAND_MAIN";
constexpr const char* kCommandParts[CCommandList::kPictures] = {"KTV9_command_00", "KTV9_command_01", "KTV9_command_02",
                                                                "KTV9_command_03"};

}  // namespace

void CCommandList::Init() {
  CMenuBaseUi::Init();
  SetMemRegion(kListRegion);
  state_ = kClosed;
  page_ = 0;
  nameChara_ = -1;
  commandSet_ = nullptr;
}

void CCommandList::Release() {
  CMenuBaseUi::Release();
  cat_ = nullptr;
  state_ = kClosed;
}

void CCommandList::Build() {
  const CatSlot* cat = GetCommandUiAsset();
  if (!cat) return;
  const int count = CatCountModels(cat, kName);
  // A second build gives the layouts back first, so the block always fits
  // the archive it is built from.
  if (count <= 0 || !AllocLayouts(count)) return;
  cat_ = cat;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = CatFindModel(cat, kName, 0);
  setup.textures = CatFindTexture(cat, kName, 0);
  std::int32_t size = 0;
  setup.materialMotion = CatFindRawData(cat, "COMMAND_MAIN_IN", 0, &size);
  setup.materialMotionSize = setup.materialMotion && size > 0 ? static_cast<std::size_t>(size) : 0;
  CreateLayoutWithWork(setup);
  // Every slot starts hidden; In, PlayLoop and the opening branch of Update show slot 0, the one
  // filled above.
  for (int i = 0; i < count; ++i) SetLayoutVisible(i, false);
  state_ = kClosed;
}

// Starts nothing before Build or after Release, when cat_ is null, though the state the caller has
// set still stands. If the material block is missing, the layout motion runs alone.
void CCommandList::Play(const char* name, int occurrence, bool loop, bool material) {
  if (!cat_ || !GetLayoutModel(0)) return;
  SetMotion(CatFindMotion(cat_, name, occurrence), loop, 0.0f, -1.0f, 1.0f);
  if (!material) return;
  std::int32_t size = 0;
  const void* block = CatFindRawData(cat_, name, occurrence, &size);
  if (block && size > 0) SetMaterialMotion(block, static_cast<std::size_t>(size), 0.0f, -1.0f, 1.0f);
}

void CCommandList::PlayLoop() {
  SetLayoutVisible(0, true);
  state_ = kOpen;
  Play("COMMAND_MAIN_LP", page_, true, true);
}

// Ignores pages outside 0-2. Setting kOpen also ends a running opening, whose end in Update would
// put the page back to 0. Only the layout motion is started, not the material one.
void CCommandList::SetPage(int, int newPage) {
  if (newPage < 0 || newPage >= kPages) return;
  state_ = kOpen;
  page_ = newPage;
  Play("COMMAND_MAIN_LP", page_, true, false);
}

bool CCommandList::In() {
  if (state_ != kClosed) return false;
  SetLayoutVisible(0, true);
  state_ = kOpening;
  Play("COMMAND_MAIN_IN", 0, false, true);
  return true;
}

// Refused only when closed, so it can cut an opening short; In, by contrast, needs the window
// fully closed.
bool CCommandList::Out() {
  if (state_ == kClosed) return false;
  state_ = kClosing;
  Play("COMMAND_MAIN_OUT", 0, false, true);
  return true;
}

void CCommandList::Update(float dt) {
  if (state_ == kClosed) return;
  CMenuBaseUi::Update(dt);
  if (state_ == kOpening) {
    SetLayoutVisible(0, true);
    // The opening leads into page 0, whichever page was showing when the window last closed.
    if (IsLayoutMotionEnd()) {
      page_ = 0;
      Play("COMMAND_MAIN_LP", 0, true, true);
      state_ = kOpen;
    }
  } else if (state_ == kClosing && IsLayoutMotionEnd()) {
    state_ = kClosed;
  }
}

void CCommandList::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kClosed) CMenuBaseUi::Draw(view, proj);
}

bool CCommandList::ArrowPos(Vec4& out, int side) const { return GetPartPosition(out, side == 0 ? "j_up" : "j_down"); }

bool CCommandList::CursorPos(Vec4& out, int side) const {
  return GetPartPosition(out, side == 0 ? "j_cur_l" : "j_cur_r");
}

// The number is stored even without a model, but Build does not apply it later, so the picture
// changes only if this is called after Build. The same holds for SetCommandTex.
void CCommandList::SetCharaNameTex(int chara) {
  nameChara_ = chara;
  ModelObject* m = GetLayoutModel(0);
  const CatSlot* setup = GetSetupUiAsset();
  if (m && setup) m->SwapTexture("KTV9_cha_name", 0, CatFindTexture(setup, "SETUP_MAIN_SWAP_TEX_TWO", 0), chara);
}

void CCommandList::SetCommandTex(int, const CTexture* set) {
  commandSet_ = set;
  ModelObject* m = GetLayoutModel(0);
  if (!m) return;
  // Without a set each place shows the list's own sheet again.
  for (int i = 0; i < kPictures; ++i) m->SwapTexture(kCommandParts[i], 0, set, i);
}

CCommandList* GetCommandList() { return &g_list; }
