/*
 * Sits between the game and its input backend, either writing device answers, window messages and
 * typed text into the current frame or handing them back in the recorded order. The start
 * functions fill the shared session g, install a backend and open frame 0. BeginFrame closes a
 * frame that is still open and opens the next, EndFrame closes the current one, and
 * FinishInputSession saves a recording and puts the previous backend back. Recording appends to
 * the last frame; replay moves a cursor through the frame's entries and keeps the first difference
 * in the report.
 */
#include "input/input_recording.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "core/state_hash.h"
#include "core/timer.h"
#include "platform/input/input_device.h"
#include "system/cvsync.h"

namespace {

using recording::Entry;
using recording::EntryOp;
using recording::Frame;
using recording::InputRecording;

constexpr const char* kTag = "recording";
constexpr int kFramesPerCalendarSecond = 60;

enum class Mode { Off, Record, Replay };

// The names stand in the numeric order of EntryOp, so a new op needs its name at the same
// position. A value outside the list gives "?" instead of reading past the array.
const char* OpName(EntryOp op) {
  static constexpr const char* kNames[] = {"keyboard open",  "keyboard acquire", "keyboard read", "mouse open",
                                           "mouse acquire",  "mouse read",       "pad open",      "pad read",
                                           "window message", "text input"};
  const auto i = static_cast<std::size_t>(op);
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// State of the one session. While frameOpen is false, Append drops entries and Next answers null
// without reporting a difference. The recorder forwards to inner, and FinishInputSession
// reinstalls previous; Install sets both to the same backend.
struct Session {
  std::mutex mutex;
  Mode mode = Mode::Off;
  std::string path;
  InputRecording data;
  std::atomic<int> frame{0};
  bool frameOpen = false;
  std::size_t cursor = 0;  // replay: the next entry of the frame
  InputBackend* inner = nullptr;
  InputBackend* previous = nullptr;
  ReplayReport report;
};

Session g;

// The clock follows frames, not real time, so a replay sees the same times as the recording.
// Integer division adds one second per 60 frames: at frame 150 it reads calendarStart + 2.
int64_t SessionCalendar() { return g.data.calendarStart + g.frame.load() / kFramesPerCalendarSecond; }

// ---- recording ----

void Append(const Entry& e) {
  // Calls made while no frame is open are dropped here, and Next skips them during a replay, so
  // both sides ignore the same calls. An open frame in Record mode also guarantees that
  // frames.back() exists.
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.mode != Mode::Record || !g.frameOpen) return;
  g.data.frames.back().entries.push_back(e);
}

Entry MakeEntry(EntryOp op, uint8_t result, uint16_t arg = 0) {
  Entry e;
  e.op = op;
  e.result = result;
  e.arg = arg;
  return e;
}

// Puts the three int32 axes at bytes 0 to 11 and the buttons from byte 12 on, 20 bytes together.
// This has to agree with PayloadBytes for MouseRead and with the offsets in UnpackMouse.
void PackMouse(Entry* e, const MouseDeviceState& m) {
  const int32_t words[3] = {m.x, m.y, m.z};
  std::memcpy(e->payload.data(), words, sizeof words);
  std::memcpy(e->payload.data() + sizeof words, m.buttons, sizeof m.buttons);
}

void UnpackMouse(const Entry& e, MouseDeviceState* m) {
  int32_t words[3];
  std::memcpy(words, e.payload.data(), sizeof words);
  m->x = words[0];
  m->y = words[1];
  m->z = words[2];
  std::memcpy(m->buttons, e.payload.data() + sizeof words, sizeof m->buttons);
}

// The raw struct bytes go into the file, so the layout of PadDeviceState is part of the format.
// The assertion stops the build if the size leaves the 16 bytes that PayloadBytes gives to
// PadRead.
void PackPad(Entry* e, const PadDeviceState& p) {
  static_assert(sizeof(PadDeviceState) == 16);
  std::memcpy(e->payload.data(), &p, sizeof p);
}

void UnpackPad(const Entry& e, PadDeviceState* p) { std::memcpy(p, e.payload.data(), sizeof *p); }

// Asks g.inner first and appends its answer afterwards. Close and unacquire calls return nothing,
// so they pass through without an entry, and ReplayBackend likewise consumes none for them.
class RecordingBackend final : public InputBackend {
 public:
  bool KeyboardOpen() override { return Bool(EntryOp::KeyboardOpen, g.inner->KeyboardOpen()); }
  void KeyboardClose() override { g.inner->KeyboardClose(); }
  bool KeyboardAcquire() override { return Bool(EntryOp::KeyboardAcquire, g.inner->KeyboardAcquire()); }
  void KeyboardUnacquire() override { g.inner->KeyboardUnacquire(); }
  bool KeyboardRead(uint8_t state[256]) override {
    const bool ok = g.inner->KeyboardRead(state);
    Entry e = MakeEntry(EntryOp::KeyboardRead, ok ? 1 : 0);
    // Packs one byte per key into one bit: key 30 sets bit 6 (0x40) of byte 3. Only the 0x80 bit
    // of each key survives, and a failed read leaves the payload zero.
    if (ok)
      for (int i = 0; i < 256; ++i)
        if (state[i] & 0x80) e.payload[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    Append(e);
    return ok;
  }
  bool MouseOpen() override { return Bool(EntryOp::MouseOpen, g.inner->MouseOpen()); }
  void MouseClose() override { g.inner->MouseClose(); }
  DeviceResult MouseAcquire() override {
    const DeviceResult r = g.inner->MouseAcquire();
    Append(MakeEntry(EntryOp::MouseAcquire, static_cast<uint8_t>(r)));
    return r;
  }
  void MouseUnacquire() override { g.inner->MouseUnacquire(); }
  DeviceResult MouseRead(MouseDeviceState* out) override {
    const DeviceResult r = g.inner->MouseRead(out);
    Entry e = MakeEntry(EntryOp::MouseRead, static_cast<uint8_t>(r));
    // Packed even when the read failed, so a replay returns the same *out along with the same
    // result.
    PackMouse(&e, *out);
    Append(e);
    return r;
  }
  bool PadOpen() override { return Bool(EntryOp::PadOpen, g.inner->PadOpen()); }
  void PadClose() override { g.inner->PadClose(); }
  bool PadRead(uint32_t user, PadDeviceState* out) override {
    const bool ok = g.inner->PadRead(user, out);
    // Users beyond the four the file can name are answered but not kept; the
    // game asks only for its four records.
    if (user <= 3) {
      // The user index travels in arg, which Next compares along with the op, so a read of one pad
      // cannot be answered with the entry of another.
      Entry e = MakeEntry(EntryOp::PadRead, ok ? 1 : 0, static_cast<uint16_t>(user));
      PackPad(&e, *out);
      Append(e);
    }
    return ok;
  }

 private:
  static bool Bool(EntryOp op, bool value) {
    Append(MakeEntry(op, value ? 1 : 0));
    return value;
  }
};

// The message tap of a recording. Kind, a and b fill the 12 payload bytes that
// ReplayWindowMessages unpacks; the result stays 0 because a message has no answer.
void OnWindowMessage(const WindowMessage& m) {
  Entry e = MakeEntry(EntryOp::Message, 0);
  const int32_t words[3] = {static_cast<int32_t>(m.kind), m.a, m.b};
  std::memcpy(e.payload.data(), words, sizeof words);
  Append(e);
}

// ---- replay ----

void Diverge(int frame, const std::string& reason) {
  // Later mismatches are often consequences of the first, so only that one is stored and logged.
  // Callers already hold g.mutex, which is not recursive, so this function must not lock it.
  if (g.report.firstDifferentFrame >= 0) return;
  g.report.firstDifferentFrame = frame;
  g.report.reason = reason;
  LOG_ERROR(kTag, "%s: frame %d differs from the recording: %s", g.path.c_str(), frame, reason.c_str());
}

// The recorded answer to the call `op`, or null (then the caller answers as a
// missing device would): past the end of the recording, or when the game asks
// for something the recording does not hold next, which is a difference.
const Entry* Next(EntryOp op, uint16_t arg = 0) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.mode != Mode::Replay || !g.frameOpen) return nullptr;
  const int f = g.frame.load();
  const Frame& frame = g.data.frames[static_cast<std::size_t>(f)];
  if (g.cursor >= frame.entries.size()) {
    Diverge(f, std::string("the game asked for a ") + OpName(op) + " the recording does not hold");
    return nullptr;
  }
  const Entry& e = frame.entries[g.cursor];
  // The cursor stays where it is on a mismatch. If the game asks for a keyboard read where a mouse
  // read is next, a following mouse read still finds its entry.
  if (e.op != op || e.arg != arg) {
    Diverge(f, std::string("the game asked for a ") + OpName(op) + " where the recording holds a " + OpName(e.op));
    return nullptr;
  }
  ++g.cursor;
  // The pointer stays good after the lock is released, because the frames in g.data are not
  // changed until another session starts.
  return &e;
}

