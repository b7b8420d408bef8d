/*
 * Reports the fog option as on, whatever the configuration holds.
 */
#include "graphics/shader_const_bridge.h"

namespace shaders_bridge {

bool GetFogOption() { return true; }

}  // namespace shaders_bridge
