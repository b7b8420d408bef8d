#pragma once
// Formatted prints into the short fixed buffers that hold suffixes and codes
// (a file suffix such as ".env", a two-letter code). The text must fit the
// buffer with its terminator: a text that does not fit leaves the buffer empty
// and answers -1, instead of a cut suffix that would silently match nothing.
int FormatString4(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatString8(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
