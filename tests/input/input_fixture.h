#pragma once
// A fresh input layer over a scripted backend, stepped frame by frame.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/keyconfig.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "platform/input/scripted_input.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const PointerView window960;  // a 960 x 544 window, no bars
    OverridePointerView(&window960);
    InputInit();
    MouseInit();
  }
  void TearDown() override {
    InputShutdown();
    OverridePointerView(nullptr);
  }

  // One frame's input step, as the presentation runs it.
  void Frame(float step = 1.0f) { PollFrameInput(step); }
  // The polled record (player 0).
  PlayerInputState& Record() { return GetPlayerInputStates()[0]; }

  ScopedScriptedInput in;
};
