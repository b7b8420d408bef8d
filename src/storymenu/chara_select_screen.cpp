/*
 * Runs character selection with a backdrop, a large stand picture and a row of tiles with a
 * cursor. Open prepares the picks; after that either Step or Logic is called repeatedly, along
 * with Animate and Draw. Step picks a leader and an optional partner, asks for confirmation and
 * writes the party slots, while Logic stores one selected character. The tile window turns input
 * into moves and choices, and the screen reacts by changing the stand and backdrop. Both screen
 * objects share one selection state, so only one can be in use at a time.
 */
#include "storymenu/chara_select_screen.h"

#include "ui/ui_text_utils.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/story_unlocks.h"
#include "graphics/shader_selection.h"
#include "sound/system_voice.h"
#include "storymenu/menu_input.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kCharas = 14;
constexpr int kSelectScreen = 3;
constexpr const char* kRowRects[2] = {"select_01", "select_02"};
constexpr const char* kArrowRects[2][2] = {{"arrow_left_01", "arrow_right_01"}, {"arrow_left_02", "arrow_right_02"}};
// The extra motions are numbered from 8 in the order of their key table. The cursor's five
// lower-row motions therefore start at 8 and its upper-row ones at 13.
constexpr int kCursorLoopUpper = 13;
constexpr int kCursorLoopLower = 8;

// The cursor runs over 0-27: 0-13 are the upper row, and 14-27 are the same columns in the lower
// row.
CharaSelectState g_state;
CharaSelectScreen g_story;
CharaSelectScreen g_room;

// Folds both rows onto one column: 17 gives 3, and 3 stays 3.
int NormalForm(int chara) { return chara >= kCharas ? chara - kCharas : chara; }
// C++ keeps the sign of a remainder, hence the added 14: -1 gives 13, and 14 gives 0.
int Wrap(int c) { return ((c % kCharas) + kCharas) % kCharas; }
bool UpperRow() { return g_state.cursorChara < kCharas; }

bool Hit(MenuRectTable* rects, bool click, const char* name) {
  const char* names[1] = {name};
  // The list has a single name, so index 0 is the only hit.
  return (click ? rects->HitOnClick(kSelectScreen, names, 1) : rects->HitOnMove(kSelectScreen, names, 1)) == 0;
}

void LoadExtra(LayoutMotionEntry* table, int count, const CatSlot* cat, const char* prefix, const char* const* keys,
               const bool* loops) {
  for (int i = 0; i < count; ++i) LoadWindowMotion(&table[i], cat, prefix, keys[i], loops[i]);
}

}  // namespace

CharaSelectState* GetCharaSelectState() { return &g_state; }

// The value -1 marks an empty pick and is refused even when all characters are open.
bool IsCharaSelectable(int chara) { return chara != -1 && (g_state.allOpen || IsCharacterOpen(chara)); }

// ---- stand ----

void CChaslUI_Stand::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  // The key order fixes the motion numbers: loops are 8 and 9, outs 10 and 11, changes 12 and 13.
  // Each pair is indexed by front_, so reordering the keys would play the wrong motions.
  static constexpr const char* kKeys[6] = {"LOOP00", "LOOP01", "OUT00", "OUT01", "CHANGE00", "CHANGE01"};
  static constexpr bool kLoops[6] = {true, true, false, false, false, false};
  LoadExtra(extra_, 6, cat, prefix, kKeys, kLoops);
  SetExtraTable(extra_, 6);
}

void CChaslUI_Stand::Reset(int chara) {
  front_ = 0;
  // Both quads get the same character, so no earlier picture remains on the hidden one.
  quadA_ = quadB_ = static_cast<std::int16_t>(chara);
  SetChaslStandCells(quadA_, quadB_);
}

// Writes the new character to the quad that is not in front, then plays the change that brings it
// forward. From front_ 0, quad B is filled and motion 12 plays; front_ becomes 1, so the next loop
// is motion 9.
void CChaslUI_Stand::ChangeTo(int chara) {
  if (front_ == 1)
    quadA_ = static_cast<std::int16_t>(chara);
  else
    quadB_ = static_cast<std::int16_t>(chara);
  SetChaslStandCells(quadA_, quadB_);
  phase_ = 3;
  PlayMotion(0, 12 + front_, 1.0f, -1);
  // Flipped only after the motion is chosen, because the change is numbered by the quad being
  // left.
  front_ ^= 1;
}

