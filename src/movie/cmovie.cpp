/*
 * Plays a movie as a task. The task's main function walks StepMovieRun through finding, opening
 * and playing the file, and each step advances the playback, which hands its decoded picture to
 * g_picture. The draw function uploads a new picture into a texture and draws it over the whole
 * virtual screen; the exit function frees both. g_mutex guards the playback and picture,
 * g_screen_mutex the texture. Drawing takes g_mutex while holding g_screen_mutex, so taking them
 * in the opposite order could deadlock.
 */
#include "movie/cmovie.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "asset/asset_directory.h"
#include "base/log.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "input/mouse.h"
#include "platform/gfx/device.h"
#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_path.h"
#include "system/csystem.h"

namespace {

constexpr std::uint32_t kSkipButtons = 0x2 | 0x400;  // START, cross
constexpr int kMovieVolumeMin = -4000, kMovieVolumeMax = -300;

std::atomic<std::uint8_t> g_window_active{1};

// The playback and the picture it last handed out; the frame threads reach it
// from the task's update and its draw.
std::mutex g_mutex;
std::unique_ptr<movie::MoviePlayback> g_playback;
std::vector<std::uint8_t> g_picture;
bool g_picture_new = false;
int g_picture_width = 0, g_picture_height = 0;

// The texture the picture is drawn from, made on the drawing thread.
std::mutex g_screen_mutex;
DeviceTexture g_screen;
// Set when the texture went away outside the drawing thread: the draw's state
// cache may still name it.
bool g_screen_stale = false;

CMovie g_movie;

// These names are hashed for the asset lookup as well as logged, so changing one changes which
// entries are found.
const char* GroupName(MovieGroup group) {
  switch (group) {
    case kMovieGroupOpening: return "OPENING";
    case kMovieGroupEnding: return "ENDING";
    case kMovieGroupLogo: return "LOGO";
  }
  return "";
}

}  // namespace

// Maps the setting linearly: 100 gives -300, 50 gives -2150, and 0 or less gives -10000, which
// MovieVolumeGain turns into silence. There is no upper clamp.
std::int32_t MovieVolumeUnits(int setting) {
  const float r = static_cast<float>(setting) / 100.0f;
  if (r <= 0.0f) return -10000;
  return static_cast<std::int32_t>(static_cast<float>(kMovieVolumeMax - kMovieVolumeMin) * r + kMovieVolumeMin);
}

// The units are hundredths of a decibel, so dividing by 2000 gives the exponent for an amplitude:
// -300 becomes 10^-0.15, about 0.71.
float MovieVolumeGain(std::int32_t units) { return units <= -10000 ? 0.0f : std::pow(10.0f, units / 2000.0f); }

bool FindMoviePath(MovieGroup group, NameKey key, char* out, int capacity) {
  const AssetDirEntry* entry = FindAssetEntry(NameHash(GroupName(group)), NameHash("MOVIE"), key, 0, 0);
  if (!entry) {
    LOG_ERROR("movie", "no movie %08x in group %s", key, GroupName(group));
    return false;
  }
  if (!movie::ConvertMoviePath(entry->fullPath, out, capacity)) {
    LOG_ERROR("movie", "the path of movie %08x in group %s is refused", key, GroupName(group));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the player object

bool CMovie::Open(const char* path, float gain) {
  // The previous movie goes first, so a failed start leaves none open. Start runs outside the
  // lock, so the drawing thread doesn't wait for it.
  Release();
  auto playback = movie::MoviePlayback::Start(path, gain);
  if (!playback) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_picture_width = playback->info().width;
  g_picture_height = playback->info().height;
  g_playback = std::move(playback);
  return true;
}

bool CMovie::Play() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_playback) return false;
  // A movie begun while the window is inactive starts paused; SetMovieWindowActive resumes it.
  g_playback->SetPaused(g_window_active.load() == 0);
  playing_ = 1;
  return true;
}

void CMovie::Stop() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only pauses; the playback stays allocated until Release.
  if (g_playback) g_playback->SetPaused(true);
  playing_ = 0;
}

