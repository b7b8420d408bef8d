#pragma once
// Character services the shell calls before the characters exist.

void CharaDataReset();
void CharaResourceAreasFree();
