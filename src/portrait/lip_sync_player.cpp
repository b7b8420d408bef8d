/*
 * Registers the lip-sync files of a cat and finds them again by voice-line name. LoadFromCat
 * collects pointers and names, Register lays the pointers into a fixed-size table and keeps the
 * names, and FindData turns a matching name's index into a table position. Only pointers are held,
 * so what they point to must stay valid while lookups are made.
 */
#include "portrait/lip_sync_player.h"

#include <cstring>

#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "core/short_format.h"
#include "portrait/lip_sync.h"

namespace {
constexpr int kLipSyncFileType = kCatParamTables;
constexpr std::size_t kKeySize = 32;
}  // namespace

// With the registered names gone FindData matches nothing, although table_ and registered_ keep
// their values until Reset or the next Register.
void LipSyncPlayer::FreeTables() {
  registeredNames_.clear();
  data_ = {};
  sizes_ = {};
  names_ = {};
}

void LipSyncPlayer::Reset() {
  FreeTables();
  table_ = {};
  start_ = 0;
  suffix_[0] = '\0';
  registered_ = false;
}

bool LipSyncPlayer::LoadFromCat(const CatSlot* cat, int suffixFlag, int start) {
  int count = 0;
  while (CatEntryInSection(cat, kLipSyncFileType, count)) ++count;
  if (count == 0) return false;
  data_.assign(count, nullptr);
  sizes_.assign(count, 0);
  names_.assign(count, nullptr);
  for (int i = 0; i < count; ++i) {
    std::int32_t size = 0;
    const char* name = nullptr;
    const void* file = CatGetFile(cat, i, kLipSyncFileType, &size, &name);
    sizes_[i] = size;
    names_[i] = name;
    // A refused file leaves a null at its own index; skipping the index would pair later files
    // with the wrong names.
    if (file && size >= 0 && LipSyncEnvelopeUsable(file, static_cast<std::size_t>(size), name)) data_[i] = file;
  }
  Register(data_, names_, suffixFlag, start);
  return true;
}

void LipSyncPlayer::Register(const std::vector<const void*>& data, const std::vector<const char*>& names,
                             int suffixFlag, int start) {
  table_.assign(kLipSyncTableSize, nullptr);
  start_ = start < 0 ? 0 : start;
  // From start 2990, 20 files fill positions 2990 to 2999; the last 10 names stay registered but
  // FindData gives null for them.
  for (std::size_t i = 0; i < data.size() && start_ + i < table_.size(); ++i) table_[start_ + i] = data[i];
  registeredNames_ = names;
  FormatString8(suffix_, "%s", suffixFlag == 1 ? ".env" : ".lsd");
  registered_ = true;
}

const void* LipSyncPlayer::FindData(const char* name) const {
  if (!name || !registered_) return nullptr;
  const std::size_t length = std::strlen(name), suffix = std::strlen(suffix_);
  // The terminator needs a byte too: with ".env" a name of 27 characters fits and one of 28 does
  // not.
  if (length + suffix >= kKeySize) return nullptr;
  char key[kKeySize];
  std::memcpy(key, name, length);
  std::memcpy(key + length, suffix_, suffix + 1);
  for (std::size_t i = 0; i < registeredNames_.size(); ++i) {
    if (!registeredNames_[i] || std::strcmp(registeredNames_[i], key) != 0) continue;
    const std::size_t slot = start_ + i;
    return slot < table_.size() ? table_[slot] : nullptr;
  }
  return nullptr;
}
