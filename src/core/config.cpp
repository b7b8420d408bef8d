/*
 * Holds the folder roots, the screen settings and the quit request as file-level state that other
 * code reads and sets through plain functions. LoadScreenConfig reads the settings file, brings
 * both values into range, derives the window size and writes the file back; the setters afterwards
 * change only the current record until a save. The quit side is a flag with an optional error
 * text, and the question before quitting raises the same flag after a yes. SetProbedDisplayMode
 * has to run before LoadScreenConfig for full screen to take the probed size.
 */
#include "core/config.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/log.h"
#include "platform/system/profile_ini.h"
#include "platform/window/window.h"

// The order matters: FitSizeToDesktop walks down the table expecting smaller sizes below, and the
// settings file stores the index, so moving a row changes what saved settings mean.
const WindowSize kWindowSizes[kWindowSizeCount] = {
    {640, 360},  {720, 405},  {800, 450},  {1024, 576}, {1152, 648},
    {1280, 720}, {1360, 765}, {1366, 768}, {1600, 900}, {1920, 1080},
};

namespace {

constexpr std::size_t kRootCapacity = 256;
constexpr const char* kBaseFolder = "./";
constexpr const char* kBuiltInCloseText = "End the game? If you did not save\nyour game progress will be lost.";

struct ScreenRecord {
  int size_index;
  int type;
};

char g_data_root[kRootCapacity];
char g_dlc_root[kRootCapacity];
// g_saved mirrors what was last written to the file and g_current what the setters chose;
// SaveScreenConfigIfChanged writes when the two differ.
ScreenRecord g_saved{kDefaultScreenSizeIndex, kScreenTypeWindow};
ScreenRecord g_current{kDefaultScreenSizeIndex, kScreenTypeWindow};
WindowSize g_window_size{960, 544};
int g_screen_type = kScreenTypeWindow;
int g_last_requested_type = kScreenTypeWindow;

// Written by window messages on the first thread and by scenes on the frame
// threads; read by the main loop.
std::atomic<std::uint8_t> g_quit_requested{0};
// Set by a frame thread before the quit request, read by the first thread
// after the loop has ended.
std::mutex g_quit_error_mutex;
std::string g_quit_error;

std::uint8_t g_confirm_open = 0;
std::uint8_t g_confirm_declined = 0;

bool NothingAskedIsIdle() { return true; }
int NothingAskedAnswer() { return -1; }
void NothingAsked(const char*) {}
// Keeps g_notify callable before a window is registered: the question then counts as answered at
// once with -1, which GameEndConfirmStep takes as a no.
const NotifyWinOps kNoNotifyWindow{NothingAskedIsIdle, NothingAskedAnswer, NothingAsked};
const NotifyWinOps* g_registered_notify = &kNoNotifyWindow;
// The table in use; it differs from g_registered_notify while a test has put in its own.
const NotifyWinOps* g_notify = &kNoNotifyWindow;
const char* (*g_text_lookup)(const char* key, int occurrence) = nullptr;

CAppRecoverResourceManager g_app_recover;

int g_probed_width = 640, g_probed_height = 480, g_probed_refresh = 60;

// A value out of range is brought into it, and the change is said: the file is
// written back with the clamped value.
int ClampSetting(const char* key, int v, int lo, int hi) {
  // With the range 0..9, a value of 12 becomes 9 and -3 becomes 0.
  const int clamped = v < lo ? lo : v > hi ? hi : v;
  if (clamped != v) LOG_WARN("config", "%s: %s=%d is outside %d..%d; %d is used", kConfigFile, key, v, lo, hi, clamped);
  return clamped;
}

// A window larger than the desktop would hang off the screen with its
// caption out of reach: the largest size that fits is taken instead (the
// smallest when none does), and written back like any other clamp.
int FitSizeToDesktop(int index) {
  int desktop_w = 0, desktop_h = 0;
  // The index is kept as it is when the desktop does not bound windows or gives no usable size.
  if (!PlatformDesktopBoundsWindows() || !PlatformGetDesktopSize(&desktop_w, &desktop_h) || desktop_w <= 0 ||
      desktop_h <= 0)
    return index;
  // On a 1366 x 768 desktop index 9 (1920 x 1080) steps past 8 (1600 x 900) and stops at 7, which
  // fits exactly. The walk ends at 0 even if that is still too large.
  int fit = index;
  while (fit > 0 && (kWindowSizes[fit].width > desktop_w || kWindowSizes[fit].height > desktop_h)) --fit;
  if (fit != index)
    LOG_WARN("config", "screen_size %d (%d x %d) is larger than the desktop (%d x %d); %d (%d x %d) is used", index,
             kWindowSizes[index].width, kWindowSizes[index].height, desktop_w, desktop_h, fit, kWindowSizes[fit].width,
             kWindowSizes[fit].height);
  return fit;
}

void WriteInt(const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  ProfileWriteString(kScreenSection, key, text, kConfigFile);
}

}  // namespace

