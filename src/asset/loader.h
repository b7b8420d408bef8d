#pragma once
// Reads one file per job without blocking: each Step advances the job by at most
// one step of the asynchronous file reader. A job reads a whole file into a buffer
// (the default loader buffer, a caller's buffer, an allocator's block or sound
// memory), or reads a cat archive section by section into a cat slot.
#include <cstdint>

struct AssetDirEntry;
struct CatSlot;
struct MemoryArea;
class SeekAllocator;

// The sound layer's memory for loads in sound-memory mode: `alloc` answers a
// zero-filled block or null, `release` takes it back.
void SetSoundMemoryAllocator(void* (*alloc)(std::int32_t size), void (*release)(void* block));

class CLoaderBase {
 public:
  virtual ~CLoaderBase() = default;
  // 1 done, 0 busy, -1 failed.
  virtual int Step() { return 0; }
  virtual void* GetData() { return nullptr; }
  virtual int GetSize() { return 0; }
};

class CLoader : public CLoaderBase {
 public:
  enum PathMode : std::int16_t { kPathNone = 0, kPathText = 1, kPathEntry = 2 };
  enum BufferMode : std::int16_t {
    kDefaultBuffer = 0,
    kCallerBuffer = 1,
    kAllocator = 2,
    kCatSlot = 3,
    kSoundMemory = 4
  };
  static constexpr int kPathCapacity = 256;

  void Reset();
  // Paths of 256 characters or more are refused: the job then fails.
  void SetPath(const char* text);
  void SetEntryPath(const AssetDirEntry* entry);
  void SetBuffer(void* buffer, int capacity);
  void SetAllocator(SeekAllocator* allocator);
  // Sound data goes to the sound layer's memory, through the allocator it
  // registers (SetSoundMemoryAllocator); without one such a load fails.
  void UseSoundMemory();
  void SetCat(CatSlot* slot, MemoryArea* area);

  int Step() override;
  void* GetData() override { return data_; }
  int GetSize() override { return byteCount_; }
  int State() const { return state_; }
  const char* Path() const { return path_; }

 private:
  int Fail();

  const char* pathPtr_ = nullptr;
  void* data_ = nullptr;
  int openResult_ = 0;
  int result_ = 0;
  int byteCount_ = 0;
  int capacity_ = 0;
  int state_ = 0;
  std::int16_t pathMode_ = kPathNone;
  std::int16_t bufferMode_ = kDefaultBuffer;
  const AssetDirEntry* entry_ = nullptr;
  SeekAllocator* allocator_ = nullptr;
  CatSlot* slot_ = nullptr;
  MemoryArea* area_ = nullptr;
  std::uint32_t fileSize_ = 0;
  std::uint32_t readOffset_ = 0;
  int sectionType_ = 0;
  bool pathRefused_ = false;
  char path_[kPathCapacity] = {};
};

// The one loader, used by the load queue's step functions on the load thread.
CLoader& GetLoader();
// Resets the asynchronous file reader; once at start-up, before the load thread.
void LoaderBuffersInit();
