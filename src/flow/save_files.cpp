/*
 * Reads and writes the story slots and the system file as step machines that share one g_state. A
 * Start function prepares the state, PollSaveStep advances it by one step per call until the
 * result is no longer kSaveBusy, and EndSaveStep frees the work buffer. Loads go into a separate
 * buffer and are checked before they replace the live record, so a bad file leaves the running
 * game as it was. The slot list, slot deletion and removal of leftover temporary files work
 * directly, outside the steps.
 */
#include "flow/save_files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/config.h"
#include "base/log.h"
#include "core/timer.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "ui/notify_window.h"

namespace {

const SaveLoadScreenOps* g_screen = nullptr;

enum class StepKind { None, GameSave, SlotLoad, SystemSave, SystemLoad };

constexpr int kWorkBufferSize = 0x20000;
constexpr int kDescriptionMax = 511;
constexpr int kPathMax = 512;

// Only one operation can be under way at a time, because starting another takes over these fields.
// The work buffer is allocated for system saves and loads only; the description is used by game
// saves.
struct StepState {
  StepKind kind = StepKind::None;
  int step = 0;
  int slot = -1;
  float timer = 0.0f;
  int attempts = 0;
  int systemSaveKind = 0;
  std::unique_ptr<uint8_t[]> work;
  SaveFileHeader header{};
  char description[kDescriptionMax + 1] = {};
};

StepState g_state;
// A copy of the system record, taken whole on a system load and renewed part by part as each kind
// of system save runs.
uint8_t g_mirror[kSystemRecordSize];
// True while an unreadable system file still sits at its normal path; StepSystemSave then refuses
// to write over it.
bool g_systemFileKept = false;

// Leaves an empty string when there is no name for the index, so callers that write or probe test
// path[0] first.
void SavePath(int index, char* path) {
  char name[32];
  path[0] = '\0';
  if (GetSaveFileName(index, name, sizeof name)) BuildSavePath(path, kPathMax, name);
}

// The error is dropped on purpose: if the folder is missing, the write that follows fails and is
// reported there.
void EnsureSaveFolder(const char* path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
}

// The file table writes the image beside the file and moves it over the old
// one only once it is complete, so a failed write leaves the previous save.
int WriteSaveFile(const char* path, SaveFileHeader* header, void* payload, int length) {
  EnsureSaveFolder(path);
  SaveRequest req{path, payload, length, header, 0};
  return SaveImageWrite(&req);
}

// The size, or -1 with the reason the file could not be opened in *why.
int64_t SaveFileSize(const char* path, const char** why = nullptr) {
  const FileSlot slot = FileTableOpenRead(path);
  if (slot < 0) {
    // Read at once, before another library call can overwrite it.
    const int err = errno;
    if (why) *why = err == EINVAL || err == EISDIR ? "not a regular file" : std::strerror(err);
    return -1;
  }
  const int size = FileTableSize(slot);
  FileTableClose(slot);
  return size;
}

// Leaves slot, work buffer, description and kind of system save alone, so a Start function may
// fill those before calling this.
void StartStep(StepKind kind) {
  g_state.kind = kind;
  g_state.step = 0;
  g_state.timer = 0.0f;
  g_state.attempts = 0;
}

void TellSaveFailed() {
  const char* text = SystemMessageByKey("SAVE_FAILED", 0);
  NotifyWinSetText(text ? text : "The save data could not be written.");
  NotifyWinOpen(kNotifyMessage);
}

// Copies only the part of the system record that this kind of save stands for, so changes
// elsewhere in the record stay visible as differences from the mirror. An unlisted kind copies the
// whole record.
void CopyMirrorPart(int kind) {
  const auto* rec = reinterpret_cast<const uint8_t*>(GetSystemRecord());
  auto part = [rec](size_t offset, size_t size) { std::memcpy(g_mirror + offset, rec + offset, size); };
  switch (kind) {
    // Bytes 4 up to 0x254, so the first four bytes are left out.
    case 1: part(4, 0x254 - 4); break;
    case 2: part(offsetof(SystemRecord, systemBank), kGameVarBankBytes); break;
    case 3: {
      // The cheat variables are bits of the system bank at their definition positions.
      for (int n = 0; n < kCheatCount; ++n) {
        // Bit 13, for example, lies in byte 1 of the bank (13 >> 3) under mask 0x20 (1 << 5). A
        // position outside the bank is skipped.
        const int bit = GetCheatBit(n);
        if (bit < 0 || bit >= kGameVarCapacity[0]) continue;
        const size_t byte = offsetof(SystemRecord, systemBank) + static_cast<size_t>(bit >> 3);
        const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
        // Replaces this one bit and keeps the other seven, which belong to other variables and may
        // hold changes not yet saved.
        g_mirror[byte] = static_cast<uint8_t>((g_mirror[byte] & ~mask) | (rec[byte] & mask));
      }
      break;
    }
    case 4: part(offsetof(SystemRecord, gallery), kGalleryEntries); break;
    // The 4-byte count and the list of 4-byte entries behind it are copied together, so they
    // always match in the mirror.
    case 5: part(offsetof(SystemRecord, announcedCount), 4 + 4 * kAnnouncedAddOnMax); break;
    default: part(0, kSystemRecordSize); break;
  }
}

// A good save goes through steps 0, 3, 4 and 10. A failed write goes from 4 to 12 and 13, and from
// there back to 0 until the attempts are used up; then the player is told and step 11 keeps
// reporting the failure. With no current slot it goes straight to 10 and reports done without
// writing.
int StepGameSave() {
  switch (g_state.step) {
    case 0:
      g_state.slot = GetCurrentSlot();
      g_state.step = g_state.slot < 0 ? 10 : 3;
      return kSaveBusy;
    case 3: g_state.step = 4; return kSaveBusy;
    case 4: {
      char path[kPathMax];
      SavePath(g_state.slot, path);
      SaveFileHeader& h = g_state.header;
      std::memset(&h, 0, sizeof h);
      std::snprintf(h.title, sizeof h.title, "%s", kSaveTitle);
      // The description was built in StartGameSave, so each attempt writes the same text.
      std::snprintf(h.description, sizeof h.description, "%s", g_state.description);
      ++g_state.attempts;
      if (path[0] && WriteSaveFile(path, &h, GetGameRecord(), GetGameRecordSize()) == 0) {
        g_state.step = 10;
      } else {
        LOG_ERROR("gamedata", "game save to slot %d failed (attempt %d of %d)", g_state.slot + 1, g_state.attempts,
                  kGameSaveAttempts);
        g_state.step = 12;
      }
      return kSaveBusy;
    }
    case 12: g_state.step = 13; return kSaveBusy;
    case 13:
      if (g_state.attempts < kGameSaveAttempts) {
        // Only StartStep clears the attempt count, so it survives this restart and the retries
        // come to an end.
        g_state.step = 0;  // the save starts again
        return kSaveBusy;
      }
      TellSaveFailed();
      g_state.step = 11;
      return kSaveFailed;
    case 11: return kSaveFailed;
    default: return kSaveDone;
  }
}

// Step 0 opens the slot screen, 1 waits for it, 2 takes the choice, 5 holds for a while and 6
// reads the file. Steps 20 and 21 keep returning their failure for as long as they are polled.
int StepSlotLoad() {
  const SaveLoadScreenOps* screen = g_screen;
  switch (g_state.step) {
    case 0: {
      auto headers = std::make_unique<SlotHeaders>();
      ReadSlotHeaders(headers.get());
      auto infos = std::make_unique<SaveSlotInfo[]>(kSaveSlotCount);
      BuildSlotInfos(*headers, infos.get());
      if (screen) screen->open(infos.get(), kSaveSlotCount);
      g_state.step = 1;
      return kSaveBusy;
    }
    case 1:
      // Without a screen there is nothing to wait for; the next step then finds no chosen slot and
      // fails.
      if (!screen || screen->is_idle()) g_state.step = 2;
      return kSaveBusy;
    case 2: {
      const int chosen = screen ? screen->chosen_slot() : -1;
      if (chosen >= 0 && chosen < kSaveSlotCount) {
        g_state.slot = chosen;
        SetCurrentSlot(g_state.slot);
        g_state.timer = 0.0f;
        g_state.step = 5;
        return kSaveBusy;
      }
      g_state.step = 20;
      return kSaveFailed;
    }
    case 5:
      // Adds up frame steps until they reach the target frame rate: with a step of 1 and a target
      // of 60, the 60th poll moves on.
      g_state.timer += GetFrameStep();
      if (g_state.timer >= GetTargetFpsF()) g_state.step = 6;
      return kSaveBusy;
    case 6: {
      char path[kPathMax];
      SavePath(g_state.slot, path);
      // Read into a record of its own, so the live game record changes only after every check
      // below has passed.
      auto record = std::make_unique<GameRecord>();
      SaveFileHeader header{};
      SaveRequest req{path, record.get(), GetGameRecordSize(), &header, 0};
      const int64_t size = SaveFileSize(path);
      const int64_t expected = kSaveImageHeaderBlock + static_cast<int64_t>(sizeof(GameRecord));
      // The size test comes first: a file without room for the header block and a full record is
      // not read at all.
      bool ok = size >= expected && SaveImageRead(&req) == 0;
      // A file can be long enough and still carry another kind of payload, so the length in its
      // header must match exactly.
      if (ok && header.payloadLength != GetGameRecordSize()) {
        LOG_ERROR("gamedata", "%s: payload length %d is not a story record", path, header.payloadLength);
        ok = false;
      }
      // Logged for files that were opened but are too short; a size of -1 means the file could not
      // be opened and is left out.
      if (!ok && size >= 0 && size < expected)
        LOG_ERROR("gamedata", "%s: %lld bytes, too short for a story slot", path, static_cast<long long>(size));
      if (ok) ok = SanitizeGameRecord(record.get());
      if (!ok) {
        g_state.step = 21;
        return kSaveSlotUnreadable;
      }
      std::memcpy(GetGameRecord(), record.get(), sizeof(GameRecord));
      g_state.step = 7;
      return kSaveBusy;
    }
    case 7:
    case 8:
    // Three more busy polls, from 7 to 10, before the load reports done.
    case 9: ++g_state.step; return kSaveBusy;
    case 20: return kSaveFailed;
    case 21: return kSaveSlotUnreadable;
    default: return kSaveDone;
  }
}

// Unlike the game save it makes a single attempt: any failure goes to step 11 and stays there
// until a new start.
int StepSystemSave() {
  switch (g_state.step) {
    case 0:
      g_state.timer = 0.0f;
      g_state.step = 3;
      return kSaveBusy;
    case 3: g_state.step = 4; return kSaveBusy;
    case 4: {
      // The kind matters only for the mirror; the file below always gets the whole system area.
      // The mirror is renewed even if the save is then refused or fails, so the same change does
      // not show up as unsaved again.
      CopyMirrorPart(g_state.systemSaveKind);
      if (g_systemFileKept) {
        LOG_ERROR("gamedata", "system save refused: the unreadable system file is kept as it is");
        g_state.step = 11;
        return kSaveFailed;
      }
      char path[kPathMax];
      SavePath(kSystemFileIndex, path);
      SaveFileHeader& h = g_state.header;
      std::memset(&h, 0, sizeof h);
      std::snprintf(h.title, sizeof h.title, "%s", kSaveTitle);
      // Needs the buffer from StartSystemSave; the image is written from this copy, not from the
      // live area.
      std::memcpy(g_state.work.get(), GetSystemArea(), kSystemAreaSize);
      if (!path[0] || WriteSaveFile(path, &h, g_state.work.get(), kSystemAreaSize) != 0) {
        LOG_ERROR("gamedata", "system save failed");
        TellSaveFailed();
        g_state.step = 11;
        return kSaveFailed;
      }
      g_state.step = 10;
      return kSaveBusy;
    }
    case 11: return kSaveFailed;
    default: return kSaveDone;
  }
}

// Moves a system file whose contents are unusable to "<name>.damaged" (or
// "<name>.damaged-2" and on, so an earlier one is never replaced), so that
// the settings of this run can be saved again in its place while the bytes
// stay for whoever wants to look at them. False when it could not be moved.
bool SetDamagedSystemFileAside(const char* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int n = 1; n <= 99; ++n) {
    const std::string aside = std::string(path) + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
    // symlink_status does not follow links, so a dangling link counts as a taken name. So does a
    // name whose state cannot be determined, as only a clear "not found" is accepted.
    if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
    fs::rename(path, aside, ec);
    if (ec) {
      LOG_ERROR("gamedata", "%s could not be moved to %s: %s", path, aside.c_str(), ec.message().c_str());
      return false;
    }
    LOG_WARN("gamedata", "the unreadable system file is kept as %s; a fresh one takes its place", aside.c_str());
    return true;
  }
  LOG_ERROR("gamedata", "%s: every name to keep it under is taken", path);
  return false;
}