// Answers from the entries and touches no device. The read methods clear their output before
// calling Next, so a missing entry leaves a neutral state and not old data.
class ReplayBackend final : public InputBackend {
 public:
  bool KeyboardOpen() override { return Bool(EntryOp::KeyboardOpen); }
  void KeyboardClose() override {}
  bool KeyboardAcquire() override { return Bool(EntryOp::KeyboardAcquire); }
  void KeyboardUnacquire() override {}
  bool KeyboardRead(uint8_t state[256]) override {
    std::memset(state, 0, 256);
    const Entry* e = Next(EntryOp::KeyboardRead);
    if (!e || !e->result) return false;
    for (int i = 0; i < 256; ++i)
      if (e->payload[i / 8] & (1u << (i % 8))) state[i] = 0x80;
    return true;
  }
  bool MouseOpen() override { return Bool(EntryOp::MouseOpen); }
  void MouseClose() override {}
  DeviceResult MouseAcquire() override {
    const Entry* e = Next(EntryOp::MouseAcquire);
    return e ? static_cast<DeviceResult>(e->result) : DeviceResult::NotAcquired;
  }
  void MouseUnacquire() override {}
  DeviceResult MouseRead(MouseDeviceState* out) override {
    *out = MouseDeviceState{};
    const Entry* e = Next(EntryOp::MouseRead);
    if (!e) return DeviceResult::NotAcquired;
    UnpackMouse(*e, out);
    return static_cast<DeviceResult>(e->result);
  }
  bool PadOpen() override { return Bool(EntryOp::PadOpen); }
  void PadClose() override {}
  bool PadRead(uint32_t user, PadDeviceState* out) override {
    *out = PadDeviceState{};
    // Consumes no entry, because the recorder keeps none for these users; calling Next here would
    // report a false difference.
    if (user > 3) return false;
    const Entry* e = Next(EntryOp::PadRead, static_cast<uint16_t>(user));
    if (!e) return false;
    UnpackPad(*e, out);
    return e->result != 0;
  }

