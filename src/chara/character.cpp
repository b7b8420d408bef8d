#include "chara/character.h"

bool IsCharacterAltUpdate(const void*) { return false; }
