/*
 * Holds the widgets that the options screen is drawn from: background, menu rows, settings panel
 * and the yes/no message window. The first three look up motions by key in their cat when they
 * play them, while the window and its buttons play numbered motions from tables filled at load.
 * Values are shown by scaling named model parts or swapping textures, so the setters keep little
 * state of their own. Background and rows pass through 0 hidden, 1 entering, 2 looping and 3
 * leaving. Update makes the timed changes, so motions never finish unless it runs. The cat must
 * stay loaded until Release.
 */
#include "sysmenu/options_widgets.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "gamedata/pad_layer.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "graphics/shader_selection.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

// The same region that the screen passes as a plain 3 for its cursors and message window.
constexpr MemoryRegionId kOptionsRegion = 3;
constexpr int kBindingActions = 20;
// Action labels follow the item labels in the same texture sheet: action 0 is entry 10 and action
// 19 is entry 29.
constexpr int kActionLabelBase = 10;
// The sheet of the screen page holds the type labels from entry 0 and the size labels from entry
// 3.
constexpr int kSizeLabelBase = 3;

// The system sounds of the message window (bank "SYSTEM").
constexpr int kSystemSeBank = 1;
constexpr int kSeCancel = 29;
constexpr int kSeCursor = 32;

constexpr std::uint32_t kCentred = 0x8000000au;
// Key names are drawn as tall as the help bar's text so they stay readable;
// long names are narrowed to the button instead of shrunk as a whole.
constexpr float kKeyTextScale = 1.0f;
constexpr float kKeyTextWidth = 156.0f;
constexpr float kMessageTextScale = 0.87f;

// The size row of the screen page is mesh 141 of the panel; the tinted
// redraw selects it alone through group 1 of a 200-entry group table.
constexpr int kTintGroupEntries = 200;
constexpr int kSizeRowMesh = 141;

// The camera page's marker sits this far left of and below its row's anchor.
constexpr float kCameraMarkerX = 127.0f;
constexpr float kCameraMarkerY = 85.0f;

// Takes the translation row of the node's world matrix. A missing model, name or node gives the
// origin rather than an error.
Vec4 NodePosition(const CMenuBaseUi& w, const char* name) {
  const ModelObject* m = w.GetLayoutModel(0);
  const int node = m && name ? m->FindNode(name) : -1;
  const Mat44* at = node >= 0 ? m->GetNodeWorldMatrix(node) : nullptr;
  return at ? Vec4(at->r[3].x, at->r[3].y, at->r[3].z, 1.0f) : Vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool HasNode(const CMenuBaseUi& w, const char* name) {
  const ModelObject* m = w.GetLayoutModel(0);
  return m && m->FindNode(name) >= 0;
}

// One layout of occurrence `occurrence` of `name` (model and texture set).
void LoadOccurrence(C2DModelkeeper& w, const CatSlot* cat, const char* name, int occurrence) {
  // Tested before anything is allocated, so a missing model leaves the widget without a layout, a
  // case the callers handle by checking GetLayoutModel(0).
  if (!cat || !name || !CatFindModel(cat, name, occurrence)) return;
  if (!w.AllocLayouts(1)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = CatFindModel(cat, name, occurrence);
  setup.textures = CatFindTexture(cat, name, occurrence);
  w.CreateLayoutWithWork(setup);
  w.SetLayoutVisible(0, false);
}

}  // namespace

// ---- COptionsKeyWidget ----

void COptionsKeyWidget::Init() {
  CMenuBaseUi::Init();
  SetMemRegion(kOptionsRegion);
  state_ = 0;
}

void COptionsKeyWidget::Release() {
  CMenuBaseUi::Release();
  state_ = 0;
  cat_ = nullptr;
}

// The cat is kept, not copied: PlayKey and the texture swaps search it again at each call.
void COptionsKeyWidget::Load(const CatSlot* cat, const char* name) {
  cat_ = cat;
  CMenuBaseUi::Load(cat, name);
}

// Plays the motion and, where the cat has one, the material animation stored under the same key
// and occurrence. It also makes the layout visible, which callers that want it hidden must undo
// afterwards. Returns false without touching anything when no model or cat is loaded.
bool COptionsKeyWidget::PlayKey(const char* key, int occurrence, bool loop) {
  ModelObject* m = GetLayoutModel(0);
  if (!m || !cat_) return false;
  SetLayoutVisible(0, true);
  std::int32_t size = 0;
  if (const void* material = CatFindRawData(cat_, key, occurrence, &size); material && size > 0)
    m->PlayMatAnim(material, static_cast<std::size_t>(size), 1.0f, 0.0f, -1.0f);
  SetMotion(CatFindMotion(cat_, key, occurrence), loop, 0.0f, -1.0f, 1.0f);
  return true;
}

// A widget without a model counts as finished, so its states still advance instead of waiting for
// a motion that cannot end.
bool COptionsKeyWidget::IsKeyEnded() const {
  const ModelObject* m = GetLayoutModel(0);
  return !m || m->IsMotionEnding(0, 0.0f);
}

// ---- CConfigBgZV ----

bool CConfigBgZV::In() {
  // Accepted only from hidden: a background that is still leaving must finish before it can enter
  // again.
  if (state_ != 0) return false;
  state_ = 1;
  PlayKey("CONF_BG_IN", 0, false);
  return true;
}

bool CConfigBgZV::Out() {
  // Allowed while the In motion is still running, which it cuts short.
  if (state_ == 0) return false;
  state_ = 3;
  PlayKey("CONF_BG_OUT", 0, false);
  return true;
}

void CConfigBgZV::Update(float dt) {
  if (state_ == 0) return;
  // The follow-up motion is chosen before the base update, so the loop already advances in this
  // call. The else allows one change of state per call.
  if (state_ == 1 && IsKeyEnded()) {
    PlayKey("CONF_BG_LP", 0, true);
    state_ = 2;
  } else if (state_ == 3 && IsKeyEnded()) {
    state_ = 0;
  }
  CMenuBaseUi::Update(dt);
}

void CConfigBgZV::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != 0) CMenuBaseUi::Draw(view, proj);
}

