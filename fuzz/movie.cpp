// Movies from arbitrary bytes: the file is opened as the player opens it and
// decoded to its end (pictures converted, sound resampled), at most 64 frames.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/movie/movie_decoder.h"

namespace {
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  g_path = "/tmp/fuzz_movie_" + std::to_string(getpid()) + ".mp4";
  // The scratch file goes when the run ends (libFuzzer ends by exit()).
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto decoder = movie::MovieDecoder::Open(g_path.c_str());
  if (!decoder) return 0;
  std::size_t samples = 0;
  decoder->SetAudioSink([&samples](const float*, int n) { samples += static_cast<std::size_t>(n); });
  std::vector<std::uint8_t> pixels;
  double t;
  for (int i = 0; i < 64 && decoder->DecodeNextFrame(&pixels, &t); ++i) {
  }
  return 0;
}
