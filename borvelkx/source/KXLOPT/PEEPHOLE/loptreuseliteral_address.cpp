/*
 * Address-literal reuse before register allocation: pointer temporaries
 * loaded with wide address constants (absolute addresses of peripheral
 * registers, addresses within one symbol) and used only as the bases of
 * loads and stores at constant displacements share one base temporary per
 * block.  The load of a nearby higher address goes; its accesses use the
 * base with the difference added to their displacements, as long as each
 * new displacement fits the 4-bit scaled field (15 access sizes).  The
 * entry that can serve the most occurrences becomes a base first.
 */
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool is_dummy(const Object* o) { return !o || o->Kind == OBJ_DUMMY || o == Dflow_Sentinels[SENT_ANY_OBJECT]; }

struct AccessRange {
    int32_t k = 9; /* the smallest access size */
    int32_t dmax = 0, dmin = 0;
};

/* The pointer temporary an occurrence is loaded into, and its assignment. */
ILNode* temp_of_occurrence(ILNode* n, ILNode** assign)
{
    ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_LOAD_CONSTANT)
        fail(__LINE__, "LOAD_CONSTでない");
    ILNode* a = IL_ParentThroughLinks(p);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN)
        fail(__LINE__, "LIL_ASSIGNでない");
    ILNode* t = IL_Op(a, 1);
    if (!t || IL_Kind(t) != IL_LIL_OPT_TEMP)
        fail(__LINE__, "LIL_OPT_TEMPでない");
    if (assign)
        *assign = a;
    return t;
}

/* The accesses through the temporary: the LOAD and STORE nodes whose base
 * it is, each reached by it alone, after it in its block; false when the
 * temporary has any other use. */
bool temp_accesses(ILNode* t, std::vector<ILNode*>* accesses, AccessRange* r)
{
    if (!isRefPoint(t) || RP_Is(RP(t), RF_HasDependenceToOutside))
        return false;
    if (is_dummy(RP(t)->Object))
        fail(__LINE__, "ダミー変数には依存はない");
    for (Dependence* dep = RP(t)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE: {
            if (!(dep->DependFlagWord & DF_IsCertain))
                return false;
            ILNode* u = dep->OppositeSide;
            ILNode* q = IL_ParentThroughLinks(u);
            if (!q || (IL_Kind(q) != IL_LOAD && IL_Kind(q) != IL_STORE) || IL_Op(q, 1) != u)
                return false;
            if (IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(t) || !CflowIsStmtBefore(t, u))
                return false;
            const int32_t d = getDispValue(IL_Op(q, 2));
            if (d == INT32_MIN)
                return false;
            ILNode* only = nullptr;
            if (!Get_Flow_Dep_Chain(u, &only) || only != t)
                return false;
            const int32_t size = Lil_GetField(q, LF_LoadByteSize);
            if (size <= 0)
                return false;
            r->k = size < r->k ? size : r->k;
            r->dmax = d > r->dmax ? d : r->dmax;
            r->dmin = d < r->dmin ? d : r->dmin;
            if (accesses)
                accesses->push_back(q);
            break;
        }
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE:
            break;
        default:
            return false;
        }
    }
    /* a temporary nothing reads serves nobody */
    return r->k <= 8;
}

int64_t value_of(const LiteralEntry* e) { return getCsymValue64(e->constant); }

ILNode* use_of(const ILNode* base)
{
    ILNode* u = Make_Ref_Node_Of_Object(RP(base)->Object, REF_USE);
    const TypePair t = IL_GetNodeType(base);
    IL_SetNodeType(u, t.Attribute, t.TypeCode);
    return u;
}

using BlockBases = std::unordered_map<const BBlock*, ILNode*>;

/* The base temporary of n's block, made before n's statement the first
 * time, moved up when n comes before it. */
