#pragma once
// Data roots, the screen settings file and the game-end request.
//
// The data, add-on and save folders hang off the base folder "./" (the
// working folder). Screen settings live in "./config.ini", section
// "screen_param"; the file is rewritten with valid values at every start.
#include <cstddef>
#include <cstdint>

constexpr const char* kConfigFile = "./config.ini";
constexpr const char* kScreenSection = "screen_param";
constexpr int kWindowSizeCount = 10;
constexpr int kDefaultScreenSizeIndex = 5;  // 1280 x 720
constexpr int kScreenTypeWindow = 0;
constexpr int kScreenTypeFullScreen = 1;
constexpr int kScreenTypeBorderless = 2;

struct WindowSize {
  std::int32_t width;
  std::int32_t height;
};
// The ten 16:9 client sizes, smallest first.
extern const WindowSize kWindowSizes[kWindowSizeCount];

// Data roots ("./" + "/data/", the data root + "/dlc/").
void InitDataRoots();
const char* GetBaseFolder();
const char* GetDataRoot();
const char* GetDlcRoot();
// base folder + "/savedata/" + file name. When the whole path does not fit
// the destination gets "" (never a cut-off path) and an error is logged.
char* BuildSavePath(char* destination, std::size_t capacity, const char* file_name);

// Reads "screen_size" and "screen_type", clamps them, applies them to the
// window size and screen type, and writes them back. Always true.
bool LoadScreenConfig();
int GetScreenSizeIndex();
int GetScreenType();
// Out-of-range values become the defaults (5, 0); only the current record changes.
void SetScreenSizeIndex(int index);
void SetScreenType(int type);
void SaveScreenConfig();
void SaveScreenConfigIfChanged();

// The client size the window is created with (960 x 544 before the file is
// read) and the configured screen type word.
WindowSize GetConfiguredWindowSize();
int GetConfiguredScreenType();
// The screen type of the last display-mode request (the display-change
// machine keeps it up to date; the settings file sets it at start).
int GetLastRequestedScreenType();
void SetLastRequestedScreenType(int type);

// Quit: the main loop sees the request at the start of its next pass.
void RequestQuit();
bool IsQuitRequested();
void ClearQuitRequest();
// Requests the quit unless one is already requested (close message, game-end scene).
void RequestGameEnd(int reason);
// Ends the game because data it cannot run without is missing or refused:
// the quit is requested, and once the main loop is over the shell shows the
// text in the "GameError" box and ends with exit code 1. The first text is
// kept; clearing the quit request clears it.
void RequestQuitWithError(const char* text);
// The text of that error, or null when the game ends normally.
const char* GetQuitErrorText();

// The yes/no question before quitting from a menu.
bool OpenGameEndConfirm();
std::uint8_t GameEndConfirmDeclined();
void GameEndConfirmStep();
const char* GetCloseText();

// The yes/no window service the confirmation uses. The UI registers its
// notify window; until then nothing can be asked (always idle, no answer).
// Tests put their own in for a while.
struct NotifyWinOps {
  bool (*is_idle)();
  int (*get_answer)();
  void (*ask_no)(const char* text);
};
void SetNotifyWinOps(const NotifyWinOps* ops);
void SetNotifyWinOpsForTest(const NotifyWinOps* ops);  // null restores the registered one
// The text of a text key, registered by the layer that owns the text tables;
// the close question uses its built-in text while there is none (or it has none).
void SetCloseTextLookup(const char* (*lookup)(const char* key, int occurrence));

// Resource-recovery bookkeeping of the application: only a count.
class CAppRecoverResourceManager {
 public:
  virtual ~CAppRecoverResourceManager() = default;
  void Clear() { count_ = 0; }
  void Release() {}
  int Count() const { return count_; }

 private:
  int count_ = 0;
};
CAppRecoverResourceManager& GetAppRecoverResourceManager();

// Puts every value of this unit back to its start-of-program state.
void ResetConfigStateForTest();

// The display mode the start-up probe chose (640x480 at 60 until it ran); the
// full-screen window size and refresh rate come from it.
int GetProbedWidth();
int GetProbedHeight();
int GetProbedRefresh();
void SetProbedDisplayMode(int width, int height, int refresh);
