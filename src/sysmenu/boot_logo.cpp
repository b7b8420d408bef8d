#include "sysmenu/boot_logo.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/byte_reader.h"
#include "core/heap.h"
#include "input/input.h"
#include "base/log.h"
#include "core/memory_allocator.h"
#include "core/memory_area.h"
#include "input/mouse.h"
#include "core/region.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "movie/movie_player.h"
#include "graphics/shader_selection.h"
#include "sysmenu/now_loading_screen.h"
#include "system/cvsync.h"

namespace {

constexpr const char* kLogoCat = "LOGO";
constexpr const char* kLogoArea = "LOGO_MEM";
// Room for the largest picture pack: one 1024 x 1024 32-bit image and its header.
constexpr std::int32_t kPictureBlockBytes = 4 * 1024 * 1024 + 1024;
constexpr int kLogoStepRegion = 15;

// ---- the scene ----

// The pool stays with the program: a load into it may still be under way when
// the scene is killed, and its exit cancels that load before releasing it.
CCatAsset g_logo_pool;

// What the scene task keeps between its steps.
struct LogoScene {
  LogoStep* steps = nullptr;  // in the logo region, copied from the STEP table
  int step_count = 0;
  int position = 0;
  std::int32_t kind = 0;  // of the entry at `position`: 0 a picture, else a movie
};

// Steps of the scene task (its work word).
enum LogoSceneStep : std::int32_t {
  kSceneStart = 0,
  kSceneQueueTable = 1,
  kSceneTakeTable = 2,
  kSceneChooseEntry = 3,
  kSceneStartMovie = 4,
  kSceneWaitMovie = 5,
  kSceneStartPicture = 6,
  kSceneWaitPicture = 7,
  kSceneNextEntry = 8,
  kSceneEnd = 9,
};

// Steps of the picture task. The four fade steps share their numbers with the
// fade's phases, which the step follows.
enum LogoPictureStep : std::int32_t {
  kPictureStart = 0,
  kPictureQueue = 1,
  kPictureWaitLoad = 2,
  kPictureFadeStart = 3,
  kPictureFadeIn = 4,
  kPictureHold = 5,
  kPictureFadeOut = 6,
  kPictureStopDrawing = 7,
  kPictureEnd = 8,
};

int32_t DoNothing(CTask*) { return 0; }

int32_t LogoSceneExit(CTask*) {
  // A kill may come while the table is still queued: the load thread must not
  // fill the slot after it is released.
  if (g_logo_pool.HasCat(kLogoCat)) CancelLoadRequestsFor(g_logo_pool.GetCat(kLogoCat));
  // The pool exists only for the logo scene.
  g_logo_pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea(kLogoArea);
  ShowLoadingSecondPart(true);
  return 0;
}

// Copies the table of the loaded "LOGO" cat into the logo region; 0 entries
// when the cat holds none or a broken one.
int TakeLogoSteps(LogoScene& scene) {
  std::int32_t size = 0;
  const void* table = CatFindParamData(g_logo_pool.GetCat(kLogoCat), "STEP", 0, &size);
  if (!table) {
    LOG_ERROR("logo", "the LOGO cat holds no STEP table; no logos are shown");
    return 0;
  }
  const LogoStep* entries = nullptr;
  const int count = ReadLogoStepTable(table, static_cast<std::size_t>(size), &entries);
  if (count <= 0) return 0;
  const std::size_t bytes = sizeof(LogoStep) * static_cast<std::size_t>(count);
  if (bytes > RegionSize(kLogoStepRegion)) {
    LOG_ERROR("logo", "STEP table of %d entries does not fit the logo region", count);
    return 0;
  }
  scene.steps = static_cast<LogoStep*>(RegionAlloc(kLogoStepRegion, static_cast<std::int32_t>(bytes), 16));
  if (!scene.steps) return 0;
  std::memcpy(scene.steps, entries, bytes);
  return count;
}

// ---- the picture ----

struct LogoPicture {
  CTexture textures;
  BlockAllocator<16> allocator;
  MemAllocInfo block;
  void* data = nullptr;
  std::int32_t size = 0;
  LogoFade fade;
  std::int32_t name = 0;
  // What the draw pass reads.
  std::atomic<bool> visible{false};
  std::atomic<float> alpha{0.0f};
  // Whether the task waits for its picture's read (the read itself may end
  // between two frames, so the loader's state alone cannot tell).
  std::atomic<bool> waiting_for_read{false};
};
LogoPicture g_picture;

void PublishFade() {
  g_picture.visible.store(g_picture.fade.visible, std::memory_order_relaxed);
  g_picture.alpha.store(g_picture.fade.alpha, std::memory_order_relaxed);
}

int32_t LogoPictureExit(CTask*) {
  // A picture still queued or being read must not land in the freed block.
  CancelLoadRequestsFor(&g_picture.allocator);
  g_picture.textures.Release();
  g_picture.allocator.Reset();
  // The allocator lets go of the block it is given back: an attached allocator
  // ignores the next block, and would go on handing out this one.
  g_picture.allocator.Detach();
  CMemory::MemFree(&g_picture.block);
  g_picture.data = nullptr;
  g_picture.size = 0;
  g_picture.fade = LogoFade{};
  g_picture.waiting_for_read.store(false, std::memory_order_relaxed);
  PublishFade();
  return 0;
}

int32_t LogoPictureDraw(CTask*) {
  if (!g_picture.visible.load(std::memory_order_relaxed)) return 0;
  const int height = g_picture.textures.GetEntryHeight(0);
  if (height <= 0) return 0;
  float alpha = g_picture.alpha.load(std::memory_order_relaxed);
  alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  const LogoTexCoords uv = LogoPictureTexCoords(height);
  const Rect2DUVRecord rect{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, uv.u, 0.0f, uv.v, 1.0f, 1.0f, 1.0f, alpha};
  SetShaderVariant(0);
  Set2DDrawState(kBlend2DTextured);
  BindTextureSetEntry(&g_picture.textures, 0, 0);
  DrawRect2DUV(&rect, 0.0f);
  SetShaderVariant(3);
  return 0;
}

}  // namespace

