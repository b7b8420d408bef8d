#pragma once
// The portrait subsystem towards the game: start, restart around a device
// reset and stop of the face-rig engine, the one face clock, and the
// operations on a PortraitHolder (the game-side record of one animated
// portrait). Every holder operation is safe on an empty holder.
#include <cstddef>
#include <cstdint>

#include "portrait/lip_sync.h"
#include "portrait/portrait_host.h"

struct FaceRigModel;
struct FaceMotion;

inline constexpr int kPortraitLayerTextures = 131;

struct PortraitHolder {
  FaceRigModel* model;
  FaceMotion** motions;
  TextureBox* layerTextures[kPortraitLayerTextures];
  TextureBox* texTexture;
  LipSyncBinding lipSync;
  std::int32_t playing;
  std::int32_t motionCount;
};

// ---- system ----
void PortraitSystemInit();
void PortraitSystemReinit();
void PortraitSystemShutdown();
void PortraitShutdownWrap();
// The screen and device record the engine draws with.
const PortraitDeviceInfo& GetPortraitDeviceInfo();

// ---- face clock (milliseconds since its start) ----
using FaceClockSource = std::uint32_t (*)();
// Tests install their own millisecond source; null restores the system clock.
void SetFaceClockSource(FaceClockSource source);
std::uint32_t FaceAnimClockStart();
void FaceAnimClockTick();
std::uint32_t FaceAnimClockTime();

// ---- holders ----
PortraitHolder* PortraitClear(PortraitHolder* holder);
// Builds the portrait from its "MODEL" and "TEX" entries; the expression
// count, or 0 (the holder stays empty, the engine keeps running).
int PortraitLoad(PortraitHolder* holder, const void* model, std::size_t modelSize, const void* tex, std::size_t texSize,
                 int passThrough);
void PortraitAllocMotions(PortraitHolder* holder, int count);
// Builds motion `index` from `size` bytes of "ANIM" data (none when refused).
void PortraitSetMotion(PortraitHolder* holder, const void* motionData, std::size_t size, int index);
void PortraitPlayMotion(PortraitHolder* holder, int index, int fadeMs, int loop);
void PortraitBindLipSync(PortraitHolder* holder, const void* envData, int leadIn, int tail);
void PortraitStop(PortraitHolder* holder);
void PortraitSetMode1(PortraitHolder* holder);
void PortraitSetMode2(PortraitHolder* holder);
bool PortraitIsIdle(const PortraitHolder* holder);
void PortraitAnimate(PortraitHolder* holder, std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h);
void PortraitAdvanceClock(PortraitHolder* holder);
void PortraitSetDrawMode();
void PortraitDraw(PortraitHolder* holder, int x, int y, int w, int h);
void PortraitRestoreRenderState();
// Frees everything the holder owns and clears it.
void PortraitRelease(PortraitHolder* holder);
int PortraitQuery(PortraitHolder* holder, int a, int b, int c);
int PortraitPartCount(const PortraitHolder* holder);
void PortraitShowPart(PortraitHolder* holder, int layer, int shown);
void PortraitSetPartValue(PortraitHolder* holder, int layer, float value);
void PortraitLink(PortraitHolder* holder, int slot, int variant);
