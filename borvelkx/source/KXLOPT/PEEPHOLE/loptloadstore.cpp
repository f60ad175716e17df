/*
 * Load and store deletion after global register allocation.
 *
 * Each block is walked once, remembering the latest load or store of every
 * integer location (a base register, a displacement and a size of 1, 2 or 4
 * bytes) and the latest load of every literal constant.  A later load of the
 * same place whose value is still in a register becomes a copy of that
 * register (or goes, when it is the same word register), and a store of the
 * value just loaded from or stored to the same place goes.  A narrow load
 * after a load of the same place and extension becomes a copy (a copy of the
 * register into itself when it loads the same register); after a store it
 * becomes the load's extension of the stored register, since a store keeps
 * only the low bytes of the register.  A value held in R0 is followed only
 * across the statements whose expanded forms cannot borrow R0.
 *
 * The references are physical registers after allocation, so a location is
 * its base register and displacement, and it is forgotten as soon as either
 * register changes.  A store that a later store to its word overwrites with
 * no load between that may read it goes too.  A store forgets every location
 * but the places of its own base it does not overlap, a call or a statement
 * the summary cannot see through forgets every location, and volatile,
 * unaligned, post-store and bank-register accesses, bases in R0 and
 * floating-point places are left alone.
 * With lopt,opt_reg the register leaves are OPT_REG references of the
 * registers' Objects, read as the registers they name; a load that becomes a
 * copy reads a new reference of its register, and the Objects of every
 * rewritten or deleted statement go on the re-analysis chain.
 */
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_blocks.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/PEEPHOLE/loptloadstore_refs.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

/* With lopt,opt_reg the register leaves are OPT_REG references of the
 * registers' Objects: they are followed as their registers, and every rewrite
 * puts the Objects it touched on the re-analysis chain. */
bool registers_as_leaves() { return opt_lopt_opt_reg != 0; }
int32_t reg_of(const ILNode* n) { return LoptRegOfLeaf(n, registers_as_leaves()); }
bool is_reg_leaf(const ILNode* n) { return n && reg_of(n) != 0; }

struct Access {
    bool constant = false; /* a literal load: `place` is its constant node */
    bool store = false;
    int32_t base = 0;
    int32_t offset = 0;
    int32_t revise = 0;
    int32_t attr = 0;
    int32_t size = 0;  /* bytes accessed */
    bool sign = true;  /* a load extends by sign (a word load always does) */
    const ILNode* place = nullptr;
    int32_t value = 0;               /* the register loaded or stored */
    const ILNode* value_leaf = nullptr;
};

bool is_word_attr(int32_t a) { return a == ATTR_SIGNED_INT_4 || a == ATTR_UNSIGNED_INT_4 || a == ATTR_POINTER; }
bool is_int_attr(int32_t a) { return a >= ATTR_SIGNED_INT_1 && a <= ATTR_POINTER; }

bool is_volatile(const ILNode* n)
{
    if (lilHasVolatileReference(n))
        return true;
    const ILNode* ref = IL_Op(n, 3);
    return ref && IL_KindTable[IL_Kind(ref)].typed && (IL_GetNodeType(ref).TypeCode & TYPECODE_IS_VOLATILE);
}

/* The place of an integer LOAD or STORE through a register and a constant
 * displacement, or false. */
bool int_place(const ILNode* mem, Access* a)
{
    const ILNode* base = IL_Op(mem, 1);
    const ILNode* off = IL_Op(mem, 2);
    if (!base || !off || !is_reg_leaf(base) || IL_Kind(off) != IL_IMMEDIATE)
        return false;
    if (!is_int_attr(lilGetExprAttrCode(mem)) || is_volatile(mem))
        return false;
    if (IL_Kind(mem) == IL_LOAD) {
        if (Lil_GetField(mem, LF_LoadIsUnaligned) || Lil_GetField(mem, LF_LoadIsBankReg))
            return false;
        a->size = Lil_GetField(mem, LF_LoadByteSize);
        a->sign = a->size == 4 || Lil_GetField(mem, LF_IsSignExtended) != 0;
    } else {
        if (Lil_GetField(mem, LF_IsPoststore))
            return false;
        a->size = Lil_GetField(mem, LF_StoreByteSize);
    }
    if (a->size != 1 && a->size != 2 && a->size != 4)
        return false;
    a->base = reg_of(base);
    a->attr = lilGetExprAttrCode(mem);
    a->revise = Lil_GetField(off, LF_NeedRevise);
    return lilGetImmediateValue(off, &a->offset) && LoptIsGpr(a->base) && a->base != KXREG_R0;
}

/* The access of a statement that loads a word or a literal into a register or
 * stores a register as a word, or false. */
