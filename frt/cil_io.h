// Fail-stop file and memory operations of the unit writer: every failure
// becomes a numbered fatal message and the end of the run, so the writers can
// be straight-line code.  A unit file that was being written when the run
// fails is removed, never left half-written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

struct TypeRecord;

// Reads exactly n bytes; fewer is message 4111 and the end of the run.
void cil_readExact(void* buffer, size_t n, FILE* fp);
// Reads n bytes and returns n, or 0 at the end of the stream; a read error or
// a partial record is message 4111 and the end of the run.
size_t cil_readOrEnd(void* buffer, size_t n, FILE* fp);
// Writes n bytes; a failed write is message 4112 and the end of the run.
void cil_write(const void* buffer, size_t n, FILE* fp);
// Writes with a caller's message number (the tables report 4117).
void cil_writeAs(const void* buffer, size_t n, FILE* fp, int msgno);
// Moves the stream; a failed seek is message 3303 and the end of the run.
void cil_seek(FILE* fp, long offset, int origin);
long cil_tell(FILE* fp);
// Zero-filled memory for count * size bytes; none is message 3021.
void* cil_alloc(size_t count, size_t size);
// Marks the block released (first byte 0xFF) and gives it back.
void cil_free(void* block);
// A record made in zero-filled memory from cil_alloc.
template <class T> T* cil_make() { return new (cil_alloc(1, sizeof(T))) T(); }

// Maps the floating types of a chain of type records (members, return and
// prototype records included) to their target representation.
void cil_adjustFloatTypes(TypeRecord* first, int fpu, int double_float);
// The target representation of one front-end type code.
uint16_t cil_mapFloatType(uint16_t type, int fpu, int double_float);

// Issues msgno at an empty position, removes the unit file being written and
// ends the run with level 4.
[[noreturn]] void cil_stop(int msgno);
// The same at a file name, line 0.
[[noreturn]] void cil_stopAt(int msgno, const char* file);
// The unit file being written (removed when the run fails); null when done.
void cil_unitBegin(FILE* fp, const char* path);
void cil_unitEnd();
