/*
 * Turns an InputRecording into one byte image and back, and moves that image to and from a file.
 * The encoder leaves out a payload equal to the previous one of the same op; the decoder keeps the
 * same memory per op to fill it in again, so both have to update it at the same points. Decoding
 * builds its result aside, compares sizes before it reads, passes entries through CheckEntry and
 * hands the result over only when the whole image holds up.
 */
#include "input/input_recording_format.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/window/window.h"

namespace recording {

namespace {

constexpr const char* kTag = "recording";

// Highest values the results and arguments may take, per op.
constexpr uint8_t kDeviceResultMax = 3;  // DeviceResult::Failed
constexpr uint16_t kPadUserMax = 3;
constexpr uint32_t kMessageKindMax = static_cast<uint32_t>(WindowMessageKind::MouseMove);
constexpr int32_t kNonClientButtonMax = 8;

// Appends the object's bytes as they lie in memory, so struct layout and host byte order become
// the file format. It suits only plain types without pointers or padding.
template <typename T>
void Put(std::vector<uint8_t>* out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

// The two mouse calls store a DeviceResult, up to 3; for the other ops the result is a 0/1 flag.
uint8_t ResultMax(EntryOp op) { return op == EntryOp::MouseAcquire || op == EntryOp::MouseRead ? kDeviceResultMax : 1; }

// Copies the word because the byte array need not be aligned for int32. i counts words, not bytes:
// Word(e, 2) reads bytes 8 to 11.
int32_t Word(const Entry& e, int i) {
  int32_t v;
  std::memcpy(&v, e.payload.data() + 4 * i, sizeof v);
  return v;
}

// The ranges a recording made by the game stays inside; anything else is a
// damaged or foreign file.
bool CheckEntry(const Entry& e, std::string* error) {
  if (e.result > ResultMax(e.op)) {
    *error = "op " + std::to_string(static_cast<int>(e.op)) + " has result " + std::to_string(e.result);
    return false;
  }
  // Only PadRead uses arg, for users 0 to 3. For the other ops it must be zero, which is also what
  // the replay compares it with.
  if (e.op == EntryOp::PadRead ? e.arg > kPadUserMax : e.arg != 0) {
    *error = "op " + std::to_string(static_cast<int>(e.op)) + " has argument " + std::to_string(e.arg);
    return false;
  }
  if (e.op == EntryOp::Message) {
    // As unsigned, a negative kind becomes a very large number, so one comparison refuses both
    // ends before the value is cast to the enum.
    const uint32_t kind = static_cast<uint32_t>(Word(e, 0));
    if (kind > kMessageKindMax) {
      *error = "window message kind " + std::to_string(kind);
      return false;
    }
    const auto k = static_cast<WindowMessageKind>(kind);
    const int32_t a = Word(e, 1);
    // MouseMove needs both arguments in the signed 16-bit range: 32767 passes, 32768 is refused.
    // NcMouseButton limits only its first argument, to 0 to 8, and other kinds may carry any
    // values.
    const bool sixteen = Word(e, 1) >= -32768 && Word(e, 1) <= 32767 && Word(e, 2) >= -32768 && Word(e, 2) <= 32767;
    if ((k == WindowMessageKind::NcMouseButton && (a < 0 || a > kNonClientButtonMax)) ||
        (k == WindowMessageKind::MouseMove && !sixteen)) {
      *error = "window message " + std::to_string(kind) + " has arguments out of range";
      return false;
    }
  }
  // The search covers exactly the 32 payload bytes. Text that passes can be read as a C string
  // without running past the buffer.
  if (e.op == EntryOp::TextInput && std::memchr(e.payload.data(), 0, kMaxPayloadBytes) == nullptr) {
    *error = "text input without a terminator";
    return false;
  }
  return true;
}

}  // namespace

// Encoder and decoder both take the stored length from here, so changing a number changes the file
// layout. No size may exceed kMaxPayloadBytes, the room in Entry.
std::size_t PayloadBytes(EntryOp op) {
  switch (op) {
    case EntryOp::KeyboardRead: return 32;
    case EntryOp::MouseRead: return 20;
    case EntryOp::PadRead: return 16;
    case EntryOp::Message: return 12;
    case EntryOp::TextInput: return 32;
    default: return 0;
  }
}

std::vector<uint8_t> EncodeRecording(const InputRecording& recording) {
  std::vector<uint8_t> out;
  RecordingFileHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.headerBytes = sizeof header;
  header.calendarStart = recording.calendarStart;
  header.frameCount = static_cast<uint32_t>(recording.frames.size());
  Put(&out, header);
  // The last payload of each op, carried across frame boundaries. PadRead has one slot for all
  // users, so reads of different pads are compared with each other.
  std::array<uint8_t, kMaxPayloadBytes> last[static_cast<int>(EntryOp::Count)] = {};
  bool seen[static_cast<int>(EntryOp::Count)] = {};
  for (const Frame& f : recording.frames) {
    RecordingFrameHead head{};
    head.stateHash = f.stateHash;
    head.entryCount = static_cast<uint32_t>(f.entries.size());
    Put(&out, head);
    for (const Entry& e : f.entries) {
      const int op = static_cast<int>(e.op);
      const std::size_t bytes = PayloadBytes(e.op);
      // last starts zeroed, so without seen a first keyboard read with no key down would pass for
      // a repeat, which the decoder refuses. It also refuses the flag on ops without a payload,
      // hence bytes > 0.
      const bool repeat = bytes > 0 && seen[op] && std::memcmp(last[op].data(), e.payload.data(), bytes) == 0;
      // Result and argument are stored even for a repeat. An unchanged keyboard read shrinks from
      // 4 + 32 bytes to 4, and its op byte becomes 2 | 0x80 = 0x82.
      Put(&out, RecordingEntryHead{static_cast<uint8_t>(op | (repeat ? kRepeatFlag : 0)), e.result, e.arg});
      if (!repeat) out.insert(out.end(), e.payload.begin(), e.payload.begin() + static_cast<std::ptrdiff_t>(bytes));
      last[op] = e.payload;
      seen[op] = true;
    }
  }
  return out;
}

// On failure *out keeps its old content. Both out and error may be null, which allows a check
// without keeping the result.
bool DecodeRecording(const uint8_t* data, std::size_t size, InputRecording* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!data || size < sizeof(RecordingFileHeader)) {
    *error = "shorter than the header (" + std::to_string(size) + " bytes)";
    return false;
  }
  RecordingFileHeader header;
  std::memcpy(&header, data, sizeof header);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) {
    *error = "not an input recording (wrong magic)";
    return false;
  }
  if (header.version != kVersion) {
    *error = "version " + std::to_string(header.version) + ", this program reads version " + std::to_string(kVersion);
    return false;
  }
  if (header.headerBytes != sizeof header || header.reserved != 0) {
    *error = "header size " + std::to_string(header.headerBytes) + " or reserved word not as written";
    return false;
  }
  // Bounds the count by the bytes present before resize allocates for it. An image of 100 bytes
  // has room for at most (100 - 32) / 16 = 4 frames.
  const std::size_t frames_possible = (size - sizeof header) / sizeof(RecordingFrameHead);
  if (header.frameCount > kMaxFrames || header.frameCount > frames_possible) {
    *error = "frame count " + std::to_string(header.frameCount) + " does not fit the file";
    return false;
  }

