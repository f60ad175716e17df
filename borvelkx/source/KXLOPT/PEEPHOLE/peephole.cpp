/*
 * The table-driven node-sequence peephole.  Inside each block it looks at
 * every statement, tries the rules that need that statement alone (a copy of
 * a register into itself, an assignment whose value nobody reads), then the
 * rules that pair it with an earlier statement of a given kind: a store of
 * a value just loaded from the same place, a copy that copies a value back,
 * a copy of a loaded value folded into the load.  The earlier statements
 * wait in the kind tables, one per operation kind, within a window of
 * statements of one block.
 *
 * The rules and their partners are data: which rule a statement's kind
 * meets, which kinds it pairs with, and what each rule did to each statement
 * (an action code per statement: 'd' deleted, 'c' changed, 's' kept).  A
 * changed or kept statement goes through the rules again.
 */
#include <cstdio>
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/check_node_move1.h"
#include "KXLOPT/COMBINE/get_something.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMBINE/table_mgr.h"
#include "KXLOPT/COMMON/lopt_bblock.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/check_node_delete.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/peephole.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MD/md_regs.h"
#include "MD/register_table.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* --- the rule tables ---------------------------------------------------------- */
typedef int32_t (*OneNodeRule)(ILNode* h);
typedef int32_t (*TwoNodeRule)(ILNode* partner, ILNode* current);

struct OneNodeRow {
    const char* kinds[11];
    OneNodeRule rule;
};
struct KindPair {
    const char* current;
    const char* partner;
};
struct TwoNodeRow {
    KindPair pairs[3];
    TwoNodeRule rule;
};

/* one character per rule: what it did to its statement */
constexpr const char one_node_actions[] = "dd";
/* two per rule: the current statement, then the partner */
constexpr const char two_node_actions[] = "dsdscdds";

/* --- common conditions -------------------------------------------------------- */
ILNode* assign_of(const ILNode* h)
{
    ILNode* s = IL_Op(h, 1);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return nullptr;
    if (IL_Word32(h, LIL_WORD_STMT_FLAGS) & 1)
        return nullptr;
    return s;
}

uint32_t block_flags(const ILNode* h)
{
    const BBlock* b = IL_GetBBlockOfNode(h);
    return b ? (uint32_t)b->Words[0] : 0;
}

bool is_leaf(const ILNode* n) { return n && IL_Shape(n) == IL_SHAPE_LEAF; }

/* The Object of a reference leaf; none for the plain leaves. */
Object* object_of(const ILNode* n) { return n && isTrackedReferenceLeaf(n) ? Lil_OptObject(n) : nullptr; }

/* The statement goes; the Object named is re-analysed.  Its empty head stays
 * until the end of the block walk. */
void delete_statement(ILNode* h, Object* o)
{
    if (o)
        RegisterObjectToReanalyze(o);
    ILNode* s = IL_Op(h, 1);
    registerTreeToReanalyze(s);
    IL_FreeTree(IL_DetachNode(s));
    Reanalyze_Registered_Objects();
}

/* A value that survives in R0 must not meet an immediate still to be revised
 * anywhere in the block: its expansion may borrow R0. */
bool r0_guard(const ILNode* dest, const ILNode* h)
{
    if (!dest || IL_Kind(dest) != IL_OPT_REG || !isR0Leaf(dest))
        return true;
    const BBlock* b = IL_GetBBlockOfNode(h);
    if (!b || !b->Stmt)
        return true;
    for (ILNode* x : IL_Stmts(b))
        if (treeHasReviseImmediate(IL_Op(x, 1)))
            return false;
    return true;
}

bool condition_clear(const ILNode* op) { return (lilOperationFlags(op) & LIL_FLAG_CONDITION_MASK) == 0; }

bool tree_holds_unoptimizable_ref(const ILNode* t)
{
    if (!t)
        return false;
    if (!IL_HasWalkableShape(t))
        return true;
    if (IL_Shape(t) == IL_SHAPE_LEAF)
        return isTrackedReferenceLeaf(t) && isUntrackedReference(t);
    return IL_AnyChild(t, tree_holds_unoptimizable_ref);
}

