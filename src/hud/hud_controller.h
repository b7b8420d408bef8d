#pragma once
// The spine of everything drawn over a quest: the HUD mode and the pause
// overlay, and the calls into every HUD module at each of the stage's
// lifecycle points (reset, preparation, binding on the loader thread, the two
// update passes, the draw pass and exit). The stage reaches these through its
// HUD hook set, filled by RegisterHudModule.
#include <cstdint>

#include "core/math.h"

class CameraManager;

enum HudMode : std::int32_t {
  kHudModeSetup = 5,
  kHudModePlay = 6,
  kHudModeView = 7,
  kHudModeTutorial = 8,
  kHudModeQuestEnd = 9,
  kHudModeResults = 10,
};

enum HudOverlay : std::int32_t {
  kHudOverlayActMenu = 0,
  kHudOverlayNone = 2,
  kHudOverlayItemUse = 3,
};

void SetHudMode(std::int32_t mode);
std::int32_t GetHudMode();
// True in every mode but play.
bool IsHudBusy();
void SetHudOverlay(std::int32_t overlay);
std::int32_t GetHudOverlay();

// The camera manager whose active camera the draw projects world points with.
void SetHudCameraManager(CameraManager* cameras);
void GetHudStageMatrices(Mat44* view, Mat44* projection);
// Puts matrices in place of the camera's until the next draw captures them
// again (tests, and draws without a stage camera).
void SetHudStageMatrices(const Mat44& view, const Mat44& projection);
// A world point through the captured stage matrices: screen fractions
// (x right, y down, 0 to 1 on screen) and the depth (0 to 1 in front of the
// camera).
void ProjectToScreenFraction(const Vec4& world, float* fx, float* fy, float* depth);

void ResetHud();
void ReleaseHud();
void PrepareHud();
// The job of load kind 16, on "LoadThread".
void BindHud();
void SetupHudForQuest();
// First update pass; answers IsHudBusy.
bool TickHud();
// Second update pass.
void UpdateHud();
void DrawHud();

// The pause overlays the stage opens during play.
void OpenActMenu();
void OpenActMenuPage(int action);
bool IsActMenuResultReady();
// 0 none, 1 resume, 2 view camera, 8 retire, 10 tutorial.
std::int32_t GetActMenuChoice();
void ClearActMenuChoice();
void ResumeFromActMenu();

void BindFieldMapToStage();
void SetRemainCount(bool shown, std::int32_t count);
std::int32_t RequestHudDamageNumber(const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner);

// Which module operations a frame ran (for the tests): bits of HudTraceBit,
// cleared by each TickHud.
enum HudTraceBit : std::uint32_t {
  kHudTraceGauges = 1u << 0,
  kHudTraceMembers = 1u << 1,
  kHudTraceWorldMarks = 1u << 2,
  kHudTraceHitCounter = 1u << 3,
  kHudTraceFieldMap = 1u << 4,
  kHudTraceSupport = 1u << 5,
  kHudTraceActMenu = 1u << 6,
  kHudTraceItemUse = 1u << 7,
  kHudTraceBanners = 1u << 8,
  kHudTraceViewMode = 1u << 9,
  kHudTraceResults = 1u << 10,
  kHudTraceRevive = 1u << 11,
};
std::uint32_t GetHudUpdateTrace();
std::uint32_t GetHudDrawTrace();
