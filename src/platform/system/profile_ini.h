#pragma once
// Private-profile files: "[section]" headers and "key=value" lines, as the game
// keeps its screen settings. Section and key names compare without regard to
// case; values are the text after '=' with surrounding blanks removed.
//
// Reads never fail: a missing file, section or key gives the default, and so
// does a path that is no regular file (a FIFO, a folder; logged). Writes
// keep every other line of the file as it was and replace the file whole
// (written beside it and renamed), so a crash never leaves half a file.

// The integer at the start of the value (optional sign, decimal digits); a
// missing key, and a value that does not start with a number (logged), give
// `default_value`. Values beyond the int range saturate.
int ProfileReadInt(const char* section, const char* key, int default_value, const char* path);

// Copies the value (or `default_value` when missing) into `out`, truncated to
// `capacity` - 1 characters and always terminated. Returns the copied length.
int ProfileReadString(const char* section, const char* key, const char* default_value, char* out, int capacity,
                      const char* path);

// Sets key=value in the section, adding the section and/or key when missing.
// A null value removes the key. Returns false (and logs) when the file cannot
// be written or the names/value would break the file's line structure.
bool ProfileWriteString(const char* section, const char* key, const char* value, const char* path);
