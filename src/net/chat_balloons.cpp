/*
 * Keeps three balloon slots that Show fills in rotation and Update moves through sliding in,
 * resting and sliding out. Update also measures each balloon's text into rows_, which Draw uses to
 * stretch and push the strips, so Update has to run before Draw in a frame. Init must come before
 * Load, because it clears the phase table that Load fills; with zero durations a balloon would
 * never leave phase 0. The ActChat display checks incoming phrase numbers, looks up the line and
 * passes it to the set.
 */
#include "net/chat_balloons.h"

#include <cstring>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/system_record.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/cwindowsfont.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "net/net_members.h"
#include "net/room_chat_log.h"
#include "ui/ui_text.h"

namespace {

constexpr int kStripPicture = 15;
constexpr int kIconPicture = 12;
constexpr int kIconColumns = 14;
constexpr float kStripW = 188.0f, kStripH = 376.0f;
constexpr float kColourRow = 25.0f / kStripH;

// Row 0's rectangles and the pictures' UV rectangles, by quad.
constexpr ChatBalloon::Rect kRowRects[ChatBalloon::kQuads] = {
    {0, 35, 212, 54}, {212, 35, 262, 54}, {0, 11, 212, 35}, {212, 11, 262, 35}, {-6, 4, 42, 36}};
// The body quads sample a sliver one unit wide (x 1 to 2 of 188), so they can be stretched to any
// width without distorting the picture.
constexpr ChatBalloon::Rect kUvRects[ChatBalloon::kQuads] = {{1 / kStripW, 0, 2 / kStripW, 19 / kStripH},
                                                             {1 / kStripW, 0, 60 / kStripW, 19 / kStripH},
                                                             {1 / kStripW, 23 / kStripH, 2 / kStripW, 24 / kStripH},
                                                             {1 / kStripW, 23 / kStripH, 60 / kStripW, 24 / kStripH},
                                                             {0, 0, 1.0f / kIconColumns, 1.0f / 3.0f}};

// Moves a quad's row 0 rectangle down by 52 per row: the icon's y 4 to 36 becomes 108 to 140 in
// row 2.
ChatBalloon::Rect RowRect(int quad, int row) {
  ChatBalloon::Rect r = kRowRects[quad];
  r.y0 += ChatBalloonSet::kRowHeight * static_cast<float>(row);
  r.y1 += ChatBalloonSet::kRowHeight * static_cast<float>(row);
  return r;
}

}  // namespace

void ChatBalloonSet::Init() {
  Clear();
  for (int i = 0; i < kBalloons; ++i)
    for (int q = 0; q < ChatBalloon::kQuads; ++q) balloons_[i].rect[q] = RowRect(q, i);
}

void ChatBalloonSet::Exit() { Clear(); }

void ChatBalloonSet::Clear() {
  for (ChatBalloon& b : balloons_) {
    b.active = false;
    // Phase -1 marks a free slot, which Update neither moves nor counts.
    b.phase = -1;
    b.name[0] = '\0';
    b.text = nullptr;
  }
  active_count_ = 0;
  next_ = 0;
  for (RowEntry& r : rows_) r = RowEntry{};
  for (PhaseEntry& p : phases_) p = PhaseEntry{};
}

