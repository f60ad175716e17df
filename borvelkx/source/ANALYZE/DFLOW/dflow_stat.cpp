/*
 * Size statistics of the data-flow analysis, for the compiler's developers.
 * The entry counters are raised by the makers of the records while dflow,stat
 * is set and printed on standard error at the end of every scope; the
 * statistics blocks walk the Object list and the scope's IL and append their
 * counts and ratios to a file that accumulates over a whole compilation.
 * Nothing here changes the analysis state.
 */
#include "ANALYZE/DFLOW/dflow_stat.h"

#include <algorithm>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

int32_t Dflow_Stat_ObjectEntry;
int32_t Dflow_Stat_AliasEntry;
int32_t Dflow_Stat_RefBlockEntry;
int32_t Dflow_Stat_RefPointEntry;
int32_t Dflow_Stat_DependenceEntry;
int32_t Dflow_Stat_RefPointListEntry;
int32_t Dflow_Stat_RefPointListNodeEntry;

namespace {

double ratio(int32_t a, int32_t b) { return (double)a / (double)b; }

int32_t scope_number(void) { return current_scope ? current_scope->ScopeNumber : 0; }

void print_entries(const char* level)
{
    std::fprintf(stderr, "\nFunction %s(), Scope #%d (end of %s)\n", Dflow_Name_Of_Symbol(current_function),
                 scope_number(), level);
    std::fprintf(stderr, "\tObject Entry:           %d\n", Dflow_Stat_ObjectEntry);
    std::fprintf(stderr, "\tAlias Entry:            %d\n", Dflow_Stat_AliasEntry);
    std::fprintf(stderr, "\tRefBlock Entry:         %d\n", Dflow_Stat_RefBlockEntry);
    std::fprintf(stderr, "\tRefPoint Entry:         %d\n", Dflow_Stat_RefPointEntry);
    std::fprintf(stderr, "\tDependence Entry:       %d\n", Dflow_Stat_DependenceEntry);
    std::fprintf(stderr, "\tRefPointList Entry:     %d\n", Dflow_Stat_RefPointListEntry);
    std::fprintf(stderr, "\tRefPointListNode Entry: %d\n", Dflow_Stat_RefPointListNodeEntry);
    std::fputc('\n', stderr);
}

FILE* open_stat_file(const char* name)
{
    FILE* f = std::fopen(name, "a");
    if (!f)
        DFLOW_ERROR("ダンプファイルを開けません");
    return f;
}

bool is_alias_or_dummy(const ILNode* ref)
{
    const int32_t t = RP_Type(RP(ref));
    return t == ALIAS_REF || t == DUMMY_REF;
}

int32_t alias_chain_length(const ILNode* ref)
{
    int32_t n = 0;
    for (const ILNode* a = RP(ref)->AliasChain; a; a = RP(a)->AliasChain)
        ++n;
    return n;
}

} // namespace

void Dflow_Stat_Reset_Function(void)
{
    Dflow_Stat_ObjectEntry = Dflow_Stat_AliasEntry = Dflow_Stat_RefPointEntry = 0;
    Dflow_Stat_Reset_Scope();
}

void Dflow_Stat_Reset_Scope(void)
{
    Dflow_Stat_RefBlockEntry = Dflow_Stat_DependenceEntry = 0;
    Dflow_Stat_RefPointListEntry = Dflow_Stat_RefPointListNodeEntry = 0;
}

void Dflow_Stat_Print_End_Of_MIL(void) { print_entries("MIL"); }
void Dflow_Stat_Print_End_Of_LIL(void) { print_entries("LIL"); }

void Dflow_Stat_Dump_Function(const char* file_name, const char* point)
{
    FILE* f = open_stat_file(file_name);
    std::fprintf(f, "\n[ FUNCTION STATISTICS: %s (%s) ]\n\n", Dflow_Name_Of_Symbol(current_function), point);
    Dflow_Stat_Objects(f);
    std::fclose(f);
}

