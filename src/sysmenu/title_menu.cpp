/*
 * Runs the title's menus: the main entries, the multi sub-menu and the add-on switches. TitleMenu
 * is the state machine; its Step reads input, starts slot loads and saves, and waits for the
 * widgets, whose own Update turns a finished motion into a new state. The caller therefore has to
 * run both Step and Update, or the menu waits forever on a motion state. The cursors are shared at
 * file level, outlive a closed menu and tell the caller the choice once the menu has finished.
 * Sounds go through a replaceable table.
 */
#include "sysmenu/title_menu.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "flow/addon_mount.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr MemoryRegionId kWidgetRegion = 3;
constexpr MemoryRegionId kBufferRegion = 4;
constexpr int kSystemSeBank = 1;

// Frames after the opening: the title call, then the earliest entry voice.
constexpr int kTitleCallFrame = 25;
constexpr int kMenuVoiceFrame = 60;
constexpr float kLowerHelpWidth = 940.0f;
constexpr float kUpperHelpWidth = 760.0f;

// The position of a name is the cursor value of its entry: a hit index is compared with the cursor
// and stored in it. Keep the order in step with the entry constants and the voice rows below.
constexpr const char* kMainRects[kTitleMainEntries] = {"top_story", "top_multi",  "top_gallery",
                                                       "top_dlc",   "top_config", "top_exit"};
constexpr const char* kMultiRects[kTitleMultiEntries] = {"multi_net", "multi_rank"};
constexpr const char* kAddOnRects[kTitleAddOnEntries] = {"menu_02", "menu_03", "menu_04"};
// First all the "on" areas, then all the "off" areas. The input code splits an index by this
// layout: 4 is 4 % 3 = 1, the second add-on, and not below 3, so "off".
constexpr const char* kSwitchRects[2 * kTitleAddOnEntries] = {"btn_on02",  "btn_on03",  "btn_on04",
                                                              "btn_off02", "btn_off03", "btn_off04"};
// The voice row of each main entry; -1 plays none.
constexpr int kMainVoiceRow[kTitleMainEntries] = {1, 2, 3, -1, 4, -1};

constexpr const char* kAddOnPackages[kTitleAddOnEntries] = {"ACTIONPALORINA05", "ACTIONPALORINA01", "ACTIONPALORINA04"};
constexpr const char* kAddOnVariables[kTitleAddOnEntries] = {"n02Cos02_03", "supchr06", "n09Wep00_04"};

// Initialising, opening or closing the menu does not reset the cursors, so it reopens on the entry
// last used.
int g_mainCursor = 0;
int g_multiCursor = 0;
int g_addOnCursor = 0;

std::int32_t PlayTitleSe(int cue) { return PlaySystemSe(kSystemSeBank, cue); }

// The order of the functions is that of the fields of TitleSoundOps.
const TitleSoundOps kGameSounds{
    PlayBgm, StopBgm, IsBgmPlaying, PlayTitleSe, PlayTitleVoice, IsSystemVoiceFinished, StopSystemVoice};
const TitleSoundOps* g_sounds = &kGameSounds;

// The added count handles negative input, as % keeps the sign in C++: for -1 of 6, -1 % 6 is -1,
// plus 6 is 5, and 5 % 6 is 5. The count must be above zero.
int Wrap(int v, int count) { return (v % count + count) % count; }

// Plays the motion named `key` (occurrence n) on layout 0, with the material
// animation of the same name when asked.
void PlayNamedMotion(CMenuBaseUi* widget, const CatSlot* cat, const char* key, int n, bool loop, bool withMaterial) {
  widget->SetLayoutVisible(0, true);
  if (!cat) return;
  CKmo* motion = CatFindMotion(cat, key, n);
  widget->SetLayoutMotion(0, motion, loop, 0.0f, -1.0f, 1.0f);
  // Leaving here keeps whatever material animation the layout already runs.
  if (!withMaterial) return;
  std::int32_t size = 0;
  const void* material = CatFindRawData(cat, key, n, &size);
  // When no data of that name is found, null and size 0 are passed, so the previous motion's
  // material animation is not handed on to this one.
  widget->SetLayoutMaterialMotion(0, size > 0 ? material : nullptr, size > 0 ? static_cast<std::size_t>(size) : 0, 0.0f,
                                  -1.0f, 1.0f);
}

