#pragma once
// Cat archives: one file with up to twelve typed sections of numbered, optionally
// named files. A cat is loaded into a named slot of a pool; the slot hands its files
// out by type, name and occurrence, with objects bound to the loaded bytes.
#include <cstddef>
#include <cstdint>

#include "asset/cat_format.h"
#include "graphics/cat_objects.h"
#include "core/name_hash.h"

struct MemoryArea;
struct CatNameIndex;

struct CatTypeInfo {
  std::uint8_t* base = nullptr;  // loaded section body
  std::int32_t first = -1;       // first file number, -1 when absent
  std::int32_t count = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct CatSlot {
  NameKey fileKey = 0;
  // File tables, indexed by file number 0 .. fileCount-1.
  std::uint8_t** filePtr = nullptr;
  std::int32_t* fileSize = nullptr;
  const char** fileName = nullptr;   // name of the file in its section
  const char** tableName = nullptr;  // name-table name (null without a name table)
  NameKey* nameKey = nullptr;
  std::uint8_t** extra = nullptr;
  std::uint32_t extraStride = 0;  // bytes of each extra text (0: none)
  std::int32_t* occurrence = nullptr;
  // Name keys to files, built with the name table; shared like the tables above.
  CatNameIndex* nameIndex = nullptr;
  CatTypeInfo types[kCatTypeCount];
  std::int32_t fileCount = 0;  // > 0: loaded
  NameKey slotKey = 0;
  CatModelObject* models = nullptr;
  // Per model: its file's vertex data was rewritten into the device layout in
  // place. The model files carry no such mark; a second load over the same
  // bytes must not convert them again.
  std::uint8_t* modelInDeviceLayout = nullptr;
  CatMotionObject* motions = nullptr;
  CatTextureObject* textures = nullptr;
  CatCameraMotionObject* cameraMotions = nullptr;
  bool bound = false;
  // Row of the shared-file table that counts this slot's cat; -1 when no
  // CatShare made or copied it. A slot that loaded the same file on its own is
  // a cat of its own and counts nowhere.
  std::int32_t shareRow = -1;
  MemoryArea* area = nullptr;
  // Checking the sections against the file they came from.
  std::uint32_t sourceSize = 0;
  char source[128] = {};
};

// A pool of named cat slots.
class CCatAsset {
 public:
  CCatAsset() = default;
  CCatAsset(const CCatAsset&) = delete;
  CCatAsset& operator=(const CCatAsset&) = delete;
  virtual ~CCatAsset();
  virtual bool InitHook() { return true; }
  virtual void ReleaseAll();

  // Makes `slotCount` empty slots. The slots' file tables hold 64-bit pointers
  // and come from the C heap as each cat is loaded, so the pool keeps no table
  // store of its own.
  bool MakeBuff(int slotCount);
  bool MakeBuffDefault(int slotCount) { return MakeBuff(slotCount); }

  CatSlot* GetCat(const char* name);
  CatSlot* FindOrAddCat(NameKey key);
  bool HasCat(const char* name) const;
  bool IsCatLoaded(const char* name) const;
  bool AnyCatLoaded() const;
  bool BindAllCats();
  CatSlot* FindCatByFileKey(NameKey fileKey);
  bool ReleaseSlot(int i, bool keep);
  bool ReleaseCat(const char* name, bool keep);
  void ReleaseCats();

  int SlotCount() const { return slotCount_; }
  CatSlot* SlotAt(int i) { return (i >= 0 && i < slotCount_) ? &slots_[i] : nullptr; }

  // Builds a slot's tables from a cat header of headerSize bytes read from a file
  // of fileSize bytes; a header that does not fit the file is refused.
  static bool SetCatHeadData(CatSlot* slot, const void* header, std::size_t headerSize, std::size_t fileSize);

