/*
 * The allocator's entries into the LIL dumper, what becomes of the
 * optimizable LIL when global allocation does not run (pair transfers are
 * split and every optimizable variable leaf turns back into its plain leaf,
 * so that pseudo-code generation with its own local allocation can take it),
 * and the re-forming of the combined instructions that the allocator's walk
 * took apart: once registers are physical, the two members of each group are
 * brought next to each other again where no other statement depends on the
 * order, and become one COMBINE.
 */
#include <bitset>
#include <unordered_set>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

void raDumpLilFunction(FILE* file, FunctionRecord* function) { LIL_DumpFunction(file, function); }

namespace {

int32_t plain_kind(int32_t kind)
{
    switch (kind) {
    case IL_OPT_ID: return IL_ID;
    case IL_OPT_TEMP: return IL_TEMP;
    case IL_LIL_OPT_ID: return IL_LIL_ID;
    case IL_LIL_OPT_TEMP: return IL_LIL_TEMP;
    default: return -1;
    }
}

/* The memory-object operand of a call, load or store keeps its kind: it is
 * the access's data-flow reference, not a value. */
bool is_memory_object(const ILNode* n)
{
    const ILNode* parent = IL_Parent(n);
    if (!parent || IL_IsLink(parent))
        return false;
    const int32_t k = IL_Kind(parent);
    return (k == IL_MACHINE_CALL || k == IL_LOAD || k == IL_STORE) && IL_Shape(parent) == IL_SHAPE_TERNARY &&
           IL_Op(parent, 3) == n;
}

void convert_tree(ILNode* n)
{
    if (!n)
        return;
    const int32_t plain = plain_kind(IL_Kind(n));
    if (plain >= 0 && !is_memory_object(n)) {
        ILNode* fresh = IL_NewNode(plain);
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(fresh, t.Attribute, t.TypeCode);
        Copy_RefPoint_Info_Of_Node(fresh, n);
        IL_MoveOperandsAndReplace(n, fresh);
        n = fresh;
    }
    IL_ForEachChild(n, [](ILNode* c) { convert_tree(c); });
}

template <class F> void for_each_statement(F visit)
{
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt)
            continue;
        for (ILNode* s = IL_ListFirst(b->Stmt); s;) {
            ILNode* next = IL_NextElement(s);
            visit(s);
            s = next;
        }
    }
}

} // namespace

void ConvertOptNodesToNoopt(void)
{
    for_each_statement([](ILNode* s) { convert_tree(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s); });
}

void ExpandPairLoadStore(void)
{
    CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
    regTableBuild();
    /* without global allocation no combine table holds the transfers: each
     * becomes its four word accesses where it stands */
    for_each_statement([](ILNode* s) {
        ILNode* stmt = IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s;
        if (stmt && IL_Kind(stmt) == IL_LIL_ASSIGN)
            raExpandPairTransfer(stmt, IL_GetBBlockOfNode(stmt), 0);
    });
    DeleteMemSection(RA_MemFunction);
    RA_MemFunction = nullptr;
    regTableForget();
}

