/*
 * The complex expansion: every complex value of a function's MIL becomes a pair
 * of floating values of its precision.  A complex variable becomes a structure
 * of two floating members (real part first); a complex expression becomes two
 * floating expressions, or, where a whole value is moved (structure copies,
 * structure-returning calls, arguments and returned values), one 8-, 16- or
 * 32-byte structure value.
 *
 * The expansion works statement by statement under a part context: with only
 * `IsReal` an expression is rewritten in place into its real part, with only
 * `IsImag` into its imaginary part, with both it becomes a pair whose real
 * version stays in the tree while the current pair table maps each real node
 * to its detached imaginary counterpart.
 */
#ifndef BORVELKX_COMPLEXEXPAND_COMPLEX_EXPAND_H
#define BORVELKX_COMPLEXEXPAND_COMPLEX_EXPAND_H

#include <cstdint>
#include <utility>
#include <vector>

#include "BackMain/bit_set.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/node_mgr.h"

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct Object;

/* --- Node fields the expansion reads and writes -------------------------- */
enum {
    CX_WORD_CALL_FLAGS = 3,     /* CALL: bit 0 IsOriginallyComplex */
    CX_WORD_LIB_CALL_FLAGS = 3, /* LIB_CALL: bit 2 LibIsOriginallyComplex */
    CX_WORD_COMP_RELATION = 3,  /* COMP, BIT_COMP, STR_COMP */
    CX_WORD_ARG_FLAGS = 3,      /* ARG */
    CX_WORD_INIT_BYTE_OFFSET = 2, CX_WORD_INIT_FIELD_LENGTH = 3,             /* INIT */
    CX_WORD_ARRAY_INIT_FIELD_LENGTH = 2, CX_WORD_ARRAY_INIT_BYTE_OFFSET = 3  /* ARRAY_INIT */
};
enum { CX_CALL_IS_ORIGINALLY_COMPLEX = 1u << 0, CX_LIB_IS_ORIGINALLY_COMPLEX = 1u << 2 };
enum { CX_ARG_IS_PASSED_BY_REF = 1u << 0, CX_ARG_IS_USED = 1u << 1 };
enum { CX_COMP_GT = 0, CX_COMP_LT = 1, CX_COMP_NE = 2, CX_COMP_EQ = 3, CX_COMP_GE = 4, CX_COMP_LE = 5 };

/* --- Expansion state --------------------------------------------------------- */
typedef std::vector<std::pair<ILNode*, ILNode*>> CxPairTable;

/* A part temporary of a complex temporary live across the scope's borders:
 * the 1-based positions of the scope entries (or exits) where the complex
 * temporary was live. */
struct CxBorderLiveness {
    Object* part;
    BitSet* positions;
};

struct CxState {
    bool is_real = false, is_imag = false;
    bool changed = false;
    bool hoist = false;
    bool in_initializer = false;
    ILNode* anchor = nullptr;         /* statement head of the statement being expanded */
    BBlock* block = nullptr;          /* current block; the division may move it */
    ILNode* continue_after = nullptr; /* statement the block walk resumes after */
    std::vector<CxPairTable> pairs;   /* the pair-table stack, top last */
    std::vector<ILNode*> hoist_queue;
    HashTable* temp_struct = nullptr; /* complex TEMP number -> structure variable */
    HashTable* part_temp = nullptr;   /* temporary key -> real part key; real key -> imaginary key */
    /* only while one scope of an optimized function is expanded */
    bool scope_borders = false;
    std::vector<CxBorderLiveness> entry_part_liveness, exit_part_liveness;
    int32_t dumping = 0;
};

extern CxState Cx;
extern MemSection* ComplexExpandMemSection;

/* The three runtime routine symbols made by the expansion, one per unit. */
extern DictSymbol* Cx_CpowSymbol;
extern DictSymbol* Cx_ComplexAbsSymbol;
extern DictSymbol* Cx_ComplexSqrtSymbol;

/* The data-flow references exist only while an optimized function's scope
 * is analysed; without them the expansion makes plain nodes. */