// Row 3 reads the part "j_menu_03". The position follows the background's own motion, so the rows
// travel with it.
Vec4 CConfigBgZV::GetRowAnchor(int row) const {
  char name[16];
  std::snprintf(name, sizeof name, "j_menu_%02d", row);
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  GetPartPosition(at, name);
  return at;
}

// ---- CConfigZV ----

bool CConfigZV::In() {
  if (state_ != 0) return false;
  state_ = 1;
  // Rows enter plain; the screen highlights the cursor row once the background has opened.
  highlight_ = 0;
  PlayKey("CONF_MENU_IN", 0, false);
  return true;
}

bool CConfigZV::Out() {
  if (state_ == 0) return true;
  // Occurrence 0 is the plain version of a row motion and 1 the highlighted one, so a row leaves
  // in the look it had.
  PlayKey("CONF_MENU_OUT", highlight_, false);
  state_ = 3;
  return true;
}

void CConfigZV::Update(float dt) {
  if (state_ == 0) return;
  // A row highlighted while its In still plays keeps the highlight.
  if (state_ == 1 && IsKeyEnded()) {
    PlayKey("CONF_MENU_LP", highlight_, true);
    state_ = 2;
  } else if (state_ == 3 && IsKeyEnded()) {
    state_ = 0;
  }
  CMenuBaseUi::Update(dt);
}

void CConfigZV::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != 0) CMenuBaseUi::Draw(view, proj);
}

// While the In motion plays only the flag is stored, and Update picks the matching loop at its
// end. Otherwise the loop starts at once, which also ends the motion of PlaySelected.
void CConfigZV::SetHighlight(int on) {
  highlight_ = on ? 1 : 0;
  if (state_ != 1) PlayKey("CONF_MENU_LP", highlight_, true);
}

void CConfigZV::PlaySelected() {
  PlayKey("CONF_MENU_SET", 0, true);
  // Set to looping so that Update does not replace this motion with the ordinary loop if the row
  // was still entering. It runs until SetHighlight.
  state_ = 2;
}

void CConfigZV::SetLabel(int n) {
  label_ = n;
  // n is the entry in the sheet and equals the item number for the menu rows. Without a model the
  // number is remembered but nothing is swapped.
  if (ModelObject* m = GetLayoutModel(0))
    m->SwapTexture("KTV9_title_name", 0, CatFindTexture(cat_, "CONF_SWAP_TEX", 0), n);
}

// ---- CConfigSetZV ----

void CConfigSetZV::Init() {
  COptionsKeyWidget::Init();
  page_ = 0;
  pageRow_ = 0;
  column_ = 0;
  std::memset(keyText_, 0, sizeof keyText_);
  keyScrollShown_ = 0;
  showCountdown_ = 0;
  keyScrollTop_ = 0;
  screenType_ = 0;
  online_ = false;
}