 private:
  static bool Bool(EntryOp op) {
    const Entry* e = Next(op);
    return e && e->result != 0;
  }
};

RecordingBackend g_recorder;
ReplayBackend g_player;

// g.mode and frame 0 of g.data must be set before this call, since it opens the frame for the new
// backend. The current backend is fetched before SetInputBackend replaces it; otherwise the
// recorder would forward to itself.
void Install(InputBackend* backend) {
  g.previous = &GetInputBackend();
  g.inner = g.previous;
  SetInputBackend(backend);
  SetCalendarClock(SessionCalendar);
  g.frame = 0;
  g.frameOpen = true;
  g.cursor = 0;
  g.report = ReplayReport{};
}

// Ends the open frame: its hash is kept (recording) or compared (replay).
void CloseFrame() {
  // Makes a second close harmless: after EndFrame, the next BeginFrame or FinishInputSession finds
  // nothing to do. It also keeps a frame from being hashed twice.
  if (!g.frameOpen) return;
  const uint64_t hash = HashGameState();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.frameOpen = false;
  const int f = g.frame.load();
  if (g.mode == Mode::Record) {
    g.data.frames.back().stateHash = hash;
    return;
  }
  const Frame& frame = g.data.frames[static_cast<std::size_t>(f)];
  g.report.framesReplayed = f + 1;
  // An unread entry names the call that did not happen, which says more than a differing hash, so
  // it is tested first and the hash only when all entries were used.
  if (g.cursor < frame.entries.size())
    Diverge(f, std::string("the game left a recorded ") + OpName(frame.entries[g.cursor].op) + " unread");
  else if (hash != frame.stateHash)
    Diverge(f, "the state hash differs");
}

}  // namespace

bool StartInputRecording(const char* path) {
  if (!path || !*path || g.mode != Mode::Off) {
    LOG_ERROR(kTag, "an input recording cannot start (%s)", path ? path : "no file");
    return false;
  }
  // Read before Install, which replaces the calendar clock with SessionCalendar.
  const int64_t start = CalendarNow();
  g.mode = Mode::Record;
  g.path = path;
  g.data = InputRecording{};
  g.data.calendarStart = start;
  g.data.frames.emplace_back();
  Install(&g_recorder);
  PlatformSetMessageTap(OnWindowMessage);
  SetFrameStepLocked(true);
  LOG_INFO(kTag, "recording the input into %s", path);
  return true;
}

bool StartInputReplay(const recording::InputRecording& data, const char* name) {
  if (g.mode != Mode::Off) {
    LOG_ERROR(kTag, "%s: a replay cannot start while another session runs", name ? name : "recording");
    return false;
  }
  if (data.frames.empty()) {
    LOG_ERROR(kTag, "%s: refused: the recording holds no frame", name ? name : "recording");
    return false;
  }
  g.mode = Mode::Replay;
  g.path = name ? name : "recording";
  g.data = data;
  Install(&g_player);
  PlatformMuteSystemMessages(true);
  // Has to follow Install, which resets the whole report.
  g.report.framesRecorded = static_cast<int>(g.data.frames.size());
  return true;
}

