/*
 * Runs the treasure list: browsing, claiming a complete treasure and showing what it paid. The
 * module forwards Animate, Update and Draw to a frame and a main window, which in turn drives its
 * cursor, arrows, talk balloon, flash, marks and reward popup. Animate handles input and the claim
 * steps and writes a snapshot of the list; Update publishes that snapshot, and Draw takes the rows
 * from it, so Animate has to run before Update for a change to appear. Closing starts in the main
 * window, and the module follows once it sees that window closed.
 */
#include "storymenu/treasure_screen.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "core/random.h"
#include "gamedata/achievements.h"
#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "storymenu/menu_input.h"
#include "storymenu/treasure_rules.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

// The treasure screen's screen of the menu rectangles.
constexpr int kTreasureRects = 7;
constexpr int kIdleLimit = 600;
constexpr int kBalloon = 2;
// The highest allowed top row: from here the last page fills the list exactly, so top + row stays
// inside the table.
constexpr int kLastTop = CTreasureMainWin::kTreasures - CTreasureMainWin::kRows;
constexpr std::uint32_t kLeftCentred = 8;
constexpr std::uint32_t kCentred = 10;
constexpr std::uint32_t kNoShadow = 0x80000000u;
constexpr float kRowWidth = 320.0f;
constexpr float kMaterialWidth = 340.0f;

constexpr const char* kOpenVoices[3] = {"n99sys097010", "n99sys097020", "n99sys097030"};
constexpr const char* kCloseVoices[3] = {"n99sys097040", "n99sys097050", "n99sys097060"};
constexpr const char* kClaimVoices[3] = {"n99sys097070", "n99sys097080", "n99sys097090"};
constexpr const char* kIdleVoices[5] = {"n99sys096010", "n99sys096020", "n99sys096030", "n99sys096040", "n99sys096050"};
constexpr const char* kRowRects[CTreasureMainWin::kRows] = {
    "medallist_01", "medallist_02", "medallist_03", "medallist_04", "medallist_05", "medallist_06", "medallist_07"};

// One handle serves the opening, idle, claim and closing lines, which this screen starts after
// stopping the voice lines that are playing.
SoundHandle g_treasureVoice{-1, -1, 0};

// The occurrence picks one of several texts under the same key; the reward text uses the treasure
// number for it. A missing text becomes an empty string, so callers can pass the result on
// unchecked.
const char* TreasureText(const char* key, int occurrence) {
  const char* t = GameTextFind(kTextTreasure, key, occurrence);
  return t ? t : "";
}

const char* TreasureName(int t) {
  char key[16];
  std::snprintf(key, sizeof key, "tre%02d", t);
  return TreasureText(key, 0);
}

// Treasure 3, material 1 looks up "tre03p01".
const char* MaterialName(int t, int m) {
  char key[20];
  std::snprintf(key, sizeof key, "tre%02dp%02d", t, m);
  return TreasureText(key, 0);
}

const char* HelpLine(const char* key, int occurrence) {
  const char* t = TextByKey(key, occurrence);
  return t ? t : "";
}

// Joins two texts into `out` (room for `size` bytes with the terminator),
// cutting the second where a whole Shift-JIS character no longer fits.
void JoinHelp(char* out, int size, const char* first, const char* second) {
  int n = 0;
  for (const char* parts[2] = {first, second}; const char* p : parts) {
    while (*p) {
      const auto lead = static_cast<unsigned char>(*p);
      // A lead byte takes its second byte with it, unless the terminator follows; then it counts
      // as one byte, so the copy cannot step over the end of the text.
      const int width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && p[1] ? 2 : 1;
      // One byte is kept for the terminator. With size 8 and n at 6, a single byte still fits (7
      // is not above 7), but a two-byte character (8) ends the whole join, so nothing from the
      // second text follows a cut first one.
      if (n + width > size - 1) {
        out[n] = 0;
        return;
      }
      for (int i = 0; i < width; ++i) out[n++] = *p++;
    }
  }
  out[n] = 0;
}

