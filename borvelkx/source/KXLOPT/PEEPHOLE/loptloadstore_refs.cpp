/*
 * Load and store deletion after register allocation, on reference points.
 *
 * Each block is walked once, its table keeping the latest surviving access
 * of every location (the key of loptloadstore_keys: base Object, displacement
 * or index, type kind, size).  A later access of the same place is compared
 * with it: a repeated load becomes a copy of the register that holds the
 * value (or goes, when it is that register and a whole one), a load after a
 * store becomes a copy or extension of the stored register, a store of what
 * was just loaded or stored goes, and a store that a later store of another
 * register overwrites before any read goes in favour of the later one.  The
 * range checks walk the Objects' references; since a store through another
 * base or a call is seen by no Object of the two accesses, the statements
 * between are also read: a call, a store that may overlap the place (a read
 * of it, when an earlier store is to go) or a statement whose expanded form
 * may borrow R0 while R0 holds the value keeps the code.  The deletions take
 * effect once every block is walked, so the checks see every statement as it
 * was.
 */
#include "KXLOPT/PEEPHOLE/loptloadstore_refs.h"

#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/PEEPHOLE/loptloadstore_keys.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

MemSection* pass_section = nullptr;
/* the memory nodes whose statements go at the end, in the order scheduled */
std::vector<ILNode*>* deletion_list = nullptr;

/* The deletions of the whole run, never reset between functions. */
int32_t deletion_count = 0;

Object* object_of(const ILNode* n) { return RP(n) ? RP(n)->Object : nullptr; }

int32_t access_size(const ILNode* m)
{
    switch (IL_Kind(m)) {
    case IL_LOAD:
        return Lil_GetField(m, LF_LoadByteSize);
    case IL_STORE:
        return Lil_GetField(m, LF_StoreByteSize);
    default:
        return lilGetTypeSize(lilGetNodeAttr(m));
    }
}

bool is_volatile(const ILNode* m)
{
    if (lilHasVolatileReference(m))
        return true;
    const ILNode* ref = IL_Kind(m) == IL_LOAD_CONSTANT ? nullptr : IL_Op(m, 3);
    return ref && IL_KindTable[IL_Kind(ref)].typed && (IL_GetNodeType(ref).TypeCode & TYPECODE_IS_VOLATILE);
}

/* A register the data flow follows in full: not the stack pointer, and none
 * that a plain register leaf also names. */
bool followed_register(const ILNode* leaf)
{
    if (IL_Kind(leaf) != IL_OPT_REG)
        return true;
    return Lil_OptRegNo(leaf) != 16 && !LoptHasHiddenReferences(leaf);
}

/* An access the pass may match: no volatile, unaligned or save/restore
 * access, one of 1, 2 or 4 bytes, its value and base registers followed by
 * the data flow. */
bool plain_access(const ILNode* value, const ILNode* m)
{
    if (is_volatile(m) || !followed_register(value))
        return false;
    if (IL_Kind(m) == IL_LOAD_CONSTANT)
        return true;
    if (IL_Kind(m) == IL_LOAD && (Lil_GetField(m, LF_LoadIsUnaligned) || Lil_GetField(m, LF_LoadIsRegSaveRestoreCode)))
        return false;
    if (IL_Kind(m) == IL_STORE && Lil_GetField(m, LF_StoreIsRegSaveRestoreCode))
        return false;
    const int32_t size = access_size(m);
    if (size != 1 && size != 2 && size != 4)
        return false;
    const ILNode* base = IL_Op(m, 1);
    const ILNode* second = IL_Op(m, 2);
    return base && followed_register(base) && (!second || IL_Shape(second) != IL_SHAPE_LEAF ||
                                                IL_Kind(second) == IL_IMMEDIATE || followed_register(second));
}

bool plain_displacement(const ILNode* n)
{
    return n && IL_Kind(n) == IL_IMMEDIATE && Lil_GetField(n, LF_KindOfImmediate) == 0 &&
           Lil_GetField(n, LF_NeedRevise) == 0;
}

/* Whether access x, between the two accesses of a match, certainly misses
 * the place of m: a literal is never written, and two accesses through one
 * base register (unchanged in between) at plain displacements miss each other
 * when their bytes do not meet. */
