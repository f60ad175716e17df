/*
 * Building IL nodes from the calls of `_builtin_lil_make` and
 * `_builtin_mil_make` that a file written by il_make_write.cpp holds.
 */
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/il_make.h"
#include "KXLilGen/lil_exp.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"
#include "Storage/location.h"

namespace {

enum Mode { MODE_MIL, MODE_LIL };
enum { SLOT_COUNT = 15 };

/* the pending register of an OPT_REG head */
int32_t pending_part = 0;
int32_t pending_reg = 0;

/* the end of the written function's frame accesses (KeepFrameRoomFor) */
int32_t frame_reach = 0;

/* the written function reads or sets FPSCR itself: its precision switches
 * are statements of the file */
bool switches_precision = false;

const char* const kAttrNames[24] = {
    "ATTR_VOID",          "ATTR_SIGNED_INT_1",   "ATTR_UNSIGNED_INT_1", "ATTR_SIGNED_INT_2",   "ATTR_UNSIGNED_INT_2",
    "ATTR_SIGNED_INT_4",  "ATTR_UNSIGNED_INT_4", "ATTR_POINTER",        "ATTR_SIGNED_INT_8",   "ATTR_FLOAT_4",
    "ATTR_FLOAT_8",       "ATTR_FLOAT_16",       "ATTR_COMPLEX_8",      "ATTR_COMPLEX_16",     "ATTR_COMPLEX_32",
    "ATTR_STRING",        "ATTR_STRUCTURE",      "ATTR_SIGNED_INT_16",  "ATTR_UNSIGNED_INT_8", "ATTR_SIGNED_FIXED_2",
    "ATTR_SIGNED_FIXED_4", "ATTR_SIGNED_ACCUM_4", "ATTR_SIGNED_ACCUM_8", "ATTR_OTHER"};

/* short type names and their ATTR codes, in the order tried */
const struct {
    const char* name;
    int32_t code;
} kTypeNames[] = {{"void", 0},  {"si1", 1},     {"ui1", 2},     {"si2", 3},   {"ui2", 4},   {"si4", 5},   {"ui4", 6},
                  {"si8", 8},   {"ui8", 18},    {"ptr", 7},     {"f4", 9},    {"f8", 10},   {"string", 15}, {"struct", 16},
                  {"fix2", 19}, {"fix4", 20},   {"acc4", 21},   {"acc8", 22}, {"othe", 23}};

bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool StringArg(const ILNode* arg, const char** chars, int32_t* length)
{
    if (!arg || IL_Kind(arg) != IL_ADDRESS)
        return false;
    const ILNode* c = IL_Op(arg, 1);
    if (!c || IL_Kind(c) != IL_CONST)
        return false;
    const Csym* cs = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
    if (!cs || Csym_AttrCode(cs) != ATTR_STRING)
        return false;
    *chars = (const char*)cs->ConstValue;
    *length = cs->ByteSize;
    return true;
}

bool IsStringLiteralNull(const ILNode* arg)
{
    const char* s;
    int32_t n;
    return StringArg(arg, &s, &n) && n >= 4 && std::strncmp(s, "NULL", 4) == 0;
}

/* the type flags of the header, as the writer reads them */
void SetHeaderBit(ILNode* n, int bit, bool on)
{
    const uint32_t h = IL_Header(n);
    IL_SetHeader(n, on ? (h | (1u << bit)) : (h & ~(1u << bit)));
}

void SetTypeFromCode(ILNode* n, int32_t code)
{
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, code);
    const uint32_t h = IL_Header(n);
    /* the type kind sits in header bits 10-14 */
    IL_SetHeader(n, (h & ~(0x1Fu << 10)) | (((uint32_t)kind & 0x1Fu) << 10));
    IL_SetWord32(n, IL_WORD_ATTRIBUTE, (int32_t)attribute);
    SetHeaderBit(n, 19, code == ATTR_POINTER);
    SetHeaderBit(n, 21, code == ATTR_STRUCTURE);
}

}  // namespace

int32_t ILMake_ParseBool(const char* v)
{
    if (Begins(v, "TRUE"))
        return 1;
    if (Begins(v, "FALSE"))
        return 0;
    return v[0] == '1' ? 1 : 0;
}

int32_t ILMake_ParseRegName(const char* v)
{
    if (!v[0])
        return 0;
    for (const ILMakeRegister& r : ILMakeRegisterTable) {
        char second[48];
        std::snprintf(second, sizeof second, "KX_%s", r.name);
        if (Begins(v, r.name) || Begins(v, second))
            return r.number;
    }
    return 0;
}

/* whether the name is a register of the table (the number of UNDEFINED is 0) */
static bool KnownRegName(const char* v)
{
    if (!v[0])
        return false;
    for (const ILMakeRegister& r : ILMakeRegisterTable) {
        char second[48];
        std::snprintf(second, sizeof second, "KX_%s", r.name);
        if (Begins(v, r.name) || Begins(v, second))
            return true;
    }
    return false;
}

int32_t ILMake_ParseRegPart(const char* v)
{
    if (v[0] == '0' || Begins(v, "REG_LEFT"))
        return 0;
    if (v[0] == '1' || Begins(v, "REG_RIGHT"))
        return 1;
    if (v[0] == '2' || Begins(v, "REG_EXT_1"))
        return 2;
    return 4;
}

int32_t ILMake_ParseRefKind(const char* v)
{
    if (v[0] == '0' || Begins(v, "UNKNOWN_REF"))
        return 0;
    if (v[0] == '3' || Begins(v, "DEFINE_AND_USE"))
        return 3;
    if (v[0] == '1' || Begins(v, "DEFINE"))
        return 1;
    if (v[0] == '2' || Begins(v, "USE"))
        return 2;
    if (v[0] == '4' || Begins(v, "ADDRESS_REF"))
        return 4;
    return 0;
}

