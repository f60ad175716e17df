/*
 * The lowering of one function from CIL to MIL, seen from inside: the walk
 * state that the statement walk, the expression walk, the block builder, the
 * label lists and the node conversion share, the CIL node codes they test and
 * the entry points of each of those modules.  A CIL node is handled through
 * its pointer; a routine that may replace the node it is given returns the
 * node that stands in its place afterwards.
 */
#ifndef BORVELKX_MILGEN_MIL_WALK_H
#define BORVELKX_MILGEN_MIL_WALK_H

#include <cstdint>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cif_unit.h"

/* CIL node codes (the reader's own few are in cif_unit.h). */
enum CilCode {
    CIL_BLOCK = 1, CIL_STMTH = 2, CIL_OPLST = 3, CIL_LABDF = 4, CIL_LOOP = 7, CIL_LOOPH = 8, CIL_LOOPE = 9,
    CIL_ITRAT = 10, CIL_BREAK = 13, CIL_COUNT = 14, CIL_CONTI = 15, CIL_IF = 16, CIL_GOTO = 17, CIL_GOTOV = 18,
    CIL_RETURN = 19, CIL_SWITCH = 20, CIL_CASEL = 21, CIL_CLAB = 22, CIL_FUNC = 23, CIL_ARGL = 25, CIL_ARG = 26,
    CIL_COMP = 27, CIL_SCOMP = 28, CIL_BCOMP = 29, CIL_TCHK = 30, CIL_SZCHK = 31, CIL_SCAND = 32, CIL_SCOR = 33,
    CIL_NOT = 34, CIL_ASGN = 35, CIL_SASGN = 36, CIL_BASGN = 37, CIL_CONV = 38, CIL_BCONV = 39, CIL_ATTR = 40,
    CIL_AMPER = 41, CIL_EXPLST = 42, CIL_BAND = 43, CIL_BOR = 44, CIL_BXOR = 45, CIL_BNOT = 46, CIL_AADD = 47,
    CIL_ASUB = 48, CIL_AMUL = 49, CIL_ADIV = 50, CIL_AMOD = 51, CIL_ABOR = 52, CIL_ABAND = 53, CIL_ABXOR = 54,
    CIL_ASFTL = 55, CIL_ASFTR = 56, CIL_ADD = 57, CIL_SUB = 58, CIL_MUL = 59, CIL_DIV = 60, CIL_MINUS = 61,
    CIL_MOD = 62, CIL_POW = 63, CIL_SFTL = 64, CIL_SFTR = 65, CIL_COND = 66, CIL_LABRF = 67, CIL_ROUND = 68,
    CIL_TEMP = 71, CIL_SLOT = 72, CIL_SUBSTR = 73, CIL_AINDX = 74, CIL_BINDX = 75, CIL_PPNT = 76,
    CIL_IREPEAT = 81, CIL_ABS = 84, CIL_IO = 85, CIL_RANGE = 88, CIL_LABL = 89, CIL_PARML = 90, CIL_HINDX = 91,
    CIL_SUBSL = 92, CIL_WHERE = 93, CIL_ACNST = 94, CIL_STRUCT = 95, CIL_DOT = 96, CIL_DOH = 97, CIL_DOP = 98,
    CIL_IF_ITEML = 99, CIL_IMDO = 100, CIL_TRIPLET = 101, CIL_DO_INFO = 102, CIL_IBLOCK = 104, CIL_SECLIST = 107,
    CIL_SECLAB = 108
};

/* --- CIL node access --------------------------------------------------------
 * Word k is the 32-bit word at byte 4k of the node as the unit file stores it
 * (word 0 the header, word 2 the type word of an expression). */
