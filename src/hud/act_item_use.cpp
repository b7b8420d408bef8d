/*
 * Runs the item carousel as a state machine shared by two calls. Open fills five picture positions
 * from the bag and starts the opening motion; Logic then reads the buttons while the window waits,
 * and DrawAll advances the motions through Step, which changes state as they end. The middle entry
 * of visible_ is the anchor from which the other four are derived. Once the window is done, Logic
 * returns the outcome: 1 for closed without a choice, otherwise the slot plus 2.
 */
#include "hud/act_item_use.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "sound/sound_layer.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

CActItemUse_UI g_itemUse;
constexpr std::uint32_t kTextFlags = 0x8000000Au;  // centred both ways, no shadow
constexpr int kItemSlots = 10;

}  // namespace

CActItemUse_UI& GetActItemUse() { return g_itemUse; }

std::int32_t GetItemSlotItem(int slot) { return slot >= 0 && slot < kItemSlots ? GetItemSlotKind(slot) : 0; }
std::int32_t GetItemSlotItemCount(int slot) { return slot >= 0 && slot < kItemSlots ? GetItemSlotCount(slot) : 0; }

const char* GetItemName(std::int32_t itemId) {
  // The item names are the occurrences of "USE_N" in the item-name table,
  // by item id (0 names no item).
  const char* text = itemId >= 0 ? GetUseCountText(itemId) : nullptr;
  return text ? text : "";
}

void CActItemUse_UI::Reset() {
  Init();
  for (std::int16_t& v : visible_) v = 0;
  count_ = 0;
  state_ = kItemUseClosed;
  result_ = 0;
  countText_[0] = '\0';
}

void CActItemUse_UI::Shutdown() {
  Release();
  for (std::int16_t& v : visible_) v = 0;
  count_ = 0;
  state_ = kItemUseClosed;
  result_ = 0;
}

// The base class loads its own motions first; the two turning motions are then added in the order
// left, right, matching the consecutive numbers PlayMoveLeft and PlayMoveRight use.
void CActItemUse_UI::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  const char* const names[2] = {"MOVE_LEFT", "MOVE_RIGHT"};
  for (int i = 0; i < 2; ++i) {
    LoadWindowMotion(&moves_[i], cat, prefix, names[i], false);
    moves_[i].followUp = -1;
  }
  SetExtraTable(moves_, 2);
}

void CActItemUse_UI::LoadLayout() {
  BuildActItemSet();
  Load(GetActionUiCat(), "ITEM");
  SetTexture(0, GetActItemSet());
  // The parts are looked up by name once the layout is loaded. A negative count part makes DrawAll
  // skip the count.
  namePart_ = static_cast<std::int16_t>(FindPartByName(0, "font_00"));
  countPart_ = static_cast<std::int16_t>(FindPartByName(0, "font_01"));
}

// Places the neighbours around the middle slot, wrapping at the count. With five kinds and middle
// slot 0, the positions show slots 3, 4, 0, 1, 2. The count serves as the slot range, so the items
// are expected in slots 0 to count - 1.
void CActItemUse_UI::ArrangeSlots() {
  const int n = count_;
  if (n <= 0) return;
  // The remembered middle slot is brought fully into the used slots: the bag
  // may have lost several kinds since the last opening.
  int c = visible_[2] % n;
  // The remainder keeps its sign in C++: turning right from slot 0 leaves -1, which becomes 4 of
  // five.
  if (c < 0) c += n;
  visible_[2] = static_cast<std::int16_t>(c);
  for (int p : {0, 1, 3, 4}) {
    int k = c - 2 + p;
    if (k < 0)
      k += n;
    else if (k >= n)
      k -= n;
    // Empty slots are skipped forwards, on the left side too, and the search stops at the middle
    // slot. With few kinds a slot therefore repeats; with a single kind, all five positions show
    // slot 0.
    for (int step = 0; step < kItemSlots; ++step) {
      if (k == c) break;
      if (k >= n) k = 0;
      if (GetItemSlotItem(k) != 0 && GetItemSlotItemCount(k) > 0) break;
      ++k;
    }
    visible_[p] = static_cast<std::int16_t>(k);
  }
}

void CActItemUse_UI::ShowPictures() {
  for (int p = 0; p < 5; ++p) {
    // Icons count from 0 and item ids from 1, hence the subtraction below.
    const std::int32_t id = GetItemSlotItem(visible_[p]);
    // A slot without an item keeps the picture it had.
    if (id != 0) SetActItemIcon(p, id - 1);
  }
}

bool CActItemUse_UI::Open() {
  // The count is taken here and stays fixed while the window is open. An empty bag leaves the
  // state unchanged.
  count_ = static_cast<std::int16_t>(CountItemSlots());
  if (count_ == 0) {
    PlaySeBuzzer();
    return false;
  }
  In();
  state_ = kItemUseOpening;
  result_ = 0;
  ArrangeSlots();
  ShowPictures();
  UiColorScale style;
  InitUiColorScale(&style);
  style.alignFlags = kTextFlags;
  SetText(namePart_, GetItemName(GetItemSlotItem(visible_[2])), &style);
  return true;
}

