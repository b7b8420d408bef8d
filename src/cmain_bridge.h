#pragma once
// TEMPORARY bridges: the least the shell needs from the font set-up that is
// being built right now. Each function is named as the real one will be; when
// the real one lands, the call site switches to it and its bridge here is
// deleted.

namespace bridge {

// Device-bound set-up of the bitmap and system fonts.
void InitBitmapFont();
void ReleaseFontTextures();
void CreateWindowsFonts();
void ReleaseWindowsFonts();

}  // namespace bridge