namespace {

/* The registers a statement defines and uses, by register number + 1 (the
 * halves of a double register count as the pair); a stack-offset constant
 * uses R15. */
using RegSet = std::bitset<128>;
struct StmtRegs {
    RegSet defs, uses;
    bool memory = false; /* loads, stores or calls */
    bool fixed = false;  /* not a plain assignment: never moved */
};

void collect_regs(const ILNode* n, StmtRegs& r, bool def)
{
    if (!n)
        return;
    const int32_t k = IL_Kind(n);
    /* a register leaf, or a reference bound to a register (the allocator's
     * leaves under lopt,opt_reg) */
    if (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_OPT_TEMP || k == IL_LIL_OPT_ID) {
        int32_t id = 0;
        const int32_t code = lilGetNodeRegister(n);
        const int32_t no = code > 0 ? regTableRegNoOfCode(code, &id) : -1;
        if (no >= 0)
            (def ? r.defs : r.uses).set((size_t)no + 1);
        return;
    }
    if ((k == IL_IMMEDIATE && (IL_Word(n, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET)) ||
        (k == IL_LIL_CONST && Lil_GetField(n, LF_LilConstIsOffsetFromSP))) {
        r.uses.set(16);
        return;
    }
    if (k == IL_LOAD || k == IL_STORE || k == IL_MACHINE_CALL || k == IL_LIL_MAC || k == IL_LIL_MEM)
        r.memory = true;
    /* a call writes registers its tree does not name (the ones the callee
     * may change, the work register of its JSR): nothing moves across it */
    if (k == IL_MACHINE_CALL)
        r.fixed = true;
    if (k == IL_LIL_ASSIGN) {
        const ILNode* d = IL_Op(n, 1);
        if (d && IL_Kind(d) == IL_STORE)
            collect_regs(d, r, false);
        else
            collect_regs(d, r, true);
        collect_regs(IL_Op(n, 2), r, false);
        return;
    }
    IL_ForEachChild(n, [&](const ILNode* c) { collect_regs(c, r, def); });
}

StmtRegs regs_of_head(const ILNode* head)
{
    StmtRegs r;
    const ILNode* s = head ? IL_Op(head, 1) : nullptr;
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        r.fixed = true;
    collect_regs(s, r, false);
    return r;
}

/* Statement a may change places with statement b: neither writes what the
 * other reads or writes, they do not both touch memory, and neither is a
 * statement that never moves (a call among them). */
bool independent(const StmtRegs& a, const StmtRegs& b)
{
    if (a.fixed || b.fixed || (a.memory && b.memory))
        return false;
    return (a.uses & b.defs).none() && (a.defs & (b.uses | b.defs)).none();
}

void move_head(ILNode* head, ILNode* anchor_head, bool before)
{
    BBlock* b = IL_GetBBlockOfNode(head);
    ILNode* stmt = BBLOCK_NODE_EXTRACT(IL_Op(head, 1));
    BBlock_InsertStmt(IL_Op(anchor_head, 1), stmt, b, before ? 1 : 0);
}

/* A single-precision access to a packed object is done in pieces by the
 * code generator, whose order against its neighbours is not the allocator's
 * to change. */
bool is_packed_float_access(const ILNode* head)
{
    const ILNode* s = head ? IL_Op(head, 1) : nullptr;
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return false;
    const ILNode* load = IL_Op(s, 2);
    const ILNode* store = IL_Op(s, 1);
    if (load && IL_Kind(load) == IL_LOAD)
        return lilGetNodeAttr(load) == ATTR_FLOAT_4 && isPack1Access(IL_Op(load, 3), 0);
    if (store && IL_Kind(store) == IL_STORE)
        return lilGetNodeAttr(store) == ATTR_FLOAT_4 && isPack1Access(IL_Op(store, 3), 1);
    return false;
}

/* Moves the statements between h1 and h2 out of the way: after h1 one that
 * may go before it, before h2 one that may go after it. */
bool make_adjacent(ILNode* h1, ILNode* h2)
{
    const StmtRegs r1 = regs_of_head(h1), r2 = regs_of_head(h2);
    bool first_side = true;
    for (int guard = 0; guard < 64; ++guard) {
        ILNode* n = IL_NextElement(h1);
        if (n == h2)
            return true;
        if (!n)
            return false;
        if (first_side && is_packed_float_access(n))
            first_side = false;
        if (first_side && independent(regs_of_head(n), r1)) {
            move_head(n, h1, true);
            continue;
        }
        ILNode* p = IL_PrevElement(h2);
        if (!first_side || !p || p == h1 || is_packed_float_access(p) || !independent(regs_of_head(p), r2))
            return false;
        move_head(p, h2, false);
    }
    return false;
}

/* Two leaves of one register: plain register leaves, or with lopt,opt_reg the
 * references of the register's Object that the allocator wrote. */
bool same_register(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    if (IL_Kind(a) == IL_OPT_REG)
        return Lil_OptRegNo(a) != 0 && Lil_OptRegNo(a) == Lil_OptRegNo(b) && Lil_OptRegPart(a) == Lil_OptRegPart(b);
    return IL_Kind(a) == IL_REG && lilGetNodeRegister(a) == lilGetNodeRegister(b) &&
           Lil_GetField(a, LF_RegPart) == Lil_GetField(b, LF_RegPart);
}

/* r = r + c: the register and c; false for any other statement. */
bool is_update(const ILNode* s, const ILNode** r, int64_t* c)
{
    const ILNode* d = IL_Op(s, 1);
    const ILNode* v = IL_Op(s, 2);
    if (!v || IL_Kind(v) != IL_INT_ADD || !same_register(d, IL_Op(v, 1)) || !IL_Op(v, 2) ||
        IL_Kind(IL_Op(v, 2)) != IL_IMMEDIATE)
        return false;
    *r = d;
    *c = Lil_ImmediateValue(IL_Op(v, 2));
    return true;
}

int32_t access_size(const ILNode* m)
{
    return IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
}

bool is_dsp_access(const ILNode* m)
{
    const uint32_t k = Lil_TypeKind(m);
    return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
}

/* The update forms the target has: where the group goes (after the second
 * member, before the first), or false when it stays split. */
bool update_form(const ILNode* s1, const ILNode* s2, bool* after)
{
    const ILNode* r = nullptr;
    int64_t c = 0;
    *after = true;
    if (is_update(s1, &r, &c)) {
        const ILNode* v = IL_Op(s2, 2);
        const ILNode* d = IL_Op(s2, 1);
        if (v && IL_Kind(v) == IL_LOAD && same_register(IL_Op(v, 1), r)) /* pre-decrement load */
            return (is_dsp_access(v) || (MD_CpuIsKxm() && Lil_TypeKind(v) == ATTR_KIND_INTEGER)) && c < 0
                && access_size(v) == -c;
        if (d && IL_Kind(d) == IL_STORE && same_register(IL_Op(d, 1), r)) /* pre-decrement store */
            return Lil_TypeKind(d) != ATTR_KIND_FLOAT && c < 0 && access_size(d) == -c;
        return false;
    }
    if (!is_update(s2, &r, &c))
        return false;
    const ILNode* v = IL_Op(s1, 2);
    const ILNode* d = IL_Op(s1, 1);
    if (v && IL_Kind(v) == IL_LOAD && same_register(IL_Op(v, 1), r)) /* post-increment load */
        return Lil_TypeKind(v) != ATTR_KIND_FLOAT && c > 0 && access_size(v) == c;
    if (d && IL_Kind(d) == IL_STORE && same_register(IL_Op(d, 1), r)) { /* store and increment */
        if (!(is_dsp_access(d) || (MD_CpuIsKxm() && Lil_TypeKind(d) == ATTR_KIND_INTEGER)) || c <= 0
            || access_size(d) != c)
            return false;
        if (MD_CpuIsKxm() && Lil_TypeKind(d) == ATTR_KIND_INTEGER && IL_Op(d, 2) && IL_Kind(IL_Op(d, 2)) == IL_REG
            && lilGetNodeRegister(IL_Op(d, 2)) == KXREG_R0)
            return false;
        *after = false;
        return true;
    }
    return false;
}

ILNode* r0_leaf(void)
{
    ILNode* r = IL_NewNode(IL_REG);
    lilSetNodeRegister(r, KXREG_R0);
    return r;
}

ILNode* copy_of(ILNode* to, ILNode* from)
{
    ILNode* c = IL_NewNode(IL_INT_COPY);
    raTypeOf(c, RA_TypeInt32);
    raSetOp(c, 1, from);
    return raAssign(to, c);
}

} // namespace

/* The statement just before the second member climbs over the statements
 * before it while it may, so that what stood between the members and could
 * go neither before the first nor after the second may now do one of them. */
bool raHoistBeforeSecond(ILNode* h1, ILNode* h2)
{
    ILNode* p = IL_PrevElement(h2);
    if (!p || p == h1 || is_packed_float_access(p))
        return false;
    const StmtRegs rp = regs_of_head(p);
    bool moved = false;
    for (ILNode* q = IL_PrevElement(p); q && q != h1; q = IL_PrevElement(p)) {
        if (!independent(rp, regs_of_head(q)))
            break;
        move_head(p, q, true);
        moved = true;
    }
    return moved && make_adjacent(h1, h2);
}

namespace {

/* A plain register leaf's register, or 0. */
int32_t plain_register(const ILNode* n) { return n && IL_Kind(n) == IL_REG ? lilGetNodeRegister(n) : 0; }

bool is_stack_slot_access(const ILNode* m)
{
    return m && plain_register(IL_Op(m, 1)) == KXREG_R15 && IL_Op(m, 2) && IL_Kind(IL_Op(m, 2)) == IL_IMMEDIATE &&
           IL_Op(m, 3);
}

/* The bytes of a register that a spill of it keeps: a general register or
 * a single-precision half a word, a double-precision pair two; 0 for a DSP
 * register, whose copy also writes DSR (a reload does not), and any other. */
int32_t register_bytes(const ILNode* leaf)
{
    int32_t no = -1, id = 0;
    if (!raRegOfAnyLeaf(leaf, &no, &id))
        return 0;
    switch (id) {
    case RA_ID_WHOLE: case RA_ID_EVEN: case RA_ID_ODD: return 4;
    case RA_ID_DOUBLE: return 8;
    default: return 0;
    }
}

bool same_file(const ILNode* a, const ILNode* b)
{
    int32_t na = -1, ia = 0, nb = -1, ib = 0;
    if (!raRegOfAnyLeaf(a, &na, &ia) || !raRegOfAnyLeaf(b, &nb, &ib))
        return false;
    const auto file = [](int32_t id) { return id == RA_ID_EVEN || id == RA_ID_ODD ? RA_ID_EVEN : id; };
    return file(ia) == file(ib);
}

/* The reload gives back what the register held when the slot is the
 * register's own width in the same register file: a narrower slot keeps
 * only part of it, and its load extends that part again. */
bool reload_is_copy(const ILNode* store, const ILNode* x, const ILNode* load, const ILNode* y)
{
    const int32_t bytes = register_bytes(x);
    return bytes != 0 && same_file(x, y) && access_size(store) == bytes && access_size(load) == bytes &&
           Lil_TypeKind(store) == Lil_TypeKind(load);
}

/* y = x in the register file of both. */
ILNode* register_copy(ILNode* y, ILNode* x)
{
    const int32_t bytes = register_bytes(x);
    int32_t no = -1, id = 0;
    raRegOfAnyLeaf(x, &no, &id);
    if (id == RA_ID_WHOLE)
        return copy_of(y, x);
    ILNode* c = IL_NewNode(IL_FLOAT_COPY);
    raTypeOf(c, bytes == 8 ? RA_TypeDouble : RA_TypeFloat);
    raSetOp(c, 1, x);
    return raAssign(y, c);
}

/* Whether the tree defines the register of the leaf, the destination of an
 * assignment (not a store's operands) being its only definition. */
bool defines_register(const ILNode* stmt, const ILNode* leaf)
{
    const ILNode* d = IL_Op(stmt, 1);
    return d && IL_Kind(d) != IL_STORE && same_register(d, leaf);
}

void replace_uses(ILNode* n, const ILNode* from, const ILNode* to)
{
    if (!n)
        return;
    if (same_register(n, from)) {
        IL_MoveOperandsAndReplace(n, IL_CopyNode(to));
        return;
    }
    IL_ForEachChild(n, [&](ILNode* c) { replace_uses(c, from, to); });
}

} // namespace

/* A value spilled between the members and reloaded at once into another
 * register: the reload becomes a copy of the register that was stored, and
 * the second member reads that register, so the copy no longer stands in
 * its way. */
bool raForwardSpillReload(ILNode* h1, ILNode* h2)
{
    ILNode* a = IL_NextElement(h1);
    ILNode* b = a ? IL_NextElement(a) : nullptr;
    if (!a || !b || IL_NextElement(b) != h2)
        return false;
    ILNode* spill = IL_Op(a, 1);
    ILNode* reload = IL_Op(b, 1);
    if (!spill || !reload || IL_Kind(spill) != IL_LIL_ASSIGN || IL_Kind(reload) != IL_LIL_ASSIGN)
        return false;
    ILNode* store = IL_Op(spill, 1);
    ILNode* x = IL_Op(spill, 2);
    ILNode* y = IL_Op(reload, 1);
    ILNode* load = IL_Op(reload, 2);
    if (!raIsKind(store, IL_STORE) || !raIsKind(load, IL_LOAD) || !plain_register(x) || !plain_register(y) ||
        !is_stack_slot_access(store) || !is_stack_slot_access(load) ||
        Lil_ImmediateValue(IL_Op(store, 2)) != Lil_ImmediateValue(IL_Op(load, 2)) || !reload_is_copy(store, x, load, y))
        return false;
    const Object* slot = Get_Object_Of_Node(IL_Op(store, 3));
    if (!slot || slot != Get_Object_Of_Node(IL_Op(load, 3)))
        return false;
    /* the second member's own value of y stays its own */
    ILNode* s2 = IL_Op(h2, 1);
    if (!s2 || IL_Kind(s2) != IL_LIL_ASSIGN || defines_register(s2, y))
        return false;
    BBlock* block = IL_GetBBlockOfNode(reload);
    BBlock_InsertStmt(reload, register_copy(IL_CopyNode(y), IL_CopyNode(x)), block, 1);
    BBlock_DeleteStmt(reload, 1);
    replace_uses(IL_Op(s2, 2), y, x);
    if (IL_Kind(IL_Op(s2, 1)) == IL_STORE)
        replace_uses(IL_Op(s2, 1), y, x);
    raMarkBlockChanged(block);
    return true;
}

namespace {

void make_combine(int32_t kind, ILNode* h1, ILNode* h2, bool after)
{
    ILNode* s1 = IL_Op(h1, 1);
    ILNode* s2 = IL_Op(h2, 1);
    ILNode* copy = nullptr;
    if (kind == 7) {
        /* the update forms load into and store from R0 on the KXM models,
         * and a load into its own address register goes through R0 */
        ILNode* v2 = IL_Op(s2, 2);
        ILNode* d1 = IL_Op(s1, 1);
        if (v2 && IL_Kind(v2) == IL_LOAD && Lil_TypeKind(v2) == ATTR_KIND_INTEGER
            && lilGetNodeRegister(IL_Op(s2, 1)) != KXREG_R0
            && (same_register(IL_Op(s2, 1), IL_Op(v2, 1)) || MD_CpuIsKxm())) {
            ILNode* loaded = IL_Op(s2, 1);
            copy = copy_of(IL_CopyNode(loaded), r0_leaf());
            IL_MoveOperandsAndReplace(loaded, r0_leaf());
        } else if (d1 && IL_Kind(d1) == IL_STORE && Lil_TypeKind(d1) == ATTR_KIND_INTEGER && MD_CpuIsKxm()
            && lilGetNodeRegister(IL_Op(s1, 2)) != KXREG_R0) {
            ILNode* stored = IL_Op(s1, 2);
            copy = copy_of(r0_leaf(), IL_CopyNode(stored));
            IL_MoveOperandsAndReplace(stored, r0_leaf());
        }
    }
    BBlock* b = IL_GetBBlockOfNode(h1);
    /* the member that stays in place until the group stands by it */
    ILNode* anchor = after ? s2 : s1;
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, kind);
    BBLOCK_NODE_EXTRACT(after ? s1 : s2);
    if (after) {
        BBlock_InsertStmt(anchor, combine, b, 0);
        if (copy)
            BBlock_InsertStmt(combine, copy, b, 0);
    } else {
        if (copy)
            BBlock_InsertStmt(anchor, copy, b, 1);
        BBlock_InsertStmt(anchor, combine, b, 1);
    }
    BBLOCK_NODE_EXTRACT(anchor);
    IL_ListAppend(combine, s1);
    IL_ListAppend(combine, s2);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(combine);
    raMarkBlockChanged(b);
}

} // namespace