inline uint32_t Cw(const CILNode* n, int k) { return (uint32_t)CIL_Word(n, k + 1); }
inline void CwSet(CILNode* n, int k, uint32_t v) { CIL_SetWord(n, k + 1, v); }
inline uint32_t CHeader(const CILNode* n) { return Cw(n, 0); }
inline bool CHeaderBit(const CILNode* n, int bit) { return (CHeader(n) >> bit) & 1; }
inline DictSymbol* CSym(const CILNode* n) { return reinterpret_cast<DictSymbol*>(CIL_Word(n, 4)); }
inline Csym* CConst(const CILNode* n) { return reinterpret_cast<Csym*>(CIL_Word(n, 4)); }
inline TypePair CType(const CILNode* n) { return CIL_GetNodeType(n); }
inline int32_t CKind(const CILNode* n) { return Attr_KindOfTypeCode(CType(n).TypeCode); }
inline bool CIsPointer(const CILNode* n) { return CType(n).TypeCode & TYPECODE_IS_POINTER; }
inline bool CIsArray(const CILNode* n) { return CType(n).TypeCode & TYPECODE_IS_ARRAY; }
inline int32_t CIntSize(const CILNode* n) { return Attr_IntByteSize(CType(n).Attribute); }
inline bool CIsSigned(const CILNode* n) { return CType(n).Attribute & ATTRIB_IS_SIGNED; }
inline bool SameType(TypePair a, TypePair b) { return a.Attribute == b.Attribute && a.TypeCode == b.TypeCode; }

/* Puts new_node where old_node is (parent slot or list position). */
void MilGen_Replace(CILNode* old_node, CILNode* new_node);
/* Links the child as operand i of the parent. */
void MilGen_SetOperand(CILNode* parent, int i, CILNode* child);
/* Frees a detached CIL tree. */
void MilGen_FreeTree(CILNode* tree);
/* A new node of the code with a type. */
CILNode* MilGen_NewTyped(int32_t code, TypePair type);
/* The name text of a symbol ("" when it has none). */
const char* MilGen_SymbolName(const DictSymbol* s);

/* --- Walk state (one function at a time) -------------------------------- */
struct MilGenEdgeList {
    BBlockEdge* head;
};

struct MilGenWalkState {
    FunctionRecord* curFunc;
    BBlock* curBlock;
    BBlockEdge* pendingEdges;
    bool blockClosed;
    CILNode* labelHolder;
    BBlockEdge* trueExits;
    BBlockEdge* falseExits;
    BBlockEdge* breakAny;
    BBlockEdge* breakLoop;
    BBlockEdge* breakSwitch;
    BBlockEdge* continueEdges;
    BBlockEdge* sectionEnds;
    BBlockEdge* returnEdges;
    HashTable* entryBlocks;
    DictEntry* curEntry;
    bool inPrologue;
    /* walking the function's statements (not its prologue or epilogue lists) */
    bool inBodyStmts;
    CILNode* curLineHolder;
    CILNode* insertAfter;
    int32_t subcheckValue;
    bool markNextStmt;
    CILNode* heldLoopInfo;
    CILNode* heldIfInfo;
    CILNode* heldOptPragmas;
    CILNode* heldEnhPragmas;
    bool innerLoopDone;
    CILNode* loopInfoList;
    /* expression walk */
    bool takeOut;
    bool noTakeOut;
    CILNode* implicitDoItems;
    CILNode* insertInList;
    CILNode* currentDot;
};

extern MilGenWalkState MilGen_W;
/* Symbols that bound the current function's arrays (only when optimizing). */
extern HashTable* MilGen_FuncHash;

/* The function flag word's bits set by the walk. */
enum { FUNC_HAS_COMPLEX = 1u << 0, FUNC_NEEDS_ARRAY_RUNTIME = 1u << 1, FUNC_HAS_INT64 = 1u << 3 };
uint32_t& MilGen_FuncFlags(void);

/* --- Statement walk (cil_walk) ------------------------------------------- */
void MilGen_WalkFunction(CILNode* fncdf, FunctionRecord* f);
void MilGen_WalkStmt(CILNode* stmt);
void MilGen_WalkStmtList(CILNode* list);
void MilGen_WalkBlockList(CILNode* stmth);
void MilGen_WalkOpList(CILNode* oplst);
void MilGen_WalkSectionIL(CILNode* element);
CILNode* MilGen_IntConstNode(int32_t value);
/* The nearest enclosing STMTH's statement number, 0 when none. */
int32_t MilGen_StmtNumberAbove(const CILNode* n);

