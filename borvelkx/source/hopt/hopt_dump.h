/*
 * The MIL of a function as C-like text: one line per block with its kind and
 * edges, the block's labels and statements below it.  The loop optimizer's
 * dumps, MIL generation's post-generation dump and the inliner print it.
 */
#ifndef BORVELKX_HOPT_HOPT_DUMP_H
#define BORVELKX_HOPT_HOPT_DUMP_H

#include <cstdio>
#include <string>

struct FunctionRecord;
struct ILNode;

void Hopt_DumpFunction(FILE* stream, FunctionRecord* f);
void Hopt_DumpUnitFunctions(FILE* stream);
/* The text of one MIL expression or statement tree. */
std::string Hopt_TreeText(const ILNode* n);

#endif
