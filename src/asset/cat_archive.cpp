/*
 * Turns a cat file, a header of up to 12 sections with files in them, into a slot of tables and
 * objects. CatInitSlot checks the header and sizes the tables; the caller then steps through
 * CatNextSection, fills the memory from CatSectionTarget and passes it to CatSetSection, which
 * points the tables into those bytes. CatBind loads the objects in place over the same bytes, so
 * the section memory has to outlive them. CatShare copies a slot's pointers and counts the users
 * in g_share, and CatRelease frees the cat with its last user. CCatAsset holds the slots and finds
 * them by key.
 */
#include "asset/cat_archive.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/key_index.h"
#include "base/log.h"
#include "core/memory_area.h"

// Per type, the first file of each name key; `next` links each file to the
// following file of its type with the same key (-1 at the end), so the n-th
// occurrence is n steps from the first.
struct CatNameIndex {
  FirstKeyIndex first[kCatTypeCount];
  // Indexed by slot-wide file number, but the value is a position within the type. If a type
  // starts at file 10 and a key sits at positions 1 and 4, next[11] is 4 and next[14] is -1.
  std::vector<std::int32_t> next;
};

namespace {

constexpr int kShareEntries = 256;
// One row per shared cat; a refCount of 0 marks the row as free. The bound flag belongs to the
// cat, not to a slot, so that the objects are loaded once for all sharers.
struct ShareEntry {
  NameKey fileKey;
  int refCount;
  bool bound;
};
ShareEntry g_share[kShareEntries];

// The entry that counts the slot's cat: only slots that CatShare made or copied
// have one, so the same file loaded again on its own is never counted with them.
ShareEntry* ShareOf(const CatSlot* slot) {
  if (!slot || slot->shareRow < 0 || slot->shareRow >= kShareEntries) return nullptr;
  ShareEntry& e = g_share[slot->shareRow];
  // The file key is compared as well because a row can be freed and taken by another cat while a
  // slot still carries its number.
  return (e.refCount > 0 && e.fileKey == slot->fileKey) ? &e : nullptr;
}

// Tables start zeroed, so a file whose section has not been set yet reads as a null pointer of
// size 0. The result is null when memory runs out.
template <class T>
T* NewTable(int n) {
  const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(n);
  void* p = AlignedAlloc(bytes, 16);
  if (p) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

const char* SourceName(const CatSlot* slot) { return slot->source[0] ? slot->source : "(cat)"; }

bool Refuse(const CatSlot* slot, const char* what) {
  LOG_ERROR("cat", "%s: %s", SourceName(slot), what);
  return false;
}

// After 12 bytes the header stores whole columns one after the other: offset, size, type and
// count, each with n rows. With n = 3, the type of row 1 is at 12 + 4 * (2 * 3 + 1) = 40. A cell
// outside the header reads as 0, so callers check the header size first.
std::uint32_t Column(const void* header, std::size_t n, int column, int row) {
  std::uint32_t v = 0;
  ReadU32At(header, CatHeaderSize(n), 12 + 4 * (column * n + row), v);
  return v;
}

// Frees the file tables and the object arrays of a slot that owns them.
void FreeTablesAndObjects(CatSlot* slot) {
  // The slot keeps its stale pointers after this, so callers clear it afterwards. The type counts
  // must still be intact here, as the texture loop depends on them.
  AlignedFree(slot->filePtr);
  AlignedFree(slot->fileSize);
  AlignedFree(slot->fileName);
  AlignedFree(slot->tableName);
  AlignedFree(slot->nameKey);
  AlignedFree(slot->extra);
  AlignedFree(slot->occurrence);
  delete slot->nameIndex;
  // Models first: they hold the texture slots of the sets released after them.
  delete[] slot->models;
  AlignedFree(slot->modelInDeviceLayout);
  delete[] slot->motions;
  if (slot->textures)
    for (int i = 0; i < slot->types[kCatTextures].count; ++i) slot->textures[i].Release();
  delete[] slot->textures;
  delete[] slot->cameraMotions;
}

// Every field but the slot's key goes back to its default. The key is not
// touched, not even rewritten with its own value: other threads look slots up
// by key (and take a keyless one as free) while a load fills this one.
void ClearSlotKeeping(CatSlot* slot, MemoryArea* area) {
  // The fields are copied as raw bytes around the key, which needs a trivially copyable type, and
  // offsetof needs a standard layout.
  static_assert(std::is_trivially_copyable_v<CatSlot> && std::is_standard_layout_v<CatSlot>);
  CatSlot fresh;
  fresh.area = area;
  constexpr std::size_t key_at = offsetof(CatSlot, slotKey), key_end = key_at + sizeof(CatSlot::slotKey);
  auto* to = reinterpret_cast<unsigned char*>(slot);
  const auto* from = reinterpret_cast<const unsigned char*>(&fresh);
  std::memcpy(to, from, key_at);
  std::memcpy(to + key_end, from + key_end, sizeof(CatSlot) - key_end);
}

// Room a section takes in its area heap: blocks are handed out in steps of 16 bytes
// and cat data of preset areas starts on 32, so each section is counted rounded up.
std::size_t SectionReserve(std::uint32_t size) { return (std::size_t(size) + 31) & ~std::size_t(31); }

// A type gets its first index only when the header lists it and it holds files. A listed section
// without files is still valid and has a count of 0.
bool TypeValid(const CatSlot* slot, int type) { return slot && CatTypeHasFiles(type) && slot->types[type].first >= 0; }

// Lookups by name run every frame over cats of thousands of files; the index
// answers them as the search over the keys in file order would.
void BuildNameIndex(CatSlot* slot) {
  if (!slot->nameKey || slot->fileCount <= 0) return;
  if (!slot->nameIndex) slot->nameIndex = new (std::nothrow) CatNameIndex;
  CatNameIndex* index = slot->nameIndex;
  if (!index) return;  // without memory the lookups stay linear
  // Each link starts as -1, the end of a chain; the loop below fills in only those that have a
  // successor.
  index->next.assign(static_cast<std::size_t>(slot->fileCount), -1);
  for (int type = 0; type < kCatTypeCount; ++type) {
    index->first[type].Clear();
    if (!TypeValid(slot, type)) continue;
    const CatTypeInfo& t = slot->types[type];
    const NameKey* keys = slot->nameKey + t.first;
    index->first[type].Build(t.count, [keys](int i) { return keys[i]; });
    // Holds the latest position of each key, so a repeat is linked from the one just before it.
    // Keys A, B, A, A give the links 0 to 2 and 2 to 3.
    std::unordered_map<NameKey, int> last;
    for (int i = 0; i < t.count; ++i) {
      auto [it, added] = last.try_emplace(keys[i], i);
      if (!added) {
        index->next[static_cast<std::size_t>(t.first + it->second)] = i;
        it->second = i;
      }
    }
  }
}

}  // namespace

// ---- header and sections ----

bool CCatAsset::SetCatHeadData(CatSlot* slot, const void* header, std::size_t headerSize, std::size_t fileSize) {
  if (!slot || !header) return false;
  std::uint32_t n = 0;
  if (!ReadU32At(header, headerSize, 4, n)) return Refuse(slot, "header too short");
  if (n > kCatMaxSections) return Refuse(slot, "more than 12 sections");
  // The header must fit both the bytes at hand and the stated file size, since the caller may hold
  // only the start of the file.
  if (CatHeaderSize(n) > headerSize || CatHeaderSize(n) > fileSize) return Refuse(slot, "header larger than the file");

  // The rows are gathered in a local copy, so a header refused during these checks leaves the
  // slot's own type table as it was.
  CatTypeInfo types[kCatTypeCount];
  std::uint64_t totalFiles = 0;
  // The area gets two heaps: sections of memory kind 5 are summed apart, and the rest go into the
  // first total.
  std::uint64_t bytesKind1 = 0, bytesKind5 = 0;
  unsigned seen = 0;
  for (std::uint32_t row = 0; row < n; ++row) {
    const std::uint32_t offset = Column(header, n, 0, row);
    const std::uint32_t size = Column(header, n, 1, row);
    const std::uint32_t type = Column(header, n, 2, row);
    const std::uint32_t count = Column(header, n, 3, row);
    // This test has to come first, because the type is used below as a shift count and as an array
    // index.
    if (type >= kCatTypeCount) return Refuse(slot, "unknown section type");
    if (seen & (1u << type)) return Refuse(slot, "section type listed twice");
    seen |= 1u << type;
    if (type == kCatIgnored) continue;
    if (size > 0 && !RangeInside(fileSize, offset, size)) return Refuse(slot, "section outside the file");
    // Each file needs at least 8 bytes of columns, an offset and a size. Dividing the section size
    // avoids the 32-bit overflow that multiplying a large count could cause.
    if (count > 0 && (size < sizeof(CatSectionHead) || count > (size - sizeof(CatSectionHead)) / 8))
      return Refuse(slot, "file count larger than its section");
    CatTypeInfo& t = types[type];
    t.offset = offset;
    t.size = size;
    t.count = static_cast<std::int32_t>(count);
    if (CatTypeHasFiles(static_cast<int>(type))) {
      // Files are numbered through the whole slot in the order of the header rows, not of the type
      // numbers. Rows with 3 and 5 files get first indices 0 and 3, for a total of 8.
      t.first = static_cast<std::int32_t>(totalFiles);
      totalFiles += count;
      (CatSectionMemoryKind(static_cast<int>(type)) == 5 ? bytesKind5 : bytesKind1) += SectionReserve(size);
    } else {
      bytesKind1 += SectionReserve(size);
    }
  }
  // File numbers and heap sizes are handed on as signed 32-bit values, hence the limits on the
  // 64-bit sums.
  if (totalFiles > 0x7fffffff) return Refuse(slot, "too many files");
  if (bytesKind1 > 0x7fffffff || bytesKind5 > 0x7fffffff) return Refuse(slot, "sections too large");
  std::memcpy(slot->types, types, sizeof types);
  const int f = static_cast<int>(totalFiles);
  if (f == 0) return true;  // nothing to hand out: the slot stays not loaded

  // The name columns exist only when the header lists a name table with data. Later code takes a
  // null nameKey as a sign that the cat cannot be searched by name.
  const bool named = types[kCatNameTable].size > 0;
  slot->filePtr = NewTable<std::uint8_t*>(f);
  slot->fileSize = NewTable<std::int32_t>(f);
  slot->fileName = NewTable<const char*>(f);
  if (named) {
    slot->tableName = NewTable<const char*>(f);
    slot->nameKey = NewTable<NameKey>(f);
    slot->extra = NewTable<std::uint8_t*>(f);
    slot->occurrence = NewTable<std::int32_t>(f);
  }
  // The null pointer argument only carries the element type. An empty type yields null too, which
  // is why the test below asks for an array only where the count is above 0.
  auto makeObjects = [](auto* none, int count) {
    using T = std::remove_pointer_t<decltype(none)>;
    return count > 0 ? new (std::nothrow) T[count] : nullptr;
  };
  slot->models = makeObjects(static_cast<CatModelObject*>(nullptr), types[kCatModels].count);
  if (types[kCatModels].count > 0) slot->modelInDeviceLayout = NewTable<std::uint8_t>(types[kCatModels].count);
  slot->motions = makeObjects(static_cast<CatMotionObject*>(nullptr), types[kCatMotions].count);
  slot->textures = makeObjects(static_cast<CatTextureObject*>(nullptr), types[kCatTextures].count);
  slot->cameraMotions = makeObjects(static_cast<CatCameraMotionObject*>(nullptr), types[kCatCameraMotions].count);
  const bool ok = slot->filePtr && slot->fileSize && slot->fileName &&
                  (!named || (slot->tableName && slot->nameKey && slot->extra && slot->occurrence)) &&
                  (types[kCatModels].count == 0 || (slot->models && slot->modelInDeviceLayout)) &&
                  (types[kCatMotions].count == 0 || slot->motions) &&
                  (types[kCatTextures].count == 0 || slot->textures) &&
                  (types[kCatCameraMotions].count == 0 || slot->cameraMotions);
  if (!ok) {
    FreeTablesAndObjects(slot);
    ClearSlotKeeping(slot, slot->area);
    return Refuse(slot, "no memory for the file tables");
  }
  // This count is what makes CatIsLoaded true, so it is set only once the tables exist. The
  // sections' bytes arrive later, and until then the files read as null.
  slot->fileCount = f;
  AllocAreaHeaps(slot->area, static_cast<std::int32_t>(bytesKind1), static_cast<std::int32_t>(bytesKind5));
  return true;
}

// Makes the slot ready for a new file: it releases the cat held before, clears all but the slot
// key, and takes over the checked header. When the header is refused, the slot goes back to its
// defaults under the same key and can be used for another load.
bool CatInitSlot(const char* path, CatSlot* slot, MemoryArea* area, const void* header, std::size_t headerSize,
                 std::size_t fileSize) {
  if (!slot || !header) return false;
  if (CatIsLoaded(slot) || slot->types[0].base) CatRelease(slot, false);
  ClearSlotKeeping(slot, area);
  // The key comes from the full path, while the source text kept for logs may be cut to its
  // buffer. Both have to be set after the clearing, which would wipe them.
  slot->fileKey = NameHash(path);
  std::snprintf(slot->source, sizeof slot->source, "%s", path ? path : "");
  slot->sourceSize = static_cast<std::uint32_t>(fileSize);
  if (!CCatAsset::SetCatHeadData(slot, header, headerSize, fileSize)) {
    NameKey name = slot->slotKey;
    *slot = CatSlot{};
    slot->slotKey = name;
    return false;
  }
  return true;
}

// Allocates the place for one section's bytes and tells the caller what to read there. Null with
// an outSize of 0 means there is nothing to read, while null with a size means that memory ran
// out. The slot does not know the block until CatSetSection gets it, so a release before that does
// not return it.
void* CatSectionTarget(CatSlot* slot, int type, std::uint32_t* outOffset, std::uint32_t* outSize) {
  if (outSize) *outSize = 0;
  if (!slot || type < 0 || type >= kCatTypeCount || type == kCatIgnored) return nullptr;
  const CatTypeInfo& t = slot->types[type];
  if (t.size == 0) return nullptr;
  if (outOffset) *outOffset = t.offset;
  if (outSize) *outSize = t.size;
  void* p = AreaAllocForCat(slot->area, static_cast<std::int32_t>(t.size), CatSectionMemoryKind(type));
  if (!p) LOG_ERROR("cat", "%s: no memory for section %d (%u bytes)", SourceName(slot), type, t.size);
  return p;
}

// Steps through the sections in type order, skipping empty ones; start with *type at -1 to include
// type 0. The result is true at the end, and *type then keeps its last value.
bool CatNextSection(CatSlot* slot, int* type) {
  if (!slot || !type) return true;
  for (int t = *type + 1; t < kCatTypeCount; ++t) {
    if (t != kCatIgnored && slot->types[t].size > 0) {
      *type = t;
      return false;
    }
  }
  return true;
}

int CatSetSection(CatSlot* slot, int type, void* section) {
  // Returns the number of files or names taken over, 0 when there is nothing to do and -1 when the
  // section is refused. Both branches below check the whole section before filling the per-file
  // tables, so a refused section leaves those as they were.
  if (!slot || !section || type < 0 || type >= kCatTypeCount || type == kCatIgnored) return 0;
  CatTypeInfo& t = slot->types[type];
  t.base = static_cast<std::uint8_t*>(section);  // kept so that a release returns it
  const std::size_t size = t.size;
  ByteReader r(section, size);
  std::uint32_t flags = 0, count = 0;
  // Refuse returns false, so this logs the error and yields -1.
  if (!r.U32(flags) || !r.U32(count)) return Refuse(slot, "section shorter than its head") ? 0 : -1;
  if (count == 0) return 0;
  // The tables were sized from the header's count, so a larger count here would write past this
  // type's share of them.
  if (count != static_cast<std::uint32_t>(t.count)) {
    Refuse(slot, "section file count differs from the header");
    return -1;
  }
  const bool names = (flags & kCatSectionHasNames) != 0;
  // Each file takes 4 bytes per column: offset and length, plus a name offset when the flag is
  // set, hence 12 or 8 bytes.
  if (!ArrayInside(size, sizeof(CatSectionHead), count, names ? 12 : 8)) {
    Refuse(slot, "section columns larger than the section");
    return -1;
  }
  auto* base = static_cast<std::uint8_t*>(section);
  // The columns follow the section head one after the other. With 5 files, the name offset of file
  // 1 lies 4 * (2 * 5 + 1) = 44 bytes after the head.
  auto column = [&](int c, std::uint32_t i) {
    std::uint32_t v = 0;
    ReadU32At(base, size, sizeof(CatSectionHead) + 4 * (c * count + i), v);
    return v;
  };

  // The name table is the first file of its own section: a head of 16 bytes, then a block of
  // fixed-width names, then an optional block of extra records.
  if (type == kCatNameTable) {
    const std::uint32_t offset = column(0, 0), length = column(1, 0);
    if (offset == 0 || !RangeInside(size, offset, length)) {
      Refuse(slot, "name table outside its section");
      return -1;
    }
    ByteReader nt(base + offset, length);
    CatNameTableHead head{};
    if (!nt.U32(head.nameCount) || !nt.U32(head.reserved) || !nt.U32(head.nameStride) || !nt.U32(head.extraStride)) {
      Refuse(slot, "name table head cut short");
      return -1;
    }
    const std::uint32_t m = head.nameCount;
    // The name arrays have one element per file, so more names would overrun them. Fewer are
    // accepted, and the files left over keep a null name and key 0.
    if (m > static_cast<std::uint32_t>(slot->fileCount) || !slot->tableName) {
      Refuse(slot, "name table lists more names than the cat has files");
      return -1;
    }
    // With 3 names of stride 32 and extras of stride 8, the names start at 16, 48 and 80 and the
    // extras at 112, 120 and 128, so the table needs 136 bytes.
    if (m > 0 &&
        (head.nameStride == 0 || !ArrayInside(length, 16, m, head.nameStride) ||
         (head.extraStride > 0 && !ArrayInside(length, 16 + std::size_t(m) * head.nameStride, m, head.extraStride)))) {
      Refuse(slot, "name table larger than its file");
      return -1;
    }
    const std::uint8_t* names0 = base + offset + 16;
    // Names are later read as plain C strings, so each must end within its own stride.
    for (std::uint32_t i = 0; i < m; ++i) {
      if (BoundedStrLen(names0 + std::size_t(i) * head.nameStride, head.nameStride) < 0) {
        Refuse(slot, "unterminated name in the name table");
        return -1;
      }
    }
    slot->extraStride = head.extraStride;
    for (std::uint32_t i = 0; i < m; ++i) {
      const char* name = reinterpret_cast<const char*>(names0 + std::size_t(i) * head.nameStride);
      // The text is not copied; it points into the section and lives as long as those bytes do.
      slot->tableName[i] = name;
      slot->nameKey[i] = NameHash(name);
      if (head.extraStride > 0)
        slot->extra[i] = const_cast<std::uint8_t*>(names0) + std::size_t(m) * head.nameStride +
                         std::size_t(i) * head.extraStride;
    }
    // Numbers the files that share a name within one type: names A, B, A get 0, 0, 1. The count
    // starts afresh for each type, as the lookups also search one type at a time.
    for (int ty = 0; ty <= kCatParamTables; ++ty) {
      const CatTypeInfo& ti = slot->types[ty];
      if (ti.first < 0) continue;
      std::unordered_map<NameKey, int> seen;
      for (int j = 0; j < ti.count; ++j) {
        const int file = ti.first + j;
        slot->occurrence[file] = seen[slot->nameKey[file]]++;
      }
    }
    // The index is built from nameKey, so it can only be made once the keys are filled in.
    BuildNameIndex(slot);
    return static_cast<int>(m);
  }

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = column(0, i), length = column(1, i);
    // An offset of 0 means the file has no data, so its length is not held against the section.
    if (offset != 0 && !RangeInside(size, offset, length)) {
      Refuse(slot, "file data outside its section");
      return -1;
    }
    // Sizes are stored as signed 32-bit values, so a larger one would turn negative.
    if (length > 0x7fffffff) {
      Refuse(slot, "file size out of range");
      return -1;
    }
    if (names) {
      const std::uint32_t nameOffset = column(2, i);
      // The offset is compared with the size first, because the subtraction after it would wrap
      // around otherwise.
      if (nameOffset != 0 && (nameOffset >= size || BoundedStrLen(base + nameOffset, size - nameOffset) < 0)) {
        Refuse(slot, "file name outside its section");
        return -1;
      }
    }
  }
  // Every row has passed by now, so this pass only stores pointers into the section. A file
  // without data gets size 0 whatever its length column says.
  for (std::uint32_t i = 0; i < count; ++i) {
    const int file = t.first + static_cast<int>(i);
    const std::uint32_t offset = column(0, i);
    slot->filePtr[file] = offset ? base + offset : nullptr;
    slot->fileSize[file] = offset ? static_cast<std::int32_t>(column(1, i)) : 0;
    const std::uint32_t nameOffset = names ? column(2, i) : 0;
    slot->fileName[file] = nameOffset ? reinterpret_cast<const char*>(base + nameOffset) : nullptr;
  }
  return static_cast<int>(count);
}

