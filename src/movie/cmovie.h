#pragma once
// The movie player: the logo, opening and ending movies play as a frame task
// started by the scene that wants them. The movie is decoded on a thread of its
// own; its latest picture is drawn over the game target, so presenting goes on
// as usual; its sound goes through the mixer at the movie volume. A movie can be
// skipped with START, cross or a click once its skip delay has passed, pauses
// while the game window is inactive, and signals its parent when it ends.
#include <cstdint>

#include "core/name_hash.h"

class CTask;

// Groups of the asset directory that hold movies (the task's first word).
enum MovieGroup : std::int32_t { kMovieGroupOpening = 0, kMovieGroupEnding = 1, kMovieGroupLogo = 2 };

// The movie volume setting (0..100) in hundredths of a decibel: -10000 for 0,
// else 3700 x setting / 100 - 4000 (full volume -300).
std::int32_t MovieVolumeUnits(int setting);
// Hundredths of a decibel as a linear gain.
float MovieVolumeGain(std::int32_t units);

// The asset path of a movie (group, "MOVIE", key) converted from Shift-JIS for the
// file system; false (logged) when there is no entry or the path does not fit.
bool FindMoviePath(MovieGroup group, NameKey key, char* out, int capacity);

// The player object: one movie at a time.
class CMovie {
 public:
  // Starts the decoding of a file; false (logged) when it does not open.
  bool Open(const char* path, float gain);
  bool Play();
  void Stop();
  // Ends the movie when the clock has passed its end.
  void Poll();
  bool IsFinished() const { return playing_ == 0; }
  // Moves the movie clock on by `frames` frame steps at the target rate.
  void Advance(float frames);
  void SetPaused(bool paused);
  void Release();
  int FramesShown() const;

 private:
  std::int32_t playing_ = 0;
};
CMovie& GetMovie();

// One movie task's run: the states of the task, one step per frame.
struct MovieRun {
  std::int32_t state = 0;
  MovieGroup group = kMovieGroupOpening;
  NameKey key = 0;
  bool skippable = true;
  float skipDelay = 0.0f;
  float elapsed = 0.0f;
};
// Advances a run by one frame with the frame's input (START 0x2, cross 0x400) and
// step; answers true when the run has ended and the parent is to be signalled.
bool StepMovieRun(MovieRun& run, std::uint32_t input, float frameStep);

// The task callback the movie starters use; the task's words are the group, the
// key, the no-skip word and the skip delay in frames.
std::int32_t StartMovieTask(CTask* task);
CTask* StartMovie(CTask* parent, MovieGroup group, NameKey key, std::int32_t noSkip, std::int32_t skipDelay);

// Nothing to set up: the platform layer needs no per-thread initialisation.
void InitComAndLocale();
// Whether the game window is active (1) or not (0): a playing movie pauses while it is not.
void SetMovieWindowActive(std::uint8_t active);
bool IsMovieWindowActive();
// Draws the movie's latest picture over the game target (the task's draw).
void DrawMovieFrame();
// The picture's texture is released (the device's shutdown, tests).
void ReleaseMovieScreen();