int32_t ILMake_KindByName(const char* name, size_t length)
{
    for (int32_t k = 1; k <= 226; ++k) {
        const char* entry = LIL_KindName(k);
        if (entry && std::strlen(entry) == length && std::memcmp(entry, name, length) == 0)
            return k;
    }
    return 0;
}

static bool ParseTypeAttr(ILNode* n, const char* t)
{
    for (const auto& tn : kTypeNames) {
        if (Begins(t, tn.name)) {
            SetTypeFromCode(n, tn.code);
            return true;
        }
    }
    if (Begins(t, "Attribute=")) {
        const char* v = t + 10;
        for (int32_t code = 0; code < 24; ++code)
            if (Begins(v, kAttrNames[code]))
                SetTypeFromCode(n, code);
        return true;
    }
    static const struct {
        const char* key;
        int bit;
    } flags[] = {{"IsVolatile=", 15}, {"IsConstant=", 16}, {"IsArray=", 18},    {"IsPointer=", 19}, {"IsStructure=", 21},
                 {"IsXmemory=", 23},  {"IsYmemory=", 24},  {"IsSaturate=", 25}, {"IsCircular=", 26}};
    for (const auto& f : flags) {
        if (Begins(t, f.key)) {
            SetHeaderBit(n, f.bit, ILMake_ParseBool(t + std::strlen(f.key)) != 0);
            return true;
        }
    }
    return false;
}

static void ParseNodeAttr(ILNode** head, const char* t, bool mil)
{
    ILNode* n = *head;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_OPT_REG) {
        if (Begins(t, "RegPart="))
            pending_part = ILMake_ParseRegPart(t + 8);
        else if (Begins(t, "RegNo="))
            pending_reg = ILMake_ParseRegName(t + 6);
        else if (Begins(t, "Kind=")) {
            ILNode* ref = Make_Ref_Node_Of_Register(ILMake_ParseRefKind(t + 5), pending_reg, pending_part);
            const TypePair type = IL_GetNodeType(n);
            IL_SetNodeType(ref, type.Attribute, type.TypeCode);
            *head = ref;
        }
        return;
    }
    for (size_t i = 0; i < ILMakeAttrCount; ++i) {
        const ILMakeAttr& a = ILMakeAttrTable[i];
        if (a.kind != kind || a.mil != mil)
            continue;
        if ((kind == IL_LOAD && std::strcmp(a.key, "LoadIsBankReg") == 0) ||
            (kind == IL_MACHINE_CALL && std::strcmp(a.key, "IsSrJsr") == 0))
            continue;
        const size_t len = std::strlen(a.key);
        if (std::strncmp(t, a.key, len) != 0 || t[len] != '=')
            continue;
        const char* v = t + len + 1;
        int32_t value = 0;
        switch (a.form) {
        case ILMAKE_FLAG: value = ILMake_ParseBool(v); break;
        case ILMAKE_REGISTER: value = ILMake_ParseRegName(v); break;
        case ILMAKE_PART: value = ILMake_ParseRegPart(v); break;
        default: {
            long long x = std::strtoll(v, nullptr, 0);
            if (x > INT32_MAX)
                x = INT32_MAX;
            if (x < INT32_MIN)
                x = INT32_MIN;
            value = (int32_t)x;
            break;
        }
        }
        const ILFieldDesc& d = IL_FieldTable[a.field];
        if (kind == IL_IMMEDIATE && d.width >= 32 && d.word == LIL_WORD_IMMEDIATE_VALUE)
            IL_SetWord(n, d.word, (uintptr_t)(int64_t)value); /* sign-extended */
        else
            ILField_Set(n, a.field, value);
        return;
    }
}

/* Creates the node that a head string names; 0 when the argument is none. */
ILNode* ILMake_ParseHead(const ILNode* arg, bool mil)
{
    const char* chars;
    int32_t length;
    if (!StringArg(arg, &chars, &length))
        return nullptr;
    /* the text without blanks and tabs */
    char text[4096];
    size_t n = 0;
    for (int32_t i = 0; i < length && chars[i] && n + 1 < sizeof text; ++i)
        if (chars[i] != ' ' && chars[i] != '\t')
            text[n++] = chars[i];
    text[n] = 0;
    char name[33];
    size_t name_len = 0;
    size_t pos = 0;
    for (; pos < n && text[pos] != ','; ++pos)
        if (name_len < 32)
            name[name_len++] = text[pos];
    name[name_len] = 0;
    const int32_t kind = ILMake_KindByName(name, name_len);
    if (!kind) {
        if (name_len == 0 || Begins(name, "NULL") || !KnownRegName(name))
            return nullptr;
        ILNode* t = lilNewTemp(0, ATTR_SIGNED_INT_4);
        Lil_SetField(t, LF_LilTempRequiredRegNo, ILMake_ParseRegName(name));
        if (!mil && ILMake_ParseRegName(name) == KXREG_FPSCR)
            switches_precision = true;
        return t;
    }
    ILNode* node = IL_NewNode(kind);
    while (pos < n) {
        ++pos; /* the comma */
        char token[256];
        size_t tl = 0;
        for (; pos < n && text[pos] != ','; ++pos)
            if (tl < 255)
                token[tl++] = text[pos];
        token[tl] = 0;
        if (!tl)
            continue;
        const int32_t k = IL_Kind(node);
        if (IL_KindTable[k].typed && ParseTypeAttr(node, token))
            continue;
        ParseNodeAttr(&node, token, mil);
    }
    if (!mil && IL_Kind(node) == IL_LIL_TEMP && Lil_GetField(node, LF_LilTempRequiredRegNo) == KXREG_FPSCR)
        switches_precision = true;
    return node;
}

