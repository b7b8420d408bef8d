#pragma once
// The program's one logging facility: levels and a subsystem tag per message.
// Nothing goes to stdout; messages at or above the threshold go to stderr and
// to an optional hook (tests use the hook to see refused data being reported).
#include <cstdarg>

enum class LogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

using LogHook = void (*)(LogLevel level, const char* tag, const char* message, void* user);

void LogWrite(LogLevel level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void LogWriteV(LogLevel level, const char* tag, const char* fmt, va_list args);

// Threshold for stderr output; default Warn, or the GAME_LOG environment
// variable ("debug", "info", "warn", "error", "off").
void LogSetLevel(LogLevel level);
LogLevel LogGetLevel();
// The hook sees every message regardless of the stderr threshold.
void LogSetHook(LogHook hook, void* user);
// Number of Error messages since start (or the last reset); cheap test probe.
unsigned LogErrorCount();
void LogResetErrorCount();

#define LOG_DEBUG(tag, ...) LogWrite(LogLevel::Debug, tag, __VA_ARGS__)
#define LOG_INFO(tag, ...) LogWrite(LogLevel::Info, tag, __VA_ARGS__)
#define LOG_WARN(tag, ...) LogWrite(LogLevel::Warn, tag, __VA_ARGS__)
#define LOG_ERROR(tag, ...) LogWrite(LogLevel::Error, tag, __VA_ARGS__)