// Starts the page's motion but keeps the layout hidden for kShowDelay updates. PlayKey has just
// made it visible, hence the hiding after it; Update reveals it when the countdown ends.
void CConfigSetZV::ShowPage(int page) {
  page_ = page;
  state_ = 1;
  showCountdown_ = kShowDelay;
  if (!PlayKey("CONF_SET_LP", page, true)) return;
  SetLayoutVisible(0, false);
}

void CConfigSetZV::HidePage() {
  state_ = 1;
  // Cancels a pending reveal; otherwise a page closed during the delay would appear again. state_
  // stays 1, so the hidden panel is still updated.
  showCountdown_ = 0;
  SetLayoutVisible(0, false);
}

// The display page marks its row by motion, one occurrence per row, which is why AdjustParts has
// no case 4. Visibility is saved and restored because PlayKey would otherwise reveal the panel
// during the ShowPage delay.
void CConfigSetZV::PlaceDisplayCursor(int row) {
  state_ = 1;
  const bool visible = IsLayoutVisible(0);
  PlayKey("CONF_SET_LP_4", row, true);
  SetLayoutVisible(0, visible);
}

void CConfigSetZV::Update(float dt) {
  if (state_ == 0) return;
  // Counts calls, not dt: a countdown of 2 stays hidden through the first call and shows in the
  // second.
  if (showCountdown_ > 0 && --showCountdown_ == 0) SetLayoutVisible(0, true);
  CMenuBaseUi::Update(dt);
}

Vec4 CConfigSetZV::PartPosition(const char* name) const { return NodePosition(*this, name); }

// Shifts the marker by the distance from origin to the anchor, in x and y only. With the origin at
// y 100 and the anchor at y 40 the shift is -60. Where the origin is row 0's own anchor, row 0
// leaves the marker in place. A marker missing from the model is ignored.
void CConfigSetZV::PlaceMarker(const char* marker, const Vec4& at, const Vec4& origin) {
  ModelObject* m = GetLayoutModel(0);
  const int node = m ? m->FindNode(marker) : -1;
  if (node < 0) return;
  Mat44 move;
  Mat44SetIdentity(move);
  move.r[3].x = at.x - origin.x;
  move.r[3].y = at.y - origin.y;
  m->SetNodeOverrideMatrix(node, move);
}

// Recomputes the marker from page_, pageRow_ and column_ instead of moving it step by step, so
// changing those fields is enough to move it. Each page has its own marker and anchor names.
void CConfigSetZV::AdjustParts(float) {
  char anchor[24];
  const int row = pageRow_;
  switch (page_) {
    case 0:
      std::snprintf(anchor, sizeof anchor, "j_m00_gauge_%02d", row);
      PlaceMarker("j_m00_sl", PartPosition(anchor), PartPosition("j_m00_gauge_00"));
      break;
    case 1:
      // Rows 0 to 13 have numbered parts and anything above shares "j_etc": row 13 gives "j_n13",
      // row 14 "j_etc". SetVoiceSwitch uses the same split, so the two must change together.
      if (row > 13)
        std::snprintf(anchor, sizeof anchor, "j_etc");
      else
        std::snprintf(anchor, sizeof anchor, "j_n%02d", row);
      PlaceMarker("j_m01_sl", PartPosition(anchor), PartPosition("j_n00"));
      break;
    case 2:
      // Part numbers start at 1: row 2 in column 1 gives "j_c03b". A column other than 0 or 1
      // drops the letter and gives "j_c03".
      std::snprintf(anchor, sizeof anchor, "j_c%02d%s", row + 1, column_ == 0 ? "a" : column_ == 1 ? "b" : "");
      PlaceMarker("j_m02_sl", PartPosition(anchor), PartPosition("j_c01"));
      break;
    case 3:
      std::snprintf(anchor, sizeof anchor, "j_m03_%02d", row);
      PlaceMarker("j_m03_sl", PartPosition(anchor), Vec4(kCameraMarkerX, kCameraMarkerY, 0.0f, 1.0f));
      break;
    case 5:
      std::snprintf(anchor, sizeof anchor, "j_m07_%02d", row);
      PlaceMarker("j_m07_sl", PartPosition(anchor), PartPosition("j_m07_00"));
      break;
    case 6:
      std::snprintf(anchor, sizeof anchor, "j_m06_%02d", row);
      PlaceMarker("j_m06_sl", PartPosition(anchor), PartPosition("j_m06_00"));
      break;
    case 7:
      std::snprintf(anchor, sizeof anchor, "j_m05_%02d", row);
      PlaceMarker("j_m05_sl", PartPosition(anchor), PartPosition("j_m05_00"));
      break;
    default: break;
  }
}

