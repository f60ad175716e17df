// The summary streams' record primitives through an analysis-information
// item of the framework: object, alias and value blocks written, flushed to
// the item's file and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_file_io.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"

namespace {

// What the writer callback puts into the stream. The framework hands a callback nothing but the
// item, so a test fills the file-scope `out` before it opens the item. The variable outlives a
// single test, which is why both tests that use `writer` set all four fields, to null where a part
// is left out.
struct Written {
    IPD_List* objects = nullptr;
    StaticAliasRec* aliases = nullptr;
    IPD_Value* values = nullptr;
    IPD_List* refs = nullptr;
};
Written out;

// What the reader callback brings back, for the test to inspect after the item is closed. The
// lists, alias records and values are made in `read_section`, so they can be used until TearDown
// deletes that section, while `map` is a copy owned by the vector.
struct Read {
    std::vector<IP_Object*> map;
    StaticAliasRec* aliases = nullptr;
    IPD_Value* values = nullptr;
    IPD_Value* empty = nullptr;
    IPD_List* refs = nullptr;
    IPD_List* visible = nullptr;
};
Read in;
// Memory for whatever is read back, made in SetUp and deleted in TearDown. The dump and mapping
// tests also take their scratch lists and values from it, so nothing built there may be kept past
// the end of a test.
MemSection* read_section;

// The order of the calls is the format: `reader` takes the parts back in exactly this sequence.
// The object block has to come before the aliases, lists and values, because those are read
// through the map that reading the object block returns.
void writer(IPAnalyzeInfo* item)
{
    FW_Put_IPA_Info_Buffer_As_Integer(item, 1, IPD_MAGIC_GS);
    IPD_Write_Object_Block(item, out.objects);
    // A null alias list still writes a complete, empty block. With a filled block straight after
    // it, the read back shows that an empty block is consumed to its last byte; one byte too many
    // or too few would make the next block fail its magic number check.
    IPD_Write_Alias_Block(item, nullptr);
    IPD_Write_Alias_Block(item, out.aliases);
    IPD_Write_Object_List(item, out.refs);
    IPD_Write_Value_List(item, out.values);
    IPD_Write_Value_List(item, nullptr);
    FW_Put_IPA_Info_Buffer_As_Integer(item, 1, IPD_MAGIC_END_MARKER);
}

// Mirrors `writer` call by call. The opening and closing marks frame the read: if any part took a
// wrong number of bytes, the end marker would not be found where it is expected.
void reader(IPAnalyzeInfo* item)
{
    // The read begins at the first byte of the item's content, the byte after the file header in
    // which the opening mark was written.
    FW_Seek_IPAnalyzeInfo_Buffer(item, 0, 0);
    EXPECT_EQ(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(item, 1), IPD_MAGIC_GS);
    in.visible = IPD_New_List(read_section);
    IPD_BlockMap map = IPD_Read_Object_Block(item, in.visible, 1, read_section, "IP_OBJECT");
    // Entries of the block map are numbered from 1, so the copy takes count + 1 elements to keep
    // the numbers usable as vector indices: five objects give a vector of size 6, with the objects
    // at 1 to 5.
    in.map.assign(map.entry, map.entry + map.count + 1);
    EXPECT_EQ(IPD_Read_Alias_Block(item, &map, read_section, "bad magic number(IPD_MAGIC_ALIAS)"), nullptr);
    in.aliases = IPD_Read_Alias_Block(item, &map, read_section, "bad magic number(IPD_MAGIC_ALIAS)");
    in.refs = IPD_New_List(read_section);
    IPD_Read_Object_List(item, in.refs, &map);
    in.values = IPD_Read_Value_List(item, &map, read_section);
    in.empty = IPD_Read_Value_List(item, &map, read_section);
    EXPECT_EQ(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(item, 1), IPD_MAGIC_END_MARKER);
}

// The base for the tests below: a running framework with one call-graph node, `main`, empty
// string, record and object tables, and a temporary directory of its own for the information
// files. Derived fixtures and tests build their graph and variables on top of it.
struct IpdStreamTest : IrFixture {
    std::string dir;
    CG_Node* main_node = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a literal. The variable is set before FW_Initialize, so the framework
        // finds the test's own directory however early it looks.
        char pattern[] = "/tmp/ipdioXXXXXX";
        dir = mkdtemp(pattern);
        setenv("IP_INFO_DIR", dir.c_str(), 1);
        FW_Initialize();
        main_node = FW_CreateCGNode(nullptr, "main", nullptr);
        IPD_Init_Stack_Queue();
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        CreateMemSection(&read_section, "ipd_stream_read");
        IPD_Current_Proc = main_node;
        IPD_Current_Unit = nullptr;
    }
    void TearDown() override
    {
        // The section and tables go before the framework, and the framework before the base
        // fixture, the reverse of SetUp. Some tests call TearDown and SetUp themselves to begin
        // again with empty tables, so the two have to stay an exact pair.
        DeleteMemSection(read_section);
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IPD_Term_Stack_Queue();
        IPD_Current_Proc = nullptr;
        FW_TermCommonSection();
        FW_Finalize();
        unsetenv("IP_INFO_DIR");
        (void)std::system(("rm -rf " + dir).c_str());
        IrFixture::TearDown();
    }
    // Makes or finds a variable by its key. For an indirect object the Name field holds the
    // address of the object being dereferenced instead of a string, and `base` is stored after
    // `name`, so it wins when both are given. A procedure-scope variable belongs to `main_node`; a
    // test that needs another owner changes the key afterwards. The offset stays 0 and the size is
    // 4.
    IP_Object* object(int scope, int name_class, const char* name, IP_Object* parent = nullptr, IP_Object* base = nullptr,
                      const char* member = nullptr)
    {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_STATIC;
        k.Scope = scope;
        k.NameClass = name_class;
        k.Parent = parent;
        if (name) k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        if (base) k.Name = reinterpret_cast<uintptr_t>(base);
        if (member) k.MemberName = IPD_Intern_String(member, static_cast<int32_t>(std::strlen(member)));
        if (scope == IPD_SCOPE_PROC) k.Proc = main_node;
        k.Attr = 5;
        k.Size = 4;
        return IPD_Lookup_IP_Object(&k, 1);
    }
    /* The call graph hangs from main and every procedure in it gets its
     * analysis records, as the pass starts. */
    void analyse_from_main()
    {
        // Call this once the nodes, edges and call sites of the test are linked: records are given
        // by walking from the root, so a node added later has none until something else makes
        // them, as the cloning tests rely on.
        FW_COMMON_PART.cg_root = main_node;
        FW_Reset_CGNode_Traversal();
        opt_ip_dflow_exec = 1;
        IPD_Setup_CG_Info();
    }
    /* A program variable of the given extent, linked under its structure
     * when it has one. */
    IP_Object* member(const char* name, IP_Object* parent, int32_t offset, int32_t size)
    {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_STATIC;
        k.Scope = IPD_SCOPE_PROGRAM;
        k.NameClass = IPD_NAME_ID;
        k.Parent = parent;
        k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        k.Attr = 5;
        k.Offset = offset;
        k.Size = size;
        IP_Object* o = IPD_Lookup_IP_Object(&k, 1);
        // The parent is already part of the key; linking also enters the member with its
        // structure, so that from one member the structure's others can be reached. The overlap
        // tests depend on both.
        if (parent) IPD_Link_Struct_Member(parent, o);
        return o;
    }
    struct OverlappingMembers {
        IP_Object *s, *m1, *m2, *m3;
    };
    /* A 12-byte structure s whose members m1 (at 0) and m2 (at 4) only
     * touch, while m3 (at 2) overlaps them both. */
    OverlappingMembers overlapping_members()
    {
        IP_Object* s = member("s", nullptr, 0, 12);
        // The extents in bytes are m1 0 to 3, m2 4 to 7 and m3 2 to 5. So m3 shares bytes 2 and 3
        // with m1 and bytes 4 and 5 with m2, while m1 and m2 share none. The braces guarantee that
        // the members are made and linked from left to right.
        return {s, member("m1", s, 0, 4), member("m2", s, 4, 4), member("m3", s, 2, 4)};
    }
    // Reads the file that a flush leaves for the node `main` and the kind IPD_IPP; the file name
    // is made of those two. A missing file gives an empty vector, so callers check the size before
    // they index into it.
    std::vector<uint8_t> file_bytes()
    {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen((dir + "/main.IPD_IPP").c_str(), "rb");
        if (!f) return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return bytes;
    }
};