bool classify(const ILNode* stmt, Access* a)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    const ILNode* dst = IL_Op(stmt, 1);
    const ILNode* src = IL_Op(stmt, 2);
    if (!dst || !src)
        return false;
    if (is_reg_leaf(dst) && IL_Kind(src) == IL_LOAD_CONSTANT) {
        const ILNode* c = IL_Op(src, 1);
        if (!c || IL_Kind(c) != IL_LIL_CONST || !is_word_attr(lilGetExprAttrCode(src)))
            return false;
        a->constant = true;
        a->size = 4;
        a->place = c;
        a->attr = lilGetExprAttrCode(src);
        a->value_leaf = dst;
    } else if (is_reg_leaf(dst) && IL_Kind(src) == IL_LOAD) {
        if (!int_place(src, a))
            return false;
        a->value_leaf = dst;
    } else if (IL_Kind(dst) == IL_STORE && is_reg_leaf(src)) {
        if (!int_place(dst, a))
            return false;
        a->store = true;
        a->value_leaf = src;
    } else {
        return false;
    }
    a->value = reg_of(a->value_leaf);
    return LoptIsGpr(a->value) && a->value != KXREG_R15;
}

/* The same dictionary constant, loaded the same way (its marks say which
 * part of an address and from which base). */
bool same_constant(const ILNode* a, const ILNode* b)
{
    return IL_Word(a, 3) == IL_Word(b, 3) && IL_Word(a, 5) == IL_Word(b, 5) &&
           lilGetExprAttrCode(a) == lilGetExprAttrCode(b) && IL_Header(a) == IL_Header(b);
}

/* Whether an operation only computes from registers, constants and loads:
 * anything else (a builtin's operation, a test-and-set) may write memory. */
bool only_reads(const ILNode* n)
{
    if (!n)
        return true;
    if (is_reg_leaf(n) || (registers_as_leaves() && IL_Kind(n) == IL_OPT_REG))
        return true;
    switch (IL_Kind(n)) {
    case IL_REG:
    case IL_IMMEDIATE:
    case IL_LIL_CONST:
        return true;
    case IL_LOAD:
        return only_reads(IL_Op(n, 1)) && only_reads(IL_Op(n, 2));
    case IL_LOAD_CONSTANT:
    case IL_INT_COPY:
    case IL_FLOAT_COPY:
    case IL_SPECIAL_COPY:
    case IL_NOT:
    case IL_SIGN_EXTEND:
    case IL_BITFIELD_GET:
        return only_reads(IL_Op(n, 1));
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_INT_MPY:
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_INT_COMP:
        return only_reads(IL_Op(n, 1)) && only_reads(IL_Op(n, 2));
    default:
        return false;
    }
}

/* Whether a statement may change memory. */
bool may_store(const ILNode* stmt, const LoptRefs& r)
{
    if (r.opaque || r.call)
        return true;
    switch (IL_Kind(stmt)) {
    case IL_CONDITIONAL:
    case IL_GOTO:
    case IL_LIL_RETURN:
    case IL_ENTRY_INFO:
        return false;
    case IL_LIL_ASSIGN: {
        const ILNode* d = IL_Op(stmt, 1);
        if (!d)
            return true;
        const bool register_destination = is_reg_leaf(d) || IL_Kind(d) == IL_REG || IL_Kind(d) == IL_PAIR ||
                                          (registers_as_leaves() && IL_Kind(d) == IL_OPT_REG);
        return !register_destination || !only_reads(IL_Op(stmt, 2));
    }
    default:
        return true;
    }
}

bool same_place(const Access& a, const Access& b)
{
    if (a.constant || b.constant)
        return a.constant && b.constant && same_constant(a.place, b.place);
    /* two loads of one place extend alike; a store writes the low bytes of
     * its register whatever the load after it does with them */
    return a.base == b.base && a.offset == b.offset && a.revise == b.revise && a.size == b.size &&
           (a.store || b.store || a.sign == b.sign);
}

