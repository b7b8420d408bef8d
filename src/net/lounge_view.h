#pragma once
// The 3D lounge scene behind the story menu and the room, with its camera.
// Until the lounge is built nothing is set up; the calls are counted so that
// the menus' pairing of start and stop can be seen.

void StartLoungeView();
void StopLoungeView();
bool IsLoungeViewStarted();

// The setup screen's preview character and camera in the lounge. Until the
// lounge builds its character nothing is loaded: the character counts as
// ready at once (IsLoungeCharaReady), nothing is drawn and the camera's
// matrices are identities.
struct FormHalf;
struct Mat44;
struct Vec4;
class CCatAsset;
void LoungeCharaRelease();
void LoungeCharaApplySetup(int chara, const FormHalf& form, int level, int experience, int pointWord, bool transformed);
void LoungeCharaStartLoad(bool transformed, int kind);
// Loading or loaded.
bool IsLoungeCharaActive();
void LoungeCharaStep(float dt);
void LoungeCharaShowParts(bool on);
// Draws the lounge's preview; the character itself only while `withChara`.
void DrawLoungeChara(bool withChara);
void LoungeCharaTurn(float delta);
void SetLoungePreviewCamera(float height, float extraDistance);
void GetLoungeCameraMatrices(Mat44& view, Mat44& proj);
// The room pose's or the neutral pose's motions by name on the main and the
// second motion slot; false when the character has no such motion.
bool LoungeCharaPlayPose(const char* mainMotion, const char* secondMotion);

// The preview character's model cat pool (its accessory cats "EQACCE00" to
// "EQACCE04"), its position and the world matrix of accessory joint 0-17
// ("head" to "hand_L"). Until the lounge builds its character there is no
// pool (null), the position is the origin and there is no joint (false).
CCatAsset* PreviewModelCat();
Vec4 PreviewModelPosition();
bool PreviewJointMatrix(int joint, Mat44* out);

// The preview camera sits at (0, height, 500 + distance) looking at
// (side, height, 0); its values are kept here for the lounge to use.
void PreviewCamSetSide(float side);
void PreviewCamSetHeight(float height);
void PreviewCamSetDistance(float distance);
float PreviewCamGetSide();
float PreviewCamGetHeight();
float PreviewCamGetDistance();
// Turn 0, side 0, height 75, distance 0.
void PreviewCamReset();
Vec4 PreviewCamEye();
