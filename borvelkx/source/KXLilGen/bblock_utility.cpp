/*
 * The statement list under construction and the blocks of the function while
 * they are lowered.  LIL statements are not written into a block directly:
 * they go to a fresh LIL_STMT_LIST that replaces the block's MIL list when the
 * block is closed, so the MIL statements stay readable until the whole block
 * is done.  A MIL statement that needs control flow of its own splits the
 * block; the rest of the MIL list moves to the continuation block, whose
 * walk follows the list links that the split keeps.
 */
#include <unordered_map>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"


namespace {
BBlock* current_block = nullptr;
ILNode* open_list = nullptr;
int32_t pending_stmt_no = 0;
int32_t last_stmt_no = 0;
void (*stmt_sink)(ILNode*) = nullptr;
} // namespace

void lilRedirectStmts(void (*sink)(ILNode* stmt)) { stmt_sink = sink; }

void lilSetCurrentBlock(BBlock* block) { current_block = block; }
BBlock* lilCurrentBlock(void) { return current_block; }
bool lilBlockIsOpen(void) { return open_list != nullptr; }

void lilOpenBlock(BBlock* block)
{
    current_block = block;
    open_list = IL_NewNode(IL_LIL_STMT_LIST);
}

void lilCloseBlock(BBlock* block)
{
    if (!open_list)
        LOGICAL_ERROR(1, "openしていないBBをcloseしようとした。");
    if (block->Stmt) {
        ILNode* old = block->Stmt;
        block->Stmt = nullptr;
        IL_FreeTree(old);
    }
    if (IL_ListLength(open_list) == 0) {
        IL_FreeNode(open_list);
    } else {
        IL_SetWordPtr(open_list, IL_WORD_BBLOCK, block);
        block->Stmt = open_list;
    }
    open_list = nullptr;
    if (opt_lilgen_kxc_dividebb_stmt)
        pending_stmt_no = last_stmt_no;
}

void lilAppendStmt(ILNode* stmt)
{
    if (stmt_sink) {
        stmt_sink(stmt);
        return;
    }
    if (!open_list)
        LOGICAL_ERROR(1, "openしていないBBに文を追加しようとした。");
    ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetWord32(head, LIL_WORD_STMT_NO, pending_stmt_no);
    pending_stmt_no = 0;
    uint32_t flags = (uint32_t)IL_Word(head, LIL_WORD_STMT_FLAGS) & ~(1u | STMT_EPILOG_START);
    if (IL_Kind(stmt) == IL_LIL_RETURN && !opt_back_is_optimize)
        flags |= STMT_EPILOG_START;
    IL_SetWord(head, LIL_WORD_STMT_FLAGS, flags);
    IL_SetOp(head, 1, stmt);
    IL_SetParent(stmt, head);
    IL_ListAppend(open_list, head);
}

ILNode* lilLastStmt(void)
{
    ILNode* head = open_list ? IL_ListLast(open_list) : nullptr;
    return head ? IL_Op(head, 1) : nullptr;
}

void lilSetStmtNumber(const ILNode* head)
{
    if (!head) {
        pending_stmt_no = -1;
        last_stmt_no = -1;
        return;
    }
    pending_stmt_no = IL_Word32(head, IL_WORD_STMT_NO);
    if (pending_stmt_no != 0)
        last_stmt_no = pending_stmt_no;
}

BBlock* lilSplitBlockAfter(BBlock* block, ILNode* mil_stmt)
{
    BBlock* next = BBlock_Split(block, mil_stmt);
    BBlock_DeleteEdge(block, next);
    lilCloseBlock(block);
    return next;
}

static int32_t label_number(const ILNode* label)
{
    const int32_t k = IL_Kind(label);
    if (k != IL_LABEL_DEF && k != IL_LIL_LABEL_DEF) {
        LOGICAL_ERROR(1, "不正なノードが現われた。");
    }
    return IL_Word32(label, IL_WORD_LABEL_NO);
}

std::unordered_map<int32_t, BBlock*> lilSuccsByLabel(BBlock* block)
{
    /* the first successor of each label, as lilFindSuccByLabel finds it; the
     * map ends before a node that is no label (a search that gets there stops
     * in an error, which lilFindSuccByLabel gives) */
    std::unordered_map<int32_t, BBlock*> found;
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next) {
        BBlock* s = e->BBlock_;
        if (!s || !s->Label)
            continue;
        for (ILNode* l = IL_ListFirst(s->Label); l; l = IL_NextElement(l)) {
            if (IL_Kind(l) != IL_LABEL_DEF && IL_Kind(l) != IL_LIL_LABEL_DEF)
                return found;
            found.emplace(IL_Word32(l, IL_WORD_LABEL_NO), s);
        }
    }
    return found;
}

BBlock* lilFindSuccByLabel(BBlock* block, int32_t n)
{
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next) {
        BBlock* s = e->BBlock_;
        if (!s || !s->Label)
            continue;
        for (ILNode* l = IL_ListFirst(s->Label); l; l = IL_NextElement(l))
            if (label_number(l) == n)
                return s;
    }
    LOGICAL_ERROR(1, "ラベル定義が見つからない。");
}

void lilGenLabelDefs(ILNode* list)
{
    if (!list || IL_Kind(list) != IL_LABEL_DEF_LIST)
        LOGICAL_ERROR(1, "ラベル定義リストでない");
    ILNode* lil = IL_NewNode(IL_LIL_LABEL_DEF_LIST);
    IL_SetWordPtr(lil, IL_WORD_BBLOCK, current_block);
    for (ILNode* l = IL_ListFirst(list); l; l = IL_NextElement(l)) {
        ILNode* def = l;
        ILNode* n = IL_NewNode(IL_LIL_LABEL_DEF);
        IL_SetWord32(n, IL_WORD_LABEL_NO, IL_Word32(def, IL_WORD_LABEL_NO));
        /* the label's flag bits ride above the kind in the header */
        IL_SetHeader(n, (IL_Header(n) & 0x3FFu) | (IL_Header(def) & ~0x3FFu));
        ILNode* op = IL_Op(def, 1);
        if (op) {
            ILNode* id = IL_NewNode(IL_LIL_ID);
            const TypePair t = IL_GetNodeType(op);
            IL_SetNodeType(id, t.Attribute, t.TypeCode);
            IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, IL_WordPtr<DictSymbol>(op, IL_WORD_SYMBOL));
            IL_SetOp(n, 1, id);
            IL_SetParent(id, n);
        }
        IL_ListAppend(lil, n);
    }
    if (current_block && current_block->Label == list)
        current_block->Label = nullptr;
    IL_FreeTree(list);
    if (current_block)
        current_block->Label = lil;
}
