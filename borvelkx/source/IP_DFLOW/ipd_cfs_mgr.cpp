/*
 * The control-flow summary: creation over the framework's summary graph,
 * counted opens and closes, release, and its stream.  The stream holds the
 * extended tables only; the summary graph itself is not kept, so a summary
 * read back has no graph.
 */
#include "IP_DFLOW/ipd_cfs_mgr.h"

#include <initializer_list>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_file_io.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Keeps one extended control-flow summary per call-graph node and moves it between memory and an
// analysis-information item. Creating, heading or opening a summary sets or raises the open count
// in DflowInfo, and each of these needs its own close or release; the last one decides whether the
// item is closed, flushed or discarded. The framework receives the write, read and forget
// callbacks whenever the item is opened, and they find the node through the item. Writer and
// reader must match field by field, with pointers between tables carried as serial numbers.
constexpr const char* kCFS = "IP_DFLOW/ipd_cfs_mgr";
constexpr const char* kCG = "IP_DFLOW/ipd_cg_mgr";

// Declared as not returning, so callers go straight on to use the pointer or index they have just
// checked.
[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

MemSection* cfs_Work_Mem;

// A count of zero is an error here, whereas summary_records below answers it with null.
template <typename T>
T* tables(MemSection* section, int32_t n)
{
    if (n <= 0) fail(kCG, __LINE__, "テーブル数が正でない");
    return static_cast<T*>(AllocSectionMemArrayZero(section, n, static_cast<int32_t>(sizeof(T))));
}

int32_t kind() { return FW_Get_IPAnalyzeId("IPD_CFS"); }

DflowInfo* info_of(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d) fail(kCFS, __LINE__, "DflowInfoがない");
    return d;
}

bool dump_chosen(const CG_Node* node) { return (opt_ip_dflow_cfs_dump == 1 || opt_ip_dflow_cfs_dump == 2) && node->type == OPT_PROC; }

// Clearing the pointer makes a second call harmless: nested closes after the first find no graph
// and return at once. When the graph is to be freed, that comes before its handle is closed.
void give_up_graph(IPD_CFS* cfs, bool free_it)
{
    if (!cfs || !cfs->Cfs) return;
    if (free_it) FW_Free_CFS(cfs->Cfs);
    FW_Close_CFS(cfs->Cfs);
    cfs->Cfs = nullptr;
}

// A null link is written as -1 because 0 is a real number for loops; the reader turns a negative
// link back into null.
int32_t number_of(const IPD_CFS_Node* t) { return t ? t->SerialNo : -1; }
int32_t number_of(const IPD_CFS_Edge* t) { return t ? t->SerialNo : -1; }
int32_t number_of(const IPD_CFS_Loop* t) { return t ? t->SerialNo : -1; }

// The order inside the braces is the order in the stream, so a list added or moved here must be
// added or moved in the matching read_lists call.
void write_lists(IPAnalyzeInfo* item, std::initializer_list<const IPD_List*> lists)
{
    for (const IPD_List* l : lists) IPD_Write_Object_List(item, l);
}

void write_values(IPAnalyzeInfo* item, std::initializer_list<const IPD_Value*> values)
{
    for (const IPD_Value* v : values) IPD_Write_Value_List(item, v);
}

// Every slot receives a list of its own in the item's section, even when the stream holds nothing
// for it, so the lists last as long as the tables that point to them.
void read_lists(IPAnalyzeInfo* item, const IPD_BlockMap* map, std::initializer_list<IPD_List**> lists)
{
    for (IPD_List** l : lists) {
        *l = IPD_New_List(item->memsection);
        IPD_Read_Object_List(item, *l, map);
    }
}

void read_values(IPAnalyzeInfo* item, const IPD_BlockMap* map, std::initializer_list<IPD_Value**> values)
{
    for (IPD_Value** v : values) *v = IPD_Read_Value_List(item, map, item->memsection);
}

// Consumes one byte. The markers around each record make a mismatch between writer and reader stop
// at the record where it begins, not at some later field.
void expect(IPAnalyzeInfo* item, uint32_t magic, const char* text)
{
    if (IPD_Get_U8(item) != magic) fail("IP_DFLOW/ipd_file_io", __LINE__, text);
}

