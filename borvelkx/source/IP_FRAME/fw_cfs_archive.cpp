/*
 * The archive of a persistent control-flow structure in its node's
 * analysis-information file: a header, then the nodes, the node lists and the
 * loop infos in serial order, every field a 4-byte integer and every reference
 * the serial number of the record it names (0 for none).  Statement entries,
 * node parts, blocks, IL and loops are not archived: a structure read back is
 * detached.
 */
#include <cstring>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_cfs.h"

namespace {

// Flattens a control-flow structure into integers and rebuilds one from them. The writer goes
// through the serial tables of a numbered structure and puts serial numbers where records point at
// each other. The reader needs two passes, because a record may name one that comes later: the
// first creates the records and keeps their references as plain numbers in side arrays, the second
// turns those numbers into pointers through the serial tables. The layout is spelled out
// separately on both sides, so a field added, dropped or moved in a write routine needs the same
// change in the reader and in the record sizes.
const char* const kWrite = "IP_FRAME/fw_cfs_write_archive";
const char* const kRead = "IP_FRAME/fw_cfs_read_archive";

// A tag opens the header and each record, so a reader that has lost its place stops at the next
// record instead of taking its integers for other fields.
enum : uint32_t { TAG_HEADER = 0xEEEEEE01u, TAG_NODE = 0xEEEEEE02u, TAG_LIST = 0xEEEEEE03u, TAG_LOOP = 0xEEEEEE04u };
/* The smallest records, in bytes: what the counts of a header must fit in. */
enum { HEADER_BYTES = 18 * 4, NODE_MIN_BYTES = 12 * 4, LIST_BYTES = 10 * 4, LOOP_BYTES = 13 * 4 };
/* No table is made larger than this many slots, whatever a header says. */
enum { CREATED_LIMIT = 1 << 20 };

// Fields travel as unsigned 4-byte values. A negative int32_t is cast on the way out and comes
// back through sget unchanged, for instance -1 as 0xFFFFFFFF.
void put(IPAnalyzeInfo* d, uint32_t v) { FW_Put_IPA_Info_Buffer_As_Integer(d, 4, v); }
uint32_t get(IPAnalyzeInfo* d) { return FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 4); }
int32_t sget(IPAnalyzeInfo* d) { return (int32_t)get(d); }

// The records have to be numbered before they are written, since their serial numbers take the
// place of pointers. Null becomes 0, which cannot be mistaken for a record because the reader
// demands serial numbers of at least 1.
uint32_t ref(const CFS_NODE* n) { return n ? (uint32_t)n->serial_no : 0u; }
uint32_t ref(const CFS_NODELIST* e) { return e ? (uint32_t)e->serial_no : 0u; }
uint32_t ref(const CFS_LOOPINFO* l) { return l ? (uint32_t)l->serial_no : 0u; }

// Eight integers come first, then the fields of the node's type, then four more. The length
// depends on the type: 12 integers for a plain block node, 14 for a call, 16 for a loop, and 13
// plus one byte per name character for an entry. The type ends the leading fields so that the
// reader knows how to go on.
void write_node(IPAnalyzeInfo* d, const CFS_NODE* n)
{
    put(d, TAG_NODE);
    put(d, ref(n->pred));
    put(d, ref(n->succ));
    put(d, ref(n->dfn_next));
    put(d, ref(n->dfn_prev));
    put(d, (uint32_t)n->client);
    put(d, (uint32_t)n->serial_no);
    put(d, (uint32_t)n->type);
    switch (n->type) {
    case CFS_ENTRY:
        if (n->cg_node) {
            // The reader takes the name into a buffer of FW_NAME_MAX + 1 characters and refuses a
            // longer one, so an overlong name is stopped here rather than when the archive is
            // read.
            if (n->cg_node->name_len > FW_NAME_MAX)
                LogicalError(kWrite, __LINE__, 1, "!Name too long", nullptr);
            put(d, (uint32_t)n->cg_node->name_len);
            // The characters go out as single bytes without terminator or padding, so the integers
            // after them need not start at a multiple of four bytes.
            for (int32_t i = 0; i < n->cg_node->name_len; ++i)
                FW_Put_IPA_Info_Buffer_As_Integer(d, 1, (uint8_t)n->cg_node->name[i]);
        } else {
            put(d, 0);
        }
        break;
    case CFS_CALL:
        put(d, (uint32_t)n->call_stmt_no);
        // Number 0 stands for a call without a call site; the reader looks up any other number
        // among the sites of the descriptor's node.
        put(d, n->callsite ? (uint32_t)n->callsite->site_no : 0u);
        break;
    case CFS_LOOP:
        put(d, ref(n->loop_info));
        put(d, ref(n->loop_header));
        put(d, ref(n->loop_entry));
        put(d, ref(n->loop_exit));
        break;
    default:
        break;
    }
    put(d, (uint32_t)n->dfn);
    put(d, (uint32_t)n->marked_no);
    put(d, n->flags);
    put(d, ref(n->loop_owner));
}

