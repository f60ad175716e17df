// A node's own effects from its statements, the passes that combine nodes
// over a small hand-built control-flow structure, calls whose callee has no
// summary, and a loop's regions over all its iterations.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "MEM/mem_mgr.h"
#include "MOPT/tests/tree_builders.h"

namespace ipa {
// Hook through which the region printer gets an object's name. SetUp points it at record_name and
// TearDown clears it, because the records it looks up last for one test.
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

/* i n x y a g: scalars, then the array a (0:99) of the procedure and the
 * global array g (0:9) */
const char* const names[] = {"i", "n", "x", "y", "a", "g"};
// Runs parallel to names and to the fixture's objects: index k means the same variable in all
// three. It sits outside the fixture because record_name is a plain function and has no fixture to
// reach into.
std::array<IP_Object*, 6> records;
const char* record_name(void* id)
{
    // The match is by address, so two records with equal keys still print under their own names.
    for (size_t k = 0; k < records.size(); ++k)
        if (id == records[k]) return names[k];
    // An object from outside the table prints as "?", which shows up as a string mismatch in the
    // test instead of ending the run.
    return "?";
}

// Fixture that owns six objects and every hand-built tree, node and edge of a test. The tests
// build input with the helpers, run the passes on it, and compare the results as printed text.
struct IntraNodeTest : IrFixture, MoptTreeBuilders {
    MemSection* section = nullptr;
    std::array<Object, 6> objects{};
    // These containers are deques because raw pointers to their elements are stored in trees,
    // nodes and links. Adding at the end of a deque leaves existing elements where they are; a
    // vector could move them and leave those pointers dangling.
    std::deque<RefPoint> points;
    std::deque<CFS_NODE> nodes;
    std::deque<CFS_NODE_PART> parts;
    std::deque<CFS_STMTLIST> stmts;
    std::deque<CFS_NODELIST> edges;
    std::deque<CFS_LOOPINFO> loops;