// A widget without its layout or motion has nothing to wait for.
bool LayoutMotionEnded(const CMenuBaseUi& widget) {
  const ModelObject* m = widget.GetLayoutModel(0);
  // Counting such a widget as ended lets the state machines move on, so missing layout data cannot
  // hold the menu in its opening state.
  return !m || !m->GetMotion() || m->IsMotionEnding(0, 0.0f);
}

}  // namespace

// An index outside the table gives null, which the availability test below relies on before it
// hashes the name.
const char* TitleAddOnPackage(int entry) {
  return entry >= 0 && entry < kTitleAddOnEntries ? kAddOnPackages[entry] : nullptr;
}
const char* TitleAddOnVariable(int entry) {
  return entry >= 0 && entry < kTitleAddOnEntries ? kAddOnVariables[entry] : nullptr;
}
bool IsTitleAddOnAvailable(int entry) {
  const char* package = TitleAddOnPackage(entry);
  return package && IsAddOnMounted(NameHash(package));
}

// Null selects the game's own sounds again. Only the pointer is kept, so the table must stay alive
// until it is replaced; the returned one lets the caller restore what was set before.
const TitleSoundOps* SetTitleSoundOps(const TitleSoundOps* ops) {
  const TitleSoundOps* previous = g_sounds;
  g_sounds = ops ? ops : &kGameSounds;
  return previous;
}
const TitleSoundOps& TitleSound() { return *g_sounds; }

int GetTitleMainCursor() { return g_mainCursor; }
int GetTitleMultiCursor() { return g_multiCursor; }
int GetTitleAddOnCursor() { return g_addOnCursor; }
// Out-of-range values wrap instead of failing: (6, -1, 3) becomes 0, 1 and 0 with six main, two
// multi and three add-on entries.
void SetTitleCursors(int main, int multi, int addOn) {
  g_mainCursor = Wrap(main, kTitleMainEntries);
  g_multiCursor = Wrap(multi, kTitleMultiEntries);
  g_addOnCursor = Wrap(addOn, kTitleAddOnEntries);
}

TitleMenu* GetTitleMenu() {
  // The menu's layouts live in the game's region heaps, which end with the
  // shell before static objects are destroyed: the title's exit releases it,
  // and the object itself is never destroyed.
  static TitleMenu* const menu = new TitleMenu();
  return menu;
}

// ---- CTitleUiZV ----

void CTitleUiZV::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  cat_ = nullptr;
  state_ = kHidden;
  key_ = "";
  occurrence_ = 0;
}

void CTitleUiZV::Release() {
  CMenuBaseUi::Release();
  cat_ = nullptr;
  state_ = kHidden;
}

void CTitleUiZV::Load(const CatSlot* cat) {
  cat_ = cat;
  CMenuBaseUi::Load(cat, "TITLE_MAIN");
}

void CTitleUiZV::Play(const char* key, int occurrence, bool loop, bool withMaterial) {
  key_ = key;
  occurrence_ = occurrence;
  PlayNamedMotion(this, cat_, key, occurrence, loop, withMaterial);
}

bool CTitleUiZV::MotionEnded() const { return LayoutMotionEnded(*this); }

// The opening and the confirm motion both fall back to the loop of the current entry, and the
// multi opening to the loop of its sub entry. TitleMenu::Step waits for the idle state set here.
void CTitleUiZV::Update(float dt) {
  if (state_ == kHidden) return;
  C2DModelkeeper::Update(dt);
  if (!MotionEnded()) return;
  if (state_ == kIn || state_ == kConfirmed) {
    state_ = kIdle;
    PlayMenuLoop(entry_);
  } else if (state_ == kMultiIn) {
    state_ = kIdle;
    PlayMultiLoop(sub_);
  }
}

// The title and credit lines are drawn 30 units above their animated places.
void CTitleUiZV::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kHidden) return;
  if (ModelObject* m = GetLayoutModel(0)) {
    for (const char* part : {"j_title", "j_credit"}) {
      const int node = m->FindNode(part);
      Mat44 placed;
      // A part the layout does not have is skipped, and the other one is still placed.
      if (node < 0 || node >= m->GetNodeCount() || !m->CopyNodeWorldMatrix(node, &placed)) continue;
      placed.r[3].y += 30.0f;
      m->SetNodeLocalMatrix(node, placed);
    }
  }
  // Drawn after the parts are moved, so this frame already shows them raised.
  CMenuBaseUi::Draw(view, proj);
}

