/*
 * The IL of a function written as C source: every node a call of the
 * builtin `_builtin_lil_make` (or `_builtin_mil_make`), whose first argument
 * is a string with the node's kind, type and attributes ("LIL_TEMP,si4,
 * LilTempNo=3,...") and whose further arguments are its operands: nested
 * calls, C literals for constants, C names for variables.  The file names
 * the builtin through a macro it defines itself, so that it can be compiled
 * again and read back during LIL generation.  With `il_make_dump` off the
 * LIL is written as a plain indented tree in the same words instead.
 *
 * The attributes of each kind are one table of (kind, key, value form,
 * field), the same fields that the LIL dump reads.
 */
#include "KXLilGen/il_make.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "Storage/toc_support.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

struct Writer {
    FILE* f = nullptr;
    bool mil = false;
    bool c_form = true;
    int32_t depth = 1;
    /* the variables the body names, in the order it first names them, so
     * that the C form can declare them */
    std::vector<const DictSymbol*> named;
    /* a local variable whose name an earlier variable of the file has (the
     * narrowed copy of a parameter keeps the parameter's name): the name it
     * is written and declared under */
    std::vector<std::pair<const DictSymbol*, std::string>> renamed;
    /* a member's name as the file defines it (the variable it belongs to, or
     * _null), known from a first walk of the body */
    std::vector<std::pair<const DictSymbol*, std::string>> member_names;
} w;

void NoteName(const DictSymbol* s);

/* the name a local variable of the body is written under, when it is renamed */
const std::string* RenamedName(const DictSymbol* s)
{
    for (const auto& r : w.renamed)
        if (r.first == s)
            return &r.second;
    return nullptr;
}

const char* Macro() { return w.mil ? "mil_make" : "lil_make"; }

void Indent()
{
    for (int32_t i = 0; i < w.depth; ++i)
        std::fputc('\t', w.f);
}

void OpenNode()
{
    std::fputc('\n', w.f);
    Indent();
    if (w.c_form)
        std::fprintf(w.f, "%s(", Macro());
    else
        std::fputs("+ ", w.f);
    ++w.depth;
}

void CloseNode()
{
    if (w.c_form)
        std::fputc(')', w.f);
    --w.depth;
}

void Comma() { std::fputc(',', w.f); }

void NullOperand()
{
    std::fputc('\n', w.f);
    Indent();
    std::fputs("\"NULL\"", w.f);
}

} // namespace

/* ---- the tables of the form ----------------------------------------------------- */

const char* ILMake_TypeName(int32_t code)
{
    static const char* const names[] = {"void", "si1", "ui1",    "si2",    "ui2",  "si4",  "ui4",  "ptr",
                                        "si8",  "f4",  "f8",     nullptr,  nullptr, nullptr, nullptr, "string",
                                        "struct", nullptr, "ui8", "fix2", "fix4", "acc4", "acc8", "other"};
    return code >= 0 && code < 24 && names[code] ? names[code] : "Attribute=ERROR";
}

static const char* CTypeName(int32_t code)
{
    static const char* const names[] = {"void", "char", "unsigned char", "short", "unsigned short", "int",
                                        "unsigned int", "char *", "long long", "float", "double", nullptr,
                                        nullptr, nullptr, nullptr, "", "struct _table", nullptr,
                                        "unsigned long long", "fixed", "long fixed", "accum", "long accum", ""};
    return code >= 0 && code < 24 && names[code] ? names[code] : "Attribute=ERROR";
}

const ILMakeRegister ILMakeRegisterTable[ILMAKE_REGISTER_COUNT] = {
    {"UN", 0},     {"R0", 1},     {"R2", 3},     {"R3", 4},     {"R4", 5},     {"R5", 6},     {"R6", 7},
    {"R7", 8},     {"R8", 9},     {"R9", 10},    {"R10", 11},   {"R11", 12},   {"R12", 13},   {"R13", 14},
    {"R14", 15},   {"R15", 16},   {"R1", 2},     {"FR0", 68},   {"FR2", 70},   {"FR3", 71},   {"FR4", 72},
    {"FR5", 73},   {"FR6", 74},   {"FR7", 75},   {"FR8", 76},   {"FR9", 77},   {"FR10", 78},  {"FR11", 79},
    {"FR12", 80},  {"FR13", 81},  {"FR14", 82},  {"FR15", 83},  {"FR1", 69},   {"DR0", 60},   {"DR2", 61},
    {"DR4", 62},   {"DR6", 63},   {"DR8", 64},   {"DR10", 65},  {"DR12", 66},  {"DR14", 67},  {"SR_T", 17},
    {"SR_S", 98},  {"SR_RC", 99}, {"SR", 18},    {"MACH", 19},  {"MACL", 20},  {"PR", 21},    {"FPSCR", 22},
    {"FPUL", 23},  {"XMTRX", 52}, {"PC", 53},    {"SSR", 54},   {"SPC", 55},   {"GBR", 56},   {"VBR", 57},
    {"SGR", 58},   {"DBR", 59},   {"SP", 16},    {"X0", 84},    {"X1", 85},    {"Y0", 86},    {"Y1", 87},
    {"M0", 90},    {"M1", 91},    {"A0G", 96},   {"A1G", 97},   {"A0", 88},    {"A1", 89},    {"DSR", 92},
    {"MOD", 93},   {"RS", 94},    {"RE", 95},    {"TBR", 101},
};

const char* ILMake_RegisterName(int32_t reg)
{
    for (const ILMakeRegister& r : ILMakeRegisterTable)
        if (r.number == reg)
            return r.name;
    return "ERROR";
}

const char* ILMake_RegisterPartName(int32_t part)
{
    switch (part) {
    case 0: return "REG_LEFT";
    case 1: return "REG_RIGHT";
    case 2: return "REG_EXT_1";
    case 4: return "REG_WHOLE";
    default: return "ERROR";
    }
}

const char* ILMake_RefKindName(int32_t kind)
{
    static const char* const names[] = {"UNKNOWN_REF", "DEFINE", "USE", "DEFINE_AND_USE", "ADDRESS_REF"};
    return kind >= 0 && kind <= 4 ? names[kind] : "ERROR";
}

