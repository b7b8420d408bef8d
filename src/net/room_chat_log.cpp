/*
 * Keeps the latest room chat lines in a ring of records and shows them, newest first and page by
 * page, in a panel that slides in at the right edge of the screen. Add fills the ring whether or
 * not the panel is visible. Load must set up the panel and slide entries before Open; then Animate
 * moves the slide on, Input turns pages or closes, and Draw paints the current page. slide_ picks
 * the active scroll entry and is negative while hidden, which makes those three return at once.
 */
#include "net/room_chat_log.h"

#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/cwindowsfont.h"
#include "graphics/screen_quad.h"
#include "input/input.h"
#include "net/net_members.h"
#include "sound/sound_layer.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr float kPanelLeft = 674.0f, kPanelFade = 703.0f, kPanelRight = 960.0f;
constexpr float kPanelTop = 39.0f, kPanelBottom = 544.0f;
constexpr float kHeaderLeft = 704.0f, kHeaderWidth = 256.0f, kHeaderBottom = 63.0f;
constexpr float kTextScale = 0.55f;
constexpr float kTextLimit = 250.0f;
constexpr float kMemberColours[4][3] = {
    {0.36f, 0.74f, 1.0f}, {0.18f, 0.89f, 0.24f}, {0.62f, 0.45f, 1.0f}, {0.95f, 0.29f, 0.29f}};

// Judges by the lead byte's top bits alone: 0xE3 masked with 0xF0 is 0xE0, so 3 bytes. The
// following bytes are not checked.
int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray byte stands alone; the widening shows it as a replacement
}

// The gap from 0xA0 to 0xDF is left out because half-width katakana there are single bytes.
bool Cp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// Cuts only between characters; size includes the terminator. With size 5, "ab" and a 3-byte
// character would need 5 bytes where 4 are free, so just "ab" is copied. Null text gives an empty
// string.
void CopyUtf8Cut(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  int n = 0;
  if (text) {
    while (text[n] != '\0') {
      int len = Utf8Length(static_cast<unsigned char>(text[n]));
      // A sequence cut short by the end of the text is taken as it stands.
      for (int k = 1; k < len; ++k)
        if (text[n + k] == '\0') len = k;
      if (n + len > size - 1) break;
      n += len;
    }
    std::memcpy(out, text, static_cast<std::size_t>(n));
  }
  out[n] = '\0';
}

