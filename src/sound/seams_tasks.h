#pragma once
// Calls the engine's system tasks make into the sound engine before it exists.

// Per-frame update of the sound engine (cue states, listener, emitters).
void SoundEngineUpdate();