/* The attribute fields of the LIL and MIL kinds, in the order written. */
const ILMakeAttr ILMakeAttrTable[] = {
    {IL_BASE_ADDRESS, "BaseAddressRequiredRegPart", ILMAKE_PART, FLD_BaseAddressRequiredRegPart, false},
    {IL_BASE_ADDRESS, "BaseAddressRequiredRegNo", ILMAKE_REGISTER, FLD_BaseAddressRequiredRegNo, false},
    {IL_LIL_CONST, "LilConstRequiredRegPart", ILMAKE_PART, FLD_LilConstRequiredRegPart, false},
    {IL_LIL_CONST, "LilConstRequiredRegNo", ILMAKE_REGISTER, FLD_LilConstRequiredRegNo, false},
    {IL_LIL_CONST, "LilConstIsOffsetFromSP", ILMAKE_FLAG, FLD_LilConstIsOffsetFromSP, false},
    {IL_LIL_CONST, "LilConstAddressPart", ILMAKE_NUMBER, FLD_LilConstAddressPart, false},
    {IL_LIL_CONST, "LilConstIsOffsetFromGBR", ILMAKE_FLAG, FLD_LilConstIsOffsetFromGBR, false},
    {IL_LIL_CONST, "LilConstIsGBRNoNameSymbol", ILMAKE_FLAG, FLD_LilConstIsGBRNoNameSymbol, false},
    {IL_LIL_ID, "LilIdRequiredRegNo", ILMAKE_REGISTER, FLD_LilIdRequiredRegNo, false},
    {IL_LIL_ID, "LilIdRequiredRegPart", ILMAKE_PART, FLD_LilIdRequiredRegPart, false},
    {IL_LIL_TEMP, "LilTempNo", ILMAKE_NUMBER, FLD_LilTempNo, false},
    {IL_LIL_TEMP, "LilTempRequiredRegPart", ILMAKE_PART, FLD_LilTempRequiredRegPart, false},
    {IL_LIL_TEMP, "LilTempRequiredRegNo", ILMAKE_REGISTER, FLD_LilTempRequiredRegNo, false},
    {IL_LIL_TEMP, "IsLastRef", ILMAKE_FLAG, FLD_IsLastRef, false},
    {IL_REG, "RegPart", ILMAKE_PART, FLD_RegPart, false},
    {IL_REG, "RegNo", ILMAKE_REGISTER, FLD_RegNo, false},
    {IL_IMMEDIATE, "ImmediateValue", ILMAKE_NUMBER, FLD_ImmediateValueLow, false},
    {IL_IMMEDIATE, "ImmediateIsOffsetFromSP", ILMAKE_FLAG, FLD_ImmediateIsOffsetFromSP, false},
    {IL_IMMEDIATE, "KindOfImmediate", ILMAKE_NUMBER, FLD_KindOfImmediate, false},
    {IL_IMMEDIATE, "FieldSelector", ILMAKE_NUMBER, FLD_FieldSelector, false},
    {IL_IMMEDIATE, "NeedRevise", ILMAKE_NUMBER, FLD_NeedRevise, false},
    {IL_BRANCH_ENTRY, "BranchEntryLabelNo", ILMAKE_NUMBER, FLD_BranchEntryLabelNo, false},
    {IL_BRANCH_ENTRY, "BranchEntryValue", ILMAKE_NUMBER, FLD_BranchEntryValue, false},
    {IL_BRANCH_ENTRY_LIST, "BreakLabelNo", ILMAKE_NUMBER, FLD_BreakLabelNo, false},
    {IL_ARG_REG_LIST, "DynamicStackSize", ILMAKE_NUMBER, FLD_DynamicStackSize, false},
    {IL_ARG_REG, "ArgRegIsUsed", ILMAKE_FLAG, FLD_ArgRegIsUsed, false},
    {IL_ARG_REG, "ArgRegIsDefd", ILMAKE_FLAG, FLD_ArgRegIsDefd, false},
    {IL_COMBINE, "CombineType", ILMAKE_NUMBER, FLD_CombineType, false},
    {IL_COMBINE, "IsRegSaveRestoreCode", ILMAKE_FLAG, FLD_IsRegSaveRestoreCode, false},
    {IL_MACHINE_CALL, "IsBuiltinAsm", ILMAKE_FLAG, FLD_IsBuiltinAsm, false},
    {IL_MACHINE_CALL, "IsInline", ILMAKE_FLAG, FLD_IsInline, false},
    {IL_MACHINE_CALL, "IsTailCall", ILMAKE_FLAG, FLD_IsTailCall, false},
    {IL_MACHINE_CALL, "AsmSeekOffset", ILMAKE_NUMBER, FLD_AsmSeekOffset, false},
    {IL_MACHINE_CALL, "AsmSize", ILMAKE_NUMBER, FLD_AsmSize, false},
    {IL_MACHINE_CALL, "TrapNumber", ILMAKE_NUMBER, FLD_TrapNumber, false},
    {IL_MACHINE_CALL, "IsSrJsr", ILMAKE_FLAG, FLD_IsSrJsr, false},
    {IL_LOAD, "LoadByteSize", ILMAKE_NUMBER, FLD_LoadByteSize, false},
    {IL_LOAD, "IsSignExtended", ILMAKE_FLAG, FLD_IsSignExtended, false},
    {IL_LOAD, "LoadIsDisp12", ILMAKE_FLAG, FLD_LoadIsDisp12, false},
    {IL_LOAD, "LoadIsRegSaveRestoreCode", ILMAKE_FLAG, FLD_LoadIsRegSaveRestoreCode, false},
    {IL_LOAD, "LoadType", ILMAKE_NUMBER, FLD_LoadType, false},
    {IL_LOAD, "LoadIsBankReg", ILMAKE_FLAG, FLD_LoadIsBankReg, false},
    {IL_LOAD, "LoadIsUnaligned", ILMAKE_FLAG, FLD_LoadIsUnaligned, false},
    {IL_STORE, "StoreByteSize", ILMAKE_NUMBER, FLD_StoreByteSize, false},
    {IL_STORE, "StoreIsDisp12", ILMAKE_FLAG, FLD_StoreIsDisp12, false},
    {IL_STORE, "StoreIsRegSaveRestoreCode", ILMAKE_FLAG, FLD_StoreIsRegSaveRestoreCode, false},
    {IL_STORE, "IsPoststore", ILMAKE_FLAG, FLD_IsPoststore, false},
    {IL_STORE, "StoreCompleter", ILMAKE_NUMBER, FLD_StoreCompleter, false},
    {IL_STORE, "CacheHint", ILMAKE_NUMBER, FLD_CacheHint, false},
    {IL_PREFETCH, "PrefetchIsForInstruction", ILMAKE_FLAG, FLD_PrefetchIsForInstruction, false},
    {IL_INT_ADD, "IntAddStackSize", ILMAKE_NUMBER, FLD_IntAddStackSize, false},
    {IL_INT_COMP, "IntCompIsLogical", ILMAKE_FLAG, FLD_IntCompIsLogical, false},
    {IL_INT_COMP, "IntCompType", ILMAKE_NUMBER, FLD_IntCompCondition, false},
    {IL_FLOAT_CONVERT, "ConvertFormat", ILMAKE_NUMBER, FLD_ConvertFormat, false},
    {IL_FLOAT_COMP, "FloatCompType", ILMAKE_NUMBER, FLD_FloatCondition, false},
    {IL_CONDITIONAL, "IsBranchFalse", ILMAKE_FLAG, FLD_IsBranchFalse, false},
    {IL_CONDITIONAL, "CompCondition", ILMAKE_NUMBER, FLD_CompCondition, false},
    {IL_CONDITIONAL, "CountCondition", ILMAKE_NUMBER, FLD_CountCondition, false},
    {IL_CONDITIONAL, "Prediction", ILMAKE_NUMBER, FLD_Prediction, false},
    {IL_CONDITIONAL, "DcType", ILMAKE_NUMBER, FLD_DcType, false},
    {IL_SIGN_EXTEND, "SourceByteSize", ILMAKE_NUMBER, FLD_SourceByteSize, false},
    {IL_RIGHT_SHIFT, "RightShiftIsLogical", ILMAKE_FLAG, FLD_RightShiftIsLogical, false},
    {IL_LEFT_SHIFT, "LeftShiftIsLogical", ILMAKE_FLAG, FLD_LeftShiftIsLogical, false},
    {IL_MEM_DIRECT, "MemDirectValue", ILMAKE_NUMBER, FLD_MemDirectValue, false},
    {IL_MEM_DIRECT, "MemDirectCode", ILMAKE_NUMBER, FLD_MemDirectCode, false},
    {IL_LIL_DSP, "LilDspCode", ILMAKE_NUMBER, FLD_LilDspCode, false},
    {IL_LIL_DSP, "LilDspByteSize", ILMAKE_NUMBER, FLD_LilDspByteSize, false},
    {IL_LIL_DSP, "LilDspIsRegSaveRestoreCode", ILMAKE_FLAG, FLD_LilDspIsRegSaveRestoreCode, false},
    {IL_DSP_REPEAT, "DspRepeatStartLabelNo", ILMAKE_NUMBER, FLD_DspRepeatStartLabelNo, false},
    {IL_DSP_REPEAT, "DspRepeatEndLabelNo", ILMAKE_NUMBER, FLD_DspRepeatEndLabelNo, false},
    {IL_LIL_MEM, "LilMemByteSize", ILMAKE_NUMBER, FLD_LilMemByteSize, false},
    {IL_BIT_OP, "BitOpCode", ILMAKE_NUMBER, FLD_BitOpCode, false},
    {IL_CLIP, "ClipByteSize", ILMAKE_NUMBER, FLD_ClipByteSize, false},
    {IL_CLIP, "ClipIsLogical", ILMAKE_FLAG, FLD_ClipIsLogical, false},
    {IL_INT_MPY, "IntMpyTargetIsReg", ILMAKE_FLAG, FLD_IntMpyTargetIsReg, false},
    {IL_INT_DIV, "IntDivIsLogical", ILMAKE_FLAG, FLD_IntDivIsLogical, false},
    {IL_SPECIAL_COPY, "SpecialCopySize", ILMAKE_NUMBER, FLD_SpecialCopySize, false},
    {IL_SPECIAL_COPY, "SpecialCopyInvertsResult", ILMAKE_FLAG, FLD_SpecialCopyInvertsResult, false},
    {IL_BITFIELD_GET, "BitfieldGetBitPosition", ILMAKE_NUMBER, FLD_BitfieldGetBitPosition, false},
    {IL_BITFIELD_GET, "BitfieldGetBitLength", ILMAKE_NUMBER, FLD_BitfieldGetBitLength, false},
    {IL_MACHINE_CODE, "MachineCodeOpCode", ILMAKE_NUMBER, FLD_MachineCodeOpCode, false},
    /* MIL */
    {IL_ARG, "IsPassedByRef", ILMAKE_FLAG, FLD_IsPassedByRef, true},
    {IL_ARG, "IsUsed", ILMAKE_FLAG, FLD_IsUsed, true},
    {IL_ARG, "IsDefd", ILMAKE_FLAG, FLD_IsDefd, true},
    {IL_ARG, "Location", ILMAKE_NUMBER, FLD_Location, true},
    {IL_ARG, "ArgRegNo", ILMAKE_REGISTER, FLD_ArgRegNo, true},
    {IL_ARG_LIST, "ArgListStackSize", ILMAKE_NUMBER, FLD_ArgListStackSize, true},
    {IL_BYTE_INDEX, "ByteIndexBoundary", ILMAKE_NUMBER, FLD_ByteIndexBoundary, true},
    {IL_BYTE_INDEX, "ByteIndexByteOffset", ILMAKE_NUMBER, FLD_ByteIndexByteOffset, true},
    {IL_CALL, "CallIsVariableArg", ILMAKE_FLAG, FLD_CallIsVariableArg, true},
    {IL_CALL, "CallIsEllipsisNotation", ILMAKE_FLAG, FLD_CallIsEllipsisNotation, true},
    {IL_CALL, "CallIsBuiltinAsm", ILMAKE_FLAG, FLD_CallIsBuiltinAsm, true},
    {IL_CALL, "CallIsInline", ILMAKE_FLAG, FLD_CallIsInline, true},
    {IL_CALL, "CallArgNumber", ILMAKE_NUMBER, FLD_CallArgNumber, true},
    {IL_CALL, "CallAsmSeekOffset", ILMAKE_NUMBER, FLD_CallAsmSeekOffset, true},
    {IL_CALL, "CallAsmSize", ILMAKE_NUMBER, FLD_CallAsmSize, true},
    {IL_CASE_LABEL, "CaseLabelNo", ILMAKE_NUMBER, FLD_CaseLabelNo, true},
    {IL_CASE_LIST, "NumOfLabels", ILMAKE_NUMBER, FLD_NumOfLabels, true},
    {IL_CASE_LIST, "DefaultLabelNo", ILMAKE_NUMBER, FLD_DefaultLabelNo, true},
    {IL_CASE_LIST, "MaxValue", ILMAKE_NUMBER, FLD_MaxValue, true},
    {IL_CASE_LIST, "MinValue", ILMAKE_NUMBER, FLD_MinValue, true},
    {IL_COMP, "Condition", ILMAKE_NUMBER, FLD_Condition, true},
    {IL_DSP, "DspCode", ILMAKE_NUMBER, FLD_DspCode, true},
    {IL_DSP, "DspByteSize", ILMAKE_NUMBER, FLD_DspByteSize, true},
    {IL_DSP, "DspCondition", ILMAKE_NUMBER, FLD_CompCode, true},
    {IL_INDIRECT, "IndirectBoundary", ILMAKE_NUMBER, FLD_IndirectBoundary, true},
    {IL_INDIRECT, "IndirectByteOffset", ILMAKE_NUMBER, FLD_indirectByteOffset, true},
    {IL_STR_ASSIGN, "StrAssignBoundary", ILMAKE_NUMBER, FLD_StrAssignBoundary, true},
    {IL_TEMP, "TempNo", ILMAKE_NUMBER, FLD_TempNo, true},
};
const size_t ILMakeAttrCount = sizeof ILMakeAttrTable / sizeof ILMakeAttrTable[0];

