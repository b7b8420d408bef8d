#pragma once
// Least of the stage object (cast member) and the cast container that the
// cameras and the effect host need, until the stage subsystem brings the real
// classes: a placement (position, rotation, scale, home position), a kind, a
// body height and the model node query.
#include <cstdint>
#include <vector>

#include "core/math.h"

class CCast {
 public:
  static constexpr float kDefaultBodyHeight = 160.0f;

  CCast() = default;
  virtual ~CCast() = default;

  // Addresses of the placement vectors (rotation: Euler angles, y = yaw).
  Vec4* GetPosition() { return &position_; }
  Vec4* GetRotation() { return &rotation_; }
  Vec4* GetScale() { return &scale_; }
  Vec4* GetHomePosition() { return &home_; }
  const Vec4* GetPosition() const { return &position_; }
  const Vec4* GetRotation() const { return &rotation_; }
  const Vec4* GetScale() const { return &scale_; }
  const Vec4* GetHomePosition() const { return &home_; }
  std::int32_t GetKind() const { return kind_; }
  void SetKind(std::int32_t kind) { kind_ = kind; }
  float GetBodyHeight() const { return bodyHeight_; }
  float GetHalfBodyHeight() const { return bodyHeight_ * 0.5f; }
  void SetBodyHeight(float h) { bodyHeight_ = h; }

  // The world matrix of node `node` of the object's model `model` times the
  // object's world matrix. An object without models answers the identity.
  virtual void GetModelNodeMatrix(Mat44& out, int model, int node) const;

 protected:
  Vec4 position_{0, 0, 0, 1};
  Vec4 rotation_{0, 0, 0, 0};
  Vec4 scale_{1, 1, 1, 0};
  Vec4 home_{0, 0, 0, 1};
  std::int32_t kind_ = 0;
  float bodyHeight_ = kDefaultBodyHeight;
};

// A list of stage objects (the stage's drawing copy of its cast list).
class CCastCtrl {
 public:
  int GetListCount() const { return static_cast<int>(entries_.size()); }
  // Null for an index outside 0..count-1.
  CCast* GetEntry(int i) const;
  void Add(CCast* cast) { entries_.push_back(cast); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<CCast*> entries_;
};

// Cast list n of the running stage (list 1 is the drawing copy). No stage
// fills them yet: they stay empty unless a caller adds to them.
CCastCtrl* GetCastList(int n);