    void SetUp() override
    {
        // The base fixture comes first and the memory sections follow, before the object table and
        // the region expressions are made. TearDown undoes this in roughly the opposite order.
        IrFixture::SetUp();
        ar_test_start(&section, "intra_node_test_section");
        CreateMemSection(&IPA_IPD_List_Mem, "intra_node_test_lists");
        ar_sw_factorize = 0;
        ar_use_ipd_names = 1;
        ar_object_name = record_name;
        IPD_Init_Object_Table();
        // Indices 0 to 3 are the scalars i, n, x, y, and 4 and 5 are the arrays a and g. Only g
        // gets program scope here, so it is the one object a call without summary can touch unless
        // a test changes another record.
        for (size_t k = 0; k < records.size(); ++k) {
            records[k] = IPD_Alloc_IP_Object();
            objects[k].IP_Object = records[k];
            objects[k].Kind = k < 4 ? OBJ_SCALAR : OBJ_ARRAY;
            records[k]->Key.Scope = k == 5 ? IPD_SCOPE_PROGRAM : IPD_SCOPE_PROC;
            /* a global lives in static storage */
            if (k == 5) records[k]->Key.Location = IPD_LOC_STATIC;
        }
        // A scalar has no declared region, hence the null. The arrays below get their bounds,
        // which is where the 0:9 printed for g in the call tests comes from.
        for (size_t k = 0; k < 4; ++k) IPA_New_Object_Info(records[k], nullptr);
        records[4]->Flags |= IPO_IsArray;
        records[5]->Flags |= IPO_IsArray;
        IPA_New_Object_Info(records[4], declared(0, 99));
        IPA_New_Object_Info(records[5], declared(0, 9));
        IPA_Info_Chain = nullptr;
    }
    // The name hook is cleared before the records go away, and the object table is ended before
    // the section made for its lists is deleted. The section pointer is then nulled so that
    // nothing finds the deleted section through it.
    void TearDown() override
    {
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        ar_term();
        IPD_Term_Object_Table();
        DeleteMemSection(IPA_IPD_List_Mem);
        IPA_IPD_List_Mem = nullptr;
        DeleteMemSection(section);
        IrFixture::TearDown();
    }
    // Makes a one-dimensional declared region as a one-element list and returns its head. Both
    // bounds are inclusive: declared(0, 9) describes ten elements.
    static ar_cell* declared(int lo, int hi)
    {
        ar_listdesc d;
        ar_list_append(d, ar_rlu_new(0x1B8, ar_exp_newcnst(lo), ar_exp_newcnst(hi)));
        return d.lhead;
    }
    // The position of the letter in "inxyag" is the index into objects, so 'a' gives 4. The letter
    // must be one of these six; any other makes find return npos, far outside the array.
    Object* obj(char c) { return &objects[std::string("inxyag").find(c)]; }
    // Makes a new leaf and a new reference point on each call, so a read and a write of the same
    // variable stay separate even inside one statement such as i = i + 1.
    ILNode* ref(char c, int kind = REF_USE)
    {
        ILNode* n = IL_NewNode(IL_OPT_ID);
        RefPoint& p = points.emplace_back();
        p.RefFlagWord = static_cast<uint32_t>(kind);
        p.Object = obj(c);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &p);
        return n;
    }
    /* the element c[subscript] as read (USE) or written (DEFINE) */
    ILNode* element(char c, ILNode* subscript, int kind)
    {
        ILNode* n = IL_NewNode(IL_SUBSCRIPT_INDEX);
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, subscript);
        // The base operand carries no reference point. The object and the read or write flag hang
        // on the third operand, the access node.
        ILNode* base = IL_NewNode(IL_OPT_ID);
        ILNode* access = ref(c, kind);
        // Each operand is linked in both directions by hand: IL_SetOp sets the way down and
        // IL_SetParent the way up.
        IL_SetOp(n, 1, base);
        IL_SetParent(base, n);
        IL_SetOp(n, 2, list);
        IL_SetParent(list, n);
        IL_SetOp(n, 3, access);
        IL_SetParent(access, n);
        return n;
    }
    ILNode* assign(ILNode* target, ILNode* value) { return op(IL_ASSIGN, target, value); }
    ILNode* set(char c, ILNode* value) { return assign(ref(c, REF_DEFINE), value); }

    // Makes a node with one part and appends the statements to it in execution order. The passes
    // depend on that order, since a later statement sees the values set by earlier ones.
    CFS_NODE* node(int type, std::initializer_list<ILNode*> statements = {})
    {
        CFS_NODE* n = &nodes.emplace_back();
        n->type = type;
        // Taken after the node was added, so numbering starts at 1 and no two nodes of a test
        // share a number.
        n->creation_no = static_cast<int32_t>(nodes.size());
        CFS_NODE_PART* p = &parts.emplace_back();
        n->part = p;
        for (ILNode* s : statements) {
            CFS_STMTLIST* e = &stmts.emplace_back();
            e->il = s;
            e->node = n;
            e->prev = p->last_stmt;
            // The first statement has no predecessor to link from, so it becomes the head of the
            // list instead.
            if (p->last_stmt) p->last_stmt->next = e; else p->first_stmt = e;
            p->last_stmt = e;
        }
        return n;
    }
    /* a region of one chain: dfn links and edges in order */
    void chain(std::initializer_list<CFS_NODE*> list)
    {
        CFS_NODE* prev = nullptr;
        for (CFS_NODE* n : list) {
            if (prev) {
                prev->dfn_next = n;
                n->dfn_prev = prev;
                connect(prev, n);
            }
            prev = n;
        }
    }
    // One edge takes two list entries: s in the successor list of from, p in the predecessor list
    // of to. Each points to the other through opposite, and both record the same two end nodes.
    void connect(CFS_NODE* from, CFS_NODE* to)
    {
        CFS_NODELIST* s = &edges.emplace_back();
        CFS_NODELIST* p = &edges.emplace_back();
        s->CFSNode = to;
        p->CFSNode = from;
        s->opposite = p;
        p->opposite = s;
        s->node_pred = p->node_pred = from;
        s->node_succ = p->node_succ = to;
        // Appending at the tail keeps successors in the order of the connect calls: connecting top
        // to left and then to right lists left first.
        CFS_NODELIST** tail = &from->succ;
        while (*tail) tail = &(*tail)->next;
        *tail = s;
        tail = &to->pred;
        while (*tail) tail = &(*tail)->next;
        *tail = p;
    }
    // own is the record of the node taken alone; acc is the record that the passes combining nodes
    // fill in.
    static rgninf* own(CFS_NODE* n) { return static_cast<rgninf*>(n->own_rgninf); }
    static rgninf* acc(CFS_NODE* n) { return static_cast<rgninf*>(n->acc_rgninf); }

    // Turns printer output into one comparable line. Leading blanks are dropped because nothing
    // has been written yet, and a run in the middle becomes one space, so "x = 1", a newline and "
    // y = 1" give "x = 1 y = 1".
    template <typename F> static std::string capture(F f)
    {
        const std::string r = ar_captured(f);
        /* one line, blanks squeezed */
        std::string squeezed;
        for (char ch : r) {
            if (ch == '\n' || ch == ' ') {
                if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
                continue;
            }
            squeezed += ch;
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        return squeezed;
    }
    static std::string print(rgnset* s)
    {
        // A null pointer and the shared empty set both read as "{}", so a test need not know which
        // of them a pass left behind.
        if (!s || s == gemptyrgnset) return "{}";
        return capture([&] { ar_rgnset_print(s); });
    }
    static std::string print(reflist* l)
    {
        // The check on the count keeps an empty list from printing its bare heading, which the
        // expected strings carry only when there are entries.
        if (!l || l->wcount == 0) return "{}";
        return capture([&] { ar_reflist_print(l); });
    }
};

