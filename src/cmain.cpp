#include "cmain.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "chara/chara_resources.h"
#include "system/cvsync.h"
#include "system/csystem.h"
#include "system/chardware.h"
#include "gamedata/game_database.h"
#include "flow/addon_notice.h"
#include "chara/hit_stop.h"
#include "gamedata/pad_layer.h"
#include "flow/save_files.h"
#include "gamedata/text_tables.h"
#include "graphics/cwindowsfont.h"
#include "graphics/bitmap_font.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "graphics/game_shader_constants.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/field_effects.h"
#include "graphics/screen_fade.h"
#include "flow/asset_groups.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset/loader.h"
#include "core/config.h"
#include "core/file_table.h"
#include "base/log.h"
#include "core/heap.h"
#include "input/input.h"
#include "input/input_recording.h"
#include "input/keyconfig.h"
#include "input/mouse.h"
#include "core/memory_area.h"
#include "core/random.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "cwindow.h"
#include "game_modules.h"
#include "net/net_play.h"
#include "platform/online/online_service.h"
#include "platform/system/sys_thread.h"
#include "platform/window/instance_lock.h"
#include "platform/window/text_input_dialog.h"
#include "portrait/portrait_system.h"
#include "movie/cmovie.h"
#include "sound/sound_layer.h"
#include "stage/slow_motion.h"
#include "sysmenu/system_wait_handle.h"
#include "sysmenu/title_menu.h"
#include "ui/common_ui.h"
#include "ui/easy_ui.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kIconResource = 102;
constexpr int kAppModeAfterStartup = 2;
constexpr std::size_t kTextInputBufferBytes = 32;
static_assert(kTextInputBufferBytes == recording::kMaxPayloadBytes, "a recording keeps the whole text buffer");
// A frame whose loads end between frames (recorded, replayed and fixed-step
// runs) waits at most this long for the loads queued before it; a load that
// never ends fails the run loudly instead of hanging it.
constexpr int kRecordedLoadWaitMs = 30000;
constexpr const char* kHeapErrorText = "Not enough memory to start the game.";

std::uint8_t g_quit = 0;
std::uint64_t g_pass_count = 0;
// How many steps of the start-up table ran (and are released at shutdown).
std::size_t g_steps_started = 0;

std::uint8_t g_text_input_requested = 0;
bool g_text_input_accepted = false;
char* g_text_input_destination = nullptr;
char g_text_input_buffer[kTextInputBufferBytes] = {};

WindowMessageHook g_message_hook = nullptr;
std::uint8_t g_present_switch_pending = 0;
std::uint8_t g_present_switch_value = 0;
std::int32_t g_app_mode = 0;

// The program's own cross-fade target, apart from the screen fade's.
CTexture g_cross_fade;

void ResetShellState() {
  g_quit = 0;
  g_pass_count = 0;
  g_text_input_requested = 0;
  g_text_input_destination = nullptr;
  std::memset(g_text_input_buffer, 0, sizeof g_text_input_buffer);
  g_message_hook = nullptr;
  g_present_switch_pending = g_present_switch_value = 0;
  g_app_mode = 0;
  SetFrameDrawEnabled(0);
  ResetConfigStateForTest();
  ResetWindowState();
}

