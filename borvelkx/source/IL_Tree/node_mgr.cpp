/*
 * Allocation, copying, editing and walking of IL trees.  Blocks come from the
 * current tree section (links from the static-initializer section) and are
 * recycled through free lists by size class; a free block's first word links it
 * to the next free block of its list.
 */
#include "IL_Tree/node_mgr.h"

#include <cstdlib>
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/block_memo.h"
#include "IL_Tree/il_walk.h"
#include "cmn/message.h"

MemSection* IL_StaticInitTreeMemSection;
int32_t IL_TempCounter = 1;
void* IL_NodeFreeLists[IL_SIZE_CLASS_COUNT];
void* IL_LinkNodeFreeList;

namespace {

[[noreturn]] void node_error(int line, const char* text)
{
    LogicalError(__FILE__, line, 1, text, nullptr);
}

const int32_t kSlotCount[7] = {0, 1, 2, 3, 4, 3, 4};

int32_t payload_bytes(int32_t kind)
{
    return 8 * ((IL_KindTable[kind].payload + 3) / 4);
}

void* pop(void** list)
{
    void* b = *list;
    if (b)
        *list = *static_cast<void**>(b);
    return b;
}

void push(void** list, void* block)
{
    *static_cast<void**>(block) = *list;
    *list = block;
}

ILNode* node_of_block(void* block, int32_t kind)
{
    ILNode* n = reinterpret_cast<ILNode*>(static_cast<char*>(block) + 8 * IL_SlotCount(kind));
    IL_SetHeader(n, (uint32_t)kind);
    return n;
}

void number_temporary(ILNode* n, int32_t kind)
{
    if (kind != IL_TEMP && kind != IL_LIL_TEMP)
        return;
    if (IL_TempCounter == 2147483647) {
        Msg_Output(nullptr, 0, 3015, nullptr);
        std::exit(9);
    }
    ++IL_TempCounter;
    IL_SetWord32(n, kind == IL_TEMP ? IL_WORD_TEMP : IL_WORD_LIL_TEMP, IL_TempCounter);
}

void copy_payload(ILNode* to, const ILNode* from)
{
    std::memcpy(IL_Raw(to), IL_Raw(from), (size_t)payload_bytes(IL_Kind(from)));
}

/* Inner step of detaching and swapping: puts new_node (or nothing) where old_node
 * hangs; the new node's parent slot is left to the caller. */
void replace_in_parent(ILNode* old_node, ILNode* new_node)
{
    ILNode* p = IL_Parent(old_node);
    if (!p)
        return;
    if (IL_IsLink(p)) {
        ILNode* list = IL_LinkList(p);
        if (!list)
            return;
        ILNode* next = IL_LinkNext(p);
        ILNode* prev = IL_LinkPrev(p);
        if (new_node) {
            if (next) IL_SetLinkPrev(IL_LinkOf(next), new_node); else IL_SetListLast(list, new_node);
            if (prev) IL_SetLinkNext(IL_LinkOf(prev), new_node); else IL_SetListFirst(list, new_node);
            IL_SetLinkElement(p, new_node);
        } else {
            if (next) IL_SetLinkPrev(IL_LinkOf(next), prev); else IL_SetListLast(list, prev);
            if (prev) IL_SetLinkNext(IL_LinkOf(prev), next); else IL_SetListFirst(list, next);
            IL_FreeNode(p);
        }
        return;
    }
    const int32_t shape = IL_Shape(p);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = 1; i <= shape - 1; ++i)
            if (IL_Op(p, i) == old_node) {
                IL_SetOp(p, i, new_node);
                return;
            }
    }
}

IL_RefPointHooks ref_point_hooks{};

/* A subtree that leaves its place keeps its reference records: they leave
 * their RefBlocks and wait until the tree is registered where it is put again.
 * Only freeing a node ends its record. */
void detach_references(ILNode* n) { ref_point_hooks.detach_tree(n); }

