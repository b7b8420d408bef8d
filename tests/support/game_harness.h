#pragma once
// Runs the real game headless, one main-loop pass at a time, for whole-game
// tests: SDL's offscreen video and dummy audio, a fresh working folder per
// harness (its own "./config.ini", save folder and a link to the demo data
// the build made once), its own single-instance lock (so tests can run games
// in parallel), the recording device (no GPU; the device calls can be read
// back), and a fixed frame step of exactly 1.0 with no waiting between passes.
// The game's own clocks follow that step: the movie clock and every timed
// step count frames, the face animation clock reads 1/60 s per pass, and on
// the dummy audio driver the silent mix advances 1/60 s of sound per pass.
//
//   GameHarness game;
//   ASSERT_TRUE(game.UseDemoData(&error)) << error;
//   game.StartAt(kSceneTitle);  // after the boot's loading, without the logos and the opening movie
//   // or: game.StartInStory(0);  // the first story slot loaded (or a new game there), then the story scene
//   ASSERT_EQ(game.Start(), 0);
//   ASSERT_TRUE(game.RunUntil("the title is up", [] { return GetCurrentScene() == kSceneTitle; }));
//   game.RunFrames(10, [&](int frame) { if (frame == 5) game.Close(); });
//   EXPECT_EQ(game.Finish(), 0);
//
// Whatever the game does on other threads (the load queue, the device's
// executor) takes an unknown number of passes, so a test waits for it with
// RunUntil / RunUntilLoopEnds, bounded by the wall clock; RunFrames is for
// what the main loop itself does pass by pass.
//
// SIGTERM or SIGALRM during a pass ends the game in order, as it would end
// on its own; anywhere else (start-up, shutdown, a test's own wait) it ends
// the test program, so that a hung test can always be stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/input_recording.h"

class GameHarness {
 public:
  struct MessageBox {
    std::string text;
    std::string caption;
  };

  GameHarness();
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // Before Start: the device draws with OpenGL on the (offscreen) window
  // instead of recording, so that frames can be read back.
  void UseWindowDevice() { window_device_ = true; }
  // From the next pass on, the passes draw nothing (`skip`) or draw again.
  // Only the drawing is left out: the game updates, submits its frame and
  // presents as ever, so the state it reaches is the same. For the stretches
  // of a window-device test whose pictures no check reads; let a few passes
  // draw before a picture is read, since a frame can show what earlier frames
  // drew into targets of their own.
  void SkipDrawing(bool skip);
  // For a picture taken once a condition holds: the passes from the next one
  // on draw while `want` holds and skip drawing otherwise. True when the pass
  // just run and the `passes` - 1 before it were drawn, so its picture can be
  // read. Called after every pass with the picture's condition as `want`.
  static constexpr int kDrawnBeforePicture = 3;
  bool DrawWhile(bool want, int passes = kDrawnBeforePicture);
  // Writes "./config.ini" of the working folder before Start.
  void WriteConfig(const std::string& contents);
  // Before Start: the working folder's "data" is the demo data the build
  // made (a link; the game writes nothing there). False with the reason in
  // *error. A game started without data ("data/" missing and not linked or
  // copied here) runs on without what the title needs instead of ending on
  // the error box.
  bool UseDemoData(std::string* error);
  // Before Start: a copy of that data of the working folder's own, for a test
  // that changes or removes data files.
  bool CopyDemoData(std::string* error);
  // Before Start: once the boot has loaded everything it hands over to
  // `scene`, started through the scene table as the game starts every scene,
  // instead of to the logos and the opening movie. Tests of the boot chain
  // itself leave this alone.
  void StartAt(int32_t scene);
  // Before Start: once the boot has loaded everything, story slot `slot`
  // (0-49) is loaded through the save steps as the title loads the slot the
  // player chose (a slot without a file starts a new game there, saved at
  // once, as the title's Story entry does), the title's leaving work follows
  // (the add-on switches' variables, the equipment checks), and the story
  // scene starts through the scene table. A slot whose file cannot be read
  // is logged and the title starts instead, as the game stays at its title.
  void StartInStory(int slot);
  // Start-up up to the main loop; the exit code (0 when the game runs).
  int Start();
  // Runs up to `frames` passes; `before_pass(frame)` runs before each one
  // (frame counts from 0 over the harness's life) to script input. Returns
  // false as soon as the main loop has ended (the game quit by itself).
  bool RunFrames(int frames, const std::function<void(int frame)>& before_pass = {});
  // Runs passes until `done()` holds (checked before every pass), with
  // `before_pass` as above. Fails, naming `what`, the scene and the passes
  // run, when `seconds` of wall clock pass first or the main loop ends first.
  static constexpr double kWaitSeconds = 180.0;
  ::testing::AssertionResult RunUntil(const std::string& what, const std::function<bool()>& done,
                                      const std::function<void(int frame)>& before_pass = {},
                                      double seconds = kWaitSeconds);
  // Runs passes until the main loop ends (the script closes the game, or the
  // game quits by itself), bounded and reported as RunUntil.
  ::testing::AssertionResult RunUntilLoopEnds(const std::string& what,
                                              const std::function<void(int frame)>& before_pass = {},
                                              double seconds = kWaitSeconds);
  // Ends the game through the window's close request when it still runs
  // (at most `grace` more passes), then the ordered shutdown; the exit code.
  int Finish(int grace = 10);

  // Input recordings, chosen before Start. Recording: every pass is
  // recorded and Finish writes the file. Replay: false (logged) when the
  // recording is refused; nothing is installed then.
  bool RecordInput(const std::string& path);
  bool ReplayInput(const std::string& path);
  bool ReplayInput(const recording::InputRecording& recording, const std::string& name);
  // Runs the replay's passes until every recorded frame has run, a frame
  // differs, the game ends or `seconds` of wall-clock time have passed.
  // `after_frame(frame)` runs after each pass with its recording frame number.
  ReplayReport RunReplay(double seconds, const std::function<void(int frame)>& after_frame = {});

  // Scripted input for the main window.
  void Close();
  void LoseFocus();
  void GainFocus();
  void Minimize();
  void MoveMouse(int x, int y);

  bool running() const { return running_; }
  bool loop_ended() const { return loop_ended_; }
  int frames_run() const { return frame_; }
  const std::string& work_dir() const { return work_dir_; }
  std::string ReadFile(const std::string& name) const;
  const std::vector<MessageBox>& message_boxes() const { return boxes_; }

 private:
  static void OnMessageBox(const char* text, const char* caption, void* user);

  std::string work_dir_;
  std::string previous_dir_;
  std::vector<MessageBox> boxes_;
  bool window_device_ = false;
  bool data_built_ = false;  // the demo data was linked or copied: the data the test spoils stays required
  bool started_ = false;
  bool running_ = false;
  bool loop_ended_ = false;
  int frame_ = 0;
};

// With the window device: the frame last presented (the window's back buffer,
// which the offscreen window keeps), made opaque because the window may keep no
// alpha. Empty when it cannot be read.
std::vector<std::uint32_t> PresentedFrame();
