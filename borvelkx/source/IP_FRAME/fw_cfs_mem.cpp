/*
 * Control-flow structures: handles, tables and records, edges, deletion,
 * opening, closing, freeing and detaching, the serial numbering and the print
 * routines of the records.
 */
#include <cstring>
#include <initializer_list>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_cfs.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

const char* const kMem = "IP_FRAME/fw_cfs_mem";
const char* const kOpen = "IP_FRAME/fw_cfs_open";
const char* const kInfo = "IP_FRAME/fw_cfs_info_mgr";
const char* const kUtil = "IP_FRAME/fw_cfs_util";

// Creation numbers run on across all tables. A recycled record keeps the number it was first
// given, so two node records never share one; that matters because the number is the hash key of a
// node without a block.
int32_t node_counter;
int32_t list_counter;
int32_t loop_counter;
CFSInfo* free_handles;
CFSTable* open_tables;

/* The hash key of a node: its block, or its creation number without one. */
uintptr_t node_key(const CFS_NODE* n)
{
    // The key is computed again when a node is taken out of its hash table, so the block in its
    // part must not change while it is entered there.
    const BBlock* b = n->part ? n->part->block : n->block;
    return b ? (uintptr_t)b : (uintptr_t)n->creation_no;
}
bool node_compare(const void* key, const void* o) { return *static_cast<const uintptr_t*>(key) == node_key(static_cast<const CFS_NODE*>(o)); }
void* node_next(const void* o) { return static_cast<const CFS_NODE*>(o)->hash_next; }
void node_set_next(void* o, void* n) { static_cast<CFS_NODE*>(o)->hash_next = static_cast<CFS_NODE*>(n); }
bool loop_compare(const void* key, const void* o) { return *static_cast<void* const*>(key) == static_cast<const CFS_LOOPINFO*>(o)->loop; }
void* loop_next(const void* o) { return static_cast<const CFS_LOOPINFO*>(o)->hash_next; }
void loop_set_next(void* o, void* n) { static_cast<CFS_LOOPINFO*>(o)->hash_next = n; }
uint32_t hash_pointer(const void* key, const FW_HASHTABLE* t)
{
    // The shift by 3 drops the low bits, which are equal in pointers aligned to 8 bytes, and the
    // second shift mixes in higher ones. With 64 buckets the key 4096 gives 512 xor 2, that is
    // 514, and lands in bucket 2.
    const uintptr_t v = *static_cast<const uintptr_t*>(key);
    return (uint32_t)((v >> 3) ^ (v >> 11)) % t->size;
}

// Nodes, list entries and loop records live in the descriptor's section, or in the common call
// graph section when there is no descriptor. Parts and statement records live in
// nodeWorkMemSection instead and can go earlier.
MemSection* desc_section(const CFSTable* t) { return t->desc ? t->desc->memsection : FW_COMMON_PART.callgraph_mem_section; }

void delete_list_entry(CFS_NODELIST* e);

/* Takes an entry off its list of node n (the succ or the pred list). */
void unlink_from(CFS_NODE* n, CFS_NODELIST* e)
{
    // The caller need not say which list holds the entry: succ is searched first, then pred.
    // Walking by the address of the link lets the first entry be removed like the others. An entry
    // on neither list is an error.
    for (CFS_NODELIST** lists[2] = {&n->succ, &n->pred}; CFS_NODELIST** head : lists)
        for (CFS_NODELIST** p = head; *p; p = &(*p)->next)
            if (*p == e) {
                *p = e->next;
                e->next = nullptr;
                return;
            }
    LogicalError(kUtil, __LINE__, 1, "!Not Detached...", nullptr);
}

void free_list_entry(CFS_NODELIST* e)
{
    // The print routine, the creation number and the table outlive the clearing, the rest is
    // zeroed, including the deleted mark. The entry must be off its node's list by now, since its
    // next link is lost.
    const FW_PrintProc print = e->print;
    const int32_t no = e->creation_no;
    CFSTable* t = e->table;
    std::memset(e, 0, sizeof *e);
    e->print = print;
    e->creation_no = no;
    e->table = t;
    e->free_next = t->free_lists;
    t->free_lists = e;
}

void delete_list_entry(CFS_NODELIST* e)
{
    // The mark is set before the nodes are deleted, because deleting a node can lead back to this
    // entry. Nodes still referred to by the entry are deleted with it, so a caller that wants to
    // keep a neighbour clears the pointer first.
    if (e->deleted)
        return;
    e->deleted = 1;
    if (e->CFSNode)
        FW_CFS_Delete_Node(e->CFSNode);
    if (e->HeadCFSNode)
        FW_CFS_Delete_Node(e->HeadCFSNode);
    free_list_entry(e);
}

CFS_NODELIST* find_succ(const CFS_NODE* pred, const CFS_NODE* succ)
{
    for (CFS_NODELIST* e = pred->succ; e; e = e->next)
        if (e->CFSNode == succ)
            return e;
    return nullptr;
}
CFS_NODELIST* find_pred(const CFS_NODE* succ, const CFS_NODE* pred)
{
    for (CFS_NODELIST* e = succ->pred; e; e = e->next)
        if (e->CFSNode == pred)
            return e;
    return nullptr;
}

void append_list(CFS_NODELIST** head, CFS_NODELIST* e)
{
    // Entries go to the end, so neighbours stay in the order in which they were connected.
    // FW_CFS_Number follows that order, which makes the serial numbers depend on it.
    while (*head)
        head = &(*head)->next;
    *head = e;
}

/* ---- numbering ---- */

struct Counters {
    // The last number given out in each series. They start at 0 and are raised before use, so
    // valid numbers begin at 1 and 0 means not numbered yet.
    int32_t nodes, marked, lists, between, stmts;
};

void check_serial(int32_t v, int32_t limit)
{
    // The limit is the number of records created, for which FW_CFS_Alloc_Tables has made room, so
    // the check comes before the number is used as an index.
    if (v < 1 || v > limit)
        LogicalError(kUtil, __LINE__, 1, "XXX", nullptr);
}

