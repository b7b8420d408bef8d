// KCM camera motions from arbitrary bytes: the check, then a few frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "graphics/kmd/ckcm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fuzzer's input must stay unmodified, so the reader gets a writable copy, declared before
  // the camera so that it is destroyed after it.
  std::vector<std::uint8_t> image(data, data + size);
  CKcm camera;
  if (!camera.Load(image.data(), image.size(), "fuzz.kcm")) return 0;
  Mat44 out[CKcm::kMaxTracks];
  camera.SetOutput(out, CKcm::kMaxTracks);
  // The times run 0, 7, 14 up to 49, whatever the motion's length.
  for (int i = 0; i < 8; ++i) {
    camera.SetTime(static_cast<float>(i * 7));
    camera.Update();
  }
  Mat44 view, proj;
  camera.BuildView(view);
  camera.BuildProjection(proj);
  return 0;
}
