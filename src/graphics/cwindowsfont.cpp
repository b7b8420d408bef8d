/*
 * Measures and draws text on the screen from a small set of font slots. Narrow text (CP932) and
 * wide text (UTF-16) both become UTF-32 first, then a slot's raster turns the string into a
 * coverage bitmap, which is kept as a texture and drawn as one quad. Positions are given in a
 * configured base size and scaled to the screen, while measured sizes are already in screen
 * pixels. Configuration, rasters, selection and cached textures share one state, so
 * CreateWindowsFonts has to run before measuring or drawing gives a result.
 */
#include "graphics/cwindowsfont.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "platform/font/cp932.h"
#include "platform/font/text_raster.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"

namespace {

constexpr const char* kDefaultFace = "msgothic";

WindowsFontEntry g_default_entries[] = {
    {16, 400, 0, kDefaultFace},
    {18, 400, 0, kDefaultFace},
    {24, 400, 0, kDefaultFace},
    {32, 400, 0, kDefaultFace},
};
WindowsFontConfig g_default_config{g_default_entries, 4, 960.0f, 544.0f, 0};

// One drawn text kept as a texture, so a text shown every frame is rasterised once.
struct CachedText {
  int slot;
  std::u32string text;
  DeviceTexture texture;
  int width, height;
};
constexpr std::size_t kCachedTexts = 32;

struct State {
  WindowsFontEntry entries[kWindowsFontSlots] = {};
  int count = 0;
  float base_width = 960, base_height = 544;
  int selected = 0;
  bool configured = false;
  char face_buffer[128] = {};
  std::unique_ptr<font::TextRaster> slots[kWindowsFontSlots];
  // A deque, because appending at the back and removing at the front leave the other elements at
  // their addresses. The bound texture is recognised by the address of the entry's texture member,
  // so entries must not move.
  std::deque<CachedText> cache;
} g;

// Without a screen size yet, the base size stands in, which makes the scale exactly 1.
int BackBufferWidth() { return GetScreenWidth() > 0 ? GetScreenWidth() : static_cast<int>(g.base_width); }
int BackBufferHeight() { return GetScreenHeight() > 0 ? GetScreenHeight() : static_cast<int>(g.base_height); }

// Every face name maps to the one gothic face installed with the program.
const char* FacePath(const char* /*face*/) { return font::kGothicFacePath; }

bool AnyFont() {
  for (const auto& s : g.slots)
    if (s) return true;
  return false;
}

// The state cache must not keep a texture that goes away.
void ReleaseCached(CachedText& c) {
  // This comes before the release: a later entry could land on the same address, and DrawText32
  // would then take its texture for the one already bound.
  if (GetBoundTexture(0) == &c.texture) InvalidateShaderCaches();
  if (c.texture.texture) ReleaseDeviceTexture(&c.texture);
}

void ClearCache() {
  for (auto& c : g.cache) ReleaseCached(c);
  g.cache.clear();
}

// Expects empty slots, as both callers release the font objects first. A font that fails to open
// just leaves its slot empty, and the drawing and measuring code checks for that.
void CreateSlots() {
  const int bb_h = BackBufferHeight();
  for (int i = 0; i < g.count; ++i) {
    const WindowsFontEntry& e = g.entries[i];
    // Font height follows the screen height and is truncated: a 16 high entry with base height 544
    // on a 1080 line screen gives 31 pixels (31.76).
    const int pixels = static_cast<int>(static_cast<float>(bb_h) / g.base_height * static_cast<float>(e.height));
    auto raster = std::make_unique<font::TextRaster>();
    if (raster->Open(FacePath(e.face_name), pixels, e.weight, e.italic != 0)) g.slots[i] = std::move(raster);
  }
}

// A negative index means the selected slot. The result is null for an empty slot or an index past
// the last one.
font::TextRaster* SlotFont(int index) {
  if (index < 0) index = g.selected;
  if (index >= kWindowsFontSlots) return nullptr;
  return g.slots[index].get();
}

// The texture of a text drawn with a slot: white coverage in alpha, the colour
// comes from the vertices.
CachedText* TextTexture(int slot, const std::u32string& text) {
  // A hit does not move the entry, so eviction goes by age of creation, not by last use.
  for (auto& c : g.cache)
    if (c.slot == slot && c.text == text) return &c;
  // The slot must hold a raster; DrawText32 checks this before calling.
  font::TextRaster* raster = g.slots[slot].get();
  const font::TextBitmap bmp = raster->Render(text);
  gfx::Device* dev = GetRenderDevice();
  // Empty text or a missing device yields no texture. Nothing is cached on this or the later
  // failures, so the next draw tries again.
  if (!dev || bmp.width <= 0 || bmp.height <= 0) return nullptr;
  gfx::Texture* tex = nullptr;
  if (gfx::Failed(dev->CreateTexture(static_cast<std::uint32_t>(bmp.width), static_cast<std::uint32_t>(bmp.height), 1,
                                     0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex)))
    return nullptr;
  gfx::LockedRect lr;
  if (gfx::Failed(tex->LockRect(0, &lr, 0))) {
    tex->Release();
    return nullptr;
  }
  for (int y = 0; y < bmp.height; ++y) {
    // Rows are stepped by the locked pitch, which may be larger than width * 4.
    auto* row = static_cast<std::uint8_t*>(lr.bits) + static_cast<std::size_t>(y) * lr.pitch;
    for (int x = 0; x < bmp.width; ++x) {
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 0xFF;
      row[x * 4 + 3] = bmp.coverage[static_cast<std::size_t>(y) * bmp.width + x];
    }
  }
  tex->UnlockRect(0);
  // The 33rd distinct text pushes out the oldest one, keeping the cache at 32 entries.
  if (g.cache.size() >= kCachedTexts) {
    ReleaseCached(g.cache.front());
    g.cache.pop_front();
  }
  CachedText c{slot, text, {}, bmp.width, bmp.height};
  c.texture.texture = tex;
  c.texture.format = gfx::Format::A8R8G8B8;
  c.texture.address_u = c.texture.address_v = 2;    // clamp
  c.texture.mag_filter = c.texture.min_filter = 1;  // point: pixels map one to one
  if (gfx::Failed(tex->GetSurfaceLevel(0, &c.texture.surface))) c.texture.surface = nullptr;
  g.cache.push_back(std::move(c));
  return &g.cache.back();
}

}  // namespace