void Dflow_Stat_Dump_Scope(const char* file_name, const char* point)
{
    FILE* f = open_stat_file(file_name);
    std::fprintf(f, "\n\n[ SCOPE STATISTICS: Scope #%d (%s) ]\n", scope_number(), point);
    Dflow_Stat_IL(f);
    Dflow_Stat_RefPoints(f);
    std::fclose(f);
}

void Dflow_Stat_Objects(FILE* f)
{
    enum { SCALAR, ARRAY, INDIRECT, MEMBER, TEMPORARY, REGISTER, KIND_COUNT };
    /* the flag lines (8) to (21): label, then the flag in ObjectFlags or RefFlags */
    struct FlagLine {
        const char* count;
        const char* ratio;
        uint32_t object_flag;
        uint32_t ref_flag;
    };
    static const FlagLine flag_lines[] = {
        {"(8)  Has Alias:              %5d,  ", "(8)/(1)   = %5.2f\n", OF_HasAlias, 0},
        {"(9)  Has No Alias:           %5d,  ", "(9)/(1)   = %5.2f\n", OF_HasNoAlias, 0},
        {"(10) Has Static Alias:       %5d,  ", "(10)/(1)  = %5.2f\n", OF_HasStaticAlias, 0},
        {"(11) Is Temp:                %5d,  ", "(11)/(1)  = %5.2f\n", OF_IsTemp, 0},
        {"(12) Is Global Temp:         %5d,  ", "(12)/(1)  = %5.2f\n", OF_TempMark, 0},
        {"(13) Is Pointer:             %5d,  ", "(13)/(1)  = %5.2f\n", OF_IsPointer, 0},
        {"(14) No Defs In Func:        %5d,  ", "(14)/(1)  = %5.2f\n", OF_NoDefsInFunc, 0},
        {"(15) Is Global:              %5d,  ", "(15)/(1)  = %5.2f\n", OF_IsGlobalObject, 0},
        {"(16) Is Parameter:           %5d,  ", "(16)/(1)  = %5.2f\n", OF_IsParameter, 0},
        {"(17) Is Partitioned:         %5d,  ", "(17)/(1)  = %5.2f\n", OF_IsPartitioned, 0},
        {"(18) Is Pseudo Member:       %5d,  ", "(18)/(1)  = %5.2f\n", OF_IsPseudoMember, 0},
        {"(19) Is Work For Type Conv:  %5d,  ", "(19)/(1)  = %5.2f\n", OF_IsOnStack, 0},
        {"(20) Is Const:               %5d,  ", "(20)/(1)  = %5.2f\n", 0, ORF_IsConst},
        {"(21) Is Spill:               %5d,  ", "(21)/(1)  = %5.2f\n", 0, ORF_IsSpillArea},
    };
    constexpr int flag_count = (int)(sizeof flag_lines / sizeof flag_lines[0]);
    int32_t kinds[KIND_COUNT] = {};
    int32_t flags[flag_count] = {};
    int32_t alias_sum = 0, alias_max = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        switch (o->Kind) {
        case OBJ_DUMMY: continue;
        case OBJ_SCALAR: ++kinds[SCALAR]; break;
        case OBJ_ARRAY: ++kinds[ARRAY]; break;
        case OBJ_INDIRECT: ++kinds[INDIRECT]; break;
        case OBJ_MEMBER: ++kinds[MEMBER]; break;
        case OBJ_TEMPORARY: ++kinds[TEMPORARY]; break;
        case OBJ_REGISTER: ++kinds[REGISTER]; break;
        default: break;
        }
        for (int i = 0; i < flag_count; ++i)
            if ((o->ObjectFlags & flag_lines[i].object_flag) || (o->RefFlags & flag_lines[i].ref_flag))
                ++flags[i];
        if (Obj_Is(o, OF_HasAlias)) {
            int32_t n = 0;
            for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
                ++n;
            alias_sum += n;
            alias_max = std::max(alias_max, n);
        }
    }
    int32_t all = 0;
    for (int32_t k : kinds)
        all += k;
    std::fprintf(f, "(1)  # of Objects:           %5d\n", all);
    if (all == 0)
        return;
    static const char* const kind_lines[KIND_COUNT][2] = {
        {"(2)  # of Scalar Objects:    %5d,  ", "(2)/(1)   = %5.2f\n"},
        {"(3)  # of Array Objects:     %5d,  ", "(3)/(1)   = %5.2f\n"},
        {"(4)  # of Indirect Objects:  %5d,  ", "(4)/(1)   = %5.2f\n"},
        {"(5)  # of Member Objects:    %5d,  ", "(5)/(1)   = %5.2f\n"},
        {"(6)  # of Temporary Objects: %5d,  ", "(6)/(1)   = %5.2f\n"},
        {"(7)  # of Register Objects:  %5d,  ", "(7)/(1)   = %5.2f\n\n"},
    };
    for (int k = 0; k < KIND_COUNT; ++k) {
        std::fprintf(f, kind_lines[k][0], kinds[k]);
        std::fprintf(f, kind_lines[k][1], ratio(kinds[k], all));
    }
    for (int i = 0; i < flag_count; ++i) {
        std::fprintf(f, flag_lines[i].count, flags[i]);
        std::fprintf(f, flag_lines[i].ratio, ratio(flags[i], all));
    }
    const int32_t has_alias = flags[0];
    std::fprintf(f, "(22) Sum of Alias Objects:   %5d,  ", alias_sum);
    if (has_alias > 0)
        std::fprintf(f, "(22)/(8)  = %5.2f\n", ratio(alias_sum, has_alias));
    std::fprintf(f, "(23) Max Alias/Objects:      %5d,  ", alias_max);
    if (has_alias > 0)
        std::fprintf(f, "(23)/(8)  = %5.2f\n", ratio(alias_max, has_alias));
}