void CMovie::Poll() {
  if (!playing_) return;
  // The result is carried out of the locked block because Release locks g_mutex itself, and a
  // std::mutex must not be locked twice by one thread.
  bool ended;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ended = !g_playback || g_playback->Finished();
  }
  if (ended) {
    Release();
    playing_ = 0;
  }
}

void CMovie::Advance(float frames) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_playback || !playing_) return;
  const float fps = GetTargetFpsF();
  // Converts frames to seconds: 2 frames at 30 fps advance about 0.067 s. A rate of 0 or less
  // falls back to 60.
  g_playback->Advance(static_cast<double>(frames) / (fps > 0.0f ? fps : 60.0f));
  if (g_playback->TakeFrame(&g_picture)) g_picture_new = true;
}

void CMovie::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_playback) g_playback->SetPaused(paused);
}

void CMovie::Release() {
  // The playback is moved out under the lock but destroyed when the function returns, so its
  // teardown doesn't block the other threads. Clearing the flag keeps a leftover picture from
  // being uploaded.
  std::unique_ptr<movie::MoviePlayback> old;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    old = std::move(g_playback);
    g_picture_new = false;
  }
  playing_ = 0;
}

int CMovie::FramesShown() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_playback ? g_playback->framesShown() : 0;
}

CMovie& GetMovie() { return g_movie; }

// ---------------------------------------------------------------- the task

bool StepMovieRun(MovieRun& run, std::uint32_t input, float frameStep) {
  // Handles one state per call, in the order 0, 3, 4, 5, 8. True comes only from a call that
  // begins in state 8, so the caller learns of the end one step after it is reached.
  switch (run.state) {
    case 0:
      // The picture goes into the game target, so no screen type needs a
      // display change first.
      run.state = 3;
      break;
    case 3: {
      // The file isn't opened until the window is active; until then the state stays at 3.
      if (g_window_active.load() != 1) break;
      run.elapsed = 0.0f;
      const int setting = GetMovieVolumeSetting();
      char path[movie::kMoviePathCapacity];
      if (!FindMoviePath(run.group, run.key, path, sizeof path) ||
          !GetMovie().Open(path, MovieVolumeGain(MovieVolumeUnits(setting)))) {
        // Nothing to play: the task ends cleanly.
        run.state = 8;
        break;
      }
      run.state = 4;
      break;
    }
    case 4:
      GetMovie().Play();
      run.state = 5;
      break;
    case 5: {
      run.elapsed += frameStep;
      GetMovie().Advance(frameStep);
      // Elapsed time is counted in frames and only while in this state. With a step of 1 and a
      // delay of 30, a button is accepted from the 30th call on; earlier presses are ignored, not
      // remembered.
      const bool skip = run.elapsed >= run.skipDelay && run.skippable && (input & kSkipButtons) != 0;
      if (skip) GetMovie().Stop();
      if (skip || GetMovie().IsFinished()) {
        GetMovie().Release();
        run.state = 8;
        break;
      }
      GetMovie().Poll();
      break;
    }
    case 8: return true;
    default: run.state = 8; break;
  }
  return false;
}

namespace {

// The run lives inside the task's own parameter bytes, which is why its size is checked below.
MovieRun* RunOf(CTask* task) { return static_cast<MovieRun*>(task->GetParams()); }
static_assert(sizeof(MovieRun) <= kTaskParamBytes);

std::int32_t MovieTaskMain(CTask* task) {
  MovieRun& run = *RunOf(task);
  std::uint32_t input = static_cast<std::uint32_t>(GetPadTrigger());
  // A click on the active window counts as cross.
  if (g_window_active.load() == 1 && MouseLeftState() == 3) input |= 0x400;
  if (StepMovieRun(run, input, GetFrameStep())) {
    task->SignalParent(1);
    task->Kill();
  }
  return 0;
}

std::int32_t MovieTaskDraw(CTask*) {
  DrawMovieFrame();
  return 0;
}

std::int32_t MovieTaskExit(CTask*) {
  GetMovie().Release();
  ReleaseMovieScreen();
  return 0;
}

}  // namespace

