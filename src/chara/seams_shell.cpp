/*
 * Both services have empty bodies, so calling them changes nothing.
 */
#include "chara/seams_shell.h"

void CharaDataReset() {}
void CharaResourceAreasFree() {}