// The result is a row on the visible page, not a treasure number; callers add or subtract top_ and
// take a negative value as no hit.
int HitRow(bool click) {
  NamedRectTable* rects = GetNamedRectTable();
  return click ? rects->HitOnClick(kTreasureRects, kRowRects, CTreasureMainWin::kRows)
               : rects->HitOnMove(kTreasureRects, kRowRects, CTreasureMainWin::kRows);
}

bool Clicked(const char* name) {
  const char* names[1] = {name};
  return GetNamedRectTable()->HitOnClick(kTreasureRects, names, 1) == 0;
}

// The world matrix of a part of `window`, for a child placed on it.
bool PartMatrix(const CMenuBaseUi& window, int part, Mat44* out) {
  // A negative part leaves `out` untouched, so callers place or draw nothing on a false result.
  if (part < 0) return false;
  window.GetPartWorldMatrix(*out, part);
  return true;
}

// A text at a part, in virtual-screen units.
void DrawAt(const CMenuBaseUi& window, int part, const char* text, float alpha, float sx, float sy, std::uint32_t align,
            const Mat44& view, const Mat44& proj) {
  Mat44 m;
  if (!PartMatrix(window, part, &m)) return;
  Vec4 s;
  if (ProjectToScreen(s, Vec4(m.r[3].x, m.r[3].y, m.r[3].z, 1.0f), view, proj))
    DrawUiText(text, s.x, s.y, 1.0f, 1.0f, 1.0f, alpha, sx, sy, align, 0.0f, kKeepSpacing, kKeepSpacing);
}

int FindPart(const CMenuBaseUi& w, const char* format, int i) {
  char name[24];
  std::snprintf(name, sizeof name, format, i);
  return w.FindPartByName(0, name);
}

}  // namespace

// ---- small widgets ----

const bool* CTreasureIF::Loops() const {
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CTreasureIF::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}
bool CTreasureIF::Out() { return PlayMotion(0, 2, 1.0f, -1); }

const bool* CTreasureCur::Loops() const {
  static constexpr bool k[5] = {false, true, true, false, false};
  return k;
}
const std::int32_t* CTreasureCur::FollowUps() const {
  // Motion 0 runs into loop 1, the free cursor, and motion 3 into loop 2, the held one. Motion 4
  // ends the cursor.
  static constexpr std::int32_t k[5] = {1, -1, -1, 2, -1};
  return k;
}
bool CTreasureCur::In() {
  const int m = GetCurrentMotion();
  // Motions 0 to 3 count as already visible, so a repeated call does not restart the entry; Out
  // uses the same range the other way round.
  return m >= 0 && m <= 3 ? false : PlayMotion(0, 0, 1.0f, -1);
}
bool CTreasureCur::Out() {
  const int m = GetCurrentMotion();
  return m >= 0 && m <= 3 ? PlayMotion(0, 4, 1.0f, -1) : false;
}
void CTreasureCur::Hold() {
  if (IsMotion(1)) PlayMotion(0, 3, 1.0f, -1);
}
void CTreasureCur::Unhold() {
  // Takes effect in the held loop alone, which motion 3 must have reached first.
  if (IsMotion(2)) PlayMotion(0, 1, 1.0f, -1);
}

const bool* CTreasureOK::Loops() const {
  static constexpr bool k[4] = {false, true, false, false};
  return k;
}
const std::int32_t* CTreasureOK::FollowUps() const {
  // A press plays motion 2, which runs into 3; the popup takes motion 3 as its signal to close.
  static constexpr std::int32_t k[4] = {1, -1, 3, -1};
  return k;
}

// The single motion plays once and stays done, which is what the claim waits for.
const bool* CTreasureCompflash::Loops() const {
  static constexpr bool k[1] = {false};
  return k;
}
const std::int32_t* CTreasureCompflash::FollowUps() const {
  static constexpr std::int32_t k[1] = {-1};
  return k;
}
const bool* CTreasureCompfont::Loops() const {
  static constexpr bool k[1] = {true};
  return k;
}
const std::int32_t* CTreasureCompfont::FollowUps() const {
  static constexpr std::int32_t k[1] = {-1};
  return k;
}

// ---- reward popup ----

const bool* CTreasureComp::Loops() const {
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CTreasureComp::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}

void CTreasureComp::Init() {
  TableWidget<3>::Init();
  ok_.Init();
  open_ = false;
  treasure_ = 0;
}