typedef ILNode* (*NodeCopier)(const ILNode*);
typedef ILNode* (*LinkMaker)(int32_t);

ILNode* copy_tree_with(const ILNode* root, NodeCopier copy_node)
{
    ILNode* c = copy_node(root);
    if (!IL_HasWalkableShape(root))
        node_error(__LINE__, "ノードコード不正");
    IL_CopyChildren(root, c, [&](const ILNode* child, int) { return copy_tree_with(child, copy_node); });
    return c;
}

} // namespace

int32_t IL_SlotCount(int32_t kind)
{
    return kSlotCount[IL_KindTable[kind].shape];
}

int32_t IL_BlockBytes(int32_t kind)
{
    return 8 * IL_SlotCount(kind) + payload_bytes(kind);
}

bool IL_IsOptimizerKind(int32_t kind)
{
    return kind == IL_OPT_ID || kind == IL_OPT_TEMP || kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP ||
           kind == IL_OPT_REG;
}

ILNode* IL_NextElement(const ILNode* element) { return IL_LinkNext(IL_LinkOf(element)); }
ILNode* IL_PrevElement(const ILNode* element) { return IL_LinkPrev(IL_LinkOf(element)); }

ILNode* IL_ParentThroughLinks(const ILNode* n)
{
    ILNode* p = IL_Parent(n);
    if (IL_IsLink(p))
        return IL_LinkList(p);
    return p;
}

// Links element into list between prev and next (either may be null at an end).
static void link_between(ILNode* list, ILNode* element, ILNode* prev, ILNode* next)
{
    ILNode* link = IL_NewStaticNode(IL_LINK_VARIABLE_CHILD);
    IL_SetLinkList(link, list);
    IL_SetLinkElement(link, element);
    IL_SetParent(element, link);
    IL_SetLinkPrev(link, prev);
    IL_SetLinkNext(link, next);
    if (prev) IL_SetLinkNext(IL_LinkOf(prev), element); else IL_SetListFirst(list, element);
    if (next) IL_SetLinkPrev(IL_LinkOf(next), element); else IL_SetListLast(list, element);
}

void IL_ListAppend(ILNode* list, ILNode* element)
{
    link_between(list, element, IL_ListLast(list), nullptr);
}

void IL_ListPrepend(ILNode* list, ILNode* element)
{
    link_between(list, element, nullptr, IL_ListFirst(list));
}

void IL_ListInsertBefore(ILNode* pos, ILNode* element)
{
    ILNode* pos_link = IL_LinkOf(pos);
    link_between(IL_LinkList(pos_link), element, IL_LinkPrev(pos_link), pos);
}

void IL_ListInsertAfter(ILNode* pos, ILNode* element)
{
    ILNode* pos_link = IL_LinkOf(pos);
    link_between(IL_LinkList(pos_link), element, pos, IL_LinkNext(pos_link));
}

int32_t IL_ListLength(const ILNode* list)
{
    int32_t n = 0;
    for (const ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e))
        ++n;
    return n;
}

ILNode* IL_NewNode(int32_t kind)
{
    const int32_t size = IL_BlockBytes(kind);
    const int32_t cls = (size + 7) / 8;
    void* block = pop(&IL_NodeFreeLists[cls]);
    if (!block && size == IL_BlockBytes(IL_LINK_VARIABLE_CHILD))
        block = pop(&IL_LinkNodeFreeList);
    if (block)
        std::memset(block, 0, (size_t)size);
    else
        block = AllocSectionMemZero(IL_TreeMemSection, size);
    ILNode* n = node_of_block(block, kind);
    number_temporary(n, kind);
    return n;
}

