// The poses of the character's models and the root motion of its main model:
// the position and facing of the root bone, which locomotion turns into the
// character's own move, re-sampled and applied with the start offsets when an
// action starts.
#include <cmath>

#include "chara/character.h"
#include "core/geometry.h"
#include "graphics/model_object.h"

namespace {

constexpr int kPoseSlots[] = {0, 1, 2, 4, 5, 6, 7};

Mat44 RootMatrixOf(const ModelObject* m) {
  Mat44 out;
  if (m)
    m->GetRootNodeMatrix(out);
  else
    Mat44SetIdentity(out);
  return out;
}

float ForwardYaw(const Mat44& root) {
  Mat44 turn = root;
  turn(3, 0) = turn(3, 1) = turn(3, 2) = 0.0f;
  Vec4 forward;
  Vec3TransformNormal(forward, Vec4(0, 0, 1, 0), turn);
  return YawFromVector(forward);
}

}  // namespace

// The motion step of the pose slots: below one frame per step the models
// blend between frames when the sub-frame mode lets the character choose.
void CCharacter::StepMotions(float motionStep) {
  if (subframeMode_ == 2) {
    const ModelObject* main = CCast::GetModel(GetMainModelSlot(), -1);
    const bool fine = (main ? main->GetMotionSpeed() : 1.0f) * motionStep < 1.0f;
    if (fine != GetSubframeMotion()) SetSubframeMotion(fine);
  }
  for (int slot : kPoseSlots) {
    ModelObject* m = CCast::GetModel(slot, -1);
    if (!m) continue;
    m->EvaluateMotion(motionStep);
    OnSlotEvaluated(slot, 0);
  }
}

void CCharacter::ApplyPoses() {
  for (int slot : kPoseSlots)
    if (ModelObject* m = CCast::GetModel(slot, -1)) m->ApplyPose();
  SampleRootMotion();
  ModelObject* extra = CCast::GetModel(3, -1);
  const ModelObject* body = CCast::GetModel(2, -1);
  if (extra && body) extra->CopyPoseFrom(*body, nullptr);
}

void CCharacter::SampleRootMotion() {
  if (!work_.rootSampled) {
    work_.rootSampled = 1;
    // A non-player whose first pose comes from a motion that has just
    // wrapped starts its root from the new frame, not from the old one.
    const ModelObject* main = CCast::GetModel(GetMainModelSlot(), -1);
    if (GetKind() != 0 && main) {
      work_.rootStart = main->Channel().wrapped ? 1 : 0;
      if (work_.rootStart == 1) {
        ResampleRootMotion();
        return;
      }
    }
  }
  const Mat44 root = RootMatrixOf(CCast::GetModel(GetMainModelSlot(), -1));
  work_.rootPosition = Vec4(root(3, 0), root(3, 1), root(3, 2), 0.0f);
  work_.previousRootFacing = work_.rootFacing;
  work_.rootFacing = Vec4(0.0f, ForwardYaw(root), 0.0f, 0.0f);
}

Mat44 CCharacter::ResampleRootMotion() {
  UpdateModels(0.0f);
  ApplyPoses();
  const Mat44 root = RootMatrixOf(CCast::GetModel(GetMainModelSlot(), -1));
  work_.rootPosition = work_.previousRootPosition = Vec4(root(3, 0), root(3, 1), root(3, 2), 0.0f);
  work_.rootFacing = work_.previousRootFacing = Vec4(0.0f, ForwardYaw(root), 0.0f, 0.0f);
  work_.rootDelta = Vec4(0, 0, 0, 0);
  return root;
}

void CCharacter::ApplyActionPlacement(const ActionEventRecord* record) {
  const Mat44 root = ResampleRootMotion();
  if (record) {
    const Vec4 r(root(3, 0), root(3, 1), root(3, 2), 0.0f);
    if (record->last != 0 && r.x * r.x + r.y * r.y + r.z * r.z > 1.0f) {
      // Snap: the character is moved to where the root bone stands.
      Mat44 turn;
      Mat44SetRotationXYZ(turn, *GetRotation());
      Vec4 offset;
      Vec3TransformNormal(offset, r, turn);
      const Vec4& p = *GetPosition();
      SetPositionWithCollision(Vec4(p.x + offset.x, p.y + offset.y, p.z + offset.z, 0.0f));
    }
    int count = 0;
    const auto* offsets = ActionListEntries<ActionOffsetEntry>(record, actionImage_, kActionOffsetList, &count);
    if (count > 0) {
      Vec4 sum(0, 0, 0, 0);
      float angle = 0.0f;
      for (int i = 0; i < count; ++i) {
        sum = Vec4(sum.x + offsets[i].x, sum.y + offsets[i].y, sum.z + offsets[i].z, 0.0f);
        angle += offsets[i].turn / 180.0f * 3.1415927f;
      }
      if (altUpdate_) {
        Vec4 position, rotation;
        GetPlacement(&position, &rotation);
        Vec4 moved;
        Vec3RotateY(moved, sum, rotation.y);
        position = Vec4(position.x + moved.x, position.y + moved.y, position.z + moved.z, position.w);
        rotation.y += angle;
        SetAimPoints(position, rotation);
      } else {
        const float yaw = GetRotation()->y;
        Vec4 moved;
        Vec3RotateY(moved, sum, yaw);
        const Vec4& p = *GetPosition();
        SetPositionWithCollision(Vec4(p.x + moved.x, p.y + moved.y, p.z + moved.z, 0.0f));
        SetYaw(yaw + angle);
      }
    }
  }
  work_.previousRootFacing = Vec4(0, 0, 0, 0);
}
