// The leak checker of the sanitizer build against the graphics driver: the
// blocks the driver keeps for the process are no leak of ours, while a block
// our code loses is still reported. Run with the suppressions ./x gives every
// test (tests/lsan.supp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/window/window.h"

#if defined(__SANITIZE_ADDRESS__)
#define GAME_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_LEAK_CHECKER 1
#endif
#endif

#ifdef GAME_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef GAME_LEAK_CHECKER
constexpr std::uintptr_t kHide = 0x5A5A5A5A5A5A5A5Aull;

// A block whose only address is kept scrambled, so the checker finds no
// pointer to it: lost, as far as it can tell. The frame that held the plain
// address is gone when this returns.
__attribute__((noinline)) std::uintptr_t LoseABlock() {
  char* block = new char[96];
  block[0] = 1;
  return reinterpret_cast<std::uintptr_t>(block) ^ kHide;
}
#endif

TEST(LeakCheck, DriverBlocksAreNotReportedAndALeakOfOursIs) {
#ifndef GAME_LEAK_CHECKER
  GTEST_SKIP() << "built without the leak checker";
#else
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // An OpenGL window made and destroyed as the game does: the window library
  // loads the GL driver for it and ends the driver's display with it.
  ASSERT_TRUE(PlatformVideoInit());
  PlatformWindowLayout layout;
  layout.title = "leak check";
  layout.width = 320;
  layout.height = 180;
  ASSERT_TRUE(PlatformCreateMainWindow(layout, nullptr));
  PlatformVideoShutdown();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks of the driver stack were reported (above)";

  const std::uintptr_t lost = LoseABlock();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1) << "a block lost by our own code was not reported";
  delete[] reinterpret_cast<char*>(lost ^ kHide);
#endif
}

}  // namespace
