/*
 * The C-source form of the IL: a function's LIL or MIL written as C in which
 * every node is a call of `_builtin_lil_make` or `_builtin_mil_make`.
 */
#ifndef BORVELKX_KXLILGEN_IL_MAKE_H
#define BORVELKX_KXLILGEN_IL_MAKE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MD/md_lil_fields.h"
#include "MDUMP/il_field_table.h"

/* Writes the current function to the file "<prefix>_<name>" in the working
 * directory; a file that cannot be created is reported on the error output
 * and the compilation goes on. */
void ILMake_WriteLil(const char* prefix);
void ILMake_WriteMil(const char* prefix);
void ILMake_WriteFunction(const char* prefix);

/* The tables of the form, which the reader shares. */
enum ILMakeValueForm { ILMAKE_NUMBER, ILMAKE_FLAG, ILMAKE_REGISTER, ILMAKE_PART };
struct ILMakeAttr {
    int32_t kind;
    const char* key;
    ILMakeValueForm form;
    ILFieldId field; /* where the node keeps it */
    bool mil; /* an attribute of the MIL form */
};
extern const ILMakeAttr ILMakeAttrTable[];
extern const size_t ILMakeAttrCount;

struct ILMakeRegister {
    const char* name; /* the second name is "KX_" and this one ("UNDEFINED" for 0) */
    int32_t number;
};
enum { ILMAKE_REGISTER_COUNT = 74 };
extern const ILMakeRegister ILMakeRegisterTable[ILMAKE_REGISTER_COUNT];

const char* ILMake_TypeName(int32_t attr_code);
const char* ILMake_RegisterName(int32_t reg_no);
const char* ILMake_RegisterPartName(int32_t part);
const char* ILMake_RefKindName(int32_t kind);

/* The reader: the node that a call of `_builtin_lil_make` or
 * `_builtin_mil_make` describes, or 0 when the node is no such call. */
struct ILNode;
ILNode* ILMake_BuildFromLilMakeCall(ILNode* node);
ILNode* ILMake_BuildFromMilMakeCall(ILNode* node);
/* Exchanges every call of `_builtin_mil_make` in the function's MIL for the
 * node it describes. */
struct FunctionRecord;
void ILMake_ReplaceMilMakeCalls(FunctionRecord* function);
/* A built node that is no statement, of a call standing as a statement, is
 * held for the argument that reads the call's hidden result variable. */
bool ILMake_IsStatementKind(int32_t kind);
bool ILMake_HoldResult(const ILNode* call, ILNode* built);
/* an optimizer temporary's copy of a written name, taken by the reader in
 * place of its statement (lowered as the name where the temporary is read) */
bool ILMake_TakeTempCopy(ILNode* stmt);
/* the start and the end of a function read back: the end extends its frame
 * past the written accesses to it */
void ILMake_BeginFunction(void);
/* whether the function read back writes its own precision switches (a
 * temporary bound to FPSCR): the generator then makes none of its own */
bool ILMake_FileSwitchesPrecision(void);
/* the start of reading a function back: the temporary counter is raised
 * past every number the function's written heads give a temporary
 * (LilTempNo in the LIL form, TempNo in the MIL form) */
void ILMake_BeginReadingFunction(const FunctionRecord* f, bool mil);
void ILMake_EndFunction(void);
ILNode* ILMake_ParseHead(const ILNode* arg, bool mil);
int32_t ILMake_KindByName(const char* name, size_t length);
int32_t ILMake_ParseBool(const char* value);
int32_t ILMake_ParseRegName(const char* value);
int32_t ILMake_ParseRegPart(const char* value);
int32_t ILMake_ParseRefKind(const char* value);
/* For each statement head of a block's MIL from `first` on, whether the
 * block may be cut before it when the LIL form is read back: not before
 * the first, not while the written stack movements before it add up to
 * other than none, not while a node built before it is taken by an
 * argument at or after it. */
std::vector<bool> ILMake_WrittenCutPoints(const ILNode* first);
/* What a statement of the C form read back weighs in the division into
 * scopes: the references and calls of the written function it describes
 * (its variables' names and LIL_CALL or CALL heads), not those of the
 * builtin calls that carry them. */
struct ILMakeWrittenWeight {
    int32_t refs = 0;
    int32_t calls = 0;
};
ILMakeWrittenWeight ILMake_WrittenWeightOf(const ILNode* tree);
/* whether the function calls the builtins of the C form being read back */
bool ILMake_IsWrittenFunction(const FunctionRecord* f);

#endif
