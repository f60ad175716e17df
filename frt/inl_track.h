// Inline tracking: while a function definition is written to the IL stream
// the front end decides whether the back end may expand it inline (a
// function named by #pragma inline, or, with COMINF's inline node number, a
// small enough function chosen automatically) and records such functions
// with the position of their IL in COMINF; an inline_asm function is
// recorded with the position of its body in the assembler source file.
#pragma once
#include <string>

struct FeIlaNode;
struct SymEntry;

// The definition of a function begins: marks its entry in the inline, the
// inline_asm or the register-save name list.
void inl_define(const std::string& name, SymEntry* fn);
// Every node written to the IL stream, `position` its offset in the file
// (read only for a function's start node, 4).
void inl_track(const FeIlaNode* n, long position);
// Forgets the state of an earlier unit.
void inl_reset();
