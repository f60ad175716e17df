// Stream routines with uniform result codes.  They report nothing themselves
// (except File_Seek, whose failure is fatal) and leave the decision to the
// caller.
#pragma once
#include <cstdint>
#include <cstdio>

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
// Moves the stream (origin SEEK_SET, SEEK_CUR, SEEK_END) and returns 0; a
// failed seek is fatal (message 3303, status 9).
int File_Seek(FILE *f, long offset, int origin);