// Numbers everything reachable from n, depth first. A node gets its number before its successors
// are visited, and a nonzero number ends the visit, so cycles and shared nodes do no harm. The
// block is copied into the node itself, where it can still be read when the part is gone.
void number_node(CFSTable* t, CFS_NODE* n, Counters& c)
{
    while (n && !n->serial_no) {
        n->serial_no = ++c.nodes;
        n->block = FW_CFS_Node_BBlock(n);
        check_serial(n->serial_no, t->created_nodes);
        t->node_table[n->serial_no] = n;
        if (n->flags & CFSN_MARKED) {
            n->marked_no = ++c.marked;
            check_serial(n->marked_no, t->created_nodes);
            t->marked_table[n->marked_no] = n;
        }
        for (CFS_NODELIST* e = n->succ; e; e = e->next) {
            if (e->fixed)
                continue;
            if (e->node_succ && (e->node_succ->flags & CFSN_MARKED) && !e->between_no) {
                e->between_no = ++c.between;
                check_serial(e->between_no, t->created_lists);
                t->between_table[e->between_no] = e;
                // Both entries of an edge are numbered, one after the other: the first edge met
                // takes 1 for the successor entry and 2 for its twin on the other node.
                if (e->opposite) {
                    e->opposite->between_no = ++c.between;
                    check_serial(e->opposite->between_no, t->created_lists);
                    t->between_table[e->opposite->between_no] = e->opposite;
                }
            }
            if (!e->serial_no) {
                e->serial_no = ++c.lists;
                check_serial(e->serial_no, t->created_lists);
                t->list_table[e->serial_no] = e;
            }
            if (e->opposite && !e->opposite->serial_no) {
                e->opposite->serial_no = ++c.lists;
                check_serial(e->opposite->serial_no, t->created_lists);
                t->list_table[e->opposite->serial_no] = e->opposite;
            }
            number_node(t, e->CFSNode, c);
            number_node(t, e->HeadCFSNode, c);
        }
        if (n->part)
            for (CFS_STMTLIST* s = n->part->first_stmt; s; s = s->next)
                if (!s->serial_no) {
                    s->serial_no = ++c.stmts;
                    check_serial(s->serial_no, t->created_stmts);
                    t->stmt_table[s->serial_no] = s;
                }
        if (n->type != CFS_LOOP)
            return;
        // The body of a loop comes after everything reached through the loop node's own
        // successors. The entry starts the body; the header is then taken by the loop above
        // instead of a further call, and is passed over if the body has already reached it.
        number_node(t, n->loop_entry, c);
        n = n->loop_header;
    }
}

// Indexed by the node type, so the order has to follow the type constants. CFS_CONTROL does not
// get its text from here: FW_CFS_TypeName tells merge from fork by a flag.
const char* const kTypeNames[CFS_NODE_TYPES] = {
    "VIRTUAL_ENTRY", "VIRTUAL_EXIT", "ENTRY", "CALL", "LOOP", "LOOP_VIRTUAL_ENTRY", "LOOP_VIRTUAL_EXIT", "CONTROL",
    "ENTIRE_BB", "BB_HEAD", "BB_TAIL", "BB_PART", "PROLOG", "EPILOG", "LOOP_HEADER"};

// Indexed by the statement type; FW_CFS_Print_StmtList checks the range against the four entries
// before it reads one.
const char* const kStmtNames[4] = {"SIDE_EFFECT", "USE_POINT", "DEF_POINT", "NON_CALL"};

int32_t block_no(const BBlock* b) { return b ? b->Number : 0; }

void print_neighbours(FILE* f, const char* title, const CFS_NODELIST* list)
{
    // An empty list prints nothing at all, not even the title. An entry without a node prints
    // zeros.
    if (!list)
        return;
    std::fprintf(f, ":%s<", title);
    for (const CFS_NODELIST* e = list; e; e = e->next) {
        const CFS_NODE* m = e->CFSNode;
        std::fprintf(f, "<%lx#%d@%d,BB%d>", (unsigned long)(uintptr_t)m, m ? m->creation_no : 0, m ? m->serial_no : 0,
                     m ? block_no(FW_CFS_Node_BBlock(m)) : 0);
    }
    std::fputs(">", f);
}

} // namespace

/* ---- handles and tables ---- */

CFSInfo* FW_New_CFSInfo(void)
{
    CFSInfo* h = free_handles;
    if (h)
        free_handles = h->free_next;
    else
        h = static_cast<CFSInfo*>(AllocMemZero(FW_COMMON_PART.callgraph_mem_section, (int32_t)sizeof(CFSInfo)));
    // Needed for a reused handle: it still carries the closed bit and the free list link that
    // FW_Release_CFSInfo left in it.
    std::memset(h, 0, sizeof *h);
    return h;
}

void FW_Release_CFSInfo(CFSInfo* cfs)
{
    std::memset(cfs, 0, sizeof *cfs);
    /* a released handle counts as closed: closing it again does nothing */
    cfs->state = 1u;
    cfs->free_next = free_handles;
    free_handles = cfs;
}

CFSTable* FW_Create_CFSTable(CFSInfo* cfs, IPAnalyzeInfo* desc)
{
    MemSection* s = desc ? desc->memsection : FW_COMMON_PART.callgraph_mem_section;
    // The table and the handle point at each other, and the descriptor, if given, points at the
    // table; FW_Get_CFS_Of_IPAnalyzeInfo goes back along that path.
    auto* t = static_cast<CFSTable*>(AllocMemZero(s, (int32_t)sizeof(CFSTable)));
    t->handle = cfs;
    t->desc = desc;
    cfs->table = t;
    if (desc)
        desc->cfs_table = t;
    t->node_hash = FW_CreateHashTable(s, 64, node_compare, node_next, node_set_next, hash_pointer);
    // A loop node and the block node of its header have the same block as key, so they need
    // separate tables, each with the same key routines.
    t->loop_node_hash = FW_CreateHashTable(s, 64, node_compare, node_next, node_set_next, hash_pointer);
    t->loop_info_hash = FW_CreateHashTable(s, 64, loop_compare, loop_next, loop_set_next, hash_pointer);
    // Parts, statement records and the statement table get a section of their own, which
    // FW_Free_CFS can delete in one go while nodes and edges remain.
    CreateMemSection(&t->nodeWorkMemSection, "&cfs_table->nodeWorkMemSection");
    t->next = open_tables;
    if (open_tables)
        open_tables->prev = t;
    open_tables = t;
    return t;
}

