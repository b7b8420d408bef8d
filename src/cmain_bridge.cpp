#include "cmain_bridge.h"

namespace bridge {

void InitBitmapFont() {}
void ReleaseFontTextures() {}
void CreateWindowsFonts() {}
void ReleaseWindowsFonts() {}

}  // namespace bridge
