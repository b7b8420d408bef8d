/*
 * Plays a keyed camera move. Load checks an image and takes the lens values out of it; Update
 * samples the tracks at the current time, writes one matrix per track into the caller's array and
 * then advances the clock. The Get and Build methods read eye, target and up back from that array,
 * so SetOutput and Update have to come before them or they give fixed defaults. A third track,
 * when there is one, drives the field of view.
 */
#include "graphics/kmd/ckcm.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "core/geometry.h"

namespace {
constexpr const char* kTag = "kcm";
}

void CKcm::Init() {
  view_ = KmoView{};
  output_ = nullptr;
  outputCount_ = 0;
  time_ = start_ = end_ = 0;
  speed_ = 1.0f;
  flags_ = 0;
  aspect_ = 1.7777778f;
  near_ = 0.1f;
  far_ = 10000.0f;
  focal_ = 3.5f;
  film_ = 24.0f;
  fov_ = 0.69813174f;
}

int CKcm::TrackTableSize(const void* image, std::size_t size) {
  KmoView v;
  if (!image || !CheckKmoImage(static_cast<const std::uint8_t*>(image), size, &v, nullptr)) return 0;
  return v.trackCount * 12;
}

bool CKcm::Load(void* image, std::size_t size, const char* name) {
  name_ = name ? name : "";
  KmoView v;
  std::string why;
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  KcmLensBlock lens{};
  // A refusal is told by `why` alone: the first failing test leaves its text there, and an empty
  // string below means the image is accepted.
  if (!CheckKmoImage(bytes, size, &v, &why)) {
  } else if (v.trackCount < 2 || v.trackCount > kMaxTracks) {
    why = "a camera motion has two or three tracks";
  } else {
    KmoFileHeader fh;
    std::memcpy(&fh, bytes, sizeof fh);
    // The offset is compared with the size first, so the subtraction after it cannot wrap around.
    if (fh.word10 == 0 || fh.word10 > size || size - fh.word10 < sizeof(KcmLensBlock))
      why = "lens block outside the file";
    else
      std::memcpy(&lens, bytes + fh.word10, sizeof lens);
  }
  if (!why.empty()) {
    LOG_ERROR(kTag, "%s: camera motion refused: %s", name_.empty() ? "(unnamed)" : name_.c_str(), why.c_str());
    // A refused load also drops the motion loaded before it, while the lens values and clock keep
    // their old settings.
    view_ = KmoView{};
    return false;
  }
  view_ = v;
  aspect_ = lens.aspect;
  near_ = lens.nearZ;
  far_ = lens.farZ;
  focal_ = lens.focalLength;
  // Inches to millimetres, the unit of the focal length. This must come before the next line, as
  // FovFromFocalLength reads film_.
  film_ = lens.filmInches * 25.4f;
  fov_ = FovFromFocalLength(focal_);
  start_ = 0;
  end_ = static_cast<float>(v.frameCount);
  return true;
}

void CKcm::Unload() { view_ = KmoView{}; }

float CKcm::FovFromFocalLength(float focal) const { return 2.0f * std::atan2(film_, 2.0f * focal); }

// Keys are held, not blended. With keys at frames 0, 10 and 20, k = 10 and k = 14 both give the
// key at 10, and k = 25 gives the last. A channel without keys gives 0.
Vec4 CKcm::SampleGroup(int track, int group, int k, float factor) const {
  Vec4 out(0, 0, 0, 1);
  if (!IsLoaded() || track < 0 || track >= view_.trackCount) return out;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const int c = group * 3 + i;
    const KmoChannel& ch = view_.channels[track * kKmoChannelsPerTrack + c];
    if (ch.keyCount == 0) {
      v[i] = 0.0f;
      continue;
    }
    // Raw key values: the factor gives the unit.
    const std::uint32_t keySize = view_.floatKeys ? 8 : 4;
    auto frame = [&](std::uint32_t key) {
      std::uint16_t f;
      std::memcpy(&f, view_.keys + std::size_t(key) * keySize, 2);
      return static_cast<int>(f);
    };
    auto value = [&](std::uint32_t key) {
      const std::uint8_t* p = view_.keys + std::size_t(key) * keySize;
      if (view_.floatKeys) {
        float f;
        std::memcpy(&f, p + 4, 4);
        return f;
      }
      std::int16_t s;
      std::memcpy(&s, p + 2, 2);
      return static_cast<float>(s);
    };
    const std::uint32_t first = ch.firstKey, last = ch.firstKey + ch.keyCount - 1;
    std::uint32_t pick = last;
    if (k <= static_cast<int>(ch.lastFrame)) {
      // The first key at or after k: its value when it sits at k, else the key before it.
      std::uint32_t lo = first, hi = last + 1;
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (frame(mid) < k)
          lo = mid + 1;
        else
          hi = mid;
      }
      // Possible when the channel's lastFrame lies beyond its last key. A k before the first key
      // takes the first key's value.
      if (lo > last)
        pick = last;
      else if (frame(lo) == k || lo == first)
        pick = lo;
      else
        pick = lo - 1;
    }
    v[i] = value(pick) * factor;
  }
  return Vec4(v[0], v[1], v[2], 1);
}