/* ---- symbols, constants and heads ----------------------------------------------- */

static int32_t SymbolAttrCode(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return ATTR_STRUCTURE;
    const int32_t kind = Sym_Type(s);
    const uint32_t size = (s->Attribute >> 20) & 0xFF;
    if ((kind == 8 && size != 2 && size != 4) || (kind == 9 && size != 4 && size != 8) || kind < 0 || kind > 9)
        return ATTR_OTHER;
    return Attr_ToAttrCode(kind, s->Attribute);
}

/* The name a symbol is written under: its renaming, `_null` for none, else
 * its own. */
static std::string SymbolName(const DictSymbol* s)
{
    if (const std::string* renamed = RenamedName(s))
        return *renamed;
    if (!s || !s->Ident)
        return "_null";
    return std::string(s->Ident->text, s->Ident->length > 0 ? (size_t)s->Ident->length : 0);
}

static void WriteSymbolName(const DictSymbol* s)
{
    const std::string name = SymbolName(s);
    std::fwrite(name.data(), 1, name.size(), w.f);
}

static void WriteSymbolComment(const DictSymbol* s)
{
    static const char* const kinds[] = {"DSY_FUNCTION",  "DSY_ENTRY",       "DSY_OBJECT",
                                        "DSY_PARAMETER", "DSY_FUNC_RETURN", "DSY_LABEL",
                                        "DSY_TYPE_MEMBER", "DSY_DEFINED",   "DSY_NAMELIST"};
    static const char* const classes[] = {"DSY_EXTERN_DEF", "DSY_EXTERN_DECL", "DSY_FORMAL_EXTERN", "DSY_STATIC",
                                          "DSY_AUTO",       "DSY_REGISTER",    "DSY_COMMON_DEF"};
    const int32_t kind = Sym_Kind(s), klass = Sym_Class(s);
    std::fprintf(w.f, "%s,Kind=%s,Class=%s", ILMake_TypeName(SymbolAttrCode(s)),
                 kind >= 0 && kind <= 8 ? kinds[kind] : "ERROR", klass >= 0 && klass <= 6 ? classes[klass] : "ERROR");
}

static void WriteIdentifier(const DictSymbol* s)
{
    NoteName(s);
    std::fputc('\n', w.f);
    Indent();
    if (!w.c_form)
        std::fputs("+ ", w.f);
    WriteSymbolName(s);
    std::fputs(" /* ", w.f);
    WriteSymbolComment(s);
    std::fputs(" */", w.f);
}

/* Does the text read back as v, rounded to nearest and rounded toward zero
 * (kxc's default) alike? */
static bool ReadsBackAs(const char* text, double v, bool single)
{
    const int saved = std::fegetround();
    bool same = true;
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        std::fesetround(mode);
        same = same && (single ? std::strtof(text, nullptr) == (float)v : std::strtod(text, nullptr) == v);
    }
    std::fesetround(saved);
    return same;
}

/* A floating value as a C literal that reads back as the same value however
 * the reading compilation rounds: with ten decimals where that does, else in
 * the exponent form with the digits a float or a double needs (9 or 17, the
 * most kxc reads), the last one raised where the nearest text lies below
 * the value, so that a reading toward zero does not fall one step short.
 * Ten decimals alone make 1e-20 a zero and 0.1f another float. */
static std::string FloatingText(double v, bool single)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", v);
    if (ReadsBackAs(text, v, single))
        return text;
    const int digits = single ? 9 : 17;
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    if (ReadsBackAs(text, v, single))
        return text;
    /* one unit of the last digit further from zero */
    char* e = std::strchr(text, 'e');
    const long double unit = std::pow(10.0L, std::strtol(e + 1, nullptr, 10) - (digits - 1));
    const long double raised = std::strtold(text, nullptr) + (v < 0 ? -unit : unit);
    char up[64];
    std::snprintf(up, sizeof up, "%.*Le", digits - 1, raised);
    return ReadsBackAs(up, v, single) ? up : text;
}

