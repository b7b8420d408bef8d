#pragma once
// The 3D scene behind the room's page: the still back wall, the turning
// stage and one stand per present member with the member's character, under a
// fixed room camera. The stage and the stands' places are `RoomStage`'s; the
// characters follow the members' party setups through `LoungeMembers`. The
// shop and the setup switch the camera off while they cover the room.
#include <cstdint>

#include "graphics/ccamera.h"
#include "net/lounge_members.h"
#include "net/room_stage.h"
#include "ui/layout_widget.h"

struct CatSlot;

namespace net {

// One layout of the scene placed in the room's world.
class RoomSceneLayout final : public CMenuBaseUi {
 public:
  void Place(const Vec4& position, const Vec4& angles, const Vec4& scale);
  bool loaded() const { return GetLayoutCount() > 0; }
};

// What the scene asks of the room's characters beyond the members' state.
class RoomSceneCharas {
 public:
  virtual ~RoomSceneCharas() = default;
  // Member i's load job finished and the load queue is empty.
  virtual bool LoadDone(int slot) const = 0;
  // Member i's party setup as a build and a form.
  virtual void PartySetup(int slot, CharaBuildRecord* build, FormHalf* form) const = 0;
  virtual void Draw(int slot, const Mat44& view, const Mat44& proj) = 0;
};

enum RoomStandLayout : int { kStandMarker = 0, kStandMarkerAnim = 1, kStandLoading = 2, kStandEffect = 3 };

// What one draw of the scene put on the screen, in order.
enum RoomDrawItem : int {
  kDrawBackground = 0,
  kDrawMarker,
  kDrawCharacter,
  kDrawMarkerAnim,
  kDrawLoading,
  kDrawEffect
};
struct RoomDrawEntry {
  int slot = -1;  // -1 for a background layer (then its number in `layer`)
  int item = kDrawBackground;
  int layer = 0;
};
constexpr int kRoomDrawEntries = 4 + kStandSlots * 5;

class RoomScene {
 public:
  RoomScene(LoungeMembers* members, RoomSceneCharas* charas) : members_(members), charas_(charas) {}

  // The camera, the stage and the stands, scene state running.
  void Init();
  // The layouts from the room-scene archive and the stage's places.
  void CreateLayouts(const CatSlot* cat);
  void ResetStands();
  void Enter();
  void LoadStep();
  // One room update with the pad's first stick (horizontal) and the frame step.
  void Update(float stick_x, float step);
  // Every room exchange: the members follow their party setups.
  void PreFrame();
  void CameraOn();
  void CameraOff() { camera_on_ = false; }
  void Leave();
  void Release();
  void Draw();

  bool active() const { return active_; }
  bool camera_on() const { return camera_on_; }
  bool opened() const { return opened_; }
  const RoomStage& stage() const { return stage_; }
  const CCamera& camera() const { return camera_; }
  // What the last draw drew, in order.
  int drawn_count() const { return drawn_count_; }
  const RoomDrawEntry& drawn(int i) const { return drawn_[i]; }
  // Times the appear effect was started on the slot's stand.
  int appear_effects(int slot) const { return appear_effects_[slot]; }

 private:
  class Placer;
  void Refresh();
  void PlaceStandLayouts(int slot);
  void DrawStand(int slot, int pass, const Mat44& view, const Mat44& proj);
  bool EffectRunning(int slot) const;

  LoungeMembers* members_;
  RoomSceneCharas* charas_;
  RoomStage stage_;
  CCamera camera_;
  RoomSceneLayout backgrounds_[4];
  RoomSceneLayout stands_[kStandSlots][4];
  const CatSlot* cat_ = nullptr;
  bool active_ = false;
  bool camera_on_ = false;
  bool opened_ = false;
  int state_ = 0;
  void Record(int slot, int item, int layer = 0);

  RoomDrawEntry drawn_[kRoomDrawEntries];
  int drawn_count_ = 0;
  int appear_effects_[kStandSlots] = {};
  bool effect_started_[kStandSlots] = {};
};

}  // namespace net
