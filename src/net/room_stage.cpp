/*
 * Counts the present members, gives each a place from the model's nodes, and turns those places
 * into the positions, yaws and fades of the stands. Update counts first, because the turntable
 * picks the places by that count; then it moves the stands, and last it fades them in and puts
 * characters on. Targets are kept without the stage's turn and the yaw is applied afterwards, so a
 * move and the rotation can run together. Steps are measured in frames and scaled by the target
 * frame rate.
 */
#include "net/room_stage.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/timer.h"
#include "graphics/cat_objects.h"

namespace net {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kStickDeadZone = 0.2f;

// Position and direction nodes by member count (1-4) and place.
constexpr int kPositionNodes[4][4] = {{1, 1, 1, 1}, {3, 5, 5, 5}, {7, 9, 11, 11}, {13, 15, 17, 19}};
// The row is the member count less one, the column the place, and a direction node follows its
// position node. Three members use positions 7, 9, 11 with directions 8, 10, 12; the spare column
// repeats the last place.
constexpr int kDirectionNodes[4][4] = {{2, 2, 2, 2}, {4, 6, 6, 6}, {8, 10, 12, 12}, {14, 16, 18, 20}};

Vec4 Lerp(const Vec4& a, const Vec4& b, float t) {
  return Vec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f);
}

Vec4 Normalised(const Vec4& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length <= 0.0f) return Vec4(0, 0, 1, 1);
  return Vec4(v.x / length, v.y / length, v.z / length, 1.0f);
}

}  // namespace

bool RoomStage::ReadPlaces(const CatModelObject* model) {
  if (!model || model->GetNodeCount() < kStandNodes) return false;
  Vec4 nodes[kStandNodes];
  // The nodes are gathered in a local array first, so one that fails to read leaves the earlier
  // places as they were.
  for (int i = 0; i < kStandNodes; ++i) {
    int parent = 0;
    if (!model->GetNode(i, &parent, &nodes[i])) return false;
  }
  SetPlaceNodes(nodes);
  return true;
}

void RoomStage::SetPlaceNodes(const Vec4 nodes[kStandNodes]) {
  for (int i = 0; i < kStandNodes; ++i) nodes_[i] = nodes[i];
  have_nodes_ = true;
}

void RoomStage::ResetStands() {
  present_count_ = 0;
  transition_ = 1.0f;
  for (RoomStand& s : stands_) s = RoomStand{};
}

void RoomStage::ResetTurntable() {
  yaw_ = 0.0f;
  speed_ = 0.0f;
  manual_time_ = 0.0f;
  auto_ = true;
}

void RoomStage::UpdateTurntable(float stick_x, float step) {
  const float fps = GetTargetFpsF();
  // At 60 frames a second the limit is about 0.0262 radians a step, a quarter turn a second. Full
  // stick reaches it from rest in 20 single steps, and the decay then needs about 60 updates to
  // stop the stage.
  const float limit = 15.707964f / (fps * 10.0f);
  const float accel = limit * 0.05f;
  const float decay = limit / (fps * 10.0f * 0.1f);
  const float x = std::fabs(stick_x) < kStickDeadZone ? 0.0f : stick_x;
  if (x != 0.0f) {
    auto_ = false;
    manual_time_ = fps * 10.0f;
    speed_ = std::clamp(speed_ + x * accel * step, -limit, limit);
  } else if (std::fabs(speed_) <= decay) {
    speed_ = 0.0f;
  } else {
    speed_ += speed_ > 0.0f ? -decay : decay;
  }
  if (auto_) {
    yaw_ += step * kTwoPi / (fps * 15.0f);
  } else {
    yaw_ += step * speed_;
    manual_time_ -= step;
    if (manual_time_ <= 0.0f) auto_ = true;
  }
  yaw_ = std::fmod(yaw_, kTwoPi);
  if (yaw_ < 0.0f) yaw_ += kTwoPi;
  // With nobody present no place is read.
  if (present_count_ < 1 || !have_nodes_) return;
  const int n = present_count_ - 1;
  for (int k = 0; k < kStandSlots; ++k) {
    places_[k] = nodes_[kPositionNodes[n][k]];
    places_[k].w = 1.0f;
    place_directions_[k] = Normalised(nodes_[kDirectionNodes[n][k]]);
  }
}