void FW_Unlink_CFSTable(CFSTable* t)
{
    // The list is searched before any link is changed, so a table that is not open is reported
    // instead of damaging the neighbours.
    CFSTable* p = open_tables;
    while (p && p != t)
        p = p->next;
    if (!p)
        LogicalError(kInfo, __LINE__, 1, "CFSテーブルがない", nullptr);
    if (t->prev)
        t->prev->next = t->next;
    else
        open_tables = t->next;
    if (t->next)
        t->next->prev = t->prev;
    t->prev = t->next = nullptr;
}

// Sizes the tables by the creation counts, which also count recycled records and so are upper
// bounds for the serial numbers. With 10 nodes created there are 12 slots, of which 1 to 10 may be
// used. It has to run after the structure is built and before FW_CFS_Number fills the tables.
void FW_CFS_Alloc_Tables(CFSTable* t)
{
    MemSection* s = desc_section(t);
    t->node_table = static_cast<CFS_NODE**>(AllocSectionMemArrayZero(s, t->created_nodes + 2, (int32_t)sizeof(void*)));
    t->marked_table = static_cast<CFS_NODE**>(AllocSectionMemArrayZero(s, t->created_nodes + 2, (int32_t)sizeof(void*)));
    t->list_table = static_cast<CFS_NODELIST**>(AllocSectionMemArrayZero(s, t->created_lists + 2, (int32_t)sizeof(void*)));
    t->between_table = static_cast<CFS_NODELIST**>(AllocSectionMemArrayZero(s, t->created_lists + 2, (int32_t)sizeof(void*)));
    t->loop_table = static_cast<CFS_LOOPINFO**>(AllocSectionMemArrayZero(s, t->created_loops + 2, (int32_t)sizeof(void*)));
    t->loop_dfn_table = static_cast<CFS_LOOPINFO**>(AllocSectionMemArrayZero(s, t->created_loops + 2, (int32_t)sizeof(void*)));
    t->marked_loop_table =
        static_cast<CFS_LOOPINFO**>(AllocSectionMemArrayZero(s, t->created_loops + 2, (int32_t)sizeof(void*)));
    // The statement table lies in the same section as the statement records and disappears with
    // them.
    if (t->nodeWorkMemSection)
        t->stmt_table = static_cast<CFS_STMTLIST**>(
            AllocSectionMemArrayZero(t->nodeWorkMemSection, t->created_stmts + 2, (int32_t)sizeof(void*)));
}

void FW_CFS_Release(IPAnalyzeInfo* d)
{
    CFSInfo* cfs = FW_Get_CFS_Of_IPAnalyzeInfo(d);
    if (!cfs)
        return;
    // The handle goes last, since releasing it zeroes the table pointer the two calls before it
    // need.
    FW_Free_CFS(cfs);
    FW_Unlink_CFSTable(cfs->table);
    d->cfs_table = nullptr;
    FW_Release_CFSInfo(cfs);
}

void FW_Reset_CFS(void)
{
    // Only the list heads are dropped; no memory is given back here.
    open_tables = nullptr;
    free_handles = nullptr;
}

/* ---- records ---- */

CFS_NODE* FW_CFS_New_Bare_Node(CFSTable* t)
{
    // Makes a node without a part, hence neither hashed nor on the node chain. The creation count
    // goes up for a recycled node too, so that it stays a bound for the serial numbers.
    CFS_NODE* n = t->free_nodes;
    if (n) {
        t->free_nodes = n->free_next;
        const int32_t no = n->creation_no;
        std::memset(n, 0, sizeof *n);
        n->creation_no = no;
    } else {
        n = static_cast<CFS_NODE*>(AllocMemZero(desc_section(t), (int32_t)sizeof(CFS_NODE)));
        n->creation_no = ++node_counter;
    }
    n->print = FW_CFS_Print_Node_Detail;
    n->type = CFS_ENTIRE_BBLOCK;
    ++t->created_nodes;
    return n;
}

CFS_NODE* FW_CFS_New_Node(BBlock* block, CFSInfo* cfs)
{
    CFSTable* t = cfs->table;
    CFS_NODE* n = FW_CFS_New_Bare_Node(t);
    // The part has to be in place before the key is taken, since node_key reads the block from it.
    // New nodes go to the front of the chain, which is how nodes that no edge reaches can still be
    // found.
    n->part = static_cast<CFS_NODE_PART*>(AllocMemZero(t->nodeWorkMemSection, (int32_t)sizeof(CFS_NODE_PART)));
    n->part->block = block;
    n->part->cfs = cfs;
    const uintptr_t key = node_key(n);
    FW_SetHashTable(&key, n, t->node_hash);
    n->part->chain_next = t->node_chain;
    if (t->node_chain && t->node_chain->part)
        t->node_chain->part->chain_prev = n;
    t->node_chain = n;
    return n;
}

// Makes one side of an edge only. FW_CFS_Connect calls it twice and ties the two entries together.
CFS_NODELIST* FW_CFS_New_NodeList(CFS_NODE* node, CFSTable* t)
{
    CFS_NODELIST* e = t->free_lists;
    if (e) {
        t->free_lists = e->free_next;
        const int32_t no = e->creation_no;
        std::memset(e, 0, sizeof *e);
        e->creation_no = no;
    } else {
        e = static_cast<CFS_NODELIST*>(AllocMemZero(desc_section(t), (int32_t)sizeof(CFS_NODELIST)));
        e->creation_no = ++list_counter;
    }
    e->print = FW_CFS_Print_NodeList;
    e->CFSNode = node;
    e->table = t;
    ++t->created_lists;
    return e;
}