TEST_F(IpdStreamTest, WrittenAndReadBack)
{
    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    IP_Object* s = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "s");
    IP_Object* m = object(IPD_SCOPE_PROGRAM, IPD_NAME_MEMBER, "m", s);
    // The two indirect objects have the same base g and differ in the member name alone, so they
    // stay two records only as long as the key, and the form in which it is written, carries that
    // name.
    IP_Object* arrow = object(IPD_SCOPE_PROC, IPD_NAME_INDIRECT, nullptr, nullptr, g, "x");
    IP_Object* deref = object(IPD_SCOPE_PROC, IPD_NAME_INDIRECT, nullptr, nullptr, g);
    /* the member and the dereferences come first in the list: the block puts
     * what they name before them */
    out.objects = IPD_New_List(IPD_Object_Section());
    // The lists are sorted by the address of the object, not by the order of insertion, so the
    // order in which the block meets these five records can change from run to run. The checks
    // below therefore ask for membership and relative order, not for positions.
    for (IP_Object* o : {g, s, m, arrow, deref}) IPD_List_Insert_Sorted(out.objects, reinterpret_cast<uintptr_t>(o));
    out.aliases = IPD_New_Alias_Records(IPD_Object_Section(), 1);
    out.aliases->Object = m;
    out.aliases->Target = s;
    out.aliases->Flags = IPD_ALIAS_DEFINITE;
    // Both offsets are 0 here, since `object` does not set one, so the offset written is 0.
    out.aliases->Offset = s->Key.Offset - m->Key.Offset;
    out.refs = IPD_New_List(IPD_Object_Section());
    IPD_List_Insert_Sorted(out.refs, reinterpret_cast<uintptr_t>(arrow));
    IPD_List_Insert_Sorted(out.refs, reinterpret_cast<uintptr_t>(g));
    out.values = IPD_New_Values(IPD_Object_Section(), 3);
    int32_t k = 0;
    // IPD_New_Values returns its records already chained through Next, which this loop relies on.
    // The three are g = 100, s = 101, and g with the object expression `deref` and the constant
    // 102, so one value carries a reference to a second object that has to be resolved through the
    // map.
    for (IPD_Value* v = out.values; v; v = v->Next, ++k) {
        v->Object = k == 1 ? s : g;
        v->Exp.ExpKind = k == 2 ? IPD_EXP_OBJECT : IPD_EXP_CONST;
        v->Exp.RhsObject = k == 2 ? deref : nullptr;
        IPD_Set_Const(&v->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, static_cast<uint32_t>(100 + k), 0));
    }

    const int32_t kind = FW_Get_IPAnalyzeId("IPD_IPP");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_WRITE, writer, reader, nullptr);
    FW_Close_IPAnalyzeInfo(item);
    // The writer runs when the item is flushed, not when it is closed, so `out` must still hold
    // the records at this point. The file is complete only after this call.
    FW_Flush_IPAnalyzeInfo(item);
    std::vector<uint8_t> bytes = file_bytes();
    // Two content bytes are looked at next, so the file has to be longer than the header by more
    // than one byte. The first is the mark that `writer` puts as a one-byte integer, the second
    // the byte that opens the object block.
    ASSERT_GT(bytes.size(), static_cast<size_t>(FW_INFO_HEADER_BYTES + 1));
    EXPECT_EQ(bytes[FW_INFO_HEADER_BYTES], 0x11);
    EXPECT_EQ(bytes[FW_INFO_HEADER_BYTES + 1], 0x30);
    /* an empty alias block is 32 00 00 00 00 FF */
    const std::vector<uint8_t> empty_alias = {0x32, 0, 0, 0, 0, 0xFF};
    // The whole file is searched because the position of the alias block depends on the length of
    // the object block before it.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), empty_alias.begin(), empty_alias.end()), bytes.end());

    /* read back with the same table: every record is found again */
    item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_READ, writer, reader, nullptr);
    FW_Close_IPAnalyzeInfo(item);
    ASSERT_EQ(in.map.size(), 6u);
    EXPECT_EQ(in.visible->count, 5);
    for (IP_Object* o : {g, s, m, arrow, deref}) EXPECT_TRUE(IPD_List_Member(in.visible, reinterpret_cast<uintptr_t>(o)));
    // A record that names another comes after it in the block: the structure s before its member
    // m, and the base g before the dereference that holds its address. That lets the reader turn a
    // number into a record it has already made.
    EXPECT_LT(s->LocalNo, m->LocalNo);
    EXPECT_LT(g->LocalNo, arrow->LocalNo);
    ASSERT_NE(in.aliases, nullptr);
    EXPECT_EQ(in.aliases->Object, m);
    EXPECT_EQ(in.aliases->Target, s);
    EXPECT_EQ(in.aliases->Flags, IPD_ALIAS_DEFINITE);
    EXPECT_EQ(in.refs->count, 2);
    EXPECT_EQ(in.empty, nullptr);
    k = 0;
    // The loop runs while either chain has a record left, and the assertion ends the test before a
    // null is followed. In this way a chain that came back too short or too long is reported
    // instead of being compared up to the shorter end.
    for (IPD_Value *v = in.values, *w = out.values; v || w; v = v->Next, w = w->Next, ++k) {
        ASSERT_TRUE(v && w) << k;
        EXPECT_EQ(v->Object, w->Object) << k;
        EXPECT_EQ(v->Exp.ExpKind, w->Exp.ExpKind) << k;
        EXPECT_EQ(v->Exp.RhsObject, w->Exp.RhsObject) << k;
        EXPECT_EQ(IPD_Equal_Consts(&v->Exp.Const.head, &w->Exp.Const.head), 1) << k;
    }
    EXPECT_EQ(k, 3);

    /* into a fresh table the records are made again with the same names */
    std::vector<std::string> names;
    // The names are copied into strings first, because the records they come from go with the
    // table. After the restart the objects read are new records at other addresses, so names are
    // all that can be compared.
    for (IP_Object* o : {g, s, m, arrow, deref}) names.push_back(IPD_Dump_Object_Name(o));
    IPD_Term_Object_Table();
    IPD_Init_Record_Pools();
    IPD_Init_Object_Table();
    item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_READ, writer, reader, nullptr);
    FW_Close_IPAnalyzeInfo(item);
    std::vector<std::string> again;
    // Starts at 1, as the map's entry 0 stands for no object.
    for (size_t i = 1; i < in.map.size(); ++i) again.push_back(IPD_Dump_Object_Name(in.map[i]));
    for (const std::string& n : names) EXPECT_NE(std::find(again.begin(), again.end(), n), again.end()) << n;
}

// A reader that is out of step on purpose. It skips the opening mark by seeking to byte 1 and then
// consumes the byte that opens the object block, so the block reader starts on the third byte,
// where its magic number is not. The null list is passed because the read is expected to end at
// that check.
void bad_reader(IPAnalyzeInfo* item)
{
    FW_Seek_IPAnalyzeInfo_Buffer(item, 1, 0);
    FW_Get_IPAnalyzeInfo_Buffer_As_Integer(item, 1);
    IPD_Read_Object_Block(item, nullptr, 1, read_section, "IP_OBJECT");
}

TEST_F(IpdStreamTest, BadMagicNumberStopsTheRead)
{
    out.objects = IPD_New_List(IPD_Object_Section());
    out.aliases = nullptr;
    out.values = nullptr;
    out.refs = IPD_New_List(IPD_Object_Section());
    const int32_t kind = FW_Get_IPAnalyzeId("IPD_IPP");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_WRITE, writer, bad_reader, nullptr);
    FW_Close_IPAnalyzeInfo(item);
    FW_Flush_IPAnalyzeInfo(item);
    // The statement runs in a child process, so the forced exit does not touch this one. Exit code
    // 11 is what these tests expect of an internal error. The pattern also checks that the title
    // `bad_reader` passes in appears in the message; its parentheses are escaped because the text
    // is a regular expression.
    EXPECT_EXIT(FW_Close_IPAnalyzeInfo(FW_Open_IPAnalyzeInfo(main_node, kind, IPA_READ, writer, bad_reader, nullptr)),
                ::testing::ExitedWithCode(11), "bad magic number\\(IP_OBJECT\\)");
}

} // namespace

namespace {

TEST_F(IpdStreamTest, GlobalSummaryWrittenAndReadBack)
{
    CIF_INFO unit{};
    char unit_name[] = "u/a.cif";
    unit.cif_name = unit_name;
    main_node->type = OPT_PROC;
    main_node->DflowInfo = IPD_New_Node_Info();
    IPD_Dflow_Info(main_node)->File = &unit;
    IPD_Current_Unit = &unit;
    IPD_Current_Pass = IPD_PASS_IPP;

    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    // The key is filled by hand because `object` has no way to set File, and it is the unit that
    // identifies a file-scope variable here.
    IPD_ObjectKey lk{};
    lk.Location = IPD_LOC_STACK;
    lk.Scope = IPD_SCOPE_FILE;
    lk.NameClass = IPD_NAME_ID;
    lk.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String("file_static", 11));
    lk.File = &unit;
    lk.Size = 4;
    IP_Object* fs = IPD_Lookup_IP_Object(&lk, 1);

    // Creating the summary counts as opening it: the single close further down brings the count
    // back to zero, so the nested opens that follow start from there.
    IPD_Create_GS(main_node);
    IPD_GS* gs = IPD_Dflow_Info(main_node)->GlobalSummary;
    for (IP_Object* o : {g, fs}) IPD_List_Insert_Sorted(gs->Affect, reinterpret_cast<uintptr_t>(o));
    IPD_List_Insert_Sorted(gs->VMod, reinterpret_cast<uintptr_t>(g));
    IPD_List_Insert_Sorted(gs->VEUse, reinterpret_cast<uintptr_t>(fs));
    // The value is taken from the memory that belongs to the summary, so it lives and is given up
    // together with the lists beside it.
    gs->ValueIn = IPD_New_Values(IPD_Dflow_Info(main_node)->MemForGS, 1);
    gs->ValueIn->Object = g;
    gs->ValueIn->Exp.ExpKind = IPD_EXP_CONST;
    IPD_Set_Const(&gs->ValueIn->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 42, 0));
    IPD_Close_GS(main_node);

    /* nested opens are counted */
    IPD_Open_GS(main_node);
    IPD_Open_GS(main_node);
    IPD_Close_GS(main_node);
    EXPECT_EQ(IPD_Dflow_Info(main_node)->GS_OpenCount, 1);
    IPD_Close_GS(main_node);
    EXPECT_EQ(IPD_Dflow_Info(main_node)->GS_OpenCount, 0);

    /* written to the file, memory given up, read back on the next open */
    IPAnalyzeInfo* item = nullptr;
    int32_t state = 0;
    // The item was opened inside IPD_Create_GS, so the test has to look it up by node and kind
    // before it can force it out to the file.
    ASSERT_TRUE(FW_Get_IPAnalyzeInfo_Slot(main_node, FW_Get_IPAnalyzeId("IPD_IPP"), &item, &state));
    FW_Flush_IPAnalyzeInfo(item);
    std::vector<uint8_t> bytes = file_bytes();
    ASSERT_GT(bytes.size(), static_cast<size_t>(FW_INFO_HEADER_BYTES));
    EXPECT_EQ(bytes[FW_INFO_HEADER_BYTES], 0x11);
    IPD_GS* back = IPD_Open_GS(main_node);
    ASSERT_NE(back, nullptr);
    // The open after the flush returns a record built anew from the file, so `gs` must not be used
    // from here on. The variables were not made again: the object table is still the same one,
    // which is why the sets can be checked for the very pointers g and fs.
    EXPECT_NE(back, gs);
    EXPECT_EQ(back->Affect->count, 2);
    EXPECT_TRUE(IPD_List_Member(back->VMod, reinterpret_cast<uintptr_t>(g)));
    EXPECT_TRUE(IPD_List_Member(back->VEUse, reinterpret_cast<uintptr_t>(fs)));
    ASSERT_NE(back->ValueIn, nullptr);
    EXPECT_EQ(back->ValueIn->Object, g);
    int64_t v = 0;
    ASSERT_TRUE(IPD_Const_To_Int(&back->ValueIn->Exp.Const.head, &v));
    EXPECT_EQ(v, 42);
    // The answer depends on the question number and on the sets that hold the variable. g is in
    // VMod and gets 1 for question 2; fs is in VEUse, and neither in VMod nor in VUse, and gets 1
    // for question 8 but 0 for question 0.
    EXPECT_EQ(IPD_Query_Summary(g, 2, main_node), 1);
    EXPECT_EQ(IPD_Query_Summary(fs, 8, main_node), 1);
    EXPECT_EQ(IPD_Query_Summary(fs, 0, main_node), 0);
    IPD_Close_GS(main_node);

    IPD_Current_Pass = IPD_PASS_PPA;
    // Global summaries belong to the IPP pass, and opening one while the current pass is PPA ends
    // the run. The pass is a global variable, so it is put back to 0 for the tests that follow.
    EXPECT_EXIT(IPD_Open_GS(main_node), ::testing::ExitedWithCode(11), "");
    IPD_Current_Pass = 0;
}

} // namespace