bool misses(const ILNode* x, const ILNode* m)
{
    if (IL_Kind(m) == IL_LOAD_CONSTANT)
        return true;
    const ILNode* bx = IL_Op(x, 1);
    const ILNode* bm = IL_Op(m, 1);
    if (!bx || !bm || !isRefPoint(const_cast<ILNode*>(bx)) || object_of(bx) != object_of(bm))
        return false;
    int32_t dx = 0, dm = 0;
    if (!plain_displacement(IL_Op(x, 2)) || !plain_displacement(IL_Op(m, 2)) ||
        !lilGetImmediateValue(IL_Op(x, 2), &dx) || !lilGetImmediateValue(IL_Op(m, 2), &dm))
        return false;
    const int32_t sx = access_size(x), sm = access_size(m);
    if (sx <= 0 || sm <= 0)
        return false;
    return dx + sx <= dm || dm + sm <= dx;
}

bool handled_stmt(const ILNode* stmt)
{
    ILNode* value = nullptr;
    ILNode* memory = nullptr;
    int32_t store = 0;
    return LoptLoadStoreHandledNodes && classifyMemRefStmt(stmt, &value, &memory, &store) &&
           HashLookup(LoptLoadStoreHandledNodes, (HashWord)memory) != 0;
}

/* Calls f on each statement strictly between the statements of a and b that
 * the pass has not already dealt with; stops at f's first true answer. */
template <typename F> bool any_between(const ILNode* a, const ILNode* b, F f)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = ha ? IL_NextElement(ha) : nullptr; h && h != hb; h = IL_NextElement(h)) {
        const ILNode* s = IL_Op(h, 1);
        if (s && !handled_stmt(s) && f(s))
            return true;
    }
    return false;
}

bool any_load_reaching(const ILNode* n, const ILNode* m)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_LOAD && !misses(n, m))
        return true;
    bool found = false;
    LoptForEachOperand(n, [&](const ILNode* c) { found = found || any_load_reaching(c, m); });
    return found;
}

/* Something between the earlier access p and the current one m that the
 * Objects of the two do not show may change the place or the held value. */
bool changed_unseen(const ILNode* p, const ILNode* m, const ILNode* held)
{
    const bool r0 = isR0Leaf(held) != 0;
    return any_between(p, m, [&](const ILNode* s) {
        const LoptRefs r = LoptSummarize(s, true);
        if (r.opaque || r.call || (r0 && !LoptHoldsR0(s)))
            return true;
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE &&
            LoptLoadStoreOnlyReads(IL_Op(s, 2)))
            return !misses(IL_Op(s, 1), m);
        return LoptLoadStoreMayStore(s);
    });
}

/* Something between the earlier store p and the later store m may read the
 * place before m overwrites it. */
bool read_unseen(const ILNode* p, const ILNode* m)
{
    return any_between(p, m, [&](const ILNode* s) {
        const LoptRefs r = LoptSummarize(s, true);
        if (r.opaque || r.call)
            return true;
        if (IL_Kind(s) == IL_LIL_ASSIGN) {
            if (!LoptLoadStoreOnlyReads(IL_Op(s, 2)))
                return true;
            return any_load_reaching(IL_Op(s, 1), p) || any_load_reaching(IL_Op(s, 2), p);
        }
        if (IL_Kind(s) == IL_CONDITIONAL || IL_Kind(s) == IL_GOTO || IL_Kind(s) == IL_ENTRY_INFO)
            return false;
        return true;
    });
}

} // namespace

bool LoptCountLoadStoreDeletion(const BBlock* b)
{
    if (opt_lopt_max_delete_count_after_gra >= 0 && deletion_count >= opt_lopt_max_delete_count_after_gra)
        return false;
    ++deletion_count;
    if (opt_lopt_verbose) {
        std::printf("Load/store deletion after GRA is applied in BB%d (No. %d).\n", b ? b->Number : 0, deletion_count);
        std::fflush(stdout);
    }
    return true;
}

int32_t scheduleLoadStoreDeletion(ILNode* earlier, ILNode* current, ILNode* n, int32_t earlier_was_store,
                                  int32_t copy, int32_t result)
{
    BBlock* b = IL_GetBBlockOfNode(IL_GetStmtHead(n));
    if (!LoptCountLoadStoreDeletion(b))
        return 0;
    if (copy) {
        makeReplacementCopy(earlier, current, n, earlier_was_store);
        if (b)
            CflowNumberStmts(b);
    }
    if (deletion_list)
        deletion_list->push_back(n);
    if (LoptLoadStoreHandledNodes)
        HashInsert(LoptLoadStoreHandledNodes, (HashWord)n, 1);
    return result;
}