void write_list(IPAnalyzeInfo* d, const CFS_NODELIST* e)
{
    put(d, TAG_LIST);
    put(d, ref(e->next));
    put(d, ref(e->CFSNode));
    put(d, ref(e->HeadCFSNode));
    put(d, ref(e->TailCFSNode));
    put(d, ref(e->node_pred));
    put(d, ref(e->node_succ));
    put(d, (uint32_t)e->serial_no);
    put(d, (uint32_t)e->between_no);
    put(d, ref(e->opposite));
}

void write_loop(IPAnalyzeInfo* d, const CFS_LOOPINFO* l)
{
    put(d, TAG_LOOP);
    put(d, ref(l->child));
    put(d, ref(l->parent));
    put(d, ref(l->next));
    put(d, ref(l->prev));
    put(d, (uint32_t)l->No);
    put(d, (uint32_t)l->loop_word);
    put(d, ref(l->node));
    put(d, (uint32_t)l->serial_no);
    put(d, (uint32_t)l->dfn);
    put(d, (uint32_t)l->marked_no);
    put(d, ref(l->chain_prev));
    put(d, ref(l->chain_next));
}

void write_loop_infos(IPAnalyzeInfo* d, const CFSTable* t)
{
    for (int32_t k = 1; k <= t->Number_Of_CFSLoopInfos; ++k) {
        // Slot k must hold the loop info with serial number k, because other records refer to it
        // by that number. A gap or a misplaced record would make those references point at the
        // wrong loop, so both are errors.
        const CFS_LOOPINFO* l = t->loop_table ? t->loop_table[k] : nullptr;
        if (!l)
            LogicalError(kWrite, __LINE__, 1, "!No LoopInfo...", nullptr);
        if (l->serial_no != k)
            LogicalError(kWrite, __LINE__, 1, "!SerialNo Unmatch...", nullptr);
        write_loop(d, l);
    }
}

/* A reference of the archive, checked against the slots of its table. */
int32_t read_ref(IPAnalyzeInfo* d, int32_t created)
{
    // The comparison is unsigned, so one test refuses both a number past the table and one that
    // would be negative as int32_t. With 5 created records, 0 to 5 pass and 0xFFFFFFFF does not.
    const uint32_t v = get(d);
    if (v > (uint32_t)created)
        LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
    return (int32_t)v;
}

void check_range(int32_t v, int32_t created, bool zero_allowed)
{
    // A serial number has to name a slot from 1 up, while a marked, between or depth-first number
    // may be 0 for a record that has none. The tested values serve as table indices.
    if ((zero_allowed && v == 0) || (v >= 1 && v <= created))
        return;
    LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
}

/* The references of one record while the others are still being read. */
struct NodeRefs {
    int32_t pred, succ, dfn_next, dfn_prev, info, header, entry, exit, owner;
};
struct ListRefs {
    int32_t next, node, head, tail, pred, succ, opposite;
};
struct LoopRefs {
    int32_t child, parent, next, prev, node, chain_prev, chain_next;
};

} // namespace

void FW_CFS_Write_Archive(IPAnalyzeInfo* d)
{
    CFSInfo* cfs = FW_Get_CFS_Of_IPAnalyzeInfo(d);
    // A descriptor without a structure writes nothing, not even a header.
    if (!cfs)
        return;
    CFSTable* t = cfs->table;
    FW_Free_CFS(cfs);
    FW_Unlink_CFSTable(t);
    // The descriptor lets go of the table before any output, so it no longer leads to a structure
    // that is on its way out. A structure that is not persistent is detached in the same way and
    // then not written.
    d->cfs_table = nullptr;
    if (!cfs->persistent)
        return;
    put(d, TAG_HEADER);
    put(d, (uint32_t)cfs->IsSummarize);
    put(d, ref(t->entry));
    put(d, ref(t->exit));
    put(d, ref(t->node_chain));
    put(d, ref(t->first_loop));
    put(d, ref(t->last_loop));
    // These counts say how many records follow, while the created numbers further down say how
    // many slots the reader's tables get. The two may differ, but the reader accepts only a
    // created number that is at least as large as its count.
    put(d, (uint32_t)t->Number_Of_CFSNodes);
    put(d, (uint32_t)t->Number_Of_Marked_CFSNodes);
    put(d, (uint32_t)t->Number_Of_CFSNodeLists);
    put(d, (uint32_t)t->Number_Of_CFSNodeLists_Between_Marked_CFSNodes);
    put(d, (uint32_t)t->Number_Of_CFSLoopInfos);
    put(d, (uint32_t)t->Number_Of_Marked_CFSLoopNodes);
    put(d, (uint32_t)t->Number_Of_CFSStmtLists);
    put(d, (uint32_t)t->created_nodes);
    put(d, (uint32_t)t->created_lists);
    put(d, (uint32_t)t->created_loops);
    put(d, (uint32_t)t->created_stmts);
    for (int32_t i = 1; i <= t->Number_Of_CFSNodes; ++i)
        write_node(d, t->node_table[i]);
    for (int32_t i = 1; i <= t->Number_Of_CFSNodeLists; ++i)
        write_list(d, t->list_table[i]);
    write_loop_infos(d, t);
    FW_Release_CFSInfo(cfs);
}