void Dflow_Stat_Count_Tree(const ILNode* tree, Dflow_Stat_Counter* c)
{
    IL_VisitPreOrder(tree, [c](const ILNode* n) {
        ++c->Nodes;
        switch (IL_Kind(n)) {
        case IL_CALL:
        case IL_LIB_CALL:
        case IL_MACHINE_CALL: ++c->Calls; break;
        default: break;
        }
        if (Dflow_IsRefNode(n)) {
            ++c->RefPoints;
            if (const RefPoint* r = RP(n)) {
                if (RP_Kind(r) == REF_DEFINE)
                    ++c->Definitions;
                else if (RP_Kind(r) == REF_USE)
                    ++c->Uses;
            }
        }
        if (!IL_HasWalkableShape(n))
            DFLOW_ERROR("ILツリーが壊れている");
    });
}

void Dflow_Stat_IL(FILE* f)
{
    std::fputs("\n[ IL Statistics ]\n", f);
    CflowUpdateScope(1);
    Dflow_Stat_Counter all{};
    int32_t blocks = 0, statements = 0, max_stmts = 0, max_nodes = 0, max_refs = 0;
    for (const BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext->DFN_Next) {
        ++blocks;
        int32_t stmts = 0;
        if (b->Stmt)
            for (const ILNode* s : IL_Stmts(b)) {
                Dflow_Stat_Counter one{};
                Dflow_Stat_Count_Tree(s, &one);
                ++stmts;
                all.Nodes += one.Nodes;
                all.Calls += one.Calls;
                all.RefPoints += one.RefPoints;
                all.Definitions += one.Definitions;
                all.Uses += one.Uses;
                max_nodes = std::max(max_nodes, one.Nodes);
                max_refs = std::max(max_refs, one.RefPoints);
            }
        statements += stmts;
        max_stmts = std::max(max_stmts, stmts);
    }
    std::fputc('\n', f);
    std::fprintf(f, "(1)  # of BBlocks:           %5d\n", blocks);
    std::fprintf(f, "(2)  # of Statements:        %5d,  ", statements);
    std::fprintf(f, "(2)/(1)   = %7.2f\n", ratio(statements, blocks));
    std::fprintf(f, "(3)  # of Nodes:             %5d,  ", all.Nodes);
    std::fprintf(f, "(3)/(1)   = %7.2f,  (3)/(2)   = %7.2f\n", ratio(all.Nodes, blocks), ratio(all.Nodes, statements));
    std::fprintf(f, "(4)  # of Calls:             %5d,  ", all.Calls);
    std::fprintf(f, "(4)/(1)   = %7.2f,  (4)/(2)   = %7.2f\n", ratio(all.Calls, blocks), ratio(all.Calls, statements));
    std::fprintf(f, "(5)  # of RefPoints:         %5d,  ", all.RefPoints);
    std::fprintf(f, "(5)/(1)   = %7.2f,  (5)/(2)   = %7.2f\n", ratio(all.RefPoints, blocks),
                 ratio(all.RefPoints, statements));
    /* the two labels say (4), the divisor is the number of references (5) */
    std::fprintf(f, "(6)  # of definitions:       %5d,  ", all.Definitions);
    std::fprintf(f, "(6)/(4)   = %7.2f\n", ratio(all.Definitions, all.RefPoints));
    std::fprintf(f, "(7)  # of uses:              %5d,  ", all.Uses);
    std::fprintf(f, "(7)/(4)   = %7.2f\n", ratio(all.Uses, all.RefPoints));
    std::fprintf(f, "(8)  Max Stmts/BBlock:       %5d\n", max_stmts);
    std::fprintf(f, "(9)  Max Nodes/Statement:    %5d\n", max_nodes);
    std::fprintf(f, "(10) Max RefPoints/Stmt:     %5d\n", max_refs);
}