void InitDataRoots() {
  // The roots are zeroed first because std::string::copy adds no NUL; copying at most 255
  // characters leaves the last byte as the terminator.
  std::memset(g_data_root, 0, sizeof g_data_root);
  std::memset(g_dlc_root, 0, sizeof g_dlc_root);
  // This gives ".//data/" and the next line ".//data//dlc/"; repeated slashes inside a path count
  // as one.
  const std::string data = std::string(kBaseFolder) + "/data/";
  const std::string dlc = data + "/dlc/";
  data.copy(g_data_root, sizeof g_data_root - 1);
  dlc.copy(g_dlc_root, sizeof g_dlc_root - 1);
}

const char* GetBaseFolder() { return kBaseFolder; }
const char* GetDataRoot() { return g_data_root; }
const char* GetDlcRoot() { return g_dlc_root; }

char* BuildSavePath(char* destination, std::size_t capacity, const char* file_name) {
  if (!destination || capacity == 0) return destination;
  const int n = std::snprintf(destination, capacity, "%s/savedata/%s", kBaseFolder, file_name ? file_name : "");
  // snprintf returns the length the whole path needs without its NUL, so a result equal to
  // capacity is already too long.
  if (n < 0 || static_cast<std::size_t>(n) >= capacity) {
    LOG_ERROR("config", "save path for \"%s\" does not fit %zu bytes", file_name ? file_name : "", capacity);
    destination[0] = '\0';
  }
  return destination;
}

bool LoadScreenConfig() {
  // A rewrite killed half-way leaves its temporary beside the file.
  const std::string temporary = std::string(kConfigFile) + ".tmp";
  std::remove(temporary.c_str());
  int size = ClampSetting("screen_size",
                          ProfileReadInt(kScreenSection, "screen_size", kDefaultScreenSizeIndex, kConfigFile), 0,
                          kWindowSizeCount - 1);
  size = FitSizeToDesktop(size);
  const int type = ClampSetting("screen_type",
                                ProfileReadInt(kScreenSection, "screen_type", kScreenTypeWindow, kConfigFile),
                                kScreenTypeWindow, kScreenTypeBorderless);
  // The window size and type below are fixed at load time: the setters change g_current but do not
  // reach them until the next load.
  g_saved = g_current = {size, type};
  g_window_size = kWindowSizes[size];
  g_screen_type = type;
  g_last_requested_type = type;
  // The table size holds for a plain window. Full screen takes the probed mode instead, and
  // borderless covers the desktop, staying at the table size when the desktop size cannot be had.
  if (type == kScreenTypeFullScreen) {
    g_window_size = {GetProbedWidth(), GetProbedHeight()};
  } else if (type == kScreenTypeBorderless) {
    int w = 0, h = 0;
    if (PlatformGetDesktopSize(&w, &h)) g_window_size = {w, h};
  }
  // Written even when nothing was clamped, so keys missing from the file appear in it with their
  // defaults.
  SaveScreenConfig();
  return true;
}

int GetScreenSizeIndex() { return g_current.size_index; }
int GetScreenType() { return g_current.type; }

// Falls back to the default instead of the nearest end: 12 gives 5 here, but 9 when it is read
// from the file.
void SetScreenSizeIndex(int index) {
  g_current.size_index = (index < 0 || index >= kWindowSizeCount) ? kDefaultScreenSizeIndex : index;
}

void SetScreenType(int type) {
  g_current.type = (type < kScreenTypeWindow || type > kScreenTypeBorderless) ? kScreenTypeWindow : type;
}

void SaveScreenConfig() {
  WriteInt("screen_size", g_current.size_index);
  WriteInt("screen_type", g_current.type);
  g_saved = g_current;
}

