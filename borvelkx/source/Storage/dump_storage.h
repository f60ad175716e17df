/*
 * Debugging dumps of storage allocation: every function dictionary with its
 * chains, sections and locations, the constant lists, the TOC chain and the
 * pairs of symbols and TOC symbols.  Headings and the long symbol form go to
 * the standard error stream, the default short symbol form to the standard
 * output.  They read the dictionary only.
 */
#ifndef BORVELKX_STORAGE_DUMP_STORAGE_H
#define BORVELKX_STORAGE_DUMP_STORAGE_H

#include <cstdint>

struct Csym;
struct DictSymbol;
struct FunctionRecord;

void Dump_Storage(const char* title);
void Dump_FuncDictByName(const char* name, FunctionRecord* dict);
void Dump_FuncDict(FunctionRecord* dict);
void Dump_Chain(DictSymbol* first, const char* title);
void Dump_SymbolTree(DictSymbol* symbol);
void Dump_Member(DictSymbol* symbol, const char* indentation);
void Dump_Symbol(DictSymbol* symbol);
void Dump_Params(DictSymbol** params, int32_t count, const char* title);
void Dump_ConstList(Csym* first, const char* title);
void Dump_Const(Csym* constant);
void Dump_TocChain(void);
void Dump_TocSymbols(void);

#endif
