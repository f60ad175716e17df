/*
 * Reference collection of the parallel expansion (pass 1) and the
 * conversion of shared TEMPs into variables (pass 2).
 *
 * A reference is counted once in the whole function (the reference-point
 * tables) and once more for every section it lies in (the judges, pass 1's
 * region registration): a count above the sections' tells that the variable
 * also lives outside them.
 */
#include <cstdio>
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_build.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_tables.h"

namespace {

// Pexp_WalkFunction visits the statements of the current function and fills the tables that later
// passes decide from: reference counters by root symbol or TEMP number, possible aliases, and
// symbols kept from localization. Meeting a section list, the walk hands it to
// Pexp_RegisterRegion, which scans the sections' blocks itself and creates the judges, so a node
// inside a section is seen by both. Pexp_ConvertSharedTemps must run after the whole walk, because
// it compares complete counters with complete judges. A converted TEMP takes its judge and its
// counter along into the symbol tables, where it is then treated like any other variable.
constexpr const char* WALK = "ParallelExpand/ParallelILWalk";
constexpr const char* ANALYZE = "ParallelExpand/ParallelAnalyze";
constexpr const char* TEMPS = "ParallelExpand/ParallelTemp";

bool has_pointer_flag(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

/* cur is operand i of d, d an operation that has one. */
bool is_operand(const ILNode* d, const ILNode* cur, int i)
{
    return d && IL_OperandCount(d) >= i && IL_Op(d, i) == cur;
}

/* The parent, over the link node of a list element. */
ILNode* parent_of(const ILNode* n)
{
    // Elements of a list hang on link nodes. Stepping over the link to its list lets a caller see
    // the node that owns the element, while IL_Parent still gives the link itself.
    ILNode* p = IL_Parent(n);
    if (p && IL_IsLink(p))
        p = IL_LinkList(p);
    return p;
}

/* The routine a LIB_CALL calls, by name. */
bool calls_one_of(const ILNode* call, const char* const* names, int count)
{
    if (!call || IL_Kind(call) != IL_LIB_CALL)
        LogicalError(ANALYZE, __LINE__, 1, "ノードの種類がおかしい", nullptr);
    const ILNode* routine = IL_Op(call, 2);
    const DictSymbol* s = routine ? Pexp_SymbolOfNode(routine) : nullptr;
    if (!s || !s->Ident)
        return false;
    // The identifier is read by its length, so a terminated copy is made for strcmp. The whole
    // name must match: a routine whose name merely begins with one of the names is not taken.
    const int32_t length = s->Ident->length;
    auto* name = static_cast<char*>(AllocSectionMem(ParalExpMemSection, length + 1));
    std::memcpy(name, s->Ident->text, (size_t)length);
    name[length] = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return true;
    return false;
}

RefPointCounter* new_counter(uint32_t count)
{
    auto* c = static_cast<RefPointCounter*>(AllocSectionMemZero(PexpHashMemSection, sizeof(RefPointCounter)));
    // The count is kept apart from the number of entries in points, as Pexp_MoveTempJudge starts a
    // counter with a count already reached elsewhere.
    c->RefPointCount = count;
    c->points = HashCreate(10, PexpHashMemSection);
    return c;
}

void put_point(RefPointCounter* c, ILNode* node, uint32_t kind)
{
    auto* info = static_cast<RefPointInfo*>(AllocSectionMemZero(PexpHashMemSection, sizeof(RefPointInfo)));
    info->node = node;
    info->ParallelRefType = kind;
    // Removing first keeps a single entry per node, whose kind is then the one given last.
    HashRemove(c->points, (HashWord)node);
    HashInsert(c->points, (HashWord)node, (HashWord)info);
}

/* The arguments of a call, in order. */
template <class F> void each_argument(const ILNode* call, F&& f)
{
    const ILNode* args = IL_Op(call, 1);
    if (args && IL_IsList(args))
        for (ILNode* a : IL_Elements(args))
            f(a);
}

} // namespace

void Pexp_WalkSyncCall(ILNode* call)
{
    int i = 0;
    each_argument(call, [&](ILNode* arg) {
        ++i;
        // The first two arguments are ordinary references and are counted. Those from the third on
        // are only named for synchronization: they get no reference point here, and
        // Pexp_AddSectionBlock leaves them out of the judges in the same way, so that both counts
        // stay comparable.
        if (i <= 2) {
            Pexp_WalkTree(arg);
            return;
        }
        DictSymbol* s = Pexp_BaseSymbol(IL_Kind(arg) == IL_ARG ? IL_Op(arg, 1) : arg);
        if (!s)
            return;
        // A mark set on the variable earlier has to go, since a private copy in each task could
        // not synchronize the tasks.
        if (s->SymbolFlags & SF_IS_TASK_LOCAL)
            Pexp_ClearTlocalMark(s);
        Pexp_AddParalCntrl(Pexp_RootSymbol(s));
    });
}

namespace {

void clear_members(DictSymbol* aggregate)
{
    // Nested structures and unions are followed to any depth, so no inner member keeps a mark that
    // its aggregate has lost.
    for (DictSymbol* m = aggregate->MemberList; m; m = m->Next) {
        m->SymbolFlags &= ~(uint32_t)SF_IS_TASK_LOCAL;
        if (m->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
            clear_members(m);
    }
}

} // namespace

/* The TEMP's reference points move to the variable that replaces it. */
void Pexp_MoveTempJudge(ILNode* id, ILNode* temp, DictSymbol* s, RefPointCounter* c, RefPointCounter** moved)
{
    const HashWord number = (HashWord)(uint32_t)IL_Word32(temp, IL_WORD_TEMP);
    // Only the TEMP's first reference point finds the judge under the number. It is moved once,
    // and for the remaining points it must already stand under the symbol.
    if (HashLookupEntry(TempTlocalJudgeTable, number, nullptr)) {
        TlocalJudge* j = Pexp_FindJudge(TempTlocalJudgeTable, number);
        HashRemove(TempTlocalJudgeTable, number);
        // The key is rewritten together with the move, because Pexp_FindJudge compares the stored
        // key with the one asked for.
        j->key = (HashWord)s;
        HashInsert(SymTlocalJudgeTable, (HashWord)s, (HashWord)j);
    } else if (!Pexp_FindJudge(SymTlocalJudgeTable, (HashWord)s)) {
        LogicalError(TEMPS, __LINE__, 1, "無名IDノード化したTEMPノードのTLOCAL化判断テーブルがみつかりません",
                     nullptr);
    }
    // The kind has to be read before the entry is removed on the next lines, or the new point
    // would be entered as UNKNOWN.
    auto* info = reinterpret_cast<RefPointInfo*>(HashLookup(c->points, (HashWord)temp));
    const uint32_t kind = info ? info->ParallelRefType : UNKNOWN;
    HashRemove(c->points, (HashWord)temp);
    // The new counter takes over the full count at the first move, and later moves add points
    // without counting. A TEMP with 5 references, 3 of them in sections, becomes a variable with
    // counter 5 and judge 3, which still shows the 2 outside.
    if (!*moved) {
        *moved = new_counter(c->RefPointCount);
        HashInsert(SymRefPointHashTable, (HashWord)s, (HashWord)*moved);
    }
    put_point(*moved, id, kind);
}

namespace {

/* The judges' section reference lists name the TEMP node: they name the ID
 * that took its place from now on. */
void rename_in_judge(TlocalJudge* j, ILNode* temp, ILNode* id)
{
    for (ParallelRegionRef* r = j ? j->regions : nullptr; r; r = r->next)
        for (ParallelSectionRef* s = r->sections; s; s = s->next)
            for (RefPoint* p = s->RefPointList; p; p = p->next)
                if (p->node == temp)
                    p->node = id;
}

} // namespace

void Pexp_ReplaceTempByID(RefPointCounter* c)
{
    /* the table changes under the walk: take its points first */
    int n = 0;
    // First round: only the number of points is taken, to size the array that the second round
    // fills.
    for (uint32_t b = 0; b < c->points->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(c->points->buckets[b]); e; e = e->next)
            ++n;
    auto** nodes = static_cast<ILNode**>(AllocSectionMemArrayZero(ParalExpMemSection, n + 1, sizeof(ILNode*)));
    int k = 0;
    for (uint32_t b = 0; b < c->points->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(c->points->buckets[b]); e; e = e->next)
            nodes[k++] = reinterpret_cast<RefPointInfo*>(e->value)->node;
    DictSymbol* s = nullptr;
    RefPointCounter* moved = nullptr;
    for (int i = 0; i < n; ++i) {
        ILNode* temp = nodes[i];
        // One symbol serves all reference points of the TEMP, so it is made at the first point and
        // kept. With no points at all it stays null, and nothing is reported below.
        if (!s)
            s = Pexp_NewTempSymbol(temp);
        if (IL_Kind(temp) != IL_TEMP)
            continue;
        ILNode* id = Pexp_NewIDNode(s);
        IL_SetNodeType(id, IL_GetNodeType(temp).Attribute, IL_GetNodeType(temp).TypeCode);
        const HashWord number = (HashWord)(uint32_t)IL_Word32(temp, IL_WORD_TEMP);
        // Before the first move the judge is found under the TEMP's number, afterwards under the
        // new symbol. The lookup therefore comes ahead of Pexp_MoveTempJudge.
        TlocalJudge* j = reinterpret_cast<TlocalJudge*>(HashLookup(TempTlocalJudgeTable, number));
        if (!j)
            j = Pexp_FindJudge(SymTlocalJudgeTable, (HashWord)s);
        // After the swap the ID stands in the tree where the TEMP stood, and the TEMP is outside
        // it.
        IL_SwapNodes(id, temp);
        Pexp_MoveTempJudge(id, temp, s, c, &moved);
        // This must be done before the TEMP is freed: pass 4 reads the symbol of a node in these
        // lists, which would otherwise name freed memory.
        rename_in_judge(j, temp, id);
        IL_DetachNode(temp);
        IL_WalkTreePostOrder(temp, IL_FreeNode);
    }
    if (s && opt_pexp_verbose) {
        Back_PrintSjis(stdout, "%s", "☆☆☆");
        Back_PrintSjis(stdout, " %s ", "TEMPノードを無名IDに置き換えました");
        std::printf("id(0x%08x) ", (unsigned)(uintptr_t)s);
        Back_PrintSjis(stdout, "%s", "☆☆☆\n");
    }
}

TlocalJudge* Pexp_FindJudge(void* table, uintptr_t key)
{
    auto* j = reinterpret_cast<TlocalJudge*>(HashLookup(static_cast<HashTable*>(table), key));
    if (j && j->key != key)
        LogicalError(TEMPS, __LINE__, 1, "取得データとキーが一致しない", nullptr);
    return j;
}

void Pexp_WalkFunction(void)
{
    for (BBlock* b : IL_SequenceBlocks(current_function))
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* stmt = IL_Op(head, 1);
            // A synchronization call is recognized only as a whole statement, which is also how
            // Pexp_AddSectionBlock looks for it.
            if (stmt && IL_Kind(stmt) == IL_LIB_CALL && Pexp_IsSyncCall(stmt))
                Pexp_WalkSyncCall(stmt);
            else
                Pexp_WalkTree(stmt);
        }
}

void Pexp_WalkTree(ILNode* node)
{
    if (!node || !IL_HasWalkableShape(node))
        LogicalError(WALK, __LINE__, 1, "来るはずのないノードが来た", nullptr);
    // Children come first, so the operands of an assignment or call are recorded by the time the
    // node itself is looked at.
    IL_ForEachChild(node, [](ILNode* child) {
        if (child)
            Pexp_WalkTree(child);
    });
    switch (IL_Kind(node)) {
    case IL_ID: {
        /* a routine is no variable */
        const DictSymbol* s = Pexp_SymbolOfNode(node);
        if (!s || Sym_Kind(s) == KIND_FUNCTION)
            break;
        Pexp_AddSymbolRefPoint(node, true);
        break;
    }
    case IL_ARRAY_BASE: Pexp_AddSymbolRefPoint(node, true); break;
    case IL_ASSIGN:
    case IL_BIT_ASSIGN:
    case IL_STR_ASSIGN:
        // Once a pointer is assigned, its target may be reached by a second name, so the base
        // variables of both sides are entered. An assignment to a target without the pointer flag
        // enters nothing.
        if (IL_Op(node, 1) && has_pointer_flag(IL_Op(node, 1))) {
            Pexp_AddMayHasAlias(IL_Op(node, 1));
            Pexp_AddMayHasAlias(IL_Op(node, 2));
        }
        break;
    case IL_CALL:
        each_argument(node, [](ILNode* arg) {
            // Bit 1 of the flags means passed by address. Either that or a pointer value lets the
            // called routine reach the variable by another name.
            if (IL_Kind(arg) == IL_ARG && ((Arg_Flags(arg) & 1u) || has_pointer_flag(arg)))
                Pexp_AddMayHasAlias(IL_Op(arg, 1));
        });
        break;
    case IL_SECTION_LIST:
        Pexp_RegisterRegion(node);
        // The deletion is only queued, as the walk is still inside this statement.
        // Pexp_ParallelizeSections carries the queue out before any block is copied.
        Pexp_QueueStmtDelete(node);
        break;
    case IL_TEMP: Pexp_AddTempRefPoint(node); break;
    default: break;
    }
}

bool Pexp_IsSyncCall(const ILNode* libcall)
{
    static const char* const NAMES[] = {"_tk_post", "_tk_wait", "_tk_lock", "_tk_unlock"};
    return calls_one_of(libcall, NAMES, 4);
}

bool Pexp_IsAllocateCall(const ILNode* libcall)
{
    static const char* const NAMES[] = {"_tk_alloc", "_tk_dealloc"};
    return calls_one_of(libcall, NAMES, 2);
}

bool Pexp_JudgeRefType(const ILNode* n, uint32_t* kind)
{
    *kind = UNKNOWN;
    const ILNode* cur = n;
    ILNode* p = parent_of(cur);
    while (p) {
        // d is the direct parent, possibly a link, and p the node above any link. Operand
        // positions are tested on d, the kind of construct on p.
        const ILNode* d = IL_Parent(cur);
        switch (IL_Kind(p)) {
        case IL_ADDRESS: *kind = ADDRESS_REF; return true;
        case IL_ARG: {
            const uint32_t f = Arg_Flags(p);
            const bool by_address = f & 1u;
            // An argument passed by address counts as a plain use only with bits 2 and 32 set and
            // bit 4 clear. Flags 35 (1+2+32) give USE, flags 7 (1+2+4) give ADDRESS_REF.
            const bool used_only = (f & 2u) && (f & 32u) && !(f & 4u);
            *kind = !by_address || used_only ? USE : ADDRESS_REF;
            return true;
        }
        case IL_PARAM: *kind = (Arg_Flags(p) & 1u) ? ADDRESS_REF : USE; return true;
        case IL_ASSIGN:
        case IL_BIT_ASSIGN:
        case IL_STR_ASSIGN: *kind = is_operand(d, cur, 1) ? DEFINE : USE; return true;
        case IL_CALL:
        case IL_LIB_CALL:
            // Operand 2 is the routine being called. A direct call refers to no variable, while a
            // call through a pointer uses the pointer's value.
            if (IL_OperandCount(d) >= 2 && is_operand(d, cur, 2)) {
                if (!has_pointer_flag(cur))
                    return false;
                *kind = USE;
                return true;
            }
            LogicalError(ANALYZE, __LINE__, 1, "参照の種類がわからない", nullptr);
        case IL_CASE_LABEL:
        case IL_CASE_LIST:
        case IL_LABEL_REF:
        case IL_BRANCH_ENTRY_LIST:
        case IL_ENTRY_INFO: return false;
        case IL_BITFIELD:
        // A wrapper that does not decide the kind passes the question on to its own parent. So do
        // the other breaks of this switch: in a[i] = 1 the array base climbs through the subscript
        // to the assignment and is a DEFINE.
        case IL_TYPE_CAST: break;
        case IL_INDIRECT:
            // With a second operand present, the first one is only read. Otherwise the kind comes
            // from what is done with the indirection.
            if (IL_OperandCount(p) >= 2 && IL_Op(p, 2) && is_operand(d, cur, 1)) {
                *kind = USE;
                return true;
            }
            break;
        case IL_ARRAY_BASE_MEMBER:
            if (IL_OperandCount(d) >= 2 && is_operand(d, cur, 2))
                break;
            *kind = ADDRESS_REF;
            return true;
        case IL_ARRAY_CAST:
        case IL_MEMBER:
            if (is_operand(d, cur, 1)) {
                *kind = USE;
                return true;
            }
            if (IL_OperandCount(d) >= 2 && is_operand(d, cur, 2))
                break;
            *kind = ADDRESS_REF;
            return true;
        case IL_SUBSCRIPT_INDEX:
            if (is_operand(d, cur, 1))
                break;
            *kind = ADDRESS_REF;
            return true;
        case IL_SUBSTR:
            if (is_operand(d, cur, 1))
                break;
            *kind = USE;
            return true;
        default: *kind = USE; return true;
        }
        cur = p;
        p = parent_of(cur);
    }
    return false;
}

DictSymbol* Pexp_BaseSymbol(const ILNode* e)
{
    if (!e)
        return nullptr;
    switch (IL_Kind(e)) {
    case IL_ID: return Pexp_SymbolOfNode(e);
    case IL_ADDRESS: return Pexp_BaseSymbol(IL_Op(e, 1));
    // The base of a member expression is its operand 2. For ADDRESS(MEMBER(m, ID s)) the walk goes
    // through both nodes and returns s.
    case IL_MEMBER: return Pexp_BaseSymbol(IL_Op(e, 2));
    // The second operand, when there is one, is the base; an indirection without it is based on
    // its pointer.
    case IL_INDIRECT: return Pexp_BaseSymbol(IL_Op(e, 2) ? IL_Op(e, 2) : IL_Op(e, 1));
    case IL_SUBSCRIPT_INDEX: {
        const ILNode* base = IL_Op(e, 1);
        if (base && IL_Kind(base) == IL_ARRAY_BASE)
            return Pexp_SymbolOfNode(base);
        if (base && (IL_Kind(base) == IL_ARRAY_BASE_MEMBER || IL_Kind(base) == IL_ARRAY_CAST))
            return Pexp_BaseSymbol(IL_Op(base, 2));
        LogicalError(ANALYZE, __LINE__, 1, "配列を表すILに変なノードが来た", nullptr);
    }
    default: return nullptr;
    }
}

void Pexp_AddMayHasAlias(const ILNode* e)
{
    if (DictSymbol* s = Pexp_BaseSymbol(e))
        HashInsert(MayHasAliasHashTable, (HashWord)s, (HashWord)s);
}

void Pexp_AddSymbolRefPoint(ILNode* node, bool classify)
{
    uint32_t kind = UNKNOWN;
    // With classify set, a node that makes no reference is not counted. Region registration passes
    // false: there the node is counted without asking, and its point is entered as UNKNOWN.
    if (classify && !Pexp_JudgeRefType(node, &kind))
        return;
    // Counting is done on the root, so references to different members of one structure add up in
    // one counter.
    DictSymbol* root = Pexp_RootSymbol(Pexp_SymbolOfNode(node));
    auto* c = reinterpret_cast<RefPointCounter*>(HashLookup(SymRefPointHashTable, (HashWord)root));
    if (!c) {
        c = new_counter(1);
        HashInsert(SymRefPointHashTable, (HashWord)root, (HashWord)c);
        put_point(c, node, kind);
        return;
    }
    if (!HashLookupEntry(c->points, (HashWord)node, nullptr)) {
        // Only a node not yet among the points raises the count. A reference inside a section, met
        // by the region's scan and again by the function walk, thus counts 1, matching the 1 in
        // its judge.
        ++c->RefPointCount;
        put_point(c, node, kind);
        return;
    }
    /* the same node registered a second time */
    HashRemove(c->points, (HashWord)node);
}

void Pexp_AddTempRefPoint(ILNode* temp)
{
    uint32_t kind = UNKNOWN;
    if (!Pexp_JudgeRefType(temp, &kind))
        return;
    const HashWord number = (HashWord)(uint32_t)IL_Word32(temp, IL_WORD_TEMP);
    auto* c = reinterpret_cast<RefPointCounter*>(HashLookup(TmpRefPointListHashTable, number));
    if (!c) {
        c = new_counter(1);
        HashInsert(TmpRefPointListHashTable, number, (HashWord)c);
    } else {
        // The scan of the sections does not touch this table for TEMPs, so the count grows only
        // through the function walk, once per visit.
        ++c->RefPointCount;
    }
    put_point(c, temp, kind);
}

void Pexp_AddParalCntrl(DictSymbol* symbol)
{
    for (DictSymbol* level = symbol; level; level = level->MemberList)
        for (DictSymbol* s = level; s; s = s->Next) {
            HashRemove(ParalCntrlHashTable, (HashWord)s);
            HashInsert(ParalCntrlHashTable, (HashWord)s, (HashWord)s);
        }
}

void Pexp_AddNoTlocal(DictSymbol* symbol)
{
    DictSymbol* root = Pexp_RootSymbol(symbol);
    if (!root)
        return;
    // Remove and insert together keep one entry per root, however many allocation calls name it.
    HashRemove(NoTlocalHashTable, (HashWord)root);
    HashInsert(NoTlocalHashTable, (HashWord)root, (HashWord)root);
}

void Pexp_ClearTlocalMark(DictSymbol* symbol)
{
    for (DictSymbol* s = Pexp_RootSymbol(symbol); s; s = s->Next) {
        s->SymbolFlags &= ~(uint32_t)SF_IS_TASK_LOCAL;
        if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
            clear_members(s);
    }
}

void Pexp_ConvertSharedTemps(void)
{
    /* the judges move to the symbol table as their TEMPs go: take them first */
    int n = 0;
    for (uint32_t b = 0; b < TempTlocalJudgeTable->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(TempTlocalJudgeTable->buckets[b]); e; e = e->next)
            ++n;
    auto** judges = static_cast<TlocalJudge**>(AllocSectionMemArrayZero(ParalExpMemSection, n + 1, sizeof(void*)));
    int k = 0;
    for (uint32_t b = 0; b < TempTlocalJudgeTable->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(TempTlocalJudgeTable->buckets[b]); e; e = e->next) {
            auto* j = reinterpret_cast<TlocalJudge*>(e->value);
            if (!j || j->key != e->key)
                LogicalError(TEMPS, __LINE__, 1, "取得データとキーが一致しない", nullptr);
            judges[k++] = j;
        }
    for (int i = 0; i < n; ++i) {
        TlocalJudge* j = judges[i];
        auto* c = reinterpret_cast<RefPointCounter*>(HashLookup(TmpRefPointListHashTable, j->key));
        if (!c)
            continue;
        // More references in the function than in its sections means that the TEMP also lives
        // outside them: counter 5 against judge 3 converts it.
        bool convert = c->RefPointCount > j->RefCount;
        if (!convert && j->regions) {
            // With equal counts a TEMP is still shared when it appears in two regions, or in two
            // sections of one region. One that stays within a single section remains a TEMP and
            // moves with the section's code.
            convert = j->IsManyParallelRegionAppeared != 0;
            for (ParallelRegionRef* r = j->regions; r && !convert; r = r->next)
                convert = r->sections && r->IsManyParallelSectionAppeared;
        }
        if (convert)
            Pexp_ReplaceTempByID(c);
    }
}