namespace {

TEST_F(IpdStreamTest, StronglyConnectedComponentsCalleesFirst)
{
    CG_Node* a = FW_CreateCGNode(nullptr, "a", nullptr);
    CG_Node* b = FW_CreateCGNode(nullptr, "b", nullptr);
    CG_Node* c = FW_CreateCGNode(nullptr, "c", nullptr);
    CG_Node* d = FW_CreateCGNode(nullptr, "d", nullptr);
    FW_AddEdge(main_node, a);
    FW_AddEdge(a, b);
    FW_AddEdge(b, a);
    FW_AddEdge(main_node, c);
    FW_AddEdge(main_node, d);
    // The self-call is marked invalid after it is linked, so d has an edge to itself in the graph
    // that has to count for nothing when the calling contexts are added up.
    FW_AddEdge(d, d)->flags |= CGE_INVALID;
    analyse_from_main();
    for (CG_Node* n : {main_node, a, b, c, d}) ASSERT_NE(IPD_Dflow_Info(n), nullptr) << n->name << " dfn " << n->dfn;
    IPD_Compute_SCC();
    auto scc = [](CG_Node* n) { return IPD_Dflow_Info(n)->SCC_No; };
    EXPECT_EQ(scc(a), scc(b));
    EXPECT_NE(scc(c), scc(a));
    EXPECT_NE(scc(d), scc(a));
    // Component numbers rise from callees to callers: a and b share a number because they call
    // each other, and the number of main is above that of each component it calls. How c, d and
    // the pair rank among themselves is left open.
    EXPECT_LT(scc(a), scc(main_node));
    EXPECT_LT(scc(c), scc(main_node));
    EXPECT_LT(scc(d), scc(main_node));
    std::vector<int> first = {scc(main_node), scc(a), scc(b), scc(c), scc(d)};
    // A second computation has to start from cleared state; numbers left over from the first run
    // would shift the result.
    IPD_Compute_SCC();
    EXPECT_EQ((std::vector<int>{scc(main_node), scc(a), scc(b), scc(c), scc(d)}), first);
    /* calling contexts: an edge without call-site information is one, an
     * invalid one none */
    IPD_Alias_Analysis();
    // a is reached by the edges from main and from b, which makes 2. d has the edge from main for
    // 1, and its invalid edge to itself adds nothing. Nobody calls main, so it has 0.
    EXPECT_EQ(IPD_Dflow_Info(a)->NumOfCallingContexts, 2);
    EXPECT_EQ(IPD_Dflow_Info(d)->NumOfCallingContexts, 1);
    EXPECT_EQ(IPD_Dflow_Info(main_node)->NumOfCallingContexts, 0);
}

} // namespace

#include "IP_DFLOW/ipd_record_dump.h"

namespace {

// Runs a dump function against a stream in memory and returns the text. The stream has to be
// closed before `text` and `size` are read, since only a flush or a close brings them up to date,
// and the buffer is then the caller's to free.
std::string printed(void (*print)(FILE*))
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    print(f);
    std::fclose(f);
    std::string r(text, size);
    std::free(text);
    return r;
}

// `printed` takes a plain function pointer, and a lambda converts to one only if it captures
// nothing. The record to be dumped is therefore passed through these variables, set just before
// the call.
CG_Node* dump_node;
CGCallSite* dump_site;
IPD_Value* dump_value;
IPD_Actual* dump_actual;
IP_Object* dump_object;

TEST_F(IpdStreamTest, RecordDumps)
{
    dump_node = FW_CreateCGNode(nullptr, "lonely", nullptr);
    dump_node->type = OPT_PROC;
    // The node was made without a walk from the root, so it has no analysis records. The dump has
    // to say so and go no further into them.
    EXPECT_NE(printed([](FILE* f) { IPD_Dump_CGNode(f, dump_node); }).find("<< IP_DFLOW Part (0x00000000) >>\n  no DflowInfo\n"),
              std::string::npos);

    // An all-zero call site has no edge, so there is no callee to take a name from, and the dump
    // prints `(NULL)` in its place.
    CGCallSite site{};
    dump_site = &site;
    std::string s = printed([](FILE* f) { IPD_Dump_CallSite(f, dump_site); });
    EXPECT_NE(s.find("Callee(0x00000000): [(NULL)]\nIsReturnUsed: 0, "), std::string::npos) << s;

    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    dump_value = IPD_New_Values(read_section, 1);
    dump_value->Object = g;
    dump_value->RelOp = IPD_REL_GE;
    dump_value->Exp.ExpKind = IPD_EXP_CONST;
    IPD_Set_Const(&dump_value->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 7, 0));
    EXPECT_EQ(printed([](FILE* f) { IPD_Dump_Value(f, dump_value); }), "Value: g > CONST(7) at (NULL)\n");

    dump_actual = IPD_New_Actual();
    dump_actual->No = 1;
    dump_actual->ArgExp.ExpKind = IPD_EXP_OBJECT_BINOP_CONST;
    dump_actual->ArgExp.BinOpCode = IPD_BINOP_MUL;
    dump_actual->ArgExp.RhsObject = g;
    IPD_Set_Const(&dump_actual->ArgExp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 4, 0));
    // Operands are numbered from 1. The expected text shows the tree with its root first and the
    // two operands one level deeper, indented by two more spaces.
    ILNode* add = IL_NewNode(IL_ADD);
    ILNode* one = IL_NewNode(IL_CONST);
    ILNode* two = IL_NewNode(IL_CONST);
    IL_SetOp(add, 1, one);
    IL_SetOp(add, 2, two);
    dump_actual->IP_IL_Tree = add;
    s = printed([](FILE* f) { IPD_Dump_Argument(f, dump_actual); });
    EXPECT_NE(s.find("ArgExp: IPD_EXP_OBJECT_BINOP_CONST(g* 4)  IP_IL_Tree:\n    [ADD]\n      [CONST]\n      [CONST]\n"),
              std::string::npos)
        << s;

    IPD_ObjectKey ak{};
    ak.Location = IPD_LOC_STATIC;
    ak.Scope = IPD_SCOPE_PROGRAM;
    ak.NameClass = IPD_NAME_ID;
    ak.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String("arr", 3));
    // The shape record already has room for one dimension at its end, so two dimensions need its
    // size plus one further entry. The buffer is a char array and has to be aligned explicitly
    // before it can be used as a shape.
    alignas(IPD_ArrayShape) unsigned char buffer[sizeof(IPD_ArrayShape) + sizeof(IPD_ArrayShapeDim)] = {};
    auto* shape = reinterpret_cast<IPD_ArrayShape*>(buffer);
    shape->NumOfDims = 2;
    // The fields are printed in another order than they are stored: {0, 4, 9, 0, 10} becomes L0,
    // U9, M4, E10. In the second row, whose first field is 2, the upper bound and the extent come
    // out as `*`, although 0 and 5 are stored there.
    shape->Dims[0] = {0, 4, 9, 0, 10};
    shape->Dims[1] = {2, 40, 0, 1, 5};
    ak.ArrayShape = IPD_Intern_Array_Shape(shape);
    ak.HasArrayShape = 1;
    dump_object = IPD_Lookup_IP_Object(&ak, 1);
    s = printed([](FILE* f) { IPD_Dump_IP_Object(f, dump_object); });
    EXPECT_NE(s.find("ArrayShape: NumOfDims 2, [L0:U9:M4:E10][L1:U*:M40:E*]\n"), std::string::npos) << s;

    /* all records, in creation order */
    s = printed([](FILE* f) { IPD_Dump_All_IP_Objects(f, "test"); });
    EXPECT_LT(s.find("Name: [g]"), s.find("Name: [arr]"));
    // The dump ends in a line of 72 equals signs, which is 73 characters with its newline.
    EXPECT_EQ(s.substr(s.size() - 73), std::string(72, '=') + "\n");
}

} // namespace

namespace {

TEST_F(IpdStreamTest, NamesOfEdgesCallSitesAndUnits)
{
    CG_Node* sub = FW_CreateCGNode(nullptr, "sub", nullptr);
    CGEdge* edge = FW_AddEdge(main_node, sub);
    EXPECT_STREQ(IPD_Name_Of_Edge(edge), "[main]->[sub]");
    CGCallSite site{};
    site.edge = edge;
    // The site number is part of the printed name, so two calls along the same edge can be told
    // apart.
    site.site_no = 3;
    EXPECT_STREQ(IPD_Name_Of_CallSite(&site), "[main]->[sub](No.3)");
    EXPECT_STREQ(IPD_Name_Of_CallSite(nullptr), "(NULL)");
    CIF_INFO unit{};
    char path[] = "dir/sub/x.cif";
    unit.cif_name = path;
    EXPECT_STREQ(IPD_File_Base_Name(&unit), "x.cif");
    char back[] = "dir\\sub\\x.cif";
    unit.cif_name = back;
    // A forward slash is the one separator the base name looks for. A path written with
    // backslashes has none and comes back whole.
    EXPECT_STREQ(IPD_File_Base_Name(&unit), "dir\\sub\\x.cif");
    /* the per-procedure file: kind, the unit's stem, the procedure */
    main_node->DflowInfo = IPD_New_Node_Info();
    char prog[] = "u/prog.cif";
    unit.cif_name = prog;
    IPD_Dflow_Info(main_node)->File = &unit;
    std::strcpy(IPD_Dump_Directory, dir.c_str());
    FILE* f = IPD_Open_Proc_Dump_File(main_node, "IPD_LS", 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(access((dir + "/IPD_LS.prog.main").c_str(), F_OK), 0);
    // The dump directory is a global buffer, and the directory it names is removed in TearDown, so
    // it is set back to the current one here.
    std::strcpy(IPD_Dump_Directory, ".");
}

} // namespace

#include "IP_DFLOW/ipd_main.h"

namespace {

/* The propagation pass starts every global summary: an analysed procedure's
 * from its local summary (its visible variables affected, its static aliases
 * in reverse order, empty sets), every other node's empty.  At its end a
 * procedure keeps only the constant incoming values of variables it sees. */
TEST_F(IpdStreamTest, PropagationPassMakesAndFinishesGlobalSummaries)
{
    CG_Node* lib = FW_CreateCGNode(nullptr, "lib", nullptr);
    CG_Node* bare = FW_CreateCGNode(nullptr, "bare", nullptr);
    main_node->type = OPT_PROC;
    lib->type = LIB_PROC;
    bare->type = OPT_PROC; /* analysed by no one: compiled without optimization */
    FW_AddEdge(main_node, lib);
    FW_AddEdge(main_node, bare);
    analyse_from_main();

    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    IP_Object* h = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "h");
    IP_Object* unseen = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "unseen");
    // The current pass decides which summaries may be handled. The local summary is created under
    // PPA, and the run then switches to IPP for the global ones, as the two passes do one after
    // the other.
    IPD_Current_Pass = IPD_PASS_PPA;
    IPD_Create_LS(main_node);
    DflowInfo* d = IPD_Dflow_Info(main_node);
    for (IP_Object* o : {g, h}) IPD_List_Insert_Sorted(d->LocalSummary->Visible, reinterpret_cast<uintptr_t>(o));
    IPD_Add_Static_Alias(main_node, g, h);
    IPD_Add_Static_Alias(main_node, h, g);
    // The order of the aliases is noted while the local summary is still open, without assuming at
    // which end a new alias is added. All that is checked later is that the global chain is its
    // exact reverse.
    std::vector<IP_Object*> local_order;
    for (StaticAliasRec* a = d->LocalSummary->StaticAlias; a; a = a->Next) local_order.push_back(a->Object);
    IPD_Close_LS(main_node);

    IPD_Current_Pass = IPD_PASS_IPP;
    IPD_Analyze_Objects();
    // The analysis levels are process-wide options. They are saved and put back right after the
    // pass, before any assertion that could leave the test early.
    const int saved_ref = opt_ip_dflow_ref_analysis, saved_value = opt_ip_dflow_value_analysis;
    opt_ip_dflow_ref_analysis = 3;
    opt_ip_dflow_value_analysis = 2;
    IPD_IPP_Main();
    opt_ip_dflow_ref_analysis = saved_ref;
    opt_ip_dflow_value_analysis = saved_value;

