/*
 * Runs a one-button notice whose state is the button's current motion. Open starts the appear
 * motion, which leads into waiting; Logic takes the OK there and starts the pressed motion.
 * Animate notices when that has ended and calls Close, whose disappear motion IsClosed waits for.
 * Logic and Animate therefore both have to keep running until the box reports closed.
 */
#include "storymenu/ok_message_box.h"

#include "asset/cat_archive.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "graphics/model_setup.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kButtonOccurrence = 2;
constexpr int kOkCell = 4;
// The notify window's screen of the menu rectangles.
constexpr int kNotifyScreen = 16;
constexpr const char* kOkRect[1] = {"sel_ok"};
constexpr bool kLoops[COkMsgBtn::kMotions] = {false, true, true, false, false, false};
constexpr std::int32_t kFollowUps[COkMsgBtn::kMotions] = {1, -1, -1, -1, -1, -1};
// Motion k is taken from occurrence k + 3, so the pressed motion 3 comes from occurrence 6.
constexpr int kMotionOccurrences[COkMsgBtn::kMotions] = {3, 4, 5, 6, 7, 8};

}  // namespace

// ---- button ----

void COkMsgBtn::Init() {
  CMenuBaseUi::Init();
  shown_ = false;
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
}

void COkMsgBtn::Release() {
  CMenuBaseUi::Release();
  shown_ = false;
}

void COkMsgBtn::Load(const CatSlot* cat, const char* name) {
  // The model is looked up before layouts are allocated, so a missing one leaves the table as Init
  // cleared it.
  if (!cat || !name || !CatFindModel(cat, name, kButtonOccurrence) || !AllocLayouts(1)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = CatFindModel(cat, name, kButtonOccurrence);
  setup.textures = CatFindTexture(cat, name, kButtonOccurrence);
  CreateLayoutWithWork(setup);
  if (ModelObject* m = GetLayoutModel(0)) m->SwapTexture("KTV9_select_text", 0, setup.textures, kOkCell);
  for (int k = 0; k < kMotions; ++k) {
    LayoutMotionEntry& e = table_[k];
    e = LayoutMotionEntry{};
    e.loop = kLoops[k];
    e.followUp = kFollowUps[k];
    e.motion = CatFindMotion(cat, name, kMotionOccurrences[k]);
    std::int32_t size = 0;
    e.material = CatFindRawData(cat, name, kMotionOccurrences[k], &size);
    // Pointer and size are kept in step: an entry has both, or a null pointer with size 0.
    e.materialSize = e.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    if (!e.materialSize) e.material = nullptr;
  }
}

const LayoutMotionEntry* COkMsgBtn::GetMotionEntry(int id) const {
  return id >= 0 && id < kMotions ? &table_[id] : nullptr;
}

// A hidden button is no longer animated, so it rests on its ended disappear motion, the state
// IsClosed tests for.
void COkMsgBtn::Step(float dt) {
  if (!shown_) return;
  if (IsMotion(kDisappear) && IsMotionDone()) {
    shown_ = false;
    return;
  }
  Animate();
  Update(dt);
}

void COkMsgBtn::Draw(const Mat44& view, const Mat44& proj) {
  if (shown_) CMenuBaseUi::Draw(view, proj);
}

// ---- box ----

void OkMessageBox::Init() {
  button_.Init();
  window_.Init();
  opened_ = false;
}

void OkMessageBox::Release() {
  button_.Release();
  window_.Release();
}

void OkMessageBox::LoadAssets() {
  const CatSlot* cat = GetCommonUiAssetAlt();
  button_.Load(cat, "NOTIFY_WIN_C");
  window_.Load(cat, "NOTIFY_WIN_A");
}

void OkMessageBox::Open() {
  opened_ = true;
  window_.Open();
  // A button already on screen keeps its motion instead of appearing again.
  if (button_.IsShown()) return;
  button_.Show();
  button_.PlayMotion(0, COkMsgBtn::kAppear, 1.0f, -1);
}

void OkMessageBox::Logic() {
  // Input counts in the waiting motion alone. Starting the pressed motion leaves it, so one OK
  // cannot be taken twice.
  if (!button_.IsMotion(COkMsgBtn::kWaiting)) return;
  // The list holds one rectangle, so index 0 is a click on OK and any other result is not.
  const bool clicked = GetNamedRectTable()->HitOnClick(kNotifyScreen, kOkRect, 1) == 0;
  if (!clicked && !(GetPadTrigger() & kButtonCross)) return;
  button_.PlayMotion(0, COkMsgBtn::kPressed, 1.0f, -1);
  PlaySeScreenChange();
  PlayRandomSystemVoice(0);
}

void OkMessageBox::Animate() {
  button_.Step(GetFrameStep());
  window_.Tick();
  // Close switches the button to its disappear motion, so this condition does not hold again on
  // the next frame.
  if (button_.IsMotion(COkMsgBtn::kPressed) && button_.IsMotionDone()) Close();
  Vec4 at;
  // The button follows the window's node frame by frame, and keeps its last position when the node
  // gives none.
  if (window_.GetPartPosition(at, "j_cur_01")) button_.SetPositionXYZ(at.x, at.y, at.z);
}

void OkMessageBox::Close() {
  window_.Close();
  // A button that is not shown starts no motion; just the window is closed.
  if (button_.IsShown()) button_.PlayMotion(0, COkMsgBtn::kDisappear, 1.0f, -1);
}

bool OkMessageBox::IsClosed() const {
  return !opened_ || (button_.IsMotion(COkMsgBtn::kDisappear) && button_.IsMotionDone());
}

void OkMessageBox::Draw(const Mat44& view, const Mat44& proj) {
  window_.DrawWindow();
  button_.Draw(view, proj);
}
