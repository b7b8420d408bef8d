/*
 * Plays a small framed window through its in, loop and out motions and prints one line of text in
 * it. Text is converted to UTF-16 when it is set and kept in a fixed buffer. Open and Close start
 * motions; Tick advances them and drops open_ once the out motion has ended, so a close completes
 * only while the owner keeps calling Tick.
 */
#include "net/net_message_window.h"

#include <string>

#include "core/timer.h"
#include "graphics/cwindowsfont.h"
#include "net/net_members.h"
#include "platform/font/cp932.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace net {

namespace {
constexpr MemoryRegionId kWindowRegion = 2;
constexpr int kFontIndex = 2;
constexpr std::uint32_t kTextAlign = 5;  // centred both ways
}  // namespace

void CNetMessageWindow::Init() {
  CMenuBaseUi::Init();
  text_[0] = 0;
  kind_ = kStandard;
  open_ = false;
  background_.Init();
}

void CNetMessageWindow::Release() {
  CMenuBaseUi::Release();
  background_.Release();
  open_ = false;
}

const LayoutMotionEntry* CNetMessageWindow::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

void CNetMessageWindow::LoadLayout(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  SetMemRegion(kWindowRegion);
  background_.SetMemRegion(kWindowRegion);
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
  background_.Load(cat, "CUI_BLACK");
}

void CNetMessageWindow::LoadDefault() { LoadLayout(GetCommonUiAssetAlt(), "NOTIFY_WIN_A"); }

void CNetMessageWindow::SetText(const char* utf8) { WidenUtf8(utf8, text_, kTextChars + 1); }

namespace {
// Appends a Shift-JIS text after the first `n` units, up to `limit` in all.
void AppendCp932(char16_t* out, int n, int limit, const char* cp932) {
  for (char32_t c : font::Cp932ToUtf32(cp932 ? cp932 : "")) {
    // Shift-JIS holds nothing beyond the basic plane: one unit a character.
    if (n >= limit) break;
    out[n++] = c < 0x10000 ? static_cast<char16_t>(c) : static_cast<char16_t>(font::kReplacementCodePoint);
  }
  // Callers keep limit at or below kTextChars, so even a full line of 255 units puts the
  // terminator on the last element of text_.
  out[n] = 0;
}
}  // namespace

void CNetMessageWindow::SetGameText(const char* cp932) { AppendCp932(text_, 0, kTextChars, cp932); }

void CNetMessageWindow::SetNameAndGameText(const char* utf8_name, const char* cp932, int max_chars) {
  const int limit = max_chars < 0 ? 0 : (max_chars > kTextChars ? kTextChars : max_chars);
  // WidenUtf8 counts its terminator, so one less is the index where the game text goes on. With
  // max_chars 10 and a name of 4 units it returns 5, n is 4, and up to 6 characters follow.
  const int n = WidenUtf8(utf8_name, text_, limit + 1) - 1;
  AppendCp932(text_, n < 0 ? 0 : n, limit, cp932);
}

void CNetMessageWindow::Open() {
  if (open_) return;
  open_ = true;
  PlayMotion(0, kUiMotionIn, 1.0f, -1);
  background_.Show();
}

void CNetMessageWindow::Close() {
  // open_ stays true while the out motion plays; a second call is ignored so that the motion does
  // not start over.
  if (GetCurrentMotion() < 0 || IsMotion(kUiMotionOut) || !open_) return;
  PlayMotion(0, kUiMotionOut, 1.0f, -1);
  background_.Hide();
}

void CNetMessageWindow::Reset() {
  // Drops the window at once, with no out motion, so IsOpen is false right after this call.
  open_ = false;
  ClearMotionState();
  background_.Hide();
}

void CNetMessageWindow::Tick() {
  if (!open_) return;
  if (IsMotionDone() && IsMotion(kUiMotionOut)) open_ = false;
  position_.x = kind_ == kNotice ? kNoticeOffsetX : 0.0f;
  // The button mark shows only on windows the player closes.
  SetPartScale("j_b", kind_ == kNotice ? 0.0f : 1.0f);
  const float dt = GetFrameStep();
  Animate();
  Update(dt);
  background_.Tick(dt);
}

bool CNetMessageWindow::TextPosition(float* x, float* y) const {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 at;
  if (!GetPartPosition(at, "font_01")) return false;
  // The part's position already follows the window's (notice) offset.
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, Vec4(at.x, at.y, at.z, 1.0f), view, proj)) return false;
  *x = pixel.x;
  *y = pixel.y;
  return true;
}

void CNetMessageWindow::DrawText() {
  if (!open_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Draw(view, proj);
  float x = 0, y = 0;
  if (!TextVisible() || !TextPosition(&x, &y)) return;
  SelectWindowsFont(kFontIndex);
  // The dark copy is drawn first, offset by 2 in x and y, so that the white text lies over its
  // shadow.
  DrawWindowsFontTextWide(text_, kTextAlign, x + 2.0f, y + 2.0f, 0.1f, 0.1f, 0.1f, 1.0f);
  DrawWindowsFontTextWide(text_, kTextAlign, x, y, 1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace net
