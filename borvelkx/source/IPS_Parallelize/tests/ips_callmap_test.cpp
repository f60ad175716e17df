// The maps of a parallel loop's variables into the procedures it calls:
// per call site, per variable, the callee objects no larger than it, every
// callee object it reaches, and whether those are not all of its own size;
// carried one call further for a call made inside a callee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IPS_Parallelize/ips_decision.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Parallelize/par_records.h"
#include "ips_info_store.h"

namespace {

// Builds call graph, objects and call sites by hand, so that the mapping, list and reduction
// queries run without a compiled program. Each test starts with emptied record sections and "main"
// as the current procedure. The helpers node(), object() and call() make the input, and names()
// and maps() turn the resulting lists into sorted text that can be compared.
struct IpsCallMapTest : IrFixture {
    std::string dir;
    CG_Node* main_node = nullptr;
    CIF_INFO unit{};
    char unit_name[8] = "u/a.cif";

    void SetUp() override
    {
        IrFixture::SetUp();
        dir = ips_open_info_store("/tmp/ipsmapXXXXXX");
        IPS_ResetPrivComTable();
        // Must come before node("main") below: node() makes a ParProc in the records' section, and
        // deleting the sections afterwards would take that record away.
        IPS_DeleteSections();
        unit.cif_name = unit_name;
        IPD_Current_Unit = &unit;
        IPD_Current_Pass = IPD_PASS_IPP;
        main_node = node("main");
        IPD_Current_Proc = main_node;
        Par_IpsPass = PAR_IPS_PPD;
    }
    void TearDown() override
    {
        Par_IpsPass = PAR_IPS_NONE;
        IPS_ResetPrivComTable();
        IPS_DeleteSections();
        IPD_Current_Proc = nullptr;
        IPD_Current_Pass = 0;
        ips_close_info_store(dir);
        IrFixture::TearDown();
    }
    // Gives the node what the queries read from a procedure: data-flow information tied to the
    // unit, and a ParProc. The type is OPT_PROC because the framework's current node may not be a
    // NO_OPT_PROC one.
    CG_Node* node(const char* name)
    {
        CG_Node* n = FW_CreateCGNode(nullptr, name, nullptr);
        n->type = OPT_PROC;
        n->DflowInfo = IPD_New_Node_Info();
        IPD_Dflow_Info(n)->File = &unit;
        // Called for its effect: the zeroed ParProc is made here, and the result is not needed.
        IPS_GetParProcTable(n);
        return n;
    }
    // The tests use the result unchecked, also for a key first seen here, so the lookup has to
    // make a missing object.
    IP_Object* object(int scope, const char* name, CG_Node* proc, int32_t size)
    {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_STATIC;
        k.Scope = scope;
        k.NameClass = IPD_NAME_ID;
        // The key holds the name as an integer made from the interned string's address. Equal
        // texts thus give equal keys, and names() can cast the value back to text.
        k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        // A program-wide object keeps a zero Proc, so its key is the same whichever procedure
        // refers to it.
        if (scope == IPD_SCOPE_PROC)
            k.Proc = proc;
        k.Attr = 5;
        k.Size = size;
        return IPD_Lookup_IP_Object(&k, 1);
    }
    /* callee(&actual): the callee's first formal, by reference, stands for
     * the actual; the callee's summary speaks of the objects given. */
    struct Call {
        // The site points at the edge and the info beside it, so the three live and die together.
        // They are allocated singly, since a Call moved by a growing vector would leave those
        // pointers dangling.
        CGEdge edge{};
        CGCallSite site{};
        IPD_CallSiteInfo info{};
    };
    // Owns the calls until the fixture is destroyed, which is after TearDown has dropped the
    // records that point at their sites.
    std::vector<Call*> calls;
    // Replaces the callee's parameter list with the one formal, so a second call() to the same
    // procedure would override what the first set up. The tests call each callee through one site.
    CGCallSite* call(CG_Node* from, CG_Node* to, IP_Object* actual, IP_Object* formal,
                     std::initializer_list<IP_Object*> affects)
    {
        IPD_Formal* f = IPD_New_Formal();
        f->No = 1;
        f->Object = formal;
        f->Flags = 1u << 1;
        IPD_Dflow_Info(to)->Parameters = f;
        IPD_Dflow_Info(to)->NumOfParameters = 1;
        IPD_Actual* a = IPD_New_Actual();
        // The same number as the formal's: the two are paired by position.
        a->No = 1;
        a->Flags = 1u;
        a->ArgExp.ExpKind = IPD_EXP_OBJECT;
        a->ArgExp.RhsObject = actual;
        Call* c = new Call;
        c->info.NumOfArguments = 1;
        c->info.Arguments = a;
        c->edge.caller = from;
        c->edge.callee = to;
        c->site.edge = &c->edge;
        c->site.DflowInfo = &c->info;
        calls.push_back(c);
        // The affected objects are reached through the summary, so they are inserted after it is
        // created and before it is closed.
        IPD_Create_GS(to);
        for (IP_Object* o : affects)
            IPD_List_Insert_Sorted(IPD_Dflow_Info(to)->GlobalSummary->Affect, reinterpret_cast<uintptr_t>(o));
        IPD_Close_GS(to);
        return &c->site;
    }
    ~IpsCallMapTest() override
    {
        for (Call* c : calls)
            delete c;
    }
    // The lists are ordered by object address, which can change from run to run; sorting by name
    // makes the text stable. A null list and an empty one both give "".
    static std::string names(const IPD_List* l)
    {
        std::vector<std::string> out;
        for (const IPD_ListCell* c = l ? l->first : nullptr; c; c = c->next)
            out.emplace_back(reinterpret_cast<const char*>(reinterpret_cast<const IP_Object*>(c->key)->Key.Name));
        std::sort(out.begin(), out.end());
        std::string text;
        for (const std::string& n : out)
            text += (text.empty() ? "" : " ") + n;
        return text;
    }
    /* "var:intersection/union[/partial]" of each map of the table */
    static std::string maps(const IPS_CallSiteListTable* t)
    {
        // Reads the given table alone and does not follow its next. A variable a reaching p whole
        // gives "a:p/p"; if p is larger than a, the intersection is empty and the text is
        // "a:/p/partial".
        std::vector<std::string> out;
        for (const IPS_MappedObjectTable* m = t ? t->objects : nullptr; m; m = m->next)
            out.push_back(std::string(reinterpret_cast<const char*>(m->IPObject->Key.Name)) + ":" +
                          names(m->IP_Object_INTERSECTION) + "/" + names(m->IP_Object_UNION) +
                          (m->IsPartialMap ? "/partial" : ""));
        std::sort(out.begin(), out.end());
        std::string text;
        for (const std::string& n : out)
            text += (text.empty() ? "" : " ") + n;
        return text;
    }
};

/* A loop of main runs in parallel around f(&a); f calls h(&p).  The loop's
 * a reaches f's p (and, through it, h's r); the program-wide g is itself
 * everywhere; a formal larger than its actual makes the map partial, and
 * every map made from a partial one stays partial. */
TEST_F(IpsCallMapTest, LoopVariablesMappedIntoTheCallees)
{
    CG_Node* f = node("f");
    CG_Node* h = node("h");
    IP_Object* g = object(IPD_SCOPE_PROGRAM, "g", nullptr, 4);
    IP_Object* a = object(IPD_SCOPE_PROC, "a", main_node, 4);
    IP_Object* b = object(IPD_SCOPE_PROC, "b", main_node, 8);
    IP_Object* p = object(IPD_SCOPE_PROC, "p", f, 4);
    IP_Object* r = object(IPD_SCOPE_PROC, "r", h, 4);
    // Both routes into f are covered: a reaches p as the argument, while g is not passed and is
    // known to f through its summary.
    CGCallSite* f_site = call(main_node, f, a, p, {g, p});
    IPS_ParLoop* G = IPS_NewParLoop(nullptr, IPS_GetParProcTable(main_node), 1);
    G->IPS_CG_node = main_node;
    // The loop is its own parallelized loop, as it is the one that runs in parallel.
    G->IPS_ParallelizedLoopInfo = G;
    IPS_ParVarGroup* shared = IPS_NewParVarGroup(G, SHARED);
    // The records are linked by hand because IPS_NewParVarInfo needs a Parallelize record, and
    // there is none here. Pushing at the front gives the order b, g, a, which does not matter to
    // the sorted text.
    for (IP_Object* o : {a, g, b}) {
        auto* v = static_cast<IPS_ParVarInfo*>(AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(IPS_ParVarInfo)));
        v->IPObject = o;
        v->IPS_NextParVarOfSameType = shared->first;
        shared->first = v;
    }