WindowsFontConfig& DefaultWindowsFontConfig() { return g_default_config; }

void CreateWindowsFonts(const WindowsFontConfig& config) {
  ReleaseWindowsFonts();
  // One byte less than the buffer is copied; the release above zeroed it, so the name stays
  // terminated.
  std::strncpy(g.face_buffer, kDefaultFace, sizeof g.face_buffer - 1);
  // The clamp keeps every later loop over count inside the slot arrays.
  g.count = config.count < 0 ? 0 : (config.count > kWindowsFontSlots ? kWindowsFontSlots : config.count);
  for (int i = 0; i < g.count; ++i) {
    g.entries[i] = config.entries ? config.entries[i] : WindowsFontEntry{16, 400, 0, nullptr};
    if (!g.entries[i].face_name) g.entries[i].face_name = g.face_buffer;
  }
  // A base size of zero or less is replaced, since the scale computations divide by it.
  g.base_width = config.base_width > 0 ? config.base_width : 960.0f;
  g.base_height = config.base_height > 0 ? config.base_height : 544.0f;
  g.selected = config.selected;
  g.configured = true;
  CreateSlots();
}

void ReleaseWindowsFontObjects() {
  // Cached textures are keyed by slot number only, so they must go together with the rasters;
  // otherwise a rebuilt slot would show text of its former size.
  ClearCache();
  for (auto& s : g.slots) s.reset();
}

// Rebuilds from the configuration kept in the state, so a changed screen height is picked up
// without the caller passing it again.
void RestoreWindowsFonts() {
  if (!g.configured) return;
  ReleaseWindowsFontObjects();
  CreateSlots();
}

void ReleaseWindowsFonts() {
  ReleaseWindowsFontObjects();
  std::memset(g.face_buffer, 0, sizeof g.face_buffer);
}

void SelectWindowsFont(int index) {
  if (!AnyFont()) return;
  SetShaderVariant(0);
  Set2DDrawState(0);
  // An index outside the configured fonts keeps the previous selection, although the draw state
  // has been set by then.
  if (index >= 0 && index < g.count) g.selected = index;
}

int GetSelectedWindowsFont() { return g.selected; }

namespace {
void MeasureText(const std::u32string& text, int font_index, int* width, int* height) {
  int w = 0, h = 0;
  // Without a raster the size is 0 by 0. Either output pointer may be null.
  if (font::TextRaster* raster = SlotFont(font_index)) raster->Measure(text, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

// Code points of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::u32string Utf16ToUtf32(const char16_t* text) {
  std::u32string out;
  for (const char16_t* p = text; *p; ++p) {
    const char32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00));
      ++p;
    } else {
      out.push_back(c >= 0xD800 && c < 0xE000 ? font::kReplacementCodePoint : c);
    }
  }
  return out;
}
}  // namespace

void MeasureWindowsFontText(const char* text, int font_index, int* width, int* height) {
  MeasureText(text ? font::Cp932ToUtf32(text) : std::u32string(), font_index, width, height);
}

