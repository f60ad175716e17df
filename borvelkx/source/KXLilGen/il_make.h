/*
 * The C-source form of the IL: a function's LIL or MIL written as C in which
 * every node is a call of `_builtin_lil_make` or `_builtin_mil_make`.
 */
#ifndef BORVELKX_KXLILGEN_IL_MAKE_H
#define BORVELKX_KXLILGEN_IL_MAKE_H

#include <cstddef>
#include <cstdint>

#include "MD/md_lil_fields.h"

/* Writes the current function to the file "<prefix>_<name>" in the working
 * directory; a file that cannot be created is skipped. */
void ILMake_WriteLil(const char* prefix);
void ILMake_WriteMil(const char* prefix);
void ILMake_WriteFunction(const char* prefix);

/* The tables of the form, which the reader shares. */
enum ILMakeValueForm { ILMAKE_NUMBER, ILMAKE_FLAG, ILMAKE_REGISTER, ILMAKE_PART };
struct ILMakeAttr {
    int32_t kind;
    const char* key;
    ILMakeValueForm form;
    LilField field;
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

#endif