// ---- binding, release, sharing ----

namespace {
// "<cat>:<file>" for the logs of the objects bound to a file.
std::string FileLabel(const CatSlot* slot, int file) {
  // The name table's text comes first, then the name from the file's own section, and last the
  // slot-wide file number.
  const char* name = slot->tableName && slot->tableName[file] ? slot->tableName[file] : slot->fileName[file];
  return std::string(SourceName(slot)) + ":" + (name ? name : std::to_string(file));
}

// Each object is loaded over its file's bytes; a file that is refused leaves its
// object empty (it draws and plays nothing) and the slot's other files in use.
void BindObjects(CatSlot* slot) {
  const CatTypeInfo& m = slot->types[kCatModels];
  for (int i = 0; slot->models && m.first >= 0 && i < m.count; ++i) {
    const int file = m.first + i;
    if (slot->filePtr[file]) {
      // The flag goes in by pointer and may come back changed; it is stored per model so that the
      // slot remembers it after the call.
      bool deviceLayout = slot->modelInDeviceLayout[i] != 0;
      slot->models[i].LoadInPlace(slot->filePtr[file], static_cast<std::size_t>(slot->fileSize[file]),
                                  FileLabel(slot, file).c_str(), &deviceLayout);
      slot->modelInDeviceLayout[i] = deviceLayout ? 1 : 0;
    }
  }
  const CatTypeInfo& k = slot->types[kCatMotions];
  for (int i = 0; slot->motions && k.first >= 0 && i < k.count; ++i) {
    const int file = k.first + i;
    if (slot->filePtr[file])
      slot->motions[i].LoadInPlace(slot->filePtr[file], static_cast<std::size_t>(slot->fileSize[file]),
                                   FileLabel(slot, file).c_str());
  }
  const CatTypeInfo& c = slot->types[kCatCameraMotions];
  for (int i = 0; slot->cameraMotions && c.first >= 0 && i < c.count; ++i) {
    const int file = c.first + i;
    if (slot->filePtr[file])
      slot->cameraMotions[i].Load(slot->filePtr[file], static_cast<std::size_t>(slot->fileSize[file]),
                                  FileLabel(slot, file).c_str());
  }
  // Each texture file is a pack that stays in the slot's memory while the set lives.
  const CatTypeInfo& t = slot->types[kCatTextures];
  for (int i = 0; slot->textures && t.first >= 0 && i < t.count; ++i) {
    const int file = t.first + i;
    if (!slot->filePtr[file]) continue;
    // Unlike FileLabel this does not fall back to a number: a file without any name passes null.
    const char* name = slot->tableName && slot->tableName[file] ? slot->tableName[file] : slot->fileName[file];
    slot->textures[i].LoadInMemory(slot->filePtr[file], static_cast<std::uint32_t>(slot->fileSize[file]), name);
  }
}
}  // namespace