bool CTitleUiZV::In() {
  state_ = kIn;
  Play("TITLE_MAIN_IN", 0, false, true);
  return true;
}

// Plays the confirm motion of the entry stored by the last loop, without touching the material
// animation. The confirmed state lets Update go back to idle when the motion ends, which is the
// sign the main menu waits for.
void CTitleUiZV::PlayMenuOn() {
  state_ = kConfirmed;
  Play("TITLE_MAIN_MENU_ON", entry_, false, false);
}

void CTitleUiZV::PlayMenuLoop(int entry) {
  entry_ = entry;
  Play("TITLE_MAIN_MENU_LP", entry, true, true);
}

void CTitleUiZV::OpenMulti(int sub) {
  sub_ = sub;
  state_ = kMultiIn;
  Play("TITLE_MAIN_MULTI_IN", 0, false, true);
}

void CTitleUiZV::PlayMultiOn(int sub) {
  sub_ = sub;
  // Sub entries use the occurrences from 1 on, so sub entry 0 plays occurrence 1; the loop below
  // counts the same way.
  Play("TITLE_MAIN_MULTI_ON", sub + 1, false, true);
}

void CTitleUiZV::PlayMultiLoop(int sub) {
  sub_ = sub;
  Play("TITLE_MAIN_MULTI_LP", sub + 1, true, true);
}

// ---- CDlcMenuWin ----

void CDlcMenuWin::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  cat_ = nullptr;
  state_ = kHidden;
  text_ = nullptr;
}

void CDlcMenuWin::Release() {
  CMenuBaseUi::Release();
  cat_ = nullptr;
  state_ = kHidden;
}

void CDlcMenuWin::Load(const CatSlot* cat) {
  cat_ = cat;
  CMenuBaseUi::Load(cat, "DLC_WIN");
  // Mesh 0 (the layout's placement guide) is in group 0, which stays off.
  if (GetLayoutCount() > 0 && AllocLayoutBuffers(0, 4, 2, kBufferRegion)) {
    // Meshes 1 to 3 go into group 1, which the second table turns on. The lengths 4 and 2 are the
    // counts passed to AllocLayoutBuffers and must change together with them.
    static const std::uint8_t kGroups[4] = {0, 1, 1, 1};
    static const std::uint8_t kEnable[2] = {0, 1};
    std::uint8_t* groups = GetMeshGroupTable(0);
    std::uint8_t* enable = GetGroupEnableTable(0);
    // The pointer is part of the loop condition, so a table that is not there is left out.
    for (int i = 0; i < 4 && groups; ++i) groups[i] = kGroups[i];
    for (int i = 0; i < 2 && enable; ++i) enable[i] = kEnable[i];
  }
}

void CDlcMenuWin::Play(const char* key, bool loop) { PlayNamedMotion(this, cat_, key, 0, loop, true); }
bool CDlcMenuWin::MotionEnded() const { return LayoutMotionEnded(*this); }

bool CDlcMenuWin::In() {
  state_ = kIn;
  Play("DLC_WIN_IN", false);
  return true;
}

bool CDlcMenuWin::Out() {
  state_ = kOut;
  Play("DLC_WIN_OUT", false);
  return true;
}

void CDlcMenuWin::PlayLoop() { Play("DLC_WIN_LP", true); }

// Hidden is both the start and the end: In leads to the loop, Out back to hidden. While hidden no
// time passes for the layout.
void CDlcMenuWin::Update(float dt) {
  if (state_ == kHidden) return;
  C2DModelkeeper::Update(dt);
  if (!MotionEnded()) return;
  if (state_ == kIn) {
    state_ = kLoop;
    PlayLoop();
  } else if (state_ == kOut) {
    state_ = kHidden;
  }
}

