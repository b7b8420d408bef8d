/*
 * Checks the recording of an input session from both ends. The format tests build a small
 * recording by hand, encode it, and decode it either untouched or with one spot damaged, expecting
 * equality or a refusal with a reason. The session tests drive the global input backend: a
 * recorder or a player is installed, each frame is bracketed by a begin and an end call, and the
 * session is finished before the next one starts. Backend, calendar clock and log hook are shared
 * by the whole process, so the tests that replace them also put them back.
 */
#include "input/input_recording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/state_hash.h"
#include "core/timer.h"
#include "input/input.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/temp_dir.h"

namespace {

using recording::Entry;
using recording::EntryOp;
using recording::InputRecording;

// The copy has no bounds check, so a payload must fit the entry's own array. An empty one skips
// the copy, since an empty vector's data pointer may be null.
Entry MakeEntry(EntryOp op, uint8_t result, std::vector<uint8_t> payload = {}, uint16_t arg = 0) {
  Entry e;
  e.op = op;
  e.result = result;
  e.arg = arg;
  if (!payload.empty()) std::memcpy(e.payload.data(), payload.data(), payload.size());
  return e;
}

// A message's payload is three 32-bit words in the order kind, a, b. The damage cases rely on this
// order: with a 4-byte entry head, the kind is at entry + 4 and a at entry + 8.
Entry Message(WindowMessageKind kind, int32_t a, int32_t b) {
  const int32_t words[3] = {static_cast<int32_t>(kind), a, b};
  Entry e = MakeEntry(EntryOp::Message, 0);
  std::memcpy(e.payload.data(), words, sizeof words);
  return e;
}

// Two frames using every op, with payloads that repeat (stored once).
InputRecording Sample() {
  InputRecording r;
  r.calendarStart = 1700000000;
  // Frame 0 holds the device opens and frame 1 the reads; the offsets in the damage test count on
  // exactly three entries without payload here.
  r.frames.resize(2);
  r.frames[0].stateHash = 0x1122334455667788ull;
  r.frames[0].entries = {MakeEntry(EntryOp::KeyboardOpen, 1), MakeEntry(EntryOp::MouseOpen, 1),
                         MakeEntry(EntryOp::PadOpen, 0)};
  // One bit per key, 256 keys in 32 bytes: the key's code divided by 8 picks the byte, the
  // remainder the bit.
  std::vector<uint8_t> keys(32, 0);
  keys[kKeyEnter / 8] = static_cast<uint8_t>(1u << (kKeyEnter % 8));
  // Four characters in a zeroed 32-byte field, so a terminator follows them.
  std::vector<uint8_t> text(32, 0);
  std::memcpy(text.data(), "1234", 4);
  r.frames[1].stateHash = 42;
  r.frames[1].entries = {Message(WindowMessageKind::Activate, kActivateActive, 0),
                         Message(WindowMessageKind::MouseMove, -5, 300),
                         MakeEntry(EntryOp::TextInput, 1, text),
                         MakeEntry(EntryOp::KeyboardAcquire, 1),
                         MakeEntry(EntryOp::KeyboardRead, 1, keys),
                         MakeEntry(EntryOp::KeyboardRead, 1, keys),
                         MakeEntry(EntryOp::MouseAcquire, 1),
                         MakeEntry(EntryOp::MouseRead, 0, {3, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}),
                         MakeEntry(EntryOp::PadRead, 1, {7, 0, 0, 0, 0x00, 0x10}, 0)};
  return r;
}

// Compares only the payload bytes the op defines, so what lies behind them in the array cannot
// fail a round trip. The op is compared first, which makes the length taken from x valid for y
// too.
bool SameEntries(const InputRecording& a, const InputRecording& b) {
  if (a.calendarStart != b.calendarStart || a.frames.size() != b.frames.size()) return false;
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    if (a.frames[f].stateHash != b.frames[f].stateHash) return false;
    if (a.frames[f].entries.size() != b.frames[f].entries.size()) return false;
    for (std::size_t i = 0; i < a.frames[f].entries.size(); ++i) {
      const Entry& x = a.frames[f].entries[i];
      const Entry& y = b.frames[f].entries[i];
      const std::size_t n = recording::PayloadBytes(x.op);
      if (x.op != y.op || x.result != y.result || x.arg != y.arg ||
          std::memcmp(x.payload.data(), y.payload.data(), n) != 0)
        return false;
    }
  }
  return true;
}