// Accepts first to count, both included: with 5 nodes and first = 1, numbers 1 to 5 pass and 0 or
// 6 fails. The arrays have count + 1 entries, so index 5 exists.
template <typename T>
T* table_at(T* array, int32_t count, int32_t n, int32_t first)
{
    if (n < first || n > count) fail("IP_DFLOW/ipd_file_io", __LINE__, "拡張CFSテーブルの番号が範囲外");
    return &array[n];
}

} // namespace

IPD_CFS_Node* IPD_New_Table_Array_Node(MemSection* section, int32_t n) { return tables<IPD_CFS_Node>(section, n); }
IPD_CFS_Edge* IPD_New_Table_Array_Edge(MemSection* section, int32_t n) { return tables<IPD_CFS_Edge>(section, n); }
IPD_CFS_Loop* IPD_New_Table_Array_Loop(MemSection* section, int32_t n) { return tables<IPD_CFS_Loop>(section, n); }

namespace {

/* A copied summary takes its arrays as they come, an empty one included. */
template <typename T>
T* summary_records(MemSection* section, int32_t count)
{
    return count > 0 ? static_cast<T*>(AllocSectionMemArrayZero(section, count, static_cast<int32_t>(sizeof(T)))) : nullptr;
}

} // namespace

IPD_CFS_Node* IPD_New_CFS_Nodes(MemSection* section, int32_t count) { return summary_records<IPD_CFS_Node>(section, count); }
IPD_CFS_Edge* IPD_New_CFS_Edges(MemSection* section, int32_t count) { return summary_records<IPD_CFS_Edge>(section, count); }
IPD_CFS_Loop* IPD_New_CFS_Loops(MemSection* section, int32_t count) { return summary_records<IPD_CFS_Loop>(section, count); }

// The record comes from IPD_MemCG, created on first use, and not from the item's section, which
// holds the tables read back from the stream.
IPD_CFS* IPD_New_CFS_Record(void)
{
    if (!IPD_MemCG) CreateMemSection(&IPD_MemCG, "&IPD_MemCG");
    return static_cast<IPD_CFS*>(AllocSectionMemZero(IPD_MemCG, static_cast<int32_t>(sizeof(IPD_CFS))));
}

// Leaves the summary open with a count of 1, so the caller owes a close, release or discard. A
// node that already has a summary is an error; it must be released or discarded first.
CFSInfo* IPD_Create_CFS(CG_Node* node)
{
    DflowInfo* d = info_of(node);
    if (d->SummaryFlags & IPD_HAS_CFS) fail(kCFS, __LINE__, "CFSはすでに作成済み");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind(), IPA_WRITE, IPD_Write_CFS, IPD_Read_CFS, IPD_Forget_CFS);
    d->CFS_InfoID = item;
    d->MemForCFS = item->memsection;
    d->DumpCFS = dump_chosen(node) ? 1 : 0;
    CFSInfo* graph = FW_Create_CFS_For_CGNode(node, FW_Get_IPAnalyzeId("IPD_PPA_CFS"), 1, 0);
    d->SummaryFlags |= IPD_HAS_CFS;
    d->ControlFlowSummary = IPD_New_CFS_Record();
    d->ControlFlowSummary->Cfs = graph;
    d->CFS_OpenCount = 1;
    return graph;
}

// Differs from IPD_Create_CFS in leaving Cfs null and DumpCFS as it was. The caller still owes the
// matching close.
IPD_CFS* IPD_New_CFS_Header(CG_Node* node)
{
    DflowInfo* d = info_of(node);
    if (d->SummaryFlags & IPD_HAS_CFS) fail(kCFS, __LINE__, "CFSはすでに作成済み");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind(), IPA_WRITE, IPD_Write_CFS, IPD_Read_CFS, IPD_Forget_CFS);
    d->CFS_InfoID = item;
    d->MemForCFS = item->memsection;
    d->SummaryFlags |= IPD_HAS_CFS;
    d->ControlFlowSummary = IPD_New_CFS_Record();
    d->CFS_OpenCount = 1;
    return d->ControlFlowSummary;
}

