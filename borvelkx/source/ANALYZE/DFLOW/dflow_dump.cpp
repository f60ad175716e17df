/*
 * Names of data-flow entities and the data-flow table dump.  Every naming
 * operation returns a text in a buffer of its own that stays valid until its
 * next call.
 */
#include <cmath>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/phg.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "cmn/bytes.h"

namespace {

const char* const kKindWords[] = {"UNKNOWN", "SCALAR", "ARRAY", "MEMBER", "INDIRECT", "TEMPORARY", "FUNCTION",
                                  "DUMMY", "REGISTER"};
const char* const kLevelWords[] = {"UNOPTIMIZABLE", "NO_DEPENDENCE", "PARTIAL_DEPENDENCE", "FULL_DEPENDENCE"};
const char* const kRefBlockKinds[] = {"DEF_ONLY", "USE_ONLY", "DEF_THEN_USE", "USE_THEN_DEF", "DUMMY_ONLY",
                                      "DUMMY_REFBLOCK", "NO_REAL_REF"};
const char* const kDependenceWords[] = {"RAW(fore)", "RAW(back)", "WAR(fore)", "WAR(back)",
                                        "WAW(fore)", "WAW(back)", "ANY(fore)", "ANY(back)"};
const char* const kRefKinds[] = {"UNKNOWN", "DEFINE", "USE", "DEFINE_AND_USE", "ADDRESS_REF"};
const char* const kRefTypes[] = {"TRUE_REF", "PARTIAL_REF", "ALIAS_REF", "DUMMY_REF"};
const char* const kPartSuffix[] = {"_L", "_R", "_EXT1", "_EXT2", ""};

const char* sep(char c)
{
    static char line[80];
    std::memset(line, c, 73);
    line[73] = 0;
    return line;
}

/* Appends text to a name of at most 199 characters. */
void append(char* name, const char* text)
{
    size_t have = std::strlen(name);
    for (; have < 199 && *text; ++have, ++text)
        name[have] = *text;
    name[have] = 0;
}

bool ends_with(const char* s, const char* tail)
{
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

const char* const kRegisterNames[DFLOW_REGISTER_COUNT + 1] = {
    "UNDEFINED", "KX_R0", "KX_R1", "KX_R2", "KX_R3", "KX_R4", "KX_R5", "KX_R6", "KX_R7", "KX_R8", "KX_R9",
    "KX_R10", "KX_R11", "KX_R12", "KX_R13", "KX_R14", "KX_R15(SP)", "KX_SR_T", "KX_SR", "KX_MACH", "KX_MACL",
    "KX_PR", "KX_FPSCR", "KX_FPUL", "KX_FV0", "KX_FV4", "KX_FV8", "KX_FV12", "KX_XF0", "KX_XF1", "KX_XF2",
    "KX_XF3", "KX_XF4", "KX_XF5", "KX_XF6", "KX_XF7", "KX_XF8", "KX_XF9", "KX_XF10", "KX_XF11", "KX_XF12",
    "KX_XF13", "KX_XF14", "KX_XF15", "KX_XD0", "KX_XD2", "KX_XD4", "KX_XD6", "KX_XD8", "KX_XD10", "KX_XD12",
    "KX_XD14", "KX_XMTRX", "KX_PC", "KX_SSR", "KX_SPC", "KX_GBR", "KX_VBR", "KX_SGR", "KX_DBR", "KX_DR0",
    "KX_DR2", "KX_DR4", "KX_DR6", "KX_DR8", "KX_DR10", "KX_DR12", "KX_DR14", "KX_FR0", "KX_FR1", "KX_FR2",
    "KX_FR3", "KX_FR4", "KX_FR5", "KX_FR6", "KX_FR7", "KX_FR8", "KX_FR9", "KX_FR10", "KX_FR11", "KX_FR12",
    "KX_FR13", "KX_FR14", "KX_FR15", "KX_X0", "KX_X1", "KX_Y0", "KX_Y1", "KX_A0", "KX_A1", "KX_M0", "KX_M1",
    "KX_DSR", "KX_MOD", "KX_RS", "KX_RE", "KX_A0G", "KX_A1G", "KX_SR_S", "KX_SR_RC", "KX_SR_CS", "KX_TBR",
    "MAX_REGISTER_NO"};

const char* register_name(int32_t reg) { return reg >= 0 && reg <= DFLOW_REGISTER_COUNT ? kRegisterNames[reg] : "?"; }
const char* part_suffix(int32_t part) { return part >= 0 && part <= 4 ? kPartSuffix[part] : ""; }

const char* const kAttrNames[] = {
    "ATTR_VOID", "ATTR_SIGNED_INT_1", "ATTR_UNSINGED_INT_1", "ATTR_SIGNED_INT_2", "ATTR_UNSIGNED_INT_2",
    "ATTR_SIGNED_INT_4", "ATTR_UNSINGED_INT_4", "ATTR_POINTER", "ATTR_SIGNED_INT_8", "ATTR_FLOAT_4",
    "ATTR_FLOAT_8", "ATTR_FLOAT_16", "ATTR_COMPLEX_8", "ATTR_COMPLEX_16", "ATTR_COMPLEX_32", "ATTR_STRING",
    "ATTR_STRUCTURE", "ATTR_SIGNED_INT_16", "ATTR_UNSIGNED_INT_8", "ATTR_SIGNED_FIXED_2", "ATTR_SIGNED_FIXED_4",
    "ATTR_SIGNED_ACCUM_4", "ATTR_SIGNED_ACCUM_8", "ATTR_OTHER"};

/* The qualified name of a member: its owners' names, outermost first. */
void member_name(const DictSymbol* s, char* name)
{
    std::snprintf(name, 200, "%s", Dflow_Name_Of_Sym_Entry(s));
    if (Sym_Is(s, TI_IS_ARRAY))
        append(name, "[]");
    for (const DictSymbol* owner = s->Parent; owner; owner = owner->Parent) {
        char built[200];
        std::snprintf(built, sizeof built, "%s", name);
        std::snprintf(name, 200, "%s", Dflow_Name_Of_Sym_Entry(owner));
        if (Sym_Is(owner, TI_IS_ARRAY))
            append(name, "[]");
        append(name, ".");
        append(name, built);
    }
}

} // namespace

const char* Dflow_Name_Of_Symbol(const FunctionRecord* f)
{
    static char buffer[200];
    if (!f || !f->Symbol)
        return "no name";
    const DictIdent* id = f->Symbol->Ident;
    if (!id)
        return "no ident";
    std::snprintf(buffer, sizeof buffer, "%.*s", id->length < 199 ? id->length : 199, id->text);
    return buffer;
}

int Symbol_InNameList(const char* const* names, const DictSymbol* s)
{
    if (!names || !s || !s->Ident)
        return 0;
    const size_t length = (size_t)s->Ident->length;
    for (const char* const* p = names; *p; ++p)
        if (std::strlen(*p) == length && std::memcmp(*p, s->Ident->text, length) == 0)
            return 1;
    return 0;
}

const char* Dflow_Name_Of_Sym_Entry(const DictSymbol* s)
{
    static char buffer[200];
    if (!s)
        return "no symbol";
    if (!s->Ident || s->Ident->length == 0) {
        if (Sym_Kind(s) == KIND_TYPE_MEMBER)
            return "(type sym)";
        if (Sym_Is(s, TI_IS_COMPILER_GENERATED)) {
            if (const Object* o = static_cast<const Object*>(s->OptInfo))
                std::snprintf(buffer, sizeof buffer, "CompGen #%d", o->CompilerGenNo);
            else
                std::snprintf(buffer, sizeof buffer, "CompGen #??");
            return buffer;
        }
        std::snprintf(buffer, sizeof buffer, "sym(0x%08X)", (unsigned)(uintptr_t)s);
        return buffer;
    }
    const int n = s->Ident->length < 190 ? s->Ident->length : 190;
    std::snprintf(buffer, sizeof buffer, "%.*s%s", n, s->Ident->text, Sym_Kind(s) == KIND_DEFINED ? "(DEFINED)" : "");
    return buffer;
}

void Dflow_Name_Of_Expression(const ILNode* n, char* out)
{
    char work[200] = "";
    char sub[200] = "";
    auto symbol_at = [](const ILNode* x, int word) { return IL_WordPtr<DictSymbol>(x, word); };
    auto entry_or_no_id = [](const DictSymbol* s) { return s ? Dflow_Name_Of_Sym_Entry(s) : "(no id)"; };
    if (!n) {
        append(out, "(unknown)");
        return;
    }
    switch (IL_Kind(n)) {
    case IL_ID: std::snprintf(work, sizeof work, "%s", entry_or_no_id(symbol_at(n, IL_WORD_SYMBOL))); break;
    case IL_LIL_ID:
    case IL_LIL_OPT_ID: std::snprintf(work, sizeof work, "%s", entry_or_no_id(symbol_at(n, 4))); break;
    case IL_TEMP: std::snprintf(work, sizeof work, "temp #%d", IL_Word32(n, IL_WORD_TEMP)); break;
    case IL_LIL_TEMP: std::snprintf(work, sizeof work, "temp #%d", IL_Word32(n, IL_WORD_LIL_TEMP)); break;
    case IL_REG: {
        const uint32_t h = IL_Header(n);
        std::snprintf(work, sizeof work, "Reg %s%s", register_name((int32_t)((h >> 10) & 0x3FF)),
                      part_suffix((int32_t)((h >> 20) & 0xF)));
        break;
    }
    case IL_CONST:
        std::snprintf(work, sizeof work, "%s", Dflow_Name_Of_Const(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)));
        break;
    case IL_INDIRECT:
        if (const ILNode* m = IL_Op(n, 2)) {
            append(work, "(");
            Dflow_Name_Of_Expression(IL_Op(n, 1), work);
            append(work, ")->");
            append(work, IL_Kind(m) == IL_ID ? Dflow_Name_Of_Sym_Entry(symbol_at(m, IL_WORD_SYMBOL)) : "(unknown)");
        } else {
            append(work, "*(");
            Dflow_Name_Of_Expression(IL_Op(n, 1), work);
            append(work, ")");
        }
        break;
    case IL_MEMBER:
        Dflow_Name_Of_Expression(IL_Op(n, 1), work);
        append(work, ".");
        append(work, IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_ID
                         ? Dflow_Name_Of_Sym_Entry(symbol_at(IL_Op(n, 2), IL_WORD_SYMBOL))
                         : "(unknown)");
        break;
    case IL_ARRAY_BASE: std::snprintf(work, sizeof work, "%s", Dflow_Name_Of_Sym_Entry(symbol_at(n, IL_WORD_SYMBOL))); break;
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
        Dflow_Name_Of_Expression(IL_Op(n, 1), work);
        append(work, "[]");
        break;
    case IL_ARRAY_CAST: {
        Dflow_Name_Of_Expression(IL_Op(n, 1), work);
        const ILNode* m = IL_Op(n, 2);
        if (m && IL_Kind(m) == IL_ID && Sym_Is(symbol_at(m, IL_WORD_SYMBOL), TI_IS_STRUCT_MEMBER)) {
            const ILNode* p = IL_Op(n, 1);
            append(work, p && (IL_GetNodeType(p).TypeCode & TYPECODE_IS_POINTER) ? "->" : ".");
            append(work, Dflow_Name_Of_Sym_Entry(symbol_at(m, IL_WORD_SYMBOL)));
        }
        break;
    }
    case IL_ADDRESS:
        append(work, "&");
        Dflow_Name_Of_Expression(IL_Op(n, 1), work);
        break;
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL:
        Dflow_Name_Of_Expression(IL_Op(n, 2), sub);
        append(work, sub);
        append(work, "()");
        break;
    default: std::snprintf(work, sizeof work, "(unknown)"); break;
    }
    append(out, work);
}