CFS_STMTLIST* FW_CFS_New_StmtList(ILNode* il, CFSInfo* cfs)
{
    CFSTable* t = cfs->table;
    CFS_STMTLIST* s = t->free_stmts;
    if (s) {
        // Free statement records are linked through next, the same field FW_CFS_Delete_Node uses
        // when it hands them back.
        t->free_stmts = s->next;
        std::memset(s, 0, sizeof *s);
    } else {
        s = static_cast<CFS_STMTLIST*>(AllocMemZero(t->nodeWorkMemSection, (int32_t)sizeof(CFS_STMTLIST)));
    }
    s->print = FW_CFS_Print_StmtList;
    s->il = il;
    s->type = SIDE_EFFECT;
    s->cfs = cfs;
    // Only a statement head carries a number; for other trees stmt_no stays 0.
    if (il && IL_Kind(il) == IL_STMT_HEAD)
        s->stmt_no = IL_Word32(il, IL_WORD_STMT_NO);
    ++t->created_stmts;
    return s;
}

CFS_LOOPINFO* FW_CFS_New_LoopInfo(void* loop, int32_t loop_no, CFSTable* t)
{
    CFS_LOOPINFO* l = t->free_loops;
    if (l) {
        t->free_loops = l->free_next;
        const int32_t no = l->creation_no;
        std::memset(l, 0, sizeof *l);
        l->creation_no = no;
    } else {
        l = static_cast<CFS_LOOPINFO*>(AllocMemZero(desc_section(t), (int32_t)sizeof(CFS_LOOPINFO)));
        l->creation_no = ++loop_counter;
    }
    l->print = FW_CFS_Print_LoopInfo;
    l->loop = loop;
    l->No = loop_no;
    l->table = t;
    // The hash key is read from the record itself, so the loop must be stored in it first. A
    // record without a loop is counted but cannot be found by lookup.
    if (loop)
        FW_SetHashTable(&l->loop, l, t->loop_info_hash);
    ++t->created_loops;
    return l;
}

// Adds the edge as two entries that are each other's opposite: the one on pred's succ list names
// succ, the one on succ's pred list names pred. An edge that is already there is returned
// unchanged, so between two nodes there is at most one edge and connecting twice is harmless.
CFS_NODELIST* FW_CFS_Connect(CFS_NODE* pred, CFS_NODE* succ)
{
    if (!pred)
        LogicalError(kMem, __LINE__, 1, "!pred_node is NULL...", nullptr);
    if (!succ)
        LogicalError(kMem, __LINE__, 1, "!succ_node is NULL...", nullptr);
    if (CFS_NODELIST* e = find_succ(pred, succ))
        return e;
    // The table is taken from whichever node has a part that leads to one, the predecessor first.
    // Two nodes without parts cannot be connected here.
    CFSTable* t = pred->part && pred->part->cfs ? pred->part->cfs->table : nullptr;
    if (!t && succ->part && succ->part->cfs)
        t = succ->part->cfs->table;
    if (!t)
        LogicalError(kMem, __LINE__, 1, "!pred_node is NULL...", nullptr);
    CFS_NODELIST* s = FW_CFS_New_NodeList(succ, t);
    CFS_NODELIST* p = FW_CFS_New_NodeList(pred, t);
    s->node_pred = p->node_pred = pred;
    s->node_succ = p->node_succ = succ;
    s->opposite = p;
    p->opposite = s;
    append_list(&pred->succ, s);
    append_list(&succ->pred, p);
    return s;
}

// A fixed edge is a helper that FW_CFS_Number does not follow. If the two nodes were connected
// before, the existing edge becomes fixed, on both sides.
CFS_NODELIST* FW_CFS_Connect_Fixed(CFS_NODE* pred, CFS_NODE* succ)
{
    CFS_NODELIST* e = FW_CFS_Connect(pred, succ);
    e->fixed = 1;
    if (e->opposite)
        e->opposite->fixed = 1;
    return e;
}

// Removes both entries of the edge and recycles them. If there is no such edge nothing happens, so
// callers need not test first. Pointers to the entries, and loops that would still read their next
// link, are invalid afterwards.
void FW_CFS_Disconnect(CFS_NODE* pred, CFS_NODE* succ)
{
    if (CFS_NODELIST* e = find_succ(pred, succ)) {
        unlink_from(pred, e);
        e->CFSNode = e->HeadCFSNode = e->TailCFSNode = e->node_pred = e->node_succ = nullptr;
        free_list_entry(e);
    }
    if (CFS_NODELIST* e = find_pred(succ, pred)) {
        unlink_from(succ, e);
        e->CFSNode = e->HeadCFSNode = e->TailCFSNode = e->node_pred = e->node_succ = nullptr;
        free_list_entry(e);
    }
}

// Takes a single entry off the list given and recycles it. Unlike FW_CFS_Disconnect it does not
// touch the twin on the other node.
void FW_CFS_Unlink_NodeList(CFS_NODELIST* e, CFS_NODELIST** list)
{
    if (!e || !list)
        return;
    for (CFS_NODELIST** p = list; *p; p = &(*p)->next)
        if (*p == e) {
            *p = e->next;
            break;
        }
    e->next = nullptr;
    e->CFSNode = e->HeadCFSNode = e->TailCFSNode = e->node_pred = e->node_succ = nullptr;
    free_list_entry(e);
}

void FW_CFS_Append_Stmt(CFS_NODE* n, CFS_STMTLIST* s)
{
    s->node = n;
    // The last statement is at hand in the part, so adding to the end needs no walk. The node must
    // have a part.
    s->prev = n->part->last_stmt;
    s->next = nullptr;
    if (n->part->last_stmt)
        n->part->last_stmt->next = s;
    else
        n->part->first_stmt = s;
    n->part->last_stmt = s;
}

// For the header of a built loop this finds the block node inside the body; the loop node is found
// by FW_CFS_Find_LoopNode.
CFS_NODE* FW_CFS_Find_Node_By_BBlock(const BBlock* block, const CFSInfo* cfs)
{
    const uintptr_t key = (uintptr_t)block;
    return static_cast<CFS_NODE*>(FW_GetHashTable(&key, cfs->table->node_hash));
}

BBlock* FW_CFS_Node_BBlock(const CFS_NODE* n)
{
    // Without a part the block stored by the numbering is used. With one, the node's own block
    // comes before ref_block, which the loop entry, exit and other nodes without a block carry.
    if (!n->part)
        return n->block;
    return n->part->block ? n->part->block : n->part->ref_block;
}