bool Cx_WithReferences(void);

[[noreturn]] void Cx_Error(const char* module, int line, const char* text);
#define CX_IL_ERROR(text) Cx_Error("ComplexExpand/il_change", __LINE__, (text))
#define CX_SPECIAL_ERROR(text) Cx_Error("ComplexExpand/special_node_change", __LINE__, (text))
#define CX_DICT_ERROR(text) Cx_Error("ComplexExpand/dict_change", __LINE__, (text))
#define CX_COALESCE_ERROR(text) Cx_Error("ComplexExpand/complex_coalesce", __LINE__, (text))

/* --- Types -------------------------------------------------------------------- */
bool Cx_IsComplex(const ILNode* node);
int32_t Cx_Precision(const ILNode* node);
int32_t ComplexExpand_ByteSize(int32_t precision);
int32_t Cx_PartSize(int32_t precision);
int32_t Cx_PartAttrCode(int32_t precision);
void ComplexExpand_ToPartType(ILNode* node);
void ComplexExpand_ToStructType(ILNode* node);

/* --- Tree helpers ------------------------------------------------------------- */
/* Puts the detached node neu where old stands (old becomes detached); gives back neu. */
ILNode* Cx_Replace(ILNode* old_node, ILNode* neu);
ILNode* Cx_Unary(int32_t kind, ILNode* a, const ILNode* type_of);
ILNode* Cx_Binary(int32_t kind, ILNode* a, ILNode* b, const ILNode* type_of);
ILNode* Cx_NewTempOfType(const ILNode* type_of);
ILNode* Cx_NewTempOfType(TypePair type);
ILNode* Cx_IdOf(DictSymbol* symbol);
ILNode* Cx_FloatZero(int32_t precision);
/* Inserts a statement before (or after) the statement being expanded. */
void Cx_InsertBefore(ILNode* statement);
void Cx_InsertAfter(ILNode* statement);
ILNode* Cx_CurrentStatement(void);
bool Cx_IsNameKind(int32_t kind);

/* --- Symbol splitting ----------------------------------------------------------- */
void ComplexExpand_FixSymbol(DictSymbol* symbol);
/* Forgets the initializers expanded in the unit before (its symbols are
 * gone) and whether a split of that unit changed anything. */
void ComplexExpand_ForgetExpandedInitializers(void);
/* Whether a split since then changed a symbol, an initializer or a member. */
bool ComplexExpand_SplitChangedSomething(void);
/* Whether a split could change the symbol: complex, an array with a
 * descriptor, an initial value, or members that could be any of these. */
bool ComplexExpand_SymbolMaySplit(const DictSymbol* s);
void ComplexExpand_FixSymbolsOfFunction(FunctionRecord* record, int32_t tree_mode);
void ComplexExpand_LayoutStruct(int32_t size, int32_t precision, DictSymbol* s, DictSymbol* r, DictSymbol* i);
DictSymbol* ComplexExpand_NewStructVariable(int32_t precision, DictSymbol** r, DictSymbol** i);
void ComplexExpand_DropComplexConsts(void);

/* --- Pair tables and hoisting --------------------------------------------------- */
void ComplexExpand_PushPairTable(void);
void ComplexExpand_PopPairTable(void);
void Cx_RecordPair(ILNode* real_node, ILNode* imag_node);
ILNode* Cx_TakeImag(ILNode* real_node); /* removes the entry; internal error when missing */
ILNode* Cx_PeekImag(ILNode* real_node);  /* the counterpart in the top table, or none */
ILNode* ComplexExpand_ClosePair(ILNode* node);
void ComplexExpand_QueueHoist(ILNode* node);
ILNode* ComplexExpand_FlushHoists(void);
ILNode* Cx_Hoist(ILNode* node); /* queue and flush one node */

/* --- Expansion ------------------------------------------------------------------ */
void ComplexExpand_ExpandStatement(ILNode* statement);
/* Inserts a statement before the one being expanded and expands it as a
 * statement of its own. */