void CDlcMenuWin::Animate() {
  CMenuBaseUi::Animate();
  // The window follows its animated "main" part, from a base 226.32353 below it.
  ModelObject* m = GetLayoutModel(0);
  // The base call above comes first so that the part's matrix belongs to this frame. Without the
  // part the window stays where it was.
  const int node = m ? m->FindNode("main") : -1;
  const Mat44* local = node >= 0 && node < m->GetNodeCount() ? m->GetNodeAnimMatrix(node) : nullptr;
  if (!local) return;
  // For example, a part animated to y = 300 puts the window at 300 - 226.32353 = 73.67647; x and z
  // are taken over unchanged.
  SetPositionXYZ(local->r[3].x, local->r[3].y - 226.32353f, local->r[3].z);
  RebuildWorldMatrix();
}

void CDlcMenuWin::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kHidden) return;
  CMenuBaseUi::Draw(view, proj);
  // The text waits for the loop, so it is not seen while the window is still moving in or already
  // moving out.
  if (state_ != kLoop || !text_ || GetLayoutCount() <= 0) return;
  Vec4 anchor(0, 0, 0, 1);
  if (!GetPartPosition(anchor, "font_00")) return;
  // The offset is applied before the projection, so it is in layout units and not in pixels.
  anchor.y -= 171.0f;
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, anchor, view, proj)) return;
  BeginFontText(0);
  DrawUiText(text_, pixel.x, pixel.y, 1.0f, 1.0f, 1.0f, 1.0f, 0.87f, 0.87f, 0x80000008u, 0.0f, kKeepSpacing,
             kKeepSpacing);
}

// ---- CDlcMenuUi ----

void CDlcMenuUi::Init() {
  SetMemRegion(kWidgetRegion);
  CMenuBaseUi::Init();
  cat_ = nullptr;
  state_ = kHidden;
  for (int e = 0; e < kTitleAddOnEntries; ++e) {
    available_[e] = 0;
    // SetSwitchDisplay stores 0 or 1 here, so -1 marks an entry whose switch has not been
    // displayed yet.
    shown_[e] = -1.0f;
  }
  win_.Init();
}

void CDlcMenuUi::Release() {
  win_.Release();
  CMenuBaseUi::Release();
  cat_ = nullptr;
  state_ = kHidden;
}

void CDlcMenuUi::Load(const CatSlot* cat) {
  cat_ = cat;
  CMenuBaseUi::Load(cat, "TITLE_DLC");
  win_.Load(cat);
}

void CDlcMenuUi::Play(const char* key, bool loop) { PlayNamedMotion(this, cat_, key, 0, loop, true); }

bool CDlcMenuUi::MotionEnded() const { return LayoutMotionEnded(*this); }

// Looks up again on every opening which packages are mounted, and brings the switch parts in line
// with the stored settings before the opening motion starts.
void CDlcMenuUi::Open() {
  for (int e = 0; e < kTitleAddOnEntries; ++e) {
    available_[e] = IsTitleAddOnAvailable(e) ? 1 : 0;
    if (available_[e]) {
      SetSwitchDisplay(e, GetAddOnSwitch(e) != 0);
    } else {
      // A package that is not there shows neither switch lit.
      char name[32];
      // The switch parts are numbered from 1: entry 0 owns j_dlc01_on_b and j_dlc01_off_b.
      std::snprintf(name, sizeof name, "j_dlc%02d_on_b", e + 1);
      SetPartScale(name, 0.0f);
      std::snprintf(name, sizeof name, "j_dlc%02d_off_b", e + 1);
      SetPartScale(name, 0.0f);
    }
  }
  In();
}

bool CDlcMenuUi::In() {
  state_ = kIn;
  Play("TITLE_DLC_IN", false);
  SetContentsText(g_addOnCursor);
  win_.In();
  return true;
}

bool CDlcMenuUi::Out() {
  state_ = kOut;
  Play("TITLE_DLC_OUT", false);
  win_.Out();
  return true;
}

void CDlcMenuUi::PlayMenuLoop() {
  // The cursor selects the occurrence, so moving it means starting another loop motion and not
  // just shifting a part.
  PlayNamedMotion(this, cat_, "TITLE_DLC_MENU_LP", g_addOnCursor, true, true);
  SetContentsText(g_addOnCursor);
}