const char* Dflow_Name_Of_Object(const Object* o)
{
    static char buffer[200];
    if (!o)
        return "(NULL)";
    char name[200] = "";
    if (o->ObjectName) {
        Dflow_Name_Of_Expression(o->ObjectName, name);
    } else if (const DictSymbol* s = o->Symbol) {
        if (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER)) {
            member_name(s, name);
            if (o->Kind == OBJ_ARRAY && !ends_with(name, "]"))
                append(name, "[]");
        } else if (Sym_Is(s, TI_IS_COMPILER_GENERATED) &&
                   !(opt_dflow_use_symbol_as_object_name && s->Ident && s->Ident->length)) {
            std::snprintf(name, sizeof name, "CompGen #%d", o->CompilerGenNo);
        } else {
            std::snprintf(name, sizeof name, "%s", Dflow_Name_Of_Sym_Entry(s));
            if (Sym_Is(s, TI_IS_ARRAY) || o->Kind == OBJ_ARRAY)
                append(name, "[]");
        }
    } else if (o->Kind == OBJ_DUMMY) {
        std::snprintf(name, sizeof name, "%s",
                      o == Dflow_Sentinels[SENT_SIDE_EFFECT]  ? "side effect"
                      : o == Dflow_Sentinels[SENT_ANY_OBJECT] ? "any object"
                                                              : "dummy object");
    } else if (o->Kind == OBJ_TEMPORARY) {
        std::snprintf(name, sizeof name, "temp #%d", o->TempNo);
    } else if (o->Kind == OBJ_REGISTER) {
        std::snprintf(name, sizeof name, "Reg %s%s", register_name(Obj_Reg(o)), part_suffix(Obj_RegPart(o)));
    } else if (Obj_Is(o, OF_IsOnStack)) {
        std::snprintf(name, sizeof name, "stack %d", o->Offset);
    } else if (Obj_Is(o, OF_IsOnGbr)) {
        std::snprintf(name, sizeof name, "Gbr %d", o->Offset);
    } else {
        std::snprintf(name, sizeof name, "no name");
    }
    if (Obj_Is(o, OF_IsPseudoMember))
        std::snprintf(buffer, sizeof buffer, "(part of)%.180s #%d", name, o->ObjectNo);
    else
        std::snprintf(buffer, sizeof buffer, "%s", name);
    return buffer;
}

const char* Dflow_ObjectName(const Object* o) { return Dflow_Name_Of_Object(o); }

const char* Dflow_Name_Of_RefBlock(const RefBlock* rb)
{
    static char buffer[200];
    if (!rb)
        return "NULL";
    std::snprintf(buffer, sizeof buffer, "#%d", rb->RefBlockNo);
    return buffer;
}

const char* Dflow_Name_Of_Attr(int32_t code)
{
    if (code < 0 || code > 23)
        DFLOW_ERROR("属性が変");
    return kAttrNames[code];
}

namespace {

const char* float_text(char* out, size_t size, double v, const char* format)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return "Inf";
    std::snprintf(out, size, format, v);
    return out;
}

} // namespace