void SaveScreenConfigIfChanged() {
  if (g_current.size_index != g_saved.size_index || g_current.type != g_saved.type) SaveScreenConfig();
}

WindowSize GetConfiguredWindowSize() { return g_window_size; }
int GetConfiguredScreenType() { return g_screen_type; }
int GetLastRequestedScreenType() { return g_last_requested_type; }
void SetLastRequestedScreenType(int type) { g_last_requested_type = type; }

void RequestQuit() { g_quit_requested.store(1); }
bool IsQuitRequested() { return g_quit_requested.load() != 0; }
void ClearQuitRequest() {
  {
    std::lock_guard lock(g_quit_error_mutex);
    g_quit_error.clear();
  }
  g_quit_requested.store(0);
}

// The text is stored before the flag is raised, so a thread that sees the request finds the text
// in place. Later calls still log their own text.
void RequestQuitWithError(const char* text) {
  {
    std::lock_guard lock(g_quit_error_mutex);
    if (g_quit_error.empty()) g_quit_error = (text && text[0]) ? text : "The game cannot go on.";
  }
  LOG_ERROR("config", "the game ends: %s", text ? text : "");
  RequestQuit();
}

// The pointer leads into g_quit_error and is used after the lock is gone, so it holds until
// ClearQuitRequest empties the string.
const char* GetQuitErrorText() {
  std::lock_guard lock(g_quit_error_mutex);
  return g_quit_error.empty() ? nullptr : g_quit_error.c_str();
}

void RequestGameEnd(int) {
  if (!IsQuitRequested()) RequestQuit();
}

// Calling this again while the question is open asks nothing new and keeps the pending answer.
bool OpenGameEndConfirm() {
  if (!g_confirm_open) {
    g_confirm_open = 1;
    g_confirm_declined = 0;
    g_notify->ask_no(GetCloseText());
  }
  return true;
}

std::uint8_t GameEndConfirmDeclined() { return g_confirm_declined; }

// Does nothing until the window is idle, then takes the answer once: clearing g_confirm_open makes
// later calls return at the top.
void GameEndConfirmStep() {
  if (!g_confirm_open || !g_notify->is_idle()) return;
  g_confirm_open = 0;
  // Only a real "yes" quits; an answer of -1 (nothing was asked) is not one.
  if (g_notify->get_answer() == 1) {
    g_confirm_declined = 0;
    RequestQuit();
  } else {
    g_confirm_declined = 1;
  }
}

const char* GetCloseText() {
  const char* text = g_text_lookup ? g_text_lookup("CLOSE_TEXT", 0) : nullptr;
  return text ? text : kBuiltInCloseText;
}

// The table is kept by address, so it must outlive its registration, and its three functions are
// called without a null test. Registering also displaces a test's table.
void SetNotifyWinOps(const NotifyWinOps* ops) {
  g_registered_notify = ops ? ops : &kNoNotifyWindow;
  g_notify = g_registered_notify;
}
void SetNotifyWinOpsForTest(const NotifyWinOps* ops) { g_notify = ops ? ops : g_registered_notify; }
void SetCloseTextLookup(const char* (*lookup)(const char* key, int occurrence)) { g_text_lookup = lookup; }

CAppRecoverResourceManager& GetAppRecoverResourceManager() { return g_app_recover; }

void ResetConfigStateForTest() {
  std::memset(g_data_root, 0, sizeof g_data_root);
  std::memset(g_dlc_root, 0, sizeof g_dlc_root);
  g_saved = g_current = {kDefaultScreenSizeIndex, kScreenTypeWindow};
  g_window_size = {960, 544};
  g_screen_type = kScreenTypeWindow;
  g_last_requested_type = kScreenTypeWindow;
  ClearQuitRequest();
  g_confirm_open = g_confirm_declined = 0;
  // Drops a test's table while keeping the registered window.
  g_notify = g_registered_notify;
  g_app_recover.Clear();
}

int GetProbedWidth() { return g_probed_width; }
int GetProbedHeight() { return g_probed_height; }
int GetProbedRefresh() { return g_probed_refresh; }
void SetProbedDisplayMode(int width, int height, int refresh) {
  g_probed_width = width;
  g_probed_height = height;
  g_probed_refresh = refresh;
}