void CTreasureComp::Release() {
  ok_.Release();
  TableWidget<3>::Release();
}

void CTreasureComp::Load(const CatSlot* cat, const char* name) {
  TableWidget<3>::Load(cat, name);
  ok_.Load(cat, "TREASURE_OK");
}

// The button enters together with the popup. Setting open_ here also keeps the main window in its
// reward step until Close clears it.
void CTreasureComp::Open(int treasure) {
  PlaySystemSe35();
  open_ = true;
  treasure_ = treasure;
  StartIn();
  ok_.In();
}

void CTreasureComp::Close() {
  open_ = false;
  PlayMotion(0, 2, 1.0f, -1);
}

void CTreasureComp::Animate() {
  // The button answers in its loop alone, so a press during its entry or after it was accepted
  // does nothing.
  if (ok_.IsMotion(1) && ((GetPadTrigger() & kButtonCross) || Clicked("sel_ok"))) {
    ok_.PlayMotion(0, 2, 1.0f, -1);
    PlaySeScreenChange();
  }
  // The button can stay in motion 3 over several frames; open_ makes sure that the closing motion
  // starts once and is not restarted.
  if (ok_.IsMotion(3) && open_) Close();
  TableWidget<3>::Animate();
  ok_.Animate();
}

void CTreasureComp::Update(float dt) {
  TableWidget<3>::Update(dt);
  ok_.Update(dt);
}

void CTreasureComp::Draw(const Mat44& view, const Mat44& proj) {
  if (!IsPlaying()) return;
  TableWidget<3>::Draw(view, proj);
  // The texts wait for the loop, so they are not drawn while the popup opens or closes.
  if (IsMotion(1)) {
    BeginFontText(0);
    DrawAt(*this, FindPartByName(0, "copm_title_font"), TreasureName(treasure_), 1.0f, 0.9f, 0.9f, kCentred, view,
           proj);
    DrawAt(*this, FindPartByName(0, "copm_nakami_font"), TreasureText("tre_housyu", treasure_), 1.0f, 0.765f, 0.9f,
           kCentred | kNoShadow, view, proj);
  }
  Mat44 at;
  // The button's matrix is taken again at each draw, so it follows the popup's own motion.
  if (PartMatrix(*this, FindPartByName(0, "j_ok"), &at)) ok_.SetFromMatrix(at);
  ok_.Draw(view, proj);
}

// ---- main window ----

const bool* CTreasureMainWin::Loops() const {
  static constexpr bool k[6] = {false, true, true, true, false, false};
  return k;
}
const std::int32_t* CTreasureMainWin::FollowUps() const {
  // Motion 0 runs into loop 1, and motion 4 into loop 3, so a claim reaches its resting state
  // without a further call. The loops 1 to 3 are the steady states in which browsing and the list
  // texts are allowed.
  static constexpr std::int32_t k[6] = {1, -1, -1, -1, 3, -1};
  return k;
}

void CTreasureMainWin::Init() {
  TableWidget<6>::Init();
  open_ = false;
  subState_ = kBrowsing;
  alpha_ = 0.0f;
  idle_ = 0;
  cursor_ = 0;
  top_ = 0;
  settle_ = 0;
  help_[0] = 0;
  cur_.Init();
  up_.Init();
  down_.Init();
  popup_.Init();
  talk_.Init();
  flash_.Init();
  for (CTreasureCompfont& m : marks_) m.Init();
  pending_ = shown_ = Shown{};
}

void CTreasureMainWin::Release() {
  cur_.Release();
  up_.Release();
  down_.Release();
  popup_.Release();
  talk_.Release();
  flash_.Release();
  for (CTreasureCompfont& m : marks_) m.Release();
  TableWidget<6>::Release();
}

void CTreasureMainWin::Load(const CatSlot* cat, const char* name) {
  TableWidget<6>::Load(cat, name);
  // Part numbers are looked up once and kept for drawing. Drawing skips a part whose number is
  // negative.
  for (int r = 0; r < kRows; ++r) {
    rowParts_[r] = FindPart(*this, "font_%02d", r);
    menuParts_[r] = FindPart(*this, "j_menu_%02d", r);
    compParts_[r] = FindPart(*this, "j_comp_%02d", r);
  }
  for (int j = 0; j < 5; ++j) materialParts_[j] = FindPart(*this, "sozai_%02d", j);
  upPart_ = FindPartByName(0, "j_cur_up");
  downPart_ = FindPartByName(0, "j_cur_down");
  BindRows();
}