const char* Dflow_Name_Of_Const(const Csym* c)
{
    static char buffer[200];
    if (!c)
        return "no csymbol";
    const unsigned char* v = c->ConstValue;
    auto word = [&](int i) {
        return Bytes_Get32(v + i);
    };
    const uint32_t lo = word(0);
    const uint64_t wide = (uint64_t)lo | ((uint64_t)(c->ByteSize >= 8 ? word(4) : 0) << 32);
    const int32_t code = Csym_AttrCode(c);
    switch (code) {
    case ATTR_SIGNED_INT_1: std::snprintf(buffer, sizeof buffer, "%d", (int)v[0]); break;
    case ATTR_SIGNED_INT_2: std::snprintf(buffer, sizeof buffer, "%d", (int)(lo & 0xFFFF)); break;
    case ATTR_SIGNED_INT_4: std::snprintf(buffer, sizeof buffer, "%d", (int32_t)lo); break;
    case ATTR_UNSIGNED_INT_1: std::snprintf(buffer, sizeof buffer, "%u", (unsigned)v[0]); break;
    case ATTR_UNSIGNED_INT_2: std::snprintf(buffer, sizeof buffer, "%u", (unsigned)(lo & 0xFFFF)); break;
    case ATTR_UNSIGNED_INT_4: std::snprintf(buffer, sizeof buffer, "%u", lo); break;
    case ATTR_POINTER: std::snprintf(buffer, sizeof buffer, "%x", lo); break;
    case ATTR_SIGNED_INT_8: std::snprintf(buffer, sizeof buffer, "%lld", (long long)(int64_t)wide); break;
    case ATTR_UNSIGNED_INT_8: std::snprintf(buffer, sizeof buffer, "%llu", (unsigned long long)wide); break;
    case ATTR_FLOAT_4: {
        float f;
        std::memcpy(&f, &lo, 4);
        return float_text(buffer, sizeof buffer, f, "%f");
    }
    case ATTR_FLOAT_8:
    case ATTR_FLOAT_16: {
        double d;
        std::memcpy(&d, &wide, 8);
        if (code == ATTR_FLOAT_16) {
            std::snprintf(buffer, sizeof buffer, "%e", d);
            break;
        }
        return float_text(buffer, sizeof buffer, d, "%e");
    }
    case ATTR_STRING: {
        size_t k = 0;
        buffer[k++] = '"';
        for (int32_t i = 0; i < c->ByteSize && v[i] && k - 1 < 17; ++i) {
            if (v[i] == '\t' || v[i] == '\n') {
                buffer[k++] = '\\';
                buffer[k++] = v[i] == '\t' ? 't' : 'n';
            } else {
                buffer[k++] = (char)v[i];
            }
        }
        buffer[k++] = '"';
        buffer[k] = 0;
        break;
    }
    case ATTR_SIGNED_FIXED_2: std::snprintf(buffer, sizeof buffer, "0x%08x(r)", lo & 0xFFFF); break;
    case ATTR_SIGNED_FIXED_4: std::snprintf(buffer, sizeof buffer, "0x%08x(R)", lo); break;
    case ATTR_SIGNED_ACCUM_4: std::snprintf(buffer, sizeof buffer, "0x%08x(a)", lo); break;
    case ATTR_SIGNED_ACCUM_8:
        std::snprintf(buffer, sizeof buffer, "0x%08x-%08x(A)", (uint32_t)(wide >> 32), lo);
        break;
    case ATTR_COMPLEX_8: return "*** Unexpected Const: 8-byte complex ***";
    case ATTR_COMPLEX_16: return "*** Unexpected Const: 16-byte complex ***";
    case ATTR_COMPLEX_32: return "*** Unexpected Const: 32-byte complex ***";
    case ATTR_STRUCTURE: return "*** Unexpected Const: structure ***";
    case ATTR_SIGNED_INT_16: return "*** Unexpected Const: singed 8-byte int ***";
    case ATTR_OTHER: return "*** Unexpected Const: other ***";
    default: DFLOW_ERROR("定数辞書が変");
    }
    return buffer;
}

const char* Dflow_Name_Of_BBlock(const BBlock* b)
{
    static char buffer[200];
    static const char* const kinds[] = {"",         "(START)",        "(END)",           "(FUNC_PROLOG)",
                                        "(FUNC_EPILOG)", "(ENTRY_PROLOG)", "(ENTRY_EPILOG)", "(LOOP_HEADER)",
                                        "(ENTRY)",  "(GATHERED_LOOP_TAIL)"};
    if (!b)
        return "NULL";
    const char* word;
    if (b->Kind >= 1 && b->Kind <= 9) {
        word = kinds[b->Kind];
    } else if (!b->Ext) {
        word = "(No ExtBB)";
    } else {
        const uint32_t f = b->Ext->BlockFlags;
        word = (f & EXT_BB_LOOP_ENTRY)       ? "(Loop Entry)"
               : (f & EXT_BB_LOOP_EXIT)      ? "(Loop Exit)"
               : (f & EXT_BB_LOOP_PREHEADER) ? "(Loop Preheader)"
               : (f & EXT_BB_SCOPE_ENTRY)    ? "(Scope Entry)"
               : (f & EXT_BB_SCOPE_EXIT)     ? "(Scope Exit)"
                                             : "(Other)";
    }
    std::snprintf(buffer, sizeof buffer, "#%d%s", b->Number, word);
    return buffer;
}

const char* Dflow_BBlockName(const BBlock* b) { return Dflow_Name_Of_BBlock(b); }

const char* Dflow_Location_Of_RefPoint(const ILNode* n)
{
    static char buffer[200];
    if (!n || !RP(n))
        return "no RefPoint";
    const RefPoint* r = RP(n);
    switch (opt_dflow_location_format) {
    case 0: std::snprintf(buffer, sizeof buffer, "Line %d", r->LineNo); return buffer;
    case 1:
        if (const BBlock* b = IL_GetBBlockOfNode(n)) {
            std::snprintf(buffer, sizeof buffer, "BB #%d Stmt #%d", b->Number, RP_StmtNo(n));
            return buffer;
        }
        if ((RP_Type(r) == ALIAS_REF || RP_Type(r) == DUMMY_REF) && r->TrueRefPoint && r->TrueRefPoint != n) {
            char inner[200];
            std::snprintf(inner, sizeof inner, "%s", Dflow_Location_Of_RefPoint(r->TrueRefPoint));
            const bool marked = std::strlen(inner) > 7 && ends_with(inner, "(dummy)");
            std::snprintf(buffer, sizeof buffer, "%.190s%s", inner,
                          RP_Type(r) == ALIAS_REF ? "(alias)" : marked ? "" : "(dummy)");
            return buffer;
        }
        return "bare node";
    case 2:
        if (const BBlock* b = IL_GetBBlockOfNode(n)) {
            std::snprintf(buffer, sizeof buffer, "BB #%d RefNo #%d", b->Number, r->NumInRefBlock);
            return buffer;
        }
        return "bare node";
    default: return "(no format)";
    }
}

void Dflow_Dump_Type(FILE* f, TypePair t)
{
    static const char* const classes[] = {"VOID",   "INTEGER", "INDEC",   "EXDEC", "BIT_STRING",
                                          "FLOAT",  "STRING",  "COMPLEX", "FIXED", "ACCUM"};
    const uint32_t cls = t.TypeCode & 0x1F;
    if (cls > 9)
        DFLOW_ERROR("型情報が変");
    std::fprintf(f, "  Type: %s", classes[cls]);
    const struct {
        uint32_t flag;
        const char* word;
    } flags[] = {{TYPECODE_IS_VOLATILE, " volatile"}, {TYPECODE_IS_CONSTANT, " const"},
                 {TYPECODE_CAST_IS_DELETED, " cast_is_deleted"}, {TYPECODE_IS_ARRAY, " array"},
                 {TYPECODE_IS_POINTER, " pointer"}, {TYPECODE_PARENTHESIZED, " parenthesized"},
                 {TYPECODE_IS_STRUCTURE, " structure"}};
    for (const auto& x : flags)
        if (t.TypeCode & x.flag)
            std::fputs(x.word, f);
    std::fputc('\n', f);
}

const char* Dflow_RefKindName(int32_t kind) { return kind >= 0 && kind <= 4 ? kRefKinds[kind] : "??"; }
const char* Dflow_DependenceName(int32_t kind) { return kind >= 0 && kind <= 7 ? kDependenceWords[kind] : "??"; }

