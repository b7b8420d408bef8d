/*
 * Looks up game texts by hashed key and occurrence number in a fixed set of tables. Each table
 * points into an installed block and may be followed by add-on entries that own a copy of their
 * bytes; one running index covers both, installed entries first. The named helpers pick a table,
 * GameTextFind hashes the key, FindTableTextIndex finds the index and GetTextTableCell turns it
 * into a pointer. Blocks are checked once on the way in, so lookups use their offsets without
 * checking them again. InitTextTables ends the life of every add-on text pointer handed out.
 */
#include "gamedata/text_tables.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "gamedata/chara_tables.h"

namespace {
constexpr const char* kTableNames[kTextTableCount] = {
    "NAME",      "SYSTEM",    "HELP",     "ITEMNAME", "MISSION",  "VOICE",    "BUKI", "MENUTEXT",
    "SOUNDTEXT", "SOUNDINFO", "SOUNDCUE", "ARMSINFO", "TUTORIAL", "TREASURE", "CHAT", "ACTVOICETXT"};
constexpr int kPooledAddOnMax = 512;  // tables 6 and 11 keep their add-ons in fixed pools
// Byte budget shared by the add-ons of all tables; each block counts whole, with its count and
// entry.
constexpr size_t kGameTextAreaSize = 0x60000;
// Leaves room for the terminator, so a destination of CopyText needs 64 bytes.
constexpr int kCopyMax = 63;

struct TextEntry {
  int32_t offset;
  uint32_t key;
};

struct AddOnText {
  std::unique_ptr<uint8_t[]> block;
  uint32_t key;
  const char* text;
};

// A null base marks a table that is not installed; GetTextCount then reports 0, which hides its
// add-ons too.
struct Table {
  const uint8_t* base = nullptr;
  int count = 0;
  std::vector<AddOnText> addOns;
};

Table g_tables[kTextTableCount];
size_t g_gameTextUsed = 0;
AssetKeys g_assetKeys{};

bool ValidId(int id) { return id >= 0 && id < kTextTableCount; }

// Copies the entry out because nothing here guarantees that the block is aligned. Entries follow
// the 4-byte count, so entry 3 starts at byte 28.
TextEntry EntryAt(const Table& t, int i) {
  TextEntry e;
  std::memcpy(&e, t.base + 4 + 8 * i, sizeof e);
  return e;
}

// Checks a table block: the entries fit, every offset points past them and
// inside the block, and every text ends before the block does.
bool CheckBlock(const uint8_t* block, int length, int* countOut, const char* what) {
  if (!block || length < 4) {
    LOG_ERROR("gamedata", "text table %s: block of %d bytes has no count", what, length);
    return false;
  }
  int32_t count;
  std::memcpy(&count, block, 4);
  // Dividing the length instead of multiplying the count keeps a huge count from overflowing. A
  // block of 28 bytes allows at most 3 entries.
  if (count < 0 || count > (length - 4) / 8) {
    LOG_ERROR("gamedata", "text table %s: count %d does not fit %d bytes", what, count, length);
    return false;
  }
  const int textsStart = 4 + 8 * count;
  for (int i = 0; i < count; ++i) {
    int32_t offset;
    std::memcpy(&offset, block + 4 + 8 * i, 4);
    // The offset tests must come first: they ensure that memchr gets a start inside the block and
    // a positive length.
    if (offset < textsStart || offset >= length ||
        std::memchr(block + offset, 0, static_cast<size_t>(length - offset)) == nullptr) {
      LOG_ERROR("gamedata", "text table %s: entry %d has offset %d outside the %d-byte table", what, i, offset, length);
      return false;
    }
  }
  *countOut = count;
  return true;
}

// A null a leaves dest as it was, while a null b merely adds nothing. The limit covers both texts
// together, since n runs on across them.
void CopyText(char* dest, const char* a, const char* b = nullptr) {
  if (!dest || !a) return;
  int n = 0;
  for (const char* s : {a, b})
    for (; s && *s && n < kCopyMax; ++s) dest[n++] = *s;
  dest[n] = '\0';
}

// When the key has no n-th occurrence the lookup gives null and dest keeps its old contents, so
// callers should fill it beforehand if that matters.
void CopyNth(char* dest, const char* key, int n) { CopyText(dest, SystemTextByKey(key, n)); }
}  // namespace