void Dflow_Stat_RefPoints(FILE* f)
{
    std::fputs("\n[ RefPoint Statistics ]\n", f);
    int32_t objects = 0, refblocks = 0, refpoints = 0, max_rb_per_obj = 0, max_rp_per_obj = 0, max_rp_per_rb = 0;
    int32_t trues = 0, partials = 0, aliases = 0, dummies = 0, calls = 0, has_alias = 0, has_dep = 0;
    int32_t deps = 0, alias_deps = 0, max_alias = 0, max_dummys = 0, max_deps = 0, inter_block = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        ++objects;
        int32_t rb_of_obj = 0, rp_of_obj = 0;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            ++refblocks;
            ++rb_of_obj;
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            int32_t rp_of_rb = 0;
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                const RefPoint* r = RP(n);
                ++refpoints;
                ++rp_of_rb;
                ++rp_of_obj;
                switch (RP_Type(r)) {
                case TRUE_REF:
                case PARTIAL_REF:
                    ++(RP_Type(r) == TRUE_REF ? trues : partials);
                    if (r->AliasChain) {
                        ++has_alias;
                        max_alias = std::max(max_alias, alias_chain_length(n));
                    }
                    break;
                case ALIAS_REF: ++aliases; break;
                case DUMMY_REF:
                    ++dummies;
                    if (!r->TrueRefPoint) {
                        ++calls;
                        max_dummys = std::max(max_dummys, 1 + alias_chain_length(n));
                    }
                    break;
                default: break;
                }
                if (r->DependenceList) {
                    if (r->Object == Dflow_SideEffectObject())
                        DFLOW_ERROR("ダミー変数には依存はない");
                    ++has_dep;
                    int32_t length = 0;
                    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
                        ++deps;
                        ++length;
                        const ILNode* other = d->OppositeSide;
                        if (!other)
                            continue;
                        if (is_alias_or_dummy(n) && is_alias_or_dummy(other))
                            ++alias_deps;
                        if (RP(other)->RefBlock != rb)
                            ++inter_block;
                    }
                    max_deps = std::max(max_deps, length);
                }
            }
            max_rp_per_rb = std::max(max_rp_per_rb, rp_of_rb);
        }
        max_rb_per_obj = std::max(max_rb_per_obj, rb_of_obj);
        max_rp_per_obj = std::max(max_rp_per_obj, rp_of_obj);
    }
    std::fputc('\n', f);
    std::fprintf(f, "(1)  # of Objects:           %5d\n", objects);
    std::fprintf(f, "(2)  # of Refblocks:         %5d,  ", refblocks);
    if (objects > 0)
        std::fprintf(f, "(2)/(1)   = %7.2f\n", ratio(refblocks, objects));
    std::fprintf(f, "(3)  # of RefPoints:         %5d,  ", refpoints);
    if (objects > 0)
        std::fprintf(f, "(3)/(1)   = %7.2f,  ", ratio(refpoints, objects));
    if (refblocks > 0)
        std::fprintf(f, "(3)/(2)   = %7.2f\n", ratio(refpoints, refblocks));
    std::fprintf(f, "(4)  Max RefBlocks/Object:   %5d\n", max_rb_per_obj);
    std::fprintf(f, "(5)  Max RefPoints/Object:   %5d\n", max_rp_per_obj);
    std::fprintf(f, "(6)  Max RefPoints/RefBlock: %5d\n\n", max_rp_per_rb);
    std::fprintf(f, "(7)  True RefPoints:         %5d,  ", trues);
    if (refpoints > 0) {
        std::fprintf(f, "(7)/(3)   = %7.2f\n", ratio(trues, refpoints));
        std::fprintf(f, "(8)  Partial RefPoints:      %5d,  ", partials);
        std::fprintf(f, "(8)/(3)   = %7.2f\n", ratio(partials, refpoints));
        std::fprintf(f, "(9)  Alias RefPoints:        %5d,  ", aliases);
        std::fprintf(f, "(9)/(3)   = %7.2f\n", ratio(aliases, refpoints));
        std::fprintf(f, "(10) Dummy RefPoints:        %5d,  ", dummies);
        std::fprintf(f, "(10)/(3)  = %7.2f\n", ratio(dummies, refpoints));
    }
    if (calls > 0) {
        std::fprintf(f, "(11) User Calls:             %5d,  ", calls);
        std::fprintf(f, "(10)/(11) = %7.2f\n", ratio(dummies, calls));
    } else {
        std::fprintf(f, "(11) User Calls:             %5d\n", calls);
    }
    std::fprintf(f, "(12) Has Alias:              %5d,  ", has_alias);
    if (trues + partials > 0)
        std::fprintf(f, "(12)/(7+8)= %7.2f,  ", ratio(has_alias, trues + partials));
    if (has_alias > 0)
        std::fprintf(f, "(9)/(12)  = %7.2f\n", ratio(aliases, has_alias));
    else
        std::fputc('\n', f);
    std::fprintf(f, "(13) Has Dependence:         %5d,  ", has_dep);
    std::fprintf(f, "(13)/(3)  = %7.2f\n", ratio(has_dep, refpoints));
    std::fprintf(f, "(14) Dependences:          %7d,  ", deps);
    if (has_dep > 0)
        std::fprintf(f, "(14)/(13) = %7.2f\n", ratio(deps, has_dep));
    std::fprintf(f, "(15) Alias Dependence:       %5d,  ", alias_deps);
    if (deps > 0)
        std::fprintf(f, "(15)/(14) = %7.2f\n", ratio(alias_deps, deps));
    std::fprintf(f, "(16) Max Aliases/RefPoint:   %5d\n", max_alias);
    std::fprintf(f, "(17) Max Dummys/Call:        %5d\n", max_dummys);
    std::fprintf(f, "(18) Max Depends/RefPoint:   %5d\n", max_deps);
    std::fprintf(f, "(19) Inter-BBlock Depend:  %7d,  ", inter_block);
    if (deps > 0)
        std::fprintf(f, "(19)/(14) = %7.2f\n", ratio(inter_block, deps));
}
