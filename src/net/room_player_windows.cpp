/*
 * Keeps the four member windows in step with the room's members and runs the selection over them.
 * Each Frame reads every slot's character and name through the member view, opens or closes
 * windows that changed, lets the selector act, and then advances scrolling and motion for Draw to
 * show. A chara of -1 marks an empty window, and selection, cursor moves and drawing all go by it.
 * A selection starts in BeginSelect and runs from kSelecting to kFinished, by way of kConfirmed
 * when a member was chosen; the result stays readable after that.
 */
#include "net/room_player_windows.h"

#include <cstring>

#include "gamedata/play_state.h"
#include "graphics/ctexture.h"
#include "graphics/cwindowsfont.h"
#include "net/chat_manager.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "sound/sound_layer.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace net {

namespace {

constexpr MemoryRegionId kWindowRegion = 3;
constexpr std::uint32_t kButtonRight = 0x8, kButtonLeft = 0x20;
constexpr std::uint32_t kButtonBack = 0x200, kButtonSquare = 0x800;
constexpr int kCueBuzzer = 12, kCueDecide = 29, kCueCursor = 32, kCueCancel = 36;
// Alignment of the name: centred both ways.
constexpr std::uint32_t kNameAlign = 5;
constexpr float kFirstShift = 120.0f, kNextShift = 60.0f;
// The pictures the windows have: faces of characters 0-27, ranks 0-8.
constexpr int kLastChara = 27, kLastRankPicture = 8;
constexpr const char* kRectNames[RoomPlayerWindows::kSlots] = {"player_01", "player_02", "player_03", "player_04"};

class GameMembers final : public RoomMemberView {
 public:
  int CharaOf(int slot) const override { return GetPartySetupChara(slot); }
  int WideNameOf(int slot, char16_t* buffer) const override {
    return GameMemberTable().GetMemberDisplayNameWide(slot, buffer);
  }
  int LocalSlot() const override { return GameMemberTable().GetLocalMemberIndex(); }
  void Kick(int slot) override { GameMemberTable().KickNetMember(slot); }
};

}  // namespace

RoomMemberView& GameRoomMembers() {
  // Built on the first call, so a RoomPlayerWindows made during static initialisation can already
  // take it as its default argument.
  static GameMembers members;
  return members;
}

// ---- one window ----

void RoomPlayerWin::ClearOwn() {
  std::memset(name_text_, 0, sizeof name_text_);
  text_part_ = -1;
  has_text_ = false;
  text_x_ = text_y_ = 0.0f;
  text_scale_x_ = text_scale_y_ = 1.0f;
  InitUiColorScale(&style_);
  style_.alignFlags = kNameAlign;
}

void RoomPlayerWin::Init() {
  CEasyUIBase3D::Init();
  ClearOwn();
}

void RoomPlayerWin::Release() {
  CMenuBaseUi::Release();
  ClearOwn();
}

void RoomPlayerWin::ResetMotions() { ClearOwn(); }

void RoomPlayerWin::PlaceText() {
  Vec4 at;
  // Without the part the last position stays as it was, so the text does not jump to the origin.
  if (text_part_ < 0 || !GetPartPosition(at, "font_00")) return;
  text_x_ = at.x;
  text_y_ = at.y;
  if (style_.fixedScale) {
    text_scale_x_ = text_scale_y_ = 1.0f;
    return;
  }
  Mat44 m;
  GetPartWorldMatrix(m, text_part_);
  // The length of a matrix row is the scale along that axis however the part is turned.
  text_scale_x_ = Vec3Length(m.r[0]);
  text_scale_y_ = Vec3Length(m.r[1]);
}

void RoomPlayerWin::Animate() {
  CEasyUIBase3D::Animate();
  // Follows the part after the base has moved it this frame; a window without a name skips the
  // lookup.
  if (has_text_ && text_part_ >= 0) PlaceText();
}

bool RoomPlayerWin::In() {
  const bool played = CEasyUIBase3D::In();
  // The part index is looked up again each time the window opens, and the text is placed at once,
  // even before a name is set, because Animate places it only when there is one.
  text_part_ = static_cast<std::int16_t>(FindPartByName(0, "font_00"));
  PlaceText();
  return played;
}