/* --- one-line forms ------------------------------------------------------------- */
namespace {

const char* kind_word(const Object* o)
{
    if (o->Kind < 0 || o->Kind > 8)
        DFLOW_ERROR("変数情報テーブルの種類が変");
    return kKindWords[o->Kind];
}

const char* refblock_kind_word(const RefBlock* rb)
{
    if (RB_Kind(rb) > 6)
        DFLOW_ERROR("参照ブロックテーブルの種類が変");
    return kRefBlockKinds[RB_Kind(rb)];
}

void check_ref(const RefPoint* r)
{
    if (RP_Kind(r) > 4 || RP_Type(r) > 3)
        DFLOW_ERROR("参照テーブルの種類が変");
}

void indent(FILE* f, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        std::fputs("  ", f);
}

int32_t attr_code(TypePair t) { return Attr_CodeOfType(t); }

const char* attr_name_of(TypePair t)
{
    const int32_t code = attr_code(t);
    return code >= 0 && code <= 23 ? kAttrNames[code] : "ATTR_OTHER";
}

} // namespace

void Dflow_Dump_Object_Line(FILE* f, const Object* o)
{
    if (!o) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "Object: #%d  %s (%s)\n", o->ObjectNo, kind_word(o), Dflow_Name_Of_Object(o));
}

void Dflow_Dump_Alias_Line(FILE* f, const AliasEntry* e)
{
    if (!e) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "Alias:  Object (%s) #%d %s%s%s%s\n", Dflow_Name_Of_Object(e->Object), e->Object->ObjectNo,
                 (e->AliasFlags & ALIAS_MAY) ? "may " : "", (e->AliasFlags & ALIAS_MUST) ? "must " : "",
                 (e->AliasFlags & ALIAS_STATIC) ? "static " : "", (e->AliasFlags2 & ALIAS_IMPLICIT) ? "implicit " : "");
}

void Dflow_Print_RefPoint(FILE* f, const ILNode* n)
{
    if (!n || !RP(n)) {
        std::fputs("NULL", f);
        return;
    }
    const RefPoint* r = RP(n);
    check_ref(r);
    std::fprintf(f, "Object (%s) ", Dflow_Name_Of_Object(r->Object));
    std::fprintf(f, "%s  %s  %s", Dflow_Location_Of_RefPoint(n), kRefTypes[RP_Type(r)], kRefKinds[RP_Kind(r)]);
    std::fprintf(f, "  RefBlock %s", Dflow_Name_Of_RefBlock(r->RefBlock));
}

std::string Dflow_Access_Method_Text(const RefPoint* r)
{
    if (!r)
        return "";
    const uint32_t method = r->AccessMethod & 0x3FFu;
    std::string s;
    char work[32];
    switch (method) {
    case 0: break;
    case 1: s = "L1_Ld"; break;
    case 3: s = "MS_Ld"; break;
    case 5: s = "MS_PreLd"; break;
    case 9: s = "L1_PreF-Ld"; break;
    default:
        std::snprintf(work, sizeof work, "0x%x", method);
        s = work;
        break;
    }
    if (r->AccessId != 0) {
        std::snprintf(work, sizeof work, ",ID:%d", r->AccessId);
        s += work;
    }
    if (r->AccessLength != 0) {
        std::snprintf(work, sizeof work, ",Len%d", r->AccessLength);
        s += work;
    }
    /* no method: the number leads */
    return method == 0 && !s.empty() ? s.substr(1) : s;
}

void Dflow_Dump_RefPoint_Line(FILE* f, const ILNode* n)
{
    Dflow_Print_RefPoint(f, n);
    std::fputc('\n', f);
}

void Dflow_Dump_RefBlock_Line(FILE* f, const RefBlock* rb)
{
    if (!rb) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "%-4s  ", Dflow_Name_Of_RefBlock(rb));
    std::fprintf(f, "BBlock %s  ", Dflow_Name_Of_BBlock(rb->BBlock));
    std::fprintf(f, "Object %s  Kind %s\n", Dflow_Name_Of_Object(rb->Object), refblock_kind_word(rb));
}

void Dump_RefBlock_Line(FILE* f, const RefBlock* rb) { Dflow_Dump_RefBlock_Line(f, rb); }

void Dflow_Dump_Dependence_Line(FILE* f, const Dependence* d)
{
    if (!d) {
        std::fputs("NULL\n", f);
        return;
    }
    if (Dep_Kind(d) > 7)
        DFLOW_ERROR("依存の種類が変");
    if (d->DependFlagWord & DF_IsSetByDflow)
        std::fputs("Depend(DFLOW): ", f);
    if (d->DependFlagWord & DF_IsSetByAflow)
        std::fputs("Depend(AFLOW): ", f);
    const ILNode* other = d->OppositeSide;
    std::fprintf(f, "Object (%s)  ", other && RP(other) ? Dflow_Name_Of_Object(RP(other)->Object) : "(NULL)");
    std::fprintf(f, "%s  %s  IsCertain: %s\n", Dflow_Location_Of_RefPoint(other), kDependenceWords[Dep_Kind(d)],
                 (d->DependFlagWord & DF_IsCertain) ? "T" : "F");
}

/* --- full records ---------------------------------------------------------------- */
void Dump_Dependence(FILE* f, const Dependence* d)
{
    static const char* const kinds[] = {"FLOW_DEPENDENCE",        "REVERSE_FLOW_DEPENDENCE", "ANTI_DEPENDENCE",
                                        "REVERSE_ANTI_DEPENDENCE", "OUTPUT_DEPENDENCE",      "REVERSE_OUTPUT_DEPENDENCE",
                                        "ANY_DEPENDENCE"};
    if (Dep_Kind(d) > 6)
        DFLOW_ERROR("依存の種類が変");
    std::fprintf(f, "\nDependence\n  Kind %s\n", kinds[Dep_Kind(d)]);
    const uint32_t w = d->DependFlagWord;
    std::fprintf(f, "  IsSetByDflow %d  IsSetByAflow %d  ObjectNameIsDifferent %d  IsCertain %d\n",
                 (w & DF_IsSetByDflow) != 0, (w & DF_IsSetByAflow) != 0, (w & DF_ObjectNameIsDifferent) != 0,
                 (w & DF_IsCertain) != 0);
    std::fputs("  OppositeSide ", f);
    Dflow_Dump_RefPoint_Line(f, d->OppositeSide);
    std::fputs("  Rvs: ", f);
    Dflow_Dump_Dependence_Line(f, d->Rvs);
}

