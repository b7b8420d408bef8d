#pragma once
// KCM camera motions: an authored camera move in the motion container, with
// three tracks (the camera, its target and its lens) and a lens block. CKcm
// runs its own clock, turns the tracks into matrices each frame and builds the
// view and projection that the stream camera and cut-scenes use.
//
// The image is only read: every CKcm over the same bytes gets the track table
// and the lens values, and each keeps its own search position.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math.h"
#include "graphics/kmd/ckmo.h"

class CKcm {
 public:
  static constexpr int kMaxTracks = 3;

  CKcm() { Init(); }
  virtual ~CKcm() = default;
  CKcm(const CKcm&) = delete;
  CKcm& operator=(const CKcm&) = delete;

  // Back to the defaults (16/9, near 0.1, far 10000, 3.5 mm lens on 24 mm film, 40 degrees).
  void Init();
  // True when the image holds a camera motion (logged with its name otherwise).
  bool Load(void* image, std::size_t size, const char* name = nullptr);
  bool LoadDefault(void* image, std::size_t size, const char* name = nullptr) { return Load(image, size, name); }
  void Unload();
  void Release() {}
  bool IsLoaded() const { return view_.image != nullptr; }
  const std::uint8_t* Image() const { return view_.image; }
  bool IsFloatKeys() const { return view_.floatKeys; }
  int GetTrackCount() const { return IsLoaded() ? view_.trackCount : 0; }
  int GetFrameCount() const { return IsLoaded() ? view_.frameCount : 0; }
  static int TrackTableSize(const void* image, std::size_t size);

  // The matrices Update writes, one per track (`count` of them).
  void SetOutput(Mat44* matrices, int count = kMaxTracks) {
    output_ = matrices;
    outputCount_ = matrices ? count : 0;
  }
  Mat44* GetOutput() const { return output_; }

  // Clock.
  bool SetTime(float t);
  float GetTime() const { return time_; }
  void SetStartTime(float t) { start_ = t; }
  float GetStartTime() const { return start_; }
  void SetEndTime(float t) { end_ = t < 0 ? static_cast<float>(GetFrameCount()) : t; }
  float GetEndTime() const { return end_; }
  void SetSpeed(float s) { speed_ = s; }
  float GetSpeed() const { return speed_; }
  void SetLoop(bool on) { flags_ = on ? (flags_ | 1) : (flags_ & ~1); }
  bool GetLoop() const { return flags_ & 1; }
  void SetFinished(bool on) { flags_ = on ? (flags_ | 2) : (flags_ & ~2); }
  bool IsFinished() const { return flags_ & 2; }

  // Lens.
  float GetFov() const { return fov_; }
  float GetAspect() const { return aspect_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  float FovFromFocalLength(float focal) const;

  // Samples the tracks at the frame before the current one, then advances.
  void Update();
  void GetEye(Vec4& out) const;
  void GetTarget(Vec4& out) const;
  void GetUp(Vec4& out) const;
  void BuildView(Mat44& out) const;
  void BuildViewTransformed(Mat44& out, const Vec4& offset, const Vec4& angles) const;
  void BuildProjection(Mat44& out) const;

  // Channel group g (0 translation, 1 rotation, 2 scale) of a track at frame k.
  Vec4 SampleGroup(int track, int group, int k, float factor) const;

 private:
  KmoView view_;
  std::string name_;
  Mat44* output_ = nullptr;
  int outputCount_ = 0;
  float time_ = 0, start_ = 0, end_ = 0, speed_ = 1.0f;
  int flags_ = 0;
  float aspect_ = 0, near_ = 0, far_ = 0, focal_ = 0, film_ = 0, fov_ = 0;
};