// Lights one part of the pair by scale and shrinks the other to nothing: entry 1 switched on gives
// j_dlc02_on_b scale 1 and j_dlc02_off_b scale 0. An entry outside the table is ignored.
void CDlcMenuUi::SetSwitchDisplay(int entry, bool on) {
  if (entry < 0 || entry >= kTitleAddOnEntries) return;
  char name[32];
  std::snprintf(name, sizeof name, "j_dlc%02d_on_b", entry + 1);
  SetPartScale(name, on ? 1.0f : 0.0f);
  std::snprintf(name, sizeof name, "j_dlc%02d_off_b", entry + 1);
  SetPartScale(name, on ? 0.0f : 1.0f);
  shown_[entry] = on ? 1.0f : 0.0f;
}

void CDlcMenuUi::SetContentsText(int entry) {
  // The row after the last entry serves every add-on that is not available: with three entries,
  // entry 1 reads row 1 when available and row 3 otherwise.
  win_.SetContentsText(GetMenuText("DLC_CONTENTS", IsAvailable(entry) ? entry : kTitleAddOnEntries));
}

void CDlcMenuUi::Update(float dt) {
  if (state_ == kHidden) return;
  C2DModelkeeper::Update(dt);
  win_.Update(dt);
  if (!MotionEnded()) return;
  if (state_ == kIn) {
    state_ = kIdle;
    PlayMenuLoop();
  } else if (state_ == kOut) {
    // TitleMenu waits for this state before it checks the settings for a change. It depends on
    // this layout's motion alone; the contents window is no longer updated or drawn from here on.
    state_ = kHidden;
  }
}

// The cursor part moves by the distance between the cursor entry's anchor and
// the first entry's, from where its motion puts it.
void CDlcMenuUi::PlaceCursor() {
  ModelObject* m = GetLayoutModel(0);
  if (!m) return;
  char name[32];
  // These anchors count from 00, unlike the switch parts: cursor 1 uses j_dlc_sl_01.
  std::snprintf(name, sizeof name, "j_dlc_sl_%02d", g_addOnCursor);
  const int cursor = m->FindNode("j_dlc_sl");
  const int anchor = m->FindNode(name);
  const int first = m->FindNode("j_dlc_sl_00");
  const int count = m->GetNodeCount();
  if (cursor < 0 || cursor >= count || anchor < 0 || anchor >= count || first < 0 || first >= count) return;
  Mat44 a, f, c;
  if (!m->CopyNodeWorldMatrix(anchor, &a) || !m->CopyNodeWorldMatrix(first, &f) || !m->CopyNodeWorldMatrix(cursor, &c))
    return;
  // With the first anchor at y = 100, the wanted one at 40 and the cursor part at 105, the part
  // goes to 105 + 40 - 100 = 45. Its own animated offset of 5 is thus kept.
  c.r[3].y += a.r[3].y - f.r[3].y;
  m->SetNodeLocalMatrix(cursor, c);
}

void CDlcMenuUi::Animate() {
  if (state_ == kHidden) return;
  CMenuBaseUi::Animate();
  win_.Animate();
  // Input is read in the idle state only, so a press during the opening or closing motion has no
  // effect.
  if (state_ == kIdle) Input();
}

void CDlcMenuUi::MoveCursorTo(int entry) {
  g_addOnCursor = entry;
  PlayMenuLoop();
  TitleSound().play_se(kTitleSeCursor);
}