// Both arrows come from the same "CUR_LENGTH" entry and differ by the motions played on them: 1
// and 2 for up, 6 and 7 for down.
void CTreasureMainWin::LoadChildren(const CatSlot* own, const CatSlot* talkGroup, const CatSlot* common) {
  cur_.Load(own, "TREASURE_CUR");
  up_.Load(common, "CUR_LENGTH");
  down_.Load(common, "CUR_LENGTH");
  popup_.Load(own, "TREASURE_MENU_COMP");
  talk_.Load(talkGroup, "TALK_TRE");
  flash_.Load(own, "TREASURE_FLASH");
  for (CTreasureCompfont& m : marks_) m.Load(own, "TREASURE_COMP_MOJI");
}

// Binds the textures for the page that starts at top_, so it has to run again after top_ changes.
// Without a model or a texture set the old binding stays.
void CTreasureMainWin::BindRows() {
  if (ModelObject* m = GetLayoutModel(0))
    if (const CTexture* set = GetTreasureItemSet(top_)) m->BindTextureSet(set);
}

bool CTreasureMainWin::IsSteady() const { return IsMotion(1) || IsMotion(2) || IsMotion(3); }

bool CTreasureMainWin::In() {
  const int m = GetCurrentMotion();
  return m >= 0 && m <= 3 ? false : PlayMotion(0, kIdleIncomplete, 1.0f, -1);
}

bool CTreasureMainWin::Out() {
  const int m = GetCurrentMotion();
  return m >= 0 && m <= 3 ? PlayMotion(0, kOut, 1.0f, -1) : false;
}

// The same index picks the voice and the balloon text, which keeps the two in step. It must lie
// inside the given voice array, whose length is not passed.
void CTreasureMainWin::Say(const char* key, int index, const char* const* voices) {
  StopVoiceLines();
  PlayVoiceByName(voices[index], &g_treasureVoice);
  talk_.SetText(GameTextTable5ByKey(key, index), kBalloon);
}

void CTreasureMainWin::Open() {
  open_ = true;
  idle_ = 0;
  In();
  cur_.In();
  up_.PlayMotion(0, 1, 1.0f, -1);
  down_.PlayMotion(0, 6, 1.0f, -1);
  Say("TREASURE_IN", RandInclusive(2), kOpenVoices);
  talk_.In();
  talk_.SetWidthVariant(1);
  talk_.Update(1.0f);
  for (CTreasureCompfont& m : marks_) m.PlayMotion(0, 0, 1.0f, -1);
  // The cursor and page are kept from the previous visit and claims may have changed since, so
  // state, help line and row textures are set anew. This also replaces the incomplete motion that
  // In may have started.
  ShowState(cursor_);
  BindRows();
}

void CTreasureMainWin::Close() {
  // From here on Animate takes no browsing input and sets alpha_ to 0, while the out motion still
  // plays.
  open_ = false;
  Out();
  cur_.Out();
  talk_.Out();
  up_.PlayMotion(0, 2, 1.0f, -1);
  down_.PlayMotion(0, 7, 1.0f, -1);
  talk_.SetWidthVariant(0);
  StopVoiceLines();
  PlayVoiceByName(kCloseVoices[RandInclusive(2)], &g_treasureVoice);
}