int ReadLogoStepTable(const void* table, std::size_t size, const LogoStep** entries) {
  std::uint32_t count = 0;
  if (!table || !ReadU32At(table, size, 0, count)) {
    LOG_ERROR("logo", "STEP table of %zu bytes has no count", size);
    return -1;
  }
  if (count > 0x7fffffffu || !ArrayInside(size, 4, count, sizeof(LogoStep))) {
    LOG_ERROR("logo", "STEP table: %d entries do not fit %zu bytes", static_cast<std::int32_t>(count), size);
    return -1;
  }
  if (entries) *entries = reinterpret_cast<const LogoStep*>(static_cast<const std::uint8_t*>(table) + 4);
  return static_cast<int>(count);
}

bool IsLogoPictureVisible() { return g_picture.visible.load(std::memory_order_relaxed); }
bool IsLogoPictureBeingRead() { return g_picture.waiting_for_read.load(std::memory_order_relaxed); }
int LogoPictureHeight() { return g_picture.textures.GetEntryHeight(0); }

LogoTexCoords LogoPictureTexCoords(int height) {
  if (height == 512) return {1.0f, 1.0f};
  return {960.0f / 1024.0f, 544.0f / 1024.0f};
}

bool LogoSkipRequested(std::uint32_t pad_trigger, std::int32_t mouse_left_state) {
  return (pad_trigger & (kButtonStart | kButtonCross)) != 0 || mouse_left_state == 3;
}

void StepLogoFade(LogoFade* f, float step, float fps, bool skip_requested) {
  const bool skip = f->skip_allowed && skip_requested;
  switch (f->phase) {
    case 3:
      f->alpha = 0.0f;
      f->timer = 0.0f;
      f->fade = 0.3f * fps;
      f->phase = 4;
      break;
    case 4:
      f->alpha += step / f->fade;
      f->timer += step;
      if (f->timer >= f->fade || skip) {
        f->alpha = 1.0f;
        f->timer = 0.0f;
        f->phase = 5;
      }
      break;
    case 5:
      f->timer += step;
      if (f->timer >= f->hold || skip) {
        f->timer = 0.0f;
        f->fade = 0.3f * fps;
        f->phase = 6;
      }
      break;
    case 6:
      f->alpha -= step / f->fade;
      f->timer += step;
      if (f->timer >= f->fade || skip) {
        f->alpha = 0.0f;
        f->timer = 0.0f;
        f->visible = false;
        f->phase = 7;
      }
      break;
    default: break;
  }
}

CTask* StartLogoPicture(CTask* parent, int32_t name, int32_t skip_word, int32_t hold_frames) {
  CTask* t = StartTask(parent, LogoPictureMain, nullptr, name, skip_word, hold_frames);
  if (!t) LOG_ERROR("logo", "no task node for a logo picture");
  return t;
}