    /* the library may touch every global that is not the user's, so
     * main can affect the one it does not see too */
    IPD_GS* gs = IPD_Open_GS(main_node);
    EXPECT_EQ(gs->Affect->count, 3);
    EXPECT_TRUE(IPD_List_Member(gs->Affect, reinterpret_cast<uintptr_t>(g)));
    EXPECT_TRUE(IPD_List_Member(gs->Affect, reinterpret_cast<uintptr_t>(h)));
    EXPECT_TRUE(IPD_List_Member(gs->Affect, reinterpret_cast<uintptr_t>(unseen)));
    std::vector<IP_Object*> global_order;
    for (StaticAliasRec* a = gs->StaticAlias; a; a = a->Next) global_order.push_back(a->Object);
    EXPECT_EQ(global_order, (std::vector<IP_Object*>(local_order.rbegin(), local_order.rend())));
    /* main calls neither at a call site, and its own code touches
     * nothing; without flow-sensitive summaries nothing is killed, every
     * use is exposed and all it can affect may be live after it */
    for (IPD_List* l : {gs->VMod, gs->VUse, gs->VKill, gs->VEUse}) EXPECT_EQ(l->count, 0);
    EXPECT_EQ(gs->VLiveOut->count, 3);

    /* incoming values: constants of seen variables stay, in reverse order */
    struct Row {
        IP_Object* object;
        int kind;
        bool kept;
    };
    // One row for each reason to drop a value: an object, another kind of constant or an rvalue
    // instead of a plain constant, and a constant for a variable the procedure does not see. Two
    // rows stay, one for g and one for h.
    const Row rows[] = {{g, IPD_EXP_CONST, true},        {h, IPD_EXP_OBJECT, false},
                        {h, IPD_EXP_OTHER_CONST, false}, {unseen, IPD_EXP_CONST, false},
                        {h, IPD_EXP_CONST, true},        {g, IPD_EXP_OTHER_RVALUE, false}};
    IPD_Value* list = nullptr;
    std::vector<IPD_Value*> kept;
    for (const Row& r : rows) {
        IPD_Value* v = IPD_New_Values(d->MemForGS, 1);
        v->Object = r.object;
        v->Exp.ExpKind = r.kind;
        // Each value goes in front, so the summary's chain is the rows from last to first. Its
        // constants are met as h, then g, and finalizing reverses them to g, then h, which is the
        // order in which `kept` was filled. A finish that kept the chain's order would fail the
        // comparison.
        v->Next = list;
        list = v;
        if (r.kept) kept.push_back(v);
    }
    gs->ValueIn = list;
    IPD_Close_GS(main_node);
    // Finalizing opens and closes the summary on its own, so it is called with the summary closed,
    // and the test has to open it again to see the result.
    finalize_Global_Summary(main_node);
    gs = IPD_Open_GS(main_node);
    std::vector<IPD_Value*> after;
    for (IPD_Value* v = gs->ValueIn; v; v = v->Next) after.push_back(v);
    // Pointers are compared, not contents: finalizing links the same records anew and does not
    // copy them.
    EXPECT_EQ(after, kept);
    IPD_Close_GS(main_node);

    /* of the procedures without a summary of their own, the library may
     * touch the globals that are not the user's (all three here), the
     * procedure compiled without optimization those that are (none) */
    const std::pair<CG_Node*, int32_t> unanalysed[] = {{lib, 3}, {bare, 0}};
    for (const auto& [n, touched] : unanalysed) {
        IPD_GS* other = IPD_Open_GS(n);
        EXPECT_EQ(other->Affect->count, touched) << n->name;
        EXPECT_EQ(other->VMod->count, touched) << n->name;
        EXPECT_EQ(other->StaticAlias, nullptr) << n->name;
        IPD_Close_GS(n);
    }

    /* a value of a kind no incoming value has stops the run */
    gs = IPD_Open_GS(main_node);
    gs->ValueIn = IPD_New_Values(d->MemForGS, 1);
    gs->ValueIn->Object = g;
    // The bad value is put into the real summary, while the exit it causes happens in a child
    // process. The record stays as it is here, and no later step of this test may finalize main
    // again.
    gs->ValueIn->Exp.ExpKind = IPD_EXP_PROC;
    IPD_Close_GS(main_node);
    EXPECT_EXIT(finalize_Global_Summary(main_node), ::testing::ExitedWithCode(11), "");
    /* an analysed procedure always has a definition */
    CG_Node* fresh = FW_CreateCGNode(nullptr, "fresh", nullptr);
    fresh->type = OPT_PROC;
    fresh->DflowInfo = IPD_New_Node_Info();
    EXPECT_EXIT(create_GS_For_No_Opt_Proc(fresh), ::testing::ExitedWithCode(11), "");
    IPD_Current_Pass = 0;
}

} // namespace

namespace {

/* A member counts as referenced with its structure: the structure itself, or
 * an overlapping member after it, defined or used as well. */
TEST_F(IpdStreamTest, ReferencedMemberNeedsItsStructureOrAnOverlappingMember)
{
    main_node->type = OPT_PROC;
    analyse_from_main();
    const auto [s, m1, m2, m3] = overlapping_members();
    // An extent of 0 bytes covers nothing, so this member cannot overlap another one, and the last
    // row expects 0 for it even though its structure is referenced too.
    IP_Object* empty = member("e", s, 8, 0);
    struct Row {
        const char* what;
        IP_Object* object;
        std::vector<IP_Object*> mod, use;
        int expected;
    };
    // The member asked about has to be in VMod or VUse itself, or the answer is 0 however many of
    // its neighbours are there. The partner may be in the other set, as in the second row with m1
    // defined and s used. The order matters: m1 at 0 counts with m3 at 2, but m2 at 4 does not,
    // because m3 starts before it.
    const Row rows[] = {
        {"member alone", m1, {m1}, {}, 0},
        {"with its structure", m1, {m1}, {s}, 1},
        {"overlapping member after it", m1, {m1, m3}, {}, 1},
        {"touching member after it", m1, {m1}, {m2}, 0},
        {"overlapping member before it", m2, {m2, m3}, {}, 0},
        {"structure with a member", s, {s}, {m2}, 1},
        {"not referenced", m1, {s, m3}, {}, 0},
        {"size 0", empty, {empty, s}, {}, 0},
    };
    IPD_Current_Pass = IPD_PASS_IPP;
    IPD_Create_GS(main_node);
    IPD_Close_GS(main_node);
    for (const Row& r : rows) {
        IPD_GS* gs = IPD_Open_GS(main_node);
        MemSection* m = IPD_Dflow_Info(main_node)->MemForGS;
        // New lists replace those of the row before, so no entry is carried over from one row to
        // the next. They come from the summary's own memory because the summary keeps them.
        gs->VMod = IPD_New_List(m);
        gs->VUse = IPD_New_List(m);
        for (IP_Object* o : r.mod) IPD_List_Insert_Sorted(gs->VMod, reinterpret_cast<uintptr_t>(o));
        for (IP_Object* o : r.use) IPD_List_Insert_Sorted(gs->VUse, reinterpret_cast<uintptr_t>(o));
        EXPECT_EQ(IPD_Is_Referenced_Member(r.object), r.expected) << r.what;
        IPD_Close_GS(main_node);
    }
    IPD_Current_Pass = 0;
}

} // namespace

#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_FRAME/fw_cfs.h"

namespace {

/* A control-flow summary written to its node's file and read back: the
 * tables, their links, sets and values, and the three index arrays; a table
 * out of its place is refused when written. */
TEST_F(IpdStreamTest, ControlFlowSummaryWrittenAndReadBack)
{
    main_node->type = OPT_PROC;
    analyse_from_main();
    DflowInfo* d = IPD_Dflow_Info(main_node);
    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    IP_Object* h = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "h");
    IPD_Current_Pass = IPD_PASS_PPA;
    IPD_Create_LS(main_node);
    for (IP_Object* o : {g, h}) IPD_List_Insert_Sorted(d->LocalSummary->Visible, reinterpret_cast<uintptr_t>(o));
    IPD_Close_LS(main_node);