bool CChaslUI_Stand::Loop() {
  phase_ = 1;
  return PlayMotion(0, 8 + front_, 1.0f, -1);
}

bool CChaslUI_Stand::Out() {
  phase_ = 2;
  return PlayMotion(0, 10 + front_, 1.0f, -1);
}

void CChaslUI_Stand::Draw(const Mat44& view, const Mat44& proj) {
  // Mesh 0 shows quad A, mesh 1 quad B; a locked character is a black figure.
  static constexpr std::uint8_t kGroups[2] = {0, 1};
  static constexpr std::uint8_t kOnlyFirst[2] = {1, 0};
  static constexpr std::uint8_t kOnlySecond[2] = {0, 1};
  // The quads are drawn in separate passes because each needs its own tint. Restoring the saved
  // tint in between keeps a locked character in quad A from blackening quad B.
  const ColorRGBA saved = GetCurrentTint();
  if (!IsCharaSelectable(quadA_)) SetCurrentTint(ColorRGBA(0, 0, 0, 1));
  DrawAs(view, proj, kGroups, 2, kOnlyFirst, 2);
  SetCurrentTint(saved);
  if (!IsCharaSelectable(quadB_)) SetCurrentTint(ColorRGBA(0, 0, 0, 1));
  DrawAs(view, proj, kGroups, 2, kOnlySecond, 2);
  SetCurrentTint(saved);
}

// ---- cursor ----

void CChaslUI_Cur::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  static constexpr const char* kKeys[10] = {"DOWN_LOOP", "DOWN_LEFT_ON", "DOWN_RIGHT_ON", "DOWN_UP_ON", "DOWN_SELECT",
                                            "UP_LOOP",   "UP_LEFT_ON",   "UP_RIGHT_ON",   "UP_DOWN_ON", "UP_SELECT"};
  static constexpr bool kLoops[10] = {true, false, false, false, false, true, false, false, false, false};
  LoadExtra(extra_, 10, cat, prefix, kKeys, kLoops);
  SetExtraTable(extra_, 10);
}

bool CChaslUI_Cur::Loop() {
  // Read before the phase is overwritten. When the loop follows the in motion, it is advanced and
  // applied at once instead of waiting for the next Animate.
  const bool afterIn = IsPhase(0);
  phase_ = 1;
  const bool played = PlayMotion(0, UpperRow() ? kCursorLoopUpper : kCursorLoopLower, 1.0f, -1);
  if (afterIn) {
    C2DModelkeeper::Update(1.0f);
    CEasyUIBase3D::Animate();
  }
  return played;
}

// Adds the motion's place within the row's five keys to the row base: confirming (4) is 17 in the
// upper row and 12 in the lower. The row comes from the shared cursor, so that must be updated
// before the call.
void CChaslUI_Cur::PlayRowMotion(int which) {
  const int base = UpperRow() ? kCursorLoopUpper : kCursorLoopLower;
  if (which == 0) {
    Loop();
    return;
  }
  if (which == 1 || which == 2) direction_ = which == 2 ? 1 : 0;
  phase_ = 3;
  PlayMotion(0, base + which, 1.0f, -1);
}

// ---- tile window ----

void CChaslUI_Win::Init() {
  CEasyUIBase3D::Init();
  cursor_.Init();
  state_ = kClosed;
  column_ = 0;
  for (std::int16_t& t : tiles_) t = -1;
}

void CChaslUI_Win::Release() {
  cursor_.Release();
  CEasyUIBase3D::Release();
}

void CChaslUI_Win::Update(float dt) {
  CEasyUIBase3D::Update(dt);
  cursor_.Update(dt);
}

void CChaslUI_Win::Load(const CatSlot* cat, const char* name) {
  CEasyUIBase3D::Load(cat, name);
  cursor_.Load(cat, "CHASL_CUR");
}

void CChaslUI_Win::Animate() {
  CEasyUIBase3D::Animate();
  cursor_.Animate();
}

void CChaslUI_Win::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  static constexpr const char* kKeys[2] = {"MOVE_RIGHT", "MOVE_LEFT"};
  static constexpr bool kLoops[2] = {false, false};
  LoadExtra(extra_, 2, cat, prefix, kKeys, kLoops);
  SetExtraTable(extra_, 2);
}