/* The own effects of one node, walked from its statements. */
TEST_F(IntraNodeTest, NodeEffectsFromStatements)
{
    struct Case {
        const char* name;
        std::vector<ILNode*> statements;
        const char *kill, *use, *reuse, *vval, *subst;
    };
    // Gives a new leaf at each use, because a leaf records a single parent and cannot sit in two
    // subtrees.
    auto i = [&] { return ref('i'); };
    // Regions and vval speak of values at the node's start: with i = 5 on entry, i = i + 1; a[i] =
    // 0 writes a[6], hence a(1+i). subst has to hold at the node's end. After i = n; n = 2 the
    // pair i = n would be read with the new n, so vval keeps it and subst drops it.
    std::vector<Case> cases = {
        {"no statements", {}, "{}", "{}", "{}", "{}", "{}"},
        {"a[i] = a[i]", {assign(element('a', i(), REF_DEFINE), element('a', i(), REF_USE))}, "a(i)", "a(i)",
         "a(i)", "{}", "{}"},
        {"a[i] = 0; x = a[i]: the read is covered",
         {assign(element('a', i(), REF_DEFINE), k(0)), set('x', element('a', i(), REF_USE))}, "a(i)", "a(i)",
         "{}", "{}", "{}"},
        {"i = i + 1; a[i] = 0: the element before the update",
         {set('i', op(IL_ADD, ref('i'), k(1))), assign(element('a', ref('i'), REF_DEFINE), k(0))}, "a(1+i)",
         "{}", "{}", "TASGN reflist i = 1+i", "{}"},
        {"x = 1; y = x", {set('x', k(1)), set('y', ref('x'))}, "{}", "{}", "{}", "TASGN reflist x = 1 y = 1",
         "TASGN reflist x = 1 y = 1"},
        {"i = 0; i = i + 1", {set('i', k(0)), set('i', op(IL_ADD, ref('i'), k(1)))}, "{}", "{}", "{}",
         "TASGN reflist i = 1", "{}"},
        {"i = n; n = 2", {set('i', ref('n')), set('n', k(2))}, "{}", "{}", "{}", "TASGN reflist i = n n = 2",
         "TASGN reflist n = 2"},
    };
    for (const Case& c : cases) {
        CFS_NODE* n = node(CFS_ENTIRE_BBLOCK);
        for (ILNode* s : c.statements) {
            CFS_STMTLIST* e = &stmts.emplace_back();
            e->il = s;
            e->prev = n->part->last_stmt;
            if (n->part->last_stmt) n->part->last_stmt->next = e; else n->part->first_stmt = e;
            n->part->last_stmt = e;
        }
        // Creates the record that the three passes after it fill in, so it has to run first.
        IPA_Init_Node_Info(n);
        Summarize_Vval(n);
        Summarize_Forward_Subst(n);
        Summarize_Region(n);
        EXPECT_EQ(print(own(n)->lrkill), c.kill) << c.name;
        // Compares addresses, not contents. In straight-line code every write surely happens, so
        // the possible and the sure writes are one shared set.
        EXPECT_EQ(own(n)->lrmod, own(n)->lrkill) << c.name;
        EXPECT_EQ(print(own(n)->lruse), c.use) << c.name;
        EXPECT_EQ(print(own(n)->lreuse), c.reuse) << c.name;
        EXPECT_EQ(print(own(n)->lvval), c.vval) << c.name;
        EXPECT_EQ(print(own(n)->lsubst), c.subst) << c.name;
        IPA_Free_Node_Info(n);
        EXPECT_EQ(n->own_rgninf, nullptr) << c.name;
    }
}

