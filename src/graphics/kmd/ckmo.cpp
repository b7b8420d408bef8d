/*
 * Checks a keyed motion image in memory and turns its channels into one matrix per track for a
 * given time. CheckKmoImage tests the offsets and key ranges, and LoadInPlace then keeps pointers
 * into the caller's image, which must stay alive and in place while the motion is used.
 * SampleFrame reads nine channels into a pose, BlendPoses mixes two poses and PoseMatrix builds
 * the matrix. Play and PlayRemapped write to arrays registered with SetOutput, then move the time
 * on. Loading has to come before sampling; without it the samplers write nothing.
 */
#include "graphics/kmd/ckmo.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "core/geometry.h"

namespace {

constexpr const char* kTag = "kmo";

// Compares with what is left after the offset instead of adding the two, so a huge offset cannot
// wrap round. With size 100 and offset 90, 20 bytes fail because only 10 remain. The offset test
// must come first, or the subtraction itself would wrap.
bool Fits(std::size_t size, std::uint64_t offset, std::uint64_t bytes) {
  return offset <= size && bytes <= size - offset;
}
bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// This fixes the channel order used throughout: 0 to 2 translation, 3 to 5 rotation, 6 and up
// scale.
float ShortUnit(int c) { return c < 3 ? kKmoShortTranslation : c < 6 ? kKmoShortRotation : kKmoShortScale; }

// A key takes 8 bytes with float values and 4 with short ones, and starts with its frame in either
// case. It is copied out because the key data may start at any offset, aligned or not.
std::uint16_t KeyFrame(const KmoView& v, std::uint32_t key) {
  std::uint16_t f;
  std::memcpy(&f, v.keys + std::size_t(key) * (v.floatKeys ? 8 : 4), 2);
  return f;
}

float KeyValue(const KmoView& v, std::uint32_t key, int c) {
  const std::uint8_t* p = v.keys + std::size_t(key) * (v.floatKeys ? 8 : 4);
  // The float sits at byte 4 and is used as it is; the short sits at byte 2 and is multiplied by
  // the unit of its channel group.
  if (v.floatKeys) {
    float f;
    std::memcpy(&f, p + 4, 4);
    return f;
  }
  std::int16_t s;
  std::memcpy(&s, p + 2, 2);
  return s * ShortUnit(c);
}

}  // namespace

// On success *out holds pointers into the image, not copies; on failure it is left alone and *why
// gets the reason. Table offsets must be multiples of 4, which aligns the tables only if the image
// itself starts on such a boundary.
bool CheckKmoImage(const std::uint8_t* image, std::size_t size, KmoView* out, std::string* why) {
  if (!image || size < sizeof(KmoFileHeader)) return Fail(why, "shorter than its header");
  if (std::memcmp(image, kKmoMagic, 4) != 0) return Fail(why, "not a kmo0 motion");
  KmoFileHeader fh;
  std::memcpy(&fh, image, sizeof fh);
  if (fh.headerOffset % 4 != 0 || !Fits(size, fh.headerOffset, sizeof(KmoHeader)))
    return Fail(why, "motion header outside the file");
  KmoView v;
  v.image = image;
  v.size = size;
  v.floatKeys = fh.keyFormat != 0;
  v.header = reinterpret_cast<const KmoHeader*>(image + fh.headerOffset);
  const KmoHeader& h = *v.header;
  // Only the first motion entry is read, however many the header counts.
  if (h.entryCount < 1 || h.entryOffset % 4 != 0 || !Fits(size, h.entryOffset, sizeof(KmoEntry)))
    return Fail(why, "no motion entry inside the file");
  KmoEntry e;
  std::memcpy(&e, image + h.entryOffset, sizeof e);
  if (e.frameCount < 0 || e.trackCount < 0) return Fail(why, "negative frame or track count");
  v.frameCount = e.frameCount;
  v.trackCount = e.trackCount;
  // Worked out in 64 bits so that a large track count cannot overflow and slip past the table test
  // below.
  const std::uint64_t channels = std::uint64_t(kKmoChannelsPerTrack) * e.trackCount;
  if (h.channelOffset % 4 != 0 || !Fits(size, h.channelOffset, std::uint64_t(h.channelCount) * sizeof(KmoChannel)) ||
      std::uint64_t(e.firstChannel) + channels > h.channelCount)
    return Fail(why, "channels outside the channel table");
  v.channels = reinterpret_cast<const KmoChannel*>(image + h.channelOffset) + e.firstChannel;
  if (h.boneKeyOffset % 4 != 0 || !Fits(size, h.boneKeyOffset, 4 * std::uint64_t(e.trackCount)))
    return Fail(why, "bone keys outside the file");
  v.boneKeys = reinterpret_cast<const std::uint32_t*>(image + h.boneKeyOffset);
  // Offset 0 means there is no rest table; v.rest then stays null, and PoseMatrix subtracts
  // nothing.
  if (h.restOffset != 0) {
    if (h.restOffset % 4 != 0 || !Fits(size, h.restOffset, sizeof(KmoRest) * std::uint64_t(e.trackCount)))
      return Fail(why, "rest table outside the file");
    v.rest = reinterpret_cast<const KmoRest*>(image + h.restOffset);
  }
  const std::uint32_t keySize = v.floatKeys ? 8 : 4;
  if (h.keyOffset > size) return Fail(why, "key data outside the file");
  v.keys = image + h.keyOffset;
  // All keys of all channels are checked here, because the samplers later read them without any
  // bounds test. An empty channel must still start inside the file. Two keys on the same frame are
  // accepted.
  for (std::uint64_t c = 0; c < channels; ++c) {
    const KmoChannel& ch = v.channels[c];
    if (!Fits(size, h.keyOffset + std::uint64_t(ch.firstKey) * keySize, std::uint64_t(ch.keyCount) * keySize))
      return Fail(why, "channel " + std::to_string(c) + ": keys outside the file");
    // The step search needs keys in frame order.
    for (std::uint32_t k = 1; k < ch.keyCount; ++k)
      if (KeyFrame(v, ch.firstKey + k) < KeyFrame(v, ch.firstKey + k - 1))
        return Fail(why, "channel " + std::to_string(c) + ": keys out of frame order");
  }
  if (out) *out = v;
  return true;
}