static void WriteConstValue(const Csym* c)
{
    const int32_t type = Csym_Type(c);
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    const int32_t code = type >= 1 && type <= 9 ? Csym_AttrCode(c) : 0;
    FILE* f = w.f;
    switch (code) {
    case 1: std::fprintf(f, "%d /* (0x%02x) si1 */", (int8_t)low, (uint32_t)(int32_t)(int8_t)low); break;
    case 2: std::fprintf(f, "%u /* (0x%02x) ui1 */", low & 0xFF, low & 0xFF); break;
    case 3: std::fprintf(f, "%d /* (0x%04x) si2 */", (int16_t)low, (uint32_t)(int32_t)(int16_t)low); break;
    case 4: std::fprintf(f, "%u /* (0x%04x) ui2 */", low & 0xFFFF, low & 0xFFFF); break;
    case 5: std::fprintf(f, "%d /* (0x%08x) si4 */", (int32_t)low, low); break;
    case 6: std::fprintf(f, "%u /* (0x%08x) ui4 */", low, low); break;
    case 8:
        std::fprintf(f, "%lld /* (0x%08x_%08x) si8 */", (long long)((uint64_t)high << 32 | low), high, low);
        break;
    case 18:
        std::fprintf(f, "%llu /* (0x%08x_%08x) ui8 */", (unsigned long long)((uint64_t)high << 32 | low), high, low);
        break;
    case 9: {
        float v;
        std::memcpy(&v, &low, 4);
        std::fprintf(f, "%sf /* (0x%08x) f4 */", FloatingText(v, true).c_str(), low);
        break;
    }
    case 10: {
        const uint64_t bits = (uint64_t)high << 32 | low;
        double v;
        std::memcpy(&v, &bits, 8);
        std::fprintf(f, "%s /* (0x%08x_%08x) f8 */", FloatingText(v, false).c_str(), high, low);
        break;
    }
    case 15: {
        int32_t n = 0;
        while (n < c->ByteSize && c->ConstValue[n])
            ++n;
        /* escaped, so that a quote, a backslash or a line break reads back
         * as the same characters; other control characters go as three
         * octal digits, which no following digit can extend */
        std::fputc('"', f);
        for (int32_t i = 0; i < n; ++i) {
            const unsigned char ch = (unsigned char)c->ConstValue[i];
            if (ch == '"' || ch == '\\')
                std::fprintf(f, "\\%c", ch);
            else if (ch == '\n')
                std::fputs("\\n", f);
            else if (ch < 0x20 || ch == 0x7F)
                std::fprintf(f, "\\%03o", ch);
            else
                std::fputc(ch, f);
        }
        std::fputs("\" /* string */", f);
        break;
    }
    case 19: std::fprintf(f, "0x%04x /* fix2 */", low & 0xFFFF); break;
    case 20: std::fprintf(f, "0x%08x /* fix4 */", low); break;
    case 21: std::fprintf(f, "0x%08x /* acc4 */", low); break;
    case 22: std::fprintf(f, "0x%08x%08x /* acc8 */", high, low); break;
    default: break;
    }
}

/* The string constant whose place in the unit's string section an address
 * constant names, if any: the reading file holds the string itself, which
 * its own compilation places in its own section. */
static const Csym* StringAt(const Csym* c)
{
    if (!c || !c->BaseSymbol || !Dict_CurrentUnit || Csym_Kind(c) != CSYM_CONST_VALUE)
        return nullptr;
    for (const Csym* k = Dict_CurrentUnit->string_csym_chain; k; k = k->Next)
        if (Csym_AttrCode(k) == ATTR_STRING && Toc_GetSymbol(k) == c->BaseSymbol &&
            k->Location == (int32_t)Csym_Low(c))
            return k;
    return nullptr;
}

static void WriteConstant(const Csym* c)
{
    std::fputc('\n', w.f);
    Indent();
    if (!w.c_form)
        std::fputs("+ ", w.f);
    if (const Csym* text = w.c_form ? StringAt(c) : nullptr) {
        WriteConstValue(text);
        return;
    }
    if (c)
        WriteConstValue(c);
    if (c && c->BaseSymbol) {
        Comma();
        WriteIdentifier(c->BaseSymbol);
    }
}

static void WriteAttrs(const ILNode* n)
{
    const int32_t kind = IL_Kind(n);
    for (size_t i = 0; i < ILMakeAttrCount; ++i) {
        const ILMakeAttr& a = ILMakeAttrTable[i];
        if (a.kind != kind || a.mil != w.mil)
            continue;
        int32_t v = ILField_Value(n, a.field);
        if (a.field == FLD_NeedRevise)
            v = LIL_ImmediateReviseMark(n);
        std::fprintf(w.f, ",%s=", a.key);
        switch (a.form) {
        case ILMAKE_FLAG: std::fputs(v ? "TRUE" : "FALSE", w.f); break;
        case ILMAKE_REGISTER: std::fputs(ILMake_RegisterName(v), w.f); break;
        case ILMAKE_PART: std::fputs(ILMake_RegisterPartName(v), w.f); break;
        default: std::fprintf(w.f, "%d", v); break;
        }
    }
    if (kind == IL_LIL_OPT_TEMP && !w.mil) {
        /* an optimizer temporary keeps its number and register in its
         * reference record: written with the keys of a LIL_TEMP, so that
         * every occurrence reads back as the same temporary (without the
         * number each would be a new one, and a use would no longer read
         * its definition) */
        const RefPoint* r = RP(n);
        const uint32_t word = r ? (uint32_t)r->SymbolWord : 0;
        std::fprintf(w.f, ",LilTempNo=%d,LilTempRequiredRegPart=%s,LilTempRequiredRegNo=%s,IsLastRef=%s",
                     r ? (int32_t)r->LilSymbol : 0, ILMake_RegisterPartName(Lil_OptRegPart(n)),
                     ILMake_RegisterName(Lil_OptRegNo(n)), (word >> 11) & 1 ? "TRUE" : "FALSE");
    }
    if (kind == IL_OPT_TEMP && w.mil) {
        /* the same for an optimizer temporary of the MIL: its object's
         * number, which every occurrence reads back as one TEMP */
        const Object* o = Get_Object_Of_Ref_Or_Name(n);
        std::fprintf(w.f, ",TempNo=%d", o ? o->TempNo : 0);
    }
    if (kind == IL_OPT_REG && !w.mil) {
        std::fprintf(w.f, ",RegPart=%s,RegNo=%s,Kind=%s", ILMake_RegisterPartName(Lil_OptRegPart(n)),
                     ILMake_RegisterName(Lil_OptRegNo(n)), ILMake_RefKindName(Lil_OptRefKind(n)));
    }
}

static void WriteHead(const ILNode* n)
{
    std::fputc('"', w.f);
    if (!n) {
        std::fputs("NULL\"", w.f);
        return;
    }
    const int32_t kind = IL_Kind(n);
    std::fputs(kind == IL_OPT_TEMP ? "TEMP" : kind == IL_LIL_OPT_TEMP ? "LIL_TEMP" : LIL_KindName(kind), w.f);
    if (kind >= 1 && kind < IL_KIND_COUNT && IL_KindTable[kind].typed) {
        const uint32_t h = IL_Header(n);
        const int32_t type = (int32_t)(h << 17) >> 27;
        const uint32_t attribute = (uint32_t)IL_Word(n, 2);
        const uint32_t size = (attribute >> 20) & 0xFF;
        int32_t code = ATTR_OTHER;
        if ((h >> 19) & 1)
            code = ATTR_POINTER;
        else if ((h >> 21) & 1)
            code = ATTR_STRUCTURE;
        else if ((type >= 0 && type <= 7) || (type == 8 && (size == 2 || size == 4)) ||
                 (type == 9 && (size == 4 || size == 8)))
            code = Attr_ToAttrCode(type, attribute);
        std::fprintf(w.f, ",%s", ILMake_TypeName(code));
        static const struct {
            int bit;
            const char* text;
        } flags[] = {{15, ",IsVolatile=TRUE"},  {16, ",IsConstant=TRUE"},  {18, ",IsArray=TRUE"},
                     {19, ",IsPointer=TRUE"},   {21, ",IsStructure=TRUE"}, {23, ",IsXmemory=TRUE"},
                     {24, ",IsYmemory=TRUE"},   {25, ",IsSaturate=TRUE"},  {26, ",IsCircular=TRUE"}};
        for (const auto& fl : flags)
            if ((h >> fl.bit) & 1)
                std::fputs(fl.text, w.f);
    }
    if (kind != IL_LIL_OPT_ID && (kind != IL_OPT_TEMP || w.mil))
        WriteAttrs(n);
    std::fputc('"', w.f);
}