bool StartInputReplay(const char* path) {
  recording::InputRecording data;
  if (!recording::LoadRecording(path, &data)) return false;
  return StartInputReplay(data, path);
}

bool IsInputRecording() { return g.mode == Mode::Record; }
bool IsInputReplaying() { return g.mode == Mode::Replay; }

void InputSessionBeginFrame() {
  if (g.mode == Mode::Off) return;
  CloseFrame();
  std::lock_guard<std::mutex> lock(g.mutex);
  const int next = g.frame.load() + 1;
  // The frame stays closed and g.frame keeps the last index, so further device calls get null
  // answers without counting as a difference.
  if (g.mode == Mode::Replay && next >= static_cast<int>(g.data.frames.size())) return;  // past the end
  if (g.mode == Mode::Record) {
    // At the frame limit the session goes on, but with no open frame Append drops whatever
    // follows. The frames recorded so far can still be saved.
    if (g.data.frames.size() >= recording::kMaxFrames) return;
    g.data.frames.emplace_back();
  }
  g.frame = next;
  g.frameOpen = true;
  g.cursor = 0;
}

void InputSessionEndFrame() {
  if (g.mode != Mode::Off) CloseFrame();
}

// Dispatches messages from the cursor on and stops at the first entry of another op, which is left
// for Next. Messages thus keep their recorded place among the device reads, even when a frame
// holds several groups of them.
void ReplayWindowMessages(WindowMessageHook hook) {
  for (;;) {
    WindowMessage m{};
    {
      std::lock_guard<std::mutex> lock(g.mutex);
      if (g.mode != Mode::Replay || !g.frameOpen) return;
      const Frame& frame = g.data.frames[static_cast<std::size_t>(g.frame.load())];
      if (g.cursor >= frame.entries.size() || frame.entries[g.cursor].op != EntryOp::Message) return;
      int32_t words[3];
      std::memcpy(words, frame.entries[g.cursor].payload.data(), sizeof words);
      ++g.cursor;
      m = WindowMessage{static_cast<WindowMessageKind>(words[0]), words[1], words[2]};
    }
    // Dispatched outside the lock: the window procedure may read input.
    PlatformDispatchMessage(m, hook);
  }
}

// buffer32 must have 32 readable bytes, since all are copied whatever the length of the text. The
// last byte is forced to zero because DecodeRecording refuses text without a terminator.
void RecordTextInput(const char* buffer32, bool accepted) {
  if (g.mode != Mode::Record || !buffer32) return;
  Entry e = MakeEntry(EntryOp::TextInput, accepted ? 1 : 0);
  std::memcpy(e.payload.data(), buffer32, recording::kMaxPayloadBytes);
  e.payload[recording::kMaxPayloadBytes - 1] = 0;
  Append(e);
}

// Returns false only when no replay runs or there is no buffer, and then leaves the outputs alone.
// In a replay it returns true even without a matching entry, with empty text and accepted set to
// false.
bool ReplayTextInput(char* buffer32, bool* accepted) {
  if (g.mode != Mode::Replay || !buffer32) return false;
  const Entry* e = Next(EntryOp::TextInput);
  if (!e) {
    std::memset(buffer32, 0, recording::kMaxPayloadBytes);
    if (accepted) *accepted = false;
    return true;  // replayed as cancelled; the difference is reported
  }
  std::memcpy(buffer32, e->payload.data(), recording::kMaxPayloadBytes);
  if (accepted) *accepted = e->result != 0;
  return true;
}

ReplayReport GetReplayReport() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.report;
}

bool IsReplayComplete() {
  std::lock_guard<std::mutex> lock(g.mutex);
  // With three recorded frames this turns true once frame 2 is closed: 2 + 1 >= 3.
  return g.mode == Mode::Replay && !g.frameOpen && g.frame.load() + 1 >= static_cast<int>(g.data.frames.size());
}

bool FinishInputSession() {
  if (g.mode == Mode::Off) return false;
  // Closing comes before saving so that the last frame's hash reaches the file. A failed save
  // changes only the return value; the backend and the clock are restored either way.
  CloseFrame();
  bool ok = true;
  if (g.mode == Mode::Record) {
    ok = recording::SaveRecording(g.path.c_str(), g.data);
    if (ok) LOG_INFO(kTag, "%s: %zu frames recorded", g.path.c_str(), g.data.frames.size());
    PlatformSetMessageTap(nullptr);
    SetFrameStepLocked(false);
  } else {
    PlatformMuteSystemMessages(false);
  }
  SetInputBackend(g.previous);
  SetCalendarClock(nullptr);
  std::lock_guard<std::mutex> lock(g.mutex);
  g.mode = Mode::Off;
  g.frameOpen = false;
  g.inner = g.previous = nullptr;
  return ok;
}