/* The leaf's register is also named by a plain REG leaf, or it is only a
 * part of a register: the data flow's answer about it is not the whole
 * story. */
bool hidden_register(const ILNode* leaf)
{
    if (IL_Kind(leaf) != IL_OPT_REG)
        return false;
    return LoptHasHiddenReferences(leaf) || Lil_OptRegPart(leaf) != LILREG_PART_PAIR;
}

int32_t attr_code_of(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }

/* --- one-node rules --------------------------------------------------------- */
int32_t deleteSelfCopy(ILNode* h)
{
    ILNode* s = assign_of(h);
    if (!s)
        return 0;
    ILNode* op = IL_Op(s, 2);
    if (!op || !((IL_Kind(op) == IL_INT_COPY && condition_clear(op)) || IL_Kind(op) == IL_FLOAT_COPY))
        return 0;
    ILNode* d = IL_Op(s, 1);
    if (!isSameLocation(d, IL_Op(op, 1)))
        return 0;
    delete_statement(h, object_of(d));
    return -1;
}

int32_t deleteDeadAssign(ILNode* h)
{
    ILNode* s = assign_of(h);
    if (!s)
        return 0;
    ILNode* op = IL_Op(s, 2);
    ILNode* d = IL_Op(s, 1);
    if (!op || !d)
        return 0;
    switch (IL_Kind(op)) {
    case IL_EXTRACT:
    case IL_DEPOSIT:
    case IL_SHIFT_DOUBLE:
    case IL_EXCLUSIVE_OR:
    case IL_AND_CM:
    case IL_AND:
    case IL_INT_COPY:
    case IL_OR:
    case IL_INT_SUB:
    case IL_SHIFT_ADD:
    case IL_INT_ADD:
        if (!condition_clear(op))
            return 0;
        break;
    default: break;
    }
    if (!is_leaf(d))
        return 0;
    if (block_flags(h) & 1) {
        switch (IL_Kind(op)) {
        case IL_LOAD:
        case IL_FIXED_MPY:
        case IL_FLOAT_COPY:
        case IL_FLOAT_SUB:
        case IL_FLOAT_ADD:
        case IL_FLOAT_MPY: return 0;
        default: break;
        }
    }
    if (!isTrackedReferenceLeaf(d) || hidden_register(d))
        return 0;
    if (isValueNeededAfter(d) == -1)
        return 0;
    if (isStackPointerReg(getLeafRegNo(d)))
        return 0;
    if (hasCarryBorrowDependence(h) != 0)
        return 0;
    if (!opt_lopt_dead_code_removal_for_unoptimizable_node && tree_holds_unoptimizable_ref(s))
        return 0;
    delete_statement(h, object_of(d));
    return -1;
}

/* --- two-node rules ----------------------------------------------------------- */
int32_t deleteStoreOfLoadedValue(ILNode* f, ILNode* s)
{
    ILNode* fa = assign_of(f);
    ILNode* sa = assign_of(s);
    if (!fa || !sa)
        return 0;
    ILNode* load = IL_Op(fa, 2);
    ILNode* store = IL_Op(sa, 1);
    if (!load || !store || IL_Kind(load) != IL_LOAD || IL_Kind(store) != IL_STORE)
        return 0;
    if (attr_code_of(load) != attr_code_of(store))
        return 0;
    if (Lil_GetField(load, LF_LoadByteSize) != Lil_GetField(store, LF_StoreByteSize) ||
        Lil_GetField(load, LF_LoadIsRegSaveRestoreCode) || Lil_GetField(store, LF_StoreIsRegSaveRestoreCode) ||
        Lil_HasFlag23(load) != Lil_HasFlag23(store) || Lil_HasFlag24(load) != Lil_HasFlag24(store))
        return 0;
    if (!isSameLocation(IL_Op(load, 1), IL_Op(store, 1)))
        return 0;
    const ILNode* off1 = IL_Op(load, 2);
    const ILNode* off2 = IL_Op(store, 2);
    if (!off1 || !off2)
        return 0;
    if (IL_Kind(off1) == IL_IMMEDIATE) {
        if (IL_Kind(off2) != IL_IMMEDIATE || isSameImmediate(off1, off2) != -1)
            return 0;
    } else if (IL_Kind(off2) == IL_IMMEDIATE || !isSameLocation(off1, off2)) {
        return 0;
    }
    const ILNode* d = getRegisterOperandOfAssign(fa);
    const ILNode* v = getRegisterOperandOfAssign(sa);
    if (!isSameLocation(d, v))
        return 0;
    if (checkNodeDelete(f, s) != -1)
        return 0;
    delete_statement(s, object_of(IL_Op(store, 3)));
    return -1;
}