/* --- Expression walk (cil_walk_expr) -------------------------------------- */
CILNode* MilGen_WalkExpr(CILNode* n, bool valueUsed);
CILNode* MilGen_WalkCond(CILNode* n, bool top);
CILNode* MilGen_WalkCondExpr(CILNode* n, bool top);
void MilGen_AddCondExits(void);
CILNode* MilGen_WalkName(CILNode* n);
/* The identifier's effects; the node that stands in its place after them. */
CILNode* MilGen_WalkId(CILNode* n);
void MilGen_WalkArgList(CILNode* args);
/* The elements of an array or structure constructor, implied DOs included. */
void MilGen_WalkExprList(CILNode* list);
CILNode* MilGen_NegateCond(CILNode* n);
void MilGen_PushSideEffect(CILNode* n);
void MilGen_PopSideEffect(void);
void MilGen_DropSideEffects(void);
CILNode* MilGen_FlushSideEffects(void);
/* Takes one node out into a temporary; the temporary's reference stands in its place. */
CILNode* MilGen_TakeOut(CILNode* n);
void MilGen_ResetExprState(void);

/* --- Node conversion (cil_to_mil) ----------------------------------------- */
ILNode* MilGen_CilToMil(CILNode* tree, bool staticTree);
void MilGen_AppendStmt(CILNode* stmt, CILNode* replaced, BBlock* block);
void MilGen_AttachLabel(CILNode* labdf, BBlock* block);
bool MilGen_IsMinMaxShift(const DictSymbol* s);
bool MilGen_IsSqrt(const DictSymbol* s);
extern CILNode* MilGen_LastCilStmt;
extern ILNode* MilGen_LastMilStmt;
extern bool MilGen_Mapping;

/* --- Temporaries (cil_expand) --------------------------------------------- */
void MilGen_InitExpandList(void);
void MilGen_FreeExpandList(void);
CILNode* MilGen_NewTempFor(CILNode* node);
/* The arms of a conditional expression are lowered as statements of their
 * own; the temporaries of the statement that holds the expression stay taken
 * until the arms are done. */
void MilGen_EnterArms(const CILNode* owner);
void MilGen_LeaveArms(void);
void MilGen_AssignTemp(CILNode* tempRef);
CILNode* MilGen_MakeAssign(CILNode* target, CILNode* value);
bool MilGen_RecognizeDoLoop(CILNode* loop, void** outRecord);
CILNode* MilGen_OwnerStmtList(const CILNode* n);
/* The unsigned size type (4 bytes, 8 with mil_gen,mode64bit) and a constant of it. */
TypePair MilGen_SizeType(void);
CILNode* MilGen_SizeConstNode(uint32_t value);
/* An ID of the symbol, typed as the symbol. */
CILNode* MilGen_SymbolRef(DictSymbol* s);
/* A compiler-made automatic symbol of the current function. */
DictSymbol* MilGen_NewLocalSymbol(TypePair type, uint8_t boundary);
/* A compiler-made automatic of the size type that holds a length or size. */
DictSymbol* MilGen_NewLengthSymbol(void);
/* The symbol holding the run-time length of a string-valued node, or none. */
DictSymbol* MilGen_LengthSymbol(CILNode* node);
/* Allocates the temporary before the current statement and releases it after
 * (one release call for all temporaries of a statement); takes lengthRef. */
void MilGen_AutoAlloc(CILNode* tempRef, CILNode* lengthRef, CILNode* origNode);
CILNode* MilGen_MakeAllocCall(bool isAlloc, CILNode* tempRef, CILNode* lengthRef, DictSymbol* routine);
/* A runtime routine of the unit: the unit's own, or one made once per unit. */
DictSymbol* MilGen_RuntimeSymbol(const char* name);
void MilGen_ResetRuntimeSymbols(void);