const char* GetTextTableName(int id) { return ValidId(id) ? kTableNames[id] : nullptr; }

// Assigning a fresh Table frees the add-on copies, so the byte budget restarts at 0 with them.
// Installed blocks are not freed, as the tables only point into them.
void InitTextTables() {
  for (Table& t : g_tables) t = Table{};
  g_tables[kTextBuki].addOns.reserve(kPooledAddOnMax);
  g_tables[kTextArmsInfo].addOns.reserve(kPooledAddOnMax);
  g_gameTextUsed = 0;
}

void ClearTextTables() { InitTextTables(); }

// Stores the pointer, so the caller's block must outlive its use here. Add-ons already attached
// stay and follow the new entries, so their indexes may shift.
bool InstallTextTable(int id, const void* block, int length) {
  if (!ValidId(id)) return false;
  int count = 0;
  if (!CheckBlock(static_cast<const uint8_t*>(block), length, &count, kTableNames[id])) return false;
  g_tables[id].base = static_cast<const uint8_t*>(block);
  g_tables[id].count = count;
  return true;
}

void LoadTextTables(void* cat, TextSectionFinder find) {
  if (!find) return;
  for (int id = 0; id < kTextTableCount; ++id) {
    int size = 0;
    const void* section = find(cat, kTableNames[id], &size);
    if (section) InstallTextTable(id, section, size);
  }
}

void AddTextEntry(int id, const void* block, int length) {
  if (!ValidId(id) || !block || length <= 0) return;
  Table& t = g_tables[id];
  if ((id == kTextBuki || id == kTextArmsInfo) && t.addOns.size() >= kPooledAddOnMax) {
    LOG_WARN("gamedata", "text table %s: add-on text ignored, pool of %d full", kTableNames[id], kPooledAddOnMax);
    return;
  }
  int count = 0;
  if (!CheckBlock(static_cast<const uint8_t*>(block), length, &count, "add-on")) return;
  if (count != 1) {
    LOG_ERROR("gamedata", "text table %s: add-on block holds %d entries, not 1", kTableNames[id], count);
    return;
  }
  if (g_gameTextUsed + static_cast<size_t>(length) > kGameTextAreaSize) {
    LOG_ERROR("gamedata", "GAME_TEXT: no room for a %d-byte add-on text", length);
    return;
  }
  AddOnText a;
  a.block = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  std::memcpy(a.block.get(), block, static_cast<size_t>(length));
  // The entry is read from the copy and text points into it as well. Those bytes stay in place on
  // the heap when the vector moves its elements, so the pointer remains valid.
  TextEntry e;
  std::memcpy(&e, a.block.get() + 4, sizeof e);
  a.key = e.key;
  a.text = reinterpret_cast<const char*>(a.block.get() + e.offset);
  g_gameTextUsed += static_cast<size_t>(length);
  t.addOns.push_back(std::move(a));
}

int GetTextCount(int id) {
  if (!ValidId(id) || !g_tables[id].base) return 0;
  return g_tables[id].count + static_cast<int>(g_tables[id].addOns.size());
}

namespace {
// The index must lie in 0..GetTextCount - 1. With 100 installed entries, index 102 is the third
// add-on.
uint32_t KeyAt(const Table& t, int index) {
  return index < t.count ? EntryAt(t, index).key : t.addOns[index - t.count].key;
}
}  // namespace

int CountTextKey(int id, NameKey key) {
  const int n = GetTextCount(id);
  int c = 0;
  for (int i = 0; i < n; ++i) c += KeyAt(g_tables[id], i) == key;
  return c;
}

int FindTableTextIndex(int id, NameKey key, int occurrence) {
  if (occurrence < 0) return -1;
  const int n = GetTextCount(id);
  // The decrement runs only on a key match, so occurrence 2 passes over two matches and returns
  // the index of the third.
  for (int i = 0; i < n; ++i)
    if (KeyAt(g_tables[id], i) == key && occurrence-- == 0) return i;
  return -1;
}