void FW_CFS_Read_Archive(IPAnalyzeInfo* d)
{
    CFSInfo* cfs = FW_New_CFSInfo();
    CFSTable* t = FW_Create_CFSTable(cfs, d);
    // Node parts and statement entries do not come back from the archive, so the work section of
    // the new table is given up at once. The field is cleared with it, or the table would go on
    // pointing at a deleted section.
    DeleteMemSection(t->nodeWorkMemSection);
    t->nodeWorkMemSection = nullptr;
    if (get(d) != TAG_HEADER)
        LogicalError(kRead, __LINE__, 1, "!CFS_Tag Unmatch", nullptr);
    cfs->IsSummarize = sget(d);
    // These numbers, and the two loop numbers below, cannot be checked yet: the created numbers
    // that bound them come later in the header.
    const int32_t entry = sget(d), exit = sget(d);
    (void)get(d); /* the node chain: a structure read back has none */
    const int32_t first_loop = sget(d), last_loop = sget(d);
    t->Number_Of_CFSNodes = sget(d);
    t->Number_Of_Marked_CFSNodes = sget(d);
    t->Number_Of_CFSNodeLists = sget(d);
    t->Number_Of_CFSNodeLists_Between_Marked_CFSNodes = sget(d);
    t->Number_Of_CFSLoopInfos = sget(d);
    t->Number_Of_Marked_CFSLoopNodes = sget(d);
    t->Number_Of_CFSStmtLists = sget(d);
    const int32_t created_nodes = sget(d), created_lists = sget(d), created_loops = sget(d);
    (void)get(d); /* statement entries are never archived */
    /* the counts decide how much is read and allocated: they must fit the file */
    const int64_t need = (int64_t)HEADER_BYTES + (int64_t)t->Number_Of_CFSNodes * NODE_MIN_BYTES +
                         (int64_t)t->Number_Of_CFSNodeLists * LIST_BYTES + (int64_t)t->Number_Of_CFSLoopInfos * LOOP_BYTES;
    const struct {
        int32_t count, created;
    } pairs[] = {{t->Number_Of_CFSNodes, created_nodes},
                 {t->Number_Of_Marked_CFSNodes, created_nodes},
                 {t->Number_Of_CFSNodeLists, created_lists},
                 {t->Number_Of_CFSNodeLists_Between_Marked_CFSNodes, created_lists},
                 {t->Number_Of_CFSLoopInfos, created_loops},
                 {t->Number_Of_Marked_CFSLoopNodes, created_loops}};
    // A negative count, or a created number below its count or above CREATED_LIMIT, is caught
    // before the tables and side arrays take their sizes from these values.
    for (const auto& p : pairs)
        if (p.count < 0 || p.created < p.count || p.created > CREATED_LIMIT)
            LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
    // The sizes are minimums, so the file may be larger than need but not smaller. For 3 nodes, 4
    // list entries and 1 loop info, need is 72 + 144 + 160 + 52 = 428 bytes. It is summed in 64
    // bits because the counts are unchecked at that point and their products could overflow 32
    // bits.
    if (need > d->file.size || t->Number_Of_CFSStmtLists != 0)
        LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
    // FW_CFS_Alloc_Tables sizes the serial tables from these fields, so they are set before the
    // call.
    t->created_nodes = created_nodes;
    t->created_lists = created_lists;
    t->created_loops = created_loops;
    t->created_stmts = 0;
    FW_CFS_Alloc_Tables(t);
    check_range(entry, created_nodes, true);
    check_range(exit, created_nodes, true);
    check_range(first_loop, created_loops, true);
    check_range(last_loop, created_loops, true);

    CG_Node* owner = d->node;
    const int32_t nn = t->Number_Of_CFSNodes, nl = t->Number_Of_CFSNodeLists, nlo = t->Number_Of_CFSLoopInfos;
    // One slot more than the count, since the record loops run from 1. The side arrays go by
    // position in the file and the tables by serial number; the two need not agree, so nodes,
    // lists and loops keep the records by position for the second pass.
    auto* node_refs = static_cast<NodeRefs*>(AllocSectionMemArrayZero(d->memsection, nn + 1, (int32_t)sizeof(NodeRefs)));
    auto* list_refs = static_cast<ListRefs*>(AllocSectionMemArrayZero(d->memsection, nl + 1, (int32_t)sizeof(ListRefs)));
    auto* loop_refs = static_cast<LoopRefs*>(AllocSectionMemArrayZero(d->memsection, nlo + 1, (int32_t)sizeof(LoopRefs)));
    auto* nodes = static_cast<CFS_NODE**>(AllocSectionMemArrayZero(d->memsection, nn + 1, (int32_t)sizeof(void*)));
    auto* lists = static_cast<CFS_NODELIST**>(AllocSectionMemArrayZero(d->memsection, nl + 1, (int32_t)sizeof(void*)));
    auto* loops = static_cast<CFS_LOOPINFO**>(AllocSectionMemArrayZero(d->memsection, nlo + 1, (int32_t)sizeof(void*)));
    // The header's number already includes the records about to be made. It is kept here and put
    // back after the loop, so that creating them does not count them twice; list entries and loop
    // infos are treated alike.
    const int32_t keep_created = t->created_nodes;
    for (int32_t i = 1; i <= nn; ++i) {
        CFS_NODE* n = FW_CFS_New_Bare_Node(t);
        NodeRefs& r = node_refs[i];
        if (get(d) != TAG_NODE)
            LogicalError(kRead, __LINE__, 1, "!CFS_Tag Unmatch", nullptr);
        r.pred = read_ref(d, created_lists);
        r.succ = read_ref(d, created_lists);
        r.dfn_next = read_ref(d, created_nodes);
        r.dfn_prev = read_ref(d, created_nodes);
        n->client = sget(d);
        n->serial_no = sget(d);
        n->type = sget(d);
        switch (n->type) {
        case CFS_ENTRY: {
            const uint32_t len = get(d);
            if (len > FW_NAME_MAX)
                LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
            if (len) {
                char name[FW_NAME_MAX + 1];
                for (uint32_t k = 0; k < len; ++k)
                    name[k] = (char)FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 1);
                name[len] = '\0';
                // The file holds the procedure's name and not a record number, so the call graph
                // must already have a node of that name. Length 0 leaves the entry without one.
                n->cg_node = FW_Find_CGNode(name);
                if (!n->cg_node)
                    LogicalError(kRead, __LINE__, 1, "!Not Exist CGNode", nullptr);
            }
            break;
        }
        case CFS_CALL: {
            n->call_stmt_no = sget(d);
            const int32_t site_no = sget(d);
            if (site_no) {
                n->callsite = owner ? FW_Find_CallSite_By_No(owner, site_no) : nullptr;
                if (!n->callsite)
                    LogicalError(kRead, __LINE__, 1, "!Not Exist CGCallSite", nullptr);
            }
            break;
        }
        case CFS_LOOP:
            r.info = read_ref(d, created_loops);
            r.header = read_ref(d, created_nodes);
            r.entry = read_ref(d, created_nodes);
            r.exit = read_ref(d, created_nodes);
            break;
        default:
            // Types without fields of their own pass through here, and a number outside 0 to
            // CFS_NODE_TYPES - 1 is refused.
            if (n->type < 0 || n->type >= CFS_NODE_TYPES)
                LogicalError(kRead, __LINE__, 1, "XXX", nullptr);
            break;
        }
        n->dfn = sget(d);
        n->marked_no = sget(d);
        n->flags = get(d);
        r.owner = read_ref(d, created_nodes);
        check_range(n->serial_no, created_nodes, false);
        check_range(n->marked_no, created_nodes, true);
        t->node_table[n->serial_no] = n;
        if (n->marked_no)
            t->marked_table[n->marked_no] = n;
        nodes[i] = n;
    }
    t->created_nodes = keep_created;
    const int32_t keep_lists = t->created_lists;
    for (int32_t i = 1; i <= nl; ++i) {
        // The entry starts without a node; CFSNode is filled in by the second pass, when the nodes
        // can be looked up.
        CFS_NODELIST* e = FW_CFS_New_NodeList(nullptr, t);
        ListRefs& r = list_refs[i];
        if (get(d) != TAG_LIST)
            LogicalError(kRead, __LINE__, 1, "!CFS_Tag Unmatch", nullptr);
        r.next = read_ref(d, created_lists);
        r.node = read_ref(d, created_nodes);
        r.head = read_ref(d, created_nodes);
        r.tail = read_ref(d, created_nodes);
        r.pred = read_ref(d, created_nodes);
        r.succ = read_ref(d, created_nodes);
        e->serial_no = sget(d);
        e->between_no = sget(d);
        r.opposite = read_ref(d, created_lists);
        check_range(e->serial_no, created_lists, false);
        check_range(e->between_no, created_lists, true);
        t->list_table[e->serial_no] = e;
        if (e->between_no)
            t->between_table[e->between_no] = e;
        lists[i] = e;
    }
    t->created_lists = keep_lists;
    const int32_t keep_loops = t->created_loops;
    for (int32_t i = 1; i <= nlo; ++i) {
        CFS_LOOPINFO* l = FW_CFS_New_LoopInfo(nullptr, 0, t);
        LoopRefs& r = loop_refs[i];
        if (get(d) != TAG_LOOP)
            LogicalError(kRead, __LINE__, 1, "!CFS_Tag Unmatch", nullptr);
        r.child = read_ref(d, created_loops);
        r.parent = read_ref(d, created_loops);
        r.next = read_ref(d, created_loops);
        r.prev = read_ref(d, created_loops);
        l->No = sget(d);
        l->loop_word = sget(d);
        r.node = read_ref(d, created_nodes);
        l->serial_no = sget(d);
        l->dfn = sget(d);
        l->marked_no = sget(d);
        r.chain_prev = read_ref(d, created_loops);
        r.chain_next = read_ref(d, created_loops);
        check_range(l->serial_no, created_loops, false);
        check_range(l->dfn, created_loops, true);
        check_range(l->marked_no, created_loops, true);
        t->loop_table[l->serial_no] = l;
        if (l->dfn)
            t->loop_dfn_table[l->dfn] = l;
        if (l->marked_no)
            t->marked_loop_table[l->marked_no] = l;
        loops[i] = l;
    }
    t->created_loops = keep_loops;

    CFS_NODE** nt = t->node_table;
    CFS_NODELIST** lt = t->list_table;
    CFS_LOOPINFO** it = t->loop_table;
    // All records exist now, so numbers can become pointers. The loops above fill no slot 0, as
    // serial numbers start at 1, and a reference of 0 picks that slot to mean none.
    t->entry = nt[entry];
    t->exit = nt[exit];
    t->first_loop = it[first_loop];
    t->last_loop = it[last_loop];
    for (int32_t i = 1; i <= nn; ++i) {
        CFS_NODE* n = nodes[i];
        const NodeRefs& r = node_refs[i];
        n->pred = lt[r.pred];
        n->succ = lt[r.succ];
        n->dfn_next = nt[r.dfn_next];
        n->dfn_prev = nt[r.dfn_prev];
        n->loop_owner = nt[r.owner];
        // The other types read none of these four references, so their loop fields are left alone.
        if (n->type == CFS_LOOP) {
            n->loop_info = it[r.info];
            n->loop_header = nt[r.header];
            n->loop_entry = nt[r.entry];
            n->loop_exit = nt[r.exit];
        }
    }
    for (int32_t i = 1; i <= nl; ++i) {
        CFS_NODELIST* e = lists[i];
        const ListRefs& r = list_refs[i];
        e->next = lt[r.next];
        e->opposite = lt[r.opposite];
        e->CFSNode = nt[r.node];
        e->HeadCFSNode = nt[r.head];
        e->TailCFSNode = nt[r.tail];
        e->node_pred = nt[r.pred];
        e->node_succ = nt[r.succ];
    }
    for (int32_t i = 1; i <= nlo; ++i) {
        CFS_LOOPINFO* l = loops[i];
        const LoopRefs& r = loop_refs[i];
        l->child = it[r.child];
        l->parent = it[r.parent];
        l->next = it[r.next];
        l->prev = it[r.prev];
        l->chain_prev = it[r.chain_prev];
        l->chain_next = it[r.chain_next];
        l->node = nt[r.node];
    }
    // Set last, once the links are complete: the structure has its records but no blocks, IL or
    // loops behind them.
    t->detached = 1;
}