// The state motion and the help line of treasure t.
void CTreasureMainWin::ShowState(int t) {
  // Complete and claimed treasures share a help line and differ by motion. An incomplete one gets
  // its own description once a material is found; before that a general line stands in for it.
  const TreasureState state = GetTreasureState(t);
  PlayMotion(0,
             state == TreasureState::kClaimed    ? kIdleObtained
             : state == TreasureState::kComplete ? kIdleComplete
                                                 : kIdleIncomplete,
             1.0f, -1);
  if (state != TreasureState::kIncomplete)
    JoinHelp(help_, sizeof help_, HelpLine("TREASURE_HELP_BOT", t), HelpLine("TREASURE_HELP_COMP", 0));
  else if (HasTreasureMaterial(t))
    JoinHelp(help_, sizeof help_, HelpLine("TREASURE_HELP_BOT", t), HelpLine("TREASURE_HELP_NONCOMP", 0));
  else
    JoinHelp(help_, sizeof help_, HelpLine("TREASURE_HELP_BOT_NONE", 0), HelpLine("TREASURE_HELP_NONCOMP", 0));
  GetHelpWinUi()->SetLowerText(help_, kLowerHelpWidth);
}

// Callers must have adjusted top_ and the row textures already; this changes the cursor and what
// depends on it. The balloon is sent out and in again so that it enters anew with the new text.
void CTreasureMainWin::MoveTo(int cursor) {
  PlayMenuSe(kSeCursor);
  cursor_ = cursor;
  // Restarts the short input pause that Browse counts.
  settle_ = 0;
  talk_.Out();
  const TreasureState state = GetTreasureState(cursor_);
  talk_.SetText(GameTextFind(kTextTreasure, "tre_talk",
                             state == TreasureState::kClaimed    ? 2
                             : state == TreasureState::kComplete ? 1
                                                                 : 0),
                kBalloon);
  talk_.In();
  ShowState(cursor_);
  idle_ = 0;
}

void CTreasureMainWin::Browse() {
  std::uint32_t t = GetPadTrigger();
  const int clicked = HitRow(true);
  // A click on the row under the cursor acts as the cross button. With cursor 9 and top 5 that is
  // row 4; a click on another row does not confirm.
  if (clicked >= 0 && clicked == cursor_ - top_) t |= kButtonCross;
  // Tested before the cross button, so pressing both leaves the screen and claims nothing.
  if (t & kButtonCircle) {
    PlayMenuSe(kSeBack);
    Close();
    return;
  }
  // The complete loop doubles as the permission to claim: incomplete and claimed treasures rest in
  // other loops, so the button is ignored there. Leaving kBrowsing blocks further input until the
  // popup has closed.
  if ((t & kButtonCross) && IsMotion(kIdleComplete)) {
    PlayMenuSe(kSeConfirm);
    PlayMotion(0, kClaim, 1.0f, -1);
    cur_.Hold();
    flash_.PlayMotion(0, 0, 1.0f, -1);
    idle_ = 0;
    subState_ = kClaiming;
    return;
  }
  // Movement needs a settled cursor. A move sets settle_ to 0 and the same call raises it to 1;
  // the next call skips this block and raises it to 2, and the one after accepts movement again.
  if (settle_ == 2) {
    std::uint32_t r = GetPadRepeat();
    const int h = HitRow(false);
    if (Clicked("medallist_up")) r |= kButtonUp;
    if (Clicked("medallist_dw")) r |= kButtonDown;
    int next = cursor_;
    // The pointer goes before the direction buttons. Its row is already on the page, so neither
    // top_ nor the textures change.
    if (h >= 0) {
      next = top_ + h;
    } else if (r & kButtonUp) {
      next = cursor_ - 1;
      // Going up from the first treasure wraps to the last one and shows the last full page; the
      // scroll test below then finds nothing to do.
      if (next < 0) {
        next = kTreasures - 1;
        top_ = kLastTop;
      }
      if (next < top_) top_ = next;
      BindRows();
    } else if (r & kButtonDown) {
      next = cursor_ + 1;
      if (next >= kTreasures) {
        next = 0;
        top_ = 0;
      }
      // Scrolls just far enough to put the cursor on the bottom row. With seven rows and top 0,
      // moving from 6 to 7 gives top 1.
      if (next >= top_ + kRows) top_ = next - (kRows - 1);
      BindRows();
    }
    if (next != cursor_) MoveTo(next);
  }
  if (settle_ < 2) ++settle_;
  // Counts browsing calls since the last move, claim, opening or idle line. At 600 the navigator
  // speaks again and the count restarts.
  if (++idle_ >= kIdleLimit) {
    talk_.Out();
    talk_.In();
    const int pick = RandInclusive(4);
    StopVoiceLines();
    PlayVoiceByName(kIdleVoices[pick], &g_treasureVoice);
    talk_.SetText(GameTextTable5ByKey("TREASURE_HOTI", pick), kBalloon);
    idle_ = 0;
  }
}