// Loads the slot's objects once. A slot that is not loaded, or already bound itself, returns false
// and is left alone.
bool CatBind(CatSlot* slot) {
  if (!slot || slot->bound || !CatIsLoaded(slot)) return false;
  ShareEntry* share = ShareOf(slot);
  // Sharers point at the same object arrays, so a cat bound through one slot is ready for the
  // others. Loading again would run over bytes already worked on in place.
  if (share && share->bound) return true;
  slot->bound = true;
  BindObjects(slot);
  if (share) share->bound = true;
  return true;
}

bool CatBindUiModels(CatSlot* slot) {
  if (!slot || slot->bound || !CatIsLoaded(slot)) return false;
  // The shade kind is set on each model before the models are loaded. A slot that is already bound
  // returns false above and keeps the kind it has.
  for (int i = 0; i < slot->types[kCatModels].count && slot->models; ++i) KmdDataSetShadeKind(&slot->models[i], 1);
  slot->bound = true;
  BindObjects(slot);
  return true;
}

// Gives up the slot's use of its cat. With two sharers, the first release lowers the count to 1
// and only clears that slot; the second reaches 0, frees the row and then the tables, objects and
// bytes. With keep, the section bytes are left to whoever owns the area and the share count is not
// lowered. The slot key survives in each case.
bool CatRelease(CatSlot* slot, bool keep) {
  if (!slot) return false;
  ShareEntry* share = ShareOf(slot);
  bool othersUseIt = false;
  if (share) {
    if (!keep) {
      if (--share->refCount > 0)
        othersUseIt = true;
      else
        *share = ShareEntry{};
    } else {
      othersUseIt = true;
    }
  }
  MemoryArea* area = slot->area;
  if (othersUseIt) {
    // Tables, objects and bytes all belong to the slots that still share the cat.
    ClearSlotKeeping(slot, area);
    return true;
  }
  if (keep) area = nullptr;  // the bytes belong to the area's owner
  FreeTablesAndObjects(slot);
  // The bytes go only after the objects, which were loaded in place and still refer to them while
  // being released.
  if (area) {
    for (int type = 0; type < kCatTypeCount; ++type)
      if (slot->types[type].base) AreaFree(area, slot->types[type].base, CatSectionMemoryKind(type));
  }
  // The type table above supplies the section addresses and the texture count, so the slot is
  // cleared last.
  ClearSlotKeeping(slot, slot->area);
  if (keep) slot->area = nullptr;
  return true;
}