float KmoStepValue(const KmoView& v, const KmoChannel& ch, int c, int k) {
  // An empty channel gives the neutral value: 1 for scale, 0 for translation and rotation.
  // Returning here also keeps the index of the last key from dropping below the first.
  if (ch.keyCount == 0) return c >= 6 ? 1.0f : 0.0f;
  const std::uint32_t first = ch.firstKey, last = ch.firstKey + ch.keyCount - 1;
  if (k > static_cast<int>(ch.lastFrame)) return KeyValue(v, last, c);
  // The last key whose frame is not above k.
  std::uint32_t lo = first, hi = last + 1;
  // Finds the first key above k; the one before it is the answer. With keys at frames 0, 5 and 10
  // and k = 7, mid 1 moves lo to 2, mid 2 moves hi to 2, and key 1 at frame 5 is returned.
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (static_cast<int>(KeyFrame(v, mid)) <= k)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Before the first key there is no key to hold: translation and rotation
  // are 0 there, but a scale channel holds its first key, as 0 would collapse
  // the model.
  if (lo == first) return c >= 6 ? KeyValue(v, first, c) : 0.0f;
  return KeyValue(v, lo - 1, c);
}

// ---- CKmoData ----

void CKmoData::Forget() {
  view_ = KmoView{};
  samplers_.clear();
  enableA_.clear();
  enableB_.clear();
}