void FW_CFS_Delete_Node(CFS_NODE* n)
{
    if (!n || n->deleted)
        return;
    // Set before anything else is deleted, because the deletions below can come back to this node.
    // The mark stays until the record is reused.
    n->deleted = 1;
    CFSTable* t = n->part && n->part->cfs ? n->part->cfs->table : nullptr;
    if (n->type == CFS_LOOP) {
        FW_CFS_Delete_Node(n->loop_header);
        FW_CFS_Delete_Node(n->loop_entry);
        FW_CFS_Delete_Node(n->loop_exit);
        if (t) {
            // A loop node sits in loop_node_hash, not in node_hash, so the type decides which
            // table it is taken from; other nodes are handled further down.
            const uintptr_t key = node_key(n);
            FW_UnsetHashTable(&key, n, t->loop_node_hash);
        }
    }
    if (n->part && t) {
        for (CFS_STMTLIST* s = n->part->first_stmt; s;) {
            CFS_STMTLIST* next = s->next;
            s->next = t->free_stmts;
            t->free_stmts = s;
            s = next;
        }
        n->part->first_stmt = n->part->last_stmt = nullptr;
    }
    for (CFS_NODELIST** head : {&n->succ, &n->pred}) {
        int count = 0;
        // Counts before anything is taken apart: a list of 51 entries passes, a list of 52 is
        // reported as an error.
        for (CFS_NODELIST* e = *head; e; e = e->next)
            if (++count > 51)
                LogicalError(kMem, __LINE__, 1, "ddd", nullptr);
        for (CFS_NODELIST* e = *head; e;) {
            CFS_NODELIST* next = e->next;
            /* the twin on the other node goes too */
            if (CFS_NODELIST* o = e->opposite) {
                CFS_NODE* other = e->CFSNode;
                // A neighbour that is itself being deleted is left out of the unlinking; its twin
                // entry is recycled all the same.
                if (other && !other->deleted)
                    unlink_from(other, o);
                o->CFSNode = o->HeadCFSNode = nullptr;
                free_list_entry(o);
            }
            // With the pointer cleared, delete_list_entry recycles the entry without deleting the
            // neighbour, which stays in the structure.
            e->CFSNode = nullptr;
            delete_list_entry(e);
            e = next;
        }
        *head = nullptr;
    }
    if (t) {
        if (n->type != CFS_LOOP) {
            const uintptr_t key = node_key(n);
            FW_UnsetHashTable(&key, n, t->node_hash);
        }
        // A table was only found through the part, so the part exists here. The node is taken out
        // of the chain from both sides, and the chain's head moves on if this was the first node.
        CFS_NODE* prev = n->part->chain_prev;
        CFS_NODE* next = n->part->chain_next;
        if (prev && prev->part)
            prev->part->chain_next = next;
        else if (t->node_chain == n)
            t->node_chain = next;
        if (next && next->part)
            next->part->chain_prev = prev;
        n->free_next = t->free_nodes;
        t->free_nodes = n;
    }
}

/* ---- opening and closing ---- */

CFSInfo* FW_Create_CFS_For_CGNode(CG_Node* cg_node, int32_t kind, int32_t summarize, int32_t persistent)
{
    // Only a function with a definition has a structure; for others the caller gets null.
    if (!(cg_node->flags & CGN_DEF))
        return nullptr;
    if (cg_node->flags & CGN_ENTRY)
        LogicalError(kOpen, __LINE__, 1, "エントリはサポートしていない...", nullptr);
    // An existing file for this node and kind means the descriptor is opened for reading,
    // otherwise for writing. The three routines passed along write, read and release the structure
    // on the descriptor's behalf.
    const int32_t mode = FW_Exist_IPAnalyzeInfo_File(cg_node, kind) ? IPA_READ : IPA_WRITE;
    IPAnalyzeInfo* d =
        FW_Open_IPAnalyzeInfo(cg_node, kind, mode, FW_CFS_Write_Archive, FW_CFS_Read_Archive, FW_CFS_Release);
    // The descriptor may still hold a structure from an earlier call. That is accepted only when
    // this call asks for a persistent one with the same summarize setting.
    if (CFSInfo* old = FW_Get_CFS_Of_IPAnalyzeInfo(d)) {
        if (!persistent)
            LogicalError(kOpen, __LINE__, 1, "CFSが破棄されていない", nullptr);
        if (old->IsSummarize != summarize)
            LogicalError(kOpen, __LINE__, 1, "以前のCFSと要約の指定が異なる", nullptr);
        // Bit 0 is the closed mark. Clearing it opens the structure again, without which the next
        // FW_Close_CFS would return at once.
        old->state &= ~1u;
        old->persistent = persistent;
        if (FW_COMMON_PART.dump_cfs)
            FW_CFS_Dump(old);
        return old;
    }
    CFSInfo* h = FW_New_CFSInfo();
    h->kind = kind;
    h->persistent = persistent;
    h->IsSummarize = summarize;
    // The table comes before the build, since making nodes, edges and loops goes through
    // cfs->table.
    FW_Create_CFSTable(h, d);
    FW_Build_CFS(cg_node, h);
    if (FW_COMMON_PART.dump_cfs)
        FW_CFS_Dump(h);
    return h;
}

void FW_Close_CFS(CFSInfo* cfs)
{
    if (!cfs || (cfs->state & 1u))
        return;
    cfs->state |= 1u;
    // Both values are read before the descriptor is closed, because a released handle is zeroed.
    IPAnalyzeInfo* d = cfs->table->desc;
    const int32_t persistent = cfs->persistent;
    if (d)
        FW_Close_IPAnalyzeInfo(d);
    // A persistent structure keeps its handle, table and memory; only the closed mark tells that
    // it is not in use, and a later FW_Create_CFS_For_CGNode can take it up again.
    if (persistent)
        return;
    /* a descriptor written on its close has already let go of the structure */
    if (!d || FW_Get_CFS_Of_IPAnalyzeInfo(d) == cfs) {
        FW_Free_CFS(cfs);
        FW_Unlink_CFSTable(cfs->table);
        if (d)
            d->cfs_table = nullptr;
    }
    FW_Release_CFSInfo(cfs);
    if (d)
        FW_Discard_IPAnalyzeInfo(d);
}

