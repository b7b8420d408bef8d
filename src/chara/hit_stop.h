#pragma once
// Hit-stop: when a blow lands every stage object's time scale is multiplied
// by a factor for a number of frames, except for the objects that caused it.
// Runs in the update passes of "MainThread"; not locked.

constexpr int kHitStopExclusions = 8;

void ResetHitStop();
void StartHitStop(const void* object, float factor, float frames);
void AddHitStopExclusion(const void* object);
void UpdateHitStop();  // counts the frames down by the frame step
void EndHitStop();
bool IsHitStopActive();
bool IsHitStopExcluded(const void* object);
float GetGameTimeScale();  // the slow motion's factor
// Time scale of a stage object (null: any object); characters in their
// alternative update run at 1.0.
float GetObjectTimeScale(const void* object);
// The same without the character test (field objects, effects).
float GetPlainObjectTimeScale(const void* object);