void Dump_RefBlock(FILE* f, const RefBlock* rb)
{
    std::fprintf(f, "\nRefBlock #%d of %s\n", rb->RefBlockNo, Dflow_Name_Of_Object(rb->Object));
    std::fprintf(f, "  BBlock %s  ", Dflow_Name_Of_BBlock(rb->BBlock));
    Dflow_Dump_Object_Line(f, rb->Object);
    std::fprintf(f, "  NextRefBlockOfObject %s", Dflow_Name_Of_RefBlock(rb->NextRefBlockOfObject));
    std::fprintf(f, "  PrevRefBlockOfObject %s", Dflow_Name_Of_RefBlock(rb->PrevRefBlockOfObject));
    std::fprintf(f, "  NextRefBlockInBB %s\n", Dflow_Name_Of_RefBlock(rb->NextRefBlockInBB));
    if (!rb->FirstRefPoint) {
        std::fputs("  FirstRefPoint NULL  LastRefPoint NULL\n", f);
    } else {
        std::fprintf(f, "  FirstRefPoint %s", Dflow_Location_Of_RefPoint(rb->FirstRefPoint));
        std::fprintf(f, "  LastRefPoint %s\n", Dflow_Location_Of_RefPoint(rb->LastRefPoint));
    }
    std::fprintf(f, "  RefNo %d  Kind %s\n", rb->RefNo, refblock_kind_word(rb));
    std::fprintf(f, "  HasDependenceFromOutside %d  HasDependenceToOutside %d  RefPointIsOmitted %d\n",
                 RB_Is(rb, RBF_HasDependenceFromOutside), RB_Is(rb, RBF_HasDependenceToOutside),
                 RB_Is(rb, RBF_RefPointIsOmitted));
    std::fputs("  RefBlockOfDummy : ", f);
    Dflow_Dump_RefBlock_Line(f, rb->RefBlockOfDummy);
    std::fprintf(f, "  KillOtherRefs %d  UseAtEntry %d  UseAtExit %d  DefAtExit %d  HasUse %d\n",
                 RB_Is(rb, RBF_KillOtherRefs), RB_Is(rb, RBF_UseAtEntry), RB_Is(rb, RBF_UseAtExit),
                 RB_Is(rb, RBF_DefAtExit), RB_Is(rb, RBF_HasUse));
    std::fputs("  RefPoints\n", f);
    if (!rb->FirstRefPoint || RB_Is(rb, RBF_RefPointIsOmitted))
        std::fputs("    none.\n", f);
    else
        for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            std::fputs("    ", f);
            Dflow_Dump_RefPoint_Line(f, n);
        }
    std::fputs("  ReachingDefs\n", f);
    bool any = false;
    if (rb->ReachingDefs) {
        int32_t index = 0;
        for (const RefBlock* x = rb->Object->RefBlocks; x; x = x->NextRefBlockOfObject) {
            const int32_t k = RB_Kind(x);
            if (k != DEF_ONLY && k != DEF_THEN_USE && k != USE_THEN_DEF)
                continue;
            if ((uint32_t)index < BitSet_Size(rb->ReachingDefs) && BitSet_Contains(rb->ReachingDefs, (uint32_t)index)) {
                std::fputs("    ", f);
                Dflow_Dump_RefBlock_Line(f, x);
                any = true;
            }
            ++index;
        }
    }
    if (!any)
        std::fputs("    none.\n", f);
}

void Dump_Object(FILE* f, const Object* o)
{
    if (!o) {
        std::fputs("\nOBJECT #??\n", f);
        return;
    }
    if (o->AnalysisLevel < 0 || o->AnalysisLevel > 3)
        DFLOW_ERROR("解析レベルが変");
    std::fprintf(f, "\nOBJECT #%-3d\n", o->ObjectNo);
    std::fprintf(f, "  ObjectName [%s]", Dflow_Name_Of_Object(o));
    std::fprintf(f, "  Kind %s  AnalysisLevel %s\n", kind_word(o), kLevelWords[o->AnalysisLevel]);
    Dflow_Dump_Type(f, o->Type);
    std::fprintf(f, "  Attribute: %s\n", attr_name_of(o->Type));
    const DictSymbol* s = o->Symbol;
    std::fprintf(f, "  Symbol [%s]", Dflow_Name_Of_Sym_Entry(s));
    if (s) {
        const struct {
            uint32_t flag;
            const char* word;
        } flags[] = {{TI_IS_CONST_QUALIFIED, " const"}, {TI_IS_TARGET_QUALIFIED, " target"},
                     {TI_IS_STRUCT, " struct"},         {TI_IS_UNION, " union"},
                     {TI_IS_STRUCT_MEMBER, " struct_member"}, {TI_IS_UNION_MEMBER, " union_member"},
                     {TI_IS_ARRAY, " array"},           {TI_IS_BIT_FIELD, " bitfield"},
                     {TI_ADDRESS_IS_TAKEN, " address_taken"}};
        for (const auto& x : flags)
            if (s->TypeInfo & x.flag)
                std::fputs(x.word, f);
        std::fprintf(f, "\n  Location %d  ", s->Location);
        if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
            std::fprintf(f, "Size [%s]", Dflow_Name_Of_Sym_Entry(s->SymbolForTotalSize));
        else
            std::fprintf(f, "Size %d", s->ByteOrBitSize);
    }
    std::fprintf(f, "  Offset %d  Object Size %d\n", o->Offset, o->ObjectSize);
    if (s) {
        static const char* const classes[] = {"DSY_EXTERN_DEF", "DSY_EXTERN_DECL", "DSY_FORMAL_EXTERN", "DSY_STATIC",
                                              "DSY_AUTO",       "DSY_REGISTER",    "DSY_COMMON_DEF"};
        const int32_t c = Sym_Class(s);
        std::fprintf(f, "  Class %s\n", c >= 0 && c <= 6 ? classes[c] : "invalid");
        if (Sym_Is(s, TI_IS_BIT_FIELD))
            std::fprintf(f, "  BitOffset %d  BitSize %d  IsBitRegion %d\n", s->BitOffset, s->ByteOrBitSize,
                         Obj_Is(o, OF_IsBitRegion));
    }
    std::fprintf(f, "  TempNo %d", o->TempNo);
    if (o->Next)
        std::fprintf(f, "  Next #%d", o->Next->ObjectNo);
    else
        std::fputs("  Next NULL", f);
    if (o->Prev)
        std::fprintf(f, "  Prev #%d", o->Prev->ObjectNo);
    else
        std::fputs("  Prev NULL", f);
    std::fprintf(f, "  MaxRefBlockNo %-3d\n", o->MaxRefBlockNo);
    std::fprintf(f, "  IsTemp %d  IsPointer %d  IsParameter %d  IsStaticInFunction %d\n", Obj_Is(o, OF_IsTemp),
                 Obj_Is(o, OF_IsPointer), Obj_Is(o, OF_IsParameter), Obj_Is(o, OF_IsStaticInFunction));
    std::fprintf(f, "  IsGlobalObject %d  IsExposed %d  NoDefsInFunc %d  HasStaticAlias %d\n",
                 Obj_Is(o, OF_IsGlobalObject), Obj_Is(o, OF_IsExposed), Obj_Is(o, OF_NoDefsInFunc),
                 Obj_Is(o, OF_HasStaticAlias));
    std::fprintf(f, "  HasDef %d  HasKillingDef %d  HasUseAtEntry %d  HasUseAtExit %d\n", Obj_Ref(o, ORF_HasDef),
                 Obj_Ref(o, ORF_HasKillingDef), Obj_Ref(o, ORF_HasUseAtEntry), Obj_Ref(o, ORF_HasUseAtExit));
    std::fprintf(f, "  HasAlias %d  HasNoAlias %d  IsInvalid %d", Obj_Is(o, OF_HasAlias), Obj_Is(o, OF_HasNoAlias),
                 Obj_Is(o, OF_IsInvalid));
    if (o->NextInvald)
        std::fprintf(f, "  NextInvald #%d\n", o->NextInvald->ObjectNo);
    else
        std::fputs("  NextInvald NULL\n", f);
    std::fprintf(f, "  IsConst %d  IsPartitioned %d  PartitionedSize %d  IsPseudoMember %d\n", Obj_Ref(o, ORF_IsConst),
                 Obj_Is(o, OF_IsPartitioned), o->PartitionedSize, Obj_Is(o, OF_IsPseudoMember));
    std::fprintf(f, "  IsOnStack %d  IsOnGbr %d  IsSpillArea %d  SpillId %d\n", Obj_Is(o, OF_IsOnStack),
                 Obj_Is(o, OF_IsOnGbr), Obj_Ref(o, ORF_IsSpillArea), o->SpillId);
    std::fprintf(f, "  IsRestrictPointer %d\n", Obj_Ref(o, ORF_IsRestrictPointer));
    std::fprintf(f, "  Reg %s  CompilerGenNo %d\n", register_name(Obj_Reg(o)), o->CompilerGenNo);
    std::fprintf(f, "  IsExternal %d  HasFixedLocation %d\n", (o->LocationFlags & OLF_IsExternal) != 0,
                 (o->LocationFlags & OLF_HasFixedLocation) != 0);
    std::fprintf(f, "  IsInternalPointer %d  IsAliasWithAny %d  IsAliasWithGlobal %d\n",
                 (o->LocationFlags & OLF_IsInternalPointer) != 0, (o->LocationFlags & OLF_IsAliasWithAny) != 0,
                 (o->LocationFlags & OLF_IsAliasWithGlobal) != 0);
    if (s) {
        if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
            std::fprintf(f, "  SymbolForTotalSize: %s\n", Dflow_Name_Of_Sym_Entry(s->SymbolForTotalSize));
        if (s->SymbolFlags & SF_HAS_STRING_POINTER_LENGTH)
            std::fprintf(f, "  StringPointerLengthSymbol: %s\n", Dflow_Name_Of_Sym_Entry(s->StringPointerLengthSymbol));
    }
    std::fputs("  Pointed by: ", f);
    Dflow_Dump_Object_Line(f, o->PointedBy);
    std::fputs("  Point To: ", f);
    Dflow_Dump_Object_Line(f, o->PointTo);
    std::fputs("  Object Name: \n", f);
    Dflow_Dump_Tree(f, o->ObjectName, 2);
    std::fputs("  Parent: ", f);
    Dflow_Dump_Object_Line(f, o->Parent);
    std::fputs("  SameStructChain: ", f);
    Dflow_Dump_Object_Line(f, o->SameStructChain);
    std::fputs("  SameSymbolObjects\n", f);
    if (!o->SameSymbolObjects)
        std::fputs("    NULL\n", f);
    for (const Object* x = o->SameSymbolObjects; x; x = x->SameSymbolObjects) {
        std::fputs("    ", f);
        Dflow_Dump_Object_Line(f, x);
    }
    std::fputs("  AliasObjects\n", f);
    if (!o->AliasObjects)
        std::fputs("    NULL\n", f);
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
        std::fputs("    ", f);
        Dflow_Dump_Alias_Line(f, e);
    }
    if (o->LocationFlags & OLF_IsAliasWithAny)
        std::fputs("    (any_object)\n", f);
    if (o->LocationFlags & OLF_IsAliasWithGlobal)
        std::fputs("    (any_global)\n", f);
    if (o->LocationFlags & OLF_IsAliasWithIndirect)
        std::fputs("    (any_indirect)\n", f);
    std::fputs("  Dangling RefPoints\n", f);
    if (!o->DanglingRefPoints)
        std::fputs("    NULL\n", f);
    for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef) {
        std::fputs("    ", f);
        Dflow_Dump_RefPoint_Line(f, n);
    }
    std::fputs("  RefBlocks\n", f);
    if (!o->RefBlocks)
        std::fputs("    NULL\n", f);
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        std::fputs("    ", f);
        Dflow_Dump_RefBlock_Line(f, rb);
    }
}