// Gives up the parts and statements while nodes, edges and loop records stay. Pointers into the
// section are cleared first, so that nothing refers to memory that has gone. A second call finds
// no section and returns.
void FW_Free_CFS(CFSInfo* cfs)
{
    CFSTable* t = cfs->table;
    if (!t->nodeWorkMemSection)
        return;
    // After the numbering the nodes are reached through the table. Before it the count is 0, and
    // the chain below does the work.
    if (t->node_table)
        for (int32_t i = 1; i <= t->Number_Of_CFSNodes; ++i)
            if (t->node_table[i])
                t->node_table[i]->part = nullptr;
    for (CFS_NODE* n = t->node_chain; n;) {
        CFS_NODE* next = n->part ? n->part->chain_next : nullptr;
        n->part = nullptr;
        n = next;
    }
    t->node_chain = nullptr;
    t->stmt_table = nullptr;
    t->free_stmts = nullptr;
    t->Number_Of_CFSStmtLists = 0;
    t->created_stmts = 0;
    DeleteMemSection(t->nodeWorkMemSection);
    t->nodeWorkMemSection = nullptr;
}

// Cuts the links to the IL, the blocks and the loop tree, so that what remains does not depend on
// them. It relies on the numbering: an empty slot between 1 and the node count is an error. The
// detached mark makes a second call do nothing.
void FW_Detach_CFS(CFSTable* t)
{
    if (t->detached)
        return;
    t->detached = 1;
    for (int32_t i = 1; i <= t->Number_Of_CFSNodes; ++i) {
        CFS_NODE* n = t->node_table ? t->node_table[i] : nullptr;
        if (!n)
            LogicalError(kInfo, __LINE__, 1, "CFSノードがない", nullptr);
        if (n->type == CFS_CALL)
            n->dummy_ref = nullptr;
        n->block = nullptr;
        if (n->part)
            for (CFS_STMTLIST* s = n->part->first_stmt; s; s = s->next) {
                s->il = s->assignee = s->call = nullptr;
                s->stmt_subst = nullptr;
            }
    }
    for (CFS_LOOPINFO* l = t->first_loop; l; l = l->chain_next) {
        // Taken out of the hash first, because the loop pointer about to be cleared is the key.
        if (l->loop)
            FW_UnsetHashTable(&l->loop, l, t->loop_info_hash);
        l->loop = nullptr;
    }
}

void FW_Detach_CFS_Of_CGNode(CG_Node* cg_node)
{
    // The whole list is gone through, as one call graph node can have several open tables, one for
    // each kind.
    for (CFSTable* t = open_tables; t; t = t->next)
        if (t->desc && t->desc->node == cg_node)
            FW_Detach_CFS(t);
}

int32_t FW_CFS_Number_Of_CFSNodes(const CFSInfo* c) { return c->table->Number_Of_CFSNodes; }
int32_t FW_CFS_Number_Of_Marked_CFSNodes(const CFSInfo* c) { return c->table->Number_Of_Marked_CFSNodes; }
int32_t FW_CFS_Number_Of_CFSNodeLists(const CFSInfo* c) { return c->table->Number_Of_CFSNodeLists; }
int32_t FW_CFS_Number_Of_CFSNodeLists_Between_Marked_CFSNodes(const CFSInfo* c)
{
    return c->table->Number_Of_CFSNodeLists_Between_Marked_CFSNodes;
}
int32_t FW_CFS_Number_Of_CFSLoopInfos(const CFSInfo* c) { return c->table->Number_Of_CFSLoopInfos; }
int32_t FW_CFS_Number_Of_Marked_CFSLoopNodes(const CFSInfo* c) { return c->table->Number_Of_Marked_CFSLoopNodes; }
// Serial numbers start at 1 and end at Number_Of_CFSNodes. There is no range check, and the table
// has to be allocated and numbered first.
CFS_NODE* FW_CFS_Get_CFSNode(int32_t serial, const CFSInfo* c) { return c->table->node_table[serial]; }
CFSInfo* FW_Get_CFS_Of_IPAnalyzeInfo(const IPAnalyzeInfo* d)
{
    return d && d->cfs_table ? static_cast<CFSTable*>(d->cfs_table)->handle : nullptr;
}

/* ---- numbering ---- */

void FW_CFS_Number(CFSInfo* cfs)
{
    // Gives serial numbers to all that can be reached, stores the totals and deletes what was not
    // reached. FW_CFS_Alloc_Tables must have run before. The steps depend on each other: entry
    // first, then the helper edges, then the loops, and the clean-up last.
    CFSTable* t = cfs->table;
    Counters c{};
    number_node(t, t->entry, c);
    if (t->exit)
        for (CFS_NODELIST* e = t->exit->pred; e;) {
            // The next link is saved because disconnecting recycles the entry. The fixed edges
            // have served their purpose and do not remain in the numbered structure.
            CFS_NODELIST* next = e->next;
            if (e->fixed)
                FW_CFS_Disconnect(e->CFSNode, t->exit);
            e = next;
        }
    // Loops that can be reached only by way of a fixed edge, or not at all, still get their
    // numbers here; those already numbered are passed over.
    for (CFS_LOOPINFO* l = t->first_loop; l; l = l->chain_next)
        number_node(t, l->node, c);
    t->Number_Of_CFSNodes = c.nodes;
    t->Number_Of_Marked_CFSNodes = c.marked;
    t->Number_Of_CFSNodeLists = c.lists;
    t->Number_Of_CFSNodeLists_Between_Marked_CFSNodes = c.between;
    t->Number_Of_CFSStmtLists = c.stmts;
    for (CFS_NODE* n = t->node_chain; n;) {
        CFS_NODE* next = n->part ? n->part->chain_next : nullptr;
        if (!n->serial_no) {
            // An unreached node may be deleted only if it holds no statements. One that does would
            // lose code, so the node, its loop and the order of the loop's body are printed before
            // the error is raised.
            if (n->part && n->part->first_stmt) {
                FW_CFS_Trace_Node(stdout, "#node_at=", n);
                FW_CFS_Trace_Node(stdout, "???node_loop=", n->loop_owner);
                if (n->loop_owner)
                    for (CFS_NODE* b = n->loop_owner->loop_entry; b; b = b->dfn_next)
                        FW_CFS_Trace_Node(stdout, "???nodeDFN=", b);
                LogicalError(kUtil, __LINE__, 1, "文があるのに参照されていない\n", nullptr);
            }
            std::fputs("#Delete node=", stdout);
            FW_CFS_Print_Node_Line(stdout, n);
            FW_CFS_Delete_Node(n);
        }
        n = next;
    }
}

