// A face read from a "FACIAL" block of arbitrary bytes, then asked for every
// expression by index and key, out-of-range ones included, and blinked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "chara/body/facial_controller.h"
#include "core/timer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FacialController face;
  face.Setup(data, size, nullptr);
  SetFrameStep(size > 0 && data[0] % 3 == 0 ? 3.0f : 1.0f);
  const int n = face.GetExpressionCount();
  for (int i = -1; i <= n; ++i) {
    face.RequestExpression(i, i & 1);
    face.ApplyPending();
    for (int f = 0; f < 6; ++f) face.Step();
    face.ApplyPending();
    if (const FacialController::Expression* e = face.GetExpression(i)) face.RequestExpressionByKey(e->key, 1);
    face.ApplyPending();
    (void)face.GetEyeTexture();
    (void)face.GetMouthTexture();
  }
  std::int32_t key = 0;
  if (size >= 4) std::memcpy(&key, data + size - 4, 4);
  face.RequestExpressionByKey(key, 0);
  face.ApplyPending();
  SetFrameStep(1.0f);
  return 0;
}