void ChatBalloonSet::Load(const CTexture* set) {
  const DeviceTexture* strip = set ? set->GetTexture(kStripPicture) : nullptr;
  const DeviceTexture* icons = set ? set->GetTexture(kIconPicture) : nullptr;
  for (ChatBalloon& b : balloons_) {
    for (int q = 0; q < ChatBalloon::kQuads; ++q) {
      b.texture[q] = q == ChatBalloon::kIcon ? icons : strip;
      b.uv[q] = kUvRects[q];
    }
    b.phase = -1;
  }
  // Phase 0 slides in from 256 to the left, phase 1 rests and phase 2 slides back out. The zero
  // duration of phase 1 means that display_time, not phase_time, ends it.
  phases_[0] = PhaseEntry{-256.0f, 0.0f, 0.0f, 0.0f, kSlideFrames};
  phases_[1] = PhaseEntry{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  phases_[2] = PhaseEntry{0.0f, 0.0f, -256.0f, 0.0f, kSlideFrames};
}

// Rebuilds the rectangles from the row's base position each time, so offsets never add up and a
// changed row takes effect at the next call. In phase 0 a t of 0.5 gives dx = -128. Phases outside
// 0 to 2 use the resting entry.
void ChatBalloonSet::Layout(float t, int slot) {
  if (slot < 0 || slot >= kBalloons) return;
  ChatBalloon& b = balloons_[slot];
  const PhaseEntry& e = phases_[b.phase >= 0 && b.phase <= 2 ? b.phase : 1];
  const float dx = e.x0 + (e.x1 - e.x0) * t;
  const float dy = e.y0 + (e.y1 - e.y0) * t;
  for (int q = 0; q < ChatBalloon::kQuads; ++q) {
    ChatBalloon::Rect r = RowRect(q, b.row);
    b.rect[q] = ChatBalloon::Rect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
  }
}

// Offsets the fixed base UVs rather than the current ones, so a reused slot does not inherit its
// last colour. Only the upper strip, behind the name, is coloured.
void ChatBalloonSet::SetColour(ChatBalloon& b, float du, float dv) {
  for (int q : {ChatBalloon::kUpperBody, ChatBalloon::kUpperEnd}) {
    const ChatBalloon::Rect& base = kUvRects[q];
    b.uv[q] = ChatBalloon::Rect{base.x0 + du, base.y0 + dv, base.x1 + du, base.y1 + dv};
  }
}

void ChatBalloonSet::Show(int colour, const char* name, const char* text, int icon) {
  const int slot = next_;
  ChatBalloon& b = balloons_[slot];
  b.phase_time = 0.0f;
  b.row = 0;
  // A row counts the balloons shown since this one. The slot rotation reuses a slot at the third
  // later Show, so an active row stays within 0 to 2.
  for (int i = 0; i < kBalloons; ++i)
    if (i != slot && balloons_[i].active) ++balloons_[i].row;
  b.phase = 0;
  b.active = true;
  Layout(0.0f, slot);
  if (icon < 0) {
    b.icon = false;
  } else {
    b.icon = true;
    const int column = icon < 14 ? icon : icon < 28 ? icon - 14 : icon - 28;
    const int line = icon < 14 ? 0 : icon < 28 ? 1 : 2;
    const float u = static_cast<float>(column) / kIconColumns, v = static_cast<float>(line) / 3.0f;
    b.uv[ChatBalloon::kIcon] = ChatBalloon::Rect{u, v, u + 1.0f / kIconColumns, v + 1.0f / 3.0f};
  }
  // The colour number picks a column 62 units apart and a row 25 units high: colour 17 gives du =
  // 124 / 188 and dv = 25 / 376.
  if (colour >= 16)
    SetColour(b, 124.0f / kStripW, static_cast<float>(colour - 16) * kColourRow);
  else if (colour >= 14)
    SetColour(b, 62.0f / kStripW, static_cast<float>(colour - 14) * kColourRow);
  else
    SetColour(b, 0.0f, static_cast<float>(colour) * kColourRow);
  CopyUtf8Cut(b.name, sizeof b.name, name);
  // Only the pointer is kept, so the text must outlive the balloon; the name goes into the
  // balloon's own buffer.
  b.text = text;
  b.display_time = kShowFrames;
  next_ = next_ >= kBalloons - 1 ? 0 : next_ + 1;
}

void ChatBalloonSet::ShowVoiceLine(const char* name, const char* text, int character) {
  if (GetShowChatText() == 0) return;
  // Show advances next_, so the slot has to be read first to recolour the right balloon
  // afterwards.
  const int slot = next_;
  Show(0, name, text, character);
  ChatBalloon& b = balloons_[slot];
  if (character >= 28) {
    SetColour(b, 62.0f / kStripW, static_cast<float>(character - 28) * kColourRow);
  } else {
    const int n = character >= 14 ? character - 14 : character;
    SetColour(b, 0.0f, static_cast<float>(n) * kColourRow);
  }
}

// Starts the slide at t = 0, where phase 2 has no offset, so the balloon leaves from its resting
// place without a jump.
void ChatBalloonSet::StartHide(int slot) {
  if (slot < 0 || slot >= kBalloons) return;
  ChatBalloon& b = balloons_[slot];
  b.phase = 2;
  b.phase_time = 0.0f;
  b.active = true;
  Layout(0.0f, slot);
}

// Works in two passes: the first moves and measures every balloon, the second adds up the pushes,
// which need all the row heights to be known.
void ChatBalloonSet::Update() {
  const float step = GetFrameStep();
  active_count_ = 0;
  for (RowEntry& r : rows_) r = RowEntry{};
  for (int i = 0; i < kBalloons; ++i) {
    ChatBalloon& b = balloons_[i];
    if (b.phase >= 0) {
      ++active_count_;
      const PhaseEntry& e = phases_[b.phase <= 2 ? b.phase : 1];
      // The duration test avoids dividing by zero in the resting phase. With a step of 1 a slide
      // runs through t = 0, 1/6 and so on to 5/6 before its phase changes.
      const float t = b.phase_time > 0.0f && e.duration > 0.0f ? b.phase_time / e.duration : 0.0f;
      Layout(t, i);
      if (e.duration > 0.0f) {
        b.phase_time += step;
        if (b.phase_time >= e.duration) {
          if (b.phase == 0) {
            b.phase = 1;
          } else if (b.phase == 2) {
            b.phase = -1;
            b.active = false;
          }
        }
      }
    }
    // The display time runs only while resting, so the slides do not shorten it. The update that
    // ends the slide-in already takes off one step.
    if (b.phase == 1) {
      b.display_time -= step;
      if (b.display_time <= 0.0f) {
        StartHide(i);
        b.display_time = 0.0f;
      }
    }
    if (!b.active || !b.text || b.row < 0 || b.row >= kBalloons) continue;
    RowEntry& row = rows_[b.row];
    row.used = true;
    // The longest of at most three lines widens the body; each break makes
    // the lower strip taller.
    int breaks = 0, longest = 0, piece = 0;
    for (const char* p = b.text; *p; ++p) {
      // A third line break is counted as an ordinary character, which keeps the height at three
      // lines.
      if (*p == '\n' && breaks < 2) {
        ++breaks;
        if (piece > longest) longest = piece;
        piece = 0;
      } else {
        ++piece;
      }
    }
    if (piece > longest) longest = piece;
    // Width is counted in pairs of bytes, and 17 pairs fit the plain strip. A longest line of 40
    // bytes gives e = 20 and widens it by 3 x 13.77 = 41.31.
    const int e = longest / 2;
    if (e > 17) row.extra_width = static_cast<float>(e - 17) * kWidthPerByte;
    row.extra_height = static_cast<float>(breaks) * kLineHeight;
    char16_t wide[80];
    net::WidenUtf8(b.name, wide, 80);
    int w = 0, h = 0;
    MeasureWindowsFontTextWide(wide, 1, &w, &h);
    const float scale = GetWindowsFontScale();
    // The measured name is divided by the font scale before comparing it with the 187.92 that
    // fits; the wider need of name and text wins.
    const float name_extra = (scale > 0.0f ? static_cast<float>(w) / scale : 0.0f) - kNameBase;
    if (name_extra > row.extra_width) row.extra_width = name_extra;
  }
  for (int i = 0; i < kBalloons; ++i) {
    const ChatBalloon& b = balloons_[i];
    const int s = b.row;
    if (s <= 0 || s >= kBalloons || !rows_[s].used) continue;
    // The push is the extra height of the other active balloons at or above this row. With two
    // breaks in row 0 and one in row 1, row 2 moves down by 32.64 + 16.32 = 48.96.
    float push = 0.0f;
    for (int k = 0; k < kBalloons; ++k) {
      const ChatBalloon& o = balloons_[k];
      if (k == i || !o.active || o.row > s || o.row < 0 || o.row >= kBalloons) continue;
      push += rows_[o.row].extra_height;
    }
    rows_[s].push = push;
  }
}

void ChatBalloonSet::Draw() {
  ScreenQuad& q = GetScreenQuad();
  ScreenQuad::SetDepth(q, 0.0f);
  ScreenQuad::SetWhite(q);
  ScreenQuad::SetDefaultUV(q);
  ScreenQuad::SetAlpha(q, 1.0f);
  for (const ChatBalloon& b : balloons_) {
    if (!b.active || b.row < 0 || b.row >= kBalloons) continue;
    const RowEntry& row = rows_[b.row];
    const float W = row.extra_width, H = row.extra_height, P = row.push;
    Set2DDrawState(kBlend2DTextured);
    auto quad = [&](int n, const QuadRect& r) {
      const ChatBalloon::Rect& uv = b.uv[n];
      DrawScreenQuad(r, QuadTexSource{b.texture[n], uv.x0, uv.y0, uv.x1, uv.y1});
    };
    const ChatBalloon::Rect* r = b.rect;
    using Q = ChatBalloon;
    // The lower strip goes first and starts 0.9 higher, so the upper strip drawn after it covers
    // the joint. Bodies stretch by W while the end pieces only shift by it.
    quad(Q::kLowerBody,
         {r[Q::kLowerBody].x0, r[Q::kLowerBody].y0 + P - 0.9f, r[Q::kLowerBody].x1 + W, r[Q::kLowerBody].y1 + H + P});
    quad(Q::kLowerEnd,
         {r[Q::kLowerEnd].x0 + W, r[Q::kLowerEnd].y0 + P - 0.9f, r[Q::kLowerEnd].x1 + W, r[Q::kLowerEnd].y1 + H + P});
    quad(Q::kUpperBody,
         {r[Q::kUpperBody].x0, r[Q::kUpperBody].y0 + P, r[Q::kUpperBody].x1 + W, r[Q::kUpperBody].y1 + P});
    quad(Q::kUpperEnd,
         {r[Q::kUpperEnd].x0 + W, r[Q::kUpperEnd].y0 + P, r[Q::kUpperEnd].x1 + W, r[Q::kUpperEnd].y1 + P});
    if (b.icon) quad(Q::kIcon, {r[Q::kIcon].x0, r[Q::kIcon].y0 + P, r[Q::kIcon].x1, r[Q::kIcon].y1 + P});
    BeginFontText(0);
    DrawUiText(b.text, r[Q::kLowerBody].x0 + 3.0f, r[Q::kLowerBody].y0 + P, 1, 1, 1, 1, 0.51f, 0.51f, 0x80000000u, 0.0f,
               -64.0f, -64.0f);
    SelectWindowsFont(1);
    char16_t wide[80];
    net::WidenUtf8(b.name, wide, 80);
    DrawWindowsFontTextWide(wide, 4, r[Q::kUpperBody].x0 + 40.0f, r[Q::kUpperBody].y0 + 13.0f + P, 1, 1, 1, 1);
  }
}

ChatBalloonSet& GetChatBalloonSet() {
  static ChatBalloonSet set;
  return set;
}

namespace ActChat {

void CActUI_ChatMulti::Draw(const Mat44&, const Mat44&) {
  if (set_) set_->Draw();
}

void* CActUI_ChatMulti::Step() {
  if (set_) set_->Update();
  return nullptr;
}

namespace {
// A peer's message names its phrase set and phrase; only the 28 sets of 120
// phrases have lines, and a message outside them shows nothing.
bool KnownPhrase(int speaker, int phrase) {
  // A negative index means that the speaker or phrase is out of range; it is stopped here, before
  // any line lookup or icon choice.
  if (ChatSpokenTextIndex(speaker, phrase) >= 0) return true;
  LOG_WARN("chat", "a message of phrase set %d, phrase %d is not shown", speaker, phrase);
  return false;
}
}  // namespace

// The passed text is ignored: the line comes from the local table by speaker and phrase. Member
// slots 0 to 3 become colours 16 to 19.
void CActUI_ChatMulti::Show(const char* name, const char*, int member, int speaker, int, int phrase, int) {
  if (!set_ || !KnownPhrase(speaker, phrase)) return;
  if (member < 0 || member >= kChatMemberSlots) {
    LOG_WARN("chat", "a message of member slot %d is not shown", member);
    return;
  }
  // Chat takes the strips' fourth column, one colour per member slot.
  set_->Show(member + 16, name, ChatSpokenLine(speaker, phrase), speaker);
}

// Unlike Show, this path obeys the chat text option, which ShowVoiceLine tests.
void CActUI_ChatMulti::ShowLine(const char* name, const char*, int speaker, int, int phrase, int) {
  if (set_ && KnownPhrase(speaker, phrase)) set_->ShowVoiceLine(name, ChatSpokenLine(speaker, phrase), speaker);
}

CActUI_ChatMulti& GetQuestChatDisplay() {
  static CActUI_ChatMulti display;
  return display;
}

}  // namespace ActChat