/* The values known before each statement, kept in its entry. */
TEST_F(IntraNodeTest, StatementSubstitutions)
{
    // Each entry holds what is known before its own statement runs. With x = 1 known, x + 2 folds
    // to y = 3, and the final x = n appears in no entry because no statement follows it.
    CFS_NODE* n = node(CFS_ENTIRE_BBLOCK, {set('x', k(1)), set('y', op(IL_ADD, ref('x'), k(2))), set('x', ref('n'))});
    // The empty list means nothing is known on entry, which is why the first statement's entry is
    // empty.
    Summarize_Stmt_Subst(n, gemptyasgnlist);
    CFS_STMTLIST* e = n->part->first_stmt;
    EXPECT_EQ(print(static_cast<reflist*>(e->stmt_subst)), "{}");
    EXPECT_EQ(print(static_cast<reflist*>(e->next->stmt_subst)), "TASGN reflist x = 1");
    EXPECT_EQ(print(static_cast<reflist*>(e->next->next->stmt_subst)), "TASGN reflist x = 1 y = 3");
    Free_Stmt_Subst(n);
}

/* A later known value equal to an earlier one shares the earlier's
 * entry; dropping by name and by use. */
TEST_F(IntraNodeTest, AssignmentListShareAndDrop)
{
    auto value = [&](char c, exp* e) { return ar_asgn_new(0, records[std::string("inxyag").find(c)], e, nullptr, nullptr); };
    auto list = [&](std::initializer_list<asgn*> l) {
        ar_listdesc d;
        for (asgn* a : l) ar_list_append(d, a);
        return ar_reflist_new(TASGN, d);
    };
    asgn* x1 = value('x', ar_exp_newcnst(1));
    reflist* b = list({x1, value('y', ar_exp_newcnst(2))});
    // The hold keeps b counted across the sharing, since its entries are compared by address
    // afterwards.
    ar_hold(b);
    reflist* a = list({value('x', ar_exp_newcnst(1)), value('y', ar_exp_newcnst(3))});
    // The list is passed by address so that the call can put another list in its place.
    ar_asgnlist_share(&a, b);
    ASSERT_EQ(a->wcount, 2);
    // Tests identity, not equality: a's own x = 1 was a separate object until the call replaced it
    // with b's.
    EXPECT_EQ(a->lhead->elem, x1) << "equal value taken from b";
    EXPECT_NE(a->lhead->next->elem, b->lhead->next->elem) << "different value kept";

    /* x = n, y = i + 1, i = 2; drop i by name and what uses it */
    reflist* l = list({value('i', ar_exp_newcnst(2)), value('x', ar_exp_newid(1, records[1])),
                       value('y', ar_exp_normal(ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, records[0]), ar_exp_newcnst(1))))});
    ar_hold(l);
    reflist* vars = ar_varlist_new();
    mrlput(vars, records[0]);
    ar_hold(vars);
    struct Case {
        int by_name, by_use;
        const char* expected;
    } cases[] = {
        {1, 1, "TASGN reflist x = n"},
        {1, 0, "TASGN reflist x = n y = 1+i"},
        {0, 1, "TASGN reflist i = 2 x = n"},
        {0, 0, "TASGN reflist i = 2 x = n y = 1+i"},
    };
    // i = 2 goes when dropping by name, and y = 1+i goes when dropping by use because its value
    // reads i. x = n neither names nor reads i, so it stays in all four rounds.
    for (const Case& c : cases) {
        reflist* slot = l;
        // The extra hold pairs with the release at the end of the round and lets l survive to
        // serve the next case unchanged.
        ar_hold(slot);
        ar_asgnlist_drop(&slot, vars, c.by_name, c.by_use);
        EXPECT_EQ(print(slot), c.expected) << c.by_name << c.by_use;
        if (!c.by_name && !c.by_use) {
            EXPECT_EQ(slot, l) << "nothing dropped keeps the list";
        }
        ar_release(slot);
    }
}

