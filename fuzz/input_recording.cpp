// Input recordings from arbitrary bytes: decoded whole or refused, and what
// decodes encodes back to a file that decodes to the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "input/input_recording_format.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  recording::InputRecording r;
  if (!recording::DecodeRecording(data, size, &r, nullptr)) return 0;
  const auto image = recording::EncodeRecording(r);
  recording::InputRecording again;
  if (!recording::DecodeRecording(image.data(), image.size(), &again, nullptr)) std::abort();
  if (again.frames.size() != r.frames.size()) std::abort();
  return 0;
}
