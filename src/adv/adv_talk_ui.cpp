/*
 * Runs the message window from two pieces of state, queuedFlag_ and timer_. The Queue calls fill
 * staging buffers; the next Animate copies them to the shown fields, opens the window if needed
 * and starts the reveal. While timer_ is 0 or more, characters are added one by one; below 0 no
 * reveal runs and the whole text is drawn. HandleInput first completes a running reveal, then lets
 * the cursor or the auto wait end the page. Init must come before Load, because it clears the
 * joints that Load looks up.
 */
#include "adv/adv_talk_ui.h"

#include <cstring>

#include "base/log.h"
#include "core/timer.h"
#include "graphics/bitmap_font.h"
#include "sound/sound_layer.h"
#include "ui/ui_camera.h"

namespace {

constexpr const char* kTag = "adv";
constexpr std::uint32_t kConfirm = 0x400;
// Room for the longest message and its terminator.
constexpr int kPrefixBuffer = 304;

void CopyColour(float out[4], const float in[4]) { std::memcpy(out, in, 4 * sizeof(float)); }

}  // namespace

void CAdvTalkUi::Init() {
  AdvInOutWindow::Init();
  plate_.Init();
  cursor_.Init();
  frame_.Init();
  text_.joint = plateJoint_ = cursorJoint_ = -1;
  shown_[0] = 0;
  voice_name_[0] = 0;
  queuedFlag_ = -1;
  queuedPlate_ = -1;
  timer_ = -1.0f;
  interval_ = 2.0f;
  voice_ = nullptr;
  autoWait_ = 0.0f;
  plateWanted_ = true;
  autoMode_ = paused_ = lineRead_ = cursorWasOpen_ = skip_ = skipRead_ = false;
  auto_ = nullptr;
}

void CAdvTalkUi::Release() {
  AdvInOutWindow::Release();
  plate_.Release();
  cursor_.Release();
  frame_.Release();
  auto_ = nullptr;
}

void CAdvTalkUi::Update(float dt) {
  AdvInOutWindow::Update(dt);
  plate_.Update(dt);
  cursor_.Update(dt);
  frame_.Update(dt);
}

void CAdvTalkUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  if (GetLayoutModel(0)) {
    text_.joint = FindPartByName(0, "font_00");
    plateJoint_ = FindPartByName(0, "j_name_win_00");
    cursorJoint_ = FindPartByName(0, "j_cur_00");
    // Without its joint an element has no place: it stays undrawn.
    if (text_.joint < 0) LOG_ERROR(kTag, "layout %s has no joint font_00: the message text is not drawn", name);
    if (plateJoint_ < 0) LOG_ERROR(kTag, "layout %s has no joint j_name_win_00: the name plate is not drawn", name);
    if (cursorJoint_ < 0) LOG_ERROR(kTag, "layout %s has no joint j_cur_00: the page cursor is not drawn", name);
  }
  plate_.Load(cat, "NAME");
  cursor_.Load(cat, "CUR");
  frame_.Load(cat, "SFRAME");
}

// Only this call raises the flag, so a colour, speaker or voice queued alone waits for the next
// text. A second text queued before Animate replaces the first.
void CAdvTalkUi::QueueText(const char* text) {
  CopyBoundedText(queued_, kMessageTextMax, text);
  autoWait_ = 0.0f;
  queuedFlag_ = 0;
}

void CAdvTalkUi::QueueColour(const float colour[4]) {
  if (colour) CopyColour(queuedColour_, colour);
}

void CAdvTalkUi::QueueSpeaker(int plate, const char* name) {
  queuedPlate_ = plate;
  CopyBoundedText(queuedSpeaker_, kSpeakerMax, name);
}

void CAdvTalkUi::QueueVoiceName(const char* name) { CopyBoundedText(queuedVoice_, kVoiceMax, name); }

void CAdvTalkUi::SetSkipMode(bool on) {
  // Both copies are needed: HandleInput here reads skip_ while text is being revealed, and the
  // cursor reads its own once it is open.
  skip_ = on;
  cursor_.SetSkipMode(on);
}

void CAdvTalkUi::SetSkipReadMode(bool on) {
  skipRead_ = on;
  cursor_.SetSkipReadMode(on);
}

void CAdvTalkUi::SetLineRead(bool read) {
  lineRead_ = read;
  cursor_.SetLineRead(read);
}

void CAdvTalkUi::SetPlateWanted(bool on) {
  // The wish is kept even while the window is closed; In and ShowAgain apply it when they open.
  plateWanted_ = on;
  if (!IsInOrLoop()) return;
  if (on && !plate_.IsPlaying())
    plate_.In();
  else if (!on && plate_.IsPlaying())
    plate_.Out();
}

bool CAdvTalkUi::In() {
  PlayOpen();
  if (!plate_.IsPlaying() && plateWanted_) plate_.In();
  if (!frame_.IsPlaying()) frame_.In();
  return true;
}