// `movable`: the file was read and its contents are unusable. One that cannot
// even be opened (no permission, not a regular file) stays where it is, and
// the system saves of this run are refused rather than fight over it.
void KeepUnreadableSystemFile(const char* path, const char* why, bool movable) {
  LOG_ERROR("gamedata", "%s: %s; the file is kept and the game runs on default settings", path, why);
  const char* text = SystemMessageByKey("SYSTEM_LOAD_FAILED", 0);
  NotifyWinSetText(text ? text : "The settings file could not be read; default settings are used.");
  NotifyWinOpen(kNotifyMessage);
  // If the file was moved aside the path is free and saves may go on; otherwise the flag blocks
  // them for this run.
  g_systemFileKept = !(movable && SetDamagedSystemFileAside(path));
  // The defaults now in use become the reference, so they do not count as unsaved changes.
  std::memcpy(g_mirror, GetSystemRecord(), kSystemRecordSize);
  g_state.step = 11;
}

// The first poll jumps from 0 to 5, where all the reading is done; 7 and 8 only pass time before
// the result. A missing file also ends as kSaveFailed, but without a message and with nothing
// marked as kept.
int StepSystemLoad() {
  if (g_state.step < 5) g_state.step = 5;
  switch (g_state.step) {
    case 5: {
      char path[kPathMax];
      SavePath(kSystemFileIndex, path);
      if (!SaveImageExists(path)) {
        std::memcpy(g_mirror, GetSystemRecord(), kSystemRecordSize);
        g_state.step = 11;
        return kSaveFailed;
      }
      const char* why = "cannot be opened";
      const int64_t size = SaveFileSize(path, &why);
      if (size < 0) {
        KeepUnreadableSystemFile(path, why, false);
        return kSaveFailed;
      }
      // Becomes negative for a file smaller than the header block, which the next test catches as
      // well.
      const int64_t payload = size - kSaveImageHeaderBlock;
      if (payload < kSystemRecordSize) {
        KeepUnreadableSystemFile(path, "shorter than a system record", true);
        return kSaveFailed;
      }
      // Zeroed so that a payload holding the record but less than the full area leaves zeros in
      // the rest.
      std::memset(g_state.work.get(), 0, kWorkBufferSize);
      SaveFileHeader header{};
      SaveRequest req{path, g_state.work.get(), kWorkBufferSize, &header, 0};
      if (SaveImageRead(&req) != 0) {
        KeepUnreadableSystemFile(path, "cannot be read", true);
        return kSaveFailed;
      }
      auto area = std::make_unique<SystemArea>();
      std::memcpy(area.get(), g_state.work.get(), kSystemAreaSize);
      // Checked on the copy, so a refused record never reaches the live system area.
      if (!SanitizeSystemRecord(&area->record)) {
        KeepUnreadableSystemFile(path, "not a system record", true);
        return kSaveFailed;
      }
      std::memcpy(GetSystemArea(), area.get(), kSystemAreaSize);
      std::memcpy(g_mirror, GetSystemRecord(), kSystemRecordSize);
      g_systemFileKept = false;
      g_state.step = 7;
      return kSaveBusy;
    }
    case 7: g_state.step = 8; return kSaveBusy;
    case 8: g_state.step = 10; return kSaveDone;
    case 11: return kSaveFailed;
    default: return kSaveDone;
  }
}