    /* the summary as the flow-sensitive analysis leaves it, without its graph */
    const int32_t kind = FW_Get_IPAnalyzeId("IPD_CFS");
    // The item is opened directly, so the fields that creating a summary would otherwise set are
    // filled in by hand: the item, its memory, the flag that a summary exists, and an open count
    // of 1 for the close below to take back.
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_WRITE, IPD_Write_CFS, IPD_Read_CFS, IPD_Forget_CFS);
    d->CFS_InfoID = item;
    d->MemForCFS = item->memsection;
    d->SummaryFlags |= IPD_HAS_CFS;
    d->CFS_OpenCount = 1;
    IPD_CFS* cfs = d->ControlFlowSummary = IPD_New_CFS_Record();
    MemSection* m = item->memsection;
    cfs->NumOfNodes = 2;
    cfs->NumOfEdges = 1;
    cfs->MaxLoopNo = 1;
    // Nodes and edges are numbered from 1 and their number is also their index, so the arrays are
    // one longer than the counts and entry 0 is left alone. Loop 0 is used: it has no loop node
    // and stands for the procedure as a whole.
    cfs->Nodes = IPD_New_Table_Array_Node(m, 3);
    cfs->Edges = IPD_New_Table_Array_Edge(m, 2);
    cfs->Loops = IPD_New_Table_Array_Loop(m, 2);
    // Lists and values are made in the item's own section, so they go together with the tables
    // when the summary's memory is given up.
    auto list = [&](std::initializer_list<IP_Object*> objects) {
        IPD_List* l = IPD_New_List(m);
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };
    auto value = [&](IP_Object* o, int32_t c) {
        IPD_Value* v = IPD_New_Values(m, 1);
        v->Object = o;
        v->Exp.ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&v->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, c, 0));
        return v;
    };
    // The sets start as empty lists instead of null pointers, and the ones that matter to the test
    // are replaced further down.
    for (int32_t i = 1; i <= 2; ++i) {
        IPD_CFS_Node& n = cfs->Nodes[i];
        n.SerialNo = i;
        n.VMod = list({});
        n.VKill = list({});
        n.VEUse = list({});
    }
    cfs->Nodes[1].NodeType = CFS_ENTRY;
    cfs->Nodes[1].VMod = list({g});
    cfs->Nodes[1].SuccListIndexLow = cfs->Nodes[1].SuccListIndexHigh = 1;
    cfs->Nodes[2].NodeType = CFS_LOOP;
    cfs->Nodes[2].Loop = &cfs->Loops[1];
    cfs->Nodes[2].ReturnValue = value(h, -3);
    IPD_CFS_Edge& e = cfs->Edges[1];
    e.SerialNo = 1;
    e.ExtSuccNode = &cfs->Nodes[2];
    e.VMod = list({});
    e.VKill = list({});
    e.VEUse = list({h});
    e.ValueGen = value(g, 7);
    cfs->Loops[0].NodeIndexHigh = 2;
    IPD_CFS_Loop& l = cfs->Loops[1];
    l.SerialNo = 1;
    l.ExtLoopNode = &cfs->Nodes[2];
    l.NodeIndexLow = l.NodeIndexHigh = l.NodeIndexHeader = 2;
    l.AtLeastOneTrip = 1;
    // Goes through the addresses of the fields, so that each one gets an empty list of its own and
    // no two of them share one.
    for (IPD_List** s : {&l.VModHeader, &l.VKillHeader, &l.VEUseHeader, &l.VKillBody, &l.VEUseBody}) *s = list({});
    l.VModBody = list({g, h});
    l.ValueIn = value(h, 1);
    cfs->NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 2, 4));
    cfs->SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 1, 4));
    cfs->LoopOrder = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 2, 4));
    // The index arrays hold serial numbers, which begin at 1, in slots that begin at 0.
    cfs->NodeIndex[0] = 1;
    cfs->NodeIndex[1] = 2;
    cfs->SuccListIndex[0] = 1;
    cfs->LoopOrder[0] = 1;

    IPD_Close_CFS(main_node);
    /* a node table out of its place stops the writer */
    cfs->Nodes[2].SerialNo = 3;
    // The writer checks that a record's number matches its place, and number 3 at index 2 does
    // not. As the failing flush happens in a child process, this process still has the item
    // unwritten, and the flush after the correction does the real work.
    EXPECT_EXIT(FW_Flush_IPAnalyzeInfo(item), ::testing::ExitedWithCode(11), "");
    cfs->Nodes[2].SerialNo = 2;
    FW_Flush_IPAnalyzeInfo(item);
    IPD_CFS* back = IPD_Open_CFS(main_node);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, cfs);
    // The file holds the extended tables and not the graph they were computed from, so the link to
    // it is null after reading.
    EXPECT_EQ(back->Cfs, nullptr);
    ASSERT_EQ(back->NumOfNodes, 2);
    ASSERT_EQ(back->NumOfEdges, 1);
    ASSERT_EQ(back->MaxLoopNo, 1);
    auto has = [](const IPD_List* l, IP_Object* o) { return l && IPD_List_Member(l, reinterpret_cast<uintptr_t>(o)); };
    EXPECT_EQ(back->Nodes[1].NodeType, CFS_ENTRY);
    EXPECT_TRUE(has(back->Nodes[1].VMod, g));
    EXPECT_EQ(back->Nodes[1].SuccListIndexHigh, 1);
    // A link between tables has to point into the arrays just read, not at those that were
    // written. The expected address is therefore taken from `back`, here and for the successor
    // node and the loop node below.
    EXPECT_EQ(back->Nodes[2].Loop, &back->Loops[1]);
    ASSERT_NE(back->Nodes[2].ReturnValue, nullptr);
    EXPECT_EQ(back->Nodes[2].ReturnValue->Object, h);
    EXPECT_EQ(back->Edges[1].ExtSuccNode, &back->Nodes[2]);
    EXPECT_TRUE(has(back->Edges[1].VEUse, h));
    ASSERT_NE(back->Edges[1].ValueGen, nullptr);
    int64_t v = 0;
    ASSERT_TRUE(IPD_Const_To_Int(&back->Edges[1].ValueGen->Exp.Const.head, &v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(back->Loops[0].NodeIndexHigh, 2);
    EXPECT_EQ(back->Loops[1].ExtLoopNode, &back->Nodes[2]);
    EXPECT_EQ(back->Loops[1].AtLeastOneTrip, 1u);
    EXPECT_TRUE(has(back->Loops[1].VModBody, g) && has(back->Loops[1].VModBody, h));
    ASSERT_NE(back->Loops[1].ValueIn, nullptr);
    EXPECT_EQ(back->Loops[1].ValueIn->Object, h);
    EXPECT_EQ(back->NodeIndex[1], 2);
    EXPECT_EQ(back->SuccListIndex[0], 1);
    EXPECT_EQ(back->LoopOrder[0], 1);

    /* released, the summary is gone */
    IPD_Release_CFS(main_node);
    EXPECT_FALSE(d->SummaryFlags & IPD_HAS_CFS);
    EXPECT_EXIT(IPD_Open_CFS(main_node), ::testing::ExitedWithCode(11), "");
    IPD_Current_Pass = 0;
}

} // namespace

namespace {

/* Sets of variables mapped across a call f(&a, b): the callee's by-reference
 * formal p stands for the caller's a, program-wide variables stay
 * themselves, and the result keeps only what the target's global summary
 * speaks about. */
TEST_F(IpdStreamTest, SetsMappedAcrossACall)
{
    CIF_INFO unit{};
    char unit_name[] = "u/a.cif";
    unit.cif_name = unit_name;
    CG_Node* callee = FW_CreateCGNode(nullptr, "f", nullptr);
    // No graph is walked in this test: both nodes get their records here, and the edge, the call
    // site and its information are local records joined by hand further down.
    for (CG_Node* n : {main_node, callee}) {
        n->type = OPT_PROC;
        n->DflowInfo = IPD_New_Node_Info();
        IPD_Dflow_Info(n)->File = &unit;
    }
    IPD_Current_Unit = &unit;
    IPD_Current_Pass = IPD_PASS_IPP;

    const auto sized = [](IP_Object* o, int32_t size) {
        o->Key.Size = size;
        return o;
    };
    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    IP_Object* a = object(IPD_SCOPE_PROC, IPD_NAME_ID, "a");
    IP_Object* b = object(IPD_SCOPE_PROC, IPD_NAME_ID, "b");
    IP_Object* s = object(IPD_SCOPE_FILE, IPD_NAME_ID, "s");
    IP_Object* p = object(IPD_SCOPE_PROC, IPD_NAME_ID, "p");
    IP_Object* q = object(IPD_SCOPE_PROC, IPD_NAME_ID, "q");
    // `object` makes procedure-scope variables for main, so the two formals are handed over to the
    // callee here.
    p->Key.Proc = q->Key.Proc = callee;

    IPD_Formal* f1 = IPD_New_Formal();
    IPD_Formal* f2 = IPD_New_Formal();
    f1->No = 1;
    f1->Object = p;
    // The same property sits in different bits: bit 1 in the flags of a formal, bit 0 in those of
    // an actual. Both records of the first pair are marked; the second pair has neither, so q
    // receives a value and no variable of the caller stands behind it.
    f1->Flags = 1u << 1; /* by reference */
    f1->Next = f2;
    f2->No = 2;
    f2->Object = q;
    IPD_Dflow_Info(callee)->Parameters = f1;
    IPD_Dflow_Info(callee)->NumOfParameters = 2;
    IPD_Actual* x1 = IPD_New_Actual();
    IPD_Actual* x2 = IPD_New_Actual();
    x1->No = 1;
    x1->Flags = 1u; /* by reference */
    x1->ArgExp.ExpKind = IPD_EXP_OBJECT;
    x1->ArgExp.RhsObject = a;
    x1->Next = x2;
    x2->No = 2;
    x2->ArgExp.ExpKind = IPD_EXP_OBJECT;
    x2->ArgExp.RhsObject = b;
    IPD_CallSiteInfo call{};
    call.NumOfArguments = 2;
    call.Arguments = x1;
    CGEdge edge{};
    edge.caller = main_node;
    edge.callee = callee;
    CGCallSite site{};
    site.edge = &edge;
    site.DflowInfo = &call;

    // Affect decides what a mapping into a procedure may return. main has g, a and b there and the
    // callee g and p, so s, which is in neither, drops out of every result below.
    IPD_Create_GS(main_node);
    for (IP_Object* o : {g, a, b}) IPD_List_Insert_Sorted(IPD_Dflow_Info(main_node)->GlobalSummary->Affect, reinterpret_cast<uintptr_t>(o));
    IPD_Close_GS(main_node);
    IPD_Create_GS(callee);
    for (IP_Object* o : {g, p}) IPD_List_Insert_Sorted(IPD_Dflow_Info(callee)->GlobalSummary->Affect, reinterpret_cast<uintptr_t>(o));
    for (IP_Object* o : {g, p}) IPD_List_Insert_Sorted(IPD_Dflow_Info(callee)->GlobalSummary->VMod, reinterpret_cast<uintptr_t>(o));
    IPD_List_Insert_Sorted(IPD_Dflow_Info(callee)->GlobalSummary->VEUse, reinterpret_cast<uintptr_t>(g));
    IPD_Close_GS(callee);

    // Turns a set into text for comparison. The list is in address order, which differs between
    // runs, so the names are sorted before they are joined.
    const auto names = [](const IPD_List* l) {
        std::vector<std::string> out;
        for (const IPD_ListCell* c = l->first; c; c = c->next)
            out.emplace_back(reinterpret_cast<const char*>(reinterpret_cast<const IP_Object*>(c->key)->Key.Name));
        std::sort(out.begin(), out.end());
        std::string text;
        for (const std::string& n : out) text += (text.empty() ? "" : " ") + n;
        return text;
    };
    const auto list_of = [this](std::initializer_list<IP_Object*> objects) {
        IPD_List* l = IPD_New_List(read_section);
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };

    // p becomes a, g stays, q is dropped because it was passed by value, and s because main's
    // summary does not have it. Without a call site there are no arguments to go by, so p is lost
    // as well and g alone is left.
    IPD_List* callee_set = list_of({p, q, g, s});
    EXPECT_EQ(names(IPD_Map_Callee_Summary(callee_set, main_node, &site, 0, read_section)), "a g");
    EXPECT_EQ(names(IPD_Map_Callee_Summary(callee_set, main_node, nullptr, 0, read_section)), "g") << "no call site";
    EXPECT_EQ(names(IPD_Map_Callee_Object(p, main_node, &site, 0, read_section)), "a");
    // The mode sets how the size of the actual is held against the formal p of 4 bytes. Mode 0
    // takes a at 8 bytes. Mode 1 takes it at 4 but not at 8 or at 0. Mode 2 takes it at 2 but not
    // at 8. g needs no match and is in all six results.
    struct Case {
        int32_t actual_size;
        int mode;
        const char* result;
    } cases[] = {
        {8, 1, "g"}, {4, 1, "a g"}, {0, 1, "g"}, {2, 2, "a g"}, {8, 2, "g"}, {8, 0, "a g"},
    };
    for (const Case& c : cases) {
        sized(a, c.actual_size);
        EXPECT_EQ(names(IPD_Map_Callee_Summary(callee_set, main_node, &site, c.mode, read_section)), c.result)
            << "actual of " << c.actual_size << " bytes, mode " << c.mode;
    }
    // The size goes back to that of the formal, so the mappings and queries below are not affected
    // by the last case.
    sized(a, 4);

    // The opposite direction: a becomes the formal p that it is bound to, g stays, and b has no
    // counterpart because the callee got its value.
    EXPECT_EQ(names(IPD_Map_Caller_Set(list_of({a, b, g}), callee, &site, 0, read_section)), "g p");
    EXPECT_EQ(names(IPD_Map_Caller_Object(b, callee, &site, 0, read_section)), "") << "b is passed by value";

    /* the callee's sets asked about at the call */
    struct Query {
        IP_Object* object;
        int query;
        int answer;
    } queries[] = {
        {a, 2, 1}, {b, 2, 0}, {g, 2, 1}, {g, 0, 1}, {a, 6, 0}, {g, 8, 1}, {a, 8, 0}, {b, 3, 1}, {s, 1, 1},
    };
    for (const Query& q : queries)
        EXPECT_EQ(IPD_Query_CallSite(q.object, q.query, &site), q.answer)
            << reinterpret_cast<const char*>(q.object->Key.Name) << " query " << q.query;

    EXPECT_EXIT(IPD_Map_Callee_Summary(callee_set, main_node, &site, 3, read_section), ::testing::ExitedWithCode(11), "");
    // The count is compared with the chain of argument records: 3 announced against 2 linked ends
    // the run. The count is set right again before the next case, which is meant to fail for the
    // callee's type alone.
    call.NumOfArguments = 3;
    EXPECT_EXIT(IPD_Map_Caller_Set(list_of({a}), callee, &site, 0, read_section), ::testing::ExitedWithCode(11), "")
        << "fewer actual records than arguments";
    call.NumOfArguments = 2;
    callee->type = NO_OPT_PROC;
    EXPECT_EXIT(IPD_Map_Caller_Set(list_of({a}), callee, &site, 0, read_section), ::testing::ExitedWithCode(11), "");
    IPD_Current_Pass = 0;
}

} // namespace

