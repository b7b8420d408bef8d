#pragma once
// The UI's one layout camera: a look-at camera at (0, 0, 1000) with an
// orthographic window of -480..480 by 272..-272, one view unit per pixel of
// the 960 x 544 game target.
class CCamera;

CCamera* GetUiCamera();