// Rebuilds the hidden text from what the edit field now shows. Every shown
// "*" stands for the hidden character at its place; any other character was
// just typed there.
void ApplyEditToHiddenText(EditControl& edit) {
  char* hidden = g_text_input_buffer;
  const std::string shown = edit.Text().substr(0, kTextInputMaxChars);
  const int shown_len = static_cast<int>(shown.size());
  const int hidden_len = static_cast<int>(strnlen(hidden, kTextInputMaxChars));
  const bool only_masks = shown.find_first_not_of('*') == std::string::npos;
  if (only_masks && shown_len < hidden_len) {
    // Characters were deleted: they went at the caret, wherever it was, so
    // the hidden text loses the same places (not simply its last ones).
    const int removed = hidden_len - shown_len;
    int at = edit.Caret();
    if (at < 0) at = 0;
    if (at > shown_len) at = shown_len;
    std::memmove(hidden + at, hidden + at + removed, static_cast<std::size_t>(hidden_len - at - removed));
    std::memset(hidden + shown_len, 0, kTextInputBufferBytes - static_cast<std::size_t>(shown_len));
  } else {
    for (int i = 0; i < kTextInputMaxChars; ++i) {
      if (i >= shown_len) {
        std::memset(hidden + i, 0, kTextInputBufferBytes - static_cast<std::size_t>(i));
        break;
      }
      const char c = shown[static_cast<std::size_t>(i)];
      if (c == '*') continue;
      if (i + 1 < shown_len && shown[static_cast<std::size_t>(i) + 1] == '*') {
        // Typed in front of earlier characters: they move one place right.
        for (int j = kTextInputMaxChars - 1; j > i; --j) hidden[j] = hidden[j - 1];
      }
      hidden[i] = c;
    }
  }
  hidden[kTextInputMaxChars] = '\0';
  const std::string mask(strnlen(hidden, kTextInputMaxChars), '*');
  if (mask != edit.Text()) {
    edit.SetText(mask);
    edit.SetCaret(static_cast<int>(mask.size()));
  }
}

void OnMouseMove(int x, int y) { SetPointerPosition(x, y); }

int VSnprintfBounded(char* buffer, std::size_t buffer_bytes, std::size_t max_count, const char* format, va_list args) {
  if (!buffer || buffer_bytes == 0) return 0;
  std::size_t limit = max_count < buffer_bytes - 1 ? max_count : buffer_bytes - 1;
  std::vsnprintf(buffer, limit + 1, format ? format : "", args);
  return static_cast<int>(std::strlen(buffer));
}

}  // namespace

// ---------------------------------------------------------------- entry

int GameMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--record") != 0) continue;
    if (i + 1 >= argc) {
      LOG_ERROR("shell", "--record needs a file name");
      return 2;
    }
    if (!StartInputRecording(argv[++i])) return 2;
  }
  int code = GameStartup();
  if (code == 0) {
    while (GameMainLoopPass()) {
    }
    code = GameShutdown();
  }
  if (IsInputRecording() && !FinishInputSession() && code == 0) code = 1;
  // A thread that shutdown had to leave behind may still use the program's
  // static objects: the exit-time teardown must not run under it.
  if (platform::SysThreadsLeftRunning()) std::_Exit(code);
  return code;
}

int GameStartup() {
  ResetShellState();
  return RunStartupSteps(ShellSteps(), &g_steps_started) ? 0 : 1;
}

bool GameMainLoopPass() {
  if (g_quit) return false;
  InputSessionBeginFrame();
  if (IsQuitRequested()) {
    StopLoadQueue();
    g_quit = 1;
    SetFrameDrawEnabled(0);
  }
  PumpMessages();
  UpdateCursor();
  if (g_text_input_requested) {
    RunTextInputDialog();
    g_text_input_requested = 0;
    g_text_input_destination = nullptr;
  }
  const bool changing = IsDisplayModeChanging();
  if (!changing) FrameBegin();
  if (!g_quit) {
    NetGlueFrameBegin();
    NetPlayPreUpdate();
    if (!changing) {
      RunLoadsBetweenFrames(kRecordedLoadWaitMs);
      RunFrame();
    }
    NetPlayPostUpdate();
    GameEndConfirmStep();
  }
  int present_result = 0;
  if (!changing) {
    PresentOffscreen();
    FrameEndScene();
    // Input is sampled once per shown frame, with the step of the frame just
    // shown: presentation paces and measures the next frame's step.
    const float input_step = GetFrameStep();
    present_result = FramePresent();
    PollFrameInput(input_step);
  } else {
    FramePace();
  }
  CheckDisplayState(present_result);
  DisplayModeChangeStep();
  FocusRecoveryStep();
  ApplyPendingSetting();
  if (!changing) GetSystemErrorMessageBox().Step();
  ++g_pass_count;
  InputSessionEndFrame();
  return g_quit == 0;
}