/* ---- the walks ------------------------------------------------------------------------ */

static void WriteLilLeaf(const ILNode* n);
static void WriteLilOperation(const ILNode* n);
static void WriteLilDest(const ILNode* n);
static void WriteLilStmt(const ILNode* n);
static void WriteMilNode(const ILNode* n);

/* The elements of a list kind (return, entry information, pair, combined
 * and machine-code lists, the branch table's entries): in this IL the node
 * is the list itself. */
static const ILNode* ElementsOf(const ILNode* n)
{
    return IL_IsList(n) ? n : IL_Op(n, 2);
}

template <class Fn> static void EachElement(const ILNode* list, Fn fn)
{
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return;
    const ILNode* last = IL_ListLast(list);
    int32_t guard = 0;
    for (const ILNode* e = IL_ListFirst(list); e && guard < 1000000; ++guard) {
        fn(e);
        if (e == last)
            break;
        e = IL_NextElement(e);
    }
}

/* The name under which the file writes a symbol; a member's, the name of
 * what the file defines it as. */
static std::string WrittenName(const DictSymbol* s)
{
    for (const auto& m : w.member_names)
        if (m.first == s)
            return m.second;
    return SymbolName(s);
}

/* A reference chain names each of its objects once: the reader makes one
 * reference of an object for each name, so a record whose name the chain
 * has already written (another reference of the same object, a further
 * `_null`) adds nothing to what the file rebuilds.  It is written as a
 * comment, so that the chain of a call that touches many objects stays
 * within the arguments a call of the builtin can take.  The chain of a call
 * (`of_call`) is rebuilt from its names alone, in any order, and a `_null`
 * there adds no reference: when the chain names an object, its `_null`
 * records are comments too. */
static void WriteRefChain(const ILNode* ref, bool of_call = false)
{
    const Object* o = ref ? Get_Object_Of_Node(ref) : nullptr;
    if (!o) {
        std::fputs("\"NULL\"", w.f);
        return;
    }
    const int32_t depth = w.depth;
    std::vector<std::string> written;
    bool names_object = false;
    if (of_call) {
        int32_t guard = 0;
        for (const ILNode* r = ref; r && !names_object && guard < 256; ++guard) {
            const Object* obj = Get_Object_Of_Node(r);
            names_object = WrittenName(obj ? obj->Symbol : nullptr) != "_null";
            r = RP(r) ? RP(r)->AliasChain : nullptr;
        }
    }
    int32_t guard = 0;
    for (const ILNode* r = ref; r && guard < 256; ++guard) {
        const Object* obj = Get_Object_Of_Node(r);
        const RefPoint* rp = RP(r);
        const std::string name = WrittenName(obj ? obj->Symbol : nullptr);
        const bool repeated = std::find(written.begin(), written.end(), name) != written.end() ||
                              (names_object && name == "_null");
        if (r != ref) {
            /* each further reference is one level deeper than the one before it */
            if (!repeated && !written.empty())
                Comma();
            ++w.depth;
        }
        std::fputc('\n', w.f);
        Indent();
        /* the name is an operand of the C form too: the file declares it
         * (also where the record is a comment, so that every walk of the
         * body names the same symbols) */
        NoteName(obj ? obj->Symbol : nullptr);
        if (repeated) {
            std::fprintf(w.f, "/* %s", name.c_str());
        } else {
            written.push_back(name);
            WriteSymbolName(obj ? obj->Symbol : nullptr);
            std::fputs(" /*", w.f);
        }
        static const char* const types[] = {"TRUE_REF", "PARTIAL_REF", "ALIAS_REF", "DUMMY_REF"};
        static const char* const levels[] = {"UNOPTIMIZABLE", "NO_DEPENDENCE", "PARTIAL_DEPENDENCE", "FULL_DEPENDENCE"};
        const int32_t type = rp ? RP_Type(rp) : -1;
        const int32_t level = obj ? obj->AnalysisLevel : -1;
        std::fprintf(w.f, " Kind=%s,Type=%s,AnalysisLevel=%s,%s */", ILMake_RefKindName(rp ? RP_Kind(rp) : -1),
                     type >= 0 && type <= 3 ? types[type] : "ERROR", level >= 0 && level <= 3 ? levels[level] : "ERROR",
                     obj ? Dflow_Name_Of_Object(obj) : "");
        r = rp ? rp->AliasChain : nullptr;
    }
    /* the node around the chain goes on at its own level */
    w.depth = depth;
}

static void HeadOnly(const ILNode* n)
{
    OpenNode();
    WriteHead(n);
    CloseNode();
}

static void WriteLilLeaf(const ILNode* n)
{
    if (!n) {
        NullOperand();
        return;
    }
    switch (IL_Kind(n)) {
    case IL_LIL_ID:
    case IL_LIL_OPT_ID: {
        const DictSymbol* s = IL_Kind(n) == IL_LIL_ID ? IL_WordPtr<DictSymbol>(n, LIL_WORD_ID_SYMBOL)
                                                      : (Lil_OptObject(n) ? Lil_OptObject(n)->Symbol : nullptr);
        if (!s) {
            HeadOnly(n);
        } else if (IL_Kind(n) == IL_LIL_ID && Lil_GetField(n, LF_LilIdRequiredRegNo) != 0) {
            /* a variable bound to a register (a parameter of the entry, an
             * argument): the head keeps the register, the name the symbol */
            OpenNode();
            WriteHead(n);
            Comma();
            WriteIdentifier(s);
            CloseNode();
        } else if (IL_Kind(n) == IL_LIL_OPT_ID && lilGetNodeRegister(n) != 0 && IL_Parent(n) &&
                   IL_Kind(IL_Parent(n)) == IL_ARG_REG) {
            /* an optimizer variable passed in its argument register (its
             * reference record holds the register): written as a variable
             * bound to that register, or the read-back call would pass it
             * wherever the variable lives */
            ILNode* bound = IL_NewNode(IL_LIL_ID);
            lilSetNodeAttr(bound, lilGetNodeAttr(n));
            IL_SetHeader(bound, (IL_Header(bound) & ~(1u << 19)) | (IL_Header(n) & (1u << 19)));
            Lil_SetField(bound, LF_LilIdRequiredRegNo, lilGetNodeRegister(n));
            Lil_SetField(bound, LF_LilIdRequiredRegPart, lilGetNodeRegisterPart(n));
            OpenNode();
            WriteHead(bound);
            Comma();
            WriteIdentifier(s);
            CloseNode();
        } else {
            WriteIdentifier(s);
        }
        return;
    }
    case IL_LIL_CONST:
        OpenNode();
        WriteHead(n);
        Comma();
        WriteConstant(IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM));
        CloseNode();
        return;
    case IL_BASE_ADDRESS:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG:
    case IL_IMMEDIATE:
    case IL_BRANCH_ENTRY:
    case IL_ENTRY_RANGE:
    case IL_LIL_MEM: HeadOnly(n); return;
    case IL_PAIR: WriteLilDest(n); return;
    default: return;
    }
}

static void Leaves(const ILNode* n, int count)
{
    for (int i = 1; i <= count; ++i) {
        Comma();
        WriteLilLeaf(IL_Op(n, i));
    }
}