// Called once, when the flash has ended. The claim motion started in Browse leads to the obtained
// loop, so no state motion is played here and only the help line and balloon are renewed.
void CTreasureMainWin::Claim() {
  const int t = cursor_;
  popup_.Open(t);
  // The claim is recorded before anything is paid, so a second claim of the
  // same treasure finds it obtained.
  ClaimTreasure(t);
  JoinHelp(help_, sizeof help_, HelpLine("TREASURE_HELP_BOT", t), HelpLine("TREASURE_HELP_COMP", 0));
  GetHelpWinUi()->SetLowerText(help_, kLowerHelpWidth);
  talk_.Out();
  talk_.In();
  Say("TREASURE_COMP", RandInclusive(2), kClaimVoices);
  subState_ = kRewardShown;
}

void CTreasureMainWin::Animate() {
  // Fades in by 0.1 a call, about ten calls from 0 to 1, and drops to 0 in one step once closed.
  alpha_ = open_ ? (alpha_ + 0.1f > 1.0f ? 1.0f : alpha_ + 0.1f) : 0.0f;
  // Browsing waits for a steady motion, the claim for the end of the flash, and the return to
  // browsing for the popup to close. The last two do not depend on the window's own motion.
  if (IsSteady() && subState_ == kBrowsing) {
    if (open_) Browse();
  } else if (subState_ == kClaiming) {
    if (flash_.IsMotion(0) && flash_.IsMotionDone()) Claim();
  } else if (subState_ == kRewardShown) {
    // The popup is animated further down, so its closing is noticed a frame later, and browsing
    // resumes in the frame after that.
    if (!popup_.IsOpen()) {
      cur_.Unhold();
      subState_ = kBrowsing;
    }
  }
  TableWidget<6>::Animate();
  cur_.Animate();
  up_.Animate();
  down_.Animate();
  popup_.Animate();
  talk_.Animate();
  flash_.Animate();
  for (CTreasureCompfont& m : marks_) m.Animate();
  // Collected after input and claims, so the snapshot holds this frame's cursor, page and flags
  // together.
  pending_.cursor = cursor_;
  pending_.top = top_;
  for (int r = 0; r < kRows; ++r) {
    pending_.rowNamed[r] = HasTreasureMaterial(top_ + r);
    pending_.rowObtained[r] = GetTreasureState(top_ + r) == TreasureState::kClaimed;
  }
  for (int j = 0; j < 5; ++j) pending_.materialFound[j] = IsTreasureMaterialFound(cursor_, j);
}

void CTreasureMainWin::Update(float dt) {
  TableWidget<6>::Update(dt);
  cur_.Update(dt);
  up_.Update(dt);
  down_.Update(dt);
  popup_.Update(dt);
  talk_.Update(dt);
  flash_.Update(dt);
  for (CTreasureCompfont& m : marks_) m.Update(dt);
  // Publishes the list together with the advanced motions; until then drawing keeps the previous
  // snapshot.
  shown_ = pending_;
}

void CTreasureMainWin::DrawTexts(const Mat44& view, const Mat44& proj) {
  BeginFontText(0);
  for (int r = 0; r < kRows; ++r) {
    const char* text = shown_.rowNamed[r] ? TreasureName(shown_.top + r) : TreasureText("tre_none", 0);
    // The fit factor narrows the width and leaves the height alone: a factor of 0.5 draws at 0.35
    // by 0.7. The placeholder for an unnamed row is fitted in the same way.
    const float f = FitTextScale(text, 1.0f, kRowWidth);
    DrawAt(*this, rowParts_[r], text, alpha_, 0.7f * f, 0.7f, kLeftCentred, view, proj);
  }
  for (int j = 0; j < 5; ++j) {
    const bool found = shown_.materialFound[j];
    const char* text = found ? MaterialName(shown_.cursor, j) : TreasureText("tre_none", 0);
    // Only a found material's name is fitted to its width; the placeholder keeps its full scale.
    const float f = found ? FitTextScale(text, 1.0f, kMaterialWidth) : 1.0f;
    DrawAt(*this, materialParts_[j], text, alpha_, 0.76f * f, 0.76f, kCentred | kNoShadow, view, proj);
  }
}