int32_t LogoPictureMain(CTask* task) {
  LogoPicture& p = g_picture;
  switch (task->GetWork()) {
    case kPictureStart:
      task->SetExit(LogoPictureExit)->SetEarlyUpdate(DoNothing)->SetPostDraw(LogoPictureDraw);
      p.textures.Release();
      p.textures.Init();
      p.allocator.Reset();
      p.allocator.Detach();
      CMemory::MemFree(&p.block);
      p.name = task->GetParamWord(0);
      p.fade = LogoFade{};
      p.fade.skip_allowed = task->GetParamWord(1) != 1;
      p.fade.hold = static_cast<float>(task->GetParamWord(2));
      PublishFade();
      if (CMemory::MemAlloc(&p.block, kPictureBlockBytes, 5, 16, 0, 0, "LOGO"))
        p.allocator.Attach(p.block.address, kPictureBlockBytes, true);
      else
        LOG_ERROR("logo", "no memory for a logo picture (%d bytes)", kPictureBlockBytes);
      task->SetWork(kPictureQueue);
      break;
    case kPictureQueue: {
      const AssetDirEntry* entry = FindAssetEntry(NameHash("LOGO"), NameHash("TEXTURE"), static_cast<NameKey>(p.name),
                                                  0, 0);
      if (!entry) {
        LOG_WARN("logo", "logo picture %08x not in the asset directory; skipped", static_cast<unsigned>(p.name));
        task->SetWork(kPictureStopDrawing);
        break;
      }
      p.data = nullptr;
      p.size = 0;
      if (p.block.empty() || !QueueLoadKind1(entry->fullPath, &p.allocator, &p.data, &p.size)) {
        task->SetWork(kPictureStopDrawing);
        break;
      }
      p.waiting_for_read.store(true, std::memory_order_relaxed);
      task->SetWork(kPictureWaitLoad);
      break;
    }
    case kPictureWaitLoad:
      if (!LoaderIdle()) break;
      p.waiting_for_read.store(false, std::memory_order_relaxed);
      // A picture that did not load or does not hold a texture is skipped.
      if (!p.data || p.textures.LoadInMemory(p.data, static_cast<std::uint32_t>(p.size), "LOGO") <= 0) {
        task->SetWork(kPictureStopDrawing);
        break;
      }
      p.fade.visible = true;
      p.fade.phase = kPictureFadeStart;
      PublishFade();
      task->SetWork(kPictureFadeStart);
      break;
    case kPictureFadeStart:
    case kPictureFadeIn:
    case kPictureHold:
    case kPictureFadeOut:
      StepLogoFade(&p.fade, GetFrameStep(), static_cast<float>(GetTargetFps()),
                   LogoSkipRequested(GetPadTrigger(), MouseLeftState()));
      PublishFade();
      task->SetWork(p.fade.phase);
      break;
    case kPictureStopDrawing:
      task->SetPostDraw(nullptr)->SetPreDraw(nullptr);
      task->SetWork(kPictureEnd);
      break;
    default:
      task->SignalParent(1);
      task->Kill();
      break;
  }
  return 0;
}

int32_t LogoSceneMain(CTask* task) {
  LogoScene& scene = task->State<LogoScene>();
  switch (task->GetWork()) {
    case kSceneStart:
      task->SetExit(LogoSceneExit)->SetEarlyUpdate(DoNothing);
      g_logo_pool.MakeBuffDefault(1);
      ShowLoadingSecondPart(false);
      task->SetWork(kSceneQueueTable);
      break;
    case kSceneQueueTable: {
      const AssetDirEntry* entry = FindAssetEntryStr("LOGO", "TABLE", nullptr, nullptr, 0);
      CatSlot* slot = g_logo_pool.GetCat(kLogoCat);
      if (!entry || !slot) {
        LOG_WARN("logo", "no logo table (LOGO, TABLE); no logos are shown");
        task->SetWork(kSceneNextEntry);
        break;
      }
      QueueLoadCatEntry(entry, slot, kLogoArea, nullptr);
      task->SetWork(kSceneTakeTable);
      break;
    }
    case kSceneTakeTable:
      if (!LoaderIdle()) break;
      scene.step_count = TakeLogoSteps(scene);
      if (scene.step_count == 0) {
        task->SetWork(kSceneEnd);
        break;
      }
      scene.kind = scene.steps[0].kind;
      task->SetWork(kSceneChooseEntry);
      break;
    case kSceneChooseEntry: task->SetWork(scene.kind != 0 ? kSceneStartMovie : kSceneStartPicture); break;
    case kSceneStartMovie:
    case kSceneStartPicture: {
      const LogoStep& s = scene.steps[scene.position];
      // Seconds come from the data: a negative length holds nothing, a huge one
      // holds as long as a frame count can say.
      const std::int64_t wanted = static_cast<std::int64_t>(s.seconds) * GetTargetFps();
      const int frames = static_cast<int>(std::clamp<std::int64_t>(wanted, 0, INT32_MAX));
      const bool started = task->GetWork() == kSceneStartMovie
                               ? StartLogoMovieProc(task, s.name, s.skip ^ 1, frames) != nullptr
                               : StartLogoPicture(task, s.name, s.skip ^ 1, frames) != nullptr;
      // Without a task node the entry cannot play: go on with the next one.
      // Each start step is followed by its wait step.
      task->SetWork(started ? task->GetWork() + 1 : kSceneNextEntry);
      break;
    }
    case kSceneWaitMovie:
    case kSceneWaitPicture:
      if (task->GetChildSignal() == 0) break;
      task->ClearChildSignal();
      task->SetWork(kSceneNextEntry);
      break;
    case kSceneNextEntry:
      ++scene.position;
      if (scene.position < scene.step_count) {
        scene.kind = scene.steps[scene.position].kind;
        task->SetWork(kSceneChooseEntry);
      } else {
        task->SetWork(kSceneEnd);
      }
      break;
    default:
      task->SignalParent(1);
      task->Kill();
      break;
  }
  return 0;
}
