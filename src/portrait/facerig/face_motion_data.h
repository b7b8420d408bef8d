#pragma once
// Layout of a face motion ("ANIM" entry, FaceMotionData), shared by the
// engine's builder and the data writer of the tools. The fields are packed
// 32-bit words; which of them are present depends on the version:
//
//   magic, version, frame rate (float), track count B,
//   array width C (version 2 on; 32 before), direct count D (3 on; 35 before),
//   frame count E, loop start, loop end, block flag (2 on),
//   animation parameter block (2 on, when the flag is set: 84 bytes in
//   versions 2 and 3, 88 from 4), four motion values (5),
//   then B tracks of E values each (track 0 frames 0 to E-1, then track 1...).
//
// The tracks fill the frame in order: 12 head values, C expression values,
// D part values, 3 placement values (4 in version 5), and from version 2 ten
// variant numbers and four keep factors; so B = 12 + C + D + 3 (+1 in version
// 5) (+14 from version 2).
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kFaceMotionMagic = 0x4D414D42u;  // "BMAM" in little-endian data
constexpr int kFaceMotionNewestVersion = 5;
constexpr int kFaceMotionDirectMax = 131;
constexpr int kFaceMotionHeadTracks = 12;
constexpr int kFaceMotionVariantTracks = 10;
constexpr int kFaceMotionKeepTracks = 4;

constexpr int FaceMotionDefaultWidth(int version) { return version >= 2 ? -1 : 32; }
constexpr int FaceMotionDefaultDirect(int version) { return version >= 3 ? -1 : 35; }
constexpr std::size_t FaceMotionBlockSize(int version) { return version >= 4 ? 88 : 84; }
constexpr int FaceMotionPlacementTracks(int version) { return version >= 5 ? 4 : 3; }
constexpr int FaceMotionTrackCount(int version, int width, int direct) {
  return kFaceMotionHeadTracks + width + direct + FaceMotionPlacementTracks(version) +
         (version >= 2 ? kFaceMotionVariantTracks + kFaceMotionKeepTracks : 0);
}