namespace {

/* Whether R0 may take a value before the statement: the statement does not
 * read it, and the block writes it before any later statement reads it. */
bool r0_free_before(ILNode* head)
{
    RegSet r0;
    r0.set(1);
    StmtRegs own = regs_of_head(head);
    if ((own.uses & r0).any())
        return false;
    if ((own.defs & r0).any())
        return true;
    for (ILNode* n = IL_NextElement(head); n; n = IL_NextElement(n)) {
        const StmtRegs r = regs_of_head(n);
        if (r.fixed || (r.uses & r0).any())
            return false;
        if ((r.defs & r0).any())
            return true;
    }
    return false;
}

} // namespace

/* A set-condition group that stays split: its AND has no immediate form
 * outside R0, so the immediate is loaded into R0 before it. */
void giveUpSetCondition(ILNode* h1)
{
    ILNode* s1 = IL_Op(h1, 1);
    ILNode* v = s1 ? IL_Op(s1, 2) : nullptr;
    if (!v || IL_Kind(v) != IL_AND || !raIsKind(IL_Op(v, 2), IL_IMMEDIATE) || !r0_free_before(h1))
        return;
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    raTypeOf(load, RA_TypeInt32);
    raSetOp(load, 1, IL_CopyNode(IL_Op(v, 2)));
    BBlock* block = IL_GetBBlockOfNode(s1);
    BBlock_InsertStmt(s1, raAssign(r0_leaf(), load), block, 1);
    IL_MoveOperandsAndReplace(IL_Op(v, 2), r0_leaf());
    raMarkBlockChanged(block);
}

