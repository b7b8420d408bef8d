#pragma once
// The application shell: the single-instance check, start-up in a fixed
// order, the main loop that pumps messages, hands each frame to the frame
// threads and presents it, the modal text input, and the ordered shutdown.
// Everything here runs on the program's first thread unless noted.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/window/edit_control.h"
#include "platform/window/window.h"

// Window title, class name and message-box caption.
constexpr const char* kProductTitle = "Vusle + Palorina";
constexpr const char* kAlreadyRunningText = "Application is running";
constexpr const char* kTextInputTitle = "Please input password";
constexpr int kTextInputMaxChars = 8;
constexpr int kTextInputResultBytes = 9;  // 8 characters and the terminator

// Program entry. Returns the exit code: 0 after a normal shutdown, 1 when
// start-up failed or another copy is running (or a recording could not be
// written), 2 for a bad command line. "--record FILE" records the run's input
// (input/input_recording.h).
int GameMain(int argc, char** argv);

// The three stages of GameMain, callable one by one (the test harness runs
// the loop a pass at a time):
// start-up through the window and the engine; 0, or the exit code to end with.
int GameStartup();
// One pass of the main loop; false once the loop is over (the quit was handled).
bool GameMainLoopPass();
// The ordered shutdown after the loop; returns the exit code: 0, or 1 when
// the game ended on an error it showed (RequestQuitWithError).
int GameShutdown();
// Puts the shell's own state back to its start-of-program values.
void ResetShellStateForTest();
// Main-loop passes run since the last start-up.
std::uint64_t GetMainLoopPassCount();

// One step of the program's life: `init` at start-up (false stops it),
// `release` at shutdown. Either may be absent.
struct ShellStep {
  const char* name;
  bool (*init)();
  void (*release)();
};
// The shell's steps in start-up order.
std::span<const ShellStep> ShellSteps();
// Runs `steps` forward; `*started` counts those that ran. When one fails, the
// started ones are released backward and the result is false.
bool RunStartupSteps(std::span<const ShellStep> steps, std::size_t* started);
// Releases the `*started` first steps backward and sets `*started` to 0.
void RunShutdownSteps(std::span<const ShellStep> steps, std::size_t* started);

void PumpMessages();
void UpdateCursor();
// The modal text dialog of a pending text request (a replay applies the
// recorded outcome instead of opening it).
void RunTextInputDialog();

// Text input: false while one is pending; else the 9-byte destination gets
// the typed text (or nine zero bytes on cancel) after the dialog closes.
bool RequestTextInput(char* destination);
bool IsTextInputRequested();
// The dialog procedure: keeps the typed digits hidden, shows one "*" each.
int TextInputDialogProc(DialogHost& host, DialogCommand command);
// The hidden text as it stands (up to 8 characters, terminated).
const char* GetTextInputBuffer();

WindowMessageHook SetMessageHook(WindowMessageHook hook);

// A present-enabled switch for the device layer, applied once per pass.
void RequestPresentEnabled(std::uint8_t on);
void ApplyPendingSetting();

void SetAppModeFlag(std::int32_t value);
std::int32_t GetAppModeFlag();
void StoreAppModeFlag(std::int32_t value);
std::int32_t LoadAppModeFlag();

// Shared trivial operations used as defaults and hooks.
void EmptyFunction();
template <typename T>
T* ReturnSelf(T* self) {
  return self;
}
// Formats into a buffer of 256 (64) bytes, at most max_count characters and
// never past the buffer; returns the characters written.
int SnprintfBuf256(char* buffer, std::size_t max_count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int SnprintfBuf64(char* buffer, std::size_t max_count, const char* format, ...) __attribute__((format(printf, 3, 4)));
// First occurrence of needle in haystack, or null (also for null arguments).
const char* StrFind(const char* haystack, const char* needle);
