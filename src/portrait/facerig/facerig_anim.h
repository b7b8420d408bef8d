#pragma once
// The procedural face animation of a model (breathing, blinks, wandering eyes,
// head sway, automatic expressions, timed transitions) and the operations that
// steer it. Times are milliseconds of the face clock, angles degrees. Random
// decisions come from an installable source that defaults to the game's
// C-library-style generator, whose 0..32767 sequence the ranges below assume.
#include <cstdint>

#include "portrait/facerig/facerig.h"
#include "portrait/lip_sync.h"

using FaceRandomSource = int (*)();
// Null restores the game's generator.
void FaceRigSetRandomSource(FaceRandomSource source);
int FaceRigRand();

float SineEase2(float x);  // SineEase applied twice (SineEase is in facerig_draw.h)

constexpr int kFaceBlinkCurveLength = 1024;
// The three blink curves (0 normal, 1 slow half blink, 2 double blink), or null
// before the engine start built them.
const float* FaceBlinkCurve(int kind);

struct FaceBlinkSample {
  float depth;
  std::int32_t kind;
  float closure[4];
  float weight[4];
};

struct FaceSwayChannel {
  std::int32_t enabled;
  std::uint32_t elapsed, start;
  std::int32_t duration;
  float value, from, to;
  float amplitude, scale;
  std::int32_t ease;  // 1 SineEase, any other SineEase2
};

// One value of a timed transition.
struct FaceTween {
  float current, from, target;
};
struct FaceTransitionClock {
  std::uint32_t elapsed, start;
  std::int32_t duration;
};

// The per-expression part of the animation state.
struct FaceExpressionAnim {
  std::int32_t autoEnabled;
  std::uint32_t autoStart;
  std::int32_t delay;
  float speed, amplitude;
  float phase;  // degrees; phases 0 to 6 are also the oscillator's
  float output;
  float factor;  // oscillator amplitude factor
  FaceTween weight;
};

struct FaceAnimState {
  std::uint32_t last;
  FaceSwayChannel sway[3];
  struct {
    std::int32_t enabled;
    std::uint32_t elapsed, start;
    std::int32_t interval;
    float scale;
    std::int32_t weights[3];
    FaceBlinkSample sample;
  } blink;
  struct {
    std::int32_t enabled;
    std::uint32_t elapsed, start;
    FaceBlinkSample sample;
  } forced;
  struct {
    std::int32_t enabled;
    std::uint32_t elapsed, start;
    std::int32_t interval;
    float x, previousX, y;
    float xLimit, yLimit, scale;
  } jitter;
  struct {
    std::int32_t enabled;        // phases 1 to 6
    std::int32_t phase0Enabled;  // phase 0 (breathing)
    float periodScale, phase0Scale;
  } oscillator;
  struct {
    std::int32_t running, stopRequested, stopStarted;
    std::int32_t fadeTime;
    std::uint32_t stopStart;
  } autoExpr;
  // Head turn: pitch, yaw, roll offsets and the sway amount.
  FaceTransitionClock turnClock;
  FaceTween turn[4];
  // Head move: offset x, y, z and a fourth value.
  FaceTransitionClock moveClock;
  FaceTween move[4];
  // Look: eye offset x, y, look pitch, yaw (linear); gain (eased).
  FaceTransitionClock lookClock;
  FaceTween look[4];
  FaceTween gain;
  float rollBias, browBias;
  float eyeXMax, eyeXMin, eyeYMax, eyeYMin, angleMax, angleMin, lookDownLid;
  // Eye target: offsets (linear) and coupling (eased).
  std::int32_t hold;
  FaceTransitionClock eyeClock;
  FaceTween eyeTarget[2];
  FaceTween coupling;
  // Expression transition: the idle amount and the per-expression weights.
  FaceTransitionClock exprClock;
  FaceTween idle;
  // Lid offset.
  FaceTransitionClock lidClock;
  FaceTween lid;
  // Presets and their poses played in step with the lip sync.
  std::int32_t presetActive, presetRow;
  std::uint32_t presetElapsed, presetStart;
  std::int32_t speakingArmed, closingArmed;
  // The lip-sync channel: c (`ownFactor`) scales the mouth expressions' own
  // weights, the mouth weights add the envelope's shapes.
  struct {
    float ownFactor, ownFrom, ownTarget;
    std::int32_t mouth[3];
    float mouthWeight[3];
    std::uint32_t elapsed, start;
    std::int32_t duration, leadIn, tail;
    float progress;
    std::int32_t mode;  // FaceLipSyncMode
    std::int32_t resume;
    struct {
      std::uint32_t elapsed, start;
      std::int32_t span, previous, current;
      float fadingOut, fadingIn;
    } shape;
    LipSyncBinding binding;
  } lip;
  std::int32_t capacity;  // entries of `expr`: at least 7, the oscillator's phases
  FaceExpressionAnim* expr;
};

// ---- state and update ----
void BuildFaceBlinkCurves();
void FreeFaceBlinkCurves();
int FaceRigInitAnimState(FaceRigModel* model);
void FaceRigFreeAnimState(FaceRigModel* model);
int FaceRigUpdate(FaceRigModel* model, std::uint32_t now);
// The blink sample of kind `sample->kind` between the previous update and now.
void SampleBlink(std::uint32_t now, std::uint32_t start, std::uint32_t last, FaceBlinkSample* sample, float lookDown);

