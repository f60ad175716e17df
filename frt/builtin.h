// The target's built-in functions ("_builtin_..."), declared as global
// functions with fixed prototypes before the first source line is read.
#pragma once
#include <cstdint>

// Declares every built-in (those of the DSP table only with bit 1 of the
// record's "dsp option") in the symbol table and the parser's file scope.
void imp_builtins();
// 1 when the name is one of the target's built-in functions.
int is_builtin(const char* name, long length);

// Symbol numbers kept by the import: the inline-assembly built-in, the
// trap-service built-in, and the last built-in imported (numbers up to it
// belong to built-ins, which get no debugging information).
extern int32_t bi_asm_symno;
extern int32_t bi_trapa_svc_symno;
extern int32_t bi_last_symno;