/* The memory accesses of the LIL whose operand 3 is their reference. */
static bool IsLilAccessKind(int32_t k)
{
    switch (k) {
    case IL_LOAD:
    case IL_STORE:
    case IL_PREFETCH:
    case IL_MEM_DIRECT:
    case IL_SYS_CODE:
    case IL_LIL_MAC:
    case IL_LIL_MEM: return true;
    default: return false;
    }
}

static bool IsRefKind(int32_t k)
{
    if (IsLilAccessKind(k))
        return true;
    switch (k) {
    case IL_MACHINE_CALL:
    case IL_CALL:
    case IL_INDIRECT:
    case IL_BYTE_INDEX: return true;
    default: return false;
    }
}

/* The variable an argument names: an array or a function named as an
 * argument stands for its address (converted, for the variadic builtin). */
static const ILNode* NamedVariable(const ILNode* arg)
{
    while (arg && (IL_Kind(arg) == IL_CONV || IL_Kind(arg) == IL_ADDRESS || IL_Kind(arg) == IL_TYPE_CAST))
        arg = IL_Op(arg, 1);
    if (!arg || (IL_Kind(arg) != IL_ID && IL_Kind(arg) != IL_OPT_ID && IL_Kind(arg) != IL_ARRAY_BASE))
        return nullptr;
    return lilGetSymbolOfIdNode(arg) ? arg : nullptr;
}

/* The address of a runtime routine loaded into a temporary for the call
 * names it as the callee does: the routine's own symbol, not the file's
 * declaration of that name. */
static DictSymbol* RoutineOrSymbol(DictSymbol* s)
{
    if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) == CLASS_EXTERN_DECL && s->Ident && s->Ident->text[0] == '_')
        if (const int32_t id = lilFindRuntimeRoutine(s->Ident->text))
            if (ILNode* callee = lilGetRuntimeCallee(id))
                if (IL_Kind(callee) == IL_LIL_ID)
                    if (DictSymbol* routine = IL_WordPtr<DictSymbol>(callee, LIL_WORD_ID_SYMBOL))
                        return routine;
    return s;
}

static bool supported_integer(int32_t code)
{
    return (code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) || code == ATTR_SIGNED_INT_8 ||
           code == ATTR_UNSIGNED_INT_8;
}

/* The value of a floating-point constant of the dictionary. */
static bool floating_value(const Csym* c, double* value)
{
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    if (Csym_AttrCode(c) == ATTR_FLOAT_4) {
        float f;
        std::memcpy(&f, &low, 4);
        *value = f;
        return true;
    }
    if (Csym_AttrCode(c) == ATTR_FLOAT_8) {
        const uint64_t bits = (uint64_t)high << 32 | low;
        std::memcpy(value, &bits, 8);
        return true;
    }
    return false;
}

/* An integer constant's value, as its own type reads it (sign-extended
 * where that type is signed). */
static uint64_t IntegerValue(const Csym* c)
{
    const uint32_t low = Csym_Low(c);
    const int32_t code = Csym_AttrCode(c);
    const bool is_signed = code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 ||
                           code == ATTR_SIGNED_INT_8;
    switch (c->ByteSize) {
    case 1: return is_signed ? (uint64_t)(int64_t)(int8_t)low : (uint64_t)(low & 0xFFu);
    case 2: return is_signed ? (uint64_t)(int64_t)(int16_t)low : (uint64_t)(low & 0xFFFFu);
    case 8: return (uint64_t)Csym_High(c) << 32 | low;
    default: return is_signed ? (uint64_t)(int64_t)(int32_t)low : (uint64_t)low;
    }
}

/* The constant a literal argument gives: a constant, converted (a float
 * literal promoted for the variadic builtin) or negated (a negative number
 * is written with its minus sign): an optimizing front end folds both, the
 * other leaves the conversion and the negation to the code. */
static Csym* LiteralOf(const ILNode* arg)
{
    while (arg && IL_Kind(arg) == IL_CONV)
        arg = IL_Op(arg, 1);
    if (!arg)
        return nullptr;
    if (IL_Kind(arg) == IL_CONST)
        return IL_WordPtr<Csym>(arg, IL_WORD_SYMBOL);
    if (IL_Kind(arg) != IL_MINUS)
        return nullptr;
    Csym* c = LiteralOf(IL_Op(arg, 1));
    if (!c)
        return nullptr;
    const int32_t code = Csym_AttrCode(c);
    double value = 0;
    if (floating_value(c, &value))
        return Dict_LookupFloatConst(code, -value);
    if (!supported_integer(code))
        return nullptr;
    const uint64_t v = 0 - IntegerValue(c);
    return Dict_LookupIntConst(code, (uint32_t)v, c->ByteSize == 8 ? (uint32_t)(v >> 32) : 0);
}

/* A string constant's text reaches the builtin as a string literal, the
 * address of its constant: a CONST head of the MIL form takes that constant,
 * and a pointer LIL_CONST head the address of its place in the string
 * section, as LIL generation gives a string's address.  Taken before the
 * text is read as a head, so that a string that spells a kind or a register
 * stays a string. */
static bool TakeStringLiteral(ILNode* head, ILNode* arg, bool mil)
{
    const char* chars;
    int32_t length;
    if (!StringArg(arg, &chars, &length))
        return false;
    Csym* c = IL_WordPtr<Csym>(IL_Op(arg, 1), IL_WORD_SYMBOL);
    if (mil && IL_Kind(head) == IL_CONST && Csym_AttrCode(c) == ATTR_STRING) {
        IL_SetWordPtr(head, IL_WORD_SYMBOL, c);
        return true;
    }
    if (!mil && IL_Kind(head) == IL_LIL_CONST && lilGetNodeAttr(head) == ATTR_POINTER &&
        !IL_WordPtr<Csym>(head, LIL_WORD_CONST_CSYM)) {
        DictSymbol* pool = Toc_GetSymbol(c);
        if (!pool)
            return false;
        IL_SetWordPtr(head, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(pool, c->Location));
        return true;
    }
    return false;
}

