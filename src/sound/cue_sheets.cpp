/*
 * Keeps the table of cue-sheet slots and moves sheets in and out of it. AcquireCueSheetSlot claims
 * a slot for an owner key and queues the load; LoadCueSheetJob then advances it step by step,
 * stores the data and registers it with the sound engine. Owner key 0 marks a free slot, and the
 * loaded flag is separate, so a slot can be owned while its sheet is still on the way. A second
 * list remembers requested sheets so that they can be released together.
 */
#include "sound/cue_sheets.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "asset/loader.h"
#include "base/log.h"
#include "sound/sound_engine.h"

namespace {

// The slots are written by the load jobs on "LoadThread" and read by the frame
// threads; one lock keeps each read or update whole.
std::recursive_mutex g_slot_mutex;
CueSheetSlot g_slots[kCueSheetSlotCount];
NameKey g_requested[kRequestedSheetCount];
std::atomic<int (*)()> g_language{nullptr};

bool ValidSlot(int slot) { return slot >= 0 && slot < kCueSheetSlotCount; }

NameKey SoundGroupKey() {
  int (*language)() = g_language.load();
  // Without a language source, or for any value other than 1, the "SOUND_E" group is used.
  return NameHash(language && language() == 1 ? "SOUND_J" : "SOUND_E");
}

std::intptr_t Word(const LoadRequest* r, int i) { return reinterpret_cast<std::intptr_t>(r->p[i]); }

}  // namespace

void SetVoiceLanguageSource(int (*language)()) { g_language = language; }

bool QueueCueSheetLoad(int slot, NameKey nameKey, NameKey ownerKey) {
  if (!ValidSlot(slot)) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
    // Written before the job is queued, so a search for a free slot passes over this one and
    // IsCueSheetLoaded answers false until the job is done.
    g_slots[slot].ownerKey = ownerKey;
    g_slots[slot].loaded = 0;
  }
  // Slot and name travel as pointer-sized values in the request's parameters; LoadCueSheetJob
  // turns them back with Word.
  return QueueLoadRequest(kLoadCueSheet, reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)),
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(nameKey)), nullptr, nullptr);
}

int FindCueSheetSlot(NameKey ownerKey) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  for (int i = 0; i < kCueSheetSlotCount; ++i)
    if (g_slots[i].ownerKey == ownerKey) return i;
  return -1;
}

int FindCueSheetSlotByName(const char* sheetName) { return sheetName ? FindCueSheetSlot(NameHash(sheetName)) : -1; }

// Works because a free slot has owner key 0.
int FindFreeCueSheetSlot() { return FindCueSheetSlot(0); }

int AcquireCueSheetSlot(NameKey nameKey, NameKey ownerKey) {
  if (ownerKey == 0) ownerKey = nameKey;
  // Search and claim happen under one lock, so two threads cannot take the same slot. The mutex
  // has to be recursive because the functions called here lock it again.
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  const int owned = FindCueSheetSlot(ownerKey);
  // The slot may still be loading, so a valid index does not mean that the sheet can be played.
  if (owned >= 0) return owned;
  const int slot = FindFreeCueSheetSlot();
  if (slot < 0) return -1;
  if (!QueueCueSheetLoad(slot, nameKey, ownerKey)) {
    g_slots[slot].ownerKey = 0;  // nothing queued: the slot stays free
    return -1;
  }
  return slot;
}

bool IsCueSheetLoaded(int slot, NameKey ownerKey) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  return ValidSlot(slot) && g_slots[slot].loaded && g_slots[slot].ownerKey == ownerKey;
}

void SetCueSheetOwner(int slot, NameKey ownerKey) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  if (ValidSlot(slot)) g_slots[slot].ownerKey = ownerKey;
}

void ReleaseCueSheetSlot(int slot) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  // A slot whose load is still pending is left alone, which keeps its owner for the job.
  if (!ValidSlot(slot) || !g_slots[slot].loaded) return;
  // The engine lets go of the sheet before the memory it was loaded from is freed; the reverse
  // order would leave it using freed data.
  ReleaseCueSheet(slot);
  CueSheetSlot& s = g_slots[slot];
  s.streamPath = nullptr;
  s.loaded = 0;
  s.ownerKey = 0;
  SoundMemFree(s.data);
  s.data = nullptr;
  s.size = 0;
}

void ReleaseCueSheetByKey(NameKey ownerKey) { ReleaseCueSheetSlot(FindCueSheetSlot(ownerKey)); }

bool RequestCueSheet(NameKey nameKey) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  for (NameKey k : g_requested)
    if (k == nameKey) return false;
  // The list is checked for room before a slot is taken, so a sheet is never
  // loaded without being listed for its release.
  int entry = -1;
  for (int i = 0; i < kRequestedSheetCount && entry < 0; ++i)
    if (g_requested[i] == 0) entry = i;
  if (entry < 0) {
    LOG_WARN("sound", "the requested cue-sheet list is full");
    return false;
  }
  // Owner 0 makes the sheet its own owner, which is the key ReleaseRequestedCueSheets later
  // searches for.
  if (AcquireCueSheetSlot(nameKey, 0) < 0) return false;
  g_requested[entry] = nameKey;
  return true;
}

