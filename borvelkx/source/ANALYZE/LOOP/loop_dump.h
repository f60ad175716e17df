/*
 * The MIL of a function as C-like text: one line per block with its kind and
 * edges, the block's labels and statements below it.  The loop optimizer's
 * dumps, MIL generation's post-generation dump and the inliner print it.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_DUMP_H
#define BORVELKX_ANALYZE_LOOP_LOOP_DUMP_H

#include <cstdio>
#include <string>

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;

void Hopt_DumpFunction(FILE* stream, FunctionRecord* f);
void Hopt_DumpUnitFunctions(FILE* stream);
/* The blocks of the current scope, in depth-first order. */
void Hopt_DumpCurrentScope(FILE* stream);
/* One block: its header line (number, kind, edges), labels and statements. */
void Hopt_DumpBBlock(FILE* stream, const BBlock* block);
/* One statement (or the statement under a statement head), as a line. */
void Hopt_DumpStmt(FILE* stream, const ILNode* stmt);
/* One expression, without a line end. */
void Hopt_DumpExp(FILE* stream, const ILNode* expression);
/* A function's or a symbol's name as the dumps print it. */
void Hopt_DumpName(FILE* stream, const FunctionRecord* f);
void Hopt_DumpName(FILE* stream, const DictSymbol* symbol);
/* The text of one MIL expression or statement tree. */
std::string Hopt_TreeText(const ILNode* n);
/* An initializer tree as the text Hopt_TreeText gives, without a line end. */
void Hopt_PrintInitTree(FILE* stream, const ILNode* tree);

#endif