/* the literal or variable rule for the first two operand arguments; an
 * OPT_ID or LIL_OPT_ID head may be replaced (*head_slot) */
static bool AttachLiteralOrSymbol(ILNode** head_slot, ILNode* arg, bool mil)
{
    ILNode* head = *head_slot;
    const int32_t hk = IL_Kind(head);
    const int32_t ak = IL_Kind(arg);
    Csym* literal = ak == IL_CONST || ak == IL_MINUS || ak == IL_CONV ? LiteralOf(arg) : nullptr;
    if (ak == IL_CONST && !literal)
        return false;
    if (literal) {
        Csym* c = literal;
        if (hk == IL_CONST) {
            /* the head's type is the constant's: a float literal reaches the
             * variadic builtin as a double, an integer as an int or a long */
            const int32_t code = lilGetNodeAttr(head);
            double value = 0;
            if (Attr_KindOfTypeCode(IL_GetNodeType(head).TypeCode) == ATTR_KIND_FLOAT && floating_value(c, &value) &&
                Csym_AttrCode(c) != code)
                c = Dict_LookupFloatConst(code, value);
            else if (supported_integer(code) && supported_integer(Csym_AttrCode(c)) && Csym_AttrCode(c) != code) {
                const uint64_t v = IntegerValue(c);
                c = Dict_LookupIntConst(code, (uint32_t)v, (uint32_t)(v >> 32));
            }
            IL_SetWordPtr(head, IL_WORD_SYMBOL, c);
            return true;
        }
        if (hk == IL_LIL_CONST) {
            const int32_t tk = Attr_KindOfTypeCode(IL_GetNodeType(head).TypeCode);
            if (tk == ATTR_KIND_FLOAT) {
                /* a float literal reaches the variadic builtin as a double:
                 * the head's own precision is the constant's */
                const int32_t code = lilGetNodeAttr(head);
                double value = 0;
                if (floating_value(c, &value) && Csym_AttrCode(c) != code)
                    c = Dict_LookupFloatConst(code, value);
            } else if (tk >= 0 && tk <= 7) { /* integer kinds, pointers and structures */
                int32_t code = lilGetNodeAttr(head);
                if (code == ATTR_POINTER)
                    code = opt_lilgen_64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4;
                else if (code == ATTR_STRUCTURE)
                    code = ATTR_STRUCTURE;
                const uint64_t v = IntegerValue(c);
                c = Dict_LookupIntConst(code, (uint32_t)v, (uint32_t)(v >> 32));
            }
            IL_SetWordPtr(head, LIL_WORD_CONST_CSYM, c);
            return true;
        }
        return false;
    }
    ILNode* var = nullptr;
    if (ak == IL_ID || ak == IL_OPT_ID)
        var = arg;
    else if (ak == IL_BITFIELD)
        var = IL_Op(arg, 1);
    else if (ak == IL_ADDRESS && IL_Op(arg, 1) && IL_Kind(IL_Op(arg, 1)) == IL_OPT_ID)
        var = IL_Op(arg, 1);
    else if (!mil && (hk == IL_LIL_CONST || hk == IL_LIL_ID || hk == IL_BASE_ADDRESS || hk == IL_IMMEDIATE))
        /* an array or a function named as an argument is its address: the
         * name is the symbol all the same */
        var = const_cast<ILNode*>(NamedVariable(arg));
    if (!var)
        return false;
    DictSymbol* s = lilGetSymbolOfIdNode(var);
    if (!s)
        return false;
    switch (hk) {
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_BASE_ADDRESS:
    case IL_LIL_ID: IL_SetWordPtr(head, IL_WORD_SYMBOL, s); return true;
    case IL_IMMEDIATE: return true; /* the tree's IMMEDIATE has no symbol word: taken, not stored */
    case IL_LIL_CONST: {
        const Csym* old = IL_WordPtr<Csym>(head, LIL_WORD_CONST_CSYM);
        if (old)
            IL_SetWordPtr(head, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(RoutineOrSymbol(s), (int32_t)Csym_Low(old)));
        return true;
    }
    case IL_BITFIELD:
        if (mil) {
            IL_DetachNode(var);
            IL_SetOp(head, 1, var);
            IL_SetParent(var, head);
        }
        return true;
    case IL_OPT_ID:
    case IL_LIL_OPT_ID:
        /* an optimizer variable stands for the argument's own variable, with
         * its reference of this compilation: in the LIL form its lowering, in
         * the MIL form the variable node itself */
        if (ak == IL_OPT_ID) {
            ILNode* replacement = nullptr;
            if (mil) {
                replacement = IL_DetachNode(arg);
            } else {
                const Result r = lilGenExpr(arg, CONTEXT_DEFAULT);
                replacement = r.part[0];
            }
            if (replacement)
                *head_slot = replacement;
        }
        return true;
    default: return false;
    }
}

static ILNode* BuildNode(ILNode* list, Mode mode);

/* The front end of this tree returns a long long through a hidden variable
 * passed by reference, and takes a nested call out of its parent into a
 * statement of its own that writes such a variable; the parent then reads
 * the variable.  A node built by such a statement is held under the
 * variable's symbol until the argument that reads it comes. */