int32_t deleteCopyBack(ILNode* f, ILNode* s)
{
    ILNode* fa = assign_of(f);
    ILNode* sa = assign_of(s);
    if (!fa || !sa)
        return 0;
    ILNode* fop = IL_Op(fa, 2);
    ILNode* sop = IL_Op(sa, 2);
    if (!fop || !sop || IL_Kind(fop) != IL_Kind(sop))
        return 0;
    const int32_t kind = IL_Kind(fop);
    if (kind != IL_INT_COPY && kind != IL_FLOAT_COPY && kind != IL_SPECIAL_COPY)
        return 0;
    if (kind == IL_INT_COPY && !condition_clear(sop))
        return 0;
    ILNode* df = IL_Op(fa, 1);
    ILNode* ds = IL_Op(sa, 1);
    ILNode* sf = IL_Op(fop, 1);
    ILNode* ss = IL_Op(sop, 1);
    if (!isSameLocation(df, ss) || !isSameLocation(ds, sf))
        return 0;
    if (checkNodeDelete(f, s) != -1)
        return 0;
    if (!r0_guard(ds, s))
        return 0;
    if (kind == IL_SPECIAL_COPY) {
        if (IL_Kind(ds) != IL_OPT_REG || IL_Kind(ss) != IL_OPT_REG)
            return 0;
        const int32_t a = Lil_OptRegNo(ds), b = Lil_OptRegNo(ss);
        if (a != LILREG_MACH && a != LILREG_FPUL && b != LILREG_MACH && b != LILREG_FPUL)
            return 0;
    }
    delete_statement(s, object_of(ds));
    return -1;
}

/* The (INT_ADD, DEPOSIT) pair has no rule. */
int32_t noTwoNodeRule(ILNode*, ILNode*) { return 0; }

bool load_uses_own_dest(const ILNode* load, const ILNode* d)
{
    const Object* o = Lil_OptObject(d);
    for (int i = 1; i <= 3; ++i) {
        const ILNode* x = IL_Op(load, i);
        if (x && isTrackedReferenceLeaf(x) && RP(x) && RP(x)->Object == o)
            return true;
    }
    return false;
}

int32_t foldCopyIntoLoad(ILNode* f, ILNode* s)
{
    ILNode* fa = assign_of(f);
    ILNode* sa = assign_of(s);
    if (!fa || !sa)
        return 0;
    ILNode* fop = IL_Op(fa, 2);
    ILNode* sop = IL_Op(sa, 2);
    if (!fop || !sop || IL_Kind(fop) == IL_ADD_IM_LEFT || IL_Kind(fop) == IL_MACHINE_CALL ||
        IL_Kind(fop) == IL_DEPOSIT || IL_Kind(fop) != IL_LOAD)
        return 0;
    if (!((IL_Kind(sop) == IL_INT_COPY && condition_clear(sop)) || IL_Kind(sop) == IL_FLOAT_COPY))
        return 0;
    ILNode* df = IL_Op(fa, 1);
    ILNode* ds = IL_Op(sa, 1);
    ILNode* ss = IL_Op(sop, 1);
    if (!is_leaf(df) || !is_leaf(ds) || !isSameLocation(df, ss))
        return 0;
    if (IL_Kind(df) != IL_OPT_REG || IL_Kind(ds) != IL_OPT_REG || hidden_register(df) || hidden_register(ds))
        return 0;
    if (attr_code_of(df) != attr_code_of(ds))
        return 0;
    if (checkNodeMove(f, s, 1) != 3)
        return 0;
    if ((block_flags(f) & 1) && IL_Kind(sop) == IL_FLOAT_COPY)
        return 0;
    if (isValueNeededAfter(ss) == -1)
        return 0;
    if (!r0_guard(ds, s))
        return 0;
    if (load_uses_own_dest(fop, df))
        return 0;
    if (!replaceOperandInStmt(df, ds))
        return 0;
    Object* o = Lil_OptObject(ss);
    RegisterObjectToReanalyze(Lil_OptObject(ds));
    ILNode* n = newRegisterLeafLike(true, ds);
    IL_SwapNodes(df, n);
    registerTreeToReanalyze(df);
    IL_FreeTree(IL_DetachNode(df));
    Register_RefPoints_Of_Tree(n);
    delete_statement(s, o);
    return -1;
}