/* Which calls count as calls without summary. */
TEST_F(IntraNodeTest, CalleeKinds)
{
    CG_Node caller{}, callee{};
    CGEdge edge{};
    CGCallSite site{};
    // The callee is reached from the node in steps: call site, then edge, then callee. The later
    // checks break this path at one step after another.
    edge.caller = &caller;
    edge.callee = &callee;
    site.edge = &edge;
    CFS_NODE* call = node(CFS_CALL);
    call->callsite = &site;
    // In these rows the two answers are opposites. That does not hold everywhere: a node with no
    // call site is not opaque either.
    struct Case {
        int type, analysed, opaque;
    } cases[] = {
        {OPT_PROC, 1, 0},    {LIB_PROC, 0, 1},     {NO_OPT_PROC, 0, 1}, {REF_ONLY_PROC, 0, 1},
        {ANONYM_PROC, 0, 1}, {DUMMY_PROC, 0, 1},   {FUNC_POINTER, 0, 1}, {ANONYM_LEAF_PROC, 0, 1},
    };
    for (const Case& c : cases) {
        callee.type = c.type;
        EXPECT_EQ(IPA_Callee_Is_Analysed(call), c.analysed) << c.type;
        EXPECT_EQ(IPA_Callee_Is_Opaque(call), c.opaque) << c.type;
    }
    /* a library procedure is known when it is a run-time routine or is
     * listed; otherwise nobody defined it and it may touch any global */
    callee.type = LIB_PROC;
    char name[] = "memcpy";
    char other[] = "strlen";
    // The list ends with a null pointer. The wanted name stands second, so the search has to get
    // past an entry that does not match.
    char* list[] = {other, name, nullptr};
    callee.name = name;
    // The list is global state, so it is saved here and put back once the library cases are done.
    char** saved_list = FW_COMMON_PART.library_function_list;
    FW_COMMON_PART.library_function_list = list;
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 0) << "listed";
    // Starts at the terminating null, which makes the list empty.
    FW_COMMON_PART.library_function_list = list + 2;
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 1) << "not listed";
    // The list is still empty at this point, so the answer 0 can come only from the library-call
    // node on the site.
    site.Mil = IL_NewNode(IL_LIB_CALL);
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 0) << "run-time routine";
    site.Mil = nullptr;
    FW_COMMON_PART.library_function_list = saved_list;
    /* a callee that calls back into the caller has no summary before it */
    callee.type = OPT_PROC;
    // Together with the existing edge this closes a cycle, caller to callee and back. An OPT_PROC
    // callee that counted as analysed above now counts as opaque.
    CGEdge back{};
    back.caller = &callee;
    back.callee = &caller;
    FW_Cell cell{nullptr, &back};
    callee.callee_edges = &cell;
    EXPECT_EQ(IPA_Callee_Is_Analysed(call), 0);
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 1);
    // Removes the cycle so that the checks below do not depend on it.
    callee.callee_edges = nullptr;
    /* a site without an edge and a node without a site */
    site.edge = nullptr;
    // With no edge the callee is unknown, so the call has to be taken as opaque.
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 1);
    call->callsite = nullptr;
    // Without a call site there is no call to judge, so the answer is 0.
    EXPECT_EQ(IPA_Callee_Is_Opaque(call), 0);
    call->callsite = &site;
    // Site and edge are restored because the invalid type can be noticed only if the callee is
    // reachable again.
    site.edge = &edge;
    callee.type = 9;
    EXPECT_DEATH(IPA_Callee_Is_Opaque(call), "CG NodeType is invalid");
}

