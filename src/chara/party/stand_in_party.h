#pragma once
// The party as the quest stage sees it until the party's own classes exist:
// one player character, the first playable character built from its resource
// set (its costume, idle motion and character data), placed at the stage's
// origin, updated and registered in the live cast list every frame. Its
// hooks are what the character module gives the stage.
struct StagePartyHooks;
class CCharacter;

// The party's entries of the stage's hook set.
void FillStandInPartyHooks(StagePartyHooks* hooks);
// The stand-in while a stage holds it (null otherwise); tests move it.
CCharacter* GetStandInPlayer();
