#pragma once
// KMO motions: per bone a track of nine channels (translation, rotation as three
// angles, scale) keyed at whole frames of 1/60 second. CKmoData checks and loads a
// file in place and chooses a sampler for every channel; CKmo adds the playback
// clock, the output arrays and the sampling, interpolation and blending that
// turn a time into one local matrix per bone.
//
// The image is shared by every user of the motion (several model objects, on
// more than one thread), so sampling reads it only: the step search keeps no
// cursor, and the forms that take a time and an output array let each user
// sample at its own time into its own matrices.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/name_hash.h"
#include "graphics/kmd/kmd_format.h"

// The checked shape of a motion image (also the container of camera motions).
struct KmoView {
  const std::uint8_t* image = nullptr;
  std::size_t size = 0;
  bool floatKeys = false;
  const KmoHeader* header = nullptr;
  int frameCount = 0;
  int trackCount = 0;
  const KmoChannel* channels = nullptr;  // entry 0's first channel
  const std::uint8_t* keys = nullptr;    // key data
  const std::uint32_t* boneKeys = nullptr;
  const KmoRest* rest = nullptr;  // null without a rest table
};
// Checks a motion image of `size` bytes; false with the reason in `why`.
bool CheckKmoImage(const std::uint8_t* image, std::size_t size, KmoView* out, std::string* why);

// Value of channel c (0-8) of a track at whole frame k, as the exporter's step
// keys mean it: the last key at or before k; before the first key, the first key.
float KmoStepValue(const KmoView& view, const KmoChannel& channel, int c, int k);

struct KmoPose {
  Vec4 translation;
  Vec4 rotation;  // quaternion
  Vec4 scale;
};

class CKmoData {
 public:
  enum Sampler : std::uint8_t { kConstant0, kConstant1, kFirstKey, kDirect, kStep };

  CKmoData() = default;
  virtual ~CKmoData() = default;
  CKmoData(const CKmoData&) = delete;
  CKmoData& operator=(const CKmoData&) = delete;

  // 0, or -1 for a refused file (logged with its name).
  virtual int LoadInPlace(void* image, std::size_t size, const char* name = nullptr);
  bool IsLoaded() const { return view_.image != nullptr; }
  int GetTrackCount() const { return view_.trackCount; }
  int GetFrameCount() const { return view_.frameCount; }
  NameKey BoneKey(int track) const;
  int TrackIndexByKey(NameKey key) const;
  void SetTrackEnabled(int i, bool v);
  void SetTracksEnabled(const int* indices, const std::uint8_t* values, int n);
  bool IsTrackEnabled(int i) const;
  void SetTrackBlendEnabled(int i, bool v);
  bool IsTrackBlendEnabled(int i) const;
  Sampler ChannelSampler(int track, int channel) const;
  const std::string& Name() const { return name_; }
  const std::uint8_t* Image() const { return view_.image; }

  // The pose of a track at whole frame k.
  void SampleFrame(KmoPose& out, int track, int k) const;

 protected:
  void Forget();

  KmoView view_;
  std::string name_;
  std::vector<std::uint8_t> samplers_;  // nine per track
  std::vector<std::uint8_t> enableA_, enableB_;
};

class CKmo : public CKmoData {
 public:
  static constexpr int kOutputs = 32;

  CKmo();

  int LoadInPlace(void* image, std::size_t size, const char* name = nullptr) override;
  void Unload();
  void Clear();

  void SetLoop(bool loop) { loop_ = loop; }
  bool GetLoop() const { return loop_; }
  void SetInterpolate(bool on) { interpolate_ = on; }
  bool GetInterpolate() const { return interpolate_; }
  void SetTime(float t) { time_ = t; }
  void SetTimeWrapped(float t);
  // The time SetTimeWrapped would store.
  float WrapTime(float t) const;
  float GetTime() const { return time_; }
  void SetSpeed(float s) { speed_ = s; }
  float GetSpeed() const { return speed_; }
  void SetOutput(Mat44* array, int index);
  Mat44* GetOutput(int index) const;
  int SetOutputCount(int count, int index);
  int GetOutputCount(int index) const;

  // Output 0 at the own time (alone, or blended with another motion), then Advance.
  void Play(const CKmo* other, float weight, bool interpolate);
  // Output `index`; the other motion's tracks through remap (null: the same number).
  void PlayRemapped(const CKmo* other, float weight, float otherTime, int index, const int* remap);
  void Advance();

  // Samplers at the own time into out (one matrix per track, at most outCount).
  void SampleTrackMatrix(Mat44* out, int track) const;
  void SampleAll(Mat44* out, int outCount) const { SampleAllAt(out, outCount, time_, interpolate_); }

  // Samplers at a given time: what a user that keeps its own clock calls.
  void SampleAllAt(Mat44* out, int outCount, float time, bool interpolate) const;
  void SampleTrackAt(Mat44* out, int track, float time, bool interpolate) const;
  // One motion at two times (a cross-fade inside the same motion).
  void BlendTimesAt(Mat44* out, int outCount, float time, float otherTime, float weight, bool interpolate) const;
  // This motion blended with another's tracks (remapped, or by number).
  void BlendRemappedAt(Mat44* out, int outCount, float time, float weight, const CKmo* other, float otherTime,
                       const int* remap, bool interpolate) const;

  // The pose of a track at a time (false: no pose, as for a disabled track).
  bool PoseAt(KmoPose& out, int track, float time, bool interpolate) const;
  // The local matrix of a track from a pose.
  void PoseMatrix(Mat44& out, int track, const KmoPose& pose) const;

 private:
  Mat44* outputs_[kOutputs] = {};
  int outputCounts_[kOutputs] = {};
  float time_ = 0.0f;
  float speed_ = 1.0f;
  bool loop_ = true;
  bool interpolate_ = false;
};

// Blend of two poses (either may be absent); false when neither exists.
bool BlendPoses(KmoPose& out, const KmoPose* a, const KmoPose* b, float w);
