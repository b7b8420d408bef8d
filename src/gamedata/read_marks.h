#pragma once
// Which adventure scripts keep read marks on their messages.

// The script's row in the read-mark bank of the system record: its place in
// the list of story scripts; -1 for a script that keeps no read marks (and
// for a null name).
int FindReadMarkScript(const char* scriptName);