/* A call without summary may touch every global; one to a run-time
 * routine does not. */
TEST_F(IntraNodeTest, CallsWithoutSummary)
{
    CG_Node caller{}, callee{};
    CGEdge edge{};
    CGCallSite site{};
    edge.caller = &caller;
    edge.callee = &callee;
    site.edge = &edge;
    // With x global as well, one call shows both kinds of result: arrays land in the region sets,
    // while scalars land in lvmod. The array a keeps procedure scope and therefore appears in
    // neither.
    records[2]->Key.Scope = IPD_SCOPE_PROGRAM; /* x is global too */
    records[2]->Key.Location = IPD_LOC_STATIC;
    // The text before ".." is the part surely touched and the text after it the part possibly
    // touched. For an unknown call these are nothing and all of g(0:9), so one printed set serves
    // for mod, reuse and kill alike.
    struct Case {
        int type;
        bool runtime_routine;
        const char *mod, *vmod;
    } cases[] = {
        {REF_ONLY_PROC, false, "g(<EMPTY>)..g(0:9)", "x"},
        {LIB_PROC, false, "g(<EMPTY>)..g(0:9)", "x"},
        {LIB_PROC, true, "{}", "{}"},
    };
    for (const Case& c : cases) {
        callee.type = c.type;
        CFS_NODE* call = node(CFS_CALL);
        call->callsite = &site;
        // Set afresh in every round, since the site is shared by all cases and a leftover node
        // would make the next callee look like a run-time routine.
        site.Mil = c.runtime_routine ? IL_NewNode(IL_LIB_CALL) : nullptr;
        IPA_Init_Node_Info(call);
        Summarize_Vval(call);
        Summarize_Region(call);
        EXPECT_EQ(print(own(call)->lrmod), c.mod) << c.type;
        EXPECT_EQ(print(own(call)->lreuse), c.mod) << c.type;
        EXPECT_EQ(print(own(call)->lrkill), c.mod) << "a whole-array region surely kills nothing: " << c.type;
        // lvmod is a list of variables and needs its own printer, so the empty case is handled
        // here instead of in print.
        const std::string vmod = own(call)->lvmod->wcount ? capture([&] { ar_varlist_print(own(call)->lvmod); }) : "{}";
        EXPECT_EQ(vmod, c.vmod) << c.type;
        IPA_Free_Node_Info(call);
    }
}

/* entry -> n1 (x = 1) -> w (a[x] = 0) -> n2 (y = a[1]) -> exit: the read
 * is covered by the write once x's value is known, and w's own write is
 * seen in its context; with two successors only what both kill is killed. */