// The type of the value sets how many bytes are overwritten. ASSERT_LE leaves only this helper: an
// offset past the end fails the test, but the caller carries on with the image unchanged.
template <typename T>
void Poke(std::vector<uint8_t>* image, std::size_t offset, T value) {
  ASSERT_LE(offset + sizeof value, image->size());
  std::memcpy(image->data() + offset, &value, sizeof value);
}

}  // namespace

TEST(InputRecordingFormat, RoundTripsEveryOpAndStoresARepeatedPayloadOnce) {
  const InputRecording r = Sample();
  const std::vector<uint8_t> image = recording::EncodeRecording(r);
  // Header, two frame heads, twelve entry heads, payloads: the second key
  // read repeats the first and is stored without its 32 bytes.
  const std::size_t payloads = 12 + 12 + 32 + 32 + 20 + 16;
  // 32 + 32 + 48 + 124 = 236 bytes. The mouse read counts with its full 20 bytes although its
  // result is 0 and the sample filled in only 8.
  EXPECT_EQ(image.size(), 32u + 2 * 16 + 12 * 4 + payloads);
  InputRecording back;
  std::string error;
  ASSERT_TRUE(recording::DecodeRecording(image.data(), image.size(), &back, &error)) << error;
  EXPECT_TRUE(SameEntries(r, back));
}

