#pragma once
// The four player windows along the bottom of the room page, one per member
// slot: the member's face, display name (scrolling when long), rank picture
// and an "OK" mark while the member is ready. Together they form a small
// selector the room uses to pick a member to view or (host only) to remove.
// Each window's "root" node is where that member's talk bubble stands.
#include <cstdint>

#include "ui/easy_ui_3d.h"

struct CatSlot;

namespace net {

// What the windows read of the room's members; the game's answers come from
// the party setups and the member table, tests give their own.
class RoomMemberView {
 public:
  virtual ~RoomMemberView() = default;
  // The character of member slot i's setup, -1 for none.
  virtual int CharaOf(int slot) const = 0;
  // The display name as wide characters (terminated, at most 80); the count
  // written including the terminator, 0 for none.
  virtual int WideNameOf(int slot, char16_t* buffer) const = 0;
  virtual int LocalSlot() const = 0;
  virtual void Kick(int slot) = 0;
};
// The game's members: party setups and the game's member table.
RoomMemberView& GameRoomMembers();

class RoomPlayerWin : public CEasyUIBase3D {
 public:
  static constexpr int kNameChars = 80;
  void Init() override;
  void Release() override;
  void ResetMotions() override;
  void Animate() override;
  bool In() override;
  void SetNameText(const char16_t* text, int count);
  bool HasText() const { return has_text_; }
  const char16_t* name_text() const { return name_text_; }
  void DrawName();

 private:
  void ClearOwn();
  void PlaceText();

  char16_t name_text_[kNameChars] = {};
  std::int16_t text_part_ = -1;
  bool has_text_ = false;
  float text_x_ = 0.0f, text_y_ = 0.0f;
  float text_scale_x_ = 1.0f, text_scale_y_ = 1.0f;
  UiColorScale style_;
};

struct RoomPlayerWindow {
  RoomPlayerWin window;
  CEasyUIBase3D ok_mark;
  float scroll_timer = 0.0f;
  char16_t wide_name[RoomPlayerWin::kNameChars] = {};
  int name_length = 0;  // wide characters with the terminator
  int chara = -1;
  int rank = 0;
  int slot = 0;
  int scroll_position = 0;
  std::uint8_t on_state = 3;
  bool ready = false;
};

class RoomPlayerWindows {
 public:
  static constexpr int kSlots = 4;
  // Characters of a name shown at once.
  static constexpr int kShownChars = 20;
  // The windows' pointer rectangles ("player_01".."player_04") on menu screen 13.
  static constexpr int kRectScreen = 13;
  enum Mode : int { kKick = 0, kView = 1 };
  enum State : int { kSelecting = 6, kConfirmed = 7, kFinished = 8 };
  enum Result : int { kNone = 0, kCancelled = 1, kChosen = 2 };

  explicit RoomPlayerWindows(RoomMemberView* members = &GameRoomMembers()) : members_(members) {}

  void Setup();
  // "PLAYER_WIN" and "OK" of the room's UI group.
  void Load(const CatSlot* cat);
  void Release();
  void Reset();
  void ResetSelection();
  void CloseAll();
  void SetRank(int slot, int rank);
  // The room tells whether it shows its page (no full-screen sub-screen):
  // a ready mark arriving while it does not comes without its sound.
  void SetReady(int slot, bool ready, bool room_visible);
  bool IsReadyShown(int slot) const;
  void BeginSelect(int mode);
  void DeselectAll();
  bool IsFinished() const { return state_ == kFinished; }
  int GetResult() const { return result_; }
  int GetCursor() const { return cursor_; }
  // One room frame with the pad's newly pressed and repeating buttons and
  // the frame step.
  void Frame(std::uint32_t trigger, std::uint32_t repeat, float step);
  void Draw();

  const RoomPlayerWindow& window(int slot) const { return windows_[slot]; }
  int present_count() const { return present_; }
  int state() const { return state_; }
  int mode() const { return mode_; }
  // The last system cue played (-1 none).
  int last_cue() const { return last_cue_; }
  void clear_last_cue() { last_cue_ = -1; }

 private:
  void ChangeMember(RoomPlayerWindow& w, int chara);
  void RefreshText(RoomPlayerWindow& w);
  void Scroll(RoomPlayerWindow& w, float step);
  void Select(RoomPlayerWindow& w, bool on);
  int NextWithMember(int from, int d) const;
  void Selector(std::uint32_t trigger, std::uint32_t repeat);
  void Cue(int cue);

  RoomMemberView* members_;
  RoomPlayerWindow windows_[kSlots];
  int cursor_ = 0;
  int state_ = kFinished;
  int result_ = kNone;
  int mode_ = kView;
  int present_ = 0;
  int last_cue_ = -1;
};

}  // namespace net