// Lays out nine neighbouring characters with the cursor's column in the middle, at tile 4. For
// column 2 the tiles are 12, 13, 0, 1, 2, 3, 4, 5, 6.
void CChaslUI_Win::RefreshTiles() {
  const int k = NormalForm(column_);
  for (int i = 0; i < 9; ++i) {
    const int c = Wrap(k - 4 + i);
    const bool open = IsCharaSelectable(c);
    tiles_[i] = static_cast<std::int16_t>(open ? c : -1);
    // A locked character becomes -1, and its second form is flagged only when the normal form is
    // open too.
    SetChaslWinSlot(i, static_cast<std::int16_t>(open ? c : -1), open && IsCharaSelectable(c + kCharas));
  }
}

// Set the shared cursor before calling this, since the column and tiles are taken from it. The
// column may then be 14 or more, which is why its readers fold it first.
void CChaslUI_Win::Restart() {
  column_ = g_state.cursorChara;
  RefreshTiles();
  cursor_.In();
  state_ = kInput;
}

void CChaslUI_Win::Close() {
  Out();
  cursor_.Out();
  phase_ = 2;
  state_ = kClosed;
}

bool CChaslUI_Win::FinishMove() {
  if (state_ != kMoving) return false;
  // A sideways move is in phase 3 and waits for its slide to end. A row change doesn't put the
  // window in phase 3, so it finishes on the next call.
  if (!IsLayoutMotionEnd() && IsPhase(3)) return false;
  // The tiles keep their old characters during the slide. They are renumbered only as the loop
  // puts the row back in its resting place.
  RefreshTiles();
  state_ = kInput;
  Loop();
  return true;
}

// Handles one frame of input and returns what happened. Moving and closed windows ignore input,
// and a confirmed one reports its choice once the cursor's select motion has ended.
int CChaslUI_Win::Step() {
  switch (state_) {
    case kMoving: return kNothing;
    case kConfirmed:
    case kConfirmedStart:
      // Start pressed while picking the partner plays no select motion, so there is nothing to
      // wait for.
      if (cursor_.IsLayoutMotionEnd() || (state_ == kConfirmedStart && g_state.pickingSecond)) {
        const int result = state_ == kConfirmed ? kChosen : kChosenStart;
        Loop();
        cursor_.Loop();
        state_ = kInput;
        return result;
      }
      return kNothing;
    case kInput: break;
    default: return kNothing;
  }
  MenuRectTable* rects = GetNamedRectTable();
  ButtonMask r = GetPadRepeat();
  ButtonMask t = GetPadTrigger();
  const bool upper = UpperRow();
  // Pointing at the other row acts as up or down, and a click on the current row acts as cross.
  // Only the current row's arrows react.
  if (Hit(rects, false, kRowRects[upper ? 1 : 0])) r |= upper ? kButtonDown : kButtonUp;
  if (Hit(rects, true, kRowRects[upper ? 0 : 1])) t |= kButtonCross;
  if (Hit(rects, true, kArrowRects[upper ? 0 : 1][0])) r |= kButtonLeft;
  if (Hit(rects, true, kArrowRects[upper ? 0 : 1][1])) r |= kButtonRight;
  const int row = upper ? 0 : kCharas;
  bool moved = false;
  if (r & (kButtonUp | kButtonDown)) {
    if ((upper && (r & kButtonDown)) || (!upper && (r & kButtonUp))) {
      // Changing rows keeps the column: 3 becomes 17 and back. This comes before the cursor
      // motion, which picks its loop from the new row.
      g_state.cursorChara = static_cast<std::int16_t>(g_state.cursorChara + (upper ? kCharas : -kCharas));
      cursor_.PlayRowMotion(0);
      PlayMenuSe(kSeCursor);
      moved = true;
    }
  }
  if (!moved && (r & kButtonLeft)) {
    cursor_.PlayRowMotion(1);
    phase_ = 3;
    // The tiles slide opposite to the cursor, so going left plays MOVE_RIGHT.
    PlayMotion(0, 8, 1.0f, -1);
    // From column 0 this wraps to 13, and in the lower row the cursor becomes 27.
    column_ = static_cast<std::int16_t>(Wrap(NormalForm(column_) - 1));
    g_state.cursorChara = static_cast<std::int16_t>(column_ + row);
    PlayMenuSe(kSeCursor);
    moved = true;
  } else if (!moved && (r & kButtonRight)) {
    cursor_.PlayRowMotion(2);
    phase_ = 3;
    PlayMotion(0, 9, 1.0f, -1);
    column_ = static_cast<std::int16_t>(Wrap(NormalForm(column_) + 1));
    g_state.cursorChara = static_cast<std::int16_t>(column_ + row);
    PlayMenuSe(kSeCursor);
    moved = true;
  }
  if (moved) {
    // Blocks further input until FinishMove. Returning here also means a move wins over a confirm
    // pressed in the same frame.
    state_ = kMoving;
    return kMoved;
  }
  const int c = g_state.cursorChara;
  if (t & kButtonCross) {
    // Both forms count as one character, so with 3 as leader neither 3 nor 17 can be the partner.
    const bool taken = g_state.pickingSecond && NormalForm(c) == NormalForm(g_state.firstPick);
    if (IsCharaSelectable(c) && !taken) {
      cursor_.PlayRowMotion(4);
      state_ = kConfirmed;
      PlayCharaSelectVoice(c);
      PlayMenuSe(kSeConfirm);
    } else {
      PlaySeBuzzer();
    }
  } else if ((t & kButtonStart) && !g_state.allOpen && !g_state.pickingSecond) {
    // Start on the leader pick chooses a leader alone and skips the partner.
    if (IsCharaSelectable(c)) {
      cursor_.PlayRowMotion(4);
      state_ = kConfirmedStart;
      PlayCharaSelectVoice(c);
      PlayMenuSe(kSeConfirm);
    } else {
      PlaySeBuzzer();
    }
  } else if ((t & kButtonStart) && !g_state.allOpen && g_state.pickingSecond) {
    // Start here drops the partner and keeps the leader, so the character under the cursor isn't
    // checked.
    state_ = kConfirmedStart;
    PlayMenuSe(kSeConfirm);
  } else if (t & kButtonCircle) {
    PlayMenuSe(kSeBack);
    return kBack;
  }
  return kNothing;
}