void ReleaseRequestedCueSheets() {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  for (NameKey& k : g_requested) {
    if (k == 0) continue;
    ReleaseCueSheetByKey(k);
    k = 0;
  }
}

void ReloadCueSheets() {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  const NameKey bgm = NameHash("BGM");
  for (int i = 0; i < kCueSheetSlotCount; ++i) {
    if (!g_slots[i].loaded || g_slots[i].ownerKey == bgm) continue;
    // Saved first because the release sets the slot's owner to 0.
    const NameKey owner = g_slots[i].ownerKey;
    ReleaseCueSheetSlot(i);
    QueueCueSheetLoad(i, owner, owner);
  }
}

NameKey GetRequestedCueSheet(int i) {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  return i >= 0 && i < kRequestedSheetCount ? g_requested[i] : 0;
}

int ActionSeSlot() { return 3; }

const CueSheetSlot& GetCueSheetSlot(int slot) {
  static const CueSheetSlot kNone{};
  return ValidSlot(slot) ? g_slots[slot] : kNone;
}

void ResetCueSheetSlots() {
  std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
  for (int i = 0; i < kCueSheetSlotCount; ++i) {
    // Overwriting a loaded slot directly would lose the only pointer to its data here.
    if (g_slots[i].loaded) ReleaseCueSheetSlot(i);
    g_slots[i] = CueSheetSlot{};
  }
  for (NameKey& k : g_requested) k = 0;
}

void LoadSettingsJob(LoadRequest* r) {
  CLoader& loader = GetLoader();
  if (r->stepCounter == 0) {
    const AssetDirEntry* entry = FindAssetEntryStr("SOUND", "ACF", nullptr, nullptr, 0);
    if (!entry) {
      LOG_ERROR("sound", "no global sound settings (SOUND, ACF) in the asset directory");
      EndLoadRequest(r, -1);
      return;
    }
    loader.Reset();
    loader.SetEntryPath(entry);
    r->stepCounter = 1;
    return;
  }
  const int rc = loader.Step();
  // Zero means the load is still running and the job is called again; a positive value is success,
  // a negative one failure.
  if (rc == 0) return;
  if (rc > 0 && !SoundEngineStart(loader.GetData(), loader.GetSize()))
    LOG_ERROR("sound", "the sound engine refused %s; sound stays silent", loader.Path());
  EndLoadRequest(r, rc);
}

void LoadCueSheetJob(LoadRequest* r) {
  const int slot = static_cast<int>(Word(r, 0));
  const NameKey name = static_cast<NameKey>(static_cast<std::uintptr_t>(Word(r, 1)));
  CLoader& loader = GetLoader();
  const NameKey group = SoundGroupKey();
  if (!ValidSlot(slot)) {
    LOG_ERROR("sound", "a cue-sheet load names slot %d", slot);
    EndLoadRequest(r, -1);
    return;
  }
  if (r->stepCounter == 0) {
    const AssetDirEntry* entry = FindAssetEntry(group, name, NameHash("ACB"), 0, 0);
    if (!entry) {
      // The slot was queued for this sheet; it is free again.
      LOG_WARN("sound", "no cue sheet %08x in the asset directory", name);
      std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
      // Only a slot that is not loaded is given back, so a sheet already in place keeps its owner.
      if (!g_slots[slot].loaded) g_slots[slot].ownerKey = 0;
      EndLoadRequest(r, 1);
      return;
    }
    loader.Reset();
    // The buffer has to come from sound memory because it is later returned with SoundMemFree.
    loader.UseSoundMemory();
    loader.SetEntryPath(entry);
    r->stepCounter = 1;
    return;
  }
  const int rc = loader.Step();
  if (rc == 0) return;
  if (rc < 0) {
    EndLoadRequest(r, rc);
    return;
  }
  // The stream file is optional; without one the sheet is loaded with a null path.
  const AssetDirEntry* stream = FindAssetEntry(group, name, NameHash("AWB"), 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(g_slot_mutex);
    CueSheetSlot& s = g_slots[slot];
    s.streamPath = stream ? stream->fullPath : nullptr;
    s.data = loader.GetData();
    s.size = loader.GetSize();
    // Set before the engine accepts the data, but the lock is held until a refusal has been
    // undone, so IsCueSheetLoaded never reports a refused sheet.
    s.loaded = 1;
    if (LoadCueSheet(slot, s.data, s.size, s.streamPath, s.ownerKey) < 0) {
      // Refused data or no record left: nothing of the sheet stays.
      LOG_ERROR("sound", "cue sheet %s was not loaded; its slot is free again", loader.Path());
      SoundMemFree(s.data);
      s = CueSheetSlot{};
    }
  }
  EndLoadRequest(r, 1);
}