  InputRecording result;
  result.calendarStart = header.calendarStart;
  result.frames.resize(header.frameCount);
  std::array<uint8_t, kMaxPayloadBytes> last[static_cast<int>(EntryOp::Count)] = {};
  bool seen[static_cast<int>(EntryOp::Count)] = {};
  std::size_t at = sizeof header;
  for (uint32_t f = 0; f < header.frameCount; ++f) {
    const std::string where = "frame " + std::to_string(f);
    // at never passes size, so the subtraction cannot wrap around, and this order avoids the
    // overflow that adding to at could cause.
    if (size - at < sizeof(RecordingFrameHead)) {
      *error = where + ": cut short";
      return false;
    }
    RecordingFrameHead head;
    std::memcpy(&head, data + at, sizeof head);
    at += sizeof head;
    if (head.entryCount > kMaxEntriesPerFrame || head.reserved != 0 ||
        head.entryCount > (size - at) / sizeof(RecordingEntryHead)) {
      *error = where + ": entry count " + std::to_string(head.entryCount) + " does not fit";
      return false;
    }
    Frame& frame = result.frames[f];
    frame.stateHash = head.stateHash;
    frame.entries.resize(head.entryCount);
    for (uint32_t i = 0; i < head.entryCount; ++i) {
      const std::string entry_where = where + " entry " + std::to_string(i);
      if (size - at < sizeof(RecordingEntryHead)) {
        *error = entry_where + ": cut short";
        return false;
      }
      RecordingEntryHead eh;
      std::memcpy(&eh, data + at, sizeof eh);
      at += sizeof eh;
      // The flag is removed before the range check, so 0x82 becomes op 2. After that check op can
      // index last and seen.
      const int op = eh.op & ~kRepeatFlag;
      if (op >= static_cast<int>(EntryOp::Count)) {
        *error = entry_where + ": unknown op " + std::to_string(op);
        return false;
      }
      Entry& e = frame.entries[i];
      e.op = static_cast<EntryOp>(op);
      e.result = eh.result;
      e.arg = eh.arg;
      const std::size_t bytes = PayloadBytes(e.op);
      if (eh.op & kRepeatFlag) {
        if (bytes == 0 || !seen[op]) {
          *error = entry_where + ": repeats a payload that was never given";
          return false;
        }
        e.payload = last[op];
      } else {
        if (size - at < bytes) {
          *error = entry_where + ": payload cut short";
          return false;
        }
        std::memcpy(e.payload.data(), data + at, bytes);
        at += bytes;
      }
      if (!CheckEntry(e, error)) {
        *error = entry_where + ": " + *error;
        return false;
      }
      // Done only after CheckEntry has accepted the entry, and for repeats as well, in step with
      // the encoder.
      last[op] = e.payload;
      seen[op] = true;
    }
  }
  if (at != size) {
    *error = std::to_string(size - at) + " bytes after the last frame";
    return false;
  }
  if (out) *out = std::move(result);
  return true;
}

bool SaveRecording(const char* path, const InputRecording& recording) {
  if (!path) return false;
  const std::vector<uint8_t> image = EncodeRecording(recording);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    LOG_ERROR(kTag, "%s: cannot be written", path);
    return false;
  }
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may fail only when they are flushed there.
  if (std::fclose(f) != 0 || !ok) {
    LOG_ERROR(kTag, "%s: writing failed", path);
    return false;
  }
  return true;
}

bool LoadRecording(const char* path, InputRecording* out) {
  if (!path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    LOG_ERROR(kTag, "%s: cannot be opened", path);
    return false;
  }
  std::vector<uint8_t> image;
  uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) image.insert(image.end(), buffer, buffer + n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before fclose ends the use of f.
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    LOG_ERROR(kTag, "%s: reading failed", path);
    return false;
  }
  std::string error;
  // An empty file arrives here as an empty image and is refused as shorter than the header.
  if (!DecodeRecording(image.data(), image.size(), out, &error)) {
    LOG_ERROR(kTag, "%s: refused: %s", path, error.c_str());
    return false;
  }
  return true;
}

}  // namespace recording