#include "IP_DFLOW/ipd_ref_analysis.h"

namespace {

// The step handed to the group walk is a plain function, so the trace of visited names and the
// answer it should give are kept in these variables.
std::vector<std::string> group_steps;
int group_step_answer = 1;

// Notes the visit and gives the same answer for every node: 1 for a step that is complete, 0 for
// one that is not.
int record_step(CG_Node* n)
{
    group_steps.push_back(n->name);
    return group_step_answer;
}

} // namespace

/* The call graph is walked component by component, callees first (or
 * callers first), each node of a component once more when a step met a
 * node not yet visited; a step that never completes is taken round a
 * bounded number of times, so two procedures that call each other end. */
TEST_F(IpdStreamTest, ComponentsInOrderAndBoundedRepetition)
{
    CG_Node* f = FW_CreateCGNode(nullptr, "f", nullptr);
    CG_Node* g = FW_CreateCGNode(nullptr, "g", nullptr);
    CG_Node* h = FW_CreateCGNode(nullptr, "h", nullptr);
    for (CG_Node* n : {main_node, f, g, h}) n->type = OPT_PROC;
    FW_AddEdge(main_node, f);
    FW_AddEdge(f, g);
    FW_AddEdge(g, f);
    FW_AddEdge(g, h);
    analyse_from_main();
    IPD_Compute_SCC();
    // The position of the first visit. A name that was never visited gives the length of the
    // trace, so it compares as coming after all the others.
    auto pos = [](const char* name) {
        return std::find(group_steps.begin(), group_steps.end(), std::string(name)) - group_steps.begin();
    };
    struct Case {
        int bottom_up;
        int answer;
    } cases[] = {{1, 1}, {0, 1}, {1, 0}};
    for (const Case& c : cases) {
        group_steps.clear();
        group_step_answer = c.answer;
        // The walk leaves visit marks on the nodes, so they are cleared before each case for it to
        // start from an unvisited graph.
        IPD_Clear_Visit_Marks();
        IPD_For_Each_Group(c.bottom_up, record_step, nullptr);
        const auto count = [](const char* name) { return std::count(group_steps.begin(), group_steps.end(), name); };
        if (c.bottom_up) {
            EXPECT_LT(pos("h"), pos("f")) << "callees first";
            EXPECT_LT(pos("g"), pos("main"));
        } else {
            EXPECT_LT(pos("main"), pos("f")) << "callers first";
            EXPECT_LT(pos("f"), pos("h"));
        }
        /* a single node goes once, the cycle f, g round until it settles;
         * a step that never completes makes a group go round its size and
         * two times, no more */
        EXPECT_EQ(count("main"), c.answer ? 1 : 3) << c.bottom_up << c.answer;
        EXPECT_EQ(count("h"), c.answer ? 1 : 3) << c.bottom_up << c.answer;
        EXPECT_EQ(count("f"), count("g"));
        // With a step that never completes, the limit is the size of the group plus two: 1 + 2 = 3
        // rounds for main and for h, and 2 + 2 = 4 for f and g, so both bounds meet at 4. With a
        // step that completes, any number from 1 to 4 is accepted.
        EXPECT_GE(count("f"), c.answer ? 1 : 4);
        EXPECT_LE(count("f"), 4);
    }
    group_step_answer = 1;
}

namespace {

/* a step whose sets grow on each of its first growth_calls calls */
int growth_calls = 0;
std::vector<std::string> growth_steps;

// Growth is reported through IPD_Ref_Note_Growth while the answer stays 1, complete. If a group
// goes round again, the noted growth is therefore the reason and not an unfinished step.
int growing_step(CG_Node* n)
{
    growth_steps.push_back(n->name);
    if (growth_calls > 0) {
        --growth_calls;
        IPD_Ref_Note_Growth();
    }
    return 1;
}

} // namespace

/* A group goes round as long as its sets grow, past any count tied to its
 * size: a fact that joins a set only after another set grew needs more
 * passes than the group has edges.  A single procedure goes round again only
 * when it calls itself. */
namespace {

// The name of the group whose steps are to grow and the number of steps that may still do so. A
// null name arms no group and is turned into an empty string, because a std::string must not be
// made from null.
const char* armed_group = nullptr;
int armed_calls = 0;

/* grows on the armed group's steps (f and g are one group) */
int armed_step(CG_Node* n)
{
    const std::string name = n->name;
    const std::string armed = armed_group ? armed_group : "";
    const bool in_group = name == armed || (armed == "f" && name == "g");
    // Allows one growth for the step that follows and takes it off the budget. Any other step sets
    // the counter to 0, so that growth meant for one group cannot be noted in another.
    if (in_group && armed_calls > 0) growth_calls = 1, --armed_calls;
    else growth_calls = 0;
    return growing_step(n);
}

} // namespace

TEST_F(IpdStreamTest, GroupsGoRoundUntilTheirSetsStopGrowing)
{
    CG_Node* f = FW_CreateCGNode(nullptr, "f", nullptr);
    CG_Node* g = FW_CreateCGNode(nullptr, "g", nullptr);
    CG_Node* h = FW_CreateCGNode(nullptr, "h", nullptr);
    CG_Node* r = FW_CreateCGNode(nullptr, "r", nullptr);
    for (CG_Node* n : {main_node, f, g, h, r}) n->type = OPT_PROC;
    FW_AddEdge(main_node, f);
    FW_AddEdge(f, g);
    FW_AddEdge(g, f);
    FW_AddEdge(main_node, h);
    FW_AddEdge(main_node, r);
    FW_AddEdge(r, r);
    analyse_from_main();
    IPD_Compute_SCC();
    // Both members of the cycle draw on the same budget, so 10 calls last 10 / 2 = 5 passes and a
    // sixth finds nothing new. h has the same budget but uses one call of it, since a procedure
    // that does not call itself is not repeated. r is alone in its group, so its 3 calls make 3
    // passes and a fourth ends it.
    struct Case {
        const char* grows; /* the one group whose steps note growth */
        int calls;
        const char* counted;
        long passes;
    } cases[] = {
        {"f", 10, "f", 6},  /* 5 passes grow, the 6th finds nothing new */
        {"h", 10, "h", 1},  /* no call of itself: once */
        {"r", 3, "r", 4},   /* calls itself: 3 growing passes and a settled one */
        {"main", 0, "main", 1},
    };
    for (const Case& c : cases) {
        growth_steps.clear();
        IPD_Clear_Visit_Marks();
        /* only the chosen group's steps grow: the walk is callees first, so
         * the group's first step is where the counter is armed */
        armed_group = c.grows;
        armed_calls = c.calls;
        IPD_For_Each_Group(1, armed_step, nullptr);
        EXPECT_EQ(std::count(growth_steps.begin(), growth_steps.end(), std::string(c.counted)), c.passes)
            << c.grows << " " << c.calls;
    }
}

#include <fstream>
#include <regex>
#include <sstream>

#include "IP_DFLOW/ipd_summary_dump.h"

namespace {

/* The control-flow summary dump after the propagation, when only the
 * extended tables are left: each loop with its header and body, each body
 * node followed by the edges of its successor slots, and a second dump of
 * the same run appended to the first.  Identities are masked. */
TEST_F(IpdStreamTest, ControlFlowSummaryDump)
{
    main_node->type = OPT_PROC;
    analyse_from_main();
    std::snprintf(IPD_Dump_Directory, sizeof IPD_Dump_Directory, "%s", dir.c_str());
    DflowInfo* d = IPD_Dflow_Info(main_node);
    IP_Object* g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
    IP_Object* h = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "h");
    IPD_Current_Pass = IPD_PASS_IPP;

    /* without a summary, or not chosen for dumping, the dump is refused */
    EXPECT_EXIT(IPD_Dump_CFS(main_node, "t"), ::testing::ExitedWithCode(11), "");
    const int32_t kind = FW_Get_IPAnalyzeId("IPD_CFS");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(main_node, kind, IPA_WRITE, IPD_Write_CFS, IPD_Read_CFS, IPD_Forget_CFS);
    d->CFS_InfoID = item;
    d->MemForCFS = item->memsection;
    d->SummaryFlags |= IPD_HAS_CFS;
    d->CFS_OpenCount = 1;
    // The summary is now flagged as present, but DumpCFS is still 0, so this is the second ground
    // for refusal and not the first one again.
    EXPECT_EXIT(IPD_Dump_CFS(main_node, "t"), ::testing::ExitedWithCode(11), "");
    d->DumpCFS = 1;