// Makes `to` a second user of the cat in `from` by copying its pointers. The target must not hold
// a cat of its own, because its fields are overwritten without being released. Sharing a slot with
// itself succeeds and counts nothing.
bool CatShare(CatSlot* from, CatSlot* to) {
  if (!from || !to || from->fileKey == 0) return false;
  if (from == to) return true;
  ShareEntry* share = ShareOf(from);
  if (!share) {
    for (int row = 0; row < kShareEntries; ++row) {
      if (g_share[row].refCount <= 0) {
        // A first share opens the row with a count of 1 for `from` itself; the increment at the
        // end adds `to`, giving 2.
        g_share[row] = ShareEntry{from->fileKey, 1, from->bound};
        // The row number has to be in place before the copy below, so that both slots lead to the
        // same row.
        from->shareRow = row;
        share = &g_share[row];
        break;
      }
    }
    if (!share) {
      LOG_ERROR("cat", "shared-file table full: %s", SourceName(from));
      return false;
    }
  }
  const NameKey ownName = to->slotKey;  // the target stays findable under its own name
  *to = *from;
  to->slotKey = ownName;
  ++share->refCount;
  return true;
}

// Use this only when no slot shares a cat any more: a slot whose row is gone is released as the
// sole owner of its tables.
void CatShareTableClear() {
  for (auto& e : g_share) e = ShareEntry{};
}