void Dump_Object_To_Stdout(const Object* o) { Dump_Object(stdout, o); }

void Dump_RefPoint(FILE* f, const ILNode* n)
{
    if (!n || !RP(n)) {
        std::fputs("\nRefPoint: NULL\n", f);
        return;
    }
    if (!Dflow_IsRefNode(n))
        DFLOW_ERROR("これは参照テーブルでない");
    static const char* const kinds[] = {"UNKNOWN        ", "DEFINE         ", "USE            ", "DEFINE_AND_USE ",
                                        "ADDRESS_REF    "};
    static const char* const types[] = {"TRUE_REF     ", "PARTIAL_REF  ", "ALIAS_REF    ", "DUMMY_REF    "};
    const RefPoint* r = RP(n);
    check_ref(r);
    std::fprintf(f, "\nRefPoint \n  Kind %s Type %s  Object (%s)\n", kinds[RP_Kind(r)], types[RP_Type(r)],
                 Dflow_Name_Of_Object(r->Object));
    const TypePair t = IL_GetNodeType(n);
    Dflow_Dump_Type(f, t);
    std::fprintf(f, "  Attribute: %s\n", attr_name_of(t));
    std::fprintf(f, "  HasDependenceFromOutside %d   HasDependenceToOutside %d\n", RP_Is(r, RF_HasDependenceFromOutside),
                 RP_Is(r, RF_HasDependenceToOutside));
    std::fprintf(f, "  IsMustAlias %d  IsMayAlias %d  HasAlias %d  LineNo %d  IsLoopInvariant %d\n",
                 RP_Is(r, RF_IsMustAlias), RP_Is(r, RF_IsMayAlias), RP_Is(r, RF_HasAlias), r->LineNo,
                 RP_Is(r, RF_IsLoopInvariant));
    std::fprintf(f, "  IsPredicated %d\n", RP_Is(r, RF_IsPredicated));
    std::fprintf(f, "  IsCombined %d  IsFirstExpOfCombine %d\n", RP_Is(r, RF_IsCombined),
                 RP_Is(r, RF_IsFirstExpOfCombine));
    std::fprintf(f, "  StmtNo %d  NumInRefBlock %d\n", RP_StmtNo(n), r->NumInRefBlock);
    std::fprintf(f, "  PartOfDependenceIsOmitted %d\n", RP_Is(r, RF_PartOfDependenceIsOmitted));
    std::fprintf(f, "  RefBlock %s", Dflow_Name_Of_RefBlock(r->RefBlock));
    std::fprintf(f, "  NextRef %s", r->NextRef ? Dflow_Location_Of_RefPoint(r->NextRef) : "none");
    std::fprintf(f, "  PrevRef %s\n", r->PrevRef ? Dflow_Location_Of_RefPoint(r->PrevRef) : "none");
    std::fputs("  TrueRefPoint ", f);
    Dflow_Dump_RefPoint_Line(f, r->TrueRefPoint);
    std::fputs("  ArgToDummyLink ", f);
    Dflow_Dump_RefPoint_Line(f, r->ArgToDummyLink);
    std::fputs("  DummyToArgLink ", f);
    Dflow_Dump_RefPoint_Line(f, r->DummyToArgLink);
    std::fprintf(f, "  IsDummyForArg %d\n", RP_Is(r, RF_IsDummyForArg));
    std::fprintf(f, "  IsImplicitRef %d,  IsKillingDef %d,  CG_CallSite %s\n", RP_Is(r, RF_IsImplicitRef),
                 RP_Is(r, RF_IsKillingDef), r->CG_CallSite ? "(call site)" : "NULL");
    std::fprintf(f, "  EliminationIsProhibited %d\n", RP_Is(r, RF_EliminationIsProhibited));
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
        std::fprintf(f, "  IdSymbolLink (%s)\n", Dflow_Name_Of_Sym_Entry(reinterpret_cast<const DictSymbol*>(r->SymbolWord)));
        break;
    case IL_OPT_TEMP: std::fprintf(f, "  TempNo %d\n", (int32_t)r->SymbolWord); break;
    case IL_LIL_OPT_ID:
        std::fprintf(f, "  LilIdSymbolLink (%s)  LilIdRequiredRegNo %s\n",
                     Dflow_Name_Of_Sym_Entry(reinterpret_cast<const DictSymbol*>(r->LilSymbol)),
                     register_name((int32_t)(r->SymbolWord & 0x3FF)));
        break;
    case IL_LIL_OPT_TEMP: /* the register word first, the temporary's number second */
        std::fprintf(f, "  LilTempNo %d  LilTempRequiredRegNo %s\n", (int32_t)r->LilSymbol,
                     register_name((int32_t)(r->SymbolWord & 0x3FF)));
        break;
    case IL_OPT_REG:
        std::fprintf(f, "  Reg %s%s\n", register_name((int32_t)(r->SymbolWord & 0x3FF)),
                     part_suffix((int32_t)((r->SymbolWord >> 10) & 0xF)));
        break;
    default: DFLOW_ERROR("これは参照テーブルでない");
    }
    if (RP_Type(r) != ALIAS_REF) {
        std::fputs("  AliasChain\n", f);
        if (!r->AliasChain)
            std::fputs("    NULL\n", f);
        for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain) {
            std::fputs("    ", f);
            Dflow_Dump_RefPoint_Line(f, a);
        }
    }
    std::fputs("  DependenceList\n", f);
    if (!r->DependenceList)
        std::fputs("    NULL\n", f);
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
        std::fputs("    ", f);
        Dflow_Dump_Dependence_Line(f, d);
    }
}

