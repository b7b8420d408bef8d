/*
 * Runs one file job at a time as a polled state machine. A caller resets the loader, sets a path
 * and, if wanted, a destination, then calls Step until the answer is no longer 0. Step tests its
 * states in source order, so one call can pass through several of them when the reader answers at
 * once. A job that fails once its file is open still goes through the close state, which gives
 * back the job's memory before -1 is reported.
 */
#include "asset/loader.h"

#include <cstdio>
#include <cstring>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "core/async_reader.h"
#include "core/byte_reader.h"
#include "base/log.h"
#include "core/memory_allocator.h"
#include "core/memory_area.h"
#include "core/region.h"

namespace {
void* (*g_sound_alloc)(std::int32_t size) = nullptr;
void (*g_sound_free)(void* block) = nullptr;

enum LoaderState : int {
  kIdle = 0,
  kFinished = 1,
  kPrepare = 2,
  kOpen = 3,
  kFileRead = 4,
  kClose = 5,
  kFailed = 6,
  kCatPreamble = 10,
  kCatHeader = 11,
  kSectionMemory = 12,
  kSectionRead = 13,
};

// Shared by all cat reads: the first three words of the header.
std::uint8_t g_preamble[12];
CLoader g_loader;

}  // namespace

CLoader& GetLoader() { return g_loader; }

void LoaderBuffersInit() { AsyncReaderInit(); }

// Overwrites the whole object, so the path and destination setters must come after it. It closes
// no file and frees no block, so a running job has to reach its end first.
void CLoader::Reset() {
  *this = CLoader{};
  data_ = GetLoaderBuffer();
  capacity_ = static_cast<int>(GetLoaderBufferSize());
}

void CLoader::SetPath(const char* text) {
  pathMode_ = kPathText;
  state_ = kPrepare;
  path_[0] = 0;
  // A refusal is only recorded here; the first Step turns it into a failure without opening
  // anything.
  if (!text || std::strlen(text) >= sizeof path_) {
    LOG_ERROR("loader", "path too long to load: %.64s...", text ? text : "(null)");
    pathRefused_ = true;
    return;
  }
  std::snprintf(path_, sizeof path_, "%s", text);
}

// Keeps only the pointer. The path is copied out in the first Step, so the entry must live until
// then.
void CLoader::SetEntryPath(const AssetDirEntry* entry) {
  entry_ = entry;
  pathMode_ = kPathEntry;
  state_ = kPrepare;
}

void CLoader::SetBuffer(void* buffer, int capacity) {
  bufferMode_ = kCallerBuffer;
  data_ = buffer;
  capacity_ = capacity;
}

void CLoader::SetAllocator(SeekAllocator* allocator) {
  bufferMode_ = kAllocator;
  allocator_ = allocator;
}

void SetSoundMemoryAllocator(void* (*alloc)(std::int32_t size), void (*release)(void* block)) {
  g_sound_alloc = alloc;
  g_sound_free = release;
}

void CLoader::UseSoundMemory() { bufferMode_ = kSoundMemory; }

void CLoader::SetCat(CatSlot* slot, MemoryArea* area) {
  bufferMode_ = kCatSlot;
  slot_ = slot;
  area_ = area;
}

// For failures with the file open: the close state sees the negative result and cleans up. The 0
// means still busy, since the close has yet to finish.
int CLoader::Fail() {
  result_ = -1;
  state_ = kClose;
  return 0;
}