 private:
  CatSlot* slots_ = nullptr;
  int slotCount_ = 0;
};

// Slot operations used by the loader.
bool CatInitSlot(const char* path, CatSlot* slot, MemoryArea* area, const void* header, std::size_t headerSize,
                 std::size_t fileSize);
// Memory for the section of `type`; null with *outSize 0 when there is no section,
// null with *outSize > 0 when the memory could not be had.
void* CatSectionTarget(CatSlot* slot, int type, std::uint32_t* outOffset, std::uint32_t* outSize);
bool CatNextSection(CatSlot* slot, int* type);
// Number of files taken from the section, or -1 when the section is malformed.
int CatSetSection(CatSlot* slot, int type, void* section);
bool CatBind(CatSlot* slot);
bool CatBindUiModels(CatSlot* slot);
bool CatRelease(CatSlot* slot, bool keep);
bool CatShare(CatSlot* from, CatSlot* to);
void CatShareTableClear();
// Number of slots that share the slot's cat (0 when it is not shared).
int CatShareRefCount(const CatSlot* slot);
bool CatIsLoaded(const CatSlot* slot);
bool CatIsFromFile(const CatSlot* slot, const char* path);
bool CatIsFromFileKey(const CatSlot* slot, NameKey key);

// Lookups (null or -1 for a null slot, an absent type or a missing match).
int CatFindFile(const CatSlot* slot, int type, const char* name);
int CatTypeFirst(const CatSlot* slot, int type);
void* CatGetFile(const CatSlot* slot, int n, int type, std::int32_t* outSize, const char** outName);
int CatFindEntryIndex(const CatSlot* slot, const char* name, int n, int type);
int CatFindEntryByHash(const CatSlot* slot, NameKey key, int n, int type);
void* CatFindData(const CatSlot* slot, const char* name, int n, int type, std::int32_t* outSize, const char** outName);
void* CatFindParamData(const CatSlot* slot, const char* name, int n, std::int32_t* outSize);
void* CatFindRawData(const CatSlot* slot, const char* name, int n, std::int32_t* outSize);
CatModelObject* CatFindModel(const CatSlot* slot, const char* name, int n);
CatTextureObject* CatFindTexture(const CatSlot* slot, const char* name, int n);
CatMotionObject* CatFindMotion(const CatSlot* slot, const char* name, int n);
CatModelObject* CatFindModelByHash(const CatSlot* slot, NameKey key, int n);
CatTextureObject* CatFindTextureByHash(const CatSlot* slot, NameKey key, int n);
CatMotionObject* CatFindMotionByHash(const CatSlot* slot, NameKey key, int n);
CatCameraMotionObject* CatFindCameraMotionByHash(const CatSlot* slot, NameKey key, int n);
void* CatFindRawDataByHash(const CatSlot* slot, NameKey key, int n);
CatModelObject* CatModelAt(const CatSlot* slot, int i);
CatTextureObject* CatTextureAt(const CatSlot* slot, int i);
CatMotionObject* CatMotionAt(const CatSlot* slot, int i);
void* CatRawDataAt(const CatSlot* slot, int i, std::int32_t* outSize);
void* CatGetBinFile(const CatSlot* slot, int i, std::int32_t* outSize);
int CatCountModels(const CatSlot* slot, const char* name);
// Parameter-table files (type 9) named `name`; 0 for a null cat or name.
int CountCatEntries9(const CatSlot* slot, const char* name);
const char* CatNameTextAt(const CatSlot* slot, int i);
void* CatExtraAt(const CatSlot* slot, int i);
const char* CatEntryInSection(const CatSlot* slot, int type, int i);
void* CatTypeExtra(const CatSlot* slot, int type, int i);
void* CatFindExtra(const CatSlot* slot, const char* name, int type, int n);
void* CatFindExtraByHash(const CatSlot* slot, NameKey key, int type, int n);

const char* PoolCatTypeNameText(CCatAsset* pool, const char* cat, int type, int i);
void* PoolCatTypeExtra(CCatAsset* pool, const char* cat, int type, int i);
void* PoolCatGetBinFile(CCatAsset* pool, const char* cat, int i, std::int32_t* outSize);
int PoolCatFindFile(CCatAsset* pool, const char* cat, int type, const char* name);
CatTextureObject* PoolCatFindTexture(CCatAsset* pool, const char* cat, const char* name, int n);
void* PoolCatFindParamData(CCatAsset* pool, const char* cat, const char* name, int n, std::int32_t* outSize);

// Readers of raw cat bytes held in one block of `size` bytes (a header alone or a
// whole file). Every offset and index is checked against the block.
int CatHeaderFindType(const void* header, std::size_t size, int type);
int CatHeaderTypeAt(const void* header, std::size_t size, int i);
std::uint32_t CatHeaderOffsetOf(const void* header, std::size_t size, int type);
std::uint32_t CatHeaderSizeOf(const void* header, std::size_t size, int type);
std::uint32_t CatHeaderCountOf(const void* header, std::size_t size, int type);
std::uint32_t CatHeaderFileCount(const void* image, std::size_t size, int type);
const void* CatHeaderFileData(const void* image, std::size_t size, int type, int i, std::uint32_t* outSize = nullptr);
std::uint32_t CatSectionFileCount(const void* body, std::size_t size);
const void* CatSectionFileData(const void* body, std::size_t size, int i, std::uint32_t* outSize = nullptr);
std::int32_t CatSectionFileSize(const void* body, std::size_t size, int i);
const char* CatSectionFileName(const void* body, std::size_t size, int i);
const void* GetSubBlock(const void* image, std::size_t size, int i, std::uint32_t* outSize = nullptr);
