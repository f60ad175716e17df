/*
 * Tools of the parameter expansion: the builders of compiler symbols, ID
 * nodes, constants and statements, the symbol chains of the function being
 * expanded, and the compiler variables that hold values.  The type sizes and
 * the builders other phases share live below, in IL_Tree/ and Dict/.
 */
#ifndef BORVELKX_PARAMEXPAND_EXPAND_TOOLS_H
#define BORVELKX_PARAMEXPAND_EXPAND_TOOLS_H

#include <cstdint>

#include "Dict/dict_builders.h"
#include "IL_Tree/type_sizes.h"

struct ILNode;
struct DictSymbol;
struct Csym;
struct TypePair;

/* --- Expansion context ----------------------------------------------------- */
struct FunctionRecord;
struct BBlock;
struct EntryRecord;
void SetCurrentFunction(FunctionRecord* function);
FunctionRecord* GetCurrentFunction(void);
void SetCurrentStmtHead(ILNode* statement_head);
ILNode* GetCurrentStmtHead(void);

/* --- Symbols and ID nodes --------------------------------------------------- */
/* Symbol chains of the current function. */
enum {
    PE_CHAIN_NONE = 0, PE_CHAIN_STATIC = 1, PE_CHAIN_STATIC_INIT = 2, PE_CHAIN_EXTERN = 3, PE_CHAIN_AUTO = 4,
    PE_CHAIN_TYPE = 5, PE_CHAIN_LABEL = 6, PE_CHAIN_TOTAL_DEF_PARAM = 7
};
/* Node sections of the builders. */
enum { PE_SECTION_FUNCTION = 0, PE_SECTION_STATIC = 1 };

DictSymbol* PE_NewCompilerSymbol(int32_t storage_class, int32_t chain);
ILNode* PE_MakeCompilerVariable(int32_t storage_class, int32_t chain, int32_t section);
DictSymbol* PE_NewPointerSymbol(int32_t storage_class, int32_t chain);
DictSymbol* PE_VoidSymbol(void);
/* Forgets the void symbol made for an earlier function: the next
 * PE_VoidSymbol makes the current function's own. */
void PE_ForgetVoidSymbol(void);
ILNode* PE_MakeRoutineId(const char* name);
ILNode* PE_MakeIdOfSymbol(DictSymbol* symbol);
ILNode* PE_MakeSymbolCopy(const DictSymbol* symbol, int32_t chain);
void PE_SetIdType(const ILNode* node, ILNode* id);
DictSymbol* PE_SymbolOfName(const ILNode* node);
/* The same, or null for a node without symbol (an optimized temporary's OPT_ID). */
DictSymbol* PE_FindSymbolOfName(const ILNode* node);
ILNode* PE_LengthSymbolIdOf(const ILNode* name);
void PE_AddSymbolToChain(DictSymbol* symbol, int32_t chain);
void PE_PutSymbolOnChain(DictSymbol* symbol, int32_t chain);
int32_t PE_RemoveSymbolFromChain(DictSymbol* symbol, int32_t chain);
void PE_SetStorageClassDeep(DictSymbol* symbol);

/* --- Constants ---------------------------------------------------------------- */
ILNode* PE_MakeIntConst(int32_t code, int64_t value);
ILNode* PE_MakeFloatConst(int32_t code, uint32_t low, uint32_t high);
Csym* PE_FindFloatConst(int32_t code, const unsigned char* value);
ILNode* PE_MakeDataConst(int32_t code, int32_t size);
void PE_RegisterConstSymbol(Csym* constant);

/* --- Statements --------------------------------------------------------------- */
ILNode* PE_MakeAssign(ILNode* target, ILNode* source);
void PE_InsertBeforeCurrent(ILNode* statement);
void PE_InsertAssign(ILNode* target, ILNode* source);
void PE_InsertPrologAssign(ILNode* target, ILNode* source, BBlock* block);
void PE_MakeIndirectAssign(ILNode* target, ILNode* pointer_id, BBlock* block);
BBlock* PE_FuncPrologBlock(void);
BBlock* PE_EntryPrologBlock(const EntryRecord* entry);

/* --- Dummy arguments ---------------------------------------------------------- */
DictSymbol* PE_MakeDummyArgBase(DictSymbol* symbol, BBlock* block);
DictSymbol* PE_MakePointerParamForCopy(DictSymbol* symbol, BBlock* block);

/* --- Miscellaneous ------------------------------------------------------------ */
const char* PE_NumberedName(const char* prefix, int32_t n);
int32_t PE_NameInList(const char* text, const char* const* list);
bool PE_HasAddress(const ILNode* node);
/* Puts by (detached first) in node's place; node is left detached. */
void PE_TakePlaceOf(ILNode* node, ILNode* by);
/* The call's argument list, an empty one made first when it has none. */
ILNode* PE_CallArgList(ILNode* call);
void PE_InsertConvForInt8(ILNode* parent, ILNode* operand);
bool PE_IsNameKind(int32_t kind);

#endif