// The sources are tried in a fixed order, and the first that applies ends the step: cancel, a
// click on a switch, the pointer over an entry, then the pad.
void CDlcMenuUi::Input() {
  const ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  if (trigger & kButtonCircle) {
    Out();
    TitleSound().play_se(kTitleSeCancel);
    return;
  }
  NamedRectTable* rects = GetNamedRectTable();
  const int clicked = rects->HitOnClick(kAddOnRectScreen, kSwitchRects, 2 * kTitleAddOnEntries);
  if (clicked >= 0) {
    const int entry = clicked % kTitleAddOnEntries;
    const bool on = clicked < kTitleAddOnEntries;
    const int before = g_addOnCursor;
    g_addOnCursor = entry;
    // A click on a missing add-on still moves the cursor there but writes no setting.
    if (IsAvailable(entry)) {
      SetAddOnSwitch(entry, on ? 1 : 0);
      SetSwitchDisplay(entry, on);
    }
    if (before != entry) {
      PlayMenuLoop();
      TitleSound().play_se(kTitleSeCursor);
    }
    return;
  }
  const int hovered = rects->HitOnMove(kAddOnRectScreen, kAddOnRects, kTitleAddOnEntries);
  if (hovered >= 0) {
    if (hovered != g_addOnCursor) MoveCursorTo(hovered);
    // This also returns when the pointer rests on the current entry, so the pad directions are
    // ignored while an entry is reported as hovered.
    return;
  }
  if (repeat & kButtonUp) {
    MoveCursorTo(Wrap(g_addOnCursor - 1, kTitleAddOnEntries));
  } else if (repeat & kButtonDown) {
    MoveCursorTo(Wrap(g_addOnCursor + 1, kTitleAddOnEntries));
  } else if (repeat & (kButtonLeft | kButtonRight)) {
    if (!IsAvailable(g_addOnCursor)) return;
    // The new value is the opposite of the stored setting, so left and right both toggle.
    const bool on = GetAddOnSwitch(g_addOnCursor) == 0;
    SetAddOnSwitch(g_addOnCursor, on ? 1 : 0);
    SetSwitchDisplay(g_addOnCursor, on);
    TitleSound().play_se(kTitleSeCursor);
  }
}

void CDlcMenuUi::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kHidden) return;
  PlaceCursor();
  CMenuBaseUi::Draw(view, proj);
  win_.Draw(view, proj);
}

// ---- TitleMenu ----

void TitleMenu::Init() {
  active_ = false;
  counter_ = 0;
  titleCall_ = false;
  menuVoices_ = false;
  state_ = kClosed;
  window_.Init();
  addOns_.Init();
}

void TitleMenu::Release() {
  window_.Release();
  addOns_.Release();
  active_ = false;
  state_ = kClosed;
}

void TitleMenu::Load(const CatSlot* cat) {
  window_.Load(cat);
  addOns_.Load(cat);
}

// Opens from the closed state only: a finished menu has to be closed first, and a second call
// while it runs returns false and changes nothing.
bool TitleMenu::Open() {
  if (state_ != kClosed) return false;
  window_.In();
  window_.SetCursor(g_mainCursor);
  CHelpWinUi* help = GetHelpWinUi();
  help->SetUpperText("", kUpperHelpWidth);
  help->HideUpperLine();
  active_ = true;
  state_ = kOpening;
  counter_ = 0;
  titleCall_ = false;
  menuVoices_ = false;
  return true;
}

void TitleMenu::Close() {
  state_ = kClosed;
  active_ = false;
}

// Accepted only while a menu waits for input. During a load, a save or the add-on menu the request
// is dropped, so none of those is cut off halfway.
void TitleMenu::Finish() {
  if (state_ == kMain || state_ == kMulti) state_ = kFinishing;
}

// Of this and GetMultiChoice exactly one is not negative: the main entry, or the sub entry when
// the main cursor is on multi.
int TitleMenu::GetChoice() const { return g_mainCursor == kTitleEntryMulti ? -1 : g_mainCursor; }
int TitleMenu::GetMultiChoice() const { return g_mainCursor == kTitleEntryMulti ? g_multiCursor : -1; }

void TitleMenu::SetLowerHelp(const char* key, int occurrence) {
  GetHelpWinUi()->SetLowerText(GetMenuText(key, occurrence), kLowerHelpWidth);
}

