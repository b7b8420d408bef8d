#pragma once
// The adventure message window: it presents a queued message (text, colour,
// speaker, voice name), opens with its name plate and side frame, reveals
// the text one visible character at a time at the reader's text speed, shows
// the page-end cursor once the text is complete, and ends the page when the
// reader confirms or when auto, skip or skip-read mode moves on. The window
// set loads and drives it; the controller queues the messages.
#include <cstdint>

#include "adv/adv_windows.h"
#include "ui/ui_text.h"

struct SoundHandle;

class CAdvTalkUi : public AdvInOutWindow {
 public:
  static constexpr int kSpeakerMax = 32;
  static constexpr int kVoiceMax = 31;
  static constexpr float kAutoWaitFrames = 30.0f;

  void Init() override;
  void Release() override;
  void Update(float dt) override;
  // The layout `name` ("TALK") with its joints "font_00", "j_name_win_00" and
  // "j_cur_00", then the plate ("NAME"), cursor ("CUR") and frame ("SFRAME")
  // from the same cat.
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;

  // At most 300 bytes, cut on a character or escape boundary; the auto wait
  // starts again.
  void QueueText(const char* text);
  void QueueColour(const float colour[4]);
  void QueueSpeaker(int plate, const char* name);
  void QueueVoiceName(const char* name);
  // 0 frames becomes 1.0.
  void SetRevealInterval(float frames) { interval_ = frames == 0.0f ? 1.0f : frames; }
  void StopReveal() { timer_ = -1.0f; }
  void SetAutoWindow(CAdvAutoUi* window) { auto_ = window; }
  void SetAutoMode(bool on) { autoMode_ = on; }
  void SetSkipMode(bool on);
  void SetSkipReadMode(bool on);
  void SetLineRead(bool read);
  bool IsLineRead() const { return lineRead_; }
  void SetRevealPaused(bool paused) { paused_ = paused; }
  void SetVoiceHandle(const SoundHandle* handle) { voice_ = handle; }
  void SetPlateWanted(bool on);
  // Reopens the window the reader hid, with the cursor if it was shown then.
  void ShowAgain();
  // 0 when the page is finished, -1 otherwise; `trigger` holds this frame's
  // newly pressed buttons (0x400 confirm).
  int HandleInput(std::uint32_t trigger);

  const char* GetShownText() const { return shown_; }
  const char* GetVoiceName() const { return voice_name_; }
  int GetRevealedCount() const { return revealed_; }
  int GetTotalCount() const { return total_; }
  float GetRevealTimer() const { return timer_; }
  float GetAutoWait() const { return autoWait_; }
  const float* GetColour() const { return colour_; }
  // The text the next draw shows: the revealed prefix while revealing.
  const char* GetDrawnText(char* buffer, int size) const;
  CAdvNameUi& Plate() { return plate_; }
  const CAdvNameUi& Plate() const { return plate_; }
  CAdvCursorUi& Cursor() { return cursor_; }
  CAdvSideFrameUi& Frame() { return frame_; }
  const AdvTextAnchor& TextAnchor() const { return text_; }
  std::int32_t PlateJoint() const { return plateJoint_; }
  std::int32_t CursorJoint() const { return cursorJoint_; }

 private:
  CAdvNameUi plate_;
  CAdvCursorUi cursor_;
  CAdvSideFrameUi frame_;
  CAdvAutoUi* auto_ = nullptr;
  std::int32_t plateJoint_ = -1;
  std::int32_t cursorJoint_ = -1;
  AdvTextAnchor text_;
  char shown_[kMessageTextMax + 1] = {};
  float colour_[4] = {1, 1, 1, 1};
  char queued_[kMessageTextMax + 1] = {};
  char queuedSpeaker_[kSpeakerMax + 1] = {};
  std::int32_t queuedFlag_ = -1;
  std::int32_t queuedPlate_ = -1;
  float queuedColour_[4] = {1, 1, 1, 1};
  char voice_name_[kVoiceMax + 1] = {};
  const SoundHandle* voice_ = nullptr;
  char queuedVoice_[kVoiceMax + 1] = {};
  float timer_ = -1.0f;
  float interval_ = 2.0f;
  std::int32_t revealed_ = 0;
  std::int32_t total_ = 0;
  float autoWait_ = 0.0f;
  bool autoMode_ = false;
  bool plateWanted_ = true;
  bool paused_ = false;
  bool lineRead_ = false;
  bool cursorWasOpen_ = false;
  bool skip_ = false;
  bool skipRead_ = false;
};