void MeasureWindowsFontWidth(const char* text, int font_index, int* width, int* height) {
  MeasureWindowsFontText(text, font_index, width, height);
}

void MeasureWindowsFontTextWide(const char16_t* text, int font_index, int* width, int* height) {
  MeasureText(text ? Utf16ToUtf32(text) : std::u32string(), font_index, width, height);
}

float GetWindowsFontScale() { return static_cast<float>(BackBufferWidth()) / g.base_width; }

std::uint32_t ToD3DColor(float r, float g_, float b, float a) {
  // Truncates, so 0.5 gives 127. The mask wraps instead of clamping, so channels belong in 0 to 1.
  auto channel = [](float v) { return static_cast<std::uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF; };
  return channel(a) << 24 | channel(r) << 16 | channel(g_) << 8 | channel(b);
}

namespace {
WindowsFontRect TextRect(const std::u32string& text, std::uint32_t flags, float x, float y) {
  int x_px = static_cast<int>(static_cast<float>(BackBufferWidth()) / g.base_width * x);
  int y_px = static_cast<int>(static_cast<float>(BackBufferHeight()) / g.base_height * y);
  // With no alignment bits the position is the top left corner, and a fixed 1000 by 1000 box is
  // returned without measuring.
  if ((flags & 0xF) == 0) return {x_px, y_px, x_px + 1000, y_px + 1000};
  int w = 0, h = 0;
  MeasureText(text, -1, &w, &h);
  // Bits 1 and 2 centre or right-align on x, bits 4 and 8 centre or bottom-align on y; the centre
  // bit wins if both are set. A text 101 pixels wide with bit 1 moves left by 50.
  if (flags & 1)
    x_px -= static_cast<int>(w * 0.5f);
  else if (flags & 2)
    x_px -= w;
  if (flags & 4)
    y_px -= static_cast<int>(h * 0.5f);
  else if (flags & 8)
    y_px -= h;
  return {x_px, y_px, x_px + w, y_px + h};
}
}  // namespace

WindowsFontRect ComputeTextRect(const char* text, std::uint32_t flags, float x, float y) {
  return TextRect(text ? font::Cp932ToUtf32(text) : std::u32string(), flags, x, y);
}

int GetWindowsFontPixelHeight(int slot) {
  return slot >= 0 && slot < kWindowsFontSlots && g.slots[slot] ? g.slots[slot]->cell_height() : 0;
}

namespace {
void DrawText32(const std::u32string& text, std::uint32_t flags, float x, float y, float r, float g_, float b,
                float a) {
  if (g.selected < 0 || g.selected >= kWindowsFontSlots) return;
  int slot = g.selected;
  // An empty selected slot falls back to slot 0.
  if (!g.slots[slot]) slot = 0;
  if (!g.slots[slot]) return;
  const WindowsFontRect rect = TextRect(text, flags, x, y);
  CachedText* c = TextTexture(slot, text);
  if (!c) return;
  // Colour as the device would see it: each channel truncated to 8 bits.
  const std::uint32_t argb = ToD3DColor(r, g_, b, a);
  const float cr = ((argb >> 16) & 0xFF) / 255.0f, cg = ((argb >> 8) & 0xFF) / 255.0f, cb = (argb & 0xFF) / 255.0f,
              ca = (argb >> 24) / 255.0f;
  // No clipping: the text keeps its own size whatever the rectangle.
  const float bw = static_cast<float>(BackBufferWidth()), bh = static_cast<float>(BackBufferHeight());
  // Only the rectangle's left and top are used; the extent comes from the cached bitmap. Dividing
  // by the screen size gives coordinates where 1 is the full width or height.
  const float l = rect.left / bw, t = rect.top / bh, rr = (rect.left + c->width) / bw, bb = (rect.top + c->height) / bh;
  const Vertex36 v[4] = {
      {l, t, 0, 0, 0, cr, cg, cb, ca},
      {rr, t, 0, 1, 0, cr, cg, cb, ca},
      {l, bb, 0, 0, 1, cr, cg, cb, ca},
      {rr, bb, 0, 1, 1, cr, cg, cb, ca},
  };
  if (GetBoundTexture(0) != &c->texture) SetTextureCached(&c->texture, 0);
  DrawVertices36(v, 4, true);
}
}  // namespace

void DrawWindowsFontText(const char* text, std::uint32_t flags, float x, float y, float r, float g_, float b, float a) {
  if (text) DrawText32(font::Cp932ToUtf32(text), flags, x, y, r, g_, b, a);
}

void DrawWindowsFontTextWide(const char16_t* text, std::uint32_t flags, float x, float y, float r, float g_, float b,
                             float a) {
  if (text) DrawText32(Utf16ToUtf32(text), flags, x, y, r, g_, b, a);
}
