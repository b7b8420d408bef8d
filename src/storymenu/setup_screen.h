#pragma once
// Least of the setup screen that its accessors need, until the story menu
// subsystem brings the real screen and its windows.
#include <cstdint>

// A window of the setup screen: its state word sits where the screen keeps
// its panel state.
struct SetupWindow {
  int32_t state = 0;
};

struct SetupScreen {
  // Characters 0-13, their other forms 14-27.
  static constexpr int32_t kCharaForms = 14;

  int32_t panelState = 0;
  int32_t editValueA[3] = {};  // edit rows 1 to 3
  int32_t editAngle[3] = {};   // edit rows 4 to 6, 0 to 359
  int32_t editValueB[3] = {};  // edit rows 7 to 9
  int32_t currentChara = 0;    // the previewed character

  bool IsPanelState25() const;
  static bool IsWindowState6(const SetupWindow& window);
  void SetEditValueA(int index, int32_t value);
  void SetEditAngle(int index, int32_t value);
  void SetEditValueB(int index, int32_t value);

  // The previewed character: the next or previous one in the same form, or
  // the other form of the same character.
  void NextChara();
  void PrevChara();
  void ToggleTransform();
  int32_t GetCurrentChara() const { return currentChara; }

  // The screen as the story menu opens it: until it is built it shows nothing
  // and reports itself closed at once.
  void Open(int inQuest, int fromStory, int chara, int fromRoom);
  bool IsClosed() const { return true; }
  void Update() {}
  void Animate(float) {}
};

SetupScreen* GetSetupScreen();
