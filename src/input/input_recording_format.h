#pragma once
// The input recording file: everything the platform handed the game, frame by
// frame (device reads with their results, window and focus messages, text
// typed into the input dialog), and a hash of the game state after each frame.
// One layout serves the writer and the reader.
//
// File (little-endian):
//   RecordingFileHeader                                       32 bytes
//   frameCount x { RecordingFrameHead, entryCount x entry }   frame 0 is the
//                start-up (before the first main-loop pass), frame n the nth pass
//   entry: RecordingEntryHead, then the payload of its op (PayloadBytes), unless
//          the op's kRepeatFlag is set: then the payload is the previous one of
//          the same op in the file, and is not stored again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recording {

inline constexpr char kMagic[8] = {'G', 'I', 'N', 'P', 'R', 'E', 'C', '\0'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kMaxFrames = 1u << 22;       // over 19 hours at 60 frames a second
inline constexpr uint32_t kMaxEntriesPerFrame = 4096;  // far beyond any frame's device calls
inline constexpr uint8_t kRepeatFlag = 0x80;

struct RecordingFileHeader {
  char magic[8];
  uint32_t version;
  uint32_t headerBytes;   // sizeof(RecordingFileHeader)
  int64_t calendarStart;  // the calendar clock (seconds) the game saw at start-up
  uint32_t frameCount;
  uint32_t reserved;  // 0
};
static_assert(sizeof(RecordingFileHeader) == 32);

struct RecordingFrameHead {
  uint64_t stateHash;  // the game state once the frame has run
  uint32_t entryCount;
  uint32_t reserved;  // 0
};
static_assert(sizeof(RecordingFrameHead) == 16);

enum class EntryOp : uint8_t {
  KeyboardOpen = 0,     // result: 0/1
  KeyboardAcquire = 1,  // result: 0/1
  KeyboardRead = 2,     // result: 0/1; payload: 256 key bits (bit set = down)
  MouseOpen = 3,        // result: 0/1
  MouseAcquire = 4,     // result: DeviceResult
  MouseRead = 5,        // result: DeviceResult; payload: x, y, z (int32), 8 button bytes
  PadOpen = 6,          // result: 0/1
  PadRead = 7,          // arg: user index; result: 0/1; payload: PadDeviceState
  Message = 8,          // payload: WindowMessageKind (uint32), a, b (int32)
  TextInput = 9,        // result: 1 OK, 0 cancelled; payload: the dialog's 32-byte buffer
  Count = 10,
};

struct RecordingEntryHead {
  uint8_t op;  // EntryOp, with kRepeatFlag
  uint8_t result;
  uint16_t arg;
};
static_assert(sizeof(RecordingEntryHead) == 4);

inline constexpr std::size_t kMaxPayloadBytes = 32;
// Stored payload size of an op (before the repeat rule); 0 for unknown ops.
std::size_t PayloadBytes(EntryOp op);

struct Entry {
  EntryOp op = EntryOp::KeyboardOpen;
  uint8_t result = 0;
  uint16_t arg = 0;
  std::array<uint8_t, kMaxPayloadBytes> payload{};
};

struct Frame {
  uint64_t stateHash = 0;
  std::vector<Entry> entries;
};

struct InputRecording {
  int64_t calendarStart = 0;
  std::vector<Frame> frames;
};

// The file image; the repeat rule is applied where it saves space.
std::vector<uint8_t> EncodeRecording(const InputRecording& recording);
// Checks the whole image before anything is kept: header, version, counts
// against the size, every op, result and argument range. False with the
// reason in *error (naming no file; the caller adds it).
bool DecodeRecording(const uint8_t* data, std::size_t size, InputRecording* out, std::string* error);

// File helpers; both log failures with the file name.
bool SaveRecording(const char* path, const InputRecording& recording);
bool LoadRecording(const char* path, InputRecording* out);

}  // namespace recording