int CKmoData::LoadInPlace(void* image, std::size_t size, const char* name) {
  // Set before the check so that a refusal can be logged under this name.
  name_ = name ? name : "";
  KmoView v;
  std::string why;
  if (!CheckKmoImage(static_cast<std::uint8_t*>(image), size, &v, &why)) {
    LOG_ERROR(kTag, "%s: motion refused: %s", name_.empty() ? "(unnamed)" : name_.c_str(), why.c_str());
    // A refused image also drops the motion held before, so the object ends up empty rather than
    // on old data.
    Forget();
    return -1;
  }
  // The image keeps its offsets; the word at 10 records that it was checked once.
  auto* mark = static_cast<std::uint8_t*>(image) + offsetof(KmoFileHeader, word10);
  const std::uint16_t one = 1;
  // This writes into the caller's buffer, so the image has to be writable memory.
  std::memcpy(mark, &one, 2);
  view_ = v;
  const auto tracks = static_cast<std::size_t>(v.trackCount);
  enableA_.assign(tracks, 1);
  enableB_.assign(tracks, 1);
  // One sampler is chosen per channel now, so that SampleFrame can skip the key search, or even
  // the key read, where the value is constant or keys match frames.
  samplers_.assign(tracks * kKmoChannelsPerTrack, kConstant0);
  for (std::size_t t = 0; t < tracks; ++t)
    for (int c = 0; c < kKmoChannelsPerTrack; ++c) {
      const KmoChannel& ch = v.channels[t * kKmoChannelsPerTrack + static_cast<std::size_t>(c)];
      const int n = ch.keyCount;
      const bool scale = c >= 6;
      Sampler s;
      if (n == 0) {
        s = scale ? kConstant1 : kConstant0;
      } else if (n == 1 || v.frameCount == 0) {
        s = kFirstKey;
        const std::uint8_t* p = v.keys + std::size_t(ch.firstKey) * (v.floatKeys ? 8 : 4);
        if (v.floatKeys) {
          float f;
          std::memcpy(&f, p + 4, 4);
          if (f == 0.0f)
            s = kConstant0;
          else if (f == 1.0f || (scale && std::fabs(f) < 0.001f))
            s = kConstant1;
        } else {
          std::int16_t r;
          std::memcpy(&r, p + 2, 2);
          // These raw shorts are tested without the units: 10 in translation and 100 in scale are
          // then sampled as exactly 1. The numbers must change together with kKmoShortTranslation
          // and kKmoShortScale.
          if (c < 3)
            s = r == 0 ? kConstant0 : r == 10 ? kConstant1 : kFirstKey;
          else if (c < 6)
            s = r == 0 ? kConstant0 : kFirstKey;
          else
            s = r == 100 ? kConstant1 : r == 0 ? kConstant0 : kFirstKey;
        }
      } else {
        // Direct access needs key j to lie on frame j and more keys than frames. With a frame
        // count of 30, 31 keys on frames 0 to 30 qualify and the frame number is the key index; 30
        // keys need the search.
        bool direct = n > v.frameCount;
        for (int j = 0; direct && j < n; ++j) direct = KeyFrame(v, ch.firstKey + static_cast<std::uint32_t>(j)) == j;
        s = direct ? kDirect : kStep;
      }
      samplers_[t * kKmoChannelsPerTrack + static_cast<std::size_t>(c)] = s;
    }
  return 0;
}

NameKey CKmoData::BoneKey(int t) const {
  if (t < 0 || t >= view_.trackCount) return 0;
  std::uint32_t k;
  std::memcpy(&k, view_.boneKeys + t, 4);
  return k;
}

// A linear search that returns the first track with the key, or -1. Callers that need it often
// should keep the result.
int CKmoData::TrackIndexByKey(NameKey key) const {
  for (int t = 0; t < view_.trackCount; ++t)
    if (BoneKey(t) == key) return t;
  return -1;
}

void CKmoData::SetTrackEnabled(int i, bool v) {
  if (i >= 0 && i < view_.trackCount) enableA_[static_cast<std::size_t>(i)] = v;
}
void CKmoData::SetTracksEnabled(const int* indices, const std::uint8_t* values, int n) {
  for (int k = 0; indices && values && k < n; ++k) SetTrackEnabled(indices[k], values[k] != 0);
}
bool CKmoData::IsTrackEnabled(int i) const {
  return i >= 0 && i < view_.trackCount && enableA_[static_cast<std::size_t>(i)];
}
// This flag only governs the second pose of a blend: with it off, the track plays this motion
// alone. The flag of SetTrackEnabled governs the track's own pose.
void CKmoData::SetTrackBlendEnabled(int i, bool v) {
  if (i >= 0 && i < view_.trackCount) enableB_[static_cast<std::size_t>(i)] = v;
}
bool CKmoData::IsTrackBlendEnabled(int i) const {
  return i >= 0 && i < view_.trackCount && enableB_[static_cast<std::size_t>(i)];
}
CKmoData::Sampler CKmoData::ChannelSampler(int t, int c) const {
  if (t < 0 || t >= view_.trackCount || c < 0 || c >= kKmoChannelsPerTrack) return kConstant0;
  return static_cast<Sampler>(samplers_[static_cast<std::size_t>(t) * kKmoChannelsPerTrack + c]);
}

