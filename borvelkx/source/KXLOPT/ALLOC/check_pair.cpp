/*
 * A 16-byte transfer between memory and a PAIR of four registers, which the
 * allocator's walk took apart so that each register could be allocated on
 * its own, becomes four 4-byte transfers once the registers are physical:
 * a load is four post-increment loads and the base stepped back by 16; a
 * store steps the base on by 16 and makes four pre-decrement stores, the
 * last register first, so that register i lands at the transfer's address
 * plus 4i either way and the base holds its old value afterwards.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int32_t pair_width = 4;

/* A copy of the access, narrowed to one 4-byte word of integer type. */
ILNode* word_access(const ILNode* access)
{
    ILNode* n = IL_CopyTree(access);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    Lil_SetField(n, IL_Kind(n) == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 4);
    return n;
}

/* base = base + k on copies of the base leaf; no stack change is recorded,
 * as the steps of one transfer cancel. */
ILNode* step_base(const ILNode* base, int32_t k)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(add, ATTR_SIGNED_INT_4);
    raSetOp(add, 1, IL_CopyNode(base));
    raSetOp(add, 2, raImmediate(k));
    return raAssign(IL_CopyNode(base), add);
}

ILNode* update_combine(ILNode* first, ILNode* second)
{
    ILNode* c = IL_NewNode(IL_COMBINE);
    Lil_SetField(c, LF_CombineType, 7);
    IL_ListAppend(c, first);
    IL_ListAppend(c, second);
    return c;
}

/* The statement that holds a node: its parent, through a list link. */
ILNode* holder_of(ILNode* node)
{
    ILNode* p = IL_Parent(node);
    if (p && IL_IsLink(p))
        p = IL_Parent(p);
    return p;
}

} // namespace

void raForgetCombineStmt(ILNode* node)
{
    ILNode* head = node ? IL_GetStmtHead(node) : nullptr;
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    for (int32_t i = 0; stmt && i <= RA_CombineTable.last; ++i) {
        RA_Combine& e = RA_CombineTable[i];
        if (e.first == stmt) {
            e.first = nullptr;
            return;
        }
        if (e.second == stmt) {
            e.second = nullptr;
            return;
        }
    }
}

void raExpandPairTransfer(ILNode* stmt, BBlock* block, int32_t bookkeeping)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        LOGICAL_ERROR(1, "the statement of a register-pair transfer is not a LIL_ASSIGN node");
    ILNode* dest = IL_Op(stmt, 1);
    ILNode* src = IL_Op(stmt, 2);
    const bool load = raIsKind(dest, IL_PAIR) && raIsKind(src, IL_LOAD);
    const bool store = raIsKind(dest, IL_STORE) && raIsKind(src, IL_PAIR);
    if (!load && !store)
        return;
    ILNode* pair = load ? dest : src;
    ILNode* access = load ? src : dest;
    ILNode* element[pair_width] = {};
    int32_t count = 0;
    for (ILNode* e = IL_ListFirst(pair); e; e = IL_NextElement(e)) {
        if (count == pair_width)
            LOGICAL_ERROR(1, "a PAIR node has five or more children");
        element[count++] = e;
    }
    const ILNode* base = IL_Op(access, 1);
    if (bookkeeping)
        raForgetCombineStmt(stmt);
    if (store) {
        BBlock_InsertStmt(stmt, step_base(base, 4 * pair_width), block, 1);
        /* each right after the transfer: the last register's store ends up first */
        for (int32_t i = 0; i < count; ++i)
            BBlock_InsertStmt(stmt,
                              update_combine(step_base(base, -4), raAssign(word_access(access), IL_CopyTree(element[i]))),
                              block, 0);
    } else {
        for (int32_t i = 0; i < count; ++i)
            BBlock_InsertStmt(stmt,
                              update_combine(raAssign(IL_CopyTree(element[i]), word_access(access)), step_base(base, 4)),
                              block, 1);
        BBlock_InsertStmt(stmt, step_base(base, -4 * pair_width), block, 0);
    }
    BBlock_DeleteStmt(stmt, 1);
}

void checkPair(void)
{
    for (int32_t i = 0; i <= RA_PairTable.last; ++i) {
        ILNode* pair = RA_PairTable[i].node;
        ILNode* stmt = pair ? holder_of(pair) : nullptr;
        /* a PAIR among the operands of an operation is no transfer */
        if (!stmt || !raIsKind(IL_Parent(stmt), IL_LIL_STMT_HEAD))
            continue;
        raExpandPairTransfer(stmt, IL_GetBBlockOfNode(stmt), 1);
    }
}
