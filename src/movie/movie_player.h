#pragma once
// The movie scenes as the scene switch and the logo scene start them.
class CTask;

// The opening movie ("OPENING", "OPENING") as a child of the parent; signals the parent when it ends.
CTask* StartOpeningMovieProc(CTask* parent);
// The ending movie ("ENDING", "STAFFROLL") as a child of the parent; signals the parent when it ends.
CTask* StartEndingMovieProc(CTask* parent);
// A logo movie ("LOGO", name key) as a child of the parent: skip word 0 lets the
// player cut it short once `frames` frames have passed. Signals the parent when it ends.
CTask* StartLogoMovieProc(CTask* parent, int name, int skip_word, int frames);