// t is not checked here; PoseAt does that before calling. Frames below 0 are read as frame 0.
void CKmoData::SampleFrame(KmoPose& out, int t, int k) const {
  if (k < 0) k = 0;
  float v[kKmoChannelsPerTrack];
  const std::size_t base = static_cast<std::size_t>(t) * kKmoChannelsPerTrack;
  for (int c = 0; c < kKmoChannelsPerTrack; ++c) {
    const KmoChannel& ch = view_.channels[base + c];
    switch (samplers_[base + c]) {
      case kConstant0: v[c] = 0.0f; break;
      case kConstant1: v[c] = 1.0f; break;
      case kFirstKey: v[c] = KeyValue(view_, ch.firstKey, c); break;
      case kDirect: {
        // Frames past the end hold the last key: with 31 keys, k = 40 reads key 30.
        const int i = k < ch.keyCount - 1 ? k : ch.keyCount - 1;
        v[c] = KeyValue(view_, ch.firstKey + static_cast<std::uint32_t>(i), c);
        break;
      }
      default: v[c] = KmoStepValue(view_, ch, c, k); break;
    }
  }
  out.translation = Vec4(v[0], v[1], v[2], 1);
  Mat44 r;
  // The three angles go through a matrix into a quaternion, the form in which BlendPoses can
  // interpolate between two rotations.
  Mat44RotationFromVec(r, Vec4(v[3], v[4], v[5], 0));
  QuatFromMatrix(out.rotation, r);
  out.scale = Vec4(v[6], v[7], v[8], 1);
}

// ---- blending ----

bool BlendPoses(KmoPose& out, const KmoPose* a, const KmoPose* b, float w) {
  // If one pose is missing the other is taken whole and w is ignored. Only when both are missing
  // is the result false, with out left as it was.
  if (!a && !b) return false;
  if (!b) {
    out = *a;
    return true;
  }
  if (!a) {
    out = *b;
    return true;
  }
  // w is the share of b: 0.25 gives three quarters of a and one quarter of b.
  const float u = 1.0f - w;
  Vec4Set(out.translation, a->translation.x * u + b->translation.x * w, a->translation.y * u + b->translation.y * w,
          a->translation.z * u + b->translation.z * w, 1);
  Vec4Set(out.scale, a->scale.x * u + b->scale.x * w, a->scale.y * u + b->scale.y * w, a->scale.z * u + b->scale.z * w,
          1);
  const Vec4& p = a->rotation;
  Vec4 q = b->rotation;
  float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  // A quaternion and its negative are the same rotation. Turning q round when the dot product is
  // negative makes the blend take the shorter way.
  if (d < 0) {
    q = Vec4(-q.x, -q.y, -q.z, -q.w);
    d = -d;
  }
  float ka = u, kb = w;
  // Weights along the arc: for d = 0 the angle is 90 degrees, and w = 0.5 gives both weights
  // 0.7071. Near d = 1 the sine approaches 0 and the division would lose precision, so the plain
  // weights stay and the normalising below corrects the length.
  if (d < 0.9995f) {
    const float angle = std::acos(d > 1.0f ? 1.0f : d);
    const float s = std::sin(angle);
    ka = std::sin(u * angle) / s;
    kb = std::sin(w * angle) / s;
  }
  Vec4 r(p.x * ka + q.x * kb, p.y * ka + q.y * kb, p.z * ka + q.z * kb, p.w * ka + q.w * kb);
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  if (len > 0) r = Vec4(r.x / len, r.y / len, r.z / len, r.w / len);
  out.rotation = r;
  return true;
}

// ---- CKmo ----

CKmo::CKmo() = default;

int CKmo::LoadInPlace(void* image, std::size_t size, const char* name) {
  // A failed load leaves time and speed alone; a good one starts at frame 0 with speed 1.
  if (CKmoData::LoadInPlace(image, size, name) != 0) return -1;
  time_ = 0.0f;
  speed_ = 1.0f;
  return 0;
}

void CKmo::Unload() {
  // Registered outputs and their counts are kept, so a motion loaded afterwards writes to the same
  // arrays.
  Forget();
  Clear();
}

void CKmo::Clear() {
  view_ = KmoView{};
  loop_ = true;
  interpolate_ = false;
}

float CKmo::WrapTime(float t) const {
  const float n = static_cast<float>(GetFrameCount());
  if (t > n) return loop_ ? t - n : n - 1;
  return t;
}
void CKmo::SetTimeWrapped(float t) { SetTime(WrapTime(t)); }