// A cat loaded on its own has no row and counts 0, not 1.
int CatShareRefCount(const CatSlot* slot) {
  const ShareEntry* e = ShareOf(slot);
  return e ? e->refCount : 0;
}

// True from the moment the header is accepted, even before any section has been read.
bool CatIsLoaded(const CatSlot* slot) { return slot && slot->fileCount > 0; }
bool CatIsFromFile(const CatSlot* slot, const char* path) {
  // An empty slot has file key 0; that is ruled out first so it cannot match a path whose hash is
  // 0.
  return slot && slot->fileKey != 0 && slot->fileKey == NameHash(path);
}
bool CatIsFromFileKey(const CatSlot* slot, NameKey key) { return slot && key != 0 && slot->fileKey == key; }

// ---- lookups ----

int CatFindFile(const CatSlot* slot, int type, const char* name) {
  // The result is a count, not an index: the files of the type that bear the name, or the type's
  // whole count for a null name. A cat without a name table finds 0 for any given name.
  if (!TypeValid(slot, type)) return 0;
  const CatTypeInfo& t = slot->types[type];
  if (!name) return t.count;
  if (!slot->nameKey) return 0;
  const NameKey key = NameHash(name);
  int n = 0;
  for (int i = 0; i < t.count; ++i) n += slot->nameKey[t.first + i] == key;
  return n;
}

// The slot-wide number of the type's first file; adding a position within the type gives the index
// for the per-file tables.
int CatTypeFirst(const CatSlot* slot, int type) { return TypeValid(slot, type) ? slot->types[type].first : -1; }

// Here n is a position within the type. The outputs are written only when n is in range, so a
// caller should preset them. Null can also mean a listed file without data, and then the size is
// set to 0.
void* CatGetFile(const CatSlot* slot, int n, int type, std::int32_t* outSize, const char** outName) {
  if (!TypeValid(slot, type) || !CatIsLoaded(slot) || n < 0 || n >= slot->types[type].count) return nullptr;
  const int file = slot->types[type].first + n;
  if (outSize) *outSize = slot->fileSize[file];
  if (outName) *outName = slot->fileName[file];
  return slot->filePtr[file];
}