// Writes at most count characters and the NUL, and never more than capacity bytes: with capacity
// 128, a count of 10 allows 11 bytes and a count of 200 allows 128. The return value is that of
// vsnprintf, the full length the text would have had, so it can be larger than what was stored.
int VFormat(char* buffer, int capacity, int count, const char* format, va_list args) {
  if (!buffer || count < 0) return -1;
  int size = count + 1 < capacity ? count + 1 : capacity;
  return std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
}
}  // namespace

// Goes over the story slots and the system file, as the loop includes kSystemFileIndex. Returns
// how many files it removed.
int RemoveStaleSaveTemporaries() {
  int removed = 0;
  for (int i = 0; i <= kSystemFileIndex; ++i) {
    char name[32];
    char path[kPathMax];
    if (!GetSaveFileName(i, name, sizeof name)) continue;
    BuildSavePath(path, sizeof path, name);
    if (!path[0]) continue;
    std::strncat(path, ".tmp", sizeof path - std::strlen(path) - 1);
    std::error_code ec;
    // Only a regular file is removed; a folder or a link under that name is left alone.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) continue;
    if (std::filesystem::remove(path, ec)) {
      LOG_INFO("gamedata", "%s: left by an interrupted save; removed", path);
      ++removed;
    }
  }
  return removed;
}