// The counter counts calls, so the frame limits hold when this runs once per frame. The widgets
// are animated first, which is also where the add-on menu reads its input.
void TitleMenu::Step() {
  if (!active_) return;
  window_.Animate();
  addOns_.Animate();

  // The title call 25 frames after the opening; entry voices once it is over
  // and 60 frames have passed.
  ++counter_;
  if (counter_ >= kTitleCallFrame && !titleCall_) {
    TitleSound().play_voice(0);
    titleCall_ = true;
    // Starts the count for the second limit at exactly 25, so 35 more steps reach 60.
    counter_ = kTitleCallFrame;
  } else if (counter_ >= kMenuVoiceFrame) {
    // Held at 60, so the equality test below stays true on each later step until the title call
    // has finished, however long it lasts.
    counter_ = kMenuVoiceFrame;
  }
  if (titleCall_ && !menuVoices_ && counter_ == kMenuVoiceFrame && TitleSound().is_voice_finished()) menuVoices_ = true;

  CHelpWinUi* help = GetHelpWinUi();
  switch (state_) {
    case kOpening:
      if (window_.GetMotionState() != CTitleUiZV::kIdle) break;
      state_ = kMain;
      SetLowerHelp("TITLE_HELP", 0);
      help->In();
      help->HideUpperLine();
      help->ShowLowerLine();
      break;
    case kMain:
      // Input goes first, so the help line already belongs to the entry the cursor has just moved
      // to.
      MainInput();
      SetLowerHelp("TITLE_MENU", g_mainCursor);
      break;
    case kMulti:
      MultiInput();
      SetLowerHelp("TITLE_MULTI_MENU", g_multiCursor + 1);
      break;
    case kAddOnMenu:
      if (addOns_.GetMotionState() != CDlcMenuUi::kHidden) break;
      // Closes the watch begun when the add-on menu was opened. The next state waits for it, so
      // the main menu takes no input before a save started by it is over.
      SysSaveWatchCheck();
      state_ = kAddOnSaveCheck;
      break;
    case kAddOnSaveCheck:
      if (IsSysSaveWatchIdle()) state_ = kMain;
      break;
    case kLoadStep: {
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      // The finished step is ended before its result is handled, because AfterLoadStep may start a
      // save as the next step.
      EndSaveStep();
      AfterLoadStep(result);
      break;
    }
    case kNewGameSave:
      if (PollSaveStep() == kSaveBusy) break;
      EndSaveStep();
      EnterLoadedState();
      break;
    case kLoadFailed:
      if (NotifyWinIsIdle()) state_ = kMain;
      break;
    case kMainConfirmed:
      if (window_.GetMotionState() != CTitleUiZV::kIdle) break;
      switch (g_mainCursor) {
        case kTitleEntryStory:
        case kTitleEntryMulti:
          state_ = kLoadStep;
          // 1 is passed for story and multi, the same two entries for which AfterLoadStep allows a
          // new game; the gallery passes 0.
          StartSlotLoad(1);
          break;
        case kTitleEntryGallery:
          state_ = kLoadStep;
          StartSlotLoad(0);
          break;
        case kTitleEntryAddOns:
          state_ = kAddOnMenu;
          // The watch must begin before the menu opens, or a switch changed there would not count
          // as a change.
          SysSaveWatchBegin(kSysSaveSettings);
          addOns_.Open();
          break;
        // The remaining entries need no save slot and finish at once.
        default: state_ = kFinishing; break;
      }
      break;
    case kSubConfirmed:
      if (window_.GetMotionState() == CTitleUiZV::kIdle) state_ = kFinishing;
      break;
    case kFinishing:
      if (!TitleSound().is_voice_finished()) TitleSound().stop_voice();
      help->SetUpperText("", kUpperHelpWidth);
      help->SetLowerText("", kLowerHelpWidth);
      help->HideUpperLine();
      help->HideLowerLine();
      // Finished has no case of its own, so the menu rests there, still drawn, until Close is
      // called.
      state_ = kFinished;
      break;
    default: break;
  }
}

// A loaded slot leads on; a cancelled screen returns to the main menu. A slot
// that could not be loaded starts a new game only when it holds no file at
// all and the entry allows new games: a file that is there but cannot be
// read is never written over.
void TitleMenu::AfterLoadStep(int result) {
  if (result == kSaveDone) {
    EnterLoadedState();
    return;
  }
  // This result is the cancelled case; any value other than this and done goes on to the slot
  // check below.
  if (result == kSaveFailed) {
    state_ = kMain;
    return;
  }
  const int slot = GetCurrentSlot();
  const bool newGameAllowed = g_mainCursor == kTitleEntryStory || g_mainCursor == kTitleEntryMulti;
  // The slot range is tested before the file lookup, so a slot of -1 never reaches it and ends in
  // the failure message.
  if (newGameAllowed && slot >= 0 && slot < kSaveSlotCount && !SaveSlotFileExists(slot)) {
    state_ = kNewGameSave;
    // Record and inventory are reset before the save starts, so the first file of the slot holds
    // the fresh game and not data left from an earlier one.
    InitGameRecord(false);
    ResetInventoryForNewGame();
    StartGameSave();
    return;
  }
  // Later saves of this run must not go into the unreadable slot either.
  SetCurrentSlot(-1);
  const char* text = SystemMessageByKey("LOAD_FAILED", 0);
  NotifyWinSetText(text ? text : "The save data could not be read.");
  NotifyWinOpen(kNotifyMessage);
  state_ = kLoadFailed;
}