std::int32_t StartMovieTask(CTask* task) {
  const auto group = static_cast<MovieGroup>(task->GetParamWord(0));
  const auto key = static_cast<NameKey>(task->GetParamWord(1));
  // All four words are read before the MovieRun is constructed, because it is placed over the same
  // bytes.
  const std::int32_t noSkip = task->GetParamWord(2), delay = task->GetParamWord(3);
  MovieRun* run = new (task->GetParams()) MovieRun();
  run->group = group;
  run->key = key;
  run->skippable = noSkip == 0;
  run->skipDelay = static_cast<float>(delay);
  task->SetMain(MovieTaskMain)->SetDraw(MovieTaskDraw)->SetExit(MovieTaskExit);
  // Performs the first step at once instead of waiting for the next update.
  return MovieTaskMain(task);
}

CTask* StartMovie(CTask* parent, MovieGroup group, NameKey key, std::int32_t noSkip, std::int32_t skipDelay) {
  // These four values become parameter words 0 to 3, in the order StartMovieTask reads them.
  CTask* t = StartTask(parent, StartMovieTask, nullptr, group, static_cast<std::int32_t>(key), noSkip, skipDelay);
  if (!t) LOG_ERROR("movie", "no task node for a movie of group %s", GroupName(group));
  return t;
}

void InitComAndLocale() {}

void SetMovieWindowActive(std::uint8_t active) {
  // Stored before the early return, so a movie opened later also sees it. Exactly 1 lets a movie
  // open, while 0 pauses one.
  g_window_active = active;
  if (GetMovie().IsFinished()) return;
  GetMovie().SetPaused(active == 0);
}

bool IsMovieWindowActive() { return g_window_active.load() == 1; }

// ---------------------------------------------------------------- drawing

void DrawMovieFrame() {
  // The new picture is swapped out under a short lock, so the slower texture upload doesn't hold
  // up Advance. Without a new picture the existing texture is drawn again.
  std::vector<std::uint8_t> picture;
  int w, h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_picture_new) {
      picture.swap(g_picture);
      g_picture_new = false;
    }
    w = g_picture_width;
    h = g_picture_height;
  }
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  gfx::Device* device = GetRenderDevice();
  if (!device) return;
  if (!picture.empty()) {
    // A movie of another size can't reuse the texture, so it is released and made anew below.
    if (g_screen.texture && (g_screen.texture->width() != static_cast<std::uint32_t>(w) ||
                             g_screen.texture->height() != static_cast<std::uint32_t>(h))) {
      g_screen.texture->Release();
      g_screen.texture = nullptr;
    }
    if (!g_screen.texture &&
        device->CreateTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, 0, gfx::Format::A8R8G8B8,
                              gfx::Pool::Managed, &g_screen.texture) != gfx::kOk) {
      LOG_ERROR("movie", "no texture for a %dx%d movie picture", w, h);
      g_screen.texture = nullptr;
      return;
    }
    g_screen.format = gfx::Format::A8R8G8B8;
    // Rows are copied one by one because the texture's pitch may exceed the picture's row of w * 4
    // bytes, which is 2560 for a width of 640.
    gfx::LockedRect rect{};
    // Every row of the picture is copied.
    if (g_screen.texture->LockRect(0, &rect, gfx::kLockDiscard) == gfx::kOk) {
      for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(rect.bits) + static_cast<std::ptrdiff_t>(y) * rect.pitch,
                    picture.data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4);
      g_screen.texture->UnlockRect(0);
    }
    // The drawn picture's memory goes back to the playback, which decodes a
    // later picture into it, unless a newer picture already waits.
    std::lock_guard<std::mutex> back(g_mutex);
    if (!g_picture_new) picture.swap(g_picture);
  }
  // Nothing is drawn until the first picture has arrived.
  if (!g_screen.texture) return;
  if (g_screen_stale) {
    InvalidateShaderCaches();
    g_screen_stale = false;
  }
  ResetScreenQuad();
  Set2DDrawState(kBlend2DTextured);
  DrawScreenQuad({0, 0, kVirtualScreenWidth, kVirtualScreenHeight}, {&g_screen, 0, 0, 1, 1});
}

void ReleaseMovieScreen() {
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  // Without a texture the stale flag stays as it was, so a second call does no harm.
  if (!g_screen.texture) return;
  g_screen.texture->Release();
  g_screen.texture = nullptr;
  g_screen_stale = true;
}
