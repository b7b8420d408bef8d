// Building a face motion from its "ANIM" data: the header of the data's
// version, the loop range, the motion's animation parameter block and the
// frames filled track by track.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "portrait/facerig/facerig_motion.h"

namespace {

// The data's words in the host's order.
class MotionReader {
 public:
  MotionReader(const std::uint8_t* data, std::size_t size, bool swap) : data_(data), size_(size), swap_(swap) {}
  // Copies through memcpy, so the data need not be aligned. at_ moves after the length check has
  // passed and so stays at or below size_, which keeps size_ - at_ from wrapping.
  bool Word(std::uint32_t* out) {
    if (size_ - at_ < 4) return false;
    std::memcpy(out, data_ + at_, 4);
    if (swap_) *out = SwapBytes32(*out);
    at_ += 4;
    return true;
  }
  bool Int(std::int32_t* out) {
    std::uint32_t w;
    if (!Word(&w)) return false;
    *out = static_cast<std::int32_t>(w);
    return true;
  }
  std::size_t Left() const { return size_ - at_; }
  std::size_t At() const { return at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool swap_;
};

struct MotionHeader {
  std::int32_t version;
  float rate;
  std::int32_t tracks, width, direct, frames, loopStart, loopEnd, blockFlag;
  std::uint32_t block[kFaceAnimParamWords];
  std::uint32_t values[4];
  std::size_t tracksAt;  // byte offset of track 0
  bool swap;
};

float Real(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Reads and checks the header; false with code 2 for anything unusable.
bool ReadHeader(const void* data, std::size_t size, MotionHeader* h) {
  *h = MotionHeader{};
  // Eight bytes hold the magic and the version, which is why the first Word call below can go
  // unchecked.
  if (!data || size < 8) return false;
  std::uint32_t magic;
  std::memcpy(&magic, data, 4);
  // A magic that matches after swapping its bytes marks data in the other byte order; the reader
  // and the track copy in BuildFaceMotion both go by this flag.
  if (magic == kFaceMotionMagic)
    h->swap = false;
  else if (SwapBytes32(magic) == kFaceMotionMagic)
    h->swap = true;
  else
    return false;
  MotionReader in(static_cast<const std::uint8_t*>(data), size, h->swap);
  std::uint32_t word;
  in.Word(&word);
  if (!in.Int(&h->version) || h->version < 0 || h->version > kFaceMotionNewestVersion) return false;
  const int v = h->version;
  if (!in.Word(&word)) return false;
  h->rate = Real(word);
  if (!in.Int(&h->tracks)) return false;
  h->width = FaceMotionDefaultWidth(v);
  h->direct = FaceMotionDefaultDirect(v);
  if (v >= 2 && !in.Int(&h->width)) return false;
  if (v >= 3 && !in.Int(&h->direct)) return false;
  if (!in.Int(&h->frames)) return false;
  if (v >= 2 && !(in.Int(&h->loopStart) && in.Int(&h->loopEnd) && in.Int(&h->blockFlag))) return false;
  if (v >= 2 && h->blockFlag) {
    std::uint32_t src[kFaceAnimParamWords] = {};
    // The block's length depends on the version, and words past it stay zero in src. Blocks from
    // before version 4 use older word places and are moved to the present ones.
    const std::size_t words = FaceMotionBlockSize(v) / 4;
    for (std::size_t i = 0; i < words; ++i)
      if (!in.Word(&src[i])) return false;
    if (v >= 4)
      std::memcpy(h->block, src, sizeof src);
    else
      FaceMoveOldAnimParams(src, h->block);
  }
  if (v >= 5)
    for (std::uint32_t& value : h->values)
      if (!in.Word(&value)) return false;
  // Every track has its place in the frame, and each frame needs a successor
  // to blend with.
  if (h->width < 0 || h->direct < 0 || h->direct > kFaceMotionDirectMax || h->frames < 2) return false;
  // The width limit is tested before the track count is worked out from it. An exact match of the
  // count is what lets BuildFaceMotion walk the tracks with a bare running index.
  if (h->width > 0x10000 || h->tracks != FaceMotionTrackCount(v, h->width, h->direct)) return false;
  const std::uint64_t need = static_cast<std::uint64_t>(h->tracks) * static_cast<std::uint64_t>(h->frames) * 4;
  if (need > in.Left()) return false;
  h->tracksAt = in.At();
  return true;
}

void Sizes(const MotionHeader& h, std::int64_t* kept, std::int64_t* buildOnly) {
  const std::int64_t e = h.frames, b = h.tracks, c = h.width;
  *kept = static_cast<std::int64_t>(sizeof(FaceMotion)) + e * static_cast<std::int64_t>(sizeof(FaceMotionFrame)) +
          e * c * 4;
  *buildOnly = 2 * b * static_cast<std::int64_t>(sizeof(void*)) + b * e * 4;
}

bool FitsInt32(std::int64_t v) { return v >= 0 && v <= INT32_MAX; }

void FreeFrames(FaceMotion* m) {
  // Serves a half-built motion too: frameCount may be set while frames is still null, and frames
  // not reached yet hold null values from the zeroed allocation.
  if (m->frames)
    for (std::int32_t f = 0; f < m->frameCount; ++f) FaceRigFree(m->frames[f].values);
  FaceRigFree(m->frames);
  m->frames = nullptr;
}

}  // namespace

void FaceMoveOldAnimParams(const std::uint32_t* src, std::uint32_t* block) {
  // The old block has 21 words and the new one 22: words 0 to 18 keep their places, word 18 is
  // copied to 19 as well, and old 19 and 20 move up by one.
  for (int w = 0; w <= 18; ++w) block[w] = src[w];
  block[19] = src[18];
  block[20] = src[19];
  block[21] = src[20];
}

int ProbeFaceMotion(const void* data, std::size_t size, std::int32_t* kept, std::int32_t* buildOnly) {
  MotionHeader h;
  std::int64_t k = 0, b = 0;
  if (!ReadHeader(data, size, &h) || (Sizes(h, &k, &b), !FitsInt32(k) || !FitsInt32(b))) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  if (kept) *kept = static_cast<std::int32_t>(k);
  if (buildOnly) *buildOnly = static_cast<std::int32_t>(b);
  return 1;
}

FaceMotion* BuildFaceMotion(const void* data, std::size_t size) {
  std::int32_t kept = 0, buildOnly = 0;
  if (!ProbeFaceMotion(data, size, &kept, &buildOnly)) return nullptr;
  MotionHeader h;
  ReadHeader(data, size, &h);
  auto refuse = [](std::int32_t code) {
    FaceRigSetError(code);
    return nullptr;
  };
  // The memory is counted before it is allocated, and each later way out with no motion gives it
  // back; FreeFaceMotion does so through memoryNeed.
  if (FaceRigCountMemory(kept) < 0) return refuse(kFaceRigNoMemory);
  auto* m = static_cast<FaceMotion*>(FaceRigAllocZeroed(1, sizeof(FaceMotion)));
  if (!m) {
    FaceRigCountMemory(-kept);
    return refuse(kFaceRigNoMemory);
  }
  m->memoryNeed = kept;
  const int v = h.version;
  const std::int32_t e = h.frames, c = h.width, d = h.direct;
  m->frameRate = h.rate;
  // Set before the first call of fail, because FreeFrames walks frameCount entries.
  m->frameCount = e;
  m->arrayWidth = c;
  m->directCount = d;
  auto fail = [&](FaceMotion* motion) {
    FreeFrames(motion);
    FaceRigFree(motion);
    FaceRigCountMemory(-kept);
    return refuse(kFaceRigNoMemory);
  };
  m->frames = static_cast<FaceMotionFrame*>(FaceRigAllocZeroed(static_cast<std::size_t>(e), sizeof(FaceMotionFrame)));
  if (!m->frames) return fail(m);
  for (std::int32_t f = 0; f < e; ++f) {
    // A width of 0 still asks for one float, so that a null pointer here means failure.
    m->frames[f].values = static_cast<float*>(FaceRigAllocZeroed(static_cast<std::size_t>(std::max(c, 1)), 4));
    if (!m->frames[f].values) return fail(m);
  }

  if (v < 2) {
    m->loopStart = 0;
    m->loopLast = e - 2;
  } else {
    // The end is one past the last loop frame; the lowest end gives the
    // lowest last frame instead of wrapping.
    std::int32_t start = h.loopStart, last = h.loopEnd > INT32_MIN ? h.loopEnd - 1 : INT32_MIN;
    // With 100 frames the last index that has a successor is 98. A start of 20 and an end of 500
    // give 20 to 98; a start of 150 and an end of 200 give 0 to 98, as a start past the motion
    // falls back to 0.
    if (start > last) start = last;
    if (start > e - 2) start = 0;
    if (last > e - 2) last = e - 2;
    // A range before frame 0 would index before the frames.
    m->loopStart = std::max(start, 0);
    // Keeps the range at one frame or more, so the loop length Sample divides by is at least 1.
    m->loopLast = std::max(last, m->loopStart);
  }
  // From version 2 on, data without a block leaves the parameters zero from the allocation. A
  // block that is present has its first three words set to 1 whatever the data says.
  if (v < 2) {
    SetFaceAnimParamDefaults(m->animParams);
  } else if (h.blockFlag) {
    std::memcpy(m->animParams, h.block, sizeof h.block);
    m->animParams[0] = m->animParams[1] = m->animParams[2] = 1;
  }
  if (v >= 5)
    for (int i = 0; i < 4; ++i) m->values[i] = Real(h.values[i]);
  else
    m->values[2] = m->values[3] = 0.5f;

  // Staging copies of the tracks, converted to the host's order.
  if (FaceRigCountMemory(buildOnly) < 0) return fail(m);
  const std::int32_t b = h.tracks;
  auto** tracks = static_cast<float**>(FaceRigAllocZeroed(static_cast<std::size_t>(b), sizeof(float*)));
  bool ok = tracks != nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data) + h.tracksAt;
  for (std::int32_t t = 0; ok && t < b; ++t) {
    tracks[t] = static_cast<float*>(FaceRigAlloc(static_cast<std::size_t>(e) * 4));
    if (!tracks[t]) {
      ok = false;
      break;
    }
    for (std::int32_t f = 0; f < e; ++f) {
      std::uint32_t w;
      // Values lie track after track, frame by frame within each: with 100 frames, frame 5 of
      // track 2 is word 2 * 100 + 5 = 205, at byte 820 after the start of track 0.
      std::memcpy(&w, bytes + (static_cast<std::size_t>(t) * e + f) * 4, 4);
      tracks[t][f] = Real(h.swap ? SwapBytes32(w) : w);
    }
  }
  if (ok) {
    for (std::int32_t f = 0; f < e; ++f) {
      FaceMotionFrame& fr = m->frames[f];
      // Turns the tracks into frames. The running index t fixes the order of the tracks in the
      // data, so these reads must stay in step with FaceMotionTrackCount.
      int t = 0;
      for (float& value : fr.head) value = tracks[t++][f];
      for (std::int32_t i = 0; i < c; ++i) fr.values[i] = tracks[t++][f];
      for (std::int32_t i = 0; i < d; ++i) fr.direct[i] = tracks[t++][f];
      for (int i = 0; i < FaceMotionPlacementTracks(v); ++i) fr.placement[i] = tracks[t++][f];
      // Below version 2 the variants and keep factors stay zero, so such a motion replaces the
      // procedural angles, gaze and lids instead of adding to them.
      if (v >= 2) {
        for (float& value : fr.variants) value = tracks[t++][f];
        const auto keep = [&]() { return std::clamp(tracks[t++][f], 0.0f, 1.0f); };
        fr.keepAngles = keep();
        fr.keepGaze = keep();
        fr.keepLid = keep();
        fr.keepExpressions = keep();
      }
    }
  }
  if (tracks)
    for (std::int32_t t = 0; t < b; ++t) FaceRigFree(tracks[t]);
  FaceRigFree(tracks);
  FaceRigCountMemory(-buildOnly);
  if (!ok) return fail(m);
  return m;
}

int FreeFaceMotion(FaceMotion* m) {
  if (!m) return 0;
  FaceRigCountMemory(-m->memoryNeed);
  FreeFrames(m);
  FaceRigFree(m);
  return 1;
}

int FaceMotionInfo(const FaceMotion* m, int which) {
  if (!m) {
    FaceRigSetError(kFaceRigBadArgument);
    return -1;
  }
  switch (which) {
    case 0: return m->frameCount;
    case 1: return m->loopStart;
    // The loop's end as a frame count: loopLast 98 of 100 frames gives 100, the frame it blends
    // into included. A loop of one frame returns loopLast itself.
    case 2: return std::min(m->loopLast == m->loopStart ? m->loopLast : m->loopLast + 2, m->frameCount);
    default: FaceRigSetError(kFaceRigBadArgument); return -1;
  }
}