IPD_CFS* IPD_Open_CFS(CG_Node* node)
{
    DflowInfo* d = info_of(node);
    if (!(d->SummaryFlags & IPD_HAS_CFS)) fail(kCFS, __LINE__, "CFSが未作成");
    // Nested opens share the same record and only raise the count; the item is opened once.
    if (d->CFS_OpenCount > 0) {
        ++d->CFS_OpenCount;
        return d->ControlFlowSummary;
    }
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind(), IPA_UPDATE, IPD_Write_CFS, IPD_Read_CFS, IPD_Forget_CFS);
    // Set after the item is opened, because IPD_Read_CFS, if run from there, insists on a count of
    // 0. For the same reason ControlFlowSummary is fetched only at the return: the read replaces
    // it.
    d->CFS_OpenCount = 1;
    d->CFS_InfoID = item;
    d->MemForCFS = item->memsection;
    return d->ControlFlowSummary;
}

namespace {

void close_cfs(CG_Node* node, bool release)
{
    DflowInfo* d = info_of(node);
    if (d->CFS_OpenCount <= 0) fail(kCFS, __LINE__, "IPD_CFSが開いていないのに閉じようとした");
    // Happens at every close, nested ones included: after an inner close, the outer holder still
    // has the tables but no longer Cfs.
    give_up_graph(d->ControlFlowSummary, !release);
    // Only the close that brings the count to 0 goes further, and its own release argument
    // decides. Opened twice, then released and closed, the summary is closed and kept, not
    // discarded.
    if (--d->CFS_OpenCount > 0) return;
    // Measured before the item is closed, while the section is still at hand; the largest size
    // seen is kept.
    if (opt_ip_dflow_memory > 0 && d->MemForCFS) {
        const int32_t n = GetMemSectionSize(d->MemForCFS);
        if (n > IPD_MaxCFS_Size) IPD_MaxCFS_Size = n;
    }
    // This option wins over release: the item is flushed, and the node keeps both its flag and its
    // summary pointer.
    if (opt_ip_dflow_always_create_file) {
        FW_Flush_IPAnalyzeInfo(d->CFS_InfoID);
    } else if (release) {
        FW_Discard_IPAnalyzeInfo(d->CFS_InfoID);
        // With the flag cleared, IPD_Open_CFS refuses the node and IPD_Create_CFS accepts it
        // again.
        d->SummaryFlags &= ~IPD_HAS_CFS;
        d->ControlFlowSummary = nullptr;
    } else {
        FW_Close_IPAnalyzeInfo(d->CFS_InfoID);
    }
    d->CFS_InfoID = nullptr;
    d->MemForCFS = nullptr;
}

} // namespace

void IPD_Close_CFS(CG_Node* node) { close_cfs(node, false); }

// Needs exactly one open, since any other holder would be left with a dropped record. Unlike
// IPD_Release_CFS, it does not go through the file option.
void IPD_Discard_CFS(CG_Node* node)
{
    DflowInfo* d = info_of(node);
    if (d->CFS_OpenCount != 1) fail(kCFS, __LINE__, "IPD_CFSが開いていないのに閉じようとした");
    give_up_graph(d->ControlFlowSummary, false);
    /* even when every summary is kept in a file: this one has no tables */
    FW_Discard_IPAnalyzeInfo(d->CFS_InfoID);
    d->SummaryFlags &= ~IPD_HAS_CFS;
    d->ControlFlowSummary = nullptr;
    d->CFS_OpenCount = 0;
    d->CFS_InfoID = nullptr;
    d->MemForCFS = nullptr;
}
void IPD_Release_CFS(CG_Node* node) { close_cfs(node, true); }

// Drops the in-memory pointer and resets the count, but leaves IPD_HAS_CFS set, so the node still
// counts as having a summary and a later open goes through the item again. With a count of 0
// nothing changes.
void IPD_Forget_CFS(IPAnalyzeInfo* item)
{
    DflowInfo* d = IPD_Dflow_Info(item->node);
    if (d && d->CFS_OpenCount != 0) {
        d->ControlFlowSummary = nullptr;
        d->CFS_OpenCount = 0;
    }
}

