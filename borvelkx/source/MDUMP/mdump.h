/*
 * The MIL dump of one function on the standard output: a banner with the
 * function's name, its parameters, then the IL tree of every basic block as an
 * indented tree (one line per node with the details its kind carries).
 */
#ifndef BORVELKX_MDUMP_MDUMP_H
#define BORVELKX_MDUMP_MDUMP_H

#include <cstdint>
#include <cstdio>

struct FunctionRecord;
struct BBlock;
struct DictSymbol;
struct ILNode;
struct Csym;

/* --- the function dump ------------------------------------------------------ */
void MDUMP_DumpFunction(FunctionRecord* f);
void MDUMP_DumpFunctionNest(FunctionRecord* f);
void MDUMP_DumpFunctionBody(FunctionRecord* f);
void MDUMP_DumpBBlockTree(BBlock* block);
/* The printable name of a symbol (five blanks without one). */
const char* MDUMP_SymbolName(const DictSymbol* entry);
/* "0x" and the word's four bytes in storage order. */
void MDUMP_PrintHexWord(const uint32_t* word);

/* --- the dictionary printers ----------------------------------------------- */
/* The value of a constant symbol, where the output stands ("undefined" and a
 * line end for none). */
void MDUMP_PrintConstValue(const Csym* constant);
/* The one-line summary of a symbol, with its line end. */
void MDUMP_PrintSymbolSummary(const DictSymbol* symbol);

/* --- the node dump ------------------------------------------------------------ */
/* Prints the tree under node (which may be null), each line under line_prefix. */
void MDUMP_DumpNode(const ILNode* node, const char* line_prefix);
void MDUMP_PrintTypeAttributes(const ILNode* node, char* child_prefix);
void MDUMP_PrintLineEnd(const ILNode* node);
const char* int64toString(int64_t value, const char* conversion);

#endif