/* --- the IL with its references -------------------------------------------------------- */
namespace {

const char* ref_code(const RefPoint* r)
{
    const bool killing = RP_Is(r, RF_IsKillingDef);
    switch (RP_Kind(r)) {
    case REF_DEFINE: return killing ? "K" : "D";
    case REF_USE: return "U";
    case REF_DEFINE_AND_USE: return killing ? "KU" : "DU";
    default: return "??";
    }
}

/* The names of an alias or dummy chain, wrapped before a line passes 72 columns. */
void chain_names(FILE* f, const ILNode* first, int32_t depth, bool dummy)
{
    indent(f, depth + 1);
    std::fputs(dummy ? "         dummy: " : "         Alias: ", f);
    int32_t width = 0;
    for (const ILNode* a = first; a; a = RP(a)->AliasChain) {
        char name[200];
        std::snprintf(name, sizeof name, "%s", Dflow_Name_Of_Object(RP(a)->Object));
        const int32_t len = (int32_t)std::strlen(name) + (dummy ? (int32_t)std::strlen(ref_code(RP(a))) : 0);
        if (2 * depth + (dummy ? 20 : 19) + len + width > 72) {
            std::fputs("\n                ", f);
            indent(f, depth + 1);
            width = 0;
        }
        if (dummy)
            std::fprintf(f, "(%s:%s) ", name, ref_code(RP(a)));
        else
            std::fprintf(f, "(%s) ", name);
        width += len + (dummy ? 4 : 3);
    }
    std::fputc('\n', f);
}

void reference_line(FILE* f, const ILNode* n, int32_t depth)
{
    static const char* const kinds[] = {"UNKNOWN ", "SCALAR ", "ARRAY ", "MEMBER ", "INDIRECT ",
                                        "TEMP ",    "FUNCTION ", "DUMMY ", "REGISTER "};
    static const char* const types[] = {"TRUE ", "PARTIAL ", "ALIAS ", "DUMMY "};
    static const char* const refs[] = {"UNKNOWN ", "DEFINE ", "USE ", "DEF_AND_USE ", "ADDRESS "};
    const RefPoint* r = RP(n);
    const Object* o = r ? r->Object : nullptr;
    if (!r || !o) {
        std::fprintf(f, "[%-8s] (no RefPoint)\n", IL_KindName(IL_Kind(n)));
        return;
    }
    check_ref(r);
    std::fprintf(f, "[%-8s] ObjectNo %d %s ", IL_KindName(IL_Kind(n)), o->ObjectNo, Dflow_Location_Of_RefPoint(n));
    if (Obj_Is(o, OF_IsBitRegion))
        std::fputs("IsBitRegion ", f);
    if (IL_Kind(n) == IL_OPT_TEMP) {
        /* the temporary's marks, beside its RefPoint: made for a call's
         * nesting, made by the MIL generation */
        const uint32_t marks = (uint32_t)IL_Word32(n, 4);
        if (marks & 1u)
            std::fputs("OptTempIsForCallNest ", f);
        if (marks & 2u)
            std::fputs("OptTempIsGeneratedByMilGen ", f);
    }
    std::fputs(kinds[(o->Kind < 0 || o->Kind > 8) ? (DFLOW_ERROR("変数情報テーブルの種類が変"), 0) : o->Kind], f);
    std::fprintf(f, "(%s) %s%s", Dflow_Name_Of_Object(o), types[RP_Type(r)], refs[RP_Kind(r)]);
    std::fprintf(f, "RefBlock %s\n", Dflow_Name_Of_RefBlock(r->RefBlock));
    if (RP_Is(r, RF_HasAlias) && r->AliasChain)
        chain_names(f, r->AliasChain, depth, false);
    if (RP_Type(r) == DUMMY_REF && r->AliasChain)
        chain_names(f, r->AliasChain, depth, true);
    const int32_t coalescing = (int32_t)((r->RefFlagWord & RF_CoalescingMask) >> RF_CoalescingShift);
    if (coalescing != 1 && coalescing != 0) {
        for (int32_t i = 0; i < depth + 1; ++i)
            std::fputc(' ', f);
        std::fprintf(f, "         CoalescingElements %d\n", coalescing);
    }
    if (opt_dflow_dump_dependence && o != Dflow_SideEffectObject()) {
        for (const Dependence* d = r->DependenceList; d; d = d->Next) {
            indent(f, depth + 1);
            Dflow_Dump_Dependence_Line(f, d);
        }
        for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain)
            for (const Dependence* d = RP(a)->DependenceList; d; d = d->Next) {
                indent(f, depth + 1);
                Dflow_Dump_Dependence_Line(f, d);
            }
    }
}

} // namespace

void Dflow_Dump_Tree(FILE* f, const ILNode* n, int32_t depth)
{
    indent(f, depth);
    if (!n) {
        std::fputs("NULL\n", f);
        return;
    }
    const int32_t k = IL_Kind(n);
    const char* name = IL_KindName(k);
    switch (k) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: reference_line(f, n, depth); return;
    case IL_STMT_HEAD: std::fprintf(f, "[%-8s] StmtNo %d\n", name, IL_Word32(n, IL_WORD_STMT_NO)); break;
    case IL_ID:
    case IL_ARRAY_BASE:
    case IL_LIL_ID:
        std::fprintf(f, "[%-8s] (%s)\n", name,
                     Dflow_Name_Of_Sym_Entry(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)));
        return;
    case IL_TEMP: std::fprintf(f, "[%-8s] (%d)\n", name, IL_Word32(n, IL_WORD_TEMP)); return;
    case IL_LIL_TEMP: std::fprintf(f, "[%-8s] (%d)\n", name, IL_Word32(n, IL_WORD_LIL_TEMP)); return;
    case IL_REG: {
        const uint32_t h = IL_Header(n);
        std::fprintf(f, "[%-8s] Reg %s%s\n", name, register_name((int32_t)((h >> 10) & 0x3FF)),
                     part_suffix((int32_t)((h >> 20) & 0xF)));
        return;
    }
    case IL_CONST:
    case IL_LIL_CONST:
        std::fprintf(f, "[%-8s] (%s)\n", name, Dflow_Name_Of_Const(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)));
        return;
    case IL_ARRAY_CAST:
        std::fprintf(f, "[%-8s]  byte_offset %d%s\n", name, IL_Word32(n, 4),
                     (IL_Word32(n, 3) & 1) ? ", aliigned_double" : "");
        break;
    case IL_SCALE_INDEX:
        std::fprintf(f, "[%-8s]  byte_index %d, shift_size %d\n", name, IL_Word32(n, IL_WORD_BYTE),
                     IL_Word32(n, IL_WORD_SHIFT) & 0xFF);
        break;
    case IL_BYTE_INDEX: {
        const uint32_t w = (uint32_t)IL_Word32(n, 3);
        std::fprintf(f, "[%-8s]", name);
        if (w & (1u << 8))
            std::fprintf(f, "  IsCoalesced    Attribute: %s", attr_name_of(IL_GetNodeType(n)));
        std::fprintf(f, "  boundary %d, byte_offset %d\n", (int32_t)(w & 0xFF), IL_Word32(n, IL_WORD_BYTE));
        break;
    }
    case IL_BIT_INDEX:
    case IL_ELEMENT:
        std::fprintf(f, "[%-8s]  bit_index %d, byte_index %d\n", name, IL_Word32(n, 3) & 7, IL_Word32(n, IL_WORD_BYTE));
        break;
    case IL_INDIRECT: {
        const uint32_t w = (uint32_t)IL_Word32(n, 3);
        std::fprintf(f, "[%-8s]  bit_index %d, byte_index %d%s\n", name, (int32_t)((w >> 1) & 7),
                     IL_Word32(n, IL_WORD_BYTE), (w & 1) ? ", aligned_double" : "");
        break;
    }
    case IL_ARG: {
        static const char* const flags[] = {" IsPassedByRef", " IsUsed", " IsDefd", " IsAssumedShapeArray"};
        const uint32_t w = (uint32_t)IL_Word32(n, PE_WORD_ARG_FLAGS);
        std::fprintf(f, "[%-8s]", name);
        for (int i = 0; i < 4; ++i)
            if (w & (1u << i))
                std::fputs(flags[i], f);
        std::fputc('\n', f);
        break;
    }
    case IL_LIB_CALL:
        std::fprintf(f, "[%-8s]%s\n", name,
                     ((uint32_t)IL_Word32(n, MIL_WORD_LIB_CALL_FLAGS) & LIB_CALL_IS_REDUCIBLE) ? "  is_reducible" : "");
        break;
    case IL_BITFIELD: std::fprintf(f, "[%-8s]%s\n", name, (IL_Word32(n, 3) & 1) ? " BitRegion" : ""); break;
    case IL_IMMEDIATE: std::fprintf(f, "[%-8s] (%d)\n", name, (int32_t)IL_Word(n, 2)); return;
    case IL_BASE_ADDRESS:
        std::fprintf(f, "[%-8s] (%s)\n", name, register_name((int32_t)(IL_Word32(n, 3) & 0x3FF)));
        return;
    default: std::fprintf(f, "[%-8s]\n", name); break;
    }
    if (!IL_HasWalkableShape(n))
        DFLOW_ERROR("ILツリーが壊れている");
    /* an empty operand is printed, but not an empty last one */
    const int32_t count = IL_OperandCount(n);
    IL_ForEachChildAt(n, [&](const ILNode* c, int operand) {
        if (c || operand < count)
            Dflow_Dump_Tree(f, c, depth + 1);
    });
}

