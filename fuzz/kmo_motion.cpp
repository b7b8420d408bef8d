// KMO motions from arbitrary bytes: the check, then sampling at several times.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "graphics/kmd/ckmo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  CKmo motion;
  if (motion.LoadInPlace(image.data(), image.size(), "fuzz.kmo") != 0) return 0;
  // One matrix more than the tracks gives a motion without tracks a real buffer; n counts it too,
  // so the calls ask for one more than exist.
  std::vector<Mat44> out(static_cast<std::size_t>(motion.GetTrackCount()) + 1);
  const int n = static_cast<int>(out.size());
  // The times include fractions and a negative one.
  for (float t : {0.0f, 1.5f, 4.99f, 70.0f, -3.0f}) {
    motion.SampleAllAt(out.data(), n, t, true);
    motion.BlendTimesAt(out.data(), n, t, t + 2, 0.5f, false);
    // The motion is its own blend partner, one time unit later.
    motion.BlendRemappedAt(out.data(), n, t, 0.3f, &motion, t + 1, nullptr, true);
  }
  motion.SetOutput(out.data(), 0);
  motion.SetOutputCount(n, 0);
  motion.Play(nullptr, 0, true);
  return 0;
}