void CKcm::Update() {
  if (!IsLoaded() || !output_) return;
  // Time 5.5 samples frame 4; times 0 and 1 both sample frame 0.
  int f = static_cast<int>(time_) - 1;
  if (f < 0) f = 0;
  const bool fl = view_.floatKeys;
  const int n = view_.trackCount < outputCount_ ? view_.trackCount : outputCount_;
  for (int t = 0; t < n; ++t) {
    const Vec4 tr = SampleGroup(t, 0, f, fl ? 1.0f : kKmoShortTranslation);
    const Vec4 an = SampleGroup(t, 1, f, fl ? 1.0f : kKmoShortRotation);
    Mat44 r;
    Mat44RotationFromVec(r, an);
    Vec4 q;
    QuatFromMatrix(q, r);
    // Normalising the quaternion keeps scale out of the output matrix; a zero length cannot be
    // normalised and falls back to identity.
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0) {
      q = Vec4(q.x / len, q.y / len, q.z / len, q.w / len);
      Mat44FromQuaternion(output_[t], q);
    } else {
      Mat44SetIdentity(output_[t]);
    }
    output_[t].r[3] = Vec4(tr.x, tr.y, tr.z, 1);
  }
  // The third track carries the focal length in its z translation.
  if (n > 2) fov_ = FovFromFocalLength(output_[2].r[3].z);
  SetTime(time_ + speed_);
}

// True when t reached either end and was clamped or wrapped. With end_ at 100 the last time is 99:
// a looping motion goes back to start_ there, another one stays at 99.
bool CKcm::SetTime(float t) {
  time_ = t;
  const float last = end_ - 1;
  if (t >= last) {
    if (GetLoop()) {
      time_ = start_;
    } else {
      time_ = last;
      // An end set short of the motion's frame count stops the clock without marking it finished.
      if (static_cast<float>(GetFrameCount()) <= end_) SetFinished(true);
    }
    return true;
  }
  if (t < 0) {
    if (GetLoop()) {
      time_ = start_;
    } else {
      time_ = 0;
      if (speed_ < 0) SetFinished(true);
    }
    return true;
  }
  return false;
}

void CKcm::GetEye(Vec4& out) const {
  if (!output_ || outputCount_ < 1)
    out = Vec4(0, 0, 1, 1);
  else
    out = Vec4(output_[0].r[3].x, output_[0].r[3].y, output_[0].r[3].z, 1);
}

void CKcm::GetTarget(Vec4& out) const {
  if (!output_ || outputCount_ < 2)
    out = Vec4(0, 0, 0, 1);
  else
    out = Vec4(output_[1].r[3].x, output_[1].r[3].y, output_[1].r[3].z, 1);
}

void CKcm::GetUp(Vec4& out) const {
  if (!output_ || outputCount_ < 1) {
    out = Vec4(0, 100, 0, 1);
    return;
  }
  Vec4 up;
  // Transformed as a direction, so the camera's position does not enter into it.
  Vec3TransformNormal(up, Vec4(0, 100, 0, 0), output_[0]);
  Vec3Normalize(out, up);
  out.w = 1;
}

void CKcm::BuildView(Mat44& out) const {
  Vec4 eye, target, up;
  GetEye(eye);
  GetTarget(target);
  GetUp(up);
  Mat44LookAtRH(out, eye, target, up);
}

// Eye and target are turned about the origin and then moved, so the offset is not itself rotated;
// up is turned but not moved.
void CKcm::BuildViewTransformed(Mat44& out, const Vec4& offset, const Vec4& angles) const {
  Vec4 eye, target, up;
  GetEye(eye);
  GetTarget(target);
  GetUp(up);
  Mat44 r;
  Mat44RotationFromVec(r, angles);
  Vec4 e, t, u;
  Vec3TransformPoint(e, eye, r);
  Vec3TransformPoint(t, target, r);
  Vec3TransformNormal(u, up, r);
  e = Vec4(e.x + offset.x, e.y + offset.y, e.z + offset.z, 1);
  t = Vec4(t.x + offset.x, t.y + offset.y, t.z + offset.z, 1);
  Mat44LookAtRH(out, e, t, u);
}

void CKcm::BuildProjection(Mat44& out) const { Mat44PerspectiveFovRH(out, fov_, aspect_, near_, far_); }