int GameShutdown() {
  // Said while the window is still there, so the box is not the only trace
  // of a game that ended without being asked to.
  std::string error;
  if (const char* text = GetQuitErrorText()) error = text;
  if (!error.empty()) PlatformMessageBox(error.c_str(), "GameError", MessageBoxKind::Error, false);
  RunShutdownSteps(ShellSteps(), &g_steps_started);
  return error.empty() ? 0 : 1;
}

void ResetShellStateForTest() { ResetShellState(); }

std::uint64_t GetMainLoopPassCount() { return g_pass_count; }

// ---------------------------------------------------------------- start-up and shutdown

bool RunStartupSteps(std::span<const ShellStep> steps, std::size_t* started) {
  *started = 0;
  for (const ShellStep& step : steps) {
    if (step.init && !step.init()) {
      LOG_ERROR("shell", "start-up stopped at \"%s\"", step.name);
      RunShutdownSteps(steps, started);
      return false;
    }
    ++*started;
  }
  return true;
}

void RunShutdownSteps(std::span<const ShellStep> steps, std::size_t* started) {
  while (*started > 0) {
    const ShellStep& step = steps[--*started];
    if (step.release) step.release();
  }
}

namespace {

bool AcquireInstance() {
  if (InstanceLockAcquire()) return true;
  PlatformMessageBox(kAlreadyRunningText, kProductTitle, MessageBoxKind::Information, false);
  return false;
}

bool StartVideo() {
  if (PlatformVideoInit()) return true;
  PlatformVideoShutdown();  // whatever part of the video system did start
  return false;
}

bool ReadDisplaySettings() {
  ProbeDisplay();
  InitDataRoots();
  // This copy holds the instance lock: what an earlier, killed copy left half
  // written is ours to clear.
  RemoveStaleSaveTemporaries();
  LoadScreenConfig();
  return true;
}

bool OpenMainWindow() {
  WindowDesc desc;
  WindowDescInit(&desc);
  desc.procedure = WindowProc;
  desc.width = GetConfiguredWindowSize().width;
  desc.height = GetConfiguredWindowSize().height;
  desc.class_name = kProductTitle;
  desc.screen_type = GetConfiguredScreenType();
  desc.icon_id = kIconResource;
  return CreateMainWindow(nullptr, desc);
}

bool ReserveHeap() {
  if (CMemory::HeapInit()) return true;
  // Nothing can run without the heap: say so and end start-up here.
  LOG_ERROR("shell", "the engine heap could not be reserved");
  PlatformMessageBox(kHeapErrorText, "GameError", MessageBoxKind::Error, false);
  return false;
}

bool CreateDevice() {
  if (CreateRenderDevice() == 0) return true;
  LOG_ERROR("shell", "the rendering device could not be created");
  return false;
}

void ReleaseCrossFade() { g_cross_fade.Release(); }

bool CreateCrossFade() {
  g_cross_fade.Init();
  g_cross_fade.CreateRenderTargets(GetScreenWidth(), GetScreenHeight(), "CrossFadeTex", false, 0, 1);
  g_cross_fade.SetAddressU(0, kAddressClamp);
  g_cross_fade.SetAddressV(0, kAddressClamp);
  g_cross_fade.SetMinFilter(0, kFilterNone);
  g_cross_fade.SetMagFilter(0, kFilterNone);
  return true;
}

// Adapts a set-up call that cannot fail to a step.
template <void (*F)()>
bool Always() {
  F();
  return true;
}

// The face clock starts right after the portraits (its start tick is not needed here).
void StartFaceAnimClock() { FaceAnimClockStart(); }

// The whole life of the program in order: start-up runs the table forward and
// stops at the first step that fails; shutdown (or that failure) releases the
// started steps backward. A step without a release leaves nothing behind; a
// step without an init only marks where, in the backward pass, its release
// has to come.
constexpr ShellStep kShellSteps[] = {
    // Recorded and replayed runs, and runs on the fixed frame step, see each
    // frame's loads end between frames, never in the middle of one (when a
    // load ends otherwise follows the wall clock).
    {"loads between frames",
     [] {
       SetLoadsBetweenFrames(IsInputRecordOrReplay() || IsFixedFrameStep());
       return true;
     },
     nullptr},
    {"game modules", Always<RegisterGameModules>, nullptr},
    {"single instance", AcquireInstance, InstanceLockRelease},
    {"video", StartVideo, PlatformVideoShutdown},
    {"display settings", ReadDisplaySettings, nullptr},
    {"main window", OpenMainWindow, CloseOnlineService},
    {"quit request",
     [] {
       g_quit = 0;
       ClearQuitRequest();
       return true;
     },
     nullptr},
    {"game records", Always<ClearGameRecordsForStartup>, nullptr},
    {"fixed key bindings",
     [] {
       SetFixedKeyBindings();
       RefreshAllKeyNames();
       return true;
     },
     nullptr},
    {"engine heap", ReserveHeap, [] { CMemory::HeapRelease(); }},
    {"presentation",
     [] {
       SetPresentFullScreen(GetConfiguredScreenType() == kScreenTypeFullScreen ? 1 : 0);
       SetBackBufferSize(GetConfiguredWindowSize().width, GetConfiguredWindowSize().height);
       StoreAppModeFlag(kAppModeAfterStartup);
       InitGameShaderConstants();
       return true;
     },
     nullptr},
    {"render device", CreateDevice, ReleaseRenderDevice},
    // The bank is built by the boot's loads; its programs live on the device.
    {"shader bank", nullptr, ReleaseShaderBank},
    {"frame words", Always<ResetFrameWords>, ClearTargetRestored},
    {"worker pool", Always<WorkerPoolStart>, WorkerPoolStop},
    {"frame threads", Always<StartFrameThreads>, StopFrameThreads},
    {"file table", Always<FileTableInit>, FileTableShutdown},
    {"input", Always<InputInit>, InputShutdown},
    {"mouse", Always<MouseInit>, MouseShutdown},
    {"shader constants", Always<InitShaderConstantDefaults>, nullptr},
    {"device resource list",
     [] {
       CRecoverResourceManager::Instance().Clear();
       return true;
     },
     nullptr},
    {"mip bias",
     [] {
       SetMipLodBiasAll(-1.0f);
       return true;
     },
     nullptr},
    // Again: starting input put the key table back to its defaults.
    {"fixed key bindings again", Always<SetFixedKeyBindings>, nullptr},
    // The two below log a failure and go on: the game starts without them and
    // says what is missing when something asks.
    {"memory areas",
     [] {
       if (!MemoryAreasInit()) LOG_ERROR("shell", "the named memory areas could not be set up");
       return true;
     },
     MemoryAreasRelease},
    {"shader pack buffer",
     [] {
       if (!AllocShaderPackBuffer()) LOG_ERROR("shell", "the shader pack buffer could not be allocated");
       return true;
     },
     ReleaseShaderPackBuffer},
    {"random seed", Always<SeedRandom>, nullptr},
    {"scissor",
     [] {
       SetScissorRect(0, 0, 960, 544);
       return true;
     },
     nullptr},
    {"file reader", Always<LoaderBuffersInit>, nullptr},
    {"cat sharing", Always<CatShareTableClear>, nullptr},
    // Started here because the set-up below queues loads; stopped further down.
    {"load thread", Always<StartLoadThread>, nullptr},
    {"named rectangles",
     [] {
       NamedRectTableInit(GetNamedRectTable());
       return true;
     },
     nullptr},
    {"pad layer", Always<LogicalInputInit>, nullptr},
    {"bitmap font", Always<InitBitmapFont>, ReleaseFontTextures},
    {"fonts",
     [] {
       CreateWindowsFonts(DefaultWindowsFontConfig());
       return true;
     },
     ReleaseWindowsFonts},
    {"text tables", Always<InitTextTables>, ClearTextTables},  // both add-on text pools at once
    {"sound layer", Always<SoundSystemInit>,
     [] {
       // The movie's picture and sound go before the mixer and the device they use.
       GetMovie().Release();
       ReleaseMovieScreen();
       SoundSystemShutdown();
     }},
    {"net play", Always<NetInitAtStartup>, NetPlayRelease},
    {"game tables", Always<GameDataReset>, GameTablesRelease},
    {"hit-stop", Always<ResetHitStop>, nullptr},
    {"slow motion", Always<ResetSlowMotion>, nullptr},
    {"UI pools", Always<GameServicesInit>, GameServicesRelease},
    {"scene assets", Always<SceneAssetsInit>, SceneAssetsRelease},
    {"character data", Always<CharaDataReset>, CharaResourceAreasFree},
    {"common UI",
     [] {
       GetCommonUi()->Init();
       return true;
     },
     [] { GetCommonUi()->Release(); }},
    {"easy UI", Always<EasyUiInit>, EasyUiRelease},
    {"add-on state", Always<AddOnStateReset>, AddOnStateRelease},
    // The title's cursors keep their places for the life of a run only: a
    // game started again in the same process (a recorded-input replay after
    // a recording) must find them where a fresh program does.
    {"title cursors", nullptr, [] { SetTitleCursors(0, 0, 0); }},
    {"system wait handle",
     [] {
       GetSystemWaitHandle()->Reset();
       return true;
     },
     nullptr},
    {"portraits", Always<PortraitSystemInit>, PortraitSystemShutdown},
    {"face animation clock", Always<StartFaceAnimClock>, nullptr},
    {"field effects", Always<LoadFieldEffects>, UnloadFieldEffects},
    {"screen fade",
     [] {
       InitScreenFade();
       ClearScreenEffectRecord();
       return true;
     },
     [] {
       ReleaseScreenFade();
       ClearScreenEffectRecord();
     }},
    {"locale", Always<InitComAndLocale>, nullptr},
    // Once more, on purpose: the set-up above may have drawn random numbers,
    // slowed time or touched the boot pool, and play starts from a clean state.
    {"clean play state",
     [] {
       ResetHitStop();
       ResetSlowMotion();
       SeedRandom();
       GameDataReset();
       return true;
     },
     nullptr},
    {"cross fade", CreateCrossFade, ReleaseCrossFade},
    {"frame rate",
     [] {
       SelectFrameRate(0);
       return true;
     },
     nullptr},
    // The load thread may still be writing into the pools and tables released
    // above, so it stops before them (and after the scenes, which may release
    // slots as they end).
    {"load thread stop", nullptr, StopLoadThread},
    {"scenes", Always<CreateRootSceneTask>, KillRootTask},
    {"device recovery count",
     [] {
       GetAppRecoverResourceManager().Clear();
       return true;
     },
     [] { GetAppRecoverResourceManager().Release(); }},
    {"mouse callback",
     [] {
       SetMouseMoveCallback(OnMouseMove);
       return true;
     },
     nullptr},
    // The held queue lets go first so that nothing in the shutdown waits on it.
    {"load hold release", nullptr,
     [] {
       SetLoadsBetweenFrames(false);
       SetLoadQueueHeld(false);
     }},
    {"frame drawing",
     [] {
       SetFrameDrawEnabled(1);
       return true;
     },
     [] { SetFrameDrawEnabled(0); }},
};

}  // namespace