/* --- Intrinsics (cil_sfunc) ------------------------------------------------ */
CILNode* MilGen_LowerSfunc(CILNode* n);
void MilGen_ResetSfuncState(void);
/* Gives the objects of an allocation or release call their access pointers. */
void MilGen_MarkAllocArgs(CILNode* args, bool isAutomatic, bool isAlloc);
/* One object argument of such a call. */
void MilGen_MarkAllocObject(CILNode* arg);

/* --- Conversions and overlaps (cil_conv) ----------------------------------- */
CILNode* MilGen_ConvertTo(TypePair type, CILNode* n);
CILNode* MilGen_PromoteOperand(CILNode* n);
CILNode* MilGen_ConvertOperand(const TypePair* type, CILNode* n, bool promote);
void MilGen_BalanceOperands(CILNode* comp);
CILNode* MilGen_WrapConv(TypePair type, CILNode* n);
bool MilGen_NeedsLongConv(CILNode* node, TypePair reference);
bool MilGen_NeedsFixedConv(TypePair node, TypePair reference);
bool MilGen_AssignOverlaps(CILNode* assign, bool complexMode);

/* --- Block builder and structured statements (cil_divide_bblock_node) ------ */
void MilGen_StartBlock(void);
void MilGen_CloseBlock(void);
void MilGen_FallThrough(void);
BBlockEdge* MilGen_NewPendingEdge(BBlock* source, int32_t kind);
BBlockEdge* MilGen_AppendEdges(BBlockEdge* list, BBlockEdge* more);
void MilGen_DivideLoop(CILNode* loop, CILNode* info, CILNode* pragmas);
void MilGen_DivideIf(CILNode* ifStmt, CILNode* heldInfo);
bool MilGen_IsGotoOnly(const CILNode* list);
void MilGen_DivideSwitch(CILNode* sw);
void MilGen_DivideSectionList(CILNode* seclist, CILNode* pending);
CILNode* MilGen_DivideCondExpr(CILNode* n, bool valueUsed);
CILNode* MilGen_SpillToTemp(CILNode* assign);

/* --- Labels (cil_label) ------------------------------------------------------ */
void MilGen_ResetLabelLists(void);
void MilGen_AddAddressLabel(const CILNode* labrf);
void MilGen_DefineLabel(BBlock* block, CILNode* labdf);
void MilGen_DefineSectionLabel(BBlock* block, int present);
void MilGen_AddGotoRef(BBlock* block, int32_t label);
void MilGen_AddCaseRef(BBlock* block, int32_t label);
void MilGen_AddSectionRef(BBlock* block, int32_t label);
void MilGen_AddComputedGoto(BBlock* block);
void MilGen_ResolveLabels(BBlock* epilogue);
extern int32_t MilGen_SectionLabelCounter;

/* --- Compound assignment and short circuit (cil_expand_node) ---------------- */
CILNode* MilGen_ExpandCompoundAssign(CILNode* n, bool valueUsed);
CILNode* MilGen_DivideShortCircuitValue(CILNode* n, bool valueUsed);
CILNode* MilGen_DivideShortCircuitCond(CILNode* n);
CILNode* MilGen_ArithResultNode(CILNode* a, CILNode* b);
bool MilGen_SameArithType(TypePair a, TypePair b);

/* --- Member access (cil_dot) ------------------------------------------------ */
CILNode* MilGen_LowerDot(CILNode* n);
DictSymbol* MilGen_FindMemberObject(DictSymbol* object, DictSymbol* typeMember);
bool MilGen_SameMemberType(const DictSymbol* a, const DictSymbol* b);
DictSymbol* MilGen_LvalueBaseSymbol(const CILNode* n);
bool MilGen_RefMayOverlap(const CILNode* ref, const DictSymbol* symbol, bool sameStart, bool otherFlag);

#endif
