/*
 * The inliner's dumps of a unit's dictionary and MIL (dump files
 * "dump<n>.inline").
 */
#ifndef BORVELKX_MDUMP_INLINE_DUMP_H
#define BORVELKX_MDUMP_INLINE_DUMP_H

#include <cstdio>

struct FunctionRecord;
struct DictSymbol;
struct Csym;

FILE* Inline_DumpFile(int n);
void Inline_CloseDumpFiles(void);
void Inline_DumpUnit(FILE* stream);
void Inline_DumpFuncChain(FILE* stream, const FunctionRecord* f, int depth);
void Inline_DumpFuncRecord(FILE* stream, const FunctionRecord* f, int depth);
void Inline_DumpSymbolList(FILE* stream, const DictSymbol* s, int depth);
void Inline_DumpSymbol(FILE* stream, const DictSymbol* s, int depth);
void Inline_DumpConstList(FILE* stream, const Csym* c, int depth);
void Inline_DumpConst(FILE* stream, const Csym* c, int depth);

#endif