bool raIsCombineStmt(const ILNode* leaf)
{
    if (!leaf)
        return false;
    if (RA_Allocating) {
        const ILNode* head = IL_GetStmtHead(leaf);
        return head && isSplitCombineStmt(IL_Op(head, 1));
    }
    return Dflow_IsRefNode(leaf) && RP_Is(RP(leaf), RF_IsCombined);
}

void checkCombine(void)
{
    /* the table's statements were found in the scope's blocks, and the
     * scope's optimization moves no statement out of them: the statements
     * of the scope's blocks are all a pair may be, where a set of the
     * function's statements cost the function's size in every scope.  A
     * pair's statement may have gone, so it is looked up before it is read. */
    auto statements_of = [](bool whole_function) {
        std::unordered_set<const ILNode*> v;
        for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
            if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST &&
                (whole_function || !current_scope || Cflow_InScope(b, current_scope)))
                for (ILNode* h : IL_Stmts(b))
                    if (IL_Op(h, 1))
                        v.insert(IL_Op(h, 1));
        return v;
    };
    const std::unordered_set<const ILNode*> live = statements_of(false);
    std::unordered_set<const ILNode*> everywhere;
    if (opt_dflow_test)
        everywhere = statements_of(true);
    auto is_live = [&](const ILNode* s) {
        const bool answer = live.count(s) != 0;
        if (opt_dflow_test && answer != (everywhere.count(s) != 0))
            LOGICAL_ERROR(1, "a statement to combine lies outside the scope");
        return answer;
    };
    for (int32_t i = 0; i <= RA_CombineTable.last; ++i) {
        RA_Combine& e = RA_CombineTable[i];
        ILNode* s1 = e.first;
        ILNode* s2 = e.second;
        if (!s1 || !s2 || !is_live(s1) || !is_live(s2) || IL_Kind(s1) != IL_LIL_ASSIGN ||
            IL_Kind(s2) != IL_LIL_ASSIGN)
            continue;
        ILNode* h1 = IL_Parent(s1);
        ILNode* h2 = IL_Parent(s2);
        if (IL_GetBBlockOfNode(s1) != IL_GetBBlockOfNode(s2))
            continue;
        /* Hoisting re-forms groups that the default code leaves split, with
         * no fewer instructions or bytes for it (it only reorders the block):
         * it joins where the address-update forms want their members
         * together. */
        if (!make_adjacent(h1, h2) && !(raUpdatesThroughR0() && raHoistBeforeSecond(h1, h2))) {
            /* an update's address register is the destination of its first
             * member: a forwarded reload never makes one re-form */
            const bool forwarded = raForwardSpillReload(h1, h2) && make_adjacent(h1, h2) &&
                                   (e.group != 7 || (IL_Op(s1, 2) && IL_Shape(IL_Op(s1, 2)) >= IL_SHAPE_BINARY &&
                                                     same_register(IL_Op(s1, 1), IL_Op(IL_Op(s1, 2), 2))));
            if (!forwarded) {
                if (e.group == 9) {
                    giveUpSetCondition(h1);
                    e.first = e.second = nullptr;
                }
                continue;
            }
        }
        bool after = true;
        if (e.group == 7 && !update_form(s1, s2, &after))
            continue;
        make_combine(e.group, h1, h2, after);
        e.first = e.second = nullptr;
    }
}
