#pragma once
// The movie scenes as the scene switch starts them, before the movie player exists.
class CTask;

// The opening movie ("OPENING") as a child of the parent; signals the parent when it ends.
CTask* StartOpeningMovieProc(CTask* parent);
// The ending movies ("ENDING", then "STAFFROLL") as a child of the parent; signals
// the parent when they end.
CTask* StartEndingMovieProc(CTask* parent);
// A logo movie ("LOGO", name) as a child of the parent: skip word 0 lets the
// player cut it short; frames is its length. Signals the parent when it ends.
CTask* StartLogoMovieProc(CTask* parent, int name, int skip_word, int frames);