TEST_F(IntraNodeTest, PassesOverAChain)
{
    CFS_NODE* entry = node(CFS_VIRTUAL_ENTRY);
    CFS_NODE* n1 = node(CFS_ENTIRE_BBLOCK, {set('x', k(1))});
    CFS_NODE* w = node(CFS_ENTIRE_BBLOCK, {assign(element('a', ref('x'), REF_DEFINE), k(0))});
    CFS_NODE* n2 = node(CFS_ENTIRE_BBLOCK, {set('y', element('a', k(1), REF_USE))});
    CFS_NODE* exit = node(CFS_VIRTUAL_EXIT);
    chain({entry, n1, w, n2, exit});
    // Each pass finishes the whole chain before the next one starts, because later passes read the
    // records that earlier ones left on other nodes.
    for (IPA_Node_Pass p : {IPA_Init_Node_Info, Summarize_Vval}) IPA_Walk_CFS_Rev_Post(exit, p);
    IPA_Walk_CFS_Fwd_Post(entry, Summarize_Forward_Subst);
    IPA_Walk_CFS_Rev_Post(exit, IPA_Accumulate_Values);
    IPA_Walk_CFS_Fwd_Post(entry, IPA_Accumulate_Subst);
    // Has to come before the regions are summarized: it brings x = 1 to w, so that a[x] is
    // recorded as a(1). Otherwise the write could not be matched with the read of a[1] in n2.
    IPA_Walk_CFS_Fwd_Pre(entry, IPA_Propagate_Context_Subst);
    IPA_Walk_CFS_Rev_Post(exit, Summarize_Region);
    IPA_Walk_CFS_Rev_Post(exit, IPA_Accumulate_Regions);
    EXPECT_EQ(print(own(w)->lrkill), "a(1)") << "the node's own write in its context";
    EXPECT_EQ(print(acc(w)->lsubst), "TASGN reflist x = 1") << "the context at its start";
    EXPECT_EQ(print(acc(entry)->lrkill), "a(1)");
    EXPECT_EQ(print(acc(entry)->lruse), "a(1)");
    // The read still counts in lruse, but the earlier write of the same element covers it, so
    // nothing is exposed at the entry.
    EXPECT_EQ(print(acc(entry)->lreuse), "{}");
    /* y = a[1] has no value the algebra can hold */
    EXPECT_EQ(print(acc(entry)->lvval), "TASGN reflist x = 1");
    // No node after n1 assigns x, so its value is still known at the exit.
    EXPECT_EQ(print(acc(exit)->lsubst), "TASGN reflist x = 1");
    IPA_Walk_CFS_Rev_Post(exit, IPA_Free_Node_Info);

    /* top -> {left: a[1], a[2] killed; right: a[1] killed} -> bottom */
    CFS_NODE* top = node(CFS_VIRTUAL_ENTRY);
    CFS_NODE* left = node(CFS_ENTIRE_BBLOCK, {assign(element('a', k(1), REF_DEFINE), k(0)),
                                              assign(element('a', k(2), REF_DEFINE), k(0))});
    CFS_NODE* right = node(CFS_ENTIRE_BBLOCK, {assign(element('a', k(1), REF_DEFINE), k(0))});
    CFS_NODE* bottom = node(CFS_VIRTUAL_EXIT);
    // The dfn order is a single line through all four nodes although the edges branch. chain would
    // have added a false edge from left to right.
    top->dfn_next = left;
    left->dfn_prev = top;
    left->dfn_next = right;
    right->dfn_prev = left;
    right->dfn_next = bottom;
    bottom->dfn_prev = right;
    connect(top, left);
    connect(top, right);
    connect(left, bottom);
    connect(right, bottom);
    for (IPA_Node_Pass p : {IPA_Init_Node_Info, Summarize_Region, IPA_Accumulate_Regions}) IPA_Walk_CFS_Rev_Post(bottom, p);
    // Kill keeps what both branches write: {1, 2} and {1} have 1 in common. Mod takes what either
    // may write, which gives 1:2.
    EXPECT_EQ(print(acc(top)->lrkill), "a(1)");
    EXPECT_EQ(print(acc(top)->lrmod), "a(1:2)");
    // Leaves top without records, so of the two initialisations in the death test the second is
    // the one that fails.
    IPA_Walk_CFS_Rev_Post(bottom, IPA_Free_Node_Info);
    /* a node given its records twice */
    EXPECT_DEATH(
        {
            setenv("ORVEL_PRINT_ERROR", "1", 1);
            IPA_Init_Node_Info(top);
            IPA_Init_Node_Info(top);
        },
        "IP_AFLOW/IPA_Intra_Node");
}

/* for (i = 0; i < n; i++) a[i] = 0 over a hand-made loop node: a[0:n-1]
 * surely and possibly written; a[i + 1] = a[i] exposes only a[0]. */