void RoomStage::Update(const RoomStandCharas& charas, RoomStandCharas& put, float stick_x, float step) {
  const float fps = GetTargetFpsF();
  bool changed = false;
  int count = 0;
  for (int i = 0; i < kStandSlots; ++i) {
    RoomStand& s = stands_[i];
    const bool present = charas.Present(i);
    if (present != s.present) {
      changed = true;
      if (present) {
        s.fade = s.fade_time = 0.0f;
        s.placed = s.intro_done = false;
      }
      s.present = present;
    }
    count += present ? 1 : 0;
  }
  present_count_ = count;
  if (changed) {
    transition_ = 0.0f;
    // The former targets become the start of the move. An absent stand's target is the origin, so
    // a newcomer glides out from the centre of the stage.
    for (RoomStand& s : stands_) {
      s.previous_position = s.target_position;
      s.previous_direction = s.target_direction;
      if (!s.present) {
        s.target_position = Vec4(0, 0, 0, 1);
        s.target_direction = Vec4(0, 0, 1, 1);
        s.yaw = 0.0f;
      }
    }
  }
  UpdateTurntable(stick_x, step);

  if (transition_ < 1.0f) transition_ += step / fps;
  const float t = transition_;
  int k = 0;
  for (RoomStand& s : stands_) {
    if (!s.present) continue;
    s.target_position = places_[k];
    s.target_direction = place_directions_[k];
    ++k;
    Vec4 position = s.target_position, direction = s.target_direction;
    // Squaring t makes the start slow: halfway through the second a stand has covered a quarter of
    // its way.
    if (t < 1.0f) {
      position = Lerp(s.previous_position, s.target_position, t * t);
      direction = Lerp(s.previous_direction, s.target_direction, t * t);
    }
    Vec3RotateY(s.position, position, yaw_);
    s.position.w = 1.0f;
    Vec3RotateY(s.direction, direction, yaw_);
    s.yaw = YawFromVector(s.direction);
  }

  const float fade_frames = fps * 0.2f;
  for (int i = 0; i < kStandSlots; ++i) {
    RoomStand& s = stands_[i];
    if (!s.present) continue;
    // A newcomer's fade waits for the move to end, and its character waits for the fade, 12 steps
    // at 60 frames a second. A rebuild clears placed, so PutOn runs again once Busy ends.
    if (transition_ >= 1.0f) s.intro_done = true;
    if (s.fade_time < fade_frames) {
      if (s.intro_done) s.fade_time += step;
    } else if (s.placed && charas.Busy(i)) {
      s.placed = false;
    } else if (!s.placed && !charas.Busy(i)) {
      s.placed = true;
      ++s.placements;
      put.PutOn(i, s.yaw, s.target_position, fps * 0.5f);
    }
    s.fade = s.fade_time <= 0.0f ? 0.0f : std::clamp(s.fade_time / fade_frames, 0.0f, 1.0f);
    s.loading_spin += step * kTwoPi / (fps * 10.0f);
    if (s.loading_spin > kTwoPi) s.loading_spin -= kTwoPi;
  }
}

// Sorts by the turned positions, so the order shifts with the yaw; entries of out past the
// returned count are not written.
int RoomStage::DrawOrder(int out[kStandSlots]) const {
  int n = 0;
  for (int i = 0; i < kStandSlots; ++i)
    if (stands_[i].present) out[n++] = i;
  std::sort(out, out + n, [&](int a, int b) { return stands_[a].position.z < stands_[b].position.z; });
  return n;
}

}  // namespace net