bool CAdvTalkUi::Out() {
  PlayClose();
  if (plate_.IsPlaying()) plate_.Out();
  if (frame_.IsPlaying()) frame_.Out();
  if (cursor_.IsPlaying()) {
    cursor_.Out();
    cursorWasOpen_ = true;
  }
  return true;
}

void CAdvTalkUi::ShowAgain() {
  PlayOpen();
  if (!plate_.IsPlaying() && plateWanted_) plate_.In();
  if (!frame_.IsPlaying()) frame_.In();
  if (!cursor_.IsPlaying() && cursorWasOpen_) cursor_.In();
  cursorWasOpen_ = false;
}

void CAdvTalkUi::Animate() {
  if (queuedFlag_ == 0) {
    plate_.SetSpeaker(queuedPlate_, queuedSpeaker_);
    std::memcpy(shown_, queued_, sizeof shown_);
    CopyColour(colour_, queuedColour_);
    std::memcpy(voice_name_, queuedVoice_, sizeof voice_name_);
    // A window that is already open keeps its motion and only changes its contents; the indicator
    // is opened here only along with the window.
    if (!IsInOrLoop()) {
      In();
      if (auto_ && (autoMode_ || skip_ || skipRead_)) auto_->In();
    }
    queuedFlag_ = -1;
    timer_ = interval_;
    revealed_ = 0;
    total_ = CountMessageChars(shown_);
  } else if (!paused_ && timer_ >= 0.0f) {
    // A character is added when the timer goes below 0, not at 0: interval + 1
    // frames per character at a steady step of 1.
    timer_ -= GetFrameStep();
    if (timer_ < 0.0f) {
      // With 3 characters, the third addition makes revealed_ equal total_, so timer_ stays
      // negative and the cursor opens. An empty text has total_ 0 and reaches the cursor after one
      // interval.
      ++revealed_;
      if (revealed_ < total_)
        timer_ = interval_;
      else
        cursor_.In();
    }
  }
  AdvInOutWindow::Animate();
  plate_.Animate();
  cursor_.Animate();
  frame_.Animate();
  if (GetLayoutModel(0)) {
    Mat44 m;
    // The plate and cursor follow joints of this layout; one without its joint is not moved, and
    // Draw skips it.
    if (plateJoint_ >= 0) {
      GetPartWorldMatrix(m, plateJoint_);
      plate_.SetFromMatrix(m);
    }
    if (cursorJoint_ >= 0) {
      GetPartWorldMatrix(m, cursorJoint_);
      cursor_.SetFromMatrix(m);
    }
  }
}

const char* CAdvTalkUi::GetDrawnText(char* buffer, int size) const {
  if (timer_ < 0.0f) return shown_;
  CopyMessageChars(buffer, static_cast<std::size_t>(size), shown_, revealed_, 0);
  return buffer;
}

void CAdvTalkUi::Draw(const Mat44& view, const Mat44& proj) {
  frame_.Draw(view, proj);
  AdvInOutWindow::Draw(view, proj);
  const bool placed = text_.Place(*this);
  if (placed && IsLoopMotion()) {
    BeginFontText(0);
    char prefix[kPrefixBuffer];
    // The result may point into prefix, so that buffer has to live until the text is drawn.
    const char* text = GetDrawnText(prefix, sizeof prefix);
    Vec4 pixel(0, 0, 0, 0);
    if (ProjectToScreen(pixel, text_.position, view, proj))
      DrawMessageText(text, pixel.x, pixel.y, colour_[0], colour_[1], colour_[2], 1.0f, text_.scale.x, text_.scale.y,
                      0.0f, -1.0f, 0.0f);
  }
  if (plateJoint_ >= 0) plate_.Draw(view, proj);
  if (cursorJoint_ >= 0) cursor_.Draw(view, proj);
}

int CAdvTalkUi::HandleInput(std::uint32_t trigger) {
  if (!IsLoopMotion()) return -1;
  if (cursor_.IsPlaying()) {
    if (cursor_.HandleInput(trigger) == 0) return 0;
    // Auto mode waits for the cursor's LOOP and the end of the voice, then adds up frame steps: at
    // a step of 1 the 30th such call ends the page. QueueText clears the sum.
    if (autoMode_ && cursor_.IsLoopMotion() && IsSoundHandleFinished(voice_)) {
      autoWait_ += GetFrameStep();
      if (autoWait_ >= kAutoWaitFrames) {
        cursor_.Out();
        return 0;
      }
    }
    return -1;
  }
  // Completing the text does not end the page: the answer stays -1, and a later call with the
  // cursor open can give 0. revealed_ keeps its partial count.
  if (timer_ >= 0.0f && (skip_ || (skipRead_ && lineRead_) || (trigger & kConfirm) != 0)) {
    StopReveal();
    cursor_.In();
  }
  return -1;
}
