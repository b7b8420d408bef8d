#pragma once
// The rail camera: while the focus character is inside the trigger sphere of
// a rail segment, the eye rides along the rail path next to the character and
// looks slightly ahead of it, at the character's height plus 100. The rails
// are polylines with a placement each (core/geometry.h); their blocks come
// from memory region 4 and are returned there on release.
#include "core/geometry.h"
#include "graphics/camera/game_camera.h"

class CRailCamera : public CCamera {
 public:
  // Rail i is rail record i of its path object's data.
  struct SegmentSphere {
    Vec4 centre;
    float radius;
  };

  CRailCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override;
  void Update() override;
  virtual void SetFollowCast(CCast* cast) { follow_ = cast; }

  bool FindRail(const Vec4& position);
  void FindNearestSegment(const Vec4& position, int& rail, int& segment);
  void Reset();
  void ComputeRailPlacement(int smooth, Vec4& eye, Vec4& target, Vec4& up);

  // Takes rails whose blocks come from memory region 4 (a rail loader's part;
  // tests build them). The camera owns the blocks from here on.
  void SetRails(RailObject* paths, RailPosition* cursors, SegmentSphere** spheres, int* segmentCounts, int count);
  int GetRailCount() const { return railCount_; }
  int GetCurrentRail() const { return currentRail_; }
  int GetCurrentSegment() const { return currentSegment_; }

 private:
  // The nearest point of rail r's path to p on segment s, in world space.
  bool NearestOnSegment(int rail, int segment, const Vec4& p, Vec4& out);

  CCast* follow_ = nullptr;
  RailObject* paths_ = nullptr;
  RailPosition* cursors_ = nullptr;
  SegmentSphere** spheres_ = nullptr;
  int railCount_ = 0;
  int* segmentCounts_ = nullptr;
  int currentRail_ = 0;
  int currentSegment_ = 0;
};