// Turning uses the repeat mask, so a held button keeps turning; using and closing need a fresh
// press. States that wait for a motion return 0.
std::int16_t CActItemUse_UI::Logic() {
  const ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  switch (state_) {
    case kItemUseOpening:
      result_ = 0;
      // Leaving the opening phase also counts as the end, so the window cannot get stuck if
      // another motion has replaced it.
      if (IsLayoutMotionEnd() || !IsPhase(0)) state_ = kItemUseWaiting;
      return 0;
    case kItemUseWaiting:
      if (repeat & 0x200)
        TurnLeft();
      else if (repeat & 0x800)
        TurnRight();
      else if (trigger & 0x100)
        UseMiddle();
      else if (trigger & 0x1)
        CloseBySelect();
      return 0;
    case kItemUseDone:
    case kItemUseClosed:
      ClearPadBlockC();
      result_ = outcome_;
      return outcome_;
    default: return 0;
  }
}

void CActItemUse_UI::TurnLeft() {
  if (state_ != kItemUseWaiting) return;
  PlayMoveLeft();
  state_ = kItemUseTurningLeft;
}

void CActItemUse_UI::TurnRight() {
  if (state_ != kItemUseWaiting) return;
  PlayMoveRight();
  state_ = kItemUseTurningRight;
}

void CActItemUse_UI::UseMiddle() {
  if (state_ != kItemUseWaiting) return;
  On();
  state_ = kItemUseUsing;
  // Adding 2 keeps 0 for no result and 1 for a plain close, so slot 0 gives 2.
  result_ = static_cast<std::int16_t>(visible_[2] + 2);
}

void CActItemUse_UI::CloseBySelect() {
  if (state_ != kItemUseWaiting) return;
  Out();
  state_ = kItemUseClosing;
  outcome_ = 1;
}

// Unlike CloseBySelect this works in any state. Called while an item is being used, it replaces
// the pending choice with outcome 1.
int CActItemUse_UI::Close() {
  Out();
  ClearText();
  state_ = kItemUseClosing;
  outcome_ = 1;
  return 1;
}

void CActItemUse_UI::Step() {
  Update(1.0f);
  Animate();
  switch (state_) {
    case kItemUseTurningRight:
    case kItemUseTurningLeft:
      if (!IsLayoutMotionEnd()) break;
      // The index may step outside the range here; ArrangeSlots wraps it before it is read.
      visible_[2] = static_cast<std::int16_t>(visible_[2] + (state_ == kItemUseTurningRight ? -1 : 1));
      ArrangeSlots();
      ShowPictures();
      SetTextString(GetItemName(GetItemSlotItem(visible_[2])));
      state_ = kItemUseWaiting;
      // Loop replaces the finished turning motion in the same step that shifts the pictures, so
      // they do not change in the middle of a slide.
      Loop();
      break;
    case kItemUseUsing:
      if (!IsLayoutMotionEnd()) break;
      // The choice becomes the outcome only after the use motion, and is reported after the
      // closing motion as well.
      outcome_ = static_cast<std::int16_t>(visible_[2] + 2);
      state_ = kItemUseClosing;
      Out();
      break;
    case kItemUseClosing:
      if (IsLayoutMotionEnd() || !IsPhase(2)) state_ = kItemUseDone;
      break;
    default: break;
  }
}

// Each call also advances the window by one frame, so it must run once per frame.
void CActItemUse_UI::DrawAll() {
  Step();
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Draw(view, proj);
  // Cleared first, so that every early return below leaves no stale count for CountText.
  countText_[0] = '\0';
  if (count_ <= 0 || GetItemSlotItem(visible_[2]) == 0 || state_ == kItemUseUsing || state_ == kItemUseClosing ||
      IsPhase(2) || IsPhase(0))
    return;
  std::snprintf(countText_, sizeof countText_, "%d", GetItemSlotItemCount(visible_[2]));
  const ModelObject* model = GetLayoutModel(0);
  if (!model || countPart_ < 0) return;
  Mat44 node;
  if (!model->CopyNodeWorldMatrix(countPart_, &node)) return;
  Vec4 size;
  // The part's scale becomes the text size and its position the anchor, so the number follows the
  // layout's animation.
  MatrixExtractScale(size, node);
  Vec4 position, screen;
  position = Vec4(node.r[3].x, node.r[3].y, node.r[3].z, 1.0f);
  if (!ProjectToScreen(screen, position, view, proj)) return;
  BeginFontText(0);
  DrawUiText(countText_, screen.x, screen.y, 1, 1, 1, 1, size.x, size.y, kTextFlags, 0.0f, -64.0f, -64.0f);
}
