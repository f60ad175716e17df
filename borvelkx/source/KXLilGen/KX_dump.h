/*
 * The LIL dump: a function's LIL as C-like text, block by block, on a stream
 * the caller gives, and the printers of its statements, operations, leaves,
 * registers, symbols, constants and types that other low-level phases call
 * on their own.
 */
#ifndef BORVELKX_KXLILGEN_KX_DUMP_H
#define BORVELKX_KXLILGEN_KX_DUMP_H

#include <cstdint>
#include <cstdio>

#include "Option/stretch_setting.h"

struct BBlock;
struct BBlockEdge;
struct Csym;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;

/* --- functions --------------------------------------------------------------- */
void LIL_DumpFunction(FILE* stream, FunctionRecord* function);
/* Held, a function is dumped in its block sequence, not scope by scope
 * (lopt,dfn_dump). */
extern StretchSetting LIL_SequenceDump;
void LIL_DumpScopeInDfnOrder(FILE* stream, FunctionRecord* function);

/* --- blocks ------------------------------------------------------------------ */
void LIL_DumpBBlock(FILE* stream, const BBlock* block);
void LIL_DumpEdgeList(FILE* stream, const BBlockEdge* first);
void LIL_DumpLabelList(FILE* stream, const ILNode* list);
void LIL_DumpBranchEdges(FILE* stream, const BBlock* block);
BBlock* LIL_GetSuccOfEdgeKind(const BBlock* block, int32_t edge_kind);

/* --- statements and operations ------------------------------------------------ */
void LIL_DumpNode(FILE* stream, const ILNode* node);
void LIL_DumpOperation(FILE* stream, const ILNode* node);
void LIL_DumpDestination(FILE* stream, const ILNode* node);
void LIL_DumpCall(FILE* stream, const ILNode* node);
void LIL_DumpArgList(FILE* stream, const ILNode* list);
void LIL_DumpArgReg(FILE* stream, const ILNode* node);
void LIL_DumpMachineCode(FILE* stream, const ILNode* node);
void LIL_DumpBranchEntryList(FILE* stream, const ILNode* list);
void LIL_DumpBranchEntry(FILE* stream, const ILNode* node);
void LIL_DumpCondition(FILE* stream, int32_t code);
void LIL_DumpConvertKind(FILE* stream, int32_t kind);

/* --- options and the statement-tree file -------------------------------------- */
/* The kind names of the statement-tree file and the IL-as-C form: the IL's
 * own, except LIL_CALL and E_DECIMAL, and MAX_PRINCIPLE_CODE past the last. */
const char* LIL_KindName(int32_t kind);
void LIL_DumpLilGenOptions(FILE* stream);
void LIL_TreeDumpBBlock(FILE* file, const BBlock* block);
void LIL_TreeDumpStmtList(FILE* file, const ILNode* list);
void LIL_TreeDumpStmtHead(FILE* file, const ILNode* node);

/* --- leaves ------------------------------------------------------------------- */
void LIL_DumpLeaf(FILE* stream, const ILNode* node);
void LIL_DumpImmediate(FILE* stream, const ILNode* node, bool hexadecimal);
bool LIL_IsLogicalOperand(const ILNode* node);
void LIL_DumpRegister(FILE* stream, int32_t reg_no, int32_t part);
void LIL_DumpSymbol(FILE* stream, const DictSymbol* symbol);
void LIL_DumpConstant(FILE* stream, const Csym* constant);
void LIL_DumpTypeAttributes(FILE* stream, const ILNode* node);
void LIL_DumpTypeName(FILE* stream, int32_t type_code);
void LIL_DumpTempScope(FILE* stream, bool global, bool last);
void LIL_DumpRevise(FILE* stream, int32_t need_revise);
/* The revise mark of an immediate (1 minus, 2 plus): LIL generation marks the
 * amounts of the frame's allocation and release in the immediate's mark word,
 * the allocator its spill displacements in the header field. */
int32_t LIL_ImmediateReviseMark(const ILNode* immediate);
void LIL_DumpRefPoints(FILE* stream, const ILNode* first);

/* The value of the last immediate or integer constant printed (cleared by a
 * revise mark), which the stack figure of stack-pointer assignments uses. */
int32_t LIL_DumpLastValue(void);
/* Off while a call's callee prints: identifiers then show no type. */
void LIL_DumpSetCalleeSwitch(bool on);

#endif