namespace {
/* one node a variable: a new result of a variable replaces the one no
 * argument took; as many as the function has such variables (a large
 * function has thousands) */
std::unordered_map<const DictSymbol*, ILNode*> held;

const DictSymbol* ResultSymbol(const ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return nullptr;
    ILNode* last = IL_ListLast(list);
    for (ILNode* a = IL_ListFirst(list); a; a = a == last ? nullptr : IL_NextElement(a)) {
        if (IL_Kind(a) == IL_ARG && (Arg_Flags(a) & 1u)) {
            const ILNode* v = IL_Op(a, 1);
            return v && (IL_Kind(v) == IL_ID || IL_Kind(v) == IL_OPT_ID) ? lilGetSymbolOfIdNode(v) : nullptr;
        }
    }
    return nullptr;
}

ILNode* TakeHeld(const ILNode* arg)
{
    if (!arg || (IL_Kind(arg) != IL_ID && IL_Kind(arg) != IL_OPT_ID) || held.empty())
        return nullptr;
    const auto at = held.find(lilGetSymbolOfIdNode(arg));
    if (at == held.end())
        return nullptr;
    ILNode* n = at->second;
    held.erase(at);
    /* a statement built before the call that reads it was put in the block
     * as a statement of its own: it is this operand instead */
    ILNode* stmt_head = IL_Parent(n);
    if (stmt_head && IL_Kind(stmt_head) == IL_LIL_STMT_HEAD) {
        IL_DetachNode(stmt_head);
        IL_SetOp(stmt_head, 1, nullptr);
        IL_SetParent(n, nullptr);
    }
    return n;
}
}  // namespace

/* Every name of a written file is an argument of the variadic builtin, so
 * the optimizer of the compilation that reads it back sees no assignment to
 * any of them: it may copy a name's value into a temporary once (a char or
 * short promoted for the call, a name read by several calls) and pass the
 * temporary instead.  Such a copy is no statement of the written function:
 * each temporary stands for the name it copies, read where the temporary is
 * read, as the file writes it there. */
namespace {
struct TempCopy {
    DictSymbol* name;
    int32_t attr;
};
/* by the temporary's object, as many as the optimizer made */
std::unordered_map<const Object*, TempCopy> temp_copies;

/* a read of the name where the temporary is read: a use of the register
 * variable of its own, as the lowering of the name gives it (the copy's node
 * cannot serve twice: its reference goes with its lowering) */
ILNode* NameOfTempCopy(const ILNode* expr)
{
    if (!expr || IL_Kind(expr) != IL_OPT_TEMP || temp_copies.empty())
        return nullptr;
    const auto at = temp_copies.find(Get_Object_Of_Node(expr));
    if (at == temp_copies.end())
        return nullptr;
    ILNode* use = Make_Def_Or_Use_Node(at->second.name, 0);
    lilSetNodeAttr(use, at->second.attr);
    return use;
}
}  // namespace

/* A temporary of the file keeps its written number, but the generator of
 * the reading compilation makes temporaries of its own too, before, between
 * and after the written ones (a lowered name, the precision switch): they
 * are numbered past every number the function's file writes, so that no
 * fresh temporary takes the place of a written one.  The nodes held for the
 * variables of another function are forgotten. */
void ILMake_BeginReadingFunction(const FunctionRecord* f, bool mil)
{
    static const char kLilKey[] = "LilTempNo=";
    static const char kMilKey[] = "TempNo=";
    const char* key = mil ? kMilKey : kLilKey;
    const size_t key_len = mil ? sizeof kMilKey - 1 : sizeof kLilKey - 1;
    int32_t highest = 0;
    for (const BBlock* b : IL_SequenceBlocks(f)) {
        if (!b->Stmt || !IL_IsList(b->Stmt))
            continue;
        for (const ILNode* head : IL_Stmts(b))
            IL_VisitPreOrder(IL_Op(head, 1), [&](const ILNode* n) {
                const char* chars;
                int32_t length;
                if (IL_Kind(n) != IL_ADDRESS || !StringArg(n, &chars, &length))
                    return;
                char text[4096];
                size_t t = 0;
                for (int32_t i = 0; i < length && chars[i] && t + 1 < sizeof text; ++i)
                    if (chars[i] != ' ' && chars[i] != '\t')
                        text[t++] = chars[i];
                text[t] = 0;
                /* the key stands after a comma, so "LilTempNo=" is no "TempNo=" */
                for (const char* at = std::strstr(text, key); at; at = std::strstr(at + 1, key))
                    if (at > text && at[-1] == ',') {
                        const long long v = std::strtoll(at + key_len, nullptr, 0);
                        if (v > highest && v < INT32_MAX)
                            highest = (int32_t)v;
                    }
            });
    }
    if (IL_TempCounter < highest)
        IL_TempCounter = highest;
    held.clear();
}

bool ILMake_FileSwitchesPrecision(void) { return switches_precision; }

void ILMake_BeginFunction(void)
{
    temp_copies.clear();
    frame_reach = 0;
    switches_precision = false;
    ILMake_BeginReadingFunction(current_function, false);
}

bool ILMake_TakeTempCopy(ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN)
        return false;
    const ILNode* temp = IL_Op(stmt, 1);
    ILNode* name = IL_Op(stmt, 2);
    if (!temp || IL_Kind(temp) != IL_OPT_TEMP)
        return false;
    while (name && IL_Kind(name) == IL_CONV)
        name = IL_Op(name, 1);
    if (!name || (IL_Kind(name) != IL_ID && IL_Kind(name) != IL_OPT_ID))
        return false;
    const Object* o = Get_Object_Of_Node(temp);
    DictSymbol* s = lilGetSymbolOfIdNode(name);
    /* a variable kept in memory is read by a load where its name is lowered:
     * such a copy is lowered as it stands */
    if (!o || !s || !opt_back_is_optimize || !lilIsRegisterVariable(s))
        return false;
    temp_copies[o] = TempCopy{s, lilGetNodeAttr(name)};
    return true;
}

bool ILMake_IsStatementKind(int32_t kind)
{
    switch (kind) {
    case IL_ENTRY_INFO:
    case IL_LIL_ASSIGN:
    case IL_COMBINE:
    case IL_LIL_RETURN:
    case IL_BRANCH_TABLE:
    case IL_MACHINE_CALL:
    case IL_PREFETCH:
    case IL_FLOAT_COMP:
    case IL_CONDITIONAL:
    case IL_MACHINE_CODE:
    case IL_MEM_DIRECT:
    case IL_SYS_CODE: return true;
    default: return false;
    }
}