void IPD_Write_CFS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    DflowInfo* d = info_of(item->node);
    const IPD_CFS* cfs = d->ControlFlowSummary;
    if (!cfs) fail(kCFS, __LINE__, "拡張CFSがない");
    IPD_Put_U8(item, IPD_MAGIC_CFS);
    // The object block goes first because the reader builds from it the map that the lists and
    // values need. In the per-procedure pass it comes from the local summary's Visible, in other
    // passes from the global summary's Affect, so that summary must already exist.
    if (IPD_Current_Pass == IPD_PASS_PPA) {
        if (!(d->SummaryFlags & IPD_HAS_LS)) fail(kCFS, __LINE__, "ローカルサマリがない");
        IPD_Write_Object_Block(item, IPD_Open_LS(item->node)->Visible);
        IPD_Close_LS(item->node);
    } else {
        if (!(d->SummaryFlags & IPD_HAS_GS)) fail(kCFS, __LINE__, "グローバルサマリがない");
        IPD_Write_Object_Block(item, IPD_Open_GS(item->node)->Affect);
        IPD_Close_GS(item->node);
    }
    // The three counts precede the tables because the reader sizes its arrays from them.
    IPD_Put_I32(item, cfs->NumOfNodes);
    IPD_Put_I32(item, cfs->NumOfEdges);
    IPD_Put_I32(item, cfs->MaxLoopNo);
    // Slot 0 of Nodes is not written. The live sets of nodes, edges and loops are left out of the
    // stream too, as are pointers into the graph; after a read they are null from the zeroed
    // tables.
    for (int32_t i = 1; i <= cfs->NumOfNodes; ++i) {
        const IPD_CFS_Node& t = cfs->Nodes[i];
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSノードの番号の不一致");
        IPD_Put_U8(item, IPD_MAGIC_CFS_NODE);
        IPD_Put_I32(item, t.SerialNo);
        IPD_Put_I32(item, t.NodeType);
        IPD_Put_I32(item, number_of(t.Linked));
        IPD_Put_I32(item, t.SuccListIndexLow);
        IPD_Put_I32(item, t.SuccListIndexHigh);
        write_lists(item, {t.VMod, t.VKill, t.VEUse});
        write_values(item, {t.ValueGen, t.ReturnValue});
        // The call site and the loop are present only for their node types. NodeType has to be
        // written earlier in the record, since the reader uses it to tell whether these fields
        // follow.
        if (t.NodeType == CFS_CALL) IPD_Put_I32(item, t.CallSite ? t.CallSite->site_no : -1);
        if (t.NodeType == CFS_LOOP) IPD_Put_I32(item, number_of(t.Loop));
        IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
    }
    for (int32_t i = 1; i <= cfs->NumOfEdges; ++i) {
        const IPD_CFS_Edge& t = cfs->Edges[i];
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSエッジの番号の不一致");
        IPD_Put_U8(item, IPD_MAGIC_CFS_EDGE);
        IPD_Put_I32(item, t.SerialNo);
        IPD_Put_I32(item, number_of(t.ExtSuccNode));
        IPD_Put_I32(item, number_of(t.Linked));
        write_lists(item, {t.VMod, t.VKill, t.VEUse});
        write_values(item, {t.ValueGen, t.ReturnValue});
        IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
    }
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) {
        const IPD_CFS_Loop& t = cfs->Loops[i];
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSループの番号の不一致");
        IPD_Put_U8(item, IPD_MAGIC_CFS_LOOP);
        IPD_Put_I32(item, t.SerialNo);
        // Loop 0, the main part, has no loop node and no sets or values, so its record is shorter.
        // The reader makes the same test on SerialNo.
        if (t.SerialNo > 0) IPD_Put_I32(item, number_of(t.ExtLoopNode));
        IPD_Put_I32(item, number_of(t.Linked));
        IPD_Put_I32(item, t.NodeIndexLow);
        IPD_Put_I32(item, t.NodeIndexHigh);
        IPD_Put_I32(item, t.NodeIndexHeader);
        IPD_Put_I32(item, t.AtLeastOneTrip & 1);
        if (t.SerialNo > 0) {
            write_lists(item, {t.VModHeader, t.VKillHeader, t.VEUseHeader, t.VModBody, t.VKillBody, t.VEUseBody});
            write_values(item, {t.ValueGenHeader, t.ValueGenBody, t.ValueIn, t.ValueGen});
        }
        IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
    }
    // These arrays start at 0, unlike Nodes and Edges. With 3 nodes, 2 edges and MaxLoopNo 1 they
    // take 3 + 2 + 2 = 7 integers.
    for (int32_t i = 0; i < cfs->NumOfNodes; ++i) IPD_Put_I32(item, cfs->NodeIndex[i]);
    for (int32_t i = 0; i < cfs->NumOfEdges; ++i) IPD_Put_I32(item, cfs->SuccListIndex[i]);
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) IPD_Put_I32(item, cfs->LoopOrder[i]);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
}

