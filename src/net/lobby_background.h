#pragma once
// The animated background behind every online screen: layout "BG" of the
// "netui" cat, whose first material motion plays once and hands over to the
// second, played at half speed for as long as the screen shows.
#include "ui/layout_widget.h"

struct CatSlot;

namespace net {

class NetLobbyBackground {
 public:
  void Init();
  void Release();
  void Load(const CatSlot* cat);
  void Start();
  // Once a frame with the frame step.
  void Animate(float frame_step);
  void Draw();

  bool loaded() const { return loaded_; }
  bool switched() const { return switched_; }

 private:
  void PlayMaterial(int occurrence, float speed);

  CMenuBaseUi layout_;
  const CatSlot* cat_ = nullptr;
  bool loaded_ = false;
  bool switched_ = false;
};

}  // namespace net