const char* GetTextTableCell(int id, int index) {
  if (index < 0 || index >= GetTextCount(id)) return nullptr;
  const Table& t = g_tables[id];
  if (index < t.count) return reinterpret_cast<const char*>(t.base + EntryAt(t, index).offset);
  return t.addOns[index - t.count].text;
}

const char* FindTableText(int id, NameKey key, int occurrence) {
  return GetTextTableCell(id, FindTableTextIndex(id, key, occurrence));
}

const char* GameTextFind(int id, const char* key, int occurrence) {
  return FindTableText(id, NameHash(key), occurrence);
}

const char* SystemTextByKey(const char* key, int occ) { return GameTextFind(kTextName, key, occ); }
const char* SystemMessageByKey(const char* key, int occ) { return GameTextFind(kTextSystem, key, occ); }
const char* GetMenuText(const char* key, int occ) { return GameTextFind(kTextHelp, key, occ); }
const char* GetEquipTextByName(const char* key, int occ) { return GameTextFind(kTextItemName, key, occ); }
const char* GameTextTable5ByKey(const char* key, int occ) { return GameTextFind(kTextVoice, key, occ); }
const char* GetSystemOrHelpText(const char* key, int occ) {
  const char* t = SystemMessageByKey(key, occ);
  return t ? t : GetMenuText(key, occ);
}
const char* GetItemNameText(NameKey itemKey) {
  if (itemKey == 0) return GameTextFind(kTextBuki, "NOITEM", 0);
  return FindTableText(kTextBuki, itemKey, 0);
}
const char* SystemTextByHash(NameKey key, int occurrence) { return FindTableText(kTextName, key, occurrence); }
const char* GetCharaNameText(int id) {
  const NameKey key = GetCharaKey(id);
  return key ? SystemTextByHash(key, 0) : nullptr;
}
const char* GetNameTextByHash(NameKey key) { return SystemTextByHash(key, 0); }

void GetRankText(char* dest, int n) { CopyNth(dest, "RANK", n); }
namespace {
void CopyPrefixed(char* dest, const char* prefixKey, int n) {
  // Both parts must exist, or dest stays untouched instead of receiving half a text.
  const char* prefix = SystemTextByKey(prefixKey, 0);
  const char* rank = SystemTextByKey("RANK", n);
  if (prefix && rank) CopyText(dest, prefix, rank);
}
}  // namespace
void GetRankMinText(char* dest, int n) { CopyPrefixed(dest, "RANKMIN", n); }
void GetRankMaxText(char* dest, int n) { CopyPrefixed(dest, "RANKMAX", n); }
void GetRoomNameText(char* dest, int n) { CopyNth(dest, "ROOMNAME", n); }
namespace {
// With n at 0, always selects the key's own first text; otherwise the NOTSEARCH text takes its
// place.
void RoomText(char* dest, const char* key, int n, bool always) {
  if (n == 0 && !always)
    CopyNth(dest, "NOTSEARCH", 0);
  else
    CopyNth(dest, key, n);
}
}  // namespace
void GetRoomTargetText(char* dest, int n, bool always) { RoomText(dest, "ROOMTARGET", n, always); }
void GetRoomPurportText(char* dest, int n, bool always) { RoomText(dest, "ROOMPURPORT", n, always); }
void GetRoomQuestText(char* dest, int n, bool always) { RoomText(dest, "ROOMQUEST", n, always); }
void GetRoomViewText(char* dest, int n) { CopyNth(dest, "ROOMVIEW", n); }
void GetRoomHaveText(char* dest, int n) { CopyNth(dest, "ROOMHAVE", n); }
void GetStageNameText(char* dest, int n) {
  char key[16];
  // Stage 3 gives the key STAGE03. The number is part of the key here, unlike RANK or ROOMNAME,
  // where n picks the occurrence.
  std::snprintf(key, sizeof key, "STAGE%02d", n);
  CopyNth(dest, key, 0);
}
const char* GetUseCountText(int n) { return GameTextFind(kTextItemName, "USE_N", n); }

void CacheAssetKeys() { g_assetKeys = {NameHash("CHARACOS"), NameHash("MODEL"), NameHash("MOTION")}; }
const AssetKeys& GetCachedAssetKeys() { return g_assetKeys; }
