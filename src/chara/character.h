#pragma once
// Character questions the game data layer asks about a stage object before
// the characters exist. No object is a character yet.

// Whether the object is a character running its alternative update (it then
// ignores every time scale).
bool IsCharacterAltUpdate(const void* object);