// ---- screen ----

void CharaSelectScreen::Init() {
  bg_.Init();
  stand_.Init();
  win_.Init();
  // The value -1 means not open; Step and Logic both answer 1 for it.
  state_ = -1;
  chosen_ = 0;
}

void CharaSelectScreen::Release() {
  bg_.Release();
  stand_.Release();
  win_.Release();
  state_ = -1;
}

void CharaSelectScreen::LoadAssets() {
  const CatSlot* cat = GetChaslUiAsset();
  bg_.Load(cat, "CHASL_BG");
  bg_.SetTexture(0, GetChaslBgSet());
  win_.Load(cat, "CHASL_WIN");
  win_.SetTexture(0, GetChaslWinSet());
  stand_.Load(cat, "CHASL_STAND");
  stand_.SetTexture(0, GetChaslStandSet());
  state_ = -1;
}

// The leader pick shows the cursor's character in the first place. The partner pick holds the
// leader there and shows the cursor's character in the second. Locked or empty picks are passed as
// -1.
void CharaSelectScreen::RefreshBackground() {
  auto id = [](int c) { return static_cast<std::int16_t>(IsCharaSelectable(c) ? c : -1); };
  if (g_state.pickingSecond)
    SetChaslBgCharas(id(g_state.firstPick), id(g_state.cursorChara), true);
  else
    SetChaslBgCharas(id(g_state.cursorChara), id(g_state.secondPick), false);
}