bool ILMake_HoldResult(const ILNode* call, ILNode* built)
{
    const DictSymbol* s = ResultSymbol(call);
    if (!s)
        return false;
    /* the front end writes the results of calls in a few variables again and
     * again: a new result of a variable replaces the one no argument took */
    held[s] = built;
    return true;
}

static ILNode* BuildFromCall(ILNode* node, Mode mode)
{
    if (!node || IL_Kind(node) != IL_CALL)
        return nullptr;
    const ILNode* callee = IL_Op(node, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return nullptr;
    const DictSymbol* s = lilGetSymbolOfIdNode(callee);
    if (!s || !s->Ident || s->Ident->length < 17)
        return nullptr;
    if (std::strncmp(s->Ident->text, mode == MODE_LIL ? "_builtin_lil_make" : "_builtin_mil_make", 17) != 0)
        return nullptr;
    return BuildNode(IL_Op(node, 1), mode);
}

ILNode* ILMake_BuildFromLilMakeCall(ILNode* node) { return BuildFromCall(node, MODE_LIL); }
ILNode* ILMake_BuildFromMilMakeCall(ILNode* node) { return BuildFromCall(node, MODE_MIL); }

/* The callee of a written call is the name of a function: the call's
 * LIL_ID of that function, as LIL generation makes it, not the lowering of
 * the name as a value (that would load from the function's address). */
static ILNode* CalleeOfCall(ILNode* expr)
{
    /* the variadic builtin takes the function's address, converted */
    while (expr && (IL_Kind(expr) == IL_CONV || IL_Kind(expr) == IL_ADDRESS))
        expr = IL_Op(expr, 1);
    if (!expr || (IL_Kind(expr) != IL_ID && IL_Kind(expr) != IL_OPT_ID))
        return nullptr;
    DictSymbol* s = lilGetSymbolOfIdNode(expr);
    if (!s || Sym_Kind(s) != KIND_FUNCTION)
        return nullptr;
    /* a runtime routine is written under its own name, which begins with an
     * underscore (a name C leaves to the implementation): declared in the
     * file, it would be an ordinary external one more underscore away */
    if (Sym_Class(s) == CLASS_EXTERN_DECL && s->Ident && s->Ident->text[0] == '_')
        if (const int32_t id = lilFindRuntimeRoutine(s->Ident->text))
            return lilGetRuntimeCallee(id);
    ILNode* n = IL_NewNode(IL_LIL_ID);
    lilSetNodeAttr(n, ATTR_VOID);
    IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, s);
    return n;
}

static bool IsVariableName(const ILNode* arg) { return NamedVariable(arg) != nullptr; }

/* The file's `_null`: the name of a referred object that has none. */
static bool IsUnnamed(const DictSymbol* s)
{
    return s && s->Ident && s->Ident->length == 5 && std::memcmp(s->Ident->text, "_null", 5) == 0;
}

/* A name that is no variable of the file (a member whose name a function of
 * the unit has) names an object the reader does not know, as `_null` does. */
static bool NamesNoObject(const DictSymbol* s) { return IsUnnamed(s) || !Is_Object_Symbol(s); }

/* The reference operand of a LIL memory access is written as the names of
 * the objects it refers to.  A name is not a value to load (the lowering of
 * an array or a structure as a value is no access at all): each stands for a
 * reference of its object, defined by a store and used by the other
 * accesses; the file's `_null` (an object without a name: the frame, a side
 * effect) for the reference of an access to an object not known.  Without optimization an access
 * carries no reference.  Gives whether the argument was taken. */
/* The size of a variable's object: an array or a structure takes the
 * symbol's size of the whole. */
static int32_t ObjectByteSize(const DictSymbol* s)
{
    const int32_t scalar = Dict_SymbolByteSize(s);
    const int32_t whole = Sym_Is(s, TI_IS_BIT_FIELD) ? 0 : s->ByteOrBitSize;
    return whole > scalar ? whole : scalar;
}

static bool AttachAccessReference(ILNode* head, ILNode** ref, const ILNode* arg)
{
    if (!IsVariableName(arg))
        return false;
    DictSymbol* s = lilGetSymbolOfIdNode(NamedVariable(arg));
    if (!opt_back_is_optimize)
        return true;
    const bool unnamed = NamesNoObject(s);
    const int32_t kind = IL_Kind(head) == IL_STORE ? REF_DEFINE : REF_USE;
    if (!*ref) {
        /* an object without a name: the reference LIL generation gives an
         * access whose object it does not know */
        *ref = unnamed ? lilNewRefPoint() : Make_Def_Or_Use_Node(s, IL_Kind(head) == IL_STORE);
        /* an access narrower than its object (a member, an element) defines
         * or uses a part of it: a store must not count as the object's
         * whole definition */
        const int32_t size = IL_Kind(head) == IL_LOAD    ? Lil_GetField(head, LF_LoadByteSize)
                             : IL_Kind(head) == IL_STORE ? Lil_GetField(head, LF_StoreByteSize)
                                                         : 0;
        if (!unnamed && RP(*ref) && size > 0 && size < ObjectByteSize(s))
            RP_SetType(RP(*ref), PARTIAL_REF);
    } else if (!unnamed) {
        lilNewRefPointFor(*ref, Get_Object_Of_Symbol(s), kind);
    }
    return true;
}

/* An access through the stack pointer at a displacement the frame layout
 * does not revise is one of the written function's automatic variables (its
 * frame slot, or the address of it).  The read-back function declares those
 * variables but may keep them in registers and lay out a smaller frame, and
 * the access would then reach past it: the automatic area is made to reach
 * past every such access, as the written function's frame did (the reach is
 * noted here, the frame extended at the function's end). */
