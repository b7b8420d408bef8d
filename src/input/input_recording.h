#pragma once
// Recording and replaying the platform input of a whole run.
//
// Recording wraps the input backend in use and taps the window's message
// pump: every device call with its answer, every window and focus message and
// every text typed into the input dialog goes into the frame it happened in,
// with the state hash (core/state_hash.h) after each frame. Replaying answers
// the same calls from the file instead of the devices, mutes the window
// system's own messages and dispatches the recorded ones, and compares the
// hash after every frame.
//
// Both modes make the run repeatable: the frame step stays 1.0, the calendar
// clock advances with the frames from the recorded start, and the shell holds
// the load queue to the frame boundaries (IsInputRecordOrReplay).
//
// Frame 0 is the start-up, frame n the nth main-loop pass.
#include <cstdint>
#include <string>

#include "input/input_recording_format.h"
#include "platform/window/window.h"

// Installs the recorder in front of the current input backend. The file is
// written by FinishInputSession.
bool StartInputRecording(const char* path);
// Loads and checks the whole file first: a damaged file is refused (logged
// with its name) and nothing is installed. The second form takes a recording
// already in memory (tests that edit one).
bool StartInputReplay(const char* path);
bool StartInputReplay(const recording::InputRecording& recording, const char* name);

bool IsInputRecording();
bool IsInputReplaying();
inline bool IsInputRecordOrReplay() { return IsInputRecording() || IsInputReplaying(); }

// The shell's frame boundaries: at the start and the end of each main-loop pass.
void InputSessionBeginFrame();
void InputSessionEndFrame();
// Replay: dispatches the messages recorded for this frame (the pump muted the
// window system's own).
void ReplayWindowMessages(WindowMessageHook hook);
// The input dialog. Recording: what the dialog left (buffer of 32 bytes,
// accepted or not). Replay: true with the recorded outcome instead of running
// the dialog; false when the recording holds none for this frame.
void RecordTextInput(const char* buffer32, bool accepted);
bool ReplayTextInput(char* buffer32, bool* accepted);

struct ReplayReport {
  int framesRecorded = 0;
  int framesReplayed = 0;
  int firstDifferentFrame = -1;  // -1: every frame so far matched
  std::string reason;            // what differed first
};
ReplayReport GetReplayReport();
// Every recorded frame has been replayed.
bool IsReplayComplete();

// Recording: writes the file (true when written). Both: uninstalls
// everything the session installed.
bool FinishInputSession();