std::span<const ShellStep> ShellSteps() { return kShellSteps; }

// ---------------------------------------------------------------- main loop services

void PumpMessages() {
  int exit_code = 0;
  const bool quit = PlatformPumpMessages(g_message_hook, &exit_code);
  // A replay mutes the window system and hands over the recorded messages.
  if (IsInputReplaying()) ReplayWindowMessages(g_message_hook);
  if (quit) {
    // A posted quit (a failed device reset) ends the program the orderly way.
    LOG_INFO("shell", "quit message (code %d): ending the program", exit_code);
    RequestQuit();
  }
  OnlineServiceRunCallbacks();
}

void RunTextInputDialog() {
  if (IsInputReplaying()) {
    // The outcome the recorded dialog had, without opening one.
    bool accepted = false;
    ReplayTextInput(g_text_input_buffer, &accepted);
    if (g_text_input_destination) {
      if (accepted)
        std::memcpy(g_text_input_destination, g_text_input_buffer, kTextInputResultBytes);
      else
        std::memset(g_text_input_destination, 0, kTextInputResultBytes);
    }
    return;
  }
  g_text_input_accepted = false;
  PlatformRunTextInputDialog(kTextInputTitle, TextInputDialogProc, g_message_hook);
  RecordTextInput(g_text_input_buffer, g_text_input_accepted);
}