static void KeepFrameRoomFor(const ILNode* head)
{
    const int32_t kind = IL_Kind(head);
    int32_t size = 0;
    if (kind == IL_LOAD)
        size = Lil_GetField(head, LF_LoadByteSize);
    else if (kind == IL_STORE)
        size = Lil_GetField(head, LF_StoreByteSize);
    else if (kind == IL_INT_ADD && IL_Word32(head, LIL_WORD_INT_ADD_STACK_SIZE) == 0)
        size = 1; /* an address: at least the byte it names */
    else
        return;
    const ILNode* base = IL_Op(head, 1);
    const ILNode* displacement = IL_Op(head, 2);
    int32_t d = 0;
    if (!base || IL_Kind(base) != IL_LIL_TEMP || Lil_GetField(base, LF_LilTempRequiredRegNo) != KXREG_R15 ||
        !displacement || IL_Kind(displacement) != IL_IMMEDIATE || LIL_ImmediateReviseMark(displacement) != 0 ||
        !lilGetImmediateValue(displacement, &d) || d < 0 || size <= 0)
        return;
    /* below the words pushed for a call the stack pointer has moved: a
     * displacement within them is a pushed word, not a frame slot */
    const int32_t in_frame = d + lilStackTrackOffset(0);
    if (in_frame < 0)
        return;
    if (in_frame + size > frame_reach)
        frame_reach = in_frame + size;
}

/* The variables the read-back function places in its frame take their slots
 * while it is generated, as the written function's did: the frame is made
 * to reach past the written accesses only at its end, so that those slots
 * keep the places they had. */
void ILMake_EndFunction(void)
{
    const int32_t now = Loc_AllocStack(0, 1);
    const int32_t reached = now < 0 ? -now : now;
    if (frame_reach > reached)
        Loc_AllocStack(frame_reach - reached, 1);
    frame_reach = 0;
}

/* An argument that is a variable bound to its argument register: in an
 * optimized compilation the variable's use of this compilation, in that
 * register (the lowering of the name alone would pass the variable wherever
 * it lives). */
static ILNode* BoundArgument(ILNode* value)
{
    if (!opt_back_is_optimize || !value || IL_Kind(value) != IL_LIL_ID)
        return value;
    const int32_t reg = Lil_GetField(value, LF_LilIdRequiredRegNo);
    DictSymbol* s = IL_WordPtr<DictSymbol>(value, LIL_WORD_ID_SYMBOL);
    if (!reg || !s || Sym_Kind(s) == KIND_FUNCTION || !lilIsRegisterVariable(s))
        return value;
    ILNode* use = Make_Def_Or_Use_Node(s, 0);
    lilSetNodeAttr(use, lilGetNodeAttr(value));
    /* a float passed in one half of a pair (the left or right of DR0 is FR0
     * or FR1): bound to that half, not to the whole pair */
    const int32_t part = Lil_GetField(value, LF_LilIdRequiredRegPart);
    if (opt_lilgen_kxc_fr_reg_part && reg >= KXREG_DR0 && reg <= KXREG_DR0 + 7 && (part == 0 || part == 1))
        lilSetNodeRegister(use, KXREG_FR0 + 2 * (reg - KXREG_DR0) + part);
    else
        lilSetNodeRegister(use, reg);
    return use;
}

/* A result returned through memory: the reading compilation made the place
 * of the result the function's first parameter, without a name, as the
 * written one had; the file names it `_null`. */
static DictSymbol* ResultArea(void)
{
    const FunctionRecord* f = current_function;
    if (!f || !f->DefParams || f->NumOfParams < 1 || !f->DefParams[0])
        return nullptr;
    DictSymbol* s = f->DefParams[0];
    return (!s->Ident || s->Ident->length == 0) && Sym_Kind(s) == KIND_PARAMETER ? s : nullptr;
}

/* In the MIL form the `_null` that an assignment of a function that returns
 * through memory stores into is its result: the variable of that parameter,
 * of its type (in an optimized compilation a definition of it in the place
 * of the written reference).  Elsewhere `_null` is an object without a name. */
static ILNode* ResultOfUnnamed(const ILNode* head, int32_t slot, const ILNode* expr)
{
    if (slot != 0 || (IL_Kind(head) != IL_ASSIGN && IL_Kind(head) != IL_STR_ASSIGN))
        return nullptr;
    if (!expr || (IL_Kind(expr) != IL_ID && IL_Kind(expr) != IL_OPT_ID) || !IsUnnamed(lilGetSymbolOfIdNode(expr)))
        return nullptr;
    DictSymbol* result = ResultArea();
    if (!result)
        return nullptr;
    ILNode* id = nullptr;
    if (IL_Kind(expr) == IL_OPT_ID && RP(expr)) {
        /* the MIL's references are made while LIL generation runs */
        const int32_t level = Dflow_IsMilLevel;
        Dflow_IsMilLevel = 1;
        id = Make_Replacing_Ref_Node(const_cast<ILNode*>(expr), result);
        Dflow_IsMilLevel = level;
        RP_SetKind(RP(id), REF_DEFINE);
    } else {
        id = IL_NewNode(IL_ID);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, result);
    }
    const TypePair t = Dict_GetSymbolType(&result->Attribute);
    uint32_t code = t.TypeCode & TYPECODE_KIND_MASK;
    if (Sym_Is(result, TI_IS_STRUCT) || Sym_Is(result, TI_IS_UNION))
        code |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(id, t.Attribute, code);
    return id;
}