// Only the pointer is stored. The caller keeps the array alive and large enough for the output
// count, or for all tracks when that count is 0.
void CKmo::SetOutput(Mat44* array, int index) {
  if (index >= 0 && index < kOutputs) outputs_[index] = array;
}
Mat44* CKmo::GetOutput(int index) const { return index >= 0 && index < kOutputs ? outputs_[index] : nullptr; }
// Returns the number of tracks, not the count just stored, so a caller can see how many matrices
// the motion could fill.
int CKmo::SetOutputCount(int count, int index) {
  if (index >= 0 && index < kOutputs) outputCounts_[index] = count;
  return GetTrackCount();
}
int CKmo::GetOutputCount(int index) const { return index >= 0 && index < kOutputs ? outputCounts_[index] : 0; }

bool CKmo::PoseAt(KmoPose& out, int t, float time, bool interpolate) const {
  if (!IsLoaded() || t < 0 || t >= GetTrackCount()) return false;
  const int i = static_cast<int>(time);
  if (!interpolate) {
    SampleFrame(out, t, i);
    return true;
  }
  // Times very close to a whole frame use that frame alone and save a second sample and a blend.
  // 4.99 gives m = 5 and lies within 0.03 of it, so frame 5 is read; 4.5 gives m = 4 and goes on
  // to the blend.
  const int m = static_cast<int>(time + 0.02f);
  if (time > m - 0.03f && time < m + 0.03f) {
    SampleFrame(out, t, m);
    return true;
  }
  int j = i + 1;
  // Past the frame count the second pose comes from frame 0 when looping. With 30 frames, i = 30
  // gives j = 31 and so 0.
  if (j > GetFrameCount()) j = loop_ ? 0 : GetFrameCount();
  KmoPose a, b;
  SampleFrame(a, t, i);
  SampleFrame(b, t, j);
  // The fraction of the time is the weight: 4.25 blends frames 4 and 5 with 0.25 for frame 5.
  return BlendPoses(out, &a, &b, time - static_cast<float>(i));
}

void CKmo::PoseMatrix(Mat44& out, int t, const KmoPose& pose) const {
  Mat44SetScaling(out, pose.scale);
  // Track 0 keeps its scale and translation, but its rotation is left out of the matrix. For the
  // others, s holds a copy of the scaling so that the product does not overwrite its own operand.
  if (t != 0) {
    Mat44 r, s = out;
    Mat44FromQuaternion(r, pose.rotation);
    Mat44Multiply(out, s, r);
  }
  Vec4 tr = pose.translation;
  if (view_.rest) {
    KmoRest rest;
    std::memcpy(&rest, view_.rest + t, sizeof rest);
    tr.x -= rest.offset[0];
    tr.y -= rest.offset[1];
    tr.z -= rest.offset[2];
  }
  // Written last, since the product above replaces the whole matrix, its translation row included.
  out.r[3] = Vec4(tr.x, tr.y, tr.z, 1);
}

void CKmo::SampleTrackAt(Mat44* out, int t, float time, bool interpolate) const {
  KmoPose p;
  if (!out || !PoseAt(p, t, time, interpolate)) return;
  PoseMatrix(*out, t, p);
}

void CKmo::SampleTrackMatrix(Mat44* out, int t) const {
  // out is the start of the whole array, and track t goes to entry t. A negative t only forms the
  // address of entry 0; PoseAt then refuses it and nothing is written.
  if (out) SampleTrackAt(&out[t < 0 ? 0 : t], t, time_, interpolate_);
}

void CKmo::SampleAllAt(Mat44* out, int outCount, float time, bool interpolate) const {
  if (!IsLoaded() || !out) return;
  // The smaller count wins, so entries of out beyond the last track keep their old contents.
  const int n = GetTrackCount() < outCount ? GetTrackCount() : outCount;
  for (int t = 0; t < n; ++t) {
    KmoPose p;
    if (IsTrackEnabled(t) && PoseAt(p, t, time, interpolate))
      PoseMatrix(out[t], t, p);
    else
      Mat44SetIdentity(out[t]);
  }
}