    IPS_NewTempSection();
    IPS_CallerLoop* at_f = IPS_RecordCall(main_node, f, G, 0);
    ASSERT_NE(at_f, nullptr);
    IPS_MapCallSiteObjects(f_site, main_node, G, at_f, 0);
    ASSERT_NE(at_f->call_sites, nullptr);
    EXPECT_EQ(at_f->call_sites->call_site, f_site);
    EXPECT_EQ(maps(at_f->call_sites), "a:p/p b:/ g:g/g") << "b is not passed: it reaches nothing";

    /* a call in f, inside main's parallel loop: the maps go one call further */
    CGCallSite* h_site = call(f, h, p, r, {g, r});
    // The call stands in no parallel loop of f itself, hence the null loop. The element is then
    // tied to main's loop by hand, so that h's maps belong to G.
    IPS_CallerLoop* at_h = IPS_RecordCall(f, h, nullptr, 0);
    ASSERT_NE(at_h, nullptr);
    at_h->parallelized_loop = G;
    // Relies on the maps already made for f under G: a was mapped to p there, and p is passed to r
    // here, which gives a:r/r.
    IPS_MapCallSiteObjects(h_site, f, G, at_h, 0);
    EXPECT_EQ(maps(at_h->call_sites), "a:r/r b:/ g:g/g");
    EXPECT_FALSE(IPS_IsPartialInCallee(G, r, h));