ILNode* base_for(const LiteralEntry* e, ILNode* n, BlockBases& bases)
{
    BBlock* b = IL_GetBBlockOfNode(n);
    auto it = bases.find(b);
    if (it == bases.end()) {
        ILNode* t = insertLiteralBaseLoad(e->constant, n, b);
        lilSetNodeAttr(t, ATTR_POINTER);
        ILNode* load = IL_Op(IL_ParentThroughLinks(t), 2);
        lilSetNodeAttr(load, ATTR_POINTER);
        /* the constant keeps the type of the occurrence it stands for: the
         * later passes take two loads of one address as the same value only
         * when their constants are typed alike */
        const TypePair tn = IL_GetNodeType(n);
        IL_SetNodeType(IL_Op(load, 1), tn.Attribute, tn.TypeCode);
        const int32_t r = Lil_GetField(n, LF_LilConstRequiredRegNo);
        if (r)
            RP(t)->SymbolWord = (RP(t)->SymbolWord & ~(uintptr_t)0x3FF) | (uintptr_t)(r & 0x3FF);
        bases[b] = t;
        return t;
    }
    ILNode* t = it->second;
    if (IL_GetBBlockOfNode(t) != b)
        fail(__LINE__, "temp_node の属するBBがおかしい");
    if (CflowIsStmtBefore(n, t)) {
        ILNode* h = IL_GetStmtHead(t);
        ILNode* s = IL_Op(h, 1);
        registerTreeToReanalyze(s);
        IL_DetachNode(h);
        BBlock_InsertStmt(IL_Op(IL_GetStmtHead(n), 1), s, b, 1);
        registerTreeToReanalyze(s);
    }
    return t;
}

void replaceConstWithBase(ILNode* n, ILNode* base)
{
    ILNode* p = IL_ParentThroughLinks(n);
    if (p && IL_Kind(p) == IL_LOAD_CONSTANT) {
        ILNode* a = IL_ParentThroughLinks(p);
        ILNode* c = makeIntCopyOf(use_of(base));
        const ILNode* d = a ? IL_Op(a, 1) : nullptr;
        const TypePair t = IL_GetNodeType(d ? d : p);
        IL_SetNodeType(c, t.Attribute, t.TypeCode);
        IL_SwapNodes(p, c);
        IL_FreeTree(p);
        Register_RefPoints_Of_Tree(c);
        if (a)
            registerTreeToReanalyze(a);
        return;
    }
    ILNode* b = use_of(base);
    IL_SwapNodes(n, b);
    IL_FreeTree(n);
    Register_RefPoints_Of_Tree(b);
    registerRefPointToReanalyze(b);
}

/* The access q reads through the base at displacement d: an immediate, as
 * the displacements of LIL are. */
void rebaseAccess(ILNode* base, ILNode* q, int32_t d)
{
    ILNode* old_base = IL_Op(q, 1);
    ILNode* b = use_of(base);
    registerRefPointToReanalyze(old_base);
    IL_SwapNodes(old_base, b);
    IL_FreeTree(old_base);
    Register_RefPoints_Of_Tree(b);
    registerRefPointToReanalyze(b);
    ILNode* old_disp = IL_Op(q, 2);
    ILNode* disp = makeImmediateOfValue(d);
    IL_SwapNodes(old_disp, disp);
    IL_FreeTree(old_disp);
}

void rebaseTempAccesses(ILNode* t, ILNode* base, int64_t w, int64_t v)
{
    std::vector<ILNode*> accesses;
    AccessRange r;
    if (!temp_accesses(t, &accesses, &r))
        fail(__LINE__, "baseの置き換えは不可能 ");
    for (ILNode* q : accesses) {
        const int64_t d = (int64_t)getDispValue(IL_Op(q, 2)) + w - v;
        if (d < 0 || d > 15 * (int64_t)Lil_GetField(q, LF_LoadByteSize))
            fail(__LINE__, "baseの置き換えは不可能 ");
        rebaseAccess(base, q, (int32_t)d);
    }
}

void removeLiteralEntry(LiteralEntry* e, AddressLiteralTable* table, int32_t slot, bool recurse)
{
    if (!e)
        fail(__LINE__, "const_infoがNULL");
    if (e->prev)
        e->prev->next = e->next;
    else if (table->slot[slot] == e)
        table->slot[slot] = e->next;
    if (e->next)
        e->next->prev = e->prev;
    e->next = e->prev = nullptr;
    e->constant = nullptr;
    if (recurse)
        for (LiteralReach* r = e->reach_list; r; r = r->next)
            if (r->entry->constant)
                removeLiteralEntry(r->entry, table, slot, true);
}