void UpdateCursor() { PlatformSetArrowCursor(); }

bool RequestTextInput(char* destination) {
  if (g_text_input_requested) return false;
  g_text_input_destination = destination;
  g_text_input_requested = 1;
  return true;
}

bool IsTextInputRequested() { return g_text_input_requested != 0; }
const char* GetTextInputBuffer() { return g_text_input_buffer; }

int TextInputDialogProc(DialogHost& host, DialogCommand command) {
  EditControl& edit = host.Edit();
  switch (command) {
    case DialogCommand::Init:
      edit.SetLimit(kTextInputMaxChars);
      edit.SetDigitsOnly(true);
      std::memset(g_text_input_buffer, 0, sizeof g_text_input_buffer);
      edit.SetText("");
      edit.SetCaret(0);
      return 1;
    case DialogCommand::Ok:
      g_text_input_accepted = true;
      if (g_text_input_destination) std::memcpy(g_text_input_destination, g_text_input_buffer, kTextInputResultBytes);
      host.PostClose();
      return 1;
    case DialogCommand::Cancel:
      g_text_input_accepted = false;
      if (g_text_input_destination) std::memset(g_text_input_destination, 0, kTextInputResultBytes);
      host.PostClose();
      return 0;
    case DialogCommand::EditChanged: ApplyEditToHiddenText(edit); return 0;
    case DialogCommand::Close: host.EndDialog(1); return 1;
  }
  return 0;
}

WindowMessageHook SetMessageHook(WindowMessageHook hook) {
  WindowMessageHook previous = g_message_hook;
  g_message_hook = hook;
  return previous;
}

void RequestPresentEnabled(std::uint8_t on) {
  g_present_switch_pending = 1;
  g_present_switch_value = on;
}

void ApplyPendingSetting() {
  if (!g_present_switch_pending) return;
  SetPresentEnabled(g_present_switch_value);
  g_present_switch_pending = 0;
}

void SetAppModeFlag(std::int32_t value) { g_app_mode = value; }
std::int32_t GetAppModeFlag() { return g_app_mode; }
void StoreAppModeFlag(std::int32_t value) { g_app_mode = value; }
std::int32_t LoadAppModeFlag() { return g_app_mode; }

// ---------------------------------------------------------------- shared trivial operations

void EmptyFunction() {}

int SnprintfBuf256(char* buffer, std::size_t max_count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VSnprintfBounded(buffer, 256, max_count, format, args);
  va_end(args);
  return n;
}

int SnprintfBuf64(char* buffer, std::size_t max_count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VSnprintfBounded(buffer, 64, max_count, format, args);
  va_end(args);
  return n;
}

const char* StrFind(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  return std::strstr(haystack, needle);
}