    IPD_CFS* cfs = d->ControlFlowSummary = IPD_New_CFS_Record();
    MemSection* m = item->memsection;
    cfs->NumOfNodes = 3;
    cfs->NumOfEdges = 2;
    cfs->MaxLoopNo = 1;
    cfs->Nodes = IPD_New_Table_Array_Node(m, 4);
    cfs->Edges = IPD_New_Table_Array_Edge(m, 3);
    cfs->Loops = IPD_New_Table_Array_Loop(m, 2);
    auto list = [&](std::initializer_list<IP_Object*> objects) {
        IPD_List* l = IPD_New_List(m);
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };
    const int32_t types[] = {0, CFS_ENTRY, CFS_LOOP, CFS_CALL};
    for (int32_t i = 1; i <= 3; ++i) {
        cfs->Nodes[i].SerialNo = i;
        cfs->Nodes[i].NodeType = types[i];
    }
    cfs->Nodes[1].VMod = list({g});
    // The range is half open and counts slots from 0: Low 0 and High 1 stand for slot 0 alone,
    // which holds edge 1. Node 2 has 1 and 2, so slot 1 with edge 2. Node 3 keeps 0 and 0 and has
    // no successors.
    cfs->Nodes[1].SuccListIndexHigh = 1;
    cfs->Nodes[2].Loop = &cfs->Loops[1];
    cfs->Nodes[2].SuccListIndexLow = 1;
    cfs->Nodes[2].SuccListIndexHigh = 2;
    // An empty list and a missing one are printed differently: this set comes out as `L 0:`, the
    // sets left null as `NULL`.
    cfs->Nodes[2].VKill = list({});
    for (int32_t j = 1; j <= 2; ++j) cfs->Edges[j].SerialNo = j;
    cfs->Edges[1].ExtSuccNode = &cfs->Nodes[2];
    cfs->Edges[1].VEUse = list({h});
    IPD_CFS_Loop& l = cfs->Loops[1];
    l.SerialNo = 1;
    l.ExtLoopNode = &cfs->Nodes[2];
    // Body positions work like the successor slots: 2 up to but not including 3 is slot 2 of
    // NodeIndex, which holds node 3. The header index is 2 too, so the expected text shows node 3
    // twice, once as header and once as body.
    l.NodeIndexLow = 2;
    l.NodeIndexHigh = 3;
    l.NodeIndexHeader = 2;
    l.AtLeastOneTrip = 1;
    l.VModBody = list({g, h});
    // Loop 0 covers slots 0 and 1, that is nodes 1 and 2. Its header index of -1 means that it has
    // none, and the dump prints `no header`.
    cfs->Loops[0].NodeIndexHigh = 2;
    cfs->Loops[0].NodeIndexHeader = -1;
    cfs->NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 3, 4));
    cfs->SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 2, 4));
    cfs->LoopOrder = static_cast<int32_t*>(AllocSectionMemArrayZero(m, 2, 4));
    for (int32_t p = 0; p < 3; ++p) cfs->NodeIndex[p] = p + 1;
    cfs->SuccListIndex[0] = 1;
    cfs->SuccListIndex[1] = 2;
    // Slot 0 keeps its zero, so the order of the dump is loop 0 and then loop 1.
    cfs->LoopOrder[1] = 1;

    IPD_Dump_CFS(main_node, "first");
    IPD_Dump_CFS(main_node, "second");
    // The dump opens and closes the summary itself, and two runs of it leave the count where the
    // test had set it.
    EXPECT_EQ(d->CFS_OpenCount, 1);
    std::ifstream in(dir + "/IPD_CFS.main");
    std::stringstream text;
    text << in.rdbuf();
    /* a set keeps its members in identity order */
    std::string got = std::regex_replace(text.str(), std::regex("\\(0x[0-9A-Fa-f]{8}\\)"), "(@)");
    // The addresses of g and h decide which of them is printed first, so the pair is brought into
    // one fixed order before the comparison.
    got = std::regex_replace(got, std::regex("\\[h\\] \\[g\\] "), "[g] [h] ");
    const std::string eq(71, '=');
    const std::string dash(71, '-');
    // The end of a node's text when its sets are null and it has no values. Node 3 is such a node,
    // and it is printed twice.
    const std::string ext_node_tail = "  VMod(@):  NULL\n  VKill(@): NULL\n  VEUse(@): NULL\n  VLiveIn(@): NULL\n"
                                      "  ValueGen:\n  ReturnValue:\n";
    // The text of one dump with `%s` in place of the title. An edge's first identity is written as
    // eight zeros without a 0x prefix, so the masking leaves it alone and it is expected
    // literally.
    const std::string one = "\n<<< Control Flow Summary Dump (%s) >>>\n\n\n<<< CFS top-down dump >>>\n\n"
                            "\n<<< Loop #0 >>>\n" + eq + "\n<< CFS_LoopInfo(@) >>\n<< Extended Table (@) >>\n"
                            "  SerialNo: 0, NodeIndexLow: 0, NodeIndexHigh: 2, NodeIndexHeader: -1\n"
                            "  LoopNode: none, ExtLoopNode: none, LoopInfo: none\n  AtLeastOneTrip: 0\n"
                            "  VModHeader:  NULL\n  VKillHeader: NULL\n  VEUseHeader: NULL\n"
                            "  VLiveInHeader(@): NULL\n  VLiveOutHeader(@): NULL\n"
                            "  VModBody:  NULL\n  VKillBody: NULL\n  VEUseBody: NULL\n"
                            "  VLiveInBody(@): NULL\n  VLiveOutBody(@): NULL\n"
                            "  ValueGenHeader:\n  ValueGenBody:\n  ValueIn:\n  ValueGen:\n" +
                            eq + "\n<< Loop Header >>\n" + eq + "\n  no header\n" + eq + "\n<< Loop Body >>\n" +
                            eq + "\n<< CFS_Node(@) >>  \n<< Extended Table (@) >>\n  NodeType: CFS_ENTRY, \n"
                            "  SerialNo: 1, SuccListIndexLow: 0, SuccListIndexHigh: 1\n"
                            "  VMod(@):  L 1: [g] \n  VKill(@): NULL\n  VEUse(@): NULL\n  VLiveIn(@): NULL\n"
                            "  ValueGen:\n  ReturnValue:\n" +
                            dash + "\n<< CFS_Edge(00000000) >>\n<< Extended Table (@) >>\n  SerialNo: 1\n"
                            "  SuccNodeList: none, PredNodeList: none\n  ExtSuccNode: S2(@)\n"
                            "  VMod:  NULL\n  VKill: NULL\n  VEUse: L 1: [h] \n  VLiveIn: NULL\n  ValueGen:\n  ReturnValue:\n" +
                            eq + "\n<< CFS_Node(@) >>  \n<< Extended Table (@) >>\n  NodeType: CFS_LOOP, Loop: S1(@)\n"
                            "  SerialNo: 2, SuccListIndexLow: 1, SuccListIndexHigh: 2\n"
                            "  VMod(@):  NULL\n  VKill(@): L 0: \n  VEUse(@): NULL\n  VLiveIn(@): NULL\n"
                            "  ValueGen:\n  ReturnValue:\n" +
                            dash + "\n<< CFS_Edge(00000000) >>\n<< Extended Table (@) >>\n  SerialNo: 2\n"
                            "  SuccNodeList: none, PredNodeList: none\n  ExtSuccNode: none\n"
                            "  VMod:  NULL\n  VKill: NULL\n  VEUse: NULL\n  VLiveIn: NULL\n  ValueGen:\n  ReturnValue:\n" +
                            eq + "\n"
                            "\n<<< Loop #1 >>>\n" + eq + "\n<< CFS_LoopInfo(@) >>\n<< Extended Table (@) >>\n"
                            "  SerialNo: 1, NodeIndexLow: 2, NodeIndexHigh: 3, NodeIndexHeader: 2\n"
                            "  LoopNode: none, ExtLoopNode: S2(@), LoopInfo: none\n  AtLeastOneTrip: 1\n"
                            "  VModHeader:  NULL\n  VKillHeader: NULL\n  VEUseHeader: NULL\n"
                            "  VLiveInHeader(@): NULL\n  VLiveOutHeader(@): NULL\n"
                            "  VModBody:  L 2: [g] [h] \n  VKillBody: NULL\n  VEUseBody: NULL\n"
                            "  VLiveInBody(@): NULL\n  VLiveOutBody(@): NULL\n"
                            "  ValueGenHeader:\n  ValueGenBody:\n  ValueIn:\n  ValueGen:\n" +
                            eq + "\n<< Loop Header >>\n" + eq +
                            "\n<< CFS_Node(@) >>  \n<< Extended Table (@) >>\n  NodeType: CFS_CALL, CallSite: none\n"
                            "  SerialNo: 3, SuccListIndexLow: 0, SuccListIndexHigh: 0\n" + ext_node_tail +
                            eq + "\n<< Loop Body >>\n" + eq +
                            "\n<< CFS_Node(@) >>  \n<< Extended Table (@) >>\n  NodeType: CFS_CALL, CallSite: none\n"
                            "  SerialNo: 3, SuccListIndexLow: 0, SuccListIndexHigh: 0\n" + ext_node_tail +
                            eq + "\n\n[END OF FILE]\n";
    const auto titled = [&](const char* title) { return std::regex_replace(one, std::regex("%s"), title); };
    // The second dump has to follow the first in the same file; one that started the file again
    // would leave the second title alone.
    EXPECT_EQ(got, titled("first") + titled("second"));
    IPD_Release_CFS(main_node);
    IPD_Current_Pass = 0;
}

} // namespace

namespace {

/* An alias pair of either summary of the current procedure speaks for both
 * its sides and for what overlaps them: the structure, a member of it, an
 * overlapping member beside it; a member that only touches does not count,
 * nor does a variable the pairs never name. */
TEST_F(IpdStreamTest, AVariableHasAnAliasWhenItOrItsOverlapIsInAPair)
{
    main_node->type = OPT_PROC;
    analyse_from_main();
    const auto [s, m1, m2, m3] = overlapping_members();
    IP_Object* t = member("t", nullptr, 0, 12);
    // tm covers the same bytes 4 to 7 as m2, but in another structure. The last row pairs it and
    // asks about m2, so an overlap found by offsets alone, without looking at the structure, would
    // give a wrong 1.
    IP_Object* tm = member("tm", t, 4, 4);
    IP_Object* p = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "p");
    IP_Object* q = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "q");
    IP_Object* r = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "r");
    struct Pair {
        IP_Object* object;
        IP_Object* target;
    };
    struct Row {
        const char* what;
        IP_Object* asked;
        std::vector<Pair> local, global;
        int expected;
    };
    // The pairs of a row are put into the local summary, the global one, or both, and one of them
    // naming the variable or an overlap is enough. With m3 in a pair, m1 gets 1 because they share
    // bytes 2 and 3; with m2 it gets 0, since m1 ends at byte 3 and m2 begins at 4.
    const Row rows[] = {
        {"no pairs", p, {}, {}, 0},
        {"the object side of a local pair", p, {{p, q}}, {}, 1},
        {"the target side of a local pair", q, {{p, q}}, {}, 1},
        {"a side of a global pair", q, {}, {{p, q}}, 1},
        {"named by no pair", r, {{p, q}}, {{q, p}}, 0},
        {"its structure in a pair", m2, {{s, p}}, {}, 1},
        {"a member of it in a pair", t, {}, {{p, tm}}, 1},
        {"an overlapping member in a pair", m1, {{m3, p}}, {}, 1},
        {"a member that only touches it", m1, {{m2, p}}, {}, 0},
        {"another structure's member", m2, {{tm, p}}, {}, 0},
    };
    // Both summaries are created once, each under its own pass, and closed. The rows then reopen
    // them and replace nothing but their alias chains.
    IPD_Current_Pass = IPD_PASS_PPA;
    IPD_Create_LS(main_node);
    IPD_Close_LS(main_node);
    IPD_Current_Pass = IPD_PASS_IPP;
    IPD_Create_GS(main_node);
    IPD_Close_GS(main_node);
    DflowInfo* d = IPD_Dflow_Info(main_node);
    for (const Row& row : rows) {
        IPD_LS* ls = IPD_Open_LS(main_node);
        ls->StaticAlias = nullptr;
        for (const Pair& a : row.local) IPD_Add_Static_Alias(main_node, a.object, a.target);
        IPD_Close_LS(main_node);
        IPD_GS* gs = IPD_Open_GS(main_node);
        gs->StaticAlias = nullptr;
        for (const Pair& a : row.global) {
            // Global pairs are linked by hand in the summary's memory, whereas the local ones go
            // through IPD_Add_Static_Alias, which works on the local summary and needs it open
            // here.
            StaticAliasRec* r = IPD_New_Alias_Records(d->MemForGS, 1);
            r->Object = a.object;
            r->Target = a.target;
            r->Next = gs->StaticAlias;
            gs->StaticAlias = r;
        }
        IPD_Close_GS(main_node);
        // Asked with both summaries closed, the query has to open them itself. The counts after it
        // show that it closed them again, also when it found its answer early.
        EXPECT_EQ(IPD_Object_Has_Alias(row.asked), row.expected) << row.what;
        EXPECT_EQ(d->LS_OpenCount, 0) << row.what << ": the summaries are closed again";
        EXPECT_EQ(d->GS_OpenCount, 0) << row.what;
    }
    IPD_Current_Pass = 0;
    IPD_Current_Proc = nullptr;
    EXPECT_EQ(IPD_Object_Has_Alias(p), 0) << "no current procedure";
}

} // namespace

