// Inline tracking: while a function definition is written to the IL stream
// the front end decides whether the back end may expand it inline (a
// function named by #pragma inline, or, with COMINF's inline node number, a
// small enough function chosen automatically) and records such functions
// with the position of their IL in COMINF; an inline_asm function is
// recorded with the position of its body in the assembler source file.
#pragma once
#include <cstdint>
#include <string>

struct FeIlaNode;
struct SymEntry;
struct PrgName;

// The definition of a function begins: marks its entry in the inline, the
// inline_asm or the register-save name list.
void inl_define(const std::string& name, SymEntry* fn);
// Every node written to the IL stream, `position` its offset in the file
// (read only for a function's start node, 4).
void inl_track(const FeIlaNode* n, long position);
// Forgets the state of an earlier unit.
void inl_reset();
// The inline_asm list entry of the function being defined (its value is
// the size of the pragma's size clause), or null.
const PrgName* inl_asm_entry();
// At the `{` of an inline_asm function's body (the lexer stands behind it):
// the body's lines up to the closing brace are copied to the assembly-source
// file as one record (file number, line and list number of the brace, a
// length word, the text with the first line's column kept by blanks) and the
// lexer is left at the `}`.  The result is the record's offset in the file.
// Without an open assembly-source file the body is passed over all the same.
int32_t asm_copy_body(int16_t file, int32_t line, int32_t list);