void Cx_ExpandInserted(ILNode* statement);
ILNode* ComplexExpand_ExpandExpression(ILNode* node, bool* whole);
ILNode* Cx_Expr(ILNode* node, bool whole);
ILNode* Cx_ExprWith(ILNode* node, bool whole, bool is_real, bool is_imag);
ILNode* ComplexExpand_ExpandName(ILNode* node, bool whole);
ILNode* ComplexExpand_ExpandCondition(ILNode* node);
void ComplexExpand_ExpandArguments(ILNode* list);
/* Gives the result of a part-wanted complex value by the context: a real
 * version with a recorded imaginary one, or only one part. */
ILNode* Cx_PlacePair(ILNode* slot, ILNode* re, ILNode* im);

/* --- Names, temporaries and constants ------------------------------------------ */
ILNode* ComplexExpand_NewPartTemps(ILNode* node);
DictSymbol* ComplexExpand_TempStructSymbols(ILNode* temp, DictSymbol** r, DictSymbol** i);
ILNode* ComplexExpand_PartRefs(ILNode* slot, DictSymbol* s, DictSymbol* r, DictSymbol* i);
ILNode* ComplexExpand_CallToStructVariable(int32_t precision, ILNode* call);
ILNode* ComplexExpand_MaterializePair(int32_t precision, ILNode* node);
ILNode* ComplexExpand_ExpandInitializer(ILNode* tree);
bool ComplexExpand_TreeHasCall(const ILNode* tree);

/* --- Intrinsics ----------------------------------------------------------------- */
ILNode* ComplexExpand_LibCall(ILNode* call, int32_t precision, bool* whole);
ILNode* ComplexExpand_Pow(ILNode* pow, bool* whole);
bool ComplexExpand_PowIsSmallInt(const ILNode* pow, int32_t* n);
ILNode* ComplexExpand_PowToMul(ILNode* pow, int32_t n);
ILNode* ComplexExpand_AbsSquare(ILNode* pow, ILNode* abs);
ILNode* ComplexExpand_Abs(ILNode* abs);
ILNode* ComplexExpand_Sqrt(ILNode* sqrt, bool* whole);
DictSymbol* ComplexExpand_RoutineSymbol(const char* name);
bool ComplexExpand_IsPartIntrinsic(const DictSymbol* function);
bool ComplexExpand_LibCallInfo(const ILNode* node);
const char* Cx_CalleeName(const ILNode* call);

/* --- Multiplication and division ----------------------------------------------- */
ILNode* ComplexExpand_Mul(ILNode* mul);
ILNode* ComplexExpand_Div(ILNode* div);
ILNode* ComplexExpand_CombineProducts(ILNode* p, ILNode* q, bool p_negated, bool q_subtracted);

/* --- Memory coalescing ---------------------------------------------------------- */
bool ComplexExpand_CoalesceAssign(ILNode* statement);
ILNode* ComplexExpand_CoalesceElement(ILNode* element);
ILNode* ComplexExpand_NewPair(ILNode* temp);
bool ComplexExpand_IsPairableElement(const ILNode* node);
bool ComplexExpand_IsPairableTemp(const ILNode* node);

/* --- Driver --------------------------------------------------------------------- */
BBlock* ComplexExpand_ExpandBlock(BBlock* block);
/* Records that the part temporaries re and im of the complex temporary whole
 * inherit its liveness at the current scope's entries and exits. */
void ComplexExpand_NoteBorderLiveness(const Object* whole, Object* re, Object* im);
/* Recomputes the scope's live variables and adds the recorded part
 * temporaries to the live sets of their entries and exits. */
void ComplexExpand_PatchScopeLiveness(void);
/* Writes the function's blocks and their trees to the named dump file. */
void ComplexExpand_Dump(const char* name_format);

/* --- The phase's entries ---------------------------------------------------- */
void ComplexExpandInit(void);
/* What the unit's splits keep between its functions, forgotten: at the
 * start of every unit (and of a test's). */
void ComplexExpand_ResetUnit(void);
void ComplexExpandInitForFunc(void);
void ComplexExpand(void);
void ComplexExpandInScope(void);

#endif