void Dflow_Dump_Stmt(FILE* f, const ILNode* stmt, int32_t level)
{
    /* a statement held through a link is dumped as the statement itself */
    if (stmt && IL_Kind(stmt) == IL_LINK_VARIABLE_CHILD && IL_Op(stmt, 1)) stmt = IL_Op(stmt, 1);
    Dflow_Dump_Tree(f, stmt, level);
}

namespace {

void block_lines(FILE* f, const BBlock* b, bool with_refs)
{
    if (!with_refs || !b->Ext)
        std::fprintf(f, "\n << BBlock %s >> \n", Dflow_Name_Of_BBlock(b));
    else
        std::fprintf(f, "\n << BBlock %s (%d Refs) >> \n", Dflow_Name_Of_BBlock(b), b->Ext->NumOfRefs);
    std::fputs("  Pred: ", f);
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        std::fprintf(f, "%s ", Dflow_Name_Of_BBlock(e->BBlock_));
    std::fputs("\n  Succ: ", f);
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        std::fprintf(f, "%s ", Dflow_Name_Of_BBlock(e->BBlock_));
    std::fputc('\n', f);
    if (b->Stmt)
        for (const ILNode* h : IL_Stmts(b)) Dflow_Dump_Stmt(f, h, 1);
}

} // namespace

void Dflow_Dump_Function(FILE* f)
{
    std::fprintf(f, "\n<<< FUNCTION %s >>>\n", Dflow_Name_Of_Symbol(current_function));
    for (const BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        block_lines(f, b, true);
}

void Dflow_Dump_Scope(FILE* f)
{
    std::fprintf(f, "\n<<< FUNCTION %s: Scope #%d >>>\n", Dflow_Name_Of_Symbol(current_function),
                 current_scope ? current_scope->ScopeNumber : 0);
    if (!current_scope)
        return;
    for (const BBlock* b : IL_DfnBlocks(current_scope)) block_lines(f, b, true);
    for (const BBlockListNode* c = current_scope->ExitList; c; c = c->next) {
        std::fprintf(f, "\nLive Vars at Scope Exit: %s\n", Dflow_Name_Of_BBlock(c->block));
        for (const Object* o = Dflow_FirstObject(); o && c->LiveSet; o = o->Next)
            if ((uint32_t)o->ObjectNo < BitSet_Size(c->LiveSet) && BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
                std::fprintf(f, "[%s] ", Dflow_Name_Of_Object(o));
        std::fputc('\n', f);
    }
}

void Dflow_Dump_BBlock_Refs(FILE* f, const BBlock* b)
{
    std::fprintf(f, "\n << BBlock %s (%d Refs) >> \n", Dflow_Name_Of_BBlock(b), b->Ext ? b->Ext->NumOfRefs : 0);
    if (b->Stmt)
        for (const ILNode* h : IL_Stmts(b)) Dflow_Dump_Tree(f, h, 1);
}

void Dflow_Dump_Live_Objects(FILE* f, const BitSet* set)
{
    if (!set) {
        std::fputs("    no bitset\n", f);
        return;
    }
    bool any = false;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((uint32_t)o->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)o->ObjectNo)) {
            std::fputs("    ", f);
            Dflow_Dump_Object_Line(f, o);
            any = true;
        }
    if (!any)
        std::fputs("    no object\n", f);
}

void Dflow_Dump_Ext_Analyze_Of_BBlock(FILE* f, const BBlock* b)
{
    std::fprintf(f, "ExtendedBBlockANALYZE for %s\n", Dflow_Name_Of_BBlock(b));
    const auto* d = b->Ext ? static_cast<const BBlockDflow*>(b->Ext->Ext_Analyze) : nullptr;
    if (!d) {
        std::fputs("  NULL\n", f);
        return;
    }
    std::fprintf(f, "  Gen %d, Kill %d, In %d, Out %d, Reachable %d\n", (d->Marks & 1) != 0, (d->Marks & 2) != 0,
                 (d->Marks & 4) != 0, (d->Marks & 8) != 0, (d->Marks & 16) != 0);
    std::fputs("  Live Variables:\n", f);
    Dflow_Dump_Live_Objects(f, d->LiveOut);
}

void Dflow_Dump_ExtendedBBlockANALYZE(FILE* f)
{
    std::fputs("\n<<< ExtendedBBlockANALYZE >>>\n\n", f);
    if (!current_scope)
        return;
    CflowUpdateScope(1);
    for (const BBlock* b : IL_DfnBlocks(current_scope)) Dflow_Dump_Ext_Analyze_Of_BBlock(f, b);
}

void Dump_All_Tables(FILE* f)
{
    if (opt_dflow_dump_phg) {
        std::fputs("\n\n<<< Predicate Hiearachy Graph >>>\n\n", f);
        PHG_DumpAll(f);
    }
    if (!opt_dflow_dump_object || !Dflow_FirstObject())
        return;
    std::fputs("\n<<< Dump_All_Tables >>>\n\n", f);
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_DUMMY || o == Dflow_Sentinels[SENT_SIDE_EFFECT] || o == Dflow_Sentinels[SENT_ANY_OBJECT]) {
            std::fputs(sep('='), f);
            Dump_Object(f, o);
        }
        if (opt_dflow_dump_refpoint)
            for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef) {
                if (RP(n)->RefBlock)
                    DFLOW_ERROR("参照ブロックフィールドがNULLでない");
                std::fputs(sep('-'), f);
                Dump_RefPoint(f, n);
            }
        if (!opt_dflow_dump_refblock)
            continue;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            std::fputs(sep('-'), f);
            Dump_RefBlock(f, rb);
            if (!opt_dflow_dump_refpoint || RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                std::fputs(sep('.'), f);
                Dump_RefPoint(f, n);
                if (opt_dflow_dump_dependence && RP(n)->Object != Dflow_SideEffectObject())
                    for (const Dependence* d = RP(n)->DependenceList; d; d = d->Next) {
                        std::fputs(" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .", f);
                        Dump_Dependence(f, d);
                    }
            }
        }
    }
}