static ILNode* BuildNode(ILNode* list, Mode mode)
{
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return nullptr;
    const bool mil = mode == MODE_MIL;
    ILNode* head = nullptr;
    ILNode* slots[SLOT_COUNT + 1] = {};
    ILNode* access_ref = nullptr;
    DictSymbol* call_refs[SLOT_COUNT] = {};
    int32_t call_ref_count = 0;
    int32_t counted = 0;
    ILNode* last = IL_ListLast(list);
    for (ILNode* a = IL_ListFirst(list); a;) {
        ILNode* next = a == last ? nullptr : IL_NextElement(a);
        if (IL_Kind(a) == IL_ARG && (Arg_Flags(a) & 1u)) { /* IsPassedByRef */
            a = next;
            continue;
        }
        if (counted == 16)
            LogicalError("KXLilGen/il_make", __LINE__, 1, "lil_make()の引数の数が多い。", nullptr);
        ++counted;
        ILNode* expr = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : a;
        if (counted == 1) {
            head = ILMake_ParseHead(expr, mil);
            if (!head)
                return nullptr;
            a = next;
            continue;
        }
        const int32_t slot = counted - 2;
        /* a char, short or float variable passed to the variadic builtin is
         * promoted by the front end: the operand is the variable itself; so
         * is a float literal, which only an optimizing front end folds */
        while (IL_Kind(expr) == IL_CONV && IL_Op(expr, 1) &&
               (IL_Kind(IL_Op(expr, 1)) == IL_ID || IL_Kind(IL_Op(expr, 1)) == IL_OPT_ID ||
                IL_Kind(IL_Op(expr, 1)) == IL_CONST))
            expr = IL_Op(expr, 1);
        if (slot == 0 && TakeStringLiteral(head, expr, mil)) {
            a = next;
            continue;
        }
        ILNode* built = mil ? ResultOfUnnamed(head, slot, expr) : NameOfTempCopy(expr);
        if (!built)
            built = TakeHeld(expr);
        if (!built)
            built = IL_Kind(expr) == IL_CALL ? BuildFromCall(expr, mode) : ILMake_ParseHead(expr, mil);
        if (!built && !mil && slot == 1 && IL_Kind(head) == IL_MACHINE_CALL)
            built = CalleeOfCall(expr);
        if (!built && !mil && slot >= 2 && IsLilAccessKind(IL_Kind(head)) && AttachAccessReference(head, &access_ref, expr)) {
            a = next;
            continue;
        }
        if (!built && !mil && slot >= 2 && IL_Kind(head) == IL_MACHINE_CALL && IsVariableName(expr)) {
            /* an object the call touches, named in its reference chain: a
             * reference of the call's anchor, not a value to load */
            if (call_ref_count < SLOT_COUNT)
                call_refs[call_ref_count++] = lilGetSymbolOfIdNode(NamedVariable(expr));
            a = next;
            continue;
        }
        if (!built && !IsStringLiteralNull(expr)) {
            if (slot < 2 && AttachLiteralOrSymbol(&head, expr, mil)) {
                /* taken into the head */
            } else {
                ILNode* operand = expr;
                if (IsRefKind(IL_Kind(head)) && IL_Kind(operand) != IL_OPT_ID && IL_Shape(operand) != IL_SHAPE_LEAF &&
                    IL_Op(operand, 1))
                    operand = IL_Op(operand, 1);
                if (mil) {
                    built = IL_DetachNode(operand);
                } else {
                    const Result r = lilGenExpr(operand, CONTEXT_DEFAULT);
                    built = r.part[0];
                }
            }
        }
        slots[slot] = built;
        a = next;
    }
    if (!head)
        return nullptr;
    auto attach = [head](int i, ILNode* v) {
        if (!v)
            return;
        IL_SetOp(head, i, v);
        IL_SetParent(v, head);
    };
    if (!mil && IL_Kind(head) == IL_ARG_REG)
        slots[0] = BoundArgument(slots[0]);
    if (!IL_HasWalkableShape(head))
        LogicalError("KXLilGen/il_make", __LINE__, 1, "子ノードの数がおかしい", nullptr);
    /* not a walk: the read operands are hung in place, the last first (a
     * ternary's third is the reference it carries) */
    for (int operand = IL_OperandCount(head); operand >= 1; --operand) {
        if (operand < 3) {
            attach(operand, slots[operand - 1]);
        } else if (IL_Kind(head) == IL_MACHINE_CALL && !mil && !opt_back_is_optimize) {
            /* no data flow without optimization: a call carries no references */
            attach(3, slots[2]);
        } else if (IL_Kind(head) == IL_MACHINE_CALL && !mil) {
            ILNode* ref = lilNewRefPoint();
            for (int i = 2; i < SLOT_COUNT && slots[i]; ++i) {
                const int32_t k = IL_Kind(slots[i]);
                if (k == IL_LIL_OPT_ID || k == IL_OPT_REG)
                    lilNewRefPointFor(ref, Get_Object_Of_Node(slots[i]), 3);
            }
            for (int32_t i = 0; i < call_ref_count; ++i)
                if (!NamesNoObject(call_refs[i]))
                    lilNewRefPointFor(ref, Get_Object_Of_Symbol(call_refs[i]), 3);
            attach(3, ref);
        } else {
            attach(3, access_ref ? access_ref : slots[2]);
        }
    }
    if (IL_IsList(head))
        for (int i = 0; i < SLOT_COUNT; ++i)
            if (slots[i])
                IL_ListAppend(head, slots[i]);
    /* a movement of the stack pointer (a pushed argument, its release):
     * the generator's account of the outgoing stack, from which the frame
     * layout takes the function's largest extent, follows it as it follows
     * its own */
    if (!mil && IL_Kind(head) == IL_INT_ADD)
        if (const int32_t moved = IL_Word32(head, LIL_WORD_INT_ADD_STACK_SIZE))
            lilStackTrackOffset(moved);
    if (!mil)
        KeepFrameRoomFor(head);
    return head;
}