void CConfigSetZV::SetVolumeGauge(int row, float fraction) {
  char part[24];
  std::snprintf(part, sizeof part, "j_m00_gauge_%02d", row);
  // Only the width is scaled, so 0.5 draws the gauge at half its length and full height.
  SetPartScaleXY(part, fraction, 1.0f);
}

// The model holds an on part and an off part for each switch; one is scaled to 1 and the other to
// 0, so exactly one shows.
void CConfigSetZV::SetVoiceSwitch(int i, bool on) {
  char base[16], part[24];
  if (i > 13)
    std::snprintf(base, sizeof base, "j_etc");
  else
    std::snprintf(base, sizeof base, "j_n%02d", i);
  std::snprintf(part, sizeof part, "%s_on", base);
  SetPartScale(part, on ? 1.0f : 0.0f);
  std::snprintf(part, sizeof part, "%s_off", base);
  SetPartScale(part, on ? 0.0f : 1.0f);
}

// The parts cover the choices that are not in effect. Choice 1 of three gives the scales 1, 0, 1,
// leaving the middle one uncovered. Null stands for a choice the row lacks, and a value that
// matches no part covers them all.
void CConfigSetZV::SetMaskScales(const char* const* parts, int count, int chosen) {
  for (int i = 0; i < count; ++i)
    if (parts[i]) SetPartScale(parts[i], i == chosen ? 0.0f : 1.0f);
}

void CConfigSetZV::SetCameraValue(int row, int v) {
  // The order in each row is the meaning of the value: in row 2, 0 is slow, 1 normal and 2 fast.
  static const char* const kMasks[3][3] = {{"j_m03_00_tujo_b", "j_m03_00_hanten_b", nullptr},
                                           {"j_m03_01_tujo_b", "j_m03_01_hanten_b", nullptr},
                                           {"j_m03_02_slow_b", "j_m03_02_normal_b", "j_m03_02_fast_b"}};
  if (row < 0 || row > 2) return;
  SetMaskScales(kMasks[row], 3, v);
}

void CConfigSetZV::SetDisplayValue(int row, int v) {
  // The part numbers skip 01, so row 1 uses 02 and row 3 uses 04. The names are therefore listed
  // instead of built from the row.
  static const char* const kMasks[4][3] = {{"j_m04_00_on_b", "j_m04_00_off_b", nullptr},
                                           {"j_m04_02_on_b", "j_m04_02_off_b", nullptr},
                                           {"j_m04_03_on_b", "j_m04_03_off_b", nullptr},
                                           {"j_m04_04_slow_b", "j_m04_04_normal_b", "j_m04_04_fast_b"}};
  if (row < 0 || row > 3 || v < 0 || v > 3) return;
  SetMaskScales(kMasks[row], 3, v);
}

// Follows the covering rule of SetMaskScales: v 1 covers the eng part and uncovers the jap part,
// and 0 does the reverse.
void CConfigSetZV::SetLanguageValue(int row, int v) {
  char part[24];
  std::snprintf(part, sizeof part, "j_m07_%02d_eng_b", row);
  SetPartScale(part, v ? 1.0f : 0.0f);
  std::snprintf(part, sizeof part, "j_m07_%02d_jap_b", row);
  SetPartScale(part, v ? 0.0f : 1.0f);
}

void CConfigSetZV::SetScreenValue(int row, int v) {
  char material[24];
  std::snprintf(material, sizeof material, "KTV9_m06_m%02d", row);
  // Remembered for Draw, which darkens the size row for any type other than 0.
  if (row == 0) screenType_ = v;
  if (ModelObject* m = GetLayoutModel(0))
    m->SwapTexture(material, 0, CatFindTexture(cat_, "CONF_SWAP_TEX2", 0), row == 0 ? v : v + kSizeLabelBase);
}

// Value 0 uncovers "on" and a positive value uncovers "off". A negative value covers both, so
// neither looks chosen.
void CConfigSetZV::SetCheatValue(int row, int v) {
  char part[24];
  std::snprintf(part, sizeof part, "j_m05_%02d_on_b", row);
  SetPartScale(part, v != 0 ? 1.0f : 0.0f);
  std::snprintf(part, sizeof part, "j_m05_%02d_off_b", row);
  SetPartScale(part, v <= 0 ? 1.0f : 0.0f);
}