int32_t tryDeleteLoadStore(ILNode* s, HashTable* table)
{
    ILNode* v = nullptr;
    ILNode* m = nullptr;
    int32_t store = 0;
    if (!classifyMemRefStmt(s, &v, &m, &store))
        return 0;
    ILNode* earlier = reinterpret_cast<ILNode*>(HashLookupCustom(table, (HashWord)m, memRefHash, memRefEqual));
    ILNode* v0 = nullptr;
    ILNode* p = nullptr;
    int32_t store0 = 0;
    if (!earlier || !classifyMemRefStmt(earlier, &v0, &p, &store0))
        return 0;
    if (addressChangedBetween(p, m))
        return 0;
    const bool stores = store && store0;
    const bool same = object_of(v) == object_of(v0);
    bool eager = false;
    if (!(stores && !same)) {
        const bool conflict = defBetweenNotInTable(v0, m) || memObjectChangedBetween(p, m) ||
                              (isR0Leaf(v0) && hasReviseImmediateBetween(v0, v)) || changed_unseen(p, m, v0);
        if (conflict) {
            if (!(opt_lopt_delete_load_store_for_store_store_pattern_eagerly && stores))
                return 0;
            eager = true;
        }
    }
    const bool narrow = access_size(m) < lilGetTypeSize(lilGetNodeAttr(v));
    if (!store0 && !store) /* load, then load */
        return scheduleLoadStoreDeletion(v0, v, m, 0, !same || narrow, 1);
    if (!store0) /* load, then a store of it */
        return same ? scheduleLoadStoreDeletion(v0, v, m, 0, 0, 1) : 0;
    if (!store) /* store, then load */
        return scheduleLoadStoreDeletion(v0, v, m, 1, !same || narrow, 1);
    if (same && !eager) /* the same value stored again */
        return scheduleLoadStoreDeletion(v0, v, m, 1, 0, 1);
    /* the later store overwrites the earlier one: that goes instead, unless
     * the place may be read in between */
    if ((LoptLoadStoreHandledNodes && HashLookup(LoptLoadStoreHandledNodes, (HashWord)p)) ||
        useBetweenNotInTable(IL_Op(p, 3), m) ||
        read_unseen(p, m))
        return 0;
    return scheduleLoadStoreDeletion(v0, v, p, 1, 0, 0);
}

void deleteLoadStoreInBBlock(BBlock* b)
{
    if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
        return;
    CflowNumberStmts(b);
    HashTable* table = HashCreate(100, pass_section);
    HashTable* handled = HashCreate(100, pass_section);
    LoptLoadStoreHandledNodes = handled;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = IL_Op(h, 1);
        ILNode* v = nullptr;
        ILNode* m = nullptr;
        int32_t store = 0;
        if (s && classifyMemRefStmt(s, &v, &m, &store) && plain_access(v, m) && !tryDeleteLoadStore(s, table))
            enterMemRefStmt(s, table);
        h = next;
    }
    LoptLoadStoreHandledNodes = nullptr;
    HashDestroy(table);
    HashDestroy(handled);
}

void DeleteLoadStoreOnRefs(void)
{
    if (!current_scope)
        return;
    CreateMemSection(&pass_section, "&memSection");
    std::vector<ILNode*> deletions;
    std::vector<ILNode*> created;
    deletion_list = &deletions;
    LoptLoadStoreCreatedStmts = &created;
    /* the data flow does not see the registers of plain register leaves */
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
        deleteLoadStoreInBBlock(b);
    for (ILNode* n : deletions) {
        ILNode* h = IL_GetStmtHead(n);
        registerTreeToReanalyze(IL_Op(h, 1));
        BBlock_DeleteStmt(h, 1);
    }
    for (ILNode* s : created)
        registerTreeToReanalyze(s);
    deletion_list = nullptr;
    LoptLoadStoreCreatedStmts = nullptr;
    DeleteMemSection(pass_section);
    pass_section = nullptr;
}
