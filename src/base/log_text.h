#pragma once
// Game texts are Shift-JIS; the log is UTF-8. A message that is not valid
// UTF-8 goes through the filter (set by the shell from the platform's
// converter) before it is written to stderr; the filter writes at most `size`
// bytes with the terminator and answers false when it cannot convert. The log
// hook sees the message as it was formatted.

using LogTextFilter = bool (*)(const char* text, char* out, unsigned size);
void LogSetTextFilter(LogTextFilter filter);
bool LogIsValidUtf8(const char* text);