void CConfigSetZV::SetKeyText(int row, int column, const char* text) {
  // Stores the pointer only, so the text must stay valid while the page can be drawn. Indices
  // outside the table are dropped.
  if (row >= 0 && row < kKeyRows && (column == 0 || column == 1)) keyText_[row][column] = text;
}

const char* CConfigSetZV::GetKeyText(int row, int column) const {
  return row >= 0 && row < kKeyRows && (column == 0 || column == 1) ? keyText_[row][column] : nullptr;
}

const char* CConfigSetZV::GetShownKeyText(int row, int column) const {
  const char* text = GetKeyText(row, column);
  return text ? text : "-";
}

void CConfigSetZV::SetKeyRowLabel(int row, int action) {
  // KeyRowToAction gives -1 for a row outside the list; the old label then stays.
  if (action < 0 || action >= kBindingActions) return;
  char material[24];
  std::snprintf(material, sizeof material, "KTV9_m02_c%02d", row + 1);
  if (ModelObject* m = GetLayoutModel(0))
    m->SwapTexture(material, 0, CatFindTexture(cat_, "CONF_SWAP_TEX", 0), action + kActionLabelBase);
}

// The scroll bar is a shared object, so its length, range and row are set anew each time it is
// shown: 20 actions with 8 visible. Only y is placed here; Draw sets x as well.
void CConfigSetZV::ShowKeyScrollBar() {
  keyScrollShown_ = 1;
  CSlideBUi* bar = GetSlideBUi();
  const Vec4 at = PartPosition("j_m02_scrollbar");
  Vec4 place = bar->GetPosition();
  place.y = at.y;
  bar->SetPosition(place);
  bar->SetLength(kKeyScrollLength);
  bar->SetRange(kBindingActions, kKeyRows);
  bar->SetRow(0);
  bar->PlayLoop();
}

void CConfigSetZV::HideKeyScrollBar() {
  // Draw stops drawing the bar at once, whatever its Out motion still has to play.
  keyScrollShown_ = 0;
  GetSlideBUi()->Out();
}

void CConfigSetZV::SetKeyScrollTop(int top) {
  // Kept as well as passed on, because Draw hands the shared bar its row again each time.
  keyScrollTop_ = top;
  GetSlideBUi()->SetRow(top);
}

void CConfigSetZV::SetSubCursorVisible(bool on) { SetPartScale("j_m02_sub_sl", on ? 1.0f : 0.0f); }

Vec4 CConfigSetZV::GetMainCursorPos(int i) const {
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  GetPartPosition(at, i == 0 ? "main_cur_up" : "main_cur_down");
  return at;
}

// Side 0 is the left arrow: side 1 with row 0 reads "main_cur_R00".
Vec4 CConfigSetZV::GetLRCursorPos(int side, int row) const {
  char name[24];
  std::snprintf(name, sizeof name, "%s%02d", side == 0 ? "main_cur_L" : "main_cur_R", row);
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  GetPartPosition(at, name);
  return at;
}

// Key names are text laid over the model, not textures, so they are drawn after it. Each name is
// placed by projecting its anchor part to the screen, and is skipped if the part is missing or the
// projection fails.
void CConfigSetZV::DrawKeyTexts(const Mat44& view, const Mat44& proj) {
  BeginFontText(0);
  char part[24];
  for (int row = 0; row < kKeyRows; ++row)
    for (int column = 0; column < 2; ++column) {
      std::snprintf(part, sizeof part, "c_font_%02d%s", row + 1, column == 0 ? "a" : "b");
      if (!HasNode(*this, part)) continue;
      Vec4 at(0.0f, 0.0f, 0.0f, 1.0f), screen(0.0f, 0.0f, 0.0f, 1.0f);
      GetPartPosition(at, part);
      if (!ProjectToScreen(screen, at, view, proj)) continue;
      const char* text = GetShownKeyText(row, column);
      const float sx = kKeyTextScale * FitTextScale(text, kKeyTextScale, kKeyTextWidth);
      DrawUiText(text, screen.x, screen.y, 1.0f, 1.0f, 1.0f, 1.0f, sx, kKeyTextScale, kCentred, 0.0f, kKeepSpacing,
                 kKeepSpacing);
    }
}

