#pragma once
// TEMPORARY bridges to code other changes are building right now (see
// docs/seams.md). Each keeps the real function's name inside this namespace so
// that the switch is a change of qualifier.
namespace shaders_bridge {

// The fog option of the system configuration: models get no fog attenuation
// while it is off. On until the save data's configuration record is readable.
bool GetFogOption();

}  // namespace shaders_bridge