/* Whether two places of one base may overlap. */
bool may_overlap(const Access& a, const Access& b)
{
    if (a.base != b.base || a.revise != b.revise)
        return true;
    return a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

/* The value a load of `a` finds in the register of an earlier access of its
 * place: the register as it stands after a load, or after a store of fewer
 * bytes than a word its low bytes extended as the load extends them. */
enum class Refill { copy, sign_extend, zero_extend };

Refill refill_of(const Access& earlier, const Access& load)
{
    if (!earlier.store || load.size >= 4)
        return Refill::copy;
    return load.sign ? Refill::sign_extend : Refill::zero_extend;
}

/* The load of stmt becomes a copy or an extension of register leaf `from`. */
void load_to_copy(ILNode* stmt, const ILNode* from, Refill how = Refill::copy, int32_t size = 4)
{
    ILNode* old = IL_Op(stmt, 2);
    ILNode* copy;
    TypePair t = IL_GetNodeType(old);
    switch (how) {
    case Refill::copy:
        copy = IL_NewNode(IL_INT_COPY);
        break;
    case Refill::sign_extend:
        copy = IL_NewNode(IL_SIGN_EXTEND);
        Lil_SetField(copy, LF_SourceByteSize, size);
        t = IL_GetNodeType(IL_Op(stmt, 1));
        break;
    case Refill::zero_extend:
    default:
        copy = IL_NewNode(IL_BITFIELD_GET);
        Lil_SetField(copy, LF_BitfieldGetBitPosition, 32 - 8 * size);
        Lil_SetField(copy, LF_BitfieldGetBitLength, 8 * size);
        t = IL_GetNodeType(IL_Op(stmt, 1));
        break;
    }
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    ILNode* leaf;
    if (IL_Kind(from) == IL_OPT_REG) {
        /* a new use of the register; the Objects of the load's base and of
         * the copied register are analysed again */
        registerTreeToReanalyze(stmt);
        leaf = Make_Ref_Node_Of_Register(0, Lil_OptRegNo(from), Lil_OptRegPart(from));
        const TypePair ft = IL_GetNodeType(from);
        IL_SetNodeType(leaf, ft.Attribute, ft.TypeCode);
    } else {
        leaf = IL_CopyNode(from);
    }
    IL_SetOp(copy, 1, leaf);
    IL_SetParent(leaf, copy);
    IL_SetOp(stmt, 2, copy);
    IL_SetParent(copy, stmt);
    IL_FreeTree(old);
    if (IL_Kind(leaf) == IL_OPT_REG) {
        Register_RefPoints_Of_Tree(copy);
        registerTreeToReanalyze(stmt);
    }
}

/* dst and src of a register copy of a word, or false */
bool word_copy(const ILNode* stmt, int32_t* dst, int32_t* src)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    const ILNode* d = IL_Op(stmt, 1);
    const ILNode* v = IL_Op(stmt, 2);
    if (!d || !v || !is_reg_leaf(d) || IL_Kind(v) != IL_INT_COPY || !is_word_attr(lilGetExprAttrCode(v)))
        return false;
    const ILNode* s = IL_Op(v, 1);
    if (!s || !is_reg_leaf(s))
        return false;
    *dst = reg_of(d);
    *src = reg_of(s);
    return LoptIsGpr(*dst) && LoptIsGpr(*src);
}

/* A store not read yet, which a later store to its place makes useless. */
struct Pending {
    Access place;
    ILNode* head;
};

/* The pending stores that a load in n may read are read. */
void note_reads(const ILNode* n, std::vector<Pending>& pending, const int32_t* same)
{
    if (!n || pending.empty())
        return;
    if (IL_Kind(n) == IL_LOAD) {
        Access at;
        const bool known_place = int_place(n, &at);
        if (known_place)
            at.base = same[at.base];
        std::vector<Pending> kept;
        for (const Pending& p : pending)
            if (known_place && !may_overlap(p.place, at))
                kept.push_back(p);
        pending.swap(kept);
    }
    IL_ForEachChild(n, [&](ILNode* c) { note_reads(c, pending, same); });
}

/* One deletion in the block, or none when the run's limit is reached (the
 * count is the one of the reference form: it holds for the whole run). */
bool schedule_deletion(const BBlock* b) { return LoptCountLoadStoreDeletion(b); }