int CatFindEntryByHash(const CatSlot* slot, NameKey key, int n, int type) {
  // The result is a position within the type, or -1 when fewer than n + 1 files bear the key.
  if (!TypeValid(slot, type) || n < 0 || !slot->nameKey) return -1;
  const CatTypeInfo& t = slot->types[type];
  if (slot->nameIndex && slot->nameIndex->first[type].Built()) {
    // The index gives the first file and each link leads to the next one with the same key. For
    // keys A, B, A and n = 1, Find gives 0 and one step gives 2; a further step gives -1.
    int i = slot->nameIndex->first[type].Find(key);
    while (i >= 0 && n-- > 0) i = slot->nameIndex->next[static_cast<std::size_t>(t.first + i)];
    return i;
  }
  // Cats without an index are searched in file order, which gives the same answer.
  for (int i = 0; i < t.count; ++i) {
    if (slot->nameKey[t.first + i] != key) continue;
    if (n-- == 0) return i;
  }
  return -1;
}

int CatFindEntryIndex(const CatSlot* slot, const char* name, int n, int type) {
  if (!TypeValid(slot, type)) return -1;
  // Without a name, n is taken as the position itself and only checked against the count.
  if (!name) return (n >= 0 && n < slot->types[type].count) ? n : -1;
  return CatFindEntryByHash(slot, NameHash(name), n, type);
}

// The name is resolved to a position first, then the file at that position is returned. When the
// name is not found, the outputs stay untouched.
void* CatFindData(const CatSlot* slot, const char* name, int n, int type, std::int32_t* outSize, const char** outName) {
  const int i = CatFindEntryIndex(slot, name, n, type);
  return i < 0 ? nullptr : CatGetFile(slot, i, type, outSize, outName);
}

void* CatFindParamData(const CatSlot* slot, const char* name, int n, std::int32_t* outSize) {
  return CatFindData(slot, name, n, kCatParamTables, outSize, nullptr);
}
void* CatFindRawData(const CatSlot* slot, const char* name, int n, std::int32_t* outSize) {
  return CatFindData(slot, name, n, kCatRawData, outSize, nullptr);
}

namespace {
// A failed lookup arrives here as -1 and gives null, so the finders below pass their index on
// without testing it.
template <class T>
T* ObjectAt(const CatSlot* slot, T* array, int type, int i) {
  if (!slot || !array || i < 0 || i >= slot->types[type].count) return nullptr;
  return &array[i];
}
}  // namespace

CatModelObject* CatModelAt(const CatSlot* slot, int i) {
  // The slot is tested before the call because slot->models is read to form the argument, ahead of
  // the test inside ObjectAt.
  return slot ? ObjectAt(slot, slot->models, kCatModels, i) : nullptr;
}
CatTextureObject* CatTextureAt(const CatSlot* slot, int i) {
  return slot ? ObjectAt(slot, slot->textures, kCatTextures, i) : nullptr;
}
CatMotionObject* CatMotionAt(const CatSlot* slot, int i) {
  return slot ? ObjectAt(slot, slot->motions, kCatMotions, i) : nullptr;
}

CatModelObject* CatFindModel(const CatSlot* slot, const char* name, int n) {
  return CatModelAt(slot, CatFindEntryIndex(slot, name, n, kCatModels));
}
CatTextureObject* CatFindTexture(const CatSlot* slot, const char* name, int n) {
  return CatTextureAt(slot, CatFindEntryIndex(slot, name, n, kCatTextures));
}
CatMotionObject* CatFindMotion(const CatSlot* slot, const char* name, int n) {
  return CatMotionAt(slot, CatFindEntryIndex(slot, name, n, kCatMotions));
}
CatModelObject* CatFindModelByHash(const CatSlot* slot, NameKey key, int n) {
  return CatModelAt(slot, CatFindEntryByHash(slot, key, n, kCatModels));
}
CatTextureObject* CatFindTextureByHash(const CatSlot* slot, NameKey key, int n) {
  return CatTextureAt(slot, CatFindEntryByHash(slot, key, n, kCatTextures));
}
CatMotionObject* CatFindMotionByHash(const CatSlot* slot, NameKey key, int n) {
  return CatMotionAt(slot, CatFindEntryByHash(slot, key, n, kCatMotions));
}
CatCameraMotionObject* CatFindCameraMotionByHash(const CatSlot* slot, NameKey key, int n) {
  return slot ? ObjectAt(slot, slot->cameraMotions, kCatCameraMotions,
                         CatFindEntryByHash(slot, key, n, kCatCameraMotions))
              : nullptr;
}
void* CatFindRawDataByHash(const CatSlot* slot, NameKey key, int n) {
  // The position is tested here before use, though CatGetFile would also turn -1 into null.
  const int i = CatFindEntryByHash(slot, key, n, kCatRawData);
  return i < 0 ? nullptr : CatGetFile(slot, i, kCatRawData, nullptr, nullptr);
}

void* CatRawDataAt(const CatSlot* slot, int i, std::int32_t* outSize) {
  return CatGetFile(slot, i, kCatRawData, outSize, nullptr);
}
void* CatGetBinFile(const CatSlot* slot, int i, std::int32_t* outSize) {
  return CatGetFile(slot, i, kCatParamTables, outSize, nullptr);
}
int CatCountModels(const CatSlot* slot, const char* name) { return CatFindFile(slot, kCatModels, name); }
int CountCatEntries9(const CatSlot* slot, const char* name) {
  // A null name gives 0 here, whereas CatCountModels answers it with the whole count of its type.
  return name ? CatFindFile(slot, kCatParamTables, name) : 0;
}