void CKmo::BlendTimesAt(Mat44* out, int outCount, float time, float otherTime, float weight, bool interpolate) const {
  if (!IsLoaded() || !out) return;
  const int n = GetTrackCount() < outCount ? GetTrackCount() : outCount;
  for (int t = 0; t < n; ++t) {
    KmoPose a, b, r;
    // A disabled track becomes the identity here. With only blending switched off, the pose at
    // time is used unmixed.
    const bool hasA = IsTrackEnabled(t) && PoseAt(a, t, time, interpolate);
    const bool hasB = IsTrackEnabled(t) && IsTrackBlendEnabled(t) && PoseAt(b, t, otherTime, interpolate);
    if (BlendPoses(r, hasA ? &a : nullptr, hasB ? &b : nullptr, weight))
      PoseMatrix(out[t], t, r);
    else
      Mat44SetIdentity(out[t]);
  }
}

void CKmo::BlendRemappedAt(Mat44* out, int outCount, float time, float weight, const CKmo* other, float otherTime,
                           const int* remap, bool interpolate) const {
  if (!IsLoaded() || !out) return;
  const int n = GetTrackCount() < outCount ? GetTrackCount() : outCount;
  for (int t = 0; t < n; ++t) {
    KmoPose a, b, r;
    if (!IsTrackEnabled(t) || !PoseAt(a, t, time, interpolate)) {
      Mat44SetIdentity(out[t]);
      continue;
    }
    // remap gives, for each track of this motion, the track number in the other; null pairs equal
    // numbers, and a number outside the other's range leaves the track unblended. The table needs
    // an entry for each track written.
    const int partner = remap ? remap[t] : t;
    const bool hasB = other && IsTrackBlendEnabled(t) && partner >= 0 && partner < other->GetTrackCount() &&
                      other->PoseAt(b, partner, otherTime, interpolate);
    BlendPoses(r, &a, hasB ? &b : nullptr, weight);
    PoseMatrix(out[t], t, r);
  }
}

void CKmo::Play(const CKmo* other, float weight, bool interpolate) {
  interpolate_ = interpolate;
  Mat44* out = outputs_[0];
  if (out) {
    const int count = outputCounts_[0] > 0 ? outputCounts_[0] : GetTrackCount();
    if (!other) {
      SampleAllAt(out, count, time_, interpolate_);
    } else {
      // Blend with the other motion's tracks of the same numbers, at its own time;
      // tracks the other lacks are this motion's alone.
      const int n = GetTrackCount() < count ? GetTrackCount() : count;
      for (int t = 0; t < n; ++t) {
        KmoPose a, b, r;
        const bool hasA = IsTrackEnabled(t) && PoseAt(a, t, time_, interpolate_);
        // The track's own enable flag is not asked here, so a disabled track takes the other
        // motion's pose in full, whatever the weight. The identity is written only when neither
        // pose exists.
        const bool hasB = IsTrackBlendEnabled(t) && other->PoseAt(b, t, other->time_, interpolate_);
        if (BlendPoses(r, hasA ? &a : nullptr, hasB ? &b : nullptr, weight))
          PoseMatrix(out[t], t, r);
        else
          Mat44SetIdentity(out[t]);
      }
    }
  }
  Advance();
}

// The other motion is read at otherTime, not at its own clock as in Play. Each call also advances
// this motion, so filling two outputs in one frame moves the time two steps.
void CKmo::PlayRemapped(const CKmo* other, float weight, float otherTime, int index, const int* remap) {
  Mat44* out = GetOutput(index);
  if (out && IsLoaded()) {
    const int count = outputCounts_[index] > 0 ? outputCounts_[index] : GetTrackCount();
    if (!other)
      SampleAllAt(out, count, time_, interpolate_);
    else
      BlendRemappedAt(out, count, time_, weight, other, otherTime, remap, interpolate_);
  }
  Advance();
}

void CKmo::Advance() {
  const float last = static_cast<float>(GetFrameCount() - 1);
  if (last < 0) {
    SetTime(0);
    return;
  }
  float d = time_ + speed_;
  // Looping wraps over the last frame number, not the frame count. With 31 frames, 29.5 at speed 1
  // gives 30.5 and wraps to 0.5, while 0.25 at speed -1 gives -0.75 and wraps to 29.25. Without
  // looping the time stops at either end.
  if (loop_) {
    if (d < 0)
      d = speed_ < 0 ? d + last : 0;
    else if (d > last)
      d = speed_ > 0 ? d - last : last;
  } else {
    d = d < 0 ? 0 : d > last ? last : d;
  }
  SetTime(d);
}