TEST_F(IntraNodeTest, LoopOverAllIterations)
{
    CFS_NODE* loop = node(CFS_LOOP);
    CFS_LOOPINFO* li = &loops.emplace_back();
    loop->loop_info = li;
    IPA_Info* info = ar_ipainfo_new();
    li->ipa_info = info;
    info->lrgninf1 = ar_rgninf_init();
    // Describes i from 0 to n - 1 by 1, with the limit inclusive. For n = 4 the last value is 3
    // and there are 4 iterations, which agrees with the count n set below.
    biv* b = ar_biv_new();
    b->lvvar = records[0];
    b->linit = ar_exp_newcnst(0);
    b->llimit = ar_exp_normal(ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, records[1]), ar_exp_newcnst(-1)));
    b->lstep = ar_exp_newcnst(1);
    // The fields are plain pointers, so each stored expression gets a hold of its own.
    for (exp* e : {b->linit, b->llimit, b->lstep}) ar_hold(e);
    info->wmainbiv = b;
    info->wloopcnt = ar_exp_newid(1, records[1]);
    ar_hold(info->wloopcnt);
    /* one iteration leaves i + 1 in i */
    reflist* step = ar_reflist_new1(
        TASGN, ar_asgn_new(0, records[0], ar_exp_normal(ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, records[0]), ar_exp_newcnst(1))),
                           nullptr, nullptr));
    // The record gives up its old list before the new one is stored, and the hold on step then
    // counts this reference.
    ar_release(info->lrgninf1->lvval);
    info->lrgninf1->lvval = step;
    ar_hold(step);

    // Take n = 4. a[i + 1] = a[i] writes 1 to 4 and reads 0 to 3; the reads of 1 to 3 follow the
    // write of the iteration before, leaving a(0) exposed. a[i] = a[i + 1] reads each element one
    // iteration before writing it, so all of 1 to 4 stays exposed.
    struct Case {
        const char* name;
        ILNode* statement;
        const char *kill, *reuse;
    } cases[] = {
        {"a[i] = 0", assign(element('a', ref('i'), REF_DEFINE), k(0)), "a(0:(-1)+n)", "{}"},
        {"a[i + 1] = a[i]", assign(element('a', op(IL_ADD, ref('i'), k(1)), REF_DEFINE), element('a', ref('i'), REF_USE)),
         "a(1:n)", "a(0)"},
        {"a[i] = a[i + 1] reads ahead of its writes", assign(element('a', ref('i'), REF_DEFINE), element('a', op(IL_ADD, ref('i'), k(1)), REF_USE)),
         "a(0:(-1)+n)", "a(1:n)"},
    };
    for (const Case& c : cases) {
        CFS_NODE* body = node(CFS_ENTIRE_BBLOCK, {c.statement});
        IPA_Init_Node_Info(body);
        Summarize_Region(body);
        rgninf* one = own(body);
        /* the body changes i by one each time */
        reflist* mod = ar_varlist_new();
        mrlput(mod, records[0]);
        // The changes below go into a copy, so the node's own record stays as the pass left it
        // until IPA_Free_Node_Info takes it.
        rgninf* body_record = ar_rgninf_copy(one);
        ar_release(body_record->lvmod);
        body_record->lvmod = mod;
        ar_hold(mod);
        ar_release(body_record->lvval);
        // The body statement does not update i, so its change is put in by hand: lvmod says that i
        // changes and lvval says by how much.
        body_record->lvval = step;
        ar_hold(step);
        rgninf* out = ar_rgninf_init();
        // Widens the effects of one iteration to the whole loop, taking the range of i from the
        // loop node: a(i) becomes a(0:(-1)+n).
        ar_rgninf_loop(body_record, loop, out);
        EXPECT_EQ(print(out->lrkill), c.kill) << c.name;
        EXPECT_EQ(print(out->lreuse), c.reuse) << c.name;
        ar_rgninf_del(out);
        IPA_Free_Node_Info(body);
    }
}

} // namespace