// Rebuilds the summary of a node that has one but does not have it open. Any wrong marker, number
// or count ends the run rather than giving a partial summary.
void IPD_Read_CFS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    IPD_Init_File_IO();
    DflowInfo* d = info_of(item->node);
    if (!(d->SummaryFlags & IPD_HAS_CFS)) fail(kCFS, __LINE__, "拡張CFSはないはず");
    if (d->CFS_OpenCount != 0) fail(kCFS, __LINE__, "拡張CFSは読み込み済み");
    if (!cfs_Work_Mem) CreateMemSection(&cfs_Work_Mem, "&cfs_Work_Mem");
    FW_Seek_IPAnalyzeInfo_Buffer(item, 0, 0);
    expect(item, IPD_MAGIC_CFS, "bad magic number(IPD_CFS)");
    IPD_CFS* cfs = IPD_New_CFS_Record();
    // The record is attached to the node and counted as open before its tables are filled, and its
    // Cfs stays null.
    d->ControlFlowSummary = cfs;
    d->CFS_OpenCount = 1;
    d->MemForCFS = item->memsection;
    d->DumpCFS = dump_chosen(item->node) ? 1 : 0;
    // The map is needed only during this read, so it goes into the work section, while the lists
    // and values go into the item's section.
    IPD_BlockMap map = IPD_Read_Object_Block(item, nullptr, 1, cfs_Work_Mem, "IP_OBJECT");
    MemSection* s = item->memsection;
    cfs->NumOfNodes = IPD_Get_I32(item);
    cfs->NumOfEdges = IPD_Get_I32(item);
    cfs->MaxLoopNo = IPD_Get_I32(item);
    // Checked before 1 is added for the allocations. Zero is valid for all three: a MaxLoopNo of 0
    // still means one loop record, the main part.
    if (cfs->NumOfNodes < 0 || cfs->NumOfEdges < 0 || cfs->MaxLoopNo < 0)
        fail("IP_DFLOW/ipd_file_io", __LINE__, "拡張CFSテーブルの数が負");
    /* the node and edge tables are numbered from 1 */
    cfs->Nodes = IPD_New_Table_Array_Node(s, cfs->NumOfNodes + 1);
    cfs->Edges = IPD_New_Table_Array_Edge(s, cfs->NumOfEdges + 1);
    cfs->Loops = IPD_New_Table_Array_Loop(s, cfs->MaxLoopNo + 1);
    // One entry more than is filled, so that a summary without nodes or edges still asks for a
    // positive number of entries.
    cfs->NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(s, cfs->NumOfNodes + 1, 4));
    cfs->SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(s, cfs->NumOfEdges + 1, 4));
    cfs->LoopOrder = static_cast<int32_t*>(AllocSectionMemArrayZero(s, cfs->MaxLoopNo + 1, 4));
    for (int32_t i = 1; i <= cfs->NumOfNodes; ++i) {
        IPD_CFS_Node& t = cfs->Nodes[i];
        expect(item, IPD_MAGIC_CFS_NODE, "bad magic number(CFS_Node)");
        t.SerialNo = IPD_Get_I32(item);
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSノードの番号の不一致");
        t.NodeType = IPD_Get_I32(item);
        const int32_t linked = IPD_Get_I32(item);
        // The number may name a record that has not been read yet. Its address is already final
        // because the whole array was allocated beforehand.
        t.Linked = linked < 0 ? nullptr : table_at(cfs->Nodes, cfs->NumOfNodes, linked, 1);
        t.SuccListIndexLow = IPD_Get_I32(item);
        t.SuccListIndexHigh = IPD_Get_I32(item);
        read_lists(item, &map, {&t.VMod, &t.VKill, &t.VEUse});
        read_values(item, &map, {&t.ValueGen, &t.ReturnValue});
        if (t.NodeType == CFS_CALL) {
            // The site is looked up by number among those of this node, so call-site numbers must
            // stay the same between writing and reading.
            t.CallSite = FW_Find_CallSite_By_No(item->node, IPD_Get_I32(item));
            if (!t.CallSite) fail(kCFS, __LINE__, "コールサイトが不明");
        }
        // Here 0 is allowed as the lowest number, since the loop table starts with the main part.
        if (t.NodeType == CFS_LOOP) t.Loop = table_at(cfs->Loops, cfs->MaxLoopNo, IPD_Get_I32(item), 0);
        expect(item, IPD_MAGIC_END_MARKER, "bad magic number(END_MARKER)");
    }
    for (int32_t i = 1; i <= cfs->NumOfEdges; ++i) {
        IPD_CFS_Edge& t = cfs->Edges[i];
        expect(item, IPD_MAGIC_CFS_EDGE, "bad magic number(CFS_Edge)");
        t.SerialNo = IPD_Get_I32(item);
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSエッジの番号の不一致");
        const int32_t succ = IPD_Get_I32(item);
        t.ExtSuccNode = succ < 0 ? nullptr : table_at(cfs->Nodes, cfs->NumOfNodes, succ, 1);
        const int32_t linked = IPD_Get_I32(item);
        t.Linked = linked < 0 ? nullptr : table_at(cfs->Edges, cfs->NumOfEdges, linked, 1);
        read_lists(item, &map, {&t.VMod, &t.VKill, &t.VEUse});
        read_values(item, &map, {&t.ValueGen, &t.ReturnValue});
        expect(item, IPD_MAGIC_END_MARKER, "bad magic number(END_MARKER)");
    }
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) {
        IPD_CFS_Loop& t = cfs->Loops[i];
        expect(item, IPD_MAGIC_CFS_LOOP, "bad magic number(CFS_Loop)");
        t.SerialNo = IPD_Get_I32(item);
        if (t.SerialNo != i) fail(kCFS, __LINE__, "拡張CFSループの番号の不一致");
        if (t.SerialNo > 0) {
            const int32_t node = IPD_Get_I32(item);
            t.ExtLoopNode = node < 0 ? nullptr : table_at(cfs->Nodes, cfs->NumOfNodes, node, 1);
        }
        // The optional loop node comes before this link, just as it was written; for loop 0 this
        // is the first field after the serial number.
        const int32_t linked = IPD_Get_I32(item);
        t.Linked = linked < 0 ? nullptr : table_at(cfs->Loops, cfs->MaxLoopNo, linked, 0);
        t.NodeIndexLow = IPD_Get_I32(item);
        t.NodeIndexHigh = IPD_Get_I32(item);
        t.NodeIndexHeader = IPD_Get_I32(item);
        t.AtLeastOneTrip = static_cast<uint32_t>(IPD_Get_I32(item)) & 1;
        if (t.SerialNo > 0) {
            read_lists(item, &map,
                       {&t.VModHeader, &t.VKillHeader, &t.VEUseHeader, &t.VModBody, &t.VKillBody, &t.VEUseBody});
            read_values(item, &map, {&t.ValueGenHeader, &t.ValueGenBody, &t.ValueIn, &t.ValueGen});
        }
        expect(item, IPD_MAGIC_END_MARKER, "bad magic number(END_MARKER)");
    }
    for (int32_t i = 0; i < cfs->NumOfNodes; ++i) cfs->NodeIndex[i] = IPD_Get_I32(item);
    for (int32_t i = 0; i < cfs->NumOfEdges; ++i) cfs->SuccListIndex[i] = IPD_Get_I32(item);
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) cfs->LoopOrder[i] = IPD_Get_I32(item);
    expect(item, IPD_MAGIC_END_MARKER, "bad magic number(IPD_END_MARKER)");
    // By now each number has been turned into a pointer and the map has served its purpose, so the
    // work section is emptied for the next summary.
    FlushMemSection(cfs_Work_Mem);
    IPD_Flush_File_IO();
}