int CLoader::Step() {
  if (state_ == kPrepare) {
    if (pathMode_ == kPathEntry) {
      if (entry_)
        std::snprintf(path_, sizeof path_, "%s", entry_->fullPath);
      else
        pathRefused_ = true;
    }
    pathPtr_ = path_;
    // Nothing is open or allocated yet, so the job fails at once and skips the close state.
    if (pathRefused_ || (bufferMode_ == kCatSlot && !slot_)) {
      result_ = -1;
      state_ = kFailed;
      return -1;
    }
    state_ = kOpen;
  }
  if (state_ == kOpen) {
    openResult_ = AsyncOpen(pathPtr_);
    if (openResult_ == 0) return 0;
    if (openResult_ < 0) {
      LOG_ERROR("loader", "cannot open %s", pathPtr_);
      result_ = -1;
      state_ = kFailed;
      return -1;
    }
    fileSize_ = AsyncFileSize();
    const int size = static_cast<int>(fileSize_);
    // An empty file is refused, and so is one of 2 GiB or more, whose size turns negative as an
    // int.
    bool ok = size > 0;
    if (ok) {
      switch (bufferMode_) {
        case kDefaultBuffer: ok = size <= capacity_; break;
        case kCallerBuffer: ok = data_ && capacity_ >= size; break;
        case kAllocator:
          data_ = allocator_ ? allocator_->Alloc(size) : nullptr;
          ok = data_ != nullptr;
          break;
        case kSoundMemory:
          data_ = g_sound_alloc ? g_sound_alloc(size) : nullptr;
          ok = data_ != nullptr;
          break;
        // A cat needs no room here, because memory is obtained for each section later.
        default: break;
      }
    }
    if (!ok) {
      LOG_ERROR("loader", "%s: no room for %d bytes", pathPtr_, size);
      Fail();
    } else if (bufferMode_ == kCatSlot) {
      // The header's length depends on the section count at byte 4, so these 12 bytes are read
      // first.
      byteCount_ = sizeof g_preamble;
      data_ = g_preamble;
      readOffset_ = 0;
      state_ = kCatPreamble;
    } else {
      byteCount_ = size;
      state_ = kFileRead;
    }
  }
  if (state_ == kCatPreamble) {
    const int r = AsyncReadAt(pathPtr_, g_preamble, sizeof g_preamble, 0);
    if (r < 0) {
      Fail();
    } else if (r > 0) {
      std::uint32_t n = 0;
      ReadU32At(g_preamble, sizeof g_preamble, 4, n);
      // The count is bounded before it sizes the header read into the loader buffer.
      if (n > kCatMaxSections || CatHeaderSize(n) > fileSize_) {
        LOG_ERROR("loader", "%s: not a cat archive (%u sections)", pathPtr_, n);
        Fail();
      } else {
        data_ = GetLoaderBuffer();
        byteCount_ = static_cast<int>(CatHeaderSize(n));
        // Clears room for the largest header, so the space after a shorter one holds zeros and not
        // the previous file's bytes.
        std::memset(data_, 0, CatHeaderSize(kCatMaxSections));
        state_ = kCatHeader;
      }
    }
  }
  if (state_ == kCatHeader) {
    const int r = AsyncReadAt(pathPtr_, data_, byteCount_, 0);
    if (r < 0) {
      Fail();
    } else if (r > 0) {
      sectionType_ = 0;
      if (!CatInitSlot(pathPtr_, slot_, area_, data_, static_cast<std::size_t>(byteCount_), fileSize_))
        Fail();
      else
        state_ = kSectionMemory;
    }
  }
  if (state_ == kSectionMemory) {
    std::uint32_t offset = 0, size = 0;
    // A null target with a size fails the job. With size 0 the section is skipped, and the next
    // Step takes the following one.
    void* target = CatSectionTarget(slot_, sectionType_, &offset, &size);
    if (target) {
      data_ = target;
      readOffset_ = offset;
      byteCount_ = static_cast<int>(size);
      state_ = kSectionRead;
    } else if (size > 0) {
      Fail();
    } else if (CatNextSection(slot_, &sectionType_)) {
      result_ = 1;
      state_ = kClose;
    }
  }
  if (state_ == kSectionRead) {
    const int r = AsyncReadAt(pathPtr_, data_, byteCount_, static_cast<int>(readOffset_));
    if (r < 0) {
      // CatSetSection has not run for this block yet, so it is freed here on its own.
      AreaFree(slot_->area, data_, CatSectionMemoryKind(sectionType_));
      Fail();
    } else if (r > 0) {
      if (CatSetSection(slot_, sectionType_, data_) < 0) {
        Fail();
      } else if (CatNextSection(slot_, &sectionType_)) {
        result_ = 1;
        state_ = kClose;
      } else {
        state_ = kSectionMemory;
      }
    }
  }
  if (state_ == kFileRead) {
    const int r = AsyncRead(pathPtr_, data_, byteCount_);
    if (r < 0) {
      Fail();
    } else if (r > 0) {
      result_ = 1;
      state_ = kClose;
    }
  }
  // Further calls after the end repeat the result without touching the reader.
  if (state_ == kFinished) return result_;
  if (state_ == kClose) {
    const int r = AsyncClose(pathPtr_);
    if (r == 0) return 0;
    if (result_ < 0) {
      // The data of a failed job is never used: a half-read cat is released, a
      // block taken for the file goes back.
      if (bufferMode_ == kCatSlot && slot_) CatRelease(slot_, false);
      if (bufferMode_ == kSoundMemory && data_ && g_sound_free) g_sound_free(data_);
      if (bufferMode_ == kAllocator && data_ && allocator_) allocator_->Free(data_);
      // Cleared so that GetData cannot hand out the freed block.
      if (bufferMode_ == kSoundMemory || bufferMode_ == kAllocator) data_ = nullptr;
      LOG_ERROR("loader", "loading %s failed", pathPtr_);
      state_ = kFailed;
      return -1;
    }
    state_ = kFinished;
    return result_;
  }
  if (state_ == kFailed) return -1;
  // Also the answer while idle: without a path the job never starts and stays at 0.
  return 0;
}