// Index 0 gives "qlo_story01.dat", and kSystemFileIndex gives "qlo_sys01.dat". A name that does
// not fit the buffer counts as a failure, so a cut name is never used as a path.
bool GetSaveFileName(int index, char* buffer, int size) {
  if (!buffer || size <= 0 || index < 0 || index > kSystemFileIndex) return false;
  int n = index < kSystemFileIndex ? std::snprintf(buffer, size, "qlo_story%02d.dat", index + 1)
                                   : std::snprintf(buffer, size, "qlo_sys01.dat");
  return n > 0 && n < size;
}

void FormatSaveTitle(char* buffer, int size) {
  if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", kSaveTitle);
}

int FormatString128(char* buffer, int count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormat(buffer, 128, count, format, args);
  va_end(args);
  return n;
}

int FormatString8192(char* buffer, int count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormat(buffer, 8192, count, format, args);
  va_end(args);
  return n;
}

// Builds the slot's text: slot number, play time, then the level and name of the leading
// character. Missing texts become empty strings.
void BuildStoryDescription(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  int lead = 0;
  for (int i = 1; i < kCharaCount; ++i) {
    const CharaSaveRecord* a = GetCharaRecordAt(i);
    const CharaSaveRecord* b = GetCharaRecordAt(lead);
    // The highest level leads, then the higher experience; on a full tie the lower index stays.
    // Levels 5, 7, 7 with experience 0, 100, 200 give index 2 and the name key "n02".
    if (a->level > b->level || (a->level == b->level && a->experience > b->experience)) lead = i;
  }
  auto text = [](const char* t) { return t ? t : ""; };
  int hours = 0, minutes = 0, seconds = 0;
  SplitPlayTime(&seconds, &minutes, &hours);
  char nameKey[16];
  std::snprintf(nameKey, sizeof nameKey, "n%02d", lead);
  char piece[256];
  std::snprintf(piece, sizeof piece, "Save Data  -%02d-\n", GetCurrentSlot() + 1);
  // The limit is the room left minus the NUL, so a text that is too long is cut at the end of the
  // buffer.
  std::strncat(out, piece, static_cast<size_t>(size) - std::strlen(out) - 1);
  std::snprintf(piece, sizeof piece, "%s: %d:%02d:%02d", text(SystemMessageByKey("SAVE_PLAYTIME", 0)), hours, minutes,
                seconds);
  std::strncat(out, piece, static_cast<size_t>(size) - std::strlen(out) - 1);
  std::snprintf(piece, sizeof piece, "\n%s: %d%s%s%s", text(SystemMessageByKey("SAVE_LEVEL", 0)),
                GetCharaRecordAt(lead)->level, text(SystemMessageByKey("SAVE_NAME_ST", 0)),
                text(SystemTextByKey(nameKey, 0)), text(SystemMessageByKey("SAVE_NAME_ED", 0)));
  std::strncat(out, piece, static_cast<size_t>(size) - std::strlen(out) - 1);
}

