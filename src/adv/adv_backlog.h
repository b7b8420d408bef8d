#pragma once
// The adventure back-log: the last hundred finished pages of the game data's
// back-log store, three at a time with their speakers' names. The reader moves
// a selection with the pad or the pointer (screen 17's named rectangles),
// scrolls with the bar, hears the selected page's voice again and closes it.
// Successive replays alternate between two sound handles; the one playing is
// stopped before the next selection switches away from it.
#include <cstdint>

#include "adv/adv_windows.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/cursor_widgets.h"

// "<open><name><close>" into `out`, at most 31 bytes cut at a character
// boundary (and within `size`); null parts count as empty.
void FormatBackLogNameLine(char* out, int size, const char* open, const char* name, const char* close);

// One row: its motions "<N>_IN00"/"_IN01", "_LOOP00"/"_LOOP01" and
// "_OUT00"/"_OUT01" (ids 0-5; the 00 ones for the selected row), the name on
// "font_00" and the page's text on "font_01".
class CBkLogSelWinUi : public CMenuBaseUi {
 public:
  static constexpr int kSelected = 2;
  static constexpr int kNotSelected = 3;
  // "<BACKLOG_NAME_ST><name><BACKLOG_NAME_ED>" fits in 31 bytes.
  static constexpr int kNameLineMax = 31;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return PlayMotion(0, state_ == kSelected ? 0 : 1, 1.0f, -1); }
  bool Out() override { return PlayMotion(0, state_ == kSelected ? 4 : 5, 1.0f, -1); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool IsPlaying() const override { return IsShown(); }

  // The store's entry `e`: its text, and its speaker unless that is empty.
  void SetEntry(int e);
  void SetState(int state) { state_ = state; }
  int GetState() const { return state_; }
  // "LOOP00" for a selected row, "LOOP01" for the others.
  bool PlayStateMotion() { return PlayMotion(0, state_, 1.0f, -1); }
  bool IsLooping() const { return IsMotion(2) || IsMotion(3); }
  bool IsShown() const { return IsMotion(0) || IsMotion(1) || IsMotion(2) || IsMotion(3); }
  const char* GetName() const { return name_text_; }
  const char* GetText() const { return text_text_; }
  const AdvTextAnchor& NameAnchor() const { return name_; }
  const AdvTextAnchor& TextAnchor() const { return text_; }

 private:
  LayoutMotionEntry table_[6];
  std::int32_t state_ = 0;
  AdvTextAnchor name_, text_;
  const char* name_text_ = nullptr;
  const char* text_text_ = nullptr;
};

// A scroll arrow: "IN", "LOOP00" (entries lie beyond it), "LOOP01" (the list
// ends on its side), "ON" (a flash as the selection moves that way), "OUT".
// "IN" and "ON" run on into the stored next motion.
class CBkLogCurUpUi : public CMenuBaseUi {
 public:
  static constexpr int kLoopMore = 1;
  static constexpr int kLoopEnd = 2;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  bool In() override { return IsShown() ? false : PlayMotion(0, 0, 1.0f, -1); }
  bool Out() override { return IsShown() ? PlayMotion(0, 4, 1.0f, -1) : false; }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool IsPlaying() const override { return IsShown(); }

  bool IsShown() const { return IsMotion(0) || IsMotion(1) || IsMotion(2) || IsMotion(3); }
  void SetNext(int motion) { next_ = motion; }
  int GetNext() const { return next_; }
  bool PlayNext() { return PlayMotion(0, next_, 1.0f, -1); }

 private:
  LayoutMotionEntry table_[5];
  std::int32_t next_ = 0;
};
class CBkLogCurDownUi : public CBkLogCurUpUi {};

class CAdvBackLogUi : public AdvInOutWindow {
 public:
  static constexpr int kRows = 3;
  static constexpr int kMenuRectScreen = 17;
  enum State : std::int32_t { kClosed = 0, kOpen = 1, kClosing = 2 };

  void Init() override;
  void Release() override;
  void Update(float dt) override;
  // The layout `name` ("LOG"), the rows from "<name>_SL", the arrows from
  // "<name>_UP" and "<name>_DOWN", and the joints that place them.
  void Load(const CatSlot* cat, const char* name) override;
  // Input (once fully open), closing, placing the member windows and the
  // voice replay. Nothing while closed.
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  // Rereads the store and opens with the newest page selected in the bottom row.
  bool In() override;
  bool Out() override;

  // The scroll bar ("SCROLL") and the sound icon ("SOUND_ICON") of the shared cat.
  void LoadCommonParts(const CatSlot* cat);
  void DrawWithLayoutCamera();
  bool IsClosed() const { return state_ == kClosed; }

  int GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetCount() const { return count_; }
  int GetHandleIndex() const { return handleIndex_; }
  const SoundHandle& Handle(int i) const { return handles_[i]; }
  const char* GetPendingVoice() const { return pending_; }
  CBkLogSelWinUi& Row(int i) { return rows_[i]; }
  CBkLogCurUpUi& UpArrow() { return up_; }
  CBkLogCurDownUi& DownArrow() { return down_; }
  CSlideBUi& ScrollBar() { return bar_; }
  CSoundIconUi& SoundIcon() { return icon_; }
  std::int32_t RowJoint(int i) const { return rowJoint_[i]; }

 private:
  void RefreshFromStore();
  void SelectEntry(int e);
  void HandleInput();
  void StopCurrentVoice();
  void Place(CMenuBaseUi& w, std::int32_t joint);

  CBkLogSelWinUi rows_[kRows];
  CBkLogCurUpUi up_;
  CBkLogCurDownUi down_;
  CSlideBUi bar_;
  CSoundIconUi icon_;
  std::int32_t rowJoint_[kRows] = {-1, -1, -1};
  std::int32_t upJoint_ = -1, downJoint_ = -1, barJoint_ = -1, iconJoint_ = -1;
  std::int32_t state_ = kClosed;
  std::int32_t replayDelay_ = 0;
  std::int32_t cursor_ = 0;
  std::int32_t top_ = 0;
  std::int32_t count_ = 0;
  const char* pending_ = nullptr;
  SoundHandle handles_[2];
  std::int32_t handleIndex_ = 0;
  SoundHandle* current_ = &handles_[0];
  std::uint8_t savedMenuMode_ = 0;
};
