#pragma once
// The two-row choice window of the online screens: in the lobby it asks
// whether to make a room or to search for one; in a room (with the room
// labels) whether to change the room's settings or remove a member. It plays
// in, lets the player move between the rows with the pad or the pointer, and
// reports the row taken (or back) once it has played out.
#include <cstdint>

#include "ui/easy_ui_3d.h"

struct CatSlot;

namespace net {

class NetSelectWindow : public CEasyUIBase3D {
 public:
  enum State : int { kIdle = -1, kAppear = 0, kChoose = 1, kDecided = 2, kLeaving = 3, kClosed = 4 };
  enum Result : int { kRunning = 0, kBack = 1, kUpperChosen = 2, kLowerChosen = 3 };
  // Label sets of the window's texture: 0 the lobby's, 1 the room's.
  enum Variant : int { kNoVariant = -1, kLobbyLabels = 0, kRoomLabels = 1 };
  // The rows' pointer rectangles live on menu screen 12.
  static constexpr int kRectScreen = 12;

  // Init also turns the pad's menu mode on; Release turns it off.
  void Init() override;
  void Release() override;
  // Layout "NET_SELECT_WIN" of the cat with its row motions.
  void LoadWindow(const CatSlot* cat);
  void LoadMotions(const CatSlot* cat, const char* prefix) override;
  void SetVariant(int variant);
  void Open();
  // One frame: the pad's newly pressed and repeating buttons. 0 while the
  // window runs, else its result once it has closed. The widget's own
  // Update (its motions by the frame step) stays callable beside it.
  using CEasyUIBase3D::Update;
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  void DrawWindow();

  int state() const { return state_; }
  int result() const { return result_; }
  bool upper_chosen() const { return upper_; }
  int variant() const { return variant_; }

 private:
  void ChooseInput(std::uint32_t trigger, std::uint32_t repeat);
  void SetChoice(bool upper);
  void PlayRowLoop();

  LayoutMotionEntry rows_[4] = {};
  int state_ = kIdle;
  int result_ = kRunning;
  bool upper_ = true;
  int variant_ = kNoVariant;
};

}  // namespace net