/* ---- printing ---- */

const char* FW_CFS_TypeName(const CFS_NODE* n)
{
    // One node type serves both for branching and for joining; the flag tells them apart.
    if (n->type == CFS_CONTROL)
        return (n->flags & CFSN_MERGE) ? "CONTROL(merge)" : "CONTROL(fork)";
    return n->type >= 0 && n->type < CFS_NODE_TYPES ? kTypeNames[n->type] : "?";
}

void FW_CFS_Print_Node(FILE* f, const CFS_NODE* n)
{
    if (!n) {
        std::fputs("<NULL>", f);
        return;
    }
    const BBlock* b = FW_CFS_Node_BBlock(n);
    const char* kind = b ? FW_BBlockKindName(b) : "*";
    // A block of no special kind prints the same star as a node without a block; the number, 0
    // without a block, tells the two apart.
    if (std::strcmp(kind, "BBLOCK_OTHER") == 0)
        kind = "*";
    std::fprintf(f, "<CFS_NODE%s%s%lx%s%s%s(#%d)(@%d)(*%d):type(%s):BB(%d,%s):dfn(%d):cf_val(%d)>",
                 (n->flags & CFSN_MARKED) ? "*" : " ", (n->flags & CFSN_LOOP_HEADER) ? "<LoopHeader>" : "",
                 (unsigned long)(uintptr_t)n, (n->flags & CFSN_DUMMY_TAIL) ? "<DummyTail>" : "",
                 (n->flags & CFSN_DUMMY_FORK) ? "<DummyFork>" : "", (n->flags & CFSN_GENERATED) ? "<Generated>" : "",
                 n->creation_no, n->serial_no, n->marked_no, FW_CFS_TypeName(n), block_no(b), kind, n->dfn,
                 n->part ? n->part->cf_val : 0);
    print_neighbours(f, "pred", n->pred);
    print_neighbours(f, "succ", n->succ);
    if (n->dfn_prev)
        std::fprintf(f, ":prev_dfn<#%d@%d,BB%d>", n->dfn_prev->creation_no, n->dfn_prev->serial_no,
                     block_no(FW_CFS_Node_BBlock(n->dfn_prev)));
    if (n->dfn_next)
        std::fprintf(f, ":next_dfn<#%d@%d,BB%d>", n->dfn_next->creation_no, n->dfn_next->serial_no,
                     block_no(FW_CFS_Node_BBlock(n->dfn_next)));
}

void FW_CFS_Print_Node_Line(FILE* f, const CFS_NODE* n)
{
    FW_CFS_Print_Node(f, n);
    std::fputs("\n", f);
    std::fflush(f);
}

void FW_CFS_Print_Node_Detail(FILE* f, const void* record)
{
    const auto* n = static_cast<const CFS_NODE*>(record);
    FW_CFS_Print_Node(f, n);
    // The owner, like the other nodes named here, is printed in the plain form, which shows
    // neighbours as short tags. That keeps the output from running on through the graph.
    if (n->loop_owner) {
        std::fputs("\n\tLoopOwner:", f);
        FW_CFS_Print_Node(f, n->loop_owner);
    }
    if (n->part && n->part->first_stmt) {
        std::fputs("\n", f);
        for (const CFS_STMTLIST* s = n->part->first_stmt; s; s = s->next) {
            std::fputs("\tStmtList:", f);
            FW_Print_Record(f, s);
        }
    }
    if (n->type == CFS_CALL) {
        std::fputs("\n\tCallSite:", f);
        FW_Print_Record(f, n->callsite);
        if (n->dummy_ref)
            std::fprintf(f, "\tDummyRef:(%lx,%s)\n", (unsigned long)(uintptr_t)n->dummy_ref, IL_KindName(IL_Kind(n->dummy_ref)));
        else
            std::fputs("\tDummyRef:(0)\n", f);
    } else if (n->type == CFS_LOOP) {
        std::fputs("\n\tLoopInfo:", f);
        FW_Print_Record(f, n->loop_info);
        std::fputs("\tLoopHeader:", f);
        FW_CFS_Print_Node_Line(f, n->loop_header);
        std::fputs("\tLoopEntry:", f);
        FW_CFS_Print_Node_Line(f, n->loop_entry);
        std::fputs("\tLoopExit:", f);
        FW_CFS_Print_Node(f, n->loop_exit);
    } else if (n->type == CFS_ENTRY) {
        std::fputs("\n\tCGNode:", f);
        FW_Print_Record(f, n->cg_node);
    }
}

void FW_CFS_Print_NodeList(FILE* f, const void* record)
{
    const auto* e = static_cast<const CFS_NODELIST*>(record);
    std::fprintf(f, "#<CFS_NODELIST %8lx(#%d)(@%d)(*%d)", (unsigned long)(uintptr_t)e, e->creation_no, e->serial_no,
                 e->between_no);
    if (e->node_pred)
        std::fprintf(f, ":node_pred(%lx)", (unsigned long)(uintptr_t)e->node_pred);
    if (e->node_succ)
        std::fprintf(f, ":node_succ(%lx)", (unsigned long)(uintptr_t)e->node_succ);
    std::fputs(":CFSNode=", f);
    // The entry prints the node it names, while node_pred and node_succ give the direction of the
    // edge as addresses. The two twins of an edge agree in these and differ in CFSNode.
    FW_CFS_Print_Node(f, e->CFSNode);
    std::fprintf(f, ":Next(%lx)", (unsigned long)(uintptr_t)e->next);
    if (e->HeadCFSNode) {
        std::fputs(":HeadCFSNode=", f);
        FW_CFS_Print_Node_Line(f, e->HeadCFSNode);
    }
    if (e->TailCFSNode) {
        std::fputs(":TailCFSNode=", f);
        FW_CFS_Print_Node_Line(f, e->TailCFSNode);
    }
    std::fputs(">", f);
}

