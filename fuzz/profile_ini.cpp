// The settings file reader and writer on arbitrary file contents: every read
// gives a value or the default, and a rewrite keeps the other lines readable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "platform/system/profile_ini.h"

namespace {
std::string g_path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  g_path = "/tmp/fuzz_profile_ini_" + std::to_string(getpid()) + ".ini";
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char text[64];
  for (const char* key : {"screen_size", "screen_type", "x"}) {
    (void)ProfileReadInt("screen_param", key, 5, g_path.c_str());
    ProfileReadString("screen_param", key, "", text, sizeof text, g_path.c_str());
  }
  if (ProfileWriteString("screen_param", "screen_size", "7", g_path.c_str()) &&
      ProfileReadInt("screen_param", "screen_size", 0, g_path.c_str()) != 7)
    __builtin_trap();  // a written value must read back
  ProfileWriteString("other", "k", nullptr, g_path.c_str());
  std::remove(g_path.c_str());
  return 0;
}