#include "IL_Tree/il_kinds.h"
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

/* f, with a local x and the program's g, is called five times; a clone of
 * it takes two of the calls from main.  f calls h(x) once, passing the tree
 * x + g along; the clone's copy of that call has site number 1 as well. */
struct IpdCloneTransfer : IpdStreamTest {
    CG_Node* f = nullptr;
    CG_Node* h = nullptr;
    CG_Node* clone = nullptr;
    CLONEINFO info{};
    IP_Object* x = nullptr;
    IP_Object* g = nullptr;
    CGCallSite* origin_call = nullptr;
    CGCallSite* clone_call = nullptr;
    // Like `object`, but on the stack and for a procedure of the caller's choice. That makes it a
    // variable of one procedure, the kind that a clone must have a copy of its own of.
    IP_Object* local(const char* name, CG_Node* proc)
    {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_STACK;
        k.Scope = IPD_SCOPE_PROC;
        k.NameClass = IPD_NAME_ID;
        k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        k.Proc = proc;
        k.Attr = 5;
        k.Size = 4;
        return IPD_Lookup_IP_Object(&k, 1);
    }
    // There is one edge between two procedures however many calls there are, so an existing edge
    // is reused and the new site is linked to it. The five calls of f are five sites on a single
    // edge.
    static CGCallSite* call(CG_Node* from, CG_Node* to, int32_t no)
    {
        CGEdge* e = CG_Find_CGEdge(from, to);
        if (!e) e = FW_AddEdge(from, to);
        CGCallSite* s = FW_CreateCallSite(nullptr, e, no);
        FW_LinkCallSite(s, e);
        return s;
    }
    static void put(IPD_List* list, std::initializer_list<IP_Object*> objects)
    {
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(list, reinterpret_cast<uintptr_t>(o));
    }
    // A null list gives an empty vector, so a set that was left out and a set without members
    // count as size 0 alike.
    static std::vector<IP_Object*> members(const IPD_List* list)
    {
        std::vector<IP_Object*> v;
        for (const IPD_ListCell* c = list ? list->first : nullptr; c; c = c->next) v.push_back(reinterpret_cast<IP_Object*>(c->key));
        return v;
    }
    ILNode* ref(IP_Object* o)
    {
        ILNode* n = IL_NewNode(IL_OPT_ID);
        return IPD_New_IP_Ref_Node(n, o);
    }
    /* The origin's records; the argument of f's call is x. */
    void make_origin()
    {
        main_node->type = OPT_PROC;
        f = FW_CreateCGNode(nullptr, "f", nullptr);
        h = FW_CreateCGNode(nullptr, "h", nullptr);
        f->type = h->type = OPT_PROC;
        // The calls have to be linked before the walk from the root: the argument of f's call of h
        // is later stored in the record that the walk gives to that site.
        for (int32_t no = 1; no <= 5; ++no) call(main_node, f, no);
        origin_call = call(f, h, 1);
        analyse_from_main();
        x = local("x", f);
        g = object(IPD_SCOPE_PROGRAM, IPD_NAME_ID, "g");
        DflowInfo* d = IPD_Dflow_Info(f);
        // Set by hand to match the five calls made above, since the analysis that counts calling
        // contexts is not run here.
        d->NumOfCallingContexts = 5;
        IPD_Formal* formal = IPD_New_Formal();
        formal->No = 1;
        formal->Object = x;
        d->Parameters = formal;
        d->NumOfParameters = 1;
        IPD_Current_Pass = IPD_PASS_PPA;
        IPD_Create_LS(f);
        put(d->LocalSummary->Visible, {x, g});
        put(d->LocalSummary->VIMod, {x});
        d->LocalSummary->ReturnIsObject = 1;
        d->LocalSummary->ReturnObject = x;
        IPD_Close_LS(f);
        IPD_Current_Pass = IPD_PASS_IPP;
        IPD_Create_GS(f);
        IPD_GS* gs = d->GlobalSummary;
        put(gs->Affect, {x, g});
        put(gs->VMod, {x});
        put(gs->VUse, {g});
        put(gs->VKill, {x});
        put(gs->VEUse, {g});
        put(gs->VLiveOut, {g});
        IPD_Close_GS(f);
        auto* site = static_cast<IPD_CallSiteInfo*>(origin_call->DflowInfo);
        IPD_Actual* a = IPD_New_Actual();
        a->No = 1;
        a->ArgExp.ExpKind = IPD_EXP_OBJECT;
        a->ArgExp.RhsObject = x;
        // The tree x + g holds one variable that the clone has to replace and one that it has to
        // keep, so both outcomes can be seen in a single copy.
        ILNode* sum = IL_NewNode(IL_ADD);
        IL_SetOp(sum, 1, ref(x));
        IL_SetOp(sum, 2, ref(g));
        a->IP_IL_Tree = sum;
        site->Arguments = a;
        site->NumOfArguments = 1;
    }
    /* The clone, in the call graph only: two of main's calls moved to it
     * and f's call of h copied. */
    void make_clone()
    {
        clone = FW_CreateCGNode(nullptr, "Clone1_22_f", nullptr);
        clone->type = OPT_PROC;
        info.Origin = f;
        info.Self = clone;
        info.Generation = 1;
        info.Reason = 22;
        // The node keeps a pointer to the fixture's own record, which lives as long as the test
        // does. It is through this record that the transfer finds the origin.
        clone->clone_info = &info;
        for (int32_t no : {6, 7}) call(main_node, clone, no);
        // The number is the same as that of the origin's call, and it pairs the two: the copied
        // arguments have to end up at this site. No analysis records are made for the clone here;
        // creating them is part of what is tested.
        clone_call = call(clone, h, 1);
    }
};

TEST_F(IpdCloneTransfer, TheCloneStartsWithItsOriginsRecordsInItsOwnVariables)
{
    // The expected set sizes at one level of the reference analysis. VKill and VEUse are carried
    // over from level 2 on and VLiveOut at level 3, while VMod and VUse are there at all three.
    struct Level {
        int ref_analysis;
        size_t kill, exposed, live_out;
    };
    const int saved = opt_ip_dflow_ref_analysis;
    for (const Level level : {Level{1, 0, 0, 0}, Level{2, 1, 1, 0}, Level{3, 1, 1, 1}}) {
        SCOPED_TRACE(level.ref_analysis);
        // The framework calls SetUp once per test, so every further level begins again by hand.
        // Otherwise the clone and the changed counts of the level before would still be there.
        TearDown();
        SetUp();
        make_origin();
        opt_ip_dflow_ref_analysis = level.ref_analysis;
        make_clone();
        IPD_Clone_Procedure(clone);

        IPD_LS* ls = IPD_Open_LS(clone);
        const auto visible = members(ls->Visible);
        ASSERT_EQ(visible.size(), 2u);
        // Two variables are visible, in address order, so the clone's copy may be either one. It
        // is the one that is not g.
        IP_Object* twin = visible[0] == g ? visible[1] : visible[0];
        EXPECT_NE(twin, x) << "a local of the origin is replaced";
        EXPECT_EQ(twin->Key.Proc, clone);
        EXPECT_TRUE(std::find(visible.begin(), visible.end(), g) != visible.end()) << "a global stays itself";
        EXPECT_EQ(members(ls->VIMod), std::vector<IP_Object*>{twin});
        EXPECT_EQ(ls->ReturnObject, twin);
        IPD_Close_LS(clone);

        IPD_GS* gs = IPD_Open_GS(clone);
        EXPECT_EQ(members(gs->VMod), std::vector<IP_Object*>{twin});
        EXPECT_EQ(members(gs->VUse), std::vector<IP_Object*>{g});
        EXPECT_EQ(members(gs->VKill).size(), level.kill);
        EXPECT_EQ(members(gs->VEUse).size(), level.exposed);
        EXPECT_EQ(members(gs->VLiveOut).size(), level.live_out);
        IPD_Close_GS(clone);

        const DflowInfo* d = IPD_Dflow_Info(clone);
        ASSERT_NE(d->Parameters, nullptr);
        EXPECT_EQ(d->Parameters->Object, twin);
        // The contexts are divided, not doubled: of the origin's 5, the clone takes the 2 sites
        // that call it, and 5 - 2 = 3 stay with the origin.
        EXPECT_EQ(d->NumOfCallingContexts, 2);
        EXPECT_EQ(IPD_Dflow_Info(f)->NumOfCallingContexts, 3);
        EXPECT_EQ(d->SummaryFlags & IPD_HAS_CFS, 0u) << "an origin without a control-flow summary";

        const auto* site = static_cast<const IPD_CallSiteInfo*>(clone_call->DflowInfo);
        ASSERT_NE(site, nullptr);
        ASSERT_NE(site->Arguments, nullptr);
        EXPECT_EQ(site->Arguments->ArgExp.RhsObject, twin);
        const ILNode* tree = site->Arguments->IP_IL_Tree;
        ASSERT_NE(tree, nullptr);
        const auto* origin_site = static_cast<const IPD_CallSiteInfo*>(origin_call->DflowInfo);
        EXPECT_NE(tree, origin_site->Arguments->IP_IL_Tree) << "a copy";
        // In the copied tree x has become the clone's variable and g is unchanged. The origin's
        // tree is checked as well: a copy that shared its nodes would have changed x there too.
        EXPECT_EQ(IPD_IP_Object_Of_Node(IL_Op(tree, 1)), twin);
        EXPECT_EQ(IPD_IP_Object_Of_Node(IL_Op(tree, 2)), g);
        EXPECT_EQ(IPD_IP_Object_Of_Node(IL_Op(origin_site->Arguments->IP_IL_Tree, 1)), x) << "the origin's own";
        EXPECT_EQ(origin_site->Arguments->ArgExp.RhsObject, x);
    }
    opt_ip_dflow_ref_analysis = saved;
    IPD_Current_Pass = 0;
}

/* An argument naming a variable the origin's summaries do not know, as its
 * object or inside its tree, has no counterpart in the clone: the transfer
 * stops rather than keep the origin's variable in the clone's call. */
TEST_F(IpdCloneTransfer, AnArgumentWithoutCounterpartIsAnInternalError)
{
    struct Case {
        const char* where;
        bool in_tree;
        const char* message;
    };
    for (const Case c : {Case{"the argument's object", false, "クローン変数が見つからない"},
                         Case{"a variable of its tree", true, "クローンに対応する変数がない"}}) {
        TearDown();
        SetUp();
        make_origin();
        // Made after the origin's summaries are closed, so none of their sets names it and the
        // transfer has nothing to match it with.
        IP_Object* stranger = local("y", f);
        IPD_Actual* a = static_cast<IPD_CallSiteInfo*>(origin_call->DflowInfo)->Arguments;
        if (c.in_tree)
            IL_SetOp(a->IP_IL_Tree, 2, ref(stranger));
        else
            a->ArgExp.RhsObject = stranger;
        make_clone();
        // The messages are written here in the encoding of the source, while the program is
        // expected to print them in Shift-JIS, so the text is converted before it is searched for.
        EXPECT_EXIT(IPD_Clone_Procedure(clone), ::testing::ExitedWithCode(11),
                    ::testing::HasSubstr(Plat_ToShiftJis(c.message)))
            << c.where;
    }
    IPD_Current_Pass = 0;
}

} // namespace