void CConfigSetZV::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == 0) return;
  CMenuBaseUi::Draw(view, proj);
  // During the ShowPage delay or after HidePage this also holds back the names, the dark size row
  // and the scroll bar, none of which belong to the layout itself.
  if (!IsLayoutVisible(0)) return;
  if (page_ == 2) DrawKeyTexts(view, proj);
  // For a screen type other than 0 the size row is drawn a second time at 40 percent brightness,
  // over the normal one.
  if (page_ == 6 && screenType_ != 0) {
    static const std::array<std::uint8_t, kTintGroupEntries> kGroups = [] {
      std::array<std::uint8_t, kTintGroupEntries> groups{};
      groups[kSizeRowMesh] = 1;
      return groups;
    }();
    // Switches group 0, which holds the other meshes, off and group 1 on.
    static const std::uint8_t kEnable[2] = {0, 1};
    // The tint is shared drawing state, so it is put back for whatever is drawn next.
    const ColorRGBA saved = GetCurrentTint();
    SetCurrentTint(ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
    DrawAs(view, proj, kGroups.data(), kTintGroupEntries, kEnable, 2);
    SetCurrentTint(saved);
  }
  if (keyScrollShown_) {
    CSlideBUi* bar = GetSlideBUi();
    // Read at each draw so that the bar follows the panel when its motion moves the node.
    const Vec4 at = PartPosition("j_m02_scrollbar");
    Vec4 place = bar->GetPosition();
    place.x = at.x;
    place.y = at.y;
    bar->SetPosition(place);
    bar->SetRange(kBindingActions, kKeyRows);
    bar->SetRow(keyScrollTop_);
    bar->Draw(view, proj);
  }
}

// ---- CConfMsgBtn ----

void CConfMsgBtn::Init() {
  CMenuBaseUi::Init();
  shown_ = 0;
  selected_ = 0;
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
}

void CConfMsgBtn::Release() {
  CMenuBaseUi::Release();
  shown_ = 0;
}

// The ids used here are 0 appear, 1 chosen loop, 2 plain loop, 3 press, 4 leave while chosen and 5
// leave while plain.
const LayoutMotionEntry* CConfMsgBtn::GetMotionEntry(int id) const {
  return id >= 0 && id < kMotions ? &table_[id] : nullptr;
}

void CConfMsgBtn::Load(const CatSlot* cat, const char* name, int i) {
  // Occurrence 0 is the window itself, so button 0 takes model 1 and button 1 takes model 2.
  LoadOccurrence(*this, cat, name, i + 1);
  // The common window's sheet holds its "No" label in entry 0 and "Yes" in
  // entry 3; button 0 answers yes.
  if (ModelObject* m = GetLayoutModel(0))
    m->SwapTexture("KTV9_select_text", 0, CatFindTexture(cat, name, i + 1), i == 0 ? 3 : 0);
  static const bool kLoops[kMotions] = {false, true, true, false, false, false};
  // The common window's buttons keep their chosen loop in occurrence 5 and
  // the plain one in occurrence 4.
  static const int kOccurrences[kMotions] = {3, 5, 4, 6, 7, 8};
  for (int k = 0; k < kMotions; ++k) {
    LayoutMotionEntry& e = table_[k];
    e = LayoutMotionEntry{};
    e.loop = kLoops[k];
    if (!cat) continue;
    e.motion = CatFindMotion(cat, name, kOccurrences[k]);
    std::int32_t size = 0;
    e.material = CatFindRawData(cat, name, kOccurrences[k], &size);
    // Pointer and size always agree: with no data or a size of 0, both are cleared. The pointer
    // leads into the cat, which must stay loaded.
    e.materialSize = e.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    if (!e.materialSize) e.material = nullptr;
  }
}

void CConfMsgBtn::LoadButton(const CatSlot* cat, int i) {
  SetMemRegion(kOptionsRegion);
  Load(cat, "NOTIFY_WIN_C", i);
}

void CConfMsgBtn::Show() {
  // Also refuses while the button is still leaving; shown_ falls only when that motion ends.
  if (shown_) return;
  shown_ = 1;
  PlayMotion(0, 0, 1.0f, -1);
}

void CConfMsgBtn::SetSelected(bool on) {
  // A hidden button ignores the choice, so Show has to come first.
  if (!shown_) return;
  selected_ = on ? 1 : 0;
  PlayMotion(0, on ? 1 : 2, 1.0f, -1);
}

