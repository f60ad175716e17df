// Stream routines with uniform result codes.  They report nothing themselves
// (except File_Seek, whose failure is fatal) and leave the decision to the
// caller.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fs.h"

// True when the named file (or directory) exists; false for an empty name.
inline bool File_Exists(const std::string &name) { return Plat_FileExists(name.c_str()); }

// fopen of a name that may use `\` or `/` as separators.
FILE *File_Open(const char *name, const char *mode);
// Bytes read (1 to count); 0 at end of file; -1 on a read error or a null or
// non-positive argument.
int32_t File_Read(FILE *f, void *buffer, int32_t count);
// count when the whole block was written, else -1 (also for bad arguments).
int32_t File_Write(FILE *f, const void *buffer, int32_t count);
// Length of the line read including its newline (CR LF becomes LF; a last line
// without newline gets one); 0 at end of file; -1 on error or bad argument;
// -2 when the line does not fit.
int32_t File_ReadLine(char *buffer, int32_t size, FILE *f);
// One line of any length without its line end (a CR before the LF goes
// too); characters past `limit` are read and dropped.  False at the end of
// the file when no character was read.
bool File_GetLine(FILE *f, std::string &line, size_t limit = std::string::npos);
// Closes a stream that was written: 0, or the number of the output message
// when it is no complete file: 3303 when a write failed, also the write of
// what was still buffered (on a full disk that is where it fails, and the
// stream may close without an error once its buffer is gone), 3301 when the
// close itself fails.  A null stream is 0.
int File_CloseWritten(FILE *f);
// Moves the stream (origin SEEK_SET, SEEK_CUR, SEEK_END) and returns 0; a
// failed seek is fatal (message 3303, status 9).
int File_Seek(FILE *f, long offset, int origin);