void CTreasureMainWin::Draw(const Mat44& view, const Mat44& proj) {
  if (!IsPlaying()) return;
  // The out motion is left out because alpha_ is already 0 once the window is closed, and passing
  // it on would override the value the model leaves with.
  if (!IsMotion(kOut))
    if (ModelObject* m = GetLayoutModel(0)) m->SetMaterialValue(alpha_);
  TableWidget<6>::Draw(view, proj);
  const bool steady = IsSteady();
  if (steady) DrawTexts(view, proj);
  Mat44 at;
  // The index is the cursor's row on the page and must stay within the row array; the scrolling in
  // Browse keeps it there. Both values come from one snapshot, so a scroll cannot mix an old page
  // with a new cursor.
  if (PartMatrix(*this, menuParts_[shown_.cursor - shown_.top], &at)) cur_.SetFromMatrix(at);
  cur_.Draw(view, proj);
  // Marks belong to rows, not treasures: after a scroll the same mark widget serves whichever
  // claimed treasure now stands in its row.
  if (steady)
    for (int r = 0; r < kRows; ++r)
      if (shown_.rowObtained[r] && PartMatrix(*this, compParts_[r], &at)) {
        marks_[r].SetFromMatrix(at);
        marks_[r].Draw(view, proj);
      }
  if (open_ && steady) {
    if (PartMatrix(*this, upPart_, &at)) up_.SetFromMatrix(at);
    if (PartMatrix(*this, downPart_, &at)) down_.SetFromMatrix(at);
    up_.Draw(view, proj);
    down_.Draw(view, proj);
  }
  talk_.Draw(view, proj);
  flash_.Draw(view, proj);
  // Drawn last, after the list, balloon and flash.
  popup_.Draw(view, proj);
}

// ---- the module ----

void TreasureScreen::Init() {
  active_ = false;
  frame_.Init();
  main_.Init();
}

void TreasureScreen::Release() {
  frame_.Release();
  main_.Release();
}

void TreasureScreen::LoadWith(const CatSlot* talkGroup) {
  const CatSlot* cat = GetTreasureUiAsset();
  // Without the archive nothing is loaded or built, and the error is logged once per attempt.
  if (!cat) {
    LOG_ERROR("storymenu", "the treasure screen's UI archive is not loaded; the screen stays empty");
    return;
  }
  // Must come before the main window's Load, which already asks for a texture set when it binds
  // its rows.
  BuildTreasureSets();
  frame_.Load(cat, "TREASURE_IF");
  main_.Load(cat, "TREASURE_MAIN");
  main_.LoadChildren(cat, talkGroup, GetCommonUiAsset());
}

// The two entry points differ in the archive that supplies the talk balloon; the remaining widgets
// come from the same places.
void TreasureScreen::LoadAssets() { LoadWith(GetNetRoomUiAsset()); }
void TreasureScreen::LoadAssetsStory() { LoadWith(GetStoryMenuUiAsset()); }

void TreasureScreen::Open() {
  active_ = true;
  frame_.open = true;
  frame_.In();
  main_.Open();
  // Completion is checked when the screen opens, and being complete is enough: the rewards need
  // not have been claimed.
  if (AreAllTreasureSetsComplete()) UnlockAchievement(2);
}

// Closes the frame and the module's own state; the main window has closed itself by the time
// Animate calls this.
void TreasureScreen::Close() {
  active_ = false;
  frame_.open = false;
  frame_.Out();
}

void TreasureScreen::Animate() {
  frame_.Animate();
  main_.Animate();
  // Runs after the main window's input, so the frame starts leaving in the same call. Clearing
  // active_ keeps it from being closed again.
  if (active_ && !main_.IsOpen()) Close();
}

void TreasureScreen::Update(float dt) {
  frame_.Update(dt);
  main_.Update(dt);
}

void TreasureScreen::Draw(const Mat44& view, const Mat44& proj) {
  frame_.Draw(view, proj);
  main_.Draw(view, proj);
}