void FW_CFS_Print_StmtList(FILE* f, const void* record)
{
    const auto* s = static_cast<const CFS_STMTLIST*>(record);
    std::fprintf(f, "#<CFS_STMTLIST %8lx(#%d)(@%d):type(%s):node(%lx):next(%lx):prev(%lx):il(%s,%lx):stmt_no(%d)",
                 (unsigned long)(uintptr_t)s, s->creation_no, s->serial_no,
                 s->type >= 0 && s->type < 4 ? kStmtNames[s->type] : "?", (unsigned long)(uintptr_t)s->node,
                 (unsigned long)(uintptr_t)s->next, (unsigned long)(uintptr_t)s->prev,
                 s->il ? IL_KindName(IL_Kind(s->il)) : "NULL", (unsigned long)(uintptr_t)s->il, s->stmt_no);
    if (s->callsite)
        std::fprintf(f, ":callsite(%lx)", (unsigned long)(uintptr_t)s->callsite);
    if (s->assignee)
        std::fprintf(f, ":assignee(%lx)", (unsigned long)(uintptr_t)s->assignee);
    std::fputs(">", f);
}

void FW_CFS_Print_LoopInfo(FILE* f, const void* record)
{
    const auto* l = static_cast<const CFS_LOOPINFO*>(record);
    // The star repeats the mark of the loop node, so it appears only when the record is tied to a
    // node that has it.
    std::fprintf(f, "#<CFS_LOOPINFO%s(%lx)(#%d)(@%d)(*%d):No(%d):loop(%lx):parent(%lx):child(%lx):next(%lx):prev(%lx):dfn(%d)>",
                 l->node && (l->node->flags & CFSN_MARKED) ? "*" : "", (unsigned long)(uintptr_t)l, l->creation_no,
                 l->serial_no, l->marked_no, l->No, (unsigned long)(uintptr_t)l->loop, (unsigned long)(uintptr_t)l->parent,
                 (unsigned long)(uintptr_t)l->child, (unsigned long)(uintptr_t)l->next, (unsigned long)(uintptr_t)l->prev,
                 l->dfn);
}

/* ---- traced nodes ---- */

namespace {

void around_line(FILE* f, const CFS_NODE* n)
{
    if (!n) {
        std::fputs("<NULL>\n", f);
        return;
    }
    // Only one tag is shown, with the dummy tail before the dummy fork and the generated mark
    // last; FW_CFS_Print_Node shows all that apply.
    const char* extra = (n->flags & CFSN_DUMMY_TAIL)   ? "<DummyTail>"
                        : (n->flags & CFSN_DUMMY_FORK) ? "<DummyFork>"
                        : (n->flags & CFSN_GENERATED)  ? "<Generated>"
                                                       : "";
    const CFS_NODE* o = n->loop_owner;
    // Without an owner the block and depth print as 0. An outermost loop has depth 0 too, so the
    // owner's block number is the one to look at.
    std::fprintf(f, "<#%sCFS_NODE%s(%lx,@%d,#%d)%sType(%s)BB(%d)DFN(0x%x)Val(%d)Stmt(%lx)Owner(BB(%d)loopDepth(%d)>\n",
                 (n->flags & CFSN_VISITED) ? "!" : "", (n->flags & CFSN_MARKED) ? "*" : "",
                 (unsigned long)(uintptr_t)n, n->serial_no, n->creation_no, extra, FW_CFS_TypeName(n),
                 block_no(FW_CFS_Node_BBlock(n)), (unsigned)n->dfn, n->part ? n->part->cf_val : 0,
                 (unsigned long)(uintptr_t)(n->part ? n->part->first_stmt : nullptr), o ? block_no(FW_CFS_Node_BBlock(o)) : 0,
                 o && o->part ? o->part->loop_depth : 0);
}

} // namespace

// Each neighbour gets a line of its own without its neighbours in turn. The marked predecessor and
// successor come from the part and print as NULL when there is none.
void FW_CFS_Print_Node_Around(FILE* f, const CFS_NODE* n, int with_neighbours)
{
    around_line(f, n);
    if (n && with_neighbours) {
        int k = 0;
        for (const CFS_NODELIST* e = n->pred; e; e = e->next) {
            std::fprintf(f, "--Pred[%d]", ++k);
            around_line(f, e->CFSNode);
        }
        std::fputs("--PredMarked=", f);
        around_line(f, n->part ? n->part->marked_pred : nullptr);
        k = 0;
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            std::fprintf(f, "--Succ[%d]", ++k);
            around_line(f, e->CFSNode);
        }
        std::fputs("--SuccMarked=", f);
        around_line(f, n->part ? n->part->marked_succ : nullptr);
    }
    std::fflush(f);
}

void FW_CFS_Trace_Node(FILE* f, const char* title, const CFS_NODE* n)
{
    // The function's name is reached through the part, the handle and the descriptor, and stays
    // blank if one of them is absent, for example after FW_Free_CFS. A null node prints the title
    // followed by NULL.
    const CFSInfo* cfs = n && n->part ? n->part->cfs : nullptr;
    const CG_Node* cg = cfs && cfs->table->desc ? cfs->table->desc->node : nullptr;
    std::fprintf(f, "%s(CGNode:%s)", title, cg ? cg->name : "");
    if (!n) {
        std::fputs("<NULL>\n", f);
        return;
    }
    FW_CFS_Print_Node_Around(f, n, 1);
    if (!n->part || !n->part->first_stmt)
        return;
    std::fputs("##Mil--------\n", f);
    for (const CFS_STMTLIST* s = n->part->first_stmt; s; s = s->next) {
        // Only NON_CALL records with a tree have a statement to dump; the others get a line that
        // says so.
        if (s->type == NON_CALL && s->il) {
            Hopt_DumpStmt(stdout, s->il);
            std::fputs("\n", f);
        } else {
            std::fputs("Not True Stmt...\n", f);
        }
    }
    std::fputs("##Mil End--------\n", f);
    std::fflush(f);
}