const char* GetPendingSaveDescription() { return g_state.description; }

void StartGameSave() {
  BuildStoryDescription(g_state.description, sizeof g_state.description);
  StartStep(StepKind::GameSave);
}

void SetSaveLoadScreenOps(const SaveLoadScreenOps* ops) { g_screen = ops; }

// The mode is set before the first poll, because step 0 opens the screen.
void StartSlotLoad(int mode) {
  if (g_screen) g_screen->set_mode(mode);
  StartStep(StepKind::SlotLoad);
}

// Allocates the buffer that StepSystemSave copies into, so a system save has to begin here.
void StartSystemSave(int kind) {
  g_state.work = std::make_unique<uint8_t[]>(kWorkBufferSize);
  g_state.systemSaveKind = kind;
  StartStep(StepKind::SystemSave);
}

void StartSystemLoad() {
  g_state.work = std::make_unique<uint8_t[]>(kWorkBufferSize);
  StartStep(StepKind::SystemLoad);
}

// Does one step of the current operation. A finished one keeps giving its result until EndSaveStep
// or a new start; with none set the answer is kSaveDone.
int PollSaveStep() {
  switch (g_state.kind) {
    case StepKind::GameSave: return StepGameSave();
    case StepKind::SlotLoad: return StepSlotLoad();
    case StepKind::SystemSave: return StepSystemSave();
    case StepKind::SystemLoad: return StepSystemLoad();
    default: return kSaveDone;
  }
}