const OneNodeRow one_node_rows[] = {
    {{"INT_COPY", "FLOAT_COPY"}, deleteSelfCopy},
    {{"ADD_IM_LEFT", "FIXED_MPY", "FLOAT_ADD", "FLOAT_COPY", "FLOAT_MPY", "FLOAT_SUB", "INT_ADD", "INT_COPY", "INT_SUB",
      "LOAD", "LOAD_CONSTANT"},
     deleteDeadAssign},
};
const TwoNodeRow two_node_rows[] = {
    {{{"STORE", "LOAD"}}, deleteStoreOfLoadedValue},
    {{{"INT_COPY", "INT_COPY"}, {"FLOAT_COPY", "FLOAT_COPY"}, {"SPECIAL_COPY", "SPECIAL_COPY"}}, deleteCopyBack},
    {{{"INT_ADD", "DEPOSIT"}}, noTwoNodeRule},
    {{{"INT_COPY", "LOAD"}, {"FLOAT_COPY", "LOAD"}}, foldCopyIntoLoad},
};

const char* kind_name_of(const ILNode* h) { return IL_KindName(IL_Kind(getOperationOfStmtHead(h))); }

/* Set when a rule changed the block being walked. */
bool block_changed = false;

/* The leaves of the block's statements that the move check asks about. */
PlainLeafIndex* plain_leaves = nullptr;

void note_change()
{
    block_changed = true;
    if (plain_leaves)
        plain_leaves->forget();
}

/* The index serves the walk of one function's blocks. */
struct PlainLeafScope {
    explicit PlainLeafScope(PlainLeafIndex* index) { plain_leaves = plainLeafIndex = index; }
    ~PlainLeafScope() { plain_leaves = plainLeafIndex = nullptr; }
};

bool is_partner_kind(const char* k)
{
    for (const TwoNodeRow& row : two_node_rows)
        for (const KindPair& p : row.pairs)
            if (p.partner && std::strcmp(p.partner, k) == 0)
                return true;
    return false;
}

/* The rule of row r with the partner kind p, against the earlier statements
 * of table p from the earliest on. */
bool apply_two_node_rule(int32_t r, const char* p, ILNode* h)
{
    const int32_t t = kindTableOf(p);
    for (KindTableUnit* u = kindTableLast[t]; u;) {
        KindTableUnit* const later = u->previous;
        ILNode* e = u->item;
        if (compareStmtOrder(e, h) != 0)
            return false;
        if (two_node_rows[r].rule(e, h) == -1) {
            note_change();
            switch (two_node_actions[2 * r + 1]) {
            case 'c':
                removeFromKindTable(u, p);
                peepholeStatement(e);
                break;
            case 'd': removeFromKindTable(u, p); break;
            case 's': break;
            default: fail(__LINE__, "２ノードピープホール変換規則表がおかしい");
            }
            switch (two_node_actions[2 * r]) {
            case 'c':
            case 's': peepholeStatement(h); break;
            case 'd': break;
            default: fail(__LINE__, "２ノードピープホール変換規則表がおかしい");
            }
            return true;
        }
        u = later;
    }
    return false;
}

} // namespace