ILNode* IL_NewStaticNode(int32_t kind)
{
    const int32_t size = IL_BlockBytes(kind);
    void* block = kind == IL_LINK_VARIABLE_CHILD ? pop(&IL_LinkNodeFreeList) : nullptr;
    if (block)
        std::memset(block, 0, (size_t)size);
    else
        block = AllocSectionMemZero(IL_StaticInitTreeMemSection, size);
    return node_of_block(block, kind);
}

void IL_InstallRefPointHooks(const IL_RefPointHooks& hooks) { ref_point_hooks = hooks; }

void IL_FreeNode(ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (IL_IsOptimizerKind(kind))
        ref_point_hooks.unregister(node);
    void* block = reinterpret_cast<char*>(node) - 8 * IL_SlotCount(kind);
    if (kind == IL_LINK_VARIABLE_CHILD)
        push(&IL_LinkNodeFreeList, block);
    else
        push(&IL_NodeFreeLists[(IL_BlockBytes(kind) + 7) / 8], block);
}

ILNode* IL_CopyNode(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (IL_IsOptimizerKind(kind))
        return ref_point_hooks.copy_node(const_cast<ILNode*>(node));
    if (kind == IL_TEMP || kind == IL_LIL_TEMP)
        --IL_TempCounter; /* the allocation below leaves the counter where it was */
    ILNode* c = IL_NewNode(kind);
    copy_payload(c, node);
    return c;
}

ILNode* IL_CopyNodeAlt(const ILNode* node)
{
    if (IL_IsOptimizerKind(IL_Kind(node)))
        return ref_point_hooks.copy_with_info(const_cast<ILNode*>(node));
    return IL_CopyNode(node);
}

ILNode* IL_CopyTree(const ILNode* root) { return copy_tree_with(root, IL_CopyNode); }
ILNode* IL_CopyTreeAlt(const ILNode* root) { return copy_tree_with(root, IL_CopyNodeAlt); }

ILNode* IL_CopyNodeToStatic(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    int32_t mapped = kind;
    switch (kind) {
    case IL_OPT_ID: mapped = IL_ID; break;
    case IL_OPT_TEMP: mapped = IL_TEMP; break;
    case IL_LIL_OPT_ID: mapped = IL_LIL_ID; break;
    case IL_LIL_OPT_TEMP: mapped = IL_LIL_TEMP; break;
    case IL_OPT_REG: mapped = IL_REG; break;
    default: break;
    }
    ILNode* c = IL_NewStaticNode(mapped);
    if (mapped != kind)
        ref_point_hooks.copy_info(c, const_cast<ILNode*>(node));
    else
        copy_payload(c, node);
    return c;
}

ILNode* IL_CopyTreeToStatic(const ILNode* root) { return copy_tree_with(root, IL_CopyNodeToStatic); }

ILNode* IL_DetachNode(ILNode* node)
{
    if (function_analysis_active)
        detach_references(node);
    replace_in_parent(node, nullptr);
    IL_SetParent(node, nullptr);
    return node;
}

void IL_SwapNodes(ILNode* a, ILNode* b)
{
    if (function_analysis_active) {
        if (IL_ParentThroughLinks(a))
            detach_references(a);
        if (IL_ParentThroughLinks(b))
            detach_references(b);
    }
    ILNode* pa = IL_ParentThroughLinks(a);
    ILNode* pb = IL_ParentThroughLinks(b);
    if (pa == pb) {
        /* A placeholder keeps the slot search from finding the wrong slot when both
         * nodes hang under the same parent. */
        ILNode* t = IL_NewNode(IL_ID);
        IL_SetParent(t, IL_Parent(a));
        replace_in_parent(a, t);
        replace_in_parent(b, a);
        ILNode* a_parent = IL_Parent(a);
        IL_SetParent(a, IL_Parent(b));
        IL_SetParent(b, a_parent);
        /* t stands where a stood and carries a's old parent */
        replace_in_parent(t, b);
        IL_SetParent(t, nullptr);
        IL_DetachNode(t);
        IL_FreeNode(t);
        return;
    }
    replace_in_parent(a, b);
    replace_in_parent(b, a);
    ILNode* a_parent = IL_Parent(a);
    IL_SetParent(a, IL_Parent(b));
    IL_SetParent(b, a_parent);
}