void CharaSelectScreen::Open(bool allOpen) {
  g_state.allOpen = allOpen;
  g_state.pickingSecond = false;
  CHelpWinUi* help = GetHelpWinUi();
  help->In();
  help->HideLowerLine();
  help->SetUpperText(SystemHelpText(allOpen ? "CHARACTER_SELECT_MULTI_TOP" : "CHARACTER_SELECT_STORY_TOP", 0),
                     kUpperHelpWidth);
  int first = allOpen ? GetSelectedCharaId() : GetPartySlotChara(0);
  // Without a leader yet the screen opens on the first character that can be
  // chosen, not on a locked one.
  if (!allOpen && GetPartyCount() == 0 && !IsCharaSelectable(first))
    for (int c = 0; c < kCharas; ++c)
      if (IsCharaSelectable(c)) {
        first = c;
        break;
      }
  g_state.firstPick = static_cast<std::int16_t>(first);
  g_state.secondPick = -1;
  // The cursor starts in the upper row even if the leader is in the second form: 17 opens on 3,
  // while firstPick keeps 17.
  g_state.cursorChara = static_cast<std::int16_t>(NormalForm(first));
  bg_.In();
  SetChaslBgCharas(IsCharaSelectable(g_state.cursorChara) ? g_state.cursorChara : -1, -1, false);
  bg_.SetPartScale("j_1st", allOpen ? 0.0f : 1.0f);
  bg_.SetPartScale("j_2nd", allOpen ? 0.0f : 1.0f);
  // The stand and the tiles both read the cursor, so they are reset only after it is set.
  stand_.Reset(g_state.cursorChara);
  stand_.In();
  win_.Restart();
  win_.In();
  state_ = 0;
  chosen_ = 0;
}

void CharaSelectScreen::CloseWindows() {
  bg_.Out();
  stand_.Out();
  win_.Close();
}

bool CharaSelectScreen::WindowsDone() const {
  return bg_.IsMotionDone() && stand_.IsMotionDone() && win_.IsMotionDone();
}

void CharaSelectScreen::Ask(const char* key) {
  // The question confirms the choice just made: it starts on "yes", whatever
  // the last question started on.
  NotifyWinSetDefault(true);
  NotifyWinSetText(TextByKey(key, 0));
  NotifyWinOpen(kNotifyYesNo);
  state_ = 7;
}

void CharaSelectScreen::ResetToLeaderPick() {
  // Cleared before the backdrop is refreshed, because the flag decides which place the cursor's
  // character takes.
  g_state.pickingSecond = false;
  g_state.cursorChara = static_cast<std::int16_t>(NormalForm(g_state.firstPick));
  g_state.secondPick = -1;
  RefreshBackground();
  stand_.Reset(g_state.cursorChara);
  win_.Restart();
  state_ = 1;
}

void CharaSelectScreen::RestartPartner() {
  // The cursor must be saved as leader before it is folded below, or the chosen form would be
  // lost. The partner pick then begins on the leader's own column, where a confirm is refused
  // until the cursor moves.
  g_state.firstPick = g_state.cursorChara;
  g_state.pickingSecond = true;
  g_state.secondPick = g_state.firstPick;
  g_state.cursorChara = static_cast<std::int16_t>(NormalForm(g_state.firstPick));
  RefreshBackground();
  stand_.Reset(g_state.cursorChara);
  win_.Restart();
  state_ = 5;
}