int32_t isSameImmediate(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_IMMEDIATE || IL_Kind(b) != IL_IMMEDIATE)
        return 0;
    constexpr uint32_t fields = ((1u << 24) - 1u) & ~((1u << 10) - 1u); /* bits 10-23 */
    if ((IL_Header(a) & fields) != (IL_Header(b) & fields))
        return 0;
    for (int w = 2; w <= 4; ++w)
        if (IL_Word(a, w) != IL_Word(b, w))
            return 0;
    return -1;
}

void peepholeStatement(ILNode* h)
{
    const char* k = kind_name_of(h);
    for (size_t r = 0; r < sizeof one_node_rows / sizeof one_node_rows[0]; ++r)
        for (const char* name : one_node_rows[r].kinds) {
            if (!name)
                break;
            if (std::strcmp(name, k) != 0 || one_node_rows[r].rule(h) != -1)
                continue;
            note_change();
            switch (one_node_actions[r]) {
            case 'd': return;
            case 'c':
            case 's': peepholeStatement(h); return;
            default: fail(__LINE__, "１ノードピープホール変換規則表がおかしい");
            }
        }
    for (int32_t r = 0; r < (int32_t)(sizeof two_node_rows / sizeof two_node_rows[0]); ++r)
        for (const KindPair& p : two_node_rows[r].pairs) {
            if (!p.current)
                break;
            if (std::strcmp(p.current, k) == 0 && apply_two_node_rule(r, p.partner, h))
                return;
        }
    if (is_partner_kind(k))
        insertIntoKindTable(h, k, compareStmtOrderForTable);
}

void RefineNodeSequence(void)
{
    if (opt_lopt_verbose)
        std::fprintf(stderr, "●●● ピープホール最適化の処理１を始める ●●●\n");
    PlainLeafIndex index;
    const PlainLeafScope scope(&index);
    CreateMemSection(&kindTableSection, "&Section");
    resetKindTables();
    LoptScanRegLeaves();
    const int32_t window = opt_lopt_block_cut_size_for_peephole;
    int32_t counter = window;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        block_changed = false;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* const next = IL_NextElement(h);
            if (std::strcmp(kind_name_of(h), "SET_WSW") == 0)
                clearKindTables(7, "STORE", "LOAD", "FIXED_MPY", "FLOAT_COPY", "FLOAT_SUB", "FLOAT_ADD", "FLOAT_MPY");
            if (!(opt_lopt_peephole_ignore_slide_variable && treeHasSlideVariable(IL_Op(h, 1))))
                peepholeStatement(h);
            if (--counter < 1) {
                resetKindTables();
                counter = window;
            }
            h = next;
        }
        deleteEmptyStmtHeads(b);
        /* a changed block is rewritten no more after the layout */
        if (LoptBBlockRecord* r = block_changed ? Lopt_BBlockRecord(b) : nullptr)
            r->NodeSequenceMark = 0;
        resetKindTables();
        counter = window;
    }
    DeleteMemSection(kindTableSection);
    kindTableSection = nullptr;
    if (opt_lopt_verbose)
        std::fprintf(stderr, "●●● ピープホール最適化の処理１を終る   ●●●\n");
}

/* The entry after the block layout: a block that leaves by a branch (one
 * successor that is not the next block of the layout, or two) and carries
 * the node-sequence mark would be rewritten, and its mark is cleared.  No
 * pass sets the mark, so the statements stay as they are. */
void RefineNodeSequenceForBranch(void)
{
    if (opt_lopt_verbose)
        std::fprintf(stderr, "■■■ ピープホール最適化２の処理を始める ■■■\n");
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        const int32_t succs = BBlock_NumSucc(b);
        const bool branches = succs == 2 || (succs == 1 && b->HeadSuccList && b->HeadSuccList->BBlock_ != b->Sequence);
        LoptBBlockRecord* r = Lopt_BBlockRecord(b);
        if (branches && r && r->NodeSequenceMark == 1)
            r->NodeSequenceMark = 0;
    }
    if (opt_lopt_verbose)
        std::fprintf(stderr, "■■■ ピープホール最適化２の処理を終る   ■■■\n");
}