// ---- transitions and blinks (code 1 for a refused argument) ----
void FaceRigTurnHead(FaceRigModel* model, std::int32_t time, float pitch, float yaw, float roll, float sway);
void FaceRigMoveHead(FaceRigModel* model, std::int32_t time, float x, float y, float z, float fourth);
void FaceRigLookAt(FaceRigModel* model, std::int32_t time, float u, float v, float gain);
void FaceRigGetLookLimits(const FaceRigModel* model, float* eyeXMax, float* eyeXMin, float* eyeYMax, float* eyeYMin,
                          float* angleMax, float* angleMin, float* lookDownLid);
void FaceRigSetLookLimits(FaceRigModel* model, float eyeXMax, float eyeXMin, float eyeYMax, float eyeYMin,
                          float angleMax, float angleMin, float lookDownLid);
void FaceRigSetEyeTarget(FaceRigModel* model, std::int32_t time, float u, float v, float coupling, int hold);
void FaceRigBlendExpressions(FaceRigModel* model, std::int32_t time, const float* weights, float idle);
int FaceRigSetExpressions(FaceRigModel* model, std::int32_t time, const float* weights, float idle);
int FaceRigExpressionBlendState(const FaceRigModel* model, std::uint32_t time);
int FaceRigApplyPreset(FaceRigModel* model, int row);
void FaceRigSetLidOffsetTarget(FaceRigModel* model, std::int32_t time, float value);
void FaceRigBlinkNow(FaceRigModel* model, int kind, float depth);

// ---- animation properties and the parameter block ----
void FaceRigSetAnimParam(FaceRigModel* model, int property, float value);
float FaceRigGetAnimParam(const FaceRigModel* model, int property);
void FaceRigSetAnimSwitch(FaceRigModel* model, int property, std::int32_t value);
std::int32_t FaceRigGetAnimSwitch(const FaceRigModel* model, int property);
void FaceRigSetBlinkWeights(FaceRigModel* model, int property, const std::int32_t weights[3]);
void FaceRigGetBlinkWeights(const FaceRigModel* model, int property, std::int32_t weights[3]);
void FaceRigSetOscillatorFactors(FaceRigModel* model, int property, const float* factors);
void FaceRigGetOscillatorFactors(const FaceRigModel* model, int property, float* factors);
void FaceRigApplyAnimParams(FaceRigModel* model, const std::uint32_t* block);
// The three expressions the lip sync moves (shapes 0, 1, 2): 1, or -1 for a
// null model or an index outside the expressions (the old ones stay).
int FaceRigSetMouthExpressions(FaceRigModel* model, int a, int b, int c);

// ---- lip sync ----
enum FaceLipSyncMode { kLipIdle = 0, kLipPaused = 1, kLipSpeaking = 2, kLipLeadIn = 3, kLipTail = 4, kLipStopped = 5 };
// Refused (code 1, the running lip sync kept) unless lead-in, tail, data size
// and byte rate are above 0. The binding is copied.
void FaceRigBindLipSync(FaceRigModel* model, const LipSyncBinding* binding, int leadIn, int tail);
void FaceRigStopLipSync(FaceRigModel* model);
void FaceRigPauseLipSync(FaceRigModel* model);
void FaceRigResumeLipSync(FaceRigModel* model);
void FaceRigSeekLipSync(FaceRigModel* model, float progress);
float FaceRigGetLipSyncProgress(const FaceRigModel* model);
int FaceRigGetLipSyncMode(const FaceRigModel* model);
// The channel's step within the update at face time `now`.
void FaceRigLipSyncStep(FaceRigModel* model, std::uint32_t now);

// ---- automatic expressions ----
void FaceRigApplyAutoTable(FaceRigModel* model, const FaceAutoExpression* table, int swap);
int FaceRigSetAutoTable(FaceRigModel* model, const FaceAutoExpression* table);
void FaceRigSetAutoExpression(FaceRigModel* model, int expression, std::int32_t delay, float speed, float amplitude,
                              int enabled);
void FaceRigStartAutoExpressions(FaceRigModel* model, std::uint32_t now);
void FaceRigStopAutoExpressions(FaceRigModel* model, std::int32_t fadeTime);
void FaceRigResetExpressionPhase(FaceRigModel* model, int expression);

// ---- the animation's output, read and written directly ----
void FaceRigGetGaze(const FaceRigModel* model, int eye, float* x, float* y);
void FaceRigSetGaze(FaceRigModel* model, int eye, float x, float y);
void FaceRigGetHeadAngles(const FaceRigModel* model, float out[3]);
void FaceRigSetHeadAngles(FaceRigModel* model, const float angles[3]);
void FaceRigGetHeadOffset(const FaceRigModel* model, float out[3]);
void FaceRigSetHeadOffset(FaceRigModel* model, const float offset[3]);
void FaceRigGetEyelids(const FaceRigModel* model, int eye, float closures[4], float weights[4]);
void FaceRigSetEyelids(FaceRigModel* model, int eye, const float closures[4], const float weights[4]);
float FaceRigGetLidOffset(const FaceRigModel* model, int eye);
void FaceRigSetLidOffset(FaceRigModel* model, int eye, float value);
void FaceRigGetExpressionWeights(const FaceRigModel* model, float* weights);
void FaceRigSetExpressionWeights(FaceRigModel* model, const float* weights);
