#pragma once
// Reads files without blocking the caller: every call is a non-blocking step that
// answers 0 (busy) until its work is done, then 1 (done) or -1 (failed). The
// blocking open, read and close run as worker-pool jobs "FileOpen", "FileRead" and
// "FileClose". One reader, one open file at a time, used from one thread.
#include <cstdint>

constexpr int kAsyncPathCapacity = 512;  // paths hold at most 511 characters

void AsyncReaderInit();
int AsyncOpen(const char* path);
int AsyncRead(const char* path, void* buffer, int length);
int AsyncReadAt(const char* path, void* buffer, int length, int offset);
int AsyncClose(const char* path);
std::uint32_t AsyncFileSize();
// For the reader's owner once its thread has stopped mid-file: waits for the job
// under way (it may be writing into memory that is freed next), closes the file
// and leaves the reader closed.
void AsyncReaderAbandon();
// The reader's state (0 closed, 1-2 opening, 3 open, 4 ready, 5 reading, 7-8 closing).
int AsyncReaderState();
// Tests only: called on the worker at the start of every "FileRead" job.
void SetAsyncReadHookForTest(void (*hook)());