// The main cursor still names the confirmed entry, since it moves by input only in the main state.
// Multi goes on to its sub-menu; story and gallery are complete.
void TitleMenu::EnterLoadedState() {
  if (g_mainCursor == kTitleEntryMulti) {
    state_ = kMulti;
    window_.OpenMulti(g_multiCursor);
  } else {
    state_ = kFinishing;
  }
}

void TitleMenu::MainInput() {
  const ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  NamedRectTable* rects = GetNamedRectTable();
  const int clicked = rects->HitOnClick(kTitleRectScreen, kMainRects, kTitleMainEntries);
  // A click confirms only the entry that already has the cursor. A click on another one falls
  // through to the pointer test below, which can move the cursor there.
  if ((trigger & kButtonCross) || (clicked >= 0 && clicked == g_mainCursor)) {
    window_.PlayMenuOn();
    state_ = kMainConfirmed;
    TitleSound().play_se(kTitleSeConfirm);
    return;
  }
  int next;
  const int hovered = rects->HitOnMove(kTitleRectScreen, kMainRects, kTitleMainEntries);
  if (hovered >= 0) {
    if (hovered == g_mainCursor) return;
    next = hovered;
  } else if (repeat & kButtonUp) {
    next = Wrap(g_mainCursor - 1, kTitleMainEntries);
  } else if (repeat & kButtonDown) {
    next = Wrap(g_mainCursor + 1, kTitleMainEntries);
  } else {
    return;
  }
  g_mainCursor = next;
  window_.PlayMenuLoop(next);
  if (menuVoices_) {
    // A running voice is cut even when the new entry has none of its own, so it does not go on
    // under the wrong entry.
    if (!TitleSound().is_voice_finished()) TitleSound().stop_voice();
    if (kMainVoiceRow[next] >= 0) TitleSound().play_voice(kMainVoiceRow[next]);
  }
  TitleSound().play_se(kTitleSeCursor);
}

void TitleMenu::MultiInput() {
  const ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  NamedRectTable* rects = GetNamedRectTable();
  const int clicked = rects->HitOnClick(kTitleRectScreen, kMultiRects, kTitleMultiEntries);
  if ((trigger & kButtonCross) || (clicked >= 0 && clicked == g_multiCursor)) {
    window_.PlayMultiOn(g_multiCursor);
    state_ = kSubConfirmed;
    TitleSound().play_se(kTitleSeConfirm);
    return;
  }
  if (trigger & kButtonCircle) {
    // Returns to the main menu with the slot still loaded; confirming multi again goes through the
    // slot load once more.
    state_ = kMain;
    window_.PlayMenuLoop(g_mainCursor);
    TitleSound().play_se(kTitleSeCancel);
    return;
  }
  int next;
  const int hovered = rects->HitOnMove(kTitleRectScreen, kMultiRects, kTitleMultiEntries);
  if (hovered >= 0) {
    if (hovered == g_multiCursor) return;
    next = hovered;
  } else if (repeat & kButtonUp) {
    next = Wrap(g_multiCursor - 1, kTitleMultiEntries);
  } else if (repeat & kButtonDown) {
    next = Wrap(g_multiCursor + 1, kTitleMultiEntries);
  } else {
    return;
  }
  g_multiCursor = next;
  window_.PlayMultiLoop(next);
  TitleSound().play_se(kTitleSeCursor);
}

// Moves the motions on by time, apart from Step: a motion that ends here shows up there as a
// changed widget state.
void TitleMenu::Update(float dt) {
  if (!active_) return;
  window_.Update(dt);
  addOns_.Update(dt);
}

void TitleMenu::Draw() {
  if (!active_ || state_ == kClosed) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  window_.Draw(view, proj);
  // Drawn after the main window, so the add-on menu comes later in the drawing order.
  addOns_.Draw(view, proj);
}
