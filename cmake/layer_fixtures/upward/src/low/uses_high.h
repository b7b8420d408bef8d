#pragma once
// Reaches up: low does not depend on high.
#include "high/high.h"
