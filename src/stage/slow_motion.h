#pragma once
// The stage's slow motion as the rest of the game reads it. No slow motion
// runs until the stage's damage code exists, so the factor is 1.0.

float GetSlowMotionFactor();
