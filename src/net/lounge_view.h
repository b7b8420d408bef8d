#pragma once
// The lounge's preview character: the one character the equipment setup shows
// (in the story menu and in the online room), with its own camera looking at
// it from (0, height, 500 + distance) toward (side, height, 0) with a field of
// view of 25 degrees. It loads into a shared character set through the load
// queue, so the room's members keep the party's sets.
struct FormHalf;
struct Mat44;
struct Vec4;
class CCatAsset;

// Started by the story scene and the online scene; stopping releases the
// character and its set.
void StartLoungeView();
void StopLoungeView();
bool IsLoungeViewStarted();

enum LoungePreviewState : int {
  kLoungePreviewIdle = 0,
  kLoungePreviewRequested = 1,
  kLoungePreviewWaiting = 3,
  kLoungePreviewBuilding = 4,
  kLoungePreviewLoaded = 5
};
LoungePreviewState GetLoungePreviewState();

void LoungeCharaRelease();
// The character and its form to show; a character on show takes the form at
// once, the model parts change with the next load.
void LoungeCharaApplySetup(int chara, const FormHalf& form, int level, int experience, int pointWord, bool transformed);
// Starts loading what the last setup named; the second pass draws the body
// twice (the transformed forms' glow).
void LoungeCharaStartLoad(bool secondPass, int kind);
// Loading or loaded.
bool IsLoungeCharaActive();
// Loaded: the setup screen and the command menu wait for it.
bool IsLoungeCharaReady();
// One frame: the load steps until loaded, then the character's motion.
void LoungeCharaStep(float dt);
// The weapons on the character (the room pose puts them away).
void LoungeCharaShowParts(bool on);
// Places the preview camera and the light; the character itself only while
// `withChara` and once loaded.
void DrawLoungeChara(bool withChara);
void LoungeCharaTurn(float delta);
void SetLoungePreviewCamera(float height, float extraDistance);
void GetLoungeCameraMatrices(Mat44& view, Mat44& proj);
// The room pose's or the neutral pose's motions by name on the body and the
// hair; false when the character has no such motion.
bool LoungeCharaPlayPose(const char* mainMotion, const char* secondMotion);

// The preview character's model cat pool (its accessory cats "EQACCE00" to
// "EQACCE04"), its position and the world matrix of accessory joint 0-17
// ("head" to "hand_L"). Without a loaded character there is no pool (null),
// the position is the origin and there is no joint (false).
CCatAsset* PreviewModelCat();
Vec4 PreviewModelPosition();
bool PreviewJointMatrix(int joint, Mat44* out);
// The matrix the head models are drawn with (false without a character).
bool PreviewHeadMatrix(Mat44* out);

// The preview camera's side (its target's x), height and distance.
void PreviewCamSetSide(float side);
void PreviewCamSetHeight(float height);
void PreviewCamSetDistance(float distance);
float PreviewCamGetSide();
float PreviewCamGetHeight();
float PreviewCamGetDistance();
// Turn 0, side 0, height 75, distance 0.
void PreviewCamReset();
Vec4 PreviewCamEye();