void RoomPlayerWin::SetNameText(const char16_t* text, int count) {
  std::memset(name_text_, 0, sizeof name_text_);
  // One place is kept for the terminator: the buffer was just zeroed and at most 79 of its 80
  // characters are written, so the text ends properly even if the source does not.
  if (count > kNameChars - 1) count = kNameChars - 1;
  for (int i = 0; i < count && text[i]; ++i) name_text_[i] = text[i];
  has_text_ = true;
}

void RoomPlayerWin::DrawName() {
  // Not while the window opens or leaves, nor without a name.
  if (IsPhase(0) || IsPhase(2) || !IsActive() || !has_text_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 pixel(0, 0, 0, 0);
  // Only the part's x and y are used, with depth 0; a point that cannot be projected draws no
  // name.
  if (!ProjectToScreen(pixel, Vec4(text_x_ + style_.xOffset, text_y_ + style_.yOffset, 0.0f, 1.0f), view, proj)) return;
  SelectWindowsFont(0);
  DrawWindowsFontTextWide(name_text_, style_.alignFlags, pixel.x, pixel.y, style_.red, style_.green, style_.blue,
                          style_.alpha);
}

// ---- the four windows ----

void RoomPlayerWindows::Cue(int cue) {
  switch (cue) {
    case kCueBuzzer: PlaySeBuzzer(); break;
    case kCueDecide: PlaySeDecide(); break;
    case kCueCursor: PlaySeCursor(); break;
    default: PlaySeCancel(); break;
  }
  // Records the cue asked for, even one that fell through to the default sound.
  last_cue_ = cue;
}

void RoomPlayerWindows::Setup() {
  for (int i = 0; i < kSlots; ++i) {
    RoomPlayerWindow& w = windows_[i];
    w.slot = i;
    w.ready = false;
    w.window.Init();
    w.ok_mark.Init();
    w.window.SetMemRegion(kWindowRegion);
    w.ok_mark.SetMemRegion(kWindowRegion);
    // Windows stand 240 apart: x is 112, 352, 592 and 832 for slots 0 to 3.
    w.window.SetScreenPosition(Vec4(112.0f + 240.0f * static_cast<float>(i), 523.0f, 0.0f, 1.0f));
    w.chara = -1;
    w.rank = 0;
  }
  cursor_ = 0;
  state_ = kFinished;
  last_cue_ = -1;
}

void RoomPlayerWindows::Load(const CatSlot* cat) {
  for (int i = 0; i < kSlots; ++i) {
    RoomPlayerWindow& w = windows_[i];
    if (cat) {
      w.window.Load(cat, "PLAYER_WIN");
      w.window.SetMaterialFollowsMotion(true);
      if (const CTexture* set = GetRoomPlayerWinSet(i); set && set->GetCount() > 0) w.window.SetTexture(0, set);
      w.ok_mark.Load(cat, "OK");
    }
    // With the slot marked empty, the next Frame that finds a member here opens the window through
    // ChangeMember.
    w.chara = -1;
    w.rank = 0;
  }
}

void RoomPlayerWindows::Release() {
  for (RoomPlayerWindow& w : windows_) {
    w.window.Release();
    w.ok_mark.Release();
  }
  state_ = kFinished;
}

void RoomPlayerWindows::Reset() {
  cursor_ = 0;
  state_ = kFinished;
  result_ = kNone;
  for (RoomPlayerWindow& w : windows_) {
    w.chara = -1;
    w.rank = 0;
    w.ready = false;
    w.name_length = 0;
    w.scroll_position = 0;
    w.scroll_timer = 0.0f;
  }
}

void RoomPlayerWindows::Select(RoomPlayerWindow& w, bool on) {
  w.window.Select(on);
  // The selection shows in the loop a window with a member comes back to.
  if (w.chara >= 0) w.window.Loop();
}

void RoomPlayerWindows::ResetSelection() {
  for (RoomPlayerWindow& w : windows_) {
    if (w.chara < 0) continue;
    w.scroll_timer = 0.0f;
    w.scroll_position = 0;
    w.window.In();
    w.window.Select(false);
  }
}

void RoomPlayerWindows::CloseAll() {
  for (RoomPlayerWindow& w : windows_) {
    w.window.Out();
    w.ok_mark.Out();
  }
}

void RoomPlayerWindows::SetRank(int slot, int rank) {
  if (slot < 0 || slot >= kSlots) return;
  // Stored as given; Draw limits it to the pictures there are.
  windows_[slot].rank = rank;
}

void RoomPlayerWindows::SetReady(int slot, bool ready, bool room_visible) {
  if (slot < 0 || slot >= kSlots) return;
  RoomPlayerWindow& w = windows_[slot];
  w.ready = ready;
  // Acts only when the mark's activity differs from the flag, so calling this every frame with the
  // same value neither restarts the motion nor repeats the sound.
  if (ready && !w.ok_mark.IsActive()) {
    w.ok_mark.In();
    if (room_visible && w.window.IsActive()) Cue(kCueCancel);
  } else if (!ready && w.ok_mark.IsActive()) {
    w.ok_mark.Out();
  }
}

bool RoomPlayerWindows::IsReadyShown(int slot) const {
  if (slot < 0 || slot >= kSlots) return false;
  // Phase 1 lies between opening and leaving, so this turns true only after the mark has finished
  // coming in, later than the ready flag itself.
  return windows_[slot].ready && windows_[slot].ok_mark.IsPhase(1);
}

void RoomPlayerWindows::BeginSelect(int mode) {
  // Any mode other than kKick becomes kView, so an unexpected value can never remove a member.
  mode_ = mode == kKick ? kKick : kView;
  result_ = kNone;
  // The cursor may rest on a slot whose member has gone; with no members at all it stays where it
  // is.
  if (windows_[cursor_].chara < 0) cursor_ = NextWithMember(cursor_, 1);
  state_ = kSelecting;
  for (int i = 0; i < kSlots; ++i) Select(windows_[i], i == cursor_);
}

void RoomPlayerWindows::DeselectAll() {
  for (RoomPlayerWindow& w : windows_) Select(w, false);
}

void RoomPlayerWindows::RefreshText(RoomPlayerWindow& w) {
  // name_length counts the terminator, but SetNameText stops there, so the extra character is
  // harmless. A shorter name arriving while scrolled could make the count negative, hence the
  // lower limit.
  int count = w.name_length - w.scroll_position;
  if (count > kShownChars) count = kShownChars;
  if (count < 0) count = 0;
  w.window.SetNameText(w.wide_name + w.scroll_position, count);
}

// Compares the slot's last character with the new one. Empty to member opens the window, member to
// empty closes it with its mark and drops ready, and member to member only sets the text again,
// which also picks up a changed name. Frame must have read the name into wide_name beforehand.
void RoomPlayerWindows::ChangeMember(RoomPlayerWindow& w, int chara) {
  if (w.chara < 0) {
    if (chara < 0) return;
    w.chara = chara;
    w.window.In();
    if (w.name_length > 0) RefreshText(w);
    return;
  }
  w.chara = chara;
  if (chara < 0) {
    w.window.Out();
    w.ok_mark.Out();
    w.ready = false;
  } else {
    RefreshText(w);
  }
}

void RoomPlayerWindows::Scroll(RoomPlayerWindow& w, float step) {
  if (w.name_length <= kShownChars) {
    w.scroll_position = 0;
    return;
  }
  w.scroll_timer += step;
  // The start of the name is held longer than the later positions, so it can be read before it
  // moves.
  const float wait = w.scroll_position == 0 ? kFirstShift : kNextShift;
  if (w.scroll_timer <= wait) return;
  w.scroll_timer = 0.0f;
  // A name of 25 characters has length 26, so positions 0 to 5 are shown; 5 shows the last 20
  // characters, and the next shift returns to 0. With exactly 20 characters the length is 21 and
  // the position never leaves 0.
  if (++w.scroll_position >= w.name_length - kShownChars) w.scroll_position = 0;
  RefreshText(w);
}

// Steps by d with wraparound until it meets a member: from 3 with d 1 it tries 0, 1, 2 and then 3
// again. The fourth step always lands back on from, so a lone member yields from itself, which
// Selector answers with the buzzer.
int RoomPlayerWindows::NextWithMember(int from, int d) const {
  for (int k = 1; k <= kSlots; ++k) {
    int c = from + d * k;
    // Out of range comes back in at the other end, one slot at a time.
    while (c < 0 || c >= kSlots) c = c < 0 ? c + kSlots : c - kSlots;
    if (windows_[c].chara >= 0) return c;
  }
  return from;
}

void RoomPlayerWindows::Selector(std::uint32_t trigger, std::uint32_t repeat) {
  MenuRectTable* rects = GetNamedRectTable();
  const int n = present_;
  const int click = rects && n > 0 ? rects->HitOnClick(kRectScreen, kRectNames, n) : -1;
  // A click confirms only on the window already under the cursor, and confirming wins when a
  // cancel button is pressed in the same frame.
  if ((trigger & kButtonConfirm) || (click >= 0 && click == cursor_)) {
    result_ = kChosen;
    state_ = kConfirmed;
    // on_state 0 tells Frame that the On motion is playing, to be followed by the loop once it is
    // done.
    windows_[cursor_].on_state = 0;
    windows_[cursor_].window.On();
    Cue(kCueCancel);
    return;
  }
  if (trigger & (kButtonBack | kButtonSquare)) {
    DeselectAll();
    state_ = kFinished;
    result_ = kCancelled;
    Cue(kCueDecide);
    return;
  }
  if (n <= 1) return;
  int d = 0;
  const int hover = rects ? rects->HitOnMove(kRectScreen, kRectNames, n) : -1;
  if (hover >= 0 && hover != cursor_)
    d = hover - cursor_;
  else if (repeat & kButtonLeft)
    d = -1;
  else if (repeat & kButtonRight)
    d = 1;
  if (d == 0) return;
  const int next = NextWithMember(cursor_, d);
  if (next == cursor_) {
    Cue(kCueBuzzer);
    return;
  }
  Cue(kCueCursor);
  Select(windows_[next], true);
  Select(windows_[cursor_], false);
  cursor_ = next;
}

void RoomPlayerWindows::Frame(std::uint32_t trigger, std::uint32_t repeat, float step) {
  present_ = 0;
  for (int i = 0; i < kSlots; ++i) {
    RoomPlayerWindow& w = windows_[i];
    const int chara = members_->CharaOf(i);
    if (chara >= 0) {
      w.name_length = members_->WideNameOf(i, w.wide_name);
      // A count outside the buffer is treated as no name, which keeps RefreshText and Scroll
      // inside wide_name.
      if (w.name_length < 0 || w.name_length > RoomPlayerWin::kNameChars) w.name_length = 0;
      ++present_;
    }
    ChangeMember(w, chara);
  }
  // Repaired before the selector runs, since the member under the cursor may have left this frame.
  if (windows_[cursor_].chara < 0) cursor_ = NextWithMember(cursor_, 1);

  if (state_ == kSelecting) {
    Selector(trigger, repeat);
  } else if (state_ == kConfirmed && windows_[cursor_].window.IsPhase(1)) {
    state_ = kFinished;
    if (mode_ == kKick && result_ == kChosen) {
      // The local player cannot be removed from here; that choice only sounds the buzzer.
      if (cursor_ == members_->LocalSlot())
        Cue(kCueBuzzer);
      else
        members_->Kick(cursor_);
    }
    DeselectAll();
  }

  for (RoomPlayerWindow& w : windows_) {
    if (w.on_state == 0 && w.window.IsMotionDone()) {
      w.window.Select(false);
      w.window.Loop();
      w.on_state = 3;
    }
  }

  for (RoomPlayerWindow& w : windows_) {
    Scroll(w, step);
    w.window.Update(step);
    w.ok_mark.Update(step);
    // Part positions are read after Animate so they belong to this frame; the mark is moved to
    // j_ok before its own Animate for the same reason.
    w.window.Animate();
    Vec4 root, ok;
    if (w.window.GetPartPosition(root, "root")) ChatSetTalkPosition(w.slot, root);
    if (w.window.GetPartPosition(ok, "j_ok")) w.ok_mark.SetPosition(ok);
    w.ok_mark.Animate();
  }
}

void RoomPlayerWindows::Draw() {
  for (int i = 0; i < kSlots; ++i) {
    RoomPlayerWindow& w = windows_[i];
    if (w.chara < 0) continue;
    const bool face = w.chara <= kLastChara;
    if (face) SetRoomPlayerChara(i, w.chara);
    // A character without a picture shows an empty face frame.
    w.window.SetPartScale("j_face", face ? 1.0f : 0.0f);
    // A rank of 12 draws picture 8 and a negative one picture 0, while the stored rank is left
    // alone.
    int rank = w.rank;
    if (rank < 0) rank = 0;
    if (rank > kLastRankPicture) rank = kLastRankPicture;
    SetRoomPlayerState(i, rank);
    w.window.DrawWithUiCamera();
    w.window.DrawName();
    w.ok_mark.DrawWithUiCamera();
  }
}

}  // namespace net
