#pragma once
// The story flow scene as the rest of the game calls it before it exists.
class CTask;

// The story scene under the parent: done (signals its parent 1) on its first frame.
CTask* StartStoryScene(CTask* parent);
// A story scene was passed in the scene evaluation; the story flow unlocks its
// achievement at its next step. Nothing is kept until that flow exists.
void MarkStoryFlagAchievement(int scene);