/* Whether the block changed. */
bool run_block(BBlock* b)
{
    std::vector<Access> known;
    std::vector<Pending> pending;
    std::vector<ILNode*> gone;
    std::vector<ILNode*> heads = LoptHeadsOf(b);
    bool changed = false;
    /* the registers known to hold the same value as another one since a copy:
     * a base is named by the register it was copied from */
    int32_t same[17];
    for (int32_t i = 0; i < 17; ++i)
        same[i] = i;
    for (ILNode* h : heads) {
        ILNode* stmt = LoptStmtOf(h);
        /* a copy of a register into itself (what a repeated narrow load into
         * its register leaves) changes nothing */
        if (int32_t cd = 0, cs = 0; word_copy(stmt, &cd, &cs) && cd == cs)
            continue;
        Access a;
        const bool access = classify(stmt, &a);
        if (access && !a.constant)
            a.base = same[a.base];
        if (access) {
            /* the place may be known in several registers: its own first */
            const Access* found = nullptr;
            for (const Access& k : known)
                if (same_place(k, a) && (!found || k.value == a.value))
                    found = &k;
            /* a word load into the register that holds it, or a store of
             * what the place holds, goes; a narrow load into that register
             * is kept as a copy or an extension of the register itself */
            const bool narrow_load = found && !a.store && !a.constant && a.size < 4;
            if (found && found->value == a.value && !narrow_load && schedule_deletion(b)) {
                gone.push_back(h);
                continue;
            }
            if (found && !a.store && (found->value != a.value || narrow_load) && schedule_deletion(b)) {
                load_to_copy(stmt, found->value_leaf, refill_of(*found, a), a.size);
                changed = true;
            }
            if (a.store)
                for (size_t i = 0; i < pending.size(); ++i)
                    if (same_place(pending[i].place, a)) {
                        if (schedule_deletion(b))
                            gone.push_back(pending[i].head); /* overwritten unread */
                        pending.erase(pending.begin() + (std::ptrdiff_t)i);
                        break;
                    }
        }
        /* what the statement reads and changes */
        const LoptRefs r = LoptSummarize(stmt, registers_as_leaves());
        const bool stores = may_store(stmt, r);
        if (r.opaque || r.call)
            pending.clear();
        else
            note_reads(stmt, pending, same);
        {
            std::vector<Pending> kept;
            for (const Pending& p : pending)
                if (!(r.def & LoptBit(p.place.base)))
                    kept.push_back(p);
            pending.swap(kept);
        }
        /* R0 keeps a value only across the statements whose expanded forms
         * cannot borrow it */
        const bool r0_kept = LoptHoldsR0(stmt);
        std::vector<Access> kept;
        for (const Access& k : known) {
            if (r.def & (LoptBit(k.value) | (k.constant ? 0 : LoptBit(k.base))))
                continue;
            if (k.value == KXREG_R0 && !r0_kept)
                continue;
            if (stores && !k.constant) {
                /* another word of the stored base survives a store */
                if (!(access && a.store && !may_overlap(k, a)))
                    continue;
            }
            kept.push_back(k);
        }
        known.swap(kept);
        for (int32_t x = 1; x < 17; ++x)
            if (r.def & LoptBit(x))
                for (int32_t y = 1; y < 17; ++y)
                    if (y == x || same[y] == x)
                        same[y] = y;
        int32_t cd = 0, cs = 0;
        if (word_copy(stmt, &cd, &cs) && cd != cs)
            same[cd] = same[cs];
        /* a load into its own base no longer names its place */
        if (access && !(r.def & (a.constant ? 0 : LoptBit(a.base))) && !(!a.store && a.value == a.base))
            known.push_back(a);
        if (access && a.store && !(r.def & LoptBit(a.base)))
            pending.push_back(Pending{a, h});
    }
    for (ILNode* h : gone) {
        if (registers_as_leaves())
            registerTreeToReanalyze(LoptStmtOf(h));
        BBlock_DeleteStmt(h, 1);
    }
    return changed || !gone.empty();
}

} // namespace

bool LoptLoadStoreMayStore(const ILNode* stmt) { return may_store(stmt, LoptSummarize(stmt, registers_as_leaves())); }
bool LoptLoadStoreOnlyReads(const ILNode* tree) { return only_reads(tree); }

void DeleteLoadStoreAtEnd(int32_t)
{
    /* the reference form first, on the keys of the accesses' Objects; then
     * the register form finds what the references hide from it */
    if (registers_as_leaves())
        DeleteLoadStoreOnRefs();
    /* each block on its own: a block of another scope in which nothing
     * changed last time is as it was */
    auto visit = [](BBlock* b) {
        LoptBlockMemo* m = LoptMemoOf(b, registers_as_leaves());
        if (m && m->load_store_settled)
            return true;
        const bool changed = run_block(b);
        if (m && changed)
            LoptMemoChanged(b);
        else if (m)
            m->load_store_settled = true;
        return m && !changed;
    };
    if (const LoptBlockTable* t = LoptBlocks()) {
        const std::vector<int32_t> to_visit = LoptBlocksToVisit(LOPT_VISIT_LOAD_STORE);
        /* under dflow,test every block passed over says it is settled */
        for (size_t i = 0, x = 0; opt_dflow_test && i < t->blocks.size(); ++i) {
            if (x < to_visit.size() && to_visit[x] == (int32_t)i) {
                ++x;
                continue;
            }
            const LoptBlockMemo* m = LoptMemoOf(t->blocks[i], registers_as_leaves());
            if (!m || !m->load_store_settled)
                LOGICAL_ERROR(1, "a block the pass passed over is not settled");
        }
        for (int32_t i : to_visit)
            if (visit(t->blocks[(size_t)i]))
                LoptSettleBlock(i, LOPT_VISIT_LOAD_STORE);
        return;
    }
    for (BBlock* b : IL_SequenceBlocks(current_function))
        visit(b);
}
