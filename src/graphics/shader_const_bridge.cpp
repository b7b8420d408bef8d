#include "graphics/shader_const_bridge.h"

namespace shaders_bridge {

void Init2DPrograms() {}
void InitImmediateDraw() {}
bool GetFogOption() { return true; }

}  // namespace shaders_bridge
