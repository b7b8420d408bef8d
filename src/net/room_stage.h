#pragma once
// The turning stage behind the room page and its four stands, one per member
// slot: the stage turns on its own (once in fifteen seconds) until the pad's
// first stick takes it over, and ten seconds after the last stick input it
// turns alone again. Present members stand on the places the "POS" model
// gives for their number; when members come or go every stand moves to its
// new place within one second (ease-in), fades in, and puts its member's
// character on once that character is not being rebuilt.
#include <cstdint>

#include "core/math.h"
#include "graphics/cat_objects.h"

namespace net {

// The members' characters as the stands see them.
class RoomStandCharas {
 public:
  virtual ~RoomStandCharas() = default;
  // A character is set for the slot.
  virtual bool Present(int slot) const = 0;
  // Its model is being built.
  virtual bool Busy(int slot) const = 0;
  // Puts the character on its stand: its yaw and place, its appear effect of
  // `appear_frames` frames and one step.
  virtual void PutOn(int slot, float yaw, const Vec4& position, float appear_frames) = 0;
};

constexpr int kStandSlots = 4;
// Offset nodes 1-20 of the "POS" model.
constexpr int kStandNodes = 21;

struct RoomStand {
  bool present = false;
  bool placed = false;
  bool intro_done = false;
  Vec4 target_position{0, 0, 0, 1}, target_direction{0, 0, 1, 1};
  Vec4 previous_position{0, 0, 0, 1}, previous_direction{0, 0, 1, 1};
  Vec4 position{0, 0, 0, 1}, direction{0, 0, 1, 1};
  float yaw = 0.0f;
  float fade = 0.0f;
  float fade_time = 0.0f;
  float loading_spin = 0.0f;
  int placements = 0;
};

class RoomStage {
 public:
  // The place nodes of the stage model ("POS"); false (nothing read) when the
  // model lacks a node.
  bool ReadPlaces(const CatModelObject* model);
  void SetPlaceNodes(const Vec4 nodes[kStandNodes]);
  // Every stand off, no move running; the stage back at yaw 0, turning alone.
  void ResetStands();
  void ResetTurntable();
  // One room update: the stick's horizontal axis and the frame step.
  void Update(const RoomStandCharas& charas, RoomStandCharas& put, float stick_x, float step);
  // Present slots, farthest from the camera (lowest z) first; the count.
  int DrawOrder(int out[kStandSlots]) const;

  const RoomStand& stand(int slot) const { return stands_[slot]; }
  int present_count() const { return present_count_; }
  float transition() const { return transition_; }
  float yaw() const { return yaw_; }
  float spin_speed() const { return speed_; }
  bool turning_alone() const { return auto_; }
  // Place k (0-3) of the current member count, before the stage's turn.
  const Vec4& place(int k) const { return places_[k]; }

 private:
  void UpdateTurntable(float stick_x, float step);

  Vec4 nodes_[kStandNodes] = {};
  bool have_nodes_ = false;
  RoomStand stands_[kStandSlots];
  int present_count_ = 0;
  float transition_ = 1.0f;
  float yaw_ = 0.0f;
  float speed_ = 0.0f;
  float manual_time_ = 0.0f;
  bool auto_ = true;
  Vec4 places_[kStandSlots] = {};
  Vec4 place_directions_[kStandSlots] = {};
};

}  // namespace net