void IL_MoveOperandsAndReplace(ILNode* old_node, ILNode* new_node)
{
    const int32_t old_shape = IL_Shape(old_node);
    const int32_t new_shape = IL_Shape(new_node);
    auto take = [&](int i) {
        if (ILNode* op = IL_Op(old_node, i)) {
            IL_DetachNode(op);
            IL_SetOp(new_node, i, op);
            IL_SetParent(op, new_node);
        }
    };
    const bool old_has_ops = old_shape >= IL_SHAPE_UNARY && old_shape <= IL_SHAPE_TERNARY;
    switch (new_shape) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
        if (old_has_ops)
            take(1);
        break;
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY: {
        if (!old_has_ops)
            break;
        const int limit = new_shape - 1; /* operands the new node has */
        for (int i = old_shape - 1 < limit ? old_shape - 1 : limit; i >= 1; --i)
            take(i);
        break;
    }
    case IL_SHAPE_LIST:
        if (old_shape == IL_SHAPE_LIST) {
            ILNode* e = IL_ListFirst(old_node);
            while (e) {
                ILNode* next = IL_NextElement(e);
                IL_DetachNode(e);
                IL_ListAppend(new_node, e);
                e = next;
            }
        }
        break;
    default:
        node_error(__LINE__, "Perspective エラー");
    }
    IL_SwapNodes(old_node, new_node);
    IL_DetachNode(old_node);
    IL_WalkTreePostOrder(old_node, IL_FreeNode);
}

void IL_WalkTreePostOrder(ILNode* root, ILVisitor visitor)
{
    if (!root)
        return;
    const int32_t shape = IL_Shape(root);
    switch (shape) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= shape - 1; ++i)
            IL_WalkTreePostOrder(IL_Op(root, i), visitor);
        break;
    case IL_SHAPE_LIST: {
        ILNode* e = IL_ListFirst(root);
        while (e) {
            ILNode* next = IL_NextElement(e); /* read first: the visitor may free e */
            IL_WalkTreePostOrder(e, visitor);
            e = next;
        }
        break;
    }
    default:
        node_error(__LINE__, "ノードコード不正");
    }
    visitor(root);
}

void IL_WalkTreePreOrder(ILNode* root, ILVisitor visitor)
{
    ILNode* n = root;
    while (n) {
        visitor(n);
        const int32_t shape = IL_Shape(n);
        switch (shape) {
        case IL_SHAPE_LEAF:
            return;
        case IL_SHAPE_UNARY:
        case IL_SHAPE_BINARY:
        case IL_SHAPE_TERNARY:
            for (int i = 1; i < shape - 1; ++i)
                IL_WalkTreePreOrder(IL_Op(n, i), visitor);
            n = IL_Op(n, shape - 1); /* the last operand continues the loop */
            break;
        case IL_SHAPE_LIST: {
            ILNode* e = IL_ListFirst(n);
            while (e) {
                ILNode* next = IL_NextElement(e);
                IL_WalkTreePreOrder(e, visitor);
                e = next;
            }
            return;
        }
        default:
            node_error(__LINE__, "ノードコード不正");
        }
    }
}

void IL_FreeTree(ILNode* root)
{
    if (!root)
        return;
    IL_DetachNode(root);
    IL_WalkTreePostOrder(root, IL_FreeNode);
}

TypePair IL_GetNodeType(const ILNode* node)
{
    TypePair t;
    /* an untyped kind has no Attribute word: its payload may end before it */
    t.Attribute = IL_KindTable[IL_Kind(node)].typed ? (uint32_t)IL_Word(node, IL_WORD_ATTRIBUTE) : 0;
    t.TypeCode = (IL_Header(node) >> 10) & 0x1EFFF;
    return t;
}

