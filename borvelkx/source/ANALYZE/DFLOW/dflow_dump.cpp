/*
 * Names of data-flow entities and the data-flow table dump.  Every naming
 * operation returns a text in a buffer of its own that stays valid until its
 * next call.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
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
    if (!s) {
        std::snprintf(out, size, "no symbol");
    } else if (!s->Ident || s->Ident->length == 0) {
        if (Sym_Kind(s) == KIND_TYPE_MEMBER)
            std::snprintf(out, size, "(type sym)");
        else
            std::snprintf(out, size, "sym(0x%08X)", (unsigned)(uintptr_t)s);
    } else {
        const int n = s->Ident->length < 190 ? s->Ident->length : 190;
        std::snprintf(out, size, "%.*s%s", n, s->Ident->text, Sym_Kind(s) == KIND_DEFINED ? "(DEFINED)" : "");
    }
}

const char* sep(char c)
{
    static char line[64];
    std::memset(line, c, 60);
    line[60] = '\n';
    line[61] = 0;
    return line;
}

} // namespace

const char* Dflow_ObjectName(const Object* o)
{
    static char buffer[232];  // room for "(part of)", a full name and the number
    if (!o)
        return "(NULL)";
    char name[200];
    if (o->Symbol) {
        if (Sym_Is(o->Symbol, TI_IS_COMPILER_GENERATED) &&
            !(opt_dflow_use_symbol_as_object_name && o->Symbol->Ident && o->Symbol->Ident->length))
            std::snprintf(name, sizeof name, "CompGen #%d", o->CompilerGenNo);
        else {
            entry_name(o->Symbol, name, sizeof name - 3);
            if (Sym_Is(o->Symbol, TI_IS_ARRAY) || o->Kind == OBJ_ARRAY)
                std::strcat(name, "[]");
        }
    } else if (o->Kind == OBJ_DUMMY) {
        std::snprintf(name, sizeof name, "%s",
                      o == Dflow_Sentinels[SENT_SIDE_EFFECT]  ? "side effect"
                      : o == Dflow_Sentinels[SENT_ANY_OBJECT] ? "any object"
                                                              : "dummy object");
    } else if (o->Kind == OBJ_TEMPORARY) {
        std::snprintf(name, sizeof name, "temp #%d", o->TempNo);
    } else if (o->Kind == OBJ_REGISTER) {
        std::snprintf(name, sizeof name, "Reg KX_R%d%s", Obj_Reg(o), kPartSuffix[Obj_RegPart(o) <= 4 ? Obj_RegPart(o) : 4]);
    } else if (Obj_Is(o, OF_IsOnStack)) {
        std::snprintf(name, sizeof name, "stack %d", o->Offset);
    } else if (Obj_Is(o, OF_IsOnGbr)) {
        std::snprintf(name, sizeof name, "Gbr %d", o->Offset);
    } else if (o->PointedBy) {
        std::snprintf(name, sizeof name, "*(%s)", Dflow_ObjectName(o->PointedBy));
    } else {
        std::snprintf(name, sizeof name, "no name");
    }
    if (Obj_Is(o, OF_IsPseudoMember))
        std::snprintf(buffer, sizeof buffer, "(part of)%s #%d", name, o->ObjectNo);
    else
        std::snprintf(buffer, sizeof buffer, "%s", name);
    return buffer;
}

const char* Dflow_BBlockName(const BBlock* b)
{
    static char buffer[200];
    static const char* const kinds[] = {"", "(START)", "(END)", "(FUNC-PRO)", "(FUNC-EPI)", "(ENTRY-PRO)",
                                        "(ENTRY-EPI)", "(LOOP_HEAD)", "(ENTRY)", "(LOOP_TAIL)", ""};
    if (!b)
        return "NULL";
    std::snprintf(buffer, sizeof buffer, "#%d%s", b->Number, b->Kind >= 0 && b->Kind <= 10 ? kinds[b->Kind] : "");
    return buffer;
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