    /* f called under a second parallel loop too: releasing detaches the
     * maps of every caller-loop element, not only of the first */
    IPS_ParLoop* G2 = IPS_NewParLoop(nullptr, IPS_GetParProcTable(main_node), 2);
    G2->IPS_CG_node = main_node;
    G2->IPS_ParallelizedLoopInfo = G2;
    // Both loops share one list of variable records, so the second mapping makes maps for the same
    // a, g and b.
    G2->IPS_ParObjectList = G->IPS_ParObjectList;
    auto* at_f2 = static_cast<IPS_CallerLoop*>(AllocMemZero(IPS_MainSection(), (int32_t)sizeof(IPS_CallerLoop)));
    at_f2->parallelized_loop = G2;
    // Linked behind the first element, so a release that stopped after the head of the list would
    // leave these maps attached.
    at_f2->next = at_f->next;
    at_f->next = at_f2;
    IPS_MapCallSiteObjects(f_site, main_node, G2, at_f2, 0);
    // The maps are collected before the release, since afterwards they might no longer be
    // reachable from the caller-loop elements.
    std::vector<IPS_MappedObjectTable*> kept;
    for (IPS_CallerLoop* c : {at_f, at_f2})
        for (IPS_CallSiteListTable* t = c->call_sites; t; t = t->next)
            for (IPS_MappedObjectTable* m = t->objects; m; m = m->next)
                kept.push_back(m);
    // Two caller loops, one call site in each, three variables per site: 2 * 1 * 3 = 6.
    ASSERT_EQ(kept.size(), 6u);

    /* f's formal larger than main's actual: f's p is reached whole only
     * as part of the union */
    IPS_ReleaseCallerLoopTables();
    // Reading the maps after the release is valid because the records are not freed one by one;
    // they stay until their section goes.
    for (const IPS_MappedObjectTable* m : kept)
        EXPECT_TRUE(!m->IP_Object_INTERSECTION && !m->IP_Object_UNION) << "a map left attached";
    IPS_NewTempSection();
    // Changed in place, so the formal and the summary, which hold the same pointer, see the new
    // size. With 8 against a's 4, p is left out of the intersection, stays in the union, and the
    // map becomes partial.
    p->Key.Size = 8;
    at_f = IPS_RecordCall(main_node, f, G, 0);
    IPS_MapCallSiteObjects(f_site, main_node, G, at_f, 0);
    EXPECT_EQ(maps(at_f->call_sites), "a:/p/partial b:/ g:g/g");
    EXPECT_TRUE(IPS_IsPartialInCallee(G, p, f));
    // With the old size back, r (4) against a (4) would by size alone give a:r/r. The partial
    // result expected below can therefore come only from the map made for f while p was 8.
    p->Key.Size = 4;
    at_h = IPS_RecordCall(f, h, nullptr, 0);
    at_h->parallelized_loop = G;
    IPS_MapCallSiteObjects(h_site, f, G, at_h, 1);
    EXPECT_EQ(maps(at_h->call_sites), "a:/r/partial b:/ g:g/g") << "partial further down, in the final sweep too";
    EXPECT_TRUE(IPS_IsPartialInCallee(G, r, h));
    // Being partial belongs to one variable's map, not to the call: g stays whole beside the
    // partial a.
    EXPECT_FALSE(IPS_IsPartialInCallee(G, g, h));

