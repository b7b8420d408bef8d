#pragma once
// Writer of the logo scene's "STEP" table (layout in gamedata/boot_logo.h): an
// int32 count, then one 16-byte entry per logo.
#include <string>
#include <vector>

#include "sysmenu/boot_logo.h"
#include "lib/byte_writer.h"

Bytes BuildLogoSteps(const std::vector<LogoStep>& steps);

// Source lines "<picture|movie> <name> <skip 0|1> <seconds>"; '#' starts a
// comment. The name is stored as its name key. False, with the line in `error`,
// for a line that does not read.
bool ParseLogoStepSource(const std::string& text, std::vector<LogoStep>* steps, std::string* error);