const char* CatNameTextAt(const CatSlot* slot, int i) {
  // This takes a slot-wide file number, not a position within a type. The result is null for a
  // file that the name table does not reach.
  if (!slot || !slot->tableName || i < 0 || i >= slot->fileCount) return nullptr;
  return slot->tableName[i];
}
void* CatExtraAt(const CatSlot* slot, int i) {
  // The record is extraStride bytes long and lies in the name table's section; it is null when the
  // table has no extras.
  if (!slot || !slot->extra || i < 0 || i >= slot->fileCount) return nullptr;
  return slot->extra[i];
}
const char* CatEntryInSection(const CatSlot* slot, int type, int i) {
  if (!TypeValid(slot, type) || i < 0 || i >= slot->types[type].count) return nullptr;
  // Turns the position within the type into a file number: for a type that starts at file 10,
  // position 2 reads the name of file 12.
  return CatNameTextAt(slot, slot->types[type].first + i);
}
void* CatTypeExtra(const CatSlot* slot, int type, int i) {
  if (!TypeValid(slot, type) || i < 0 || i >= slot->types[type].count) return nullptr;
  return CatExtraAt(slot, slot->types[type].first + i);
}
void* CatFindExtraByHash(const CatSlot* slot, NameKey key, int type, int n) {
  // An unknown key gives position -1, which CatTypeExtra answers with null.
  return CatTypeExtra(slot, type, CatFindEntryByHash(slot, key, n, type));
}
void* CatFindExtra(const CatSlot* slot, const char* name, int type, int n) {
  return CatTypeExtra(slot, type, CatFindEntryIndex(slot, name, n, type));
}

// The pool variants find the cat through GetCat, which claims a free slot for a name it does not
// know. Even a lookup can therefore use up a slot.
const char* PoolCatTypeNameText(CCatAsset* pool, const char* cat, int type, int i) {
  return pool ? CatEntryInSection(pool->GetCat(cat), type, i) : nullptr;
}
void* PoolCatTypeExtra(CCatAsset* pool, const char* cat, int type, int i) {
  return pool ? CatTypeExtra(pool->GetCat(cat), type, i) : nullptr;
}
void* PoolCatGetBinFile(CCatAsset* pool, const char* cat, int i, std::int32_t* outSize) {
  return pool ? CatGetBinFile(pool->GetCat(cat), i, outSize) : nullptr;
}
int PoolCatFindFile(CCatAsset* pool, const char* cat, int type, const char* name) {
  return pool ? CatFindFile(pool->GetCat(cat), type, name) : 0;
}
CatTextureObject* PoolCatFindTexture(CCatAsset* pool, const char* cat, const char* name, int n) {
  return pool ? CatFindTexture(pool->GetCat(cat), name, n) : nullptr;
}
void* PoolCatFindParamData(CCatAsset* pool, const char* cat, const char* name, int n, std::int32_t* outSize) {
  return pool ? CatFindParamData(pool->GetCat(cat), name, n, outSize) : nullptr;
}

// ---- pool ----

CCatAsset::~CCatAsset() { delete[] slots_; }

// Replaces the slot array by an empty one. Deleting the old array does not free what its slots
// point to, so cats still loaded have to be released beforehand. If memory runs out, the count
// becomes 0 and the loops over the pool do nothing.
bool CCatAsset::MakeBuff(int slotCount) {
  if (slotCount <= 0) return false;
  delete[] slots_;
  slots_ = new (std::nothrow) CatSlot[slotCount];
  slotCount_ = slots_ ? slotCount : 0;
  return slots_ != nullptr;
}

void CCatAsset::ReleaseAll() {
  // The cats go first, since deleting the slots alone would not return their tables and bytes.
  ReleaseCats();
  delete[] slots_;
  slots_ = nullptr;
  slotCount_ = 0;
}

// The whole array is searched for the key before a free slot is taken; otherwise a free slot ahead
// of the match would give the same key a second slot. Null means key 0 or a full pool.
CatSlot* CCatAsset::FindOrAddCat(NameKey key) {
  if (!key) return nullptr;
  for (int i = 0; i < slotCount_; ++i)
    if (slots_[i].slotKey == key) return &slots_[i];
  for (int i = 0; i < slotCount_; ++i) {
    if (slots_[i].slotKey == 0 && !CatIsLoaded(&slots_[i])) {
      slots_[i].slotKey = key;
      return &slots_[i];
    }
  }
  return nullptr;
}

CatSlot* CCatAsset::GetCat(const char* name) { return FindOrAddCat(NameHash(name)); }

// Unlike GetCat this only looks and claims no slot. Key 0 is excluded because it would match the
// free slots.
bool CCatAsset::HasCat(const char* name) const {
  const NameKey key = NameHash(name);
  for (int i = 0; key && i < slotCount_; ++i)
    if (slots_[i].slotKey == key) return true;
  return false;
}

bool CCatAsset::IsCatLoaded(const char* name) const {
  const NameKey key = NameHash(name);
  for (int i = 0; key && i < slotCount_; ++i)
    if (slots_[i].slotKey == key) return CatIsLoaded(&slots_[i]);
  return false;
}

bool CCatAsset::AnyCatLoaded() const {
  for (int i = 0; i < slotCount_; ++i)
    if (CatIsLoaded(&slots_[i])) return true;
  return false;
}

bool CCatAsset::BindAllCats() {
  bool any = false;
  // The call stands before `any` on purpose: the other way round, the first success would keep the
  // remaining slots from being bound.
  for (int i = 0; i < slotCount_; ++i) any = CatBind(&slots_[i]) || any;
  return any;
}

// Searches by the file a slot was loaded from instead of by its own name, and returns the first
// loaded match.
CatSlot* CCatAsset::FindCatByFileKey(NameKey fileKey) {
  for (int i = 0; i < slotCount_; ++i)
    if (CatIsLoaded(&slots_[i]) && slots_[i].fileKey == fileKey) return &slots_[i];
  return nullptr;
}

bool CCatAsset::ReleaseSlot(int i, bool keep) { return CatRelease(SlotAt(i), keep); }

// The slot keeps its key after the release, so it stays reserved for this name and GetCat returns
// it again.
bool CCatAsset::ReleaseCat(const char* name, bool keep) {
  const NameKey key = NameHash(name);
  for (int i = 0; key && i < slotCount_; ++i)
    if (slots_[i].slotKey == key) return CatRelease(&slots_[i], keep);
  return false;
}