    /* nothing to map without a loop around the call */
    IPS_CallerLoop none{};
    // A null loop is an accepted input that records nothing, unlike the bad arguments below, which
    // end the process.
    IPS_MapCallSiteObjects(f_site, main_node, nullptr, &none, 0);
    EXPECT_EQ(none.call_sites, nullptr);
    // The exit happens in a child process, so these checks leave the test's own records as they
    // were. The last argument is 0 or 1 in the valid calls above; 2 is refused.
    EXPECT_EXIT(IPS_MapCallSiteObjects(f_site, main_node, G, at_f, 2), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_MapCallSiteObjects(nullptr, main_node, G, at_f, 0), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NewMappedObjectTable(nullptr, nullptr, nullptr, a, 0), ::testing::ExitedWithCode(11), "");
}

/* Two lists are equal when they hold the same objects, whichever is
 * longer. */
TEST_F(IpsCallMapTest, ListsEqualByTheirObjects)
{
    IP_Object* x = object(IPD_SCOPE_PROGRAM, "x", nullptr, 4);
    IP_Object* y = object(IPD_SCOPE_PROGRAM, "y", nullptr, 4);
    MemSection* s = IPS_ListSection();
    auto list = [s](std::initializer_list<IP_Object*> objects) {
        IPD_List* l = IPD_New_List(s);
        for (IP_Object* o : objects)
            IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };
    // Lists of unequal length are tried both ways round. With {x} and {x, y}, a walk that stopped
    // at the end of the shorter list could take them for equal.
    const struct {
        const char* name;
        IPD_List *a, *b;
        bool equal;
    } cases[] = {
        {"both empty", list({}), list({}), true},
        {"one and two", list({x}), list({x, y}), false},
        {"two and one", list({x, y}), list({y}), false},
        {"same two", list({y, x}), list({x, y}), true},
        {"different one", list({x}), list({y}), false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(IPS_ListsEqual(t.a, t.b, s), t.equal) << t.name;
    EXPECT_EXIT(IPS_ListsEqual(nullptr, list({}), s), ::testing::ExitedWithCode(11), "");
}

/* One-object lists hold their object and nothing else; a match is the
 * object itself, or membership of the list when not by object. */
TEST_F(IpsCallMapTest, ObjectListsHoldAndMatchTheirObjects)
{
    IP_Object* x = object(IPD_SCOPE_PROGRAM, "x", nullptr, 4);
    IP_Object* y = object(IPD_SCOPE_PROGRAM, "y", nullptr, 4);
    MemSection* scratch = IPS_CreateTempSection();
    ASSERT_NE(scratch, nullptr);
    EXPECT_NE(scratch, IPS_TempSection()) << "a section of its own";
    IPD_List* xs = IPS_NewObjectList(x);
    IPD_List* ys = IPS_NewObjectListIn(y, scratch);
    EXPECT_EQ(xs->count, 1);
    EXPECT_EQ(ys->count, 1);
    // Where both an object and a list are given, they disagree on purpose: x is in xs but is not
    // y, and y equals y but is not in xs. The answer shows which of the two was used.
    const struct {
        const char* name;
        IP_Object *object, *other;
        IPD_List* list;
        bool by_object, matches;
    } cases[] = {
        {"the same object", x, x, nullptr, true, true},
        {"another object", x, y, nullptr, true, false},
        {"by object, the list not asked", x, y, xs, true, false},
        {"in the list", x, nullptr, xs, false, true},
        {"not in the list", y, nullptr, xs, false, false},
        {"by list, the other not asked", y, y, xs, false, false},
        {"in a list of the scratch section", y, nullptr, ys, false, true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(IPS_ObjectMatches(t.object, t.other, t.list, t.by_object), t.matches) << t.name;
    EXPECT_FALSE(IPS_ListHasObject(x, nullptr)) << "a missing list holds nothing";
    EXPECT_TRUE(IPS_ListHasObject(x, xs));
    EXPECT_FALSE(IPS_ListHasObject(x, ys));
    EXPECT_EXIT(IPS_ObjectMatches(nullptr, x, xs, true), ::testing::ExitedWithCode(11), "");
    // A missing list is an error when the match is by list, whereas IPS_ListHasObject above
    // answers false for it.
    EXPECT_EXIT(IPS_ObjectMatches(x, nullptr, nullptr, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NewObjectListIn(nullptr, scratch), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NewObjectListIn(x, nullptr), ::testing::ExitedWithCode(11), "");
    // Takes ys with it, so it comes after the last use of that list and of the section.
    DeleteMemSection(scratch);
}

/* What f(&a) does to a, from f's summaries of its formal p: one kind in
 * every summary is a reduction the call shares; two kinds, or another
 * reference of p, are not, and mark the loop and the variable. */
TEST_F(IpsCallMapTest, CallsReduceTheVariableBySummariesOfOneKind)
{
    CG_Node* f = node("f");
    IP_Object* a = object(IPD_SCOPE_PROC, "a", main_node, 4);
    IP_Object* b = object(IPD_SCOPE_PROC, "b", main_node, 4);
    IP_Object* p = object(IPD_SCOPE_PROC, "p", f, 4);
    IP_Object* q = object(IPD_SCOPE_PROC, "q", f, 4);
    CGCallSite* site = call(main_node, f, a, p, {p, q});
    ParProc* proc = IPS_GetParProcTable(f);
    auto list = [](IP_Object* o) {
        IPD_List* l = IPD_New_List(IPS_ListSection());
        IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };
    // Chains the summaries through next, so nested calls give a procedure several, as in a sum
    // followed by a maximum.
    auto summary = [&](IP_Object* o, int32_t kind, IPS_ReductionSummary* next) {
        auto* r = static_cast<IPS_ReductionSummary*>(AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(IPS_ReductionSummary)));
        r->objects = list(o);
        r->kind = kind;
        r->next = next;
        return r;
    };
    IPS_NonReductionRef other{nullptr, list(p)};
    // The comparison is limited to these marks, so other flags set on the loop or the variable do
    // not disturb it.
    const uint32_t loop_marks = IPS_CallReductionMismatch | IPS_CallNonReductionRef;
    const uint32_t var_marks = IPS_ParVarInfo::IPS_ReductionKindDiffers | IPS_ParVarInfo::IPS_NonReductionRefInCallee;
    // A refusal does not always leave marks. Two kinds for p, or another reference of p, mark loop
    // and variable; a summary of q, or a variable that is not passed, says nothing about a
    // reduction of it and leaves both unmarked.
    const struct {
        const char* name;
        IP_Object* actual;
        IPS_ReductionSummary* summaries;
        IPS_NonReductionRef* refs;
        bool reduces;
        int32_t kind;
        uint32_t loop_mark, var_mark;
    } cases[] = {
        {"summed in two summaries", a, summary(p, REDUCTION_SUM, summary(p, REDUCTION_SUM, nullptr)), nullptr, true,
         REDUCTION_SUM, 0, 0},
        {"maximum", a, summary(p, REDUCTION_MAX, nullptr), nullptr, true, REDUCTION_MAX, 0, 0},
        {"summed and maximized", a, summary(p, REDUCTION_SUM, summary(p, REDUCTION_MAX, nullptr)), nullptr, false, -1,
         IPS_CallReductionMismatch, IPS_ParVarInfo::IPS_ReductionKindDiffers},
        {"summed and read", a, summary(p, REDUCTION_SUM, nullptr), &other, false, -1, IPS_CallNonReductionRef,
         IPS_ParVarInfo::IPS_NonReductionRefInCallee},
        {"another variable summed", a, summary(q, REDUCTION_SUM, nullptr), nullptr, false, -1, 0, 0},
        {"not passed", b, summary(p, REDUCTION_SUM, nullptr), nullptr, false, -1, 0, 0},
    };
    for (const auto& t : cases) {
        proc->reduction_summaries = t.summaries;
        proc->non_reduction_refs = t.refs;
        // Fresh zeroed records for each case, as marks left by an earlier one would otherwise be
        // counted again.
        IPS_ParLoop loop{};
        IPS_ParVarInfo var{};
        // Starts at a value that is no expected kind: the refused cases expect -1 still, so a
        // refusal must not store a kind.
        int32_t kind = -1;
        EXPECT_EQ(IPS_SiteReducesSameKind(t.actual, site, &kind, &loop, &var), t.reduces) << t.name;
        EXPECT_EQ(kind, t.kind) << t.name;
        EXPECT_EQ(loop.flags & loop_marks, t.loop_mark) << t.name;
        EXPECT_EQ(var.flags & var_marks, t.var_mark) << t.name;
    }
    int32_t kind = 0;
    IPS_GetParProcTable(f);
    // Cleared directly in the node, because IPS_GetParProcTable would make a new record. The query
    // must then answer false, and it is also given no loop or variable to mark.
    f->ParProcTable = nullptr;
    EXPECT_FALSE(IPS_SiteReducesSameKind(a, site, &kind, nullptr, nullptr)) << "a callee without a record";
}

} // namespace
