#pragma once
// The system font: up to ten outline fonts sized to the back buffer, for text
// the bitmap font cannot be trusted to cover (player names, chat, rankings).
// Texts are CP932; positions are on the virtual screen given by the
// configuration's base size; measuring and drawing share one layout.
#include <cstdint>

struct WindowsFontEntry {
  int height;             // in base units
  int weight;             // 400 normal, 600 and above bold
  int italic;             // 0 or 1
  const char* face_name;  // null: "msgothic"
};

struct WindowsFontConfig {
  WindowsFontEntry* entries;
  int count;  // cut to kWindowsFontSlots
  float base_width, base_height;
  int selected;
};

inline constexpr int kWindowsFontSlots = 10;

// The game's own configuration (four gothic fonts on 960 x 544).
WindowsFontConfig& DefaultWindowsFontConfig();

void CreateWindowsFonts(const WindowsFontConfig& config);
// Before and after a device reset; the configuration and selection survive.
void ReleaseWindowsFontObjects();
void RestoreWindowsFonts();
void ReleaseWindowsFonts();

void SelectWindowsFont(int index);
int GetSelectedWindowsFont();
// Flags bits: 0 centre horizontally, 1 align right, 2 centre vertically, 3 align bottom.
void DrawWindowsFontText(const char* text, std::uint32_t flags, float x, float y, float r, float g, float b, float a);
// The same for a UTF-16 text (player names and texts made from them).
void DrawWindowsFontTextWide(const char16_t* text, std::uint32_t flags, float x, float y, float r, float g, float b,
                             float a);
// Back-buffer pixels; (0, 0) without a font of that index (negative: the selected one).
void MeasureWindowsFontText(const char* text, int font_index, int* width, int* height);
void MeasureWindowsFontWidth(const char* text, int font_index, int* width, int* height);
// The same for a UTF-16 text.
void MeasureWindowsFontTextWide(const char16_t* text, int font_index, int* width, int* height);
float GetWindowsFontScale();
std::uint32_t ToD3DColor(float r, float g, float b, float a);

struct WindowsFontRect {
  int left, top, right, bottom;
};
WindowsFontRect ComputeTextRect(const char* text, std::uint32_t flags, float x, float y);
// Cell height in pixels of the font in a slot (0 when empty).
int GetWindowsFontPixelHeight(int slot);