// Walks from the start because a CP932 trail byte can equal an ASCII character, so a boundary
// can't be found from the cut backwards. A lead byte at the very end counts as one byte, which
// keeps the walk from stepping over the terminator.
void CopyCp932Cut(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  int n = 0;
  if (text) {
    while (text[n] != '\0') {
      const int len = Cp932Lead(static_cast<unsigned char>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
      if (n + len > size - 1) break;
      n += len;
    }
    std::memcpy(out, text, static_cast<std::size_t>(n));
  }
  out[n] = '\0';
}

CNetRoomUI_ChatLog::CNetRoomUI_ChatLog() = default;

float CNetRoomUI_ChatLog::GetScrollValue() const {
  for (const ChatScrollEntry& e : scroll_) {
    if (!e.active) continue;
    // An entry without duration is the resting position; returning here also avoids dividing by
    // zero.
    if (e.duration <= 0.0f) return e.to;
    return e.from + (e.to - e.from) * e.elapsed / e.duration;
  }
  return 0.0f;
}

// Resets only the drawing data. The chat records and the current page are kept.
void CNetRoomUI_ChatLog::Clear() {
  for (Vertex28& v : panel_) v = Vertex28{};
  header_texture_ = nullptr;
  for (float& f : header_uv_) f = 0.0f;
  for (float& f : header_) f = 0.0f;
}

void CNetRoomUI_ChatLog::Load(const CatSlot* cat, const char* name) {
  header_texture_ = cat && name ? CatFindTexture(cat, name, 0) : nullptr;
  if (header_texture_) {
    header_uv_[0] = header_uv_[1] = 0.0f;
    header_uv_[2] = header_uv_[3] = 1.0f;
  }
  // A black shade that fades in over its first 29 units and darkens towards
  // the screen's edge.
  const float xs[6] = {kPanelLeft, kPanelLeft, kPanelFade, kPanelFade, kPanelRight, kPanelRight};
  const float ys[6] = {kPanelBottom, kPanelTop, kPanelBottom, kPanelTop, kPanelBottom, kPanelTop};
  const float alpha[6] = {0.0f, 0.0f, 0.45f, 0.45f, 0.81f, 0.81f};
  for (int i = 0; i < 6; ++i)
    panel_[i] = Vertex28{xs[i] / kVirtualScreenWidth, ys[i] / kVirtualScreenHeight, 0.0f, 0.0f, 0.0f, 0.0f, alpha[i]};
  header_[0] = kHeaderLeft;
  header_[1] = kPanelTop;
  header_[2] = kHeaderLeft + kHeaderWidth;
  header_[3] = kHeaderBottom;
  scroll_[0] = ChatScrollEntry{false, kSlideWidth, 0.0f, 0.0f, kSlideFrames};
  scroll_[1] = ChatScrollEntry{false, 0.0f, 0.0f, 0.0f, 0.0f};
  scroll_[2] = ChatScrollEntry{false, 0.0f, kSlideWidth, 0.0f, kSlideFrames};
  scroll_[3] = ChatScrollEntry{};
  slide_ = kHidden;
}

// Activates the one entry whose index equals the state and restarts its time. A negative state
// matches none, so everything is inactive while hidden.
void CNetRoomUI_ChatLog::SetSlide(int state) {
  slide_ = state;
  for (int i = 0; i < kScrollEntries; ++i) {
    scroll_[i].active = i == state;
    scroll_[i].elapsed = 0.0f;
  }
}

// Offsets the panel and header by d units to the right of their resting place. Only x is written;
// heights and shades come from Load.
void CNetRoomUI_ChatLog::PlacePanel(float d) {
  const float xs[6] = {kPanelLeft, kPanelLeft, kPanelFade, kPanelFade, kPanelRight, kPanelRight};
  for (int i = 0; i < 6; ++i) panel_[i].x = (xs[i] + d) / kVirtualScreenWidth;
  header_[0] = kHeaderLeft + d;
  header_[2] = kHeaderLeft + d + kHeaderWidth;
}

void CNetRoomUI_ChatLog::RecountPages() {
  // An empty log still has one page, so the footer reads 1/1; one record more than a full page
  // makes two.
  const int pages = (count_ - 1) / kLinesPerPage + 1;
  page_count_ = static_cast<std::int16_t>(pages < 1 ? 1 : pages);
}

void CNetRoomUI_ChatLog::Open() {
  SetSlide(kSlidingIn);
  // Puts the panel at the start of its slide at once, so it isn't drawn at an old position before
  // the first Animate.
  PlacePanel(kSlideWidth);
  input_ = 0;
  RecountPages();
}

void CNetRoomUI_ChatLog::Close() {
  SetSlide(kSlidingOut);
  PlacePanel(0.0f);
  input_ = 2;
}

void CNetRoomUI_ChatLog::Animate() {
  if (slide_ < 0) return;
  ChatScrollEntry& e = scroll_[slide_];
  PlacePanel(GetScrollValue());
  if (e.duration > 0.0f) {
    e.elapsed += GetFrameStep();
    // The state changes in the same call in which time runs out, so the interpolation never runs
    // past its end value.
    if (e.elapsed >= e.duration) {
      if (slide_ == kSlidingIn)
        SetSlide(kShown);
      else if (slide_ == kSlidingOut)
        SetSlide(kHidden);
    }
  }
}

int CNetRoomUI_ChatLog::Input() {
  if (slide_ < 0) return 0;
  // input_ is 0 while sliding in, 1 while buttons count and 2 once closing. The call that finds
  // the panel fully shown only arms the input; buttons count from the next one.
  if (input_ == 0) {
    if (slide_ == kShown) input_ = 1;
    return 0;
  }
  if (input_ != 1) return 0;
  const ButtonMask pressed = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  if (pressed & (kButtonCircle | kButtonSelect)) {
    Close();
    PlaySeDecide();
  } else if (repeat & kButtonUp) {
    // Pages wrap around at both ends. With a single page the number stays 0 and no sound is
    // played.
    page_ = static_cast<std::int16_t>(page_ <= 0 ? page_count_ - 1 : page_ - 1);
    if (page_count_ >= 2) PlaySeCursor();
  } else if (repeat & kButtonDown) {
    page_ = static_cast<std::int16_t>(page_ >= page_count_ - 1 ? 0 : page_ + 1);
    if (page_count_ >= 2) PlaySeCursor();
  }
  return 0;
}

void CNetRoomUI_ChatLog::Add(const char* name, const char* text, int member, int speaker, int serial, int phrase, int) {
  // A line already held, with the same member, serial, speaker and phrase, is dropped; name and
  // text aren't compared. Once a record has been overwritten it no longer blocks a repeat.
  for (int i = 0; i < count_; ++i) {
    const Record& r = records_[i];
    if (r.member == member && r.serial == serial && r.speaker == speaker && r.phrase == phrase) return;
  }
  Record& r = records_[write_];
  CopyUtf8Cut(r.name, kNameBytes, name);
  CopyCp932Cut(r.text, kTextBytes, text);
  r.member = static_cast<std::uint8_t>(member);
  r.serial = static_cast<std::uint8_t>(serial);
  r.speaker = static_cast<std::int16_t>(speaker);
  r.phrase = static_cast<std::int16_t>(phrase);
  newest_ = write_;
  // At the end of the ring, writing starts over at record 0, so a full log loses its oldest line.
  write_ = static_cast<std::int16_t>(write_ >= kRecords - 1 ? 0 : write_ + 1);
  if (count_ < kRecords) ++count_;
  RecountPages();
}

// Fills out with record indexes, newest first, and returns how many. With 7 records, newest at 6,
// and 3 lines to a page, page 1 gives 3, 2, 1 and page 2 gives just 0.
int CNetRoomUI_ChatLog::PageRecords(int page, int out[kLinesPerPage]) const {
  int first = newest_ - page * kLinesPerPage;
  if (first < 0) first += kRecords;
  int lines = count_ - page * kLinesPerPage;
  if (lines > kLinesPerPage) lines = kLinesPerPage;
  if (lines < 0) lines = 0;
  int at = first;
  for (int i = 0; i < lines; ++i) {
    out[i] = at;
    // Stepping below 0 matters only once the ring is full, when count_ - 1 is its last record;
    // before that the line count ends the loop first.
    at = at - 1 < 0 ? count_ - 1 : at - 1;
  }
  return lines;
}

void CNetRoomUI_ChatLog::Draw(const Mat44&, const Mat44&) {
  if (slide_ < 0) return;
  Set2DDrawState(kBlend2DColor);
  DrawVertices28(panel_, 6, false);
  if (header_texture_) {
    Set2DDrawState(kBlend2DTextured);
    ScreenQuad& q = GetScreenQuad();
    ScreenQuad::SetDepth(q, 0.0f);
    ScreenQuad::SetWhite(q);
    DrawScreenQuad(
        QuadRect{header_[0], header_[1], header_[2], header_[3]},
        QuadTexSource{header_texture_->GetTexture(0), header_uv_[0], header_uv_[1], header_uv_[2], header_uv_[3]});
  }
  const float line = static_cast<float>(GetFontLineHeight()) * kTextScale;
  const float x = kPanelFade + GetScrollValue();
  float y = kHeaderBottom;
  int lines[kLinesPerPage];
  const int n = PageRecords(page_, lines);
  BeginFontText(0);
  SelectWindowsFont(0);
  for (int i = 0; i < n; ++i) {
    const Record& r = records_[lines[i]];
    // The mask keeps the index within the four colours for any member number.
    const float* c = kMemberColours[r.member & 3];
    // UTF-8 never widens to more UTF-16 units than it has bytes, so the name's byte size is
    // enough.
    char16_t wide[kNameBytes];
    net::WidenUtf8(r.name, wide, kNameBytes);
    DrawWindowsFontTextWide(wide, 0, x, y, c[0], c[1], c[2], 1.0f);
    y += line;
    // Only the width is squeezed for long text; the height keeps the common scale, so lines stay
    // evenly tall.
    const float sx = kTextScale * FitTextScale(r.text, kTextScale, kTextLimit);
    DrawUiText(r.text, x, y, 1, 1, 1, 1, sx, kTextScale, 0x80000000u, 0.0f, -64.0f, -64.0f);
    // Moves past the text's own height plus one blank line before the next name.
    y += TextHeight(r.text, 1.0f) * kTextScale + line;
  }
  // The footer stays where it is while the panel slides.
  const char* label = SystemTextByKey("LOG_PAGE", 0);
  char footer[64];
  std::snprintf(footer, sizeof footer, "%s:%d/%d", label ? label : "", page_ + 1, page_count_);
  DrawUiText(footer, 940.0f, 420.0f, 1, 1, 1, 1, kTextScale, kTextScale, 0x80000005u, 0.0f, -64.0f, -64.0f);
}

CNetRoomUI_ChatLog& GetRoomChatLog() {
  static CNetRoomUI_ChatLog log;
  return log;
}