TEST(InputRecordingFormat, DamagedFilesAreRefusedWholeWithAReason) {
  const std::vector<uint8_t> good = recording::EncodeRecording(Sample());
  // Offsets in the sample's image.
  constexpr std::size_t kFrame1 = 32 + 16 + 3 * 4;          // second frame head
  // Offsets come to 60 for the frame head, 76 and 92 for the two messages, 108 for the text and
  // 148 for the first key read. A change to the sample's entries or their order moves them.
  constexpr std::size_t kFirstEntry1 = kFrame1 + 16;        // its first entry (a message)
  constexpr std::size_t kSecondEntry1 = kFirstEntry1 + 16;  // the mouse-move message
  constexpr std::size_t kTextEntry = kSecondEntry1 + 16;
  // Skips the text's head and payload, then the head of the keyboard acquire, which has no
  // payload.
  constexpr std::size_t kKeyRead = kTextEntry + 4 + 32 + 4;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    const char* reason;
  };
  // Each case breaks one rule, and its reason is only a part of the expected error text. In an
  // entry head, byte 0 is the op with 0x80 marking a repeated payload, byte 1 the result, and the
  // argument starts at byte 2. The oversized counts cannot fit: 1000 frame heads alone need 16000
  // bytes, and the image has 236. The cut at 158 leaves 6 of the key read's 32 payload bytes.
  const Case cases[] = {
      {"empty", [](auto* d) { d->clear(); }, "shorter than the header"},
      {"cut in the header", [](auto* d) { d->resize(20); }, "shorter than the header"},
      {"wrong magic", [](auto* d) { (*d)[0] = 'X'; }, "wrong magic"},
      {"newer version", [](auto* d) { Poke<uint32_t>(d, 8, 2); }, "version 2"},
      {"header size", [](auto* d) { Poke<uint32_t>(d, 12, 40); }, "header size"},
      {"frame count beyond the file", [](auto* d) { Poke<uint32_t>(d, 24, 1000); }, "frame count 1000"},
      {"frame count beyond any file", [](auto* d) { Poke<uint32_t>(d, 24, 0xffffffffu); }, "frame count"},
      {"entry count beyond the file", [](auto* d) { Poke<uint32_t>(d, kFrame1 + 8, 5000); }, "entry count 5000"},
      {"cut in a frame", [](auto* d) { d->resize(kKeyRead + 10); }, "cut short"},
      {"cut before the last payload", [](auto* d) { d->resize(d->size() - 1); }, "payload cut short"},
      {"trailing bytes", [](auto* d) { d->push_back(0); }, "1 bytes after the last frame"},
      {"unknown op", [](auto* d) { (*d)[kFirstEntry1] = 10; }, "unknown op 10"},
      {"repeat without a first payload", [](auto* d) { (*d)[kFirstEntry1] |= 0x80; }, "never given"},
      {"boolean result 2", [](auto* d) { (*d)[kKeyRead + 1] = 2; }, "result 2"},
      {"argument on a key read", [](auto* d) { (*d)[kKeyRead + 2] = 1; }, "argument 1"},
      {"message kind out of range", [](auto* d) { Poke<uint32_t>(d, kFirstEntry1 + 4, 99); }, "kind 99"},
      {"pointer beyond 16 bits", [](auto* d) { Poke<int32_t>(d, kSecondEntry1 + 8, 70000); }, "out of range"},
      {"text without terminator", [](auto* d) { std::memset(d->data() + kTextEntry + 4, 'x', 32); }, "terminator"},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so damage from one case never reaches the next.
    std::vector<uint8_t> image = good;
    c.damage(&image);
    InputRecording out;
    out.calendarStart = 7;  // a refusal leaves the output alone
    std::string error;
    EXPECT_FALSE(recording::DecodeRecording(image.data(), image.size(), &out, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(out.calendarStart, 7) << c.name;
  }
}

TEST(InputRecordingFormat, ARefusedFileInstallsNothingAndNamesTheFile) {
  ScopedTempDir dir;
  std::vector<uint8_t> image = recording::EncodeRecording(Sample());
  Poke<uint32_t>(&image, 8, 7);  // version 7
  const std::string path = dir.path() + "/old.rec";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    // Closed before the replay opens it, so that the buffered bytes are in the file.
    std::fclose(f);
  }
  std::string logged;
  LogSetHook(
      [](LogLevel level, const char*, const char* message, void* user) {
        // Each error replaces the one before, so after two refused starts the string holds the
        // second, about the missing file.
        if (level == LogLevel::Error) *static_cast<std::string*>(user) = message;
      },
      &logged);
  InputBackend* before = &GetInputBackend();
  EXPECT_FALSE(StartInputReplay(path.c_str()));
  EXPECT_FALSE(StartInputReplay((dir.path() + "/missing.rec").c_str()));
  // The hook points at a local string and must be gone before that string is.
  LogSetHook(nullptr, nullptr);
  EXPECT_FALSE(IsInputReplaying());
  EXPECT_EQ(&GetInputBackend(), before);
  EXPECT_NE(logged.find("missing.rec"), std::string::npos) << logged;
  // The version refusal was logged with the file's name before that.
  recording::InputRecording out;
  EXPECT_FALSE(recording::LoadRecording(path.c_str(), &out));
}