void EndSaveStep() {
  g_state.kind = StepKind::None;
  g_state.work.reset();
}

// Does not touch the operation kind, the work buffer or the kept-file flag; ResetSaveSteps clears
// those as well.
void ClearSaveState() {
  g_state.step = 0;
  g_state.slot = -1;
  g_state.timer = 0.0f;
  g_state.attempts = 0;
  g_state.systemSaveKind = 0;
  std::memset(&g_state.header, 0, sizeof g_state.header);
  std::memset(g_state.description, 0, sizeof g_state.description);
  std::memset(g_mirror, 0, sizeof g_mirror);
}

void ResetSaveSteps() {
  ClearSaveState();
  EndSaveStep();
  g_systemFileKept = false;
}

void ReadSlotHeaders(SlotHeaders* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  // The list holds pointers into this block, so it has to live until the batch read has returned.
  auto paths = std::make_unique<char[][kPathMax]>(kSaveSlotCount);
  const char* list[kSaveSlotCount];
  for (int i = 0; i < kSaveSlotCount; ++i) {
    SavePath(i, paths[i]);
    list[i] = paths[i];
  }
  SaveBatchRequest batch{list, out->headers, out->results, kSaveSlotCount};
  SaveImageReadBatch(&batch);
  // A file too short to hold a header reads as successful but empty: count it missing.
  for (int i = 0; i < kSaveSlotCount; ++i)
    if (out->results[i] == 0 && out->headers[i].payloadLength <= 0) out->results[i] = -1;
}

// A slot whose header could not be read gets the date text "NONE" and exists stays 0.
void BuildSlotInfos(const SlotHeaders& h, SaveSlotInfo* out) {
  for (int i = 0; i < kSaveSlotCount; ++i) {
    SaveSlotInfo& info = out[i];
    std::memset(&info, 0, sizeof info);
    if (h.results[i] != 0) {
      std::snprintf(info.date, sizeof info.date, "NONE");
      continue;
    }
    const int32_t* d = h.headers[i].dateTime;
    std::snprintf(info.date, sizeof info.date, "%d/%02d/%02d  %02d:%02d:%02d", d[0], d[1], d[2], d[3], d[4], d[5]);
    const char* desc = h.headers[i].description;
    size_t n = 0;
    while (n < sizeof info.description - 1 && n < sizeof h.headers[i].description && desc[n]) ++n;
    // n stops one short of the target size and the struct was zeroed, so the text is always
    // terminated, even if the header's description has no NUL.
    std::memcpy(info.description, desc, n);
    info.exists = 1;
  }
}

// Reads the headers again and hands them to the screen, for use after the files have changed while
// the list is open.
void RefreshSlotList() {
  auto headers = std::make_unique<SlotHeaders>();
  ReadSlotHeaders(headers.get());
  auto infos = std::make_unique<SaveSlotInfo[]>(kSaveSlotCount);
  BuildSlotInfos(*headers, infos.get());
  if (g_screen) g_screen->refresh(infos.get(), kSaveSlotCount);
}

bool DeleteSaveSlot(int slot) {
  if (slot < 0 || slot >= kSaveSlotCount) return false;
  char path[kPathMax];
  SavePath(slot, path);
  SaveRequest req{path, nullptr, 0, nullptr, 0};
  return SaveImageDelete(&req) == 0;
}

bool SaveSlotFileExists(int slot) {
  if (slot < 0 || slot >= kSaveSlotCount) return false;
  char path[kPathMax];
  SavePath(slot, path);
  if (!path[0]) return false;
  // Anything but a clear "not there" counts as present, so that a slot the
  // game cannot even look at is never taken for an empty one.
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

bool IsSystemFileKept() { return g_systemFileKept; }
const uint8_t* GetSystemRecordMirror() { return g_mirror; }