// States 1 to 3 pick the leader, 5 and 6 the partner, 7 waits for the answer, 9 leaves by back, 10
// leaves with a party and 11 is finished. It returns 0 while running, 2 once after back, 3 once
// after a party is set, and 1 when not open or finished.
int CharaSelectScreen::Step() {
  // A tile move that has ended is finished here, before input, so the draw
  // only reads the screen.
  if (win_.FinishMove()) RefreshBackground();
  switch (state_) {
    case -1:
    case 11: return 1;
    case 0:
      // Input waits until all three pieces have left their in phase.
      if (!bg_.IsPhase(0) && !stand_.IsPhase(0) && !win_.IsPhase(0)) state_ = 1;
      return 0;
    case 1: {
      // No input is taken during a stand change, because a second one would overwrite the quad
      // still fading out.
      if (stand_.IsChanging()) return 0;
      g_state.pickingSecond = false;
      // Counts the characters to write. State 7 also uses it to decide which pick a refusal
      // returns to.
      chosen_ = 1;
      const int r = win_.Step();
      if (r == CChaslUI_Win::kChosen) state_ = 2;
      if (r == CChaslUI_Win::kChosenStart) state_ = 3;
      if (r == CChaslUI_Win::kBack) {
        CloseWindows();
        state_ = 9;
      }
      if (r == CChaslUI_Win::kMoved) stand_.ChangeTo(g_state.cursorChara);
      return 0;
    }
    case 2:
      if (win_.GetState() == CChaslUI_Win::kInput) RestartPartner();
      return 0;
    case 3:
      if (win_.GetState() == CChaslUI_Win::kInput) {
        g_state.firstPick = g_state.cursorChara;
        Ask("CHASL_AFTER_SOLO");
      }
      return 0;
    case 5: {
      if (stand_.IsChanging()) return 0;
      chosen_ = 2;
      const int r = win_.Step();
      if (r == CChaslUI_Win::kChosen) {
        g_state.secondPick = g_state.cursorChara;
        state_ = 6;
      }
      if (r == CChaslUI_Win::kBack) ResetToLeaderPick();
      if (r == CChaslUI_Win::kChosenStart) {
        // Drops the count back to the leader alone, so the second party slot isn't written.
        chosen_ = 1;
        Ask("CHASL_AFTER_SOLO");
      }
      if (r == CChaslUI_Win::kMoved) stand_.ChangeTo(g_state.cursorChara);
      return 0;
    }
    case 6:
      if (win_.GetState() == CChaslUI_Win::kInput) Ask("CHASL_AFTER");
      return 0;
    case 7:
      if (!NotifyWinIsIdle()) return 0;
      if (NotifyWinGetAnswer() == 1) {
        // The slot takes the column and a form flag separately: 17 is stored as character 3 with
        // flag 1.
        SetPartySlot(0, NormalForm(g_state.firstPick), g_state.firstPick >= kCharas ? 1 : 0);
        if (chosen_ == 2) SetPartySlot(1, NormalForm(g_state.secondPick), g_state.secondPick >= kCharas ? 1 : 0);
        CloseWindows();
        state_ = 10;
      } else if (chosen_ == 1) {
        g_state.secondPick = -1;
        g_state.pickingSecond = false;
        SetChaslBgCharas(IsCharaSelectable(g_state.cursorChara) ? g_state.cursorChara : -1, -1, false);
        win_.Restart();
        state_ = 1;
      } else {
        // Refusing a pair discards only the partner; the leader and the partner-pick flag stay as
        // they are.
        g_state.secondPick = -1;
        win_.Restart();
        state_ = 5;
      }
      return 0;
    case 9:
      if (!WindowsDone()) return 0;
      // Moved on before returning, so the caller sees the result code once and 1 from then on.
      state_ = 11;
      return 2;
    case 10:
      if (!WindowsDone()) return 0;
      GetHelpWinUi()->Out();
      state_ = 11;
      return 3;
    default: return 0;
  }
}

// The single-character flow: a choice is stored at once, with no question asked. Choice and back
// then share the same closing state, so both end with 1 and the stored character is the only
// difference.
int CharaSelectScreen::Logic() {
  if (win_.FinishMove()) RefreshBackground();
  switch (state_) {
    case -1:
    case 11: return 1;
    case 0:
      if (!bg_.IsPhase(0) && !stand_.IsPhase(0) && !win_.IsPhase(0)) state_ = 1;
      return 0;
    case 1: {
      if (stand_.IsChanging()) return 0;
      g_state.pickingSecond = false;
      const int r = win_.Step();
      if (r == CChaslUI_Win::kChosen) SetSelectedCharaId(g_state.cursorChara);
      if (r == CChaslUI_Win::kChosen || r == CChaslUI_Win::kBack) {
        CloseWindows();
        state_ = 8;
      }
      if (r == CChaslUI_Win::kMoved) stand_.ChangeTo(g_state.cursorChara);
      return 0;
    }
    case 8:
      if (!WindowsDone()) return 0;
      GetHelpWinUi()->SetUpperText("", kUpperHelpWidth);
      state_ = 11;
      return 0;
    default: return 0;
  }
}

void CharaSelectScreen::Animate() {
  bg_.Animate();
  stand_.Animate();
  win_.Animate();
  // Poses are applied before the motions advance, so a draw shows the previous call's step. At
  // 0.65 a call, a motion 26 units long takes 40 calls.
  bg_.Update(0.65f);
  stand_.Update(0.65f);
  win_.Update(0.65f);
}

void CharaSelectScreen::Draw(const Mat44& view, const Mat44& proj) {
  bg_.Draw(view, proj);
  stand_.Draw(view, proj);
  win_.Draw(view, proj);
  // The window animates its cursor, but the screen draws it here, after the tiles.
  win_.Cursor().Draw(view, proj);
}

CharaSelectScreen* GetStoryCharaSelect() { return &g_story; }
CharaSelectScreen* GetRoomCharaSelect() { return &g_room; }
