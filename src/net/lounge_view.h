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
