#pragma once
// Which adventure scripts keep read marks on their messages.

// The script's row in the read-mark bank of the system record; -1 when the
// script keeps no read marks. No list of such scripts exists yet, so every
// script answers -1.
int FindReadMarkScript(const char* scriptName);