void CCatAsset::ReleaseCats() {
  // Shared cats come out right in any order, as each release lowers the count and the last one
  // frees the memory.
  for (int i = 0; i < slotCount_; ++i) CatRelease(&slots_[i], false);
}

// ---- raw readers ----

int CatHeaderFindType(const void* header, std::size_t size, int type) {
  std::uint32_t n = 0;
  // Column answers 0 for a cell it cannot read, which could pass for a type number, so the header
  // is measured before any row is read.
  if (!ReadU32At(header, size, 4, n) || n > kCatMaxSections || CatHeaderSize(n) > size) return -1;
  for (std::uint32_t i = 0; i < n; ++i)
    if (Column(header, n, 2, i) == static_cast<std::uint32_t>(type)) return static_cast<int>(i);
  return -1;
}

int CatHeaderTypeAt(const void* header, std::size_t size, int i) {
  std::uint32_t n = 0;
  if (!ReadU32At(header, size, 4, n) || n > kCatMaxSections || CatHeaderSize(n) > size) return -1;
  if (i < 0 || static_cast<std::uint32_t>(i) >= n) return -1;
  return static_cast<int>(Column(header, n, 2, i));
}

namespace {
// Finds the type's row and reads one cell of it: column 0 is the offset, 1 the size and 3 the
// count. A missing type gives 0, the same as a stored 0.
std::uint32_t HeaderColumnOf(const void* header, std::size_t size, int type, int column) {
  const int row = CatHeaderFindType(header, size, type);
  if (row < 0) return 0;
  std::uint32_t n = 0;
  ReadU32At(header, size, 4, n);
  return Column(header, n, column, row);
}
}  // namespace

std::uint32_t CatHeaderOffsetOf(const void* h, std::size_t size, int type) { return HeaderColumnOf(h, size, type, 0); }
std::uint32_t CatHeaderSizeOf(const void* h, std::size_t size, int type) { return HeaderColumnOf(h, size, type, 1); }
std::uint32_t CatHeaderCountOf(const void* h, std::size_t size, int type) { return HeaderColumnOf(h, size, type, 3); }

namespace {
// The section body of `type` inside a whole image, or null when it is not inside.
const std::uint8_t* SectionBody(const void* image, std::size_t size, int type, std::size_t* bodySize) {
  // Presence is tested on its own, because a missing type would read as offset 0 and length 0 and
  // pass the range check.
  if (CatHeaderFindType(image, size, type) < 0) return nullptr;
  const std::uint32_t offset = CatHeaderOffsetOf(image, size, type);
  const std::uint32_t length = CatHeaderSizeOf(image, size, type);
  if (!RangeInside(size, offset, length)) return nullptr;
  *bodySize = length;
  return static_cast<const std::uint8_t*>(image) + offset;
}
}  // namespace

std::uint32_t CatHeaderFileCount(const void* image, std::size_t size, int type) {
  std::size_t bodySize = 0;
  // This is the count in the section's own head, while CatHeaderCountOf returns the one in the
  // file header.
  const std::uint8_t* body = SectionBody(image, size, type, &bodySize);
  return body ? CatSectionFileCount(body, bodySize) : 0;
}

const void* CatHeaderFileData(const void* image, std::size_t size, int type, int i, std::uint32_t* outSize) {
  std::size_t bodySize = 0;
  const std::uint8_t* body = SectionBody(image, size, type, &bodySize);
  return body ? CatSectionFileData(body, bodySize, i, outSize) : nullptr;
}

std::uint32_t CatSectionFileCount(const void* body, std::size_t size) {
  std::uint32_t n = 0;
  // The count is the second word of the section head; a body too short to hold it counts as empty.
  return ReadU32At(body, size, 4, n) ? n : 0;
}

namespace {
// Reads one cell of the section's columns. With 4 files, column 1 of file 2 lies 4 * (1 * 4 + 2) =
// 24 bytes after the head. The stored count is not trusted to fit the body, so the bounds test of
// ReadU32At decides for each cell.
bool SectionColumn(const void* body, std::size_t size, int column, int i, std::uint32_t& out) {
  const std::uint32_t n = CatSectionFileCount(body, size);
  if (i < 0 || static_cast<std::uint32_t>(i) >= n) return false;
  return ReadU32At(body, size, sizeof(CatSectionHead) + 4 * (std::size_t(column) * n + std::size_t(i)), out);
}
}  // namespace

const void* CatSectionFileData(const void* body, std::size_t size, int i, std::uint32_t* outSize) {
  std::uint32_t offset = 0, length = 0;
  if (!SectionColumn(body, size, 0, i, offset) || !SectionColumn(body, size, 1, i, length)) return nullptr;
  // Offset 0 stands for a file without data, as in CatSetSection. outSize is written only when
  // data is returned.
  if (offset == 0 || !RangeInside(size, offset, length)) return nullptr;
  if (outSize) *outSize = length;
  return static_cast<const std::uint8_t*>(body) + offset;
}

std::int32_t CatSectionFileSize(const void* body, std::size_t size, int i) {
  std::uint32_t length = 0;
  // Only the length cell is read; whether the data lies inside the body is tested in
  // CatSectionFileData.
  return SectionColumn(body, size, 1, i, length) ? static_cast<std::int32_t>(length) : 0;
}

const char* CatSectionFileName(const void* body, std::size_t size, int i) {
  std::uint32_t flags = 0, offset = 0;
  // Without the flag there is no third column, and file data would be read as name offsets.
  if (!body || !ReadU32At(body, size, 0, flags) || !(flags & kCatSectionHasNames)) return nullptr;
  if (!SectionColumn(body, size, 2, i, offset) || offset == 0 || offset >= size) return nullptr;
  const char* name = static_cast<const char*>(body) + offset;
  // A name that does not end inside the body is treated as missing.
  return BoundedStrLen(name, size - offset) < 0 ? nullptr : name;
}

// The sub-blocks are the files of the image's model section, counted from 0.
const void* GetSubBlock(const void* image, std::size_t size, int i, std::uint32_t* outSize) {
  return CatHeaderFileData(image, size, kCatModels, i, outSize);
}
