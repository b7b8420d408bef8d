#include "net/seams_assets.h"

void LoungeMemberSetup(int) {}