MemSection* reach_section = nullptr;

void computeLiteralReach(AddressLiteralTable* table)
{
    for (int32_t s = 0; s < LITERAL_SLOTS; ++s)
        for (LiteralEntry* e = table->slot[s]; e; e = e->next) {
            const int64_t v = value_of(e);
            LiteralReach** tail = &e->reach_list;
            for (LiteralEntry* f = table->slot[s]; f; f = f->next) {
                if (f == e || f->constant->BaseSymbol != e->constant->BaseSymbol ||
                    !literalBaseKeepsLayout(e->constant->BaseSymbol))
                    continue;
                const int64_t w = value_of(f);
                bool reachable = v <= w;
                for (LiteralCell* c = f->occurrences; c && reachable; c = c->next) {
                    AccessRange r;
                    ILNode* t = temp_of_occurrence(c->leaf, nullptr);
                    reachable = temp_accesses(t, nullptr, &r) && (int32_t)v <= (int32_t)(w + r.dmin) &&
                                (int32_t)(w + r.dmax) <= (int32_t)(v + 15 * r.k) &&
                                w + r.dmin >= v && w + r.dmax <= v + 15 * r.k;
                }
                if (!reachable)
                    continue;
                LiteralReach* cell = static_cast<LiteralReach*>(AllocSectionMemZero(reach_section, sizeof(LiteralReach)));
                cell->entry = f;
                *tail = cell;
                tail = &cell->next;
                e->reach += f->count;
            }
        }
}

LiteralEntry* selectBestAddressLiteral(AddressLiteralTable* table, int32_t* slot)
{
    for (int32_t s = LITERAL_SLOTS - 1; s >= 0; --s) {
        if (!table->slot[s])
            continue;
        LiteralEntry* best = nullptr;
        for (LiteralEntry* e = table->slot[s]; e; e = e->next)
            if (!best || e->count + e->reach > best->count + best->reach)
                best = e;
        *slot = s;
        return best;
    }
    return nullptr;
}

void reuseAddressLiteralFrom(LiteralEntry* e, AddressLiteralTable* table, int32_t slot)
{
    if (!e || e->used)
        return;
    e->used = true;
    BlockBases bases;
    for (LiteralCell* c = e->occurrences; c; c = c->next)
        replaceConstWithBase(c->leaf, base_for(e, c->leaf, bases));
    const int64_t v = value_of(e);
    for (LiteralReach* r = e->reach_list; r; r = r->next) {
        LiteralEntry* f = r->entry;
        if (f->used || !f->constant)
            continue;
        f->used = true;
        const int64_t w = value_of(f);
        for (LiteralCell* c = f->occurrences; c; c = c->next) {
            ILNode* a = nullptr;
            ILNode* t = temp_of_occurrence(c->leaf, &a);
            ILNode* base = base_for(e, c->leaf, bases);
            rebaseTempAccesses(t, base, w, v);
            registerTreeToReanalyze(a);
            BBlock_DeleteStmt(a, 1);
        }
        removeLiteralEntry(f, table, slot, false);
    }
    removeLiteralEntry(e, table, slot, false);
}

} // namespace

void ReuseAddressLiteral(void)
{
    if (!Dflow_IsActive)
        return;
    loptOpenConstReuseSection();
    CreateMemSection(&reach_section, "&constReuseReachSection");
    AddressLiteralTable table{};
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
        collectLiteralsInBBlock(b, &table, nullptr, true);
    computeLiteralReach(&table);
    for (int32_t i = 0; i < opt_lopt_reuse_literal_max_num_in_scope; ++i) {
        int32_t slot = 0;
        LiteralEntry* e = selectBestAddressLiteral(&table, &slot);
        if (!e)
            break;
        reuseAddressLiteralFrom(e, &table, slot);
    }
    DeleteMemSection(reach_section);
    reach_section = nullptr;
    loptCloseConstReuseSection();
    Reanalyze_Registered_Objects();
}
