/*
 * The text dumps of the interprocedural parallelization, appended to files
 * of the current directory at the end of a scope's analysis under ips,dump:
 * "IPS_PRIVCOM" (the private-common table), "IPS_PARA" (the procedure's
 * static symbols), "IPS_PARVAR" (the parallelizer's records of the scope's
 * outermost loops) and "IPS_IPSPARVAR" (the procedure's IPS records).
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_DUMP_H
#define BORVELKX_IPS_PARALLELIZE_IPS_DUMP_H

#include <cstdio>

struct CG_Node;
struct DictSymbol;
struct IPS_ParLoop;
struct Loop;
struct IPS_ParVarGroup;
struct IPS_ParVarInfo;

void IPS_DumpPrivComFile(const char* title);
void IPS_DumpStaticSymbolsFile(const char* title);
void IPS_DumpParVarInfoFile(const char* title);
void IPS_DumpIPSParVarInfoFile(const char* title);

void IPS_DumpPrivComTable(FILE* f);
void IPS_DumpStaticSymbols(FILE* f);
void IPS_DumpSymbol(FILE* f, int n, const DictSymbol* symbol);
void IPS_DumpScopeParVarInfo(FILE* f);
void IPS_DumpProcParVarInfo(FILE* f, const CG_Node* node);
void IPS_DumpParLoop(FILE* f, const IPS_ParLoop* loop);
void IPS_DumpParVarGroups(FILE* f, const IPS_ParVarGroup* list);
void IPS_DumpParVarInfo(FILE* f, const IPS_ParVarInfo* var);
/* One item of a dump: the procedure's name, a loop's source line, a
 * symbol's name, a data-flow object's symbol's name; outside the analysis
 * and transformation passes, or for a missing item, a placeholder. */
void IPS_PrintCurrentFuncName(FILE* f);
void IPS_PrintLoopLine(FILE* f, const Loop* loop);
void IPS_PrintSymbolName(FILE* f, const DictSymbol* symbol);
void IPS_PrintObjectName(FILE* f, const void* object);
/* An array's dimensions, after its symbol. */
struct ArrayDict;
void IPS_DumpDimensions(FILE* f, const ArrayDict* array);

#endif