static void WriteMachineCall(const ILNode* n)
{
    WriteHead(n);
    Comma();
    const ILNode* args = IL_Op(n, 1);
    OpenNode();
    WriteHead(args);
    EachElement(args, [](const ILNode* e) {
        Comma();
        OpenNode();
        WriteHead(e);
        Comma();
        WriteLilLeaf(IL_Op(e, 1));
        CloseNode();
    });
    CloseNode();
    Comma();
    WriteLilLeaf(IL_Op(n, 2));
    Comma();
    WriteRefChain(IL_Op(n, 3), true);
}

static void WriteLilOperation(const ILNode* n)
{
    if (!n) {
        NullOperand();
        return;
    }
    switch (IL_Kind(n)) {
    case IL_LOAD:
        OpenNode();
        WriteHead(n);
        Leaves(n, 2);
        Comma();
        WriteRefChain(IL_Op(n, 3));
        CloseNode();
        return;
    case IL_INT_ADD: case IL_INT_SUB: case IL_FLOAT_MPY_ADDSUB: case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE:
    case IL_MEM_DIRECT: case IL_LIL_MAC: case IL_SYS_CODE: case IL_LIL_DSP: case IL_BIT_OP:
        OpenNode();
        WriteHead(n);
        Leaves(n, 3);
        CloseNode();
        return;
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_COMP: case IL_FLOAT_ADD: case IL_FLOAT_SUB:
    case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_COMP: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT:
    case IL_INT_MPY: case IL_INT_DIV: case IL_XTRCT:
        OpenNode();
        WriteHead(n);
        Leaves(n, 2);
        CloseNode();
        return;
    case IL_LOAD_CONSTANT: case IL_LOAD_ADDRESS: case IL_INT_COPY: case IL_FLOAT_ABS: case IL_FLOAT_COPY:
    case IL_FLOAT_SQRT: case IL_FLOAT_CONVERT: case IL_SIGN_EXTEND: case IL_FLOAT_NEG: case IL_NOT:
    case IL_SPECIAL_COPY: case IL_BITFIELD_GET: case IL_SWAP: case IL_CLIP:
        OpenNode();
        WriteHead(n);
        Leaves(n, 1);
        CloseNode();
        return;
    case IL_DSP_REPEAT: HeadOnly(n); return;
    case IL_MACHINE_CALL:
        OpenNode();
        WriteMachineCall(n);
        CloseNode();
        return;
    case IL_MACHINE_CODE:
        OpenNode();
        WriteHead(n);
        EachElement(ElementsOf(n), [](const ILNode* e) {
            Comma();
            WriteLilOperation(e);
        });
        CloseNode();
        return;
    case IL_PAIR: WriteLilDest(n); return;
    default: WriteLilLeaf(n); return;
    }
}

static void WriteLilDest(const ILNode* n)
{
    if (!n) {
        NullOperand();
        return;
    }
    if (IL_Kind(n) == IL_PAIR) {
        OpenNode();
        WriteHead(n);
        EachElement(ElementsOf(n), [](const ILNode* e) {
            Comma();
            WriteLilLeaf(e);
        });
        CloseNode();
        return;
    }
    if (IL_Kind(n) == IL_STORE) {
        OpenNode();
        WriteHead(n);
        Leaves(n, 2);
        Comma();
        WriteRefChain(IL_Op(n, 3));
        CloseNode();
        return;
    }
    WriteLilLeaf(n);
}

static void WriteLilStmt(const ILNode* n)
{
    if (!n) {
        /* a missing statement, as the branch target of a CONDITIONAL: the
         * absent operand, as everywhere else, not an empty call */
        NullOperand();
        return;
    }
    OpenNode();
    auto each = [&](const ILNode* list, void (*fn)(const ILNode*)) {
        EachElement(list, [&](const ILNode* e) {
            Comma();
            fn(e);
        });
    };
    switch (IL_Kind(n)) {
    case IL_PREFETCH: case IL_MEM_DIRECT: case IL_SYS_CODE:
        WriteHead(n);
        Leaves(n, 3);
        break;
    case IL_BRANCH_TABLE:
        WriteHead(n);
        Leaves(n, 1);
        Comma();
        OpenNode();
        WriteHead(IL_Op(n, 2));
        each(IL_Op(n, 2), WriteLilLeaf);
        CloseNode();
        break;
    case IL_LIL_ASSIGN:
        WriteHead(n);
        Comma();
        WriteLilDest(IL_Op(n, 1));
        Comma();
        WriteLilOperation(IL_Op(n, 2));
        break;
    case IL_CONDITIONAL:
        WriteHead(n);
        Leaves(n, 2);
        Comma();
        WriteLilStmt(IL_Op(n, 3));
        break;
    case IL_ENTRY_INFO:
    case IL_LIL_RETURN:
        WriteHead(n);
        each(ElementsOf(n), WriteLilLeaf);
        break;
    case IL_DSP_REPEAT: WriteHead(n); break;
    case IL_COMBINE:
        WriteHead(n);
        each(ElementsOf(n), WriteLilStmt);
        break;
    case IL_MACHINE_CODE:
        WriteHead(n);
        each(ElementsOf(n), WriteLilOperation);
        break;
    case IL_MACHINE_CALL: WriteMachineCall(n); break;
    default: break;
    }
    CloseNode();
}

static void WriteMilNode(const ILNode* n)
{
    if (!n) {
        NullOperand();
        return;
    }
    const int32_t kind = IL_Kind(n);
    if (kind == IL_ID || kind == IL_OPT_ID) {
        const DictSymbol* s = kind == IL_ID ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)
                                            : (RP(n) ? reinterpret_cast<const DictSymbol*>(RP(n)->SymbolWord) : nullptr);
        if (s) {
            WriteIdentifier(s);
        } else {
            std::fputc('\n', w.f);
            Indent();
            std::fputs("_null", w.f);
        }
        return;
    }
    OpenNode();
    WriteHead(n);
    if (kind == IL_CONST) {
        Comma();
        WriteConstant(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL));
    }
    if (kind == IL_ARRAY_BASE)
        if (const auto* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)) {
            Comma();
            WriteIdentifier(s);
        }
    IL_ForEachChild(n, [](const ILNode* c) {
        Comma();
        WriteMilNode(c);
    });
    CloseNode();
}

/* ---- the file ------------------------------------------------------------------------- */

namespace {

/* A name the C form can declare: a C identifier.  Compiler-made variables
 * have names of blanks; the run-time routines the compiler calls (as
 * _muld_a) are functions with names of their own and are declared too. */
bool IsCIdentifier(const DictSymbol* s)
{
    if (!s || !s->Ident || s->Ident->length <= 0)
        return false;
    if (Sym_Is(s, TI_IS_COMPILER_GENERATED) && Sym_Kind(s) != KIND_FUNCTION && Sym_Kind(s) != KIND_ENTRY)
        return false;
    for (int32_t i = 0; i < s->Ident->length; ++i) {
        const unsigned char c = (unsigned char)s->Ident->text[i];
        if (!(std::isalpha(c) || c == '_' || (i > 0 && std::isdigit(c))))
            return false;
    }
    return true;
}

bool SameName(const DictSymbol* a, const DictSymbol* b)
{
    return a->Ident->length == b->Ident->length &&
           std::memcmp(a->Ident->text, b->Ident->text, (size_t)a->Ident->length) == 0;
}

bool IsParameter(const FunctionRecord* fn, const DictSymbol* s)
{
    for (int32_t i = 0; fn->DefParams && i < fn->NumOfParams; ++i)
        if (fn->DefParams[i] == s)
            return true;
    return false;
}

bool IsMember(const DictSymbol* s)
{
    return s->StructNestLevel > 0 || Sym_Kind(s) == KIND_TYPE_MEMBER ||
           Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER);
}

bool IsFunction(const DictSymbol* s) { return Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY; }

/* A variable without a scalar C form (an array, a structure, a union) is
 * declared as an array of the unit of its alignment, so that it keeps its
 * size and its alignment: the reader takes only the symbol of a name. */