// The recorder in front of scripted devices, then the player in their place:
// the input layer sees the same words, and the calendar clock runs with the
// frames from the recorded start.
TEST(InputRecordingSession, ReplayGivesTheInputLayerWhatTheDevicesGaveIt) {
  ScopedTempDir dir;
  const std::string path = dir.path() + "/session.rec";
  SetCalendarClock([]() -> int64_t { return 5000; });
  std::vector<uint32_t> held_recorded;
  {
    ScopedScriptedInput in;
    // Started after the scripted devices are in place and before InputInit, so the device opens
    // are recorded as well.
    ASSERT_TRUE(StartInputRecording(path.c_str()));
    EXPECT_TRUE(IsInputRecording());
    InputInit();
    PadDeviceState pad;
    for (int frame = 1; frame <= 130; ++frame) {
      InputSessionBeginFrame();
      // Enter on every third frame and the pad's start on every fifth give 43 + 26 - 8 = 61 frames
      // with something down.
      in->SetKey(kKeyEnter, frame % 3 == 0);
      pad.buttons = frame % 5 == 0 ? kPadStart : 0;
      pad.packet = static_cast<uint32_t>(frame);
      in->ConnectPad(pad);
      PollFrameInput(1.0f);
      held_recorded.push_back(InputHeld());
      InputSessionEndFrame();
    }
    // The input layer shuts down while the recorder is still in place, and the session ends before
    // the scripted devices go out of scope.
    InputShutdown();
    ASSERT_TRUE(FinishInputSession());
  }
  EXPECT_FALSE(IsInputRecording());
  // With the fixed clock removed, the time seen during the replay has to come from the recording.
  SetCalendarClock(nullptr);

  recording::InputRecording loaded;
  ASSERT_TRUE(recording::LoadRecording(path.c_str(), &loaded));
  EXPECT_EQ(loaded.calendarStart, 5000);
  // 130 stepped frames plus frame 0, which takes what happens before the first begin call.
  EXPECT_EQ(loaded.frames.size(), 131u);

  ASSERT_TRUE(StartInputReplay(path.c_str()));
  InputInit();
  std::vector<uint32_t> held_replayed;
  for (int frame = 1; frame <= 130; ++frame) {
    InputSessionBeginFrame();
    PollFrameInput(1.0f);
    held_replayed.push_back(InputHeld());
    if (frame == 125) {
      // 125 / 60 is 2.08, cut to 2 whole seconds.
      EXPECT_EQ(CalendarNow(), 5000 + 2);  // 125 frames at 60 a second
    }
    InputSessionEndFrame();
  }
  EXPECT_TRUE(IsReplayComplete());
  const ReplayReport report = GetReplayReport();
  EXPECT_EQ(report.firstDifferentFrame, -1) << report.reason;
  EXPECT_EQ(report.framesReplayed, 131);
  InputShutdown();
  FinishInputSession();
  EXPECT_EQ(held_replayed, held_recorded);
  // Two lists of zeros would also be equal, so at least one frame must have had a button down.
  EXPECT_NE(std::count(held_recorded.begin(), held_recorded.end(), 0u), 130);
}

TEST(InputRecordingSession, AGameThatAsksForOtherInputIsReportedAtThatFrame) {
  InputRecording r;
  r.frames.resize(3);
  // Nothing here changes the game state, so the hashes agree on every frame and only the input
  // calls can differ.
  r.frames[0].stateHash = HashGameState();
  r.frames[1].stateHash = HashGameState();
  r.frames[1].entries = {MakeEntry(EntryOp::PadRead, 0, {}, 0)};
  r.frames[2].stateHash = HashGameState();
  r.frames[2].entries = {MakeEntry(EntryOp::PadRead, 0, {}, 0)};
  ASSERT_TRUE(StartInputReplay(r, "edited"));
  PadDeviceState pad;
  // The first begin call leaves the empty frame 0 and moves on to frame 1, whose single pad read
  // matches the call below.
  InputSessionBeginFrame();
  EXPECT_FALSE(GetInputBackend().PadRead(0, &pad));
  InputSessionEndFrame();
  EXPECT_EQ(GetReplayReport().firstDifferentFrame, -1);
  InputSessionBeginFrame();
  uint8_t keys[256];
  EXPECT_FALSE(GetInputBackend().KeyboardRead(keys));  // not what frame 2 holds
  InputSessionEndFrame();
  const ReplayReport report = GetReplayReport();
  // Frames count from 0, so the second begin call is frame 2; the reason names the call that was
  // made, not the pad read that was recorded.
  EXPECT_EQ(report.firstDifferentFrame, 2);
  EXPECT_NE(report.reason.find("keyboard read"), std::string::npos) << report.reason;
  FinishInputSession();
}