void CConfMsgBtn::Press() {
  // The button that is not chosen ignores the press, so PressBoth can call both and only the
  // answer reacts.
  if (shown_ && selected_) PlayMotion(0, 3, 1.0f, -1);
}

void CConfMsgBtn::Hide() {
  // Leaves in the look it had; shown_ stays set so that the motion can still be drawn.
  if (shown_) PlayMotion(0, selected_ ? 4 : 5, 1.0f, -1);
}

void CConfMsgBtn::Update(float dt) {
  if (!shown_) return;
  // Only the two leaving motions end in hiding; the end of appear or press leaves the button
  // shown.
  if (IsMotionDone() && (IsMotion(4) || IsMotion(5))) shown_ = 0;
  Animate();
  CMenuBaseUi::Update(dt);
}

void CConfMsgBtn::Draw(const Mat44& view, const Mat44& proj) {
  if (shown_) CMenuBaseUi::Draw(view, proj);
}

// ---- CConfMsgWin ----

CConfMsgWin::~CConfMsgWin() = default;

void CConfMsgWin::Init() {
  CMenuBaseUi::Init();
  shown_ = 0;
  std::snprintf(text_, sizeof text_, "none");
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
  buttons_[0].Init();
  buttons_[1].Init();
}

void CConfMsgWin::Release() {
  CMenuBaseUi::Release();
  buttons_[0].Release();
  buttons_[1].Release();
  shown_ = 0;
}

void CConfMsgWin::Load(const CatSlot* cat) {
  SetMemRegion(kOptionsRegion);
  buttons_[0].SetMemRegion(kOptionsRegion);
  buttons_[1].SetMemRegion(kOptionsRegion);
  LoadOccurrence(*this, cat, "NOTIFY_WIN_C", 0);
  static const bool kLoops[3] = {false, true, false};
  // Motion 0 opens the window and is followed by the loop, 1; motion 2 closes it and nothing
  // follows.
  static const std::int32_t kFollow[3] = {1, -1, -1};
  FillMotionTableByOccurrence(table_, 3, cat, "NOTIFY_WIN_C", kLoops, kFollow);
  buttons_[0].LoadButton(cat, 0);
  buttons_[1].LoadButton(cat, 1);
}