bool IsAggregate(const DictSymbol* s)
{
    const int32_t code = SymbolAttrCode(s);
    return Sym_Is(s, TI_IS_ARRAY) || code == ATTR_STRUCTURE || code == ATTR_VOID || !*CTypeName(code) ||
           std::strcmp(CTypeName(code), "Attribute=ERROR") == 0;
}

/* One declaration line: the prefix, the C declaration, the symbol's
 * attributes as a comment. */
void WriteDeclaration(FILE* f, const char* prefix, const DictSymbol* s)
{
    const int len = s->Ident ? (int)s->Ident->length : 0;
    /* a volatile variable stays one: read back without the qualifier, its
     * accesses would be merged and moved as those of any other */
    if (!IsFunction(s) && Sym_Is(s, TI_IS_VOLATILE_QUALIFIED)) {
        std::fputs(prefix, f);
        prefix = "volatile ";
    }
    /* the name and the comment are written through the writer's stream */
    FILE* saved = w.f;
    w.f = f;
    if (IsFunction(s)) {
        std::fprintf(f, "%sint %.*s(); /* ", prefix, len, s->Ident->text);
    } else if (IsAggregate(s)) {
        const int32_t size = Dict_SymbolByteSize(s);
        const int32_t unit = s->Boundary >= 4 && size % 4 == 0 ? 4 : s->Boundary >= 2 && size % 2 == 0 ? 2 : 1;
        std::fprintf(f, "%s%s ", prefix, unit == 4 ? "int" : unit == 2 ? "short" : "char");
        WriteSymbolName(s);
        std::fprintf(f, "[%d]; /* ", size > 0 ? (int)(size / unit) : 1);
    } else {
        std::fprintf(f, "%s%s ", prefix, CTypeName(SymbolAttrCode(s)));
        WriteSymbolName(s);
        std::fputs("; /* ", f);
    }
    WriteSymbolComment(s);
    w.f = saved;
    std::fputs(" */\n", f);
}

/* Whether the body's name s is declared by the parameters or by another
 * declaration of the file (the first of two variables of one name wins). */
bool DeclaredBefore(const FunctionRecord* fn, const DictSymbol* s)
{
    for (int32_t i = 0; fn->DefParams && i < fn->NumOfParams; ++i)
        if (fn->DefParams[i] && fn->DefParams[i] != s && fn->DefParams[i]->Ident && SameName(fn->DefParams[i], s))
            return true;
    for (const DictSymbol* t : w.named) {
        if (t == s)
            return false;
        if (IsCIdentifier(t) && !IsMember(t) && !IsParameter(fn, t) && SameName(t, s))
            return true;
    }
    return false;
}

bool IsLocal(const DictSymbol* s)
{
    const int32_t klass = Sym_Class(s);
    return (klass == CLASS_AUTO || klass == CLASS_REGISTER) && !IsFunction(s);
}

bool IsRenamed(const DictSymbol* s) { return RenamedName(s) != nullptr; }

/* A body's name, noted the first time the body names it: a local variable
 * that shares its name with a parameter or an earlier local (an inlined
 * function's, a block's) is written under the name and a number, so that the
 * file declares it as a variable of its own (one name would read back as one
 * variable). */
/* A variable of the function's own without a name (the compiler's: the
 * place of a long long on its way, a structure's copy): in the MIL form it is
 * a variable of the function like any other. */
bool IsUnnamedLocal(const DictSymbol* s)
{
    return s && (!s->Ident || s->Ident->length <= 0) && IsLocal(s) && Sym_Kind(s) == KIND_OBJECT && !IsMember(s) &&
           !IsParameter(current_function, s);
}

void NoteName(const DictSymbol* s)
{
    if (!s || std::find(w.named.begin(), w.named.end(), s) != w.named.end())
        return;
    /* each is written and declared as `_null_<n>`: under the one name
     * `_null` all of them would read back as one variable, the file's */
    if (w.mil && IsUnnamedLocal(s)) {
        w.renamed.emplace_back(s, "_null_" + std::to_string(w.renamed.size() + 1));
        w.named.push_back(s);
        return;
    }
    if (IsCIdentifier(s) && IsLocal(s) && !IsMember(s) && !IsParameter(current_function, s)) {
        bool taken = false;
        for (int32_t i = 0; current_function->DefParams && i < current_function->NumOfParams; ++i) {
            const DictSymbol* p = current_function->DefParams[i];
            taken = taken || (p && p != s && p->Ident && SameName(p, s));
        }
        for (const DictSymbol* t : w.named)
            taken = taken || (IsCIdentifier(t) && IsLocal(t) && !IsMember(t) && !IsRenamed(t) && SameName(t, s));
        if (taken) {
            std::string name(s->Ident->text, (size_t)s->Ident->length);
            name += "_" + std::to_string(w.renamed.size() + 1);
            w.renamed.emplace_back(s, name);
        }
    }
    w.named.push_back(s);
}

/* The variables and functions outside the function that the body names,
 * declared extern before the function (a callee is written as its name). */
void WriteGlobalDeclarations(FILE* f, const FunctionRecord* fn)
{
    for (const DictSymbol* s : w.named) {
        if (s == fn->Symbol || IsParameter(fn, s) || !IsCIdentifier(s) || IsLocal(s) || IsMember(s) ||
            DeclaredBefore(fn, s))
            continue;
        WriteDeclaration(f, "extern ", s);
    }
}

/* The variable a member belongs to (the outermost), or null. */
const DictSymbol* WholeOfMember(const DictSymbol* s)
{
    const DictSymbol* whole = s;
    for (int32_t guard = 0; whole && IsMember(whole) && guard < 64; ++guard)
        whole = whole->Parent;
    return whole && whole != s && IsCIdentifier(whole) && !IsMember(whole) && !IsFunction(whole) ? whole : nullptr;
}

/* Whether a member's name is taken by a variable the body names or by the
 * function written (the name then stays theirs). */
bool NameTakenByVariable(const FunctionRecord* fn, const DictSymbol* s)
{
    if (fn->Symbol && fn->Symbol->Ident && SameName(fn->Symbol, s))
        return true;
    for (const DictSymbol* t : w.named)
        if (!IsMember(t) && IsCIdentifier(t) && SameName(t, s))
            return true;
    return false;
}

/* A member names no variable of its own: a reference to it is written by
 * its name, which the file makes a name of the variable it belongs to (the
 * reader takes a narrower access as a part of that variable), or of _null,
 * the variable of the form that stands for an object without a name, when
 * members of two variables share the name; a variable of the name keeps it
 * (the reference is then of the variable). */
std::vector<std::pair<const DictSymbol*, std::string>> MemberNames(const FunctionRecord* fn)
{
    std::vector<std::pair<const DictSymbol*, std::string>> names;
    std::vector<const DictSymbol*> done;
    for (const DictSymbol* s : w.named) {
        if (!IsCIdentifier(s) || !IsMember(s) || DeclaredBefore(fn, s))
            continue;
        bool seen = NameTakenByVariable(fn, s);
        for (const DictSymbol* t : done)
            seen = seen || SameName(t, s);
        if (seen)
            continue;
        done.push_back(s);
        const DictSymbol* whole = WholeOfMember(s);
        for (const DictSymbol* t : w.named)
            if (t != s && IsMember(t) && IsCIdentifier(t) && SameName(t, s) && WholeOfMember(t) != whole)
                whole = nullptr;
        names.emplace_back(s, whole ? std::string(whole->Ident->text, (size_t)whole->Ident->length) : "_null");
    }
    /* a further member of a defined name is written under it as well */
    for (const DictSymbol* s : w.named) {
        if (!IsCIdentifier(s) || !IsMember(s) || DeclaredBefore(fn, s))
            continue;
        if (NameTakenByVariable(fn, s))
            continue;
        const size_t count = names.size();
        for (size_t i = 0; i < count; ++i)
            if (names[i].first != s && SameName(names[i].first, s)) {
                names.emplace_back(s, names[i].second);
                break;
            }
    }
    return names;
}

