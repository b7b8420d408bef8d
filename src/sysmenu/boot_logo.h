#pragma once
// The logo scene (scene 2): plays the entries of the "STEP" table of the "LOGO"
// cat in order, each a logo picture (faded in, held, faded out over the whole
// screen) or a logo movie, then signals the scene manager.
#include <cstddef>
#include <cstdint>

class CTask;

// One entry of the "STEP" table (file layout, little-endian). The table is an
// int32 count followed by `count` entries.
struct LogoStep {
  std::int32_t kind;     // 0 picture, anything else a movie
  std::int32_t name;     // name key of the picture's ("LOGO", "TEXTURE", name) entry
  std::int32_t skip;     // 1: the player may cut the entry short
  std::int32_t seconds;  // how long the entry is held
};
static_assert(sizeof(LogoStep) == 16);

// The entries of a table of `size` bytes: their count, with *entries at the
// first one, or -1 (logged, naming the table) when the count does not fit.
int ReadLogoStepTable(const void* table, std::size_t size, const LogoStep** entries);

// Update pass 2 of the logo scene; the scene manager creates it with the scene
// parameters.
int32_t LogoSceneMain(CTask* task);
// The logo picture task: parameter words name key, skip word (0 lets the player
// skip), hold frames. Signals its parent when the picture has faded out.
CTask* StartLogoPicture(CTask* parent, int32_t name, int32_t skip_word, int32_t hold_frames);
int32_t LogoPictureMain(CTask* task);

// Texture coordinates of the picture's lower right corner: a 512-high image is
// drawn whole; any other holds the 960 x 544 screen in its upper left corner
// of 1024 x 1024.
struct LogoTexCoords {
  float u, v;
};
LogoTexCoords LogoPictureTexCoords(int height);

// The fade of one picture, one step per frame (the picture task's steps 3-7):
// 3 set up, 4 fade in, 5 hold, 6 fade out, 7 done. An allowed skip ends the
// current phase at once.
struct LogoFade {
  int phase = 3;
  float alpha = 0.0f;
  float timer = 0.0f;
  float fade = 1.0f;  // frames
  float hold = 0.0f;  // frames
  bool skip_allowed = false;
  bool visible = false;
};
void StepLogoFade(LogoFade* fade, float frame_step, float target_fps, bool skip_requested);

// What the picture's draw pass would show: visible, and the picture's height
// (0 when no picture is loaded).
bool IsLogoPictureVisible();
int LogoPictureHeight();
// Whether the picture task has queued its picture and waits for the read.
bool IsLogoPictureBeingRead();

// Whether the player asks to skip this frame: START or cross newly pressed, or
// the left mouse button released.
bool LogoSkipRequested(std::uint32_t pad_trigger, std::int32_t mouse_left_state);
