/*
 * Names of data-flow entities and the data-flow table dump.  Every naming
 * operation returns a text in a buffer of its own that stays valid until its
 * next call.
 */
#include <cmath>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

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

void entry_name(const DictSymbol* s, char* out, size_t size)
{
    std::snprintf(out, size, "%s", Dflow_Name_Of_Sym_Entry(s));
}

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
        return (uint32_t)v[i] | ((uint32_t)v[i + 1] << 8) | ((uint32_t)v[i + 2] << 16) | ((uint32_t)v[i + 3] << 24);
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

void Dump_RefBlock_Line(FILE* f, const RefBlock* rb)
{
    if (!rb) {
        std::fputs("NULL\n", f);
        return;
    }
    char name[16];
    std::snprintf(name, sizeof name, "#%d", rb->RefBlockNo);
    std::fprintf(f, "%-4s  BBlock %s  ", name, Dflow_BBlockName(rb->BBlock));
    std::fprintf(f, "Object %s  Kind %s\n", Dflow_ObjectName(rb->Object), kRefBlockKinds[RB_Kind(rb) % 7]);
}

void Dump_Object(FILE* f, const Object* o)
{
    if (!o) {
        std::fputs("\nOBJECT #??\n", f);
        return;
    }
    std::fprintf(f, "\nOBJECT #%-3d\n", o->ObjectNo);
    std::fprintf(f, "  ObjectName [%s]", Dflow_ObjectName(o));
    std::fprintf(f, "  Kind %s  AnalysisLevel %s\n", kKindWords[(unsigned)o->Kind % 9],
                 kLevelWords[(unsigned)o->AnalysisLevel % 4]);
    char sym[200];
    entry_name(o->Symbol, sym, sizeof sym);
    std::fprintf(f, "  Symbol [%s]\n", sym);
    std::fprintf(f, "  Offset %d  Object Size %d\n", o->Offset, o->ObjectSize);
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
    std::fputs("  AliasObjects\n", f);
    if (!o->AliasObjects)
        std::fputs("    NULL\n", f);
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        std::fprintf(f, "    Alias:  Object (%s) #%d %s%s%s%s\n", Dflow_ObjectName(e->Object), e->Object->ObjectNo,
                     (e->AliasFlags & ALIAS_MAY) ? "may " : "", (e->AliasFlags & ALIAS_MUST) ? "must " : "",
                     (e->AliasFlags & ALIAS_STATIC) ? "static " : "", (e->AliasFlags2 & ALIAS_IMPLICIT) ? "implicit " : "");
    std::fputs("  RefBlocks\n", f);
    if (!o->RefBlocks)
        std::fputs("    NULL\n", f);
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        std::fputs("    ", f);
        Dump_RefBlock_Line(f, rb);
    }
}

void Dump_RefPoint(FILE* f, const ILNode* n)
{
    if (!n || !RP(n)) {
        std::fputs("\nRefPoint: NULL\n", f);
        return;
    }
    const RefPoint* r = RP(n);
    std::fprintf(f, "\nRefPoint \n  Kind %-15s Type %-13s  Object (%s)\n", kRefKinds[RP_Kind(r) % 5],
                 kRefTypes[RP_Type(r) % 4], Dflow_ObjectName(r->Object));
    std::fprintf(f, "  HasDependenceFromOutside %d   HasDependenceToOutside %d\n",
                 RP_Is(r, RF_HasDependenceFromOutside), RP_Is(r, RF_HasDependenceToOutside));
    std::fprintf(f, "  StmtNo %d  NumInRefBlock %d\n", RP_StmtNo(n), r->NumInRefBlock);
    std::fprintf(f, "  IsImplicitRef %d,  IsKillingDef %d,\n", RP_Is(r, RF_IsImplicitRef), RP_Is(r, RF_IsKillingDef));
    std::fputs("  DependenceList\n", f);
    if (!r->DependenceList)
        std::fputs("    NULL\n", f);
    for (const Dependence* d = r->DependenceList; d; d = d->Next)
        std::fprintf(f, "    Depend(DFLOW): Object (%s)  %s  IsCertain: %s\n", Dflow_ObjectName(RP(d->OppositeSide)->Object),
                     Dflow_DependenceName(Dep_Kind(d)), (d->DependFlagWord & DF_IsCertain) ? "T" : "F");
}

void Dump_All_Tables(FILE* f)
{
    if (!opt_dflow_dump_object || !Dflow_FirstObject())
        return;
    std::fputs("\n<<< Dump_All_Tables >>>\n\n", f);
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_DUMMY || o == Dflow_Sentinels[SENT_SIDE_EFFECT] || o == Dflow_Sentinels[SENT_ANY_OBJECT]) {
            std::fputs(sep('='), f);
            Dump_Object(f, o);
        }
        if (opt_dflow_dump_refblock)
            for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                std::fputs(sep('-'), f);
                std::fprintf(f, "\nRefBlock #%d of %s\n", rb->RefBlockNo, Dflow_ObjectName(o));
                std::fprintf(f, "  RefNo %d  Kind %s\n", rb->RefNo, kRefBlockKinds[RB_Kind(rb) % 7]);
                std::fprintf(f, "  KillOtherRefs %d  UseAtEntry %d  UseAtExit %d  DefAtExit %d  HasUse %d\n",
                             RB_Is(rb, RBF_KillOtherRefs), RB_Is(rb, RBF_UseAtEntry), RB_Is(rb, RBF_UseAtExit),
                             RB_Is(rb, RBF_DefAtExit), RB_Is(rb, RBF_HasUse));
                if (opt_dflow_dump_refpoint && !RB_Is(rb, RBF_RefPointIsOmitted))
                    for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                        std::fputs(sep('.'), f);
                        Dump_RefPoint(f, n);
                    }
            }
    }
}