void IL_SetNodeType(ILNode* node, uint32_t attribute, uint32_t type_code)
{
    if (IL_KindTable[IL_Kind(node)].typed)
        IL_SetWord(node, IL_WORD_ATTRIBUTE, attribute);
    const uint32_t keep = 0x3FFu | (1u << 22) | 0xF8000000u;
    const uint32_t bits = ((type_code & 0xFFFu) << 10) | (((type_code >> 13) & 0xFu) << 23);
    IL_SetHeader(node, (IL_Header(node) & keep) | bits);
}

BBlock* IL_GetBBlockOfNode(const ILNode* node)
{
    for (const ILNode* n = node; n; n = IL_ParentThroughLinks(n)) {
        const int32_t k = IL_Kind(n);
        if (k == IL_STMT_LIST || k == IL_LABEL_DEF_LIST || k == IL_LIL_STMT_LIST || k == IL_LIL_LABEL_DEF_LIST)
            return IL_WordPtr<BBlock>(n, IL_WORD_BBLOCK);
    }
    return nullptr;
}

BBlock* IL_BlockOfNodeMemo::of(const ILNode* node)
{
    BBlock* block = nullptr;
    path_.clear();
    for (const ILNode* n = node; n; n = IL_ParentThroughLinks(n)) {
        if (auto it = known_.find(n); it != known_.end()) {
            block = it->second;
            break;
        }
        const int32_t k = IL_Kind(n);
        if (k == IL_STMT_LIST || k == IL_LABEL_DEF_LIST || k == IL_LIL_STMT_LIST || k == IL_LIL_LABEL_DEF_LIST) {
            block = IL_WordPtr<BBlock>(n, IL_WORD_BBLOCK);
            break;
        }
        path_.push_back(n);
    }
    for (const ILNode* n : path_) known_.emplace(n, block);
    return block;
}

ILNode* IL_GetStmtHead(const ILNode* node)
{
    for (const ILNode* n = node; n; n = IL_ParentThroughLinks(n)) {
        const int32_t k = IL_Kind(n);
        if (k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD)
            return const_cast<ILNode*>(n);
    }
    return nullptr;
}

ILNode* IL_NextStmt(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

ILNode* IL_PrevStmt(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    ILNode* prev = head ? IL_PrevElement(head) : nullptr;
    return prev ? IL_Op(prev, 1) : nullptr;
}

FunctionRecord* IL_GetFunctionOfNode(const ILNode* node)
{
    BBlock* b = IL_GetBBlockOfNode(node);
    if (!b)
        return nullptr;
    if (b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI)
        node_error(__LINE__, "BBlockの種別がENTRYである。");
    return b->Func;
}

void IL_SaveNodeState(IL_NodeState* r)
{
    r->temp_counter = IL_TempCounter;
    r->static_init_tree_section = IL_StaticInitTreeMemSection;
    r->tree_section = IL_TreeMemSection;
    r->link_free_list = IL_LinkNodeFreeList;
    for (int i = 0; i < IL_SIZE_CLASS_COUNT; ++i)
        r->free_lists[i] = IL_NodeFreeLists[i];
}

void IL_RestoreNodeState(const IL_NodeState* r)
{
    IL_TempCounter = r->temp_counter;
    IL_StaticInitTreeMemSection = r->static_init_tree_section;
    IL_TreeMemSection = r->tree_section;
    IL_LinkNodeFreeList = r->link_free_list;
    for (int i = 0; i < IL_SIZE_CLASS_COUNT; ++i)
        IL_NodeFreeLists[i] = r->free_lists[i];
}

void IL_ResetTempCounter(void) { IL_TempCounter = 1; }

void IL_ClearNodeFreeLists(void)
{
    for (void*& l : IL_NodeFreeLists)
        l = nullptr;
    IL_LinkNodeFreeList = nullptr;
}
