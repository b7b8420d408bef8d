#pragma once
// The small turning icon in the lower right corner that tells the player a
// network operation runs, with one or two short texts by kind. The sign-in
// and the lobby flow show and hide it through a NetIconRequest; the system
// overlay draws it after every scene.
#include "net/net_signin.h"
#include "ui/layout_widget.h"

namespace net {

class NetStatusIcon : public CMenuBaseUi {
 public:
  // The icon's point on the virtual screen, and (UI units) where it is placed.
  static constexpr float kPointX = 901.0f, kPointY = 464.0f;
  static constexpr float kUiX = 421.0f, kUiY = -192.0f;

  explicit NetStatusIcon(const NetIconRequest& request) : request_(request) {}

  void Init() override;
  // "NETICON" of the common UI group, its motion 0 looping; region 2.
  void LoadDefault();
  void Load(const CatSlot* cat, const char* name) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id == 0 ? &loop_ : nullptr; }

  bool IsShown() const { return request_.shown; }
  // Animates only while shown.
  void Tick();
  void DrawIcon();

  struct TextPlace {
    int occurrence;
    float x, y;
  };
  // The texts of a kind ("NET_ICON_TEXT" occurrences) and where they go;
  // the count written (0 to 2).
  static int TextsOfKind(int kind, TextPlace (&places)[2]);

 private:
  const NetIconRequest& request_;
  LayoutMotionEntry loop_;
};

}  // namespace net
