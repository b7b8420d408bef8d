/*
 * Shows short messages in one bubble per member slot, each for a limited time. Show fills a bubble
 * and starts its countdown, Update runs the time down and sends the bubble out, and Animate
 * recounts the bubbles that still have a phase. The speaker, phrase and serial kept for each slot
 * tell a repeated message from a new one.
 */
#include "net/room_talk_window.h"

#include "ui/ui_text_utils.h"

void CNetRoomUI_TalkWindow::ClearShown() {
  for (Shown& s : shown_) s = Shown{};
  active_ = 0;
}

void CNetRoomUI_TalkWindow::Init() {
  for (CEasyUIBase3DInText& b : bubbles_) {
    b.Init();
    b.SetMemRegion(kRegion);
  }
  ClearShown();
}

void CNetRoomUI_TalkWindow::Release() {
  for (CEasyUIBase3DInText& b : bubbles_) b.Release();
  ClearShown();
}

void CNetRoomUI_TalkWindow::Load(const CatSlot* cat, const char* name) {
  for (int i = 0; i < kBubbles; ++i) {
    bubbles_[i].SetMemRegion(kRegion);
    bubbles_[i].Load(cat, name);
    // Resetting these keys keeps a message from before the load from counting as a repeat.
    shown_[i].serial = 0;
    shown_[i].speaker = -1;
    shown_[i].phrase = -1;
  }
}

void CNetRoomUI_TalkWindow::Show(const char*, const char* text, int member, int speaker, int serial, int phrase, int) {
  if (member < 0 || member >= kBubbles) return;
  Shown& s = shown_[member];
  // The same message may arrive many times; all three keys must match to be skipped, so a new
  // serial shows the same phrase again.
  if (s.speaker == speaker && s.phrase == phrase && s.serial == serial) return;
  s.text = text;
  UiColorScale style;
  InitUiColorScale(&style);
  style.alignFlags = 0x80000008u;
  style.xScale = FitTextScale(text, 1.0f, kTextLimit);
  CEasyUIBase3DInText& b = bubbles_[member];
  b.In();
  b.SetText(b.FindPartByName(0, "font_00"), text, &style);
  s.time = kShowFrames;
  s.speaker = static_cast<std::int16_t>(speaker);
  s.phrase = static_cast<std::int16_t>(phrase);
  s.serial = static_cast<std::uint8_t>(serial);
}

void CNetRoomUI_TalkWindow::Update(float step) {
  for (int i = 0; i < kBubbles; ++i) {
    bubbles_[i].Update(step);
    Shown& s = shown_[i];
    // The bubble's own Update has already run, so its out motion goes on after the time is up,
    // while Out is started just once.
    if (s.time <= 0.0f) continue;
    s.time -= step;
    if (s.time <= 0.0f) {
      bubbles_[i].Out();
      bubbles_[i].ClearText();
      // The same message may be shown again once it has gone.
      s.phrase = -1;
    }
  }
}

void CNetRoomUI_TalkWindow::Animate() {
  active_ = 0;
  for (CEasyUIBase3DInText& b : bubbles_) {
    b.Animate();
    if (b.HasPhase()) ++active_;
  }
}

void CNetRoomUI_TalkWindow::Draw(const Mat44& view, const Mat44& proj) {
  for (CEasyUIBase3DInText& b : bubbles_) b.Draw(view, proj);
}

void CNetRoomUI_TalkWindow::SetPosition(int member, const Vec4& position) {
  if (member >= 0 && member < kBubbles) bubbles_[member].C2DModelkeeper::SetPosition(position);
}

void CNetRoomUI_TalkWindow::HideAll() {
  for (int i = 0; i < kBubbles; ++i) {
    if (shown_[i].time <= 0.0f) continue;
    // With the time at zero, Update passes over this bubble and does not start Out a second time.
    shown_[i].time = 0.0f;
    bubbles_[i].Out();
  }
}

// The first call constructs the one shared window; Init and Load are still up to the caller.
CNetRoomUI_TalkWindow& GetRoomTalkWindow() {
  static CNetRoomUI_TalkWindow talk;
  return talk;
}