void WriteMemberNames(FILE* f, const FunctionRecord* fn)
{
    std::vector<const DictSymbol*> printed;
    for (const auto& n : MemberNames(fn)) {
        bool again = false;
        for (const DictSymbol* t : printed)
            again = again || SameName(t, n.first);
        if (again)
            continue;
        printed.push_back(n.first);
        std::fprintf(f, "#define %.*s %s\n", (int)n.first->Ident->length, n.first->Ident->text, n.second.c_str());
    }
}

/* The variables members of the body belong to are named by it too. */
void NameWholesOfMembers()
{
    const size_t count = w.named.size();
    for (size_t i = 0; i < count; ++i) {
        const DictSymbol* s = w.named[i];
        if (!IsMember(s) || !IsCIdentifier(s))
            continue;
        const DictSymbol* whole = WholeOfMember(s);
        if (whole && std::find(w.named.begin(), w.named.end(), whole) == w.named.end())
            w.named.push_back(whole);
    }
}

/* A result returned through memory: the place of the result became the
 * function's first parameter, a parameter without a name.  The file returns
 * the result's type instead, so that the reading compilation makes the same
 * hidden parameter in the same place (a parameter of that type taken by value
 * would move every parameter after it). */
const DictSymbol* ResultArea(const FunctionRecord* fn)
{
    if (!fn->DefParams || fn->NumOfParams < 1 || !fn->DefParams[0])
        return nullptr;
    const DictSymbol* s = fn->DefParams[0];
    const bool named = s->Ident && s->Ident->length > 0;
    return !named && Sym_Kind(s) == KIND_PARAMETER ? s : nullptr;
}

/* The parameters and the value of structure type are written as
 * "struct _table": the file defines it with the size and alignment of the
 * first of them (one name cannot stand for two layouts). */
void WriteTableDefinition(FILE* f, const FunctionRecord* fn)
{
    const DictSymbol* first = nullptr;
    for (int32_t i = 0; fn->DefParams && i < fn->NumOfParams && !first; ++i)
        if (fn->DefParams[i] && SymbolAttrCode(fn->DefParams[i]) == ATTR_STRUCTURE)
            first = fn->DefParams[i];
    if (!first && fn->ReturnSymbol && SymbolAttrCode(fn->ReturnSymbol) == ATTR_STRUCTURE)
        first = fn->ReturnSymbol;
    if (!first)
        return;
    const int32_t size = Dict_SymbolByteSize(first);
    const int32_t unit = first->Boundary >= 4 && size % 4 == 0 ? 4 : first->Boundary >= 2 && size % 2 == 0 ? 2 : 1;
    std::fprintf(f, "struct _table { %s _u[%d]; };\n", unit == 4 ? "int" : unit == 2 ? "short" : "char",
                 size > 0 ? (int)(size / unit) : 1);
}

/* The function's own variables that the body names, declared at its start. */
void WriteLocalDeclarations(FILE* f, const FunctionRecord* fn)
{
    for (const DictSymbol* s : w.named) {
        if (IsParameter(fn, s) || !(IsCIdentifier(s) || (IsUnnamedLocal(s) && IsRenamed(s))) || !IsLocal(s) ||
            IsMember(s))
            continue;
        if (IsRenamed(s) ? Sym_Kind(s) != KIND_OBJECT && Sym_Kind(s) != KIND_DEFINED
                         : Sym_Kind(s) != KIND_OBJECT || DeclaredBefore(fn, s))
            continue;
        WriteDeclaration(f, "\t", s);
    }
}

} // namespace

/* The statements of every block, each a top-level node text and ";". */
static void WriteBody(const FunctionRecord* fn)
{
    int32_t guard = 0;
    for (const BBlock* b = fn->FirstBBlock; b && guard < 10000000; b = b->Sequence, ++guard) {
        EachElement(b->Stmt, [](const ILNode* head) {
            const ILNode* tree = IL_Kind(head) == IL_LIL_STMT_HEAD || IL_Kind(head) == IL_STMT_HEAD ? IL_Op(head, 1) : head;
            if (w.mil)
                WriteMilNode(tree);
            else
                WriteLilStmt(tree);
            std::fputs(";\n", w.f);
        });
    }
}

void ILMake_WriteFunction(const char* prefix)
{
    if (!prefix || !current_function)
        return;
    const FunctionRecord* fn = current_function;
    const DictSymbol* sym = fn->Symbol;
    std::string name = prefix;
    name += '_';
    if (sym && sym->Ident && sym->Ident->length > 0)
        name.append(sym->Ident->text, (size_t)sym->Ident->length);
    else
        name += "_null";
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) {
        /* a dump never ends a compilation, but says what it could not write
         * (a name too long for the file system, a folder without room) */
        const int error = errno;
        std::fprintf(stderr, "borvelkx: cannot write on dump file %.*s%s: %s\n", 100, name.c_str(),
                     name.size() > 100 ? "..." : "", std::strerror(error));
        return;
    }
    w.depth = 1;
    w.c_form = opt_lilgen_il_make_dump != 0 || w.mil;
    w.named.clear();
    w.renamed.clear();
    /* the C form declares the variables the body names: the body is written
     * first, into memory, and follows the declarations */
    char* body = nullptr;
    size_t body_size = 0;
    w.f = w.c_form ? open_memstream(&body, &body_size) : file;
    if (!w.f) {
        std::fclose(file);
        return;
    }
    if (w.c_form) {
        /* a first walk finds the names the body uses and what each member's
         * name stands for, so that the second one names each object of a
         * reference chain once */
        w.member_names.clear();
        WriteBody(fn);
        NameWholesOfMembers();
        w.member_names = MemberNames(fn);
        std::fclose(w.f);
        std::free(body);
        body = nullptr;
        body_size = 0;
        w.f = open_memstream(&body, &body_size);
        if (!w.f) {
            std::fclose(file);
            w.member_names.clear();
            return;
        }
        w.depth = 1;
        w.named.clear();
        w.renamed.clear();
        WriteBody(fn);
        NameWholesOfMembers();
        std::fclose(w.f);
        w.f = file;
        w.depth = 1;
        std::fprintf(w.f, "long long _builtin_%s(char *, ...);\n", Macro());
        std::fprintf(w.f, "#define %s _builtin_%s\n", Macro(), Macro());
        std::fputs("int _null;\n", w.f);
        WriteGlobalDeclarations(w.f, fn);
        WriteMemberNames(w.f, fn);
        WriteTableDefinition(w.f, fn);
        /* the type the function returns: the function symbol's own type is
         * that of its address */
        const DictSymbol* result = ResultArea(fn) ? ResultArea(fn) : fn->ReturnSymbol;
        std::fprintf(w.f, "%s ", result ? CTypeName(SymbolAttrCode(result)) : "void");
    }
    WriteSymbolName(sym);
    std::fputs("( /* ", w.f);
    if (sym)
        WriteSymbolComment(sym);
    std::fputs(" */\n", w.f);
    if (w.c_form)
        for (int32_t i = ResultArea(fn) ? 1 : 0; fn->DefParams && i < fn->NumOfParams; ++i) {
            const DictSymbol* p = fn->DefParams[i];
            if (!p)
                continue;
            Indent();
            std::fputs(CTypeName(SymbolAttrCode(p)), w.f);
            Indent();
            WriteSymbolName(p);
            if (i + 1 < fn->NumOfParams)
                std::fputc(',', w.f);
            std::fputs(" /* ", w.f);
            WriteSymbolComment(p);
            std::fputs(" */\n", w.f);
        }
    std::fputs(") {\n", w.f);
    if (w.c_form) {
        WriteLocalDeclarations(w.f, fn);
        std::fwrite(body, 1, body_size, w.f);
        std::free(body);
    } else {
        WriteBody(fn);
    }
    std::fputs("\n}\n", w.f);
    std::fclose(w.f);
    w.f = nullptr;
    w.depth = 1;
    w.named.clear();
    w.renamed.clear();
    w.member_names.clear();
}

void ILMake_WriteLil(const char* prefix)
{
    w.mil = false;
    ILMake_WriteFunction(prefix);
}

void ILMake_WriteMil(const char* prefix)
{
    w.mil = true;
    ILMake_WriteFunction(prefix);
    w.mil = false;
}