const LayoutMotionEntry* CConfMsgWin::GetMotionEntry(int id) const { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

void CConfMsgWin::SetText(const char* text) {
  std::size_t n = 0;
  while (text && n + 1 < sizeof text_ && text[n]) ++n;
  if (text) std::memcpy(text_, text, n);
  text_[n] = '\0';
}

void CConfMsgWin::OpenQuestion() {
  if (shown_) return;
  shown_ = 1;
  PlayMotion(0, 0, 1.0f, -1);
  buttons_[0].Show();
  buttons_[1].Show();
  // "No" is chosen first, so confirming straight away declines. The buttons must already be shown,
  // or the choice would be ignored.
  SelectButton(true);
}

// Opens the window with text alone; with no button to press, it stays until Close is called.
void CConfMsgWin::OpenPrompt() {
  if (shown_) return;
  shown_ = 1;
  PlayMotion(0, 0, 1.0f, -1);
}

// Only starts the closing motion. shown_ stays set until Update sees it end, and until then a new
// OpenQuestion or OpenPrompt is ignored.
void CConfMsgWin::Close() {
  if (!shown_) return;
  PlayMotion(0, 2, 1.0f, -1);
  buttons_[0].Hide();
  buttons_[1].Hide();
}

void CConfMsgWin::SelectButton(bool no) {
  buttons_[0].SetSelected(!no);
  buttons_[1].SetSelected(no);
}

// True once both buttons are in one of their loops. A pressed or leaving button fails the test,
// which keeps a second answer from being taken while the first plays out.
bool CConfMsgWin::ButtonsReady() const {
  for (const CConfMsgBtn& b : buttons_)
    if (!b.IsMotion(1) && !b.IsMotion(2)) return false;
  return true;
}

void CConfMsgWin::PressBoth() {
  buttons_[0].Press();
  buttons_[1].Press();
}

void CConfMsgWin::Input() {
  if (!ButtonsReady()) return;
  static const char* const kRects[2] = {"sel2_yes", "sel2_no"};
  constexpr int kRectScreen = 16;
  const int selected = buttons_[0].IsSelected() ? 0 : 1;
  NamedRectTable* rects = GetNamedRectTable();
  ButtonMask trigger = GetPadTrigger();
  // A click confirms only on the chosen button; hovering over the other one chooses it first.
  if (rects->HitOnClick(kRectScreen, kRects, 2) == selected) trigger |= kButtonCross;
  if (trigger & kButtonCross) {
    PressBoth();
    if (selected == 0) {
      PlaySeScreenChange();
      PlayRandomSystemVoice(0);
    } else {
      PlaySystemSe(kSystemSeBank, kSeCancel);
      PlayRandomSystemVoice(1);
    }
    return;
  }
  if (trigger & kButtonCircle) {
    // Cancel answers "no" whatever was chosen. The choice must move before PressBoth, since just
    // the chosen button reacts.
    SelectButton(true);
    PressBoth();
    PlaySystemSe(kSystemSeBank, kSeCancel);
    PlayRandomSystemVoice(1);
    return;
  }
  const int hovered = rects->HitOnMove(kRectScreen, kRects, 2);
  // With two buttons, left and right both mean the other one: from "yes" (0) this selects "no",
  // and from "no" it selects "yes".
  if ((hovered >= 0 && hovered != selected) || (trigger & (kButtonLeft | kButtonRight))) {
    SelectButton(selected == 0);
    PlaySystemSe(kSystemSeBank, kSeCursor);
  }
}

void CConfMsgWin::Update(float dt) {
  if (!shown_) return;
  // The window closes itself after an answer, but only when the press motion has finished, so the
  // press is seen. Close moves the buttons on to their leaving motions, so this does not fire
  // again.
  for (const CConfMsgBtn& b : buttons_)
    if (b.IsShown() && b.IsMotion(3) && b.IsMotionDone()) {
      Close();
      break;
    }
  if (IsMotion(2) && IsMotionDone()) shown_ = 0;
  Vec4 at = GetPosition();
  at.y = 0.0f;
  SetPosition(at);
  if (ModelObject* m = GetLayoutModel(0)) {
    const int node = m->FindNode("j_b");
    Mat44 identity;
    Mat44SetIdentity(identity);
    if (node >= 0) m->SetNodeOverrideMatrix(node, identity);
  }
  Animate();
  CMenuBaseUi::Update(dt);
  // The yes button sits where the common window's rectangles expect "yes".
  Vec4 place(0.0f, 0.0f, 0.0f, 1.0f);
  // Read after the base update, so the buttons sit on the window's pose of this frame rather than
  // the last.
  GetPartPosition(place, "j_cur_02");
  buttons_[0].SetPosition(place);
  GetPartPosition(place, "j_cur_00");
  buttons_[1].SetPosition(place);
  buttons_[0].Update(dt);
  buttons_[1].Update(dt);
}

void CConfMsgWin::Draw(const Mat44& view, const Mat44& proj) {
  if (!shown_) return;
  CMenuBaseUi::Draw(view, proj);
  // The text shows only in the steady loop, not while the window opens or closes around it.
  if (IsMotion(1)) {
    Vec4 at(0.0f, 0.0f, 0.0f, 1.0f), screen(0.0f, 0.0f, 0.0f, 1.0f);
    if (GetPartPosition(at, "font_01") && ProjectToScreen(screen, at, view, proj)) {
      BeginFontText(0);
      DrawUiText(text_, screen.x, screen.y, 1.0f, 1.0f, 1.0f, 1.0f, kMessageTextScale, kMessageTextScale, kCentred,
                 0.0f, kKeepSpacing, kKeepSpacing);
    }
  }
  buttons_[0].Draw(view, proj);
  buttons_[1].Draw(view, proj);
}

// ---- CConfMsgWinBG ----

void CConfMsgWinBG::Init() {
  CMenuBaseUi::Init();
  shown_ = 0;
  table_[0] = LayoutMotionEntry{};
}

void CConfMsgWinBG::Load(const CatSlot* cat) {
  CMenuBaseUi::Load(cat, "CUI_BLACK");
  // A single motion that neither repeats nor leads to another.
  static const bool kLoops[1] = {false};
  static const std::int32_t kFollow[1] = {-1};
  FillMotionTableByOccurrence(table_, 1, cat, "CUI_BLACK", kLoops, kFollow);
}

const LayoutMotionEntry* CConfMsgWinBG::GetMotionEntry(int id) const { return id == 0 ? &table_[0] : nullptr; }

void CConfMsgWinBG::Show() {
  // A second call while shown does nothing, so the motion is not restarted.
  if (shown_) return;
  shown_ = 1;
  PlayMotion(0, 0, 1.0f, -1);
}
