#pragma once
// Small helpers shared by the asset tests: a scratch folder and a log probe.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/memory_area.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"
#include "system/chardware.h"
#include "system/csystem.h"

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/asset_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the error messages logged while it lives and keeps the last one.
class ErrorProbe {
 public:
  ErrorProbe() { LogSetHook(&Hook, this); }
  ~ErrorProbe() { LogSetHook(nullptr, nullptr); }
  int errors() const { return errors_; }
  const std::string& last() const { return last_; }

 private:
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    auto* self = static_cast<ErrorProbe*>(user);
    if (level == LogLevel::Error) {
      ++self->errors_;
      self->last_ = message;
    }
  }
  int errors_ = 0;
  std::string last_;
};

// Blocks an area's first two heaps still hand out.
inline int AreaUsedBlocks(const MemoryArea* area) {
  int n = 0;
  for (int h = 0; area && h < 2; ++h) {
    const BlockAllocatorRA& a = area->heaps[h].allocator;
    for (int i = 0; a.table_enabled() && i < a.count(); ++i) n += a.table()[i].used != 0;
  }
  return n;
}

// A rendering device on the recording backend while it lives, so that texture
// sets made by the asset code get device textures (and log no refusals).
class RecordingDevice {
 public:
  RecordingDevice() {
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    SetPresentFullScreen(0);
    CRecoverResourceManager::Instance().Clear();
    ok_ = CreateRenderDevice() == 0;
  }
  ~RecordingDevice() {
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    CRecoverResourceManager::Instance().Clear();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A texture pack of grey PNG images of the given sizes.
inline std::vector<std::uint8_t> GreyTexturePack(const std::vector<std::pair<int, int>>& sizes) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const auto& [w, h] : sizes) {
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, 0x80);
    images.push_back(image::EncodeImageFile(image::FileKind::Png, w, h, 1, pixels.data()));
  }
  return tools::WriteTexturePack(images);
}
