#pragma once
// The small framed message window of the online screens ("NOTIFY_WIN_A" of
// the common UI group): it opens, loops while its one line of text shows, and
// closes. It reads no input: its owner closes it (a button, a time-out) and
// polls until the closing motion has played out.
#include <cstdint>

#include "ui/layout_widget.h"
#include "ui/page_widgets.h"

namespace net {

class CNetMessageWindow : public CMenuBaseUi {
 public:
  static constexpr int kTextChars = 255;
  enum Kind : int { kStandard = 0, kNotice = 1 };
  // A notice window sits this many UI units left of a standard one.
  static constexpr float kNoticeOffsetX = -150.0f;

  void Init() override;
  void Release() override;
  bool In() override { return true; }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;

  // The layout's three motions (in, loop, out) and the dimming background;
  // the window and its background live in memory region 2.
  void LoadLayout(const CatSlot* cat, const char* name);
  void LoadDefault();

  void SetKind(int kind) { kind_ = kind == kNotice ? kNotice : kStandard; }
  int kind() const { return kind_; }
  // UTF-8 (peer names) or the game's Shift-JIS texts; either is cut to
  // kTextChars characters, and bytes that do not decode become U+FFFD.
  void SetText(const char* utf8);
  void SetGameText(const char* cp932);
  // A member's name (UTF-8) followed by a game text, at most `max_chars`.
  void SetNameAndGameText(const char* utf8_name, const char* cp932, int max_chars);
  const char16_t* text() const { return text_; }

  void Open();
  void Close();
  void Reset();
  bool IsOpen() const { return open_; }

  // Once a frame each, by the owner.
  void Tick();
  void DrawText();
  // Whether DrawText shows the text this frame (only while the window loops),
  // and where: the virtual-screen point of the part "font_01".
  bool TextVisible() const { return open_ && IsMotion(kUiMotionLoop); }
  bool TextPosition(float* x, float* y) const;

 private:
  LayoutMotionEntry table_[3];
  bool open_ = false;
  char16_t text_[kTextChars + 1] = {};
  int kind_ = kStandard;
  CNetMessageWindowBG background_;
};

// True once the window's closing motion has ended (or it was never opened).
inline bool IsMessageWindowClosed(const CNetMessageWindow& window) { return !window.IsOpen(); }

}  // namespace net
