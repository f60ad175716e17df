// A callee's regions, values and modified variables seen from the caller at
// one call: globals, formals given element addresses, formal arrays over
// actual arrays of other shapes, and the cautious answers where the call
// cannot be read.  Every case states what is certain (the must part) and
// what is possible (the may part) against a hand answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/mbcs.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ar_region.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "Option/kx_option.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MOPT/tests/tree_builders.h"

namespace ipa {
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

constexpr uint32_t ARGUMENT = 1u << 7;

/* the compiler's messages reach the standard error in CP932 */
std::string cp932(const std::string& utf8) { return Plat_ToShiftJis(utf8); }

std::map<const void*, std::string> names;
const char* object_name(void* id)
{
    auto it = names.find(id);
    return it == names.end() ? "?" : it->second.c_str();
}

/* what the data flow answers in these tests */
std::map<IP_Object*, std::vector<IP_Object*>> definite_aliases, possible_aliases;
std::set<std::pair<IP_Object*, int>> no_access;
IP_Object* object_chain;
int open_summaries;

IPD_List* corresponding(IP_Object* o, CG_Node*, CGCallSite* site, int definite, MemSection* section)
{
    IPD_List* l = IPD_New_List(section);
    if (o->Key.Scope <= IPD_SCOPE_MODULE) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
    for (IP_Object* x : definite_aliases[o]) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(x));
    if (!definite && site)
        for (IP_Object* x : possible_aliases[o]) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(x));
    return l;
}
int summary_has(IP_Object* o, int kind, CG_Node*) { return !no_access.count({o, kind}); }
void open_summary(CG_Node*) { ++open_summaries; }
void close_summary(CG_Node*) { --open_summaries; }
IP_Object* first_object() { return object_chain; }
int summaries_made = 1;
int has_summaries(CG_Node*, CG_Node*) { return summaries_made; }

/* Regions held as constraints, in a memory of their own, for one test:
 * put back however the test ends, so a failed assertion leaves the next
 * test the form it expects. */
struct InequalityRegions {
    MemSection* saved_regions = ArrayRegion_Mem;
    InequalityRegions()
    {
        CreateMemSection(&ArrayRegion_Mem, "callmap_test_regions");
        opt_ip_aflow_use_ineqrgn = 1;
    }
    ~InequalityRegions()
    {
        opt_ip_aflow_use_ineqrgn = 0;
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = saved_regions;
    }
    InequalityRegions(const InequalityRegions&) = delete;
    InequalityRegions& operator=(const InequalityRegions&) = delete;
};

struct CallMapTest : IrFixture, MoptTreeBuilders {
    MemSection* section = nullptr;
    std::deque<IP_Object> objects;
    std::deque<IPD_Formal> formals;
    std::deque<IPD_Actual> actuals;
    CG_Node caller{}, callee{};
    CGEdge edge{};
    CGCallSite site{};
    DflowInfo callee_info{};
    IPD_CallSiteInfo site_info{};
    IPA_CallMap_Queries saved{};
    char callee_name[16] = "sub";

    void SetUp() override
    {
        IrFixture::SetUp();
        ar_test_start(&section, "callmap_test_section");
        ar_sw_factorize = 0;
        ar_use_ipd_names = 1;
        ar_object_name = object_name;
        saved = IPA_CallMap_Data_Flow;
        IPA_CallMap_Data_Flow = {corresponding, summary_has, open_summary, close_summary, first_object, has_summaries};
        definite_aliases.clear();
        possible_aliases.clear();
        no_access.clear();
        object_chain = nullptr;
        open_summaries = 0;
        caller.type = callee.type = OPT_PROC;
        callee.name = callee_name;
        callee.DflowInfo = &callee_info;
        edge.caller = &caller;
        edge.callee = &callee;
        site.edge = &edge;
        site.DflowInfo = &site_info;
        gdimrlulist = gunkrlulist;
    }
    void TearDown() override
    {
        EXPECT_EQ(open_summaries, 0) << "every mapping closes the caller's summary";
        IPA_CallMap_Data_Flow = saved;
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        names.clear();
        ar_term();
        DeleteMemSection(section);
        IrFixture::TearDown();
    }

    /* a variable: global or local (of either side), array when dims are
     * given, elements of the ATTR code */
    IP_Object* var(const char* name, int scope, int location, int32_t code,
                   std::initializer_list<std::pair<int, int>> dims = {}, bool info = true)
    {
        IP_Object& o = objects.emplace_back();
        o.Key.Scope = scope;
        o.Key.Location = location;
        TypePair t{0, 0};
        t.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&t.Attribute, code));
        o.Key.Type = t.Attribute;
        o.Key.Attr = t.TypeCode;
        o.Key.Size = Attr_ByteSize(t);
        ar_listdesc d;
        for (auto [lo, hi] : dims) ar_list_append(d, ar_rlu_new(0x1B8, ar_exp_newcnst(lo), hi < 0 ? nullptr : ar_exp_newcnst(hi)));
        if (dims.size()) o.Flags |= IPO_IsArray;
        if (info) IPA_New_Object_Info(&o, d.lhead);
        o.Next = object_chain;
        object_chain = &o;
        names[&o] = name;
        return &o;
    }
    IP_Object* global(const char* n, int32_t code, std::initializer_list<std::pair<int, int>> dims = {})
    {
        return var(n, IPD_SCOPE_PROGRAM, IPD_LOC_STATIC, code, dims);
    }
    IP_Object* formal_var(const char* n, int32_t code, std::initializer_list<std::pair<int, int>> dims = {})
    {
        return var(n, IPD_SCOPE_PROC, IPD_LOC_REF_PARAM, code, dims);
    }
    IP_Object* local(const char* n, int32_t code, std::initializer_list<std::pair<int, int>> dims = {})
    {
        return var(n, IPD_SCOPE_PROC, IPD_LOC_STACK, code, dims);
    }
    void params(std::initializer_list<IP_Object*> fs)
    {
        IPD_Formal** link = &callee_info.Parameters;
        for (IP_Object* f : fs) {
            IPD_Formal& r = formals.emplace_back();
            r.Object = f;
            *link = &r;
            link = &r.Next;
        }
    }
    /* argument entries: a null tree is an entry that is not an actual */
    void args(std::initializer_list<ILNode*> xs)
    {
        IPD_Actual** link = &site_info.Arguments;
        for (ILNode* x : xs) {
            IPD_Actual& a = actuals.emplace_back();
            a.Flags = x ? ARGUMENT : 0;
            a.IP_IL_Tree = x;
            *link = &a;
            link = &a.Next;
        }
    }
    /* a leaf of a kept argument tree */
    static ILNode* leaf(IP_Object* o)
    {
        ILNode* n = typed(IL_OPT_ID, ATTR_SIGNED_INT_4);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, o);
        return n;
    }
    static ILNode* element(IP_Object* array, std::initializer_list<ILNode*> subs)
    {
        ILNode* l = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (ILNode* s : subs) IL_ListAppend(l, s);
        return op(IL_SUBSCRIPT_INDEX, leaf(array), l);
    }
    static ipa::exp* id(IP_Object* v) { return ar_exp_newid(1, v); }
    static ipa::exp* c(int32_t k) { return ar_exp_newcnst(k); }
    static ipa::exp* sum(ipa::exp* a, ipa::exp* b)
    {
        ipa::exp* e = ar_exp_newbin(T_ADD, 1, a, b);
        ar_exp_normal_inplace(&e);
        return e;
    }
    static ipa::exp* times(ipa::exp* a, ipa::exp* b)
    {
        ipa::exp* e = ar_exp_newbin(T_MUL, 1, a, b);
        ar_exp_normal_inplace(&e);
        return e;
    }
    /* the region of the array with the given must and may ranges per
     * dimension (null: open) */
    using Bounds = std::pair<ipa::exp*, ipa::exp*>;
    static rgnwid* region(IP_Object* array, std::initializer_list<Bounds> must, std::initializer_list<Bounds> may)
    {
        ar_listdesc s, l;
        for (auto [lo, hi] : must) ar_list_append(s, ar_rlu_new(0x10, lo, hi));
        for (auto [lo, hi] : may) ar_list_append(l, ar_rlu_new(0x10, lo, hi));
        rgn* made = ar_rgn_new(ar_rgn_flags(s, l), s, l.lhead);
        const IPA_Object_Info* info = IPA_Object_Info_Of(array);
        gdimrlulist = info->ldimrlus;
        rgn* g = ar_rgn_norm(made);
        gdimrlulist = gunkrlulist;
        ar_listdesc one;
        ar_list_append(one, g);
        const uint16_t f = ar_list_flags(one.lhead);
        return ar_rgnwid_new(f, array, ar_rgnexp_new(f, one));
    }
    static rgnwid* box(IP_Object* array, std::initializer_list<Bounds> ranges) { return region(array, ranges, ranges); }
    static rgnset* set(std::initializer_list<rgnwid*> members)
    {
        rgnset* s = gemptyrgnset;
        ar_hold(s);
        for (rgnwid* w : members) ar_adds_to(&s, ar_rgnset_new1(w));
        return s;
    }
    static std::string print(rgnset* s) { return ar_captured([s] { ar_rgnset_print(s); }); }
    static std::string print(rgnwid* w) { return ar_captured([w] { ar_rgnwid_print(w); }); }
    static std::string print(reflist* l) { return ar_captured([l] { ar_reflist_print(l); }); }
};

TEST_F(CallMapTest, ArgumentCountsAreWarnedWithTheCalleesName)
{
    IP_Object* i = formal_var("i", ATTR_SIGNED_INT_4);
    IP_Object* k = formal_var("k", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    struct Case {
        const char* name;
        std::vector<IP_Object*> formals;
        const char* entries; /* A an actual, - an entry that is none */
        const char* warning;
        int bound;     /* formals that hold their entry during the mapping */
    } cases[] = {
        {"as many as formals", {i, k}, "AA", "", 2},
        {"too few", {i, k}, "A", "Warning: 実引数足りない (CALL sub)\n", 1},
        {"too many", {i}, "AA", "Warning: 実引数が多い (CALL sub)\n", 1},
        {"an extra entry that is no actual", {i}, "A-", "", 1},
        {"an entry that is no actual uses up a formal", {i, k}, "A-A", "Warning: 実引数が多い (CALL sub)\n", 1},
    };
    for (const Case& t : cases) {
        callee_info.Parameters = nullptr;
        site_info.Arguments = nullptr;
        IPD_Formal** link = &callee_info.Parameters;
        for (IP_Object* f : t.formals) {
            IPD_Formal& r = formals.emplace_back();
            r.Object = f;
            *link = &r;
            link = &r.Next;
        }
        IPD_Actual** alink = &site_info.Arguments;
        for (const char* e = t.entries; *e; ++e) {
            IPD_Actual& a = actuals.emplace_back();
            a.Flags = *e == 'A' ? ARGUMENT : 0;
            a.IP_IL_Tree = leaf(j);
            *alink = &a;
            alink = &a.Next;
        }
        testing::internal::CaptureStderr();
        IPA_Begin_Call_Map(&site);
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warned, cp932(t.warning)) << t.name;
        int bound = 0;
        for (IP_Object* f : t.formals) bound += IPA_Object_Info_Of(f)->lactual != nullptr;
        EXPECT_EQ(bound, t.bound) << t.name;
        EXPECT_EQ(open_summaries, 1) << t.name;
        IPA_End_Call_Map();
        for (IP_Object* f : t.formals) EXPECT_EQ(IPA_Object_Info_Of(f)->lactual, nullptr) << t.name;
    }
}

/* p is a non-array formal given the address of an element: it covers as
 * many elements as its own size spans, certainly only the whole ones. */
TEST_F(CallMapTest, NonArrayFormalCoversItsSizeOfTheActual)
{
    IP_Object* a = local("a", ATTR_SIGNED_INT_1, {{0, 99}});
    IP_Object* s = local("s", ATTR_SIGNED_INT_2, {{0, 99}});
    IP_Object* k = local("k", ATTR_SIGNED_INT_4);
    IP_Object* p = formal_var("p", ATTR_SIGNED_INT_4);
    IP_Object* q = formal_var("q", ATTR_SIGNED_INT_4);
    q->Key.Size = 3;
    struct Case {
        const char* name;
        IP_Object* array;
        IP_Object* formal;
        ILNode* actual;
        int kind;
        const char* expected;
    } cases[] = {
        {"4 bytes over char elements", a, p, element(a, {leaf(k)}), IPA_ACCESS_MOD, "     a(k:3+k)\n"},
        {"3 bytes over 2-byte elements", s, q, element(s, {leaf(k)}), IPA_ACCESS_MOD,
         "     s(k)..s(k:1+k)\n"},
        {"no element address", a, p, leaf(a), IPA_ACCESS_USE, "     a(<EMPTY>)..a(0:99)\n"},
        {"no access of the kind", a, p, element(a, {leaf(k)}), IPA_ACCESS_KILL, ""},
    };
    no_access.insert({p, IPA_ACCESS_KILL});
    for (const Case& t : cases) {
        params({t.formal});
        args({t.actual});
        EXPECT_EQ(print(IPA_Map_Callee_Rgnset(gemptyrgnset, &site, t.kind)), t.expected) << t.name;
    }
}

/* g[i] in the callee, i a formal bound to j + 1: g[j + 1]; a callee local
 * in a bound opens it. */
TEST_F(CallMapTest, GlobalArraysKeepTheirObjectWithBoundsMapped)
{
    IP_Object* g = global("g", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* i = formal_var("i", ATTR_SIGNED_INT_4);
    IP_Object* t = local("t", ATTR_SIGNED_INT_4);
    IP_Object* n = global("n", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    IP_Object* la = local("la", ATTR_SIGNED_INT_4, {{0, 9}});
    params({i});
    args({op(IL_ADD, leaf(j), k(1))});
    struct Case {
        const char* name;
        rgnwid* callee;
        const char* expected;
    } cases[] = {
        {"formal bound to j+1", box(g, {{id(i), id(i)}}), "     g(1+j)\n"},
        {"a callee local", box(g, {{id(t), id(t)}}), "     g(<EMPTY>)..g(0:9)\n"},
        {"a global in the bound", box(g, {{c(0), id(n)}}), "     g(0:n)\n"},
        {"twice the formal", box(g, {{times(c(2), id(i)), times(c(2), id(i))}}), "     g(2+2*j)\n"},
        {"one bound on a callee local", box(g, {{id(i), id(t)}}), "     g(<EMPTY>)..g(1+j:9)\n"},
    };
    for (const Case& x : cases) {
        EXPECT_EQ(print(IPA_Map_Callee_Rgnset(set({x.callee}), &site, IPA_ACCESS_MOD)), x.expected) << x.name;
    }
    /* the callee's own arrays stay behind */
    EXPECT_EQ(IPA_Map_Callee_Rgnset(set({box(la, {{c(0), c(3)}})}), &site, IPA_ACCESS_MOD), gemptyrgnset);
}

/* a caller array that certainly is the same storage as g gets g's region;
 * one that only may be gets the whole of itself */
TEST_F(CallMapTest, AliasesOfGlobals)
{
    IP_Object* g = global("g", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* h = global("h", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* m = global("m", ATTR_SIGNED_INT_4, {{0, 19}});
    definite_aliases[g] = {h};
    possible_aliases[g] = {m};
    params({});
    args({});
    rgnset* r = IPA_Map_Callee_Rgnset(set({box(g, {{c(2), c(3)}})}), &site, IPA_ACCESS_USE);
    EXPECT_EQ(print(IPA_Find_Rgnwid(r, g)), "     g(2:3)\n");
    EXPECT_EQ(print(IPA_Find_Rgnwid(r, h)), "     h(2:3)\n");
    EXPECT_EQ(print(IPA_Find_Rgnwid(r, m)), "     m(<EMPTY>)..m(0:19)\n");
}

/* Without an edge, with a callee that has no summary, with an analysed
 * callee whose summary is not made yet (no summary part: a callee in a
 * cycle with its caller), or when the data flow made no summaries, every
 * global array and every array passed may be touched anywhere. */
TEST_F(CallMapTest, CallsThatCannotBeReadAreCautious)
{
    IP_Object* g = global("g", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* n = global("n", ATTR_SIGNED_INT_4);
    IP_Object* a = local("a", ATTR_SIGNED_INT_4, {{0, 4}});
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    args({leaf(a), leaf(j)});
    for (int how = 0; how < 4; ++how) {
        const char* names[] = {"a library callee", "no edge", "no summary part yet", "no data flow run"};
        const char* name = names[how];
        site.edge = how == 1 ? nullptr : &edge;
        callee.type = how >= 2 ? OPT_PROC : LIB_PROC;
        summaries_made = how != 3;
        rgnset* r = IPA_Map_Callee_Rgnset(how == 2 ? nullptr : gemptyrgnset, &site, IPA_ACCESS_MOD);
        EXPECT_EQ(print(IPA_Find_Rgnwid(r, g)), "     g(<EMPTY>)..g(0:9)\n") << name;
        EXPECT_EQ(print(IPA_Find_Rgnwid(r, a)), "     a(<EMPTY>)..a(0:4)\n") << name;
        reflist* v = IPA_Map_Callee_Var_List(how == 2 ? nullptr : gemptyvarlist, &site);
        EXPECT_TRUE(ar_list_member(n, v->lhead)) << name;
        EXPECT_TRUE(ar_list_member(j, v->lhead)) << name;
        EXPECT_FALSE(ar_list_member(g, v->lhead)) << name;
        EXPECT_EQ(IPA_Map_Callee_Asgn_List(how == 2 ? nullptr : gemptyasgnlist, &site)->lhead, nullptr) << name;
    }
    callee.type = OPT_PROC;
    summaries_made = 1;
}

/* values at the callee's exit: a global's and a formal's, in the
 * caller's terms */
TEST_F(CallMapTest, AssignmentsAndModifiedVariables)
{
    IP_Object* n = global("n", ATTR_SIGNED_INT_4);
    IP_Object* i = formal_var("i", ATTR_SIGNED_INT_4);
    IP_Object* r = formal_var("r", ATTR_SIGNED_INT_4);
    IP_Object* t = local("t", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    IP_Object* w = local("w", ATTR_SIGNED_INT_4);
    params({i, r});
    args({leaf(j), leaf(w)});
    /* sorted by variable as every assignment list is */
    std::vector<asgn*> values = {ar_asgn_new(0, n, sum(id(i), c(1)), nullptr, nullptr),
                                 ar_asgn_new(0, i, times(c(2), id(n)), nullptr, nullptr),
                                 ar_asgn_new(0, r, id(t), nullptr, nullptr)};
    reflist* list = gemptyasgnlist;
    ar_hold(list);
    for (asgn* a : values) ar_asgnlist_put(&list, a);
    reflist* mapped = IPA_Map_Callee_Asgn_List(list, &site);
    ASSERT_NE(IPA_Find_Asgn(mapped, n), nullptr);
    EXPECT_EQ(ar_captured([&] { ar_exp_print_infix(IPA_Find_Asgn(mapped, n)->lvalue); }), "1+j");
    ASSERT_NE(IPA_Find_Asgn(mapped, j), nullptr);
    EXPECT_EQ(ar_captured([&] { ar_exp_print_infix(IPA_Find_Asgn(mapped, j)->lvalue); }), "2*n");
    EXPECT_EQ(IPA_Find_Asgn(mapped, w), nullptr) << "r's value is a callee local";
    EXPECT_EQ(IPA_Find_Asgn(mapped, i), nullptr) << "formals stay behind";

    reflist* mods = ar_varlist_new();
    mrlput(mods, n);
    mrlput(mods, i);
    reflist* vars = IPA_Map_Callee_Var_List(mods, &site);
    EXPECT_TRUE(ar_list_member(n, vars->lhead));
    EXPECT_TRUE(ar_list_member(j, vars->lhead));
    EXPECT_FALSE(ar_list_member(w, vars->lhead)) << "r is not modified";
    EXPECT_FALSE(ar_list_member(i, vars->lhead));
    EXPECT_DEATH(IPA_Find_Asgn(nullptr, n), "iasgn_list == NULL");
    EXPECT_DEATH(IPA_Find_Rgnwid(nullptr, n), "irgnset == NULL");
}

/* A formal given only its value on entry (every C scalar argument): the
 * callee's region in terms of it becomes the caller's region in terms of
 * the actual's linear value, so a loop of calls fill(j) sees band j of g.
 * A formal the callee assigns, one that may reach other storage, or an
 * actual passed by reference keeps the whole of g possible. */
TEST_F(CallMapTest, ValueFormalTakesTheActualsValueAtTheCall)
{
    constexpr uint32_t BY_REFERENCE = 1u << 0;
    IP_Object* g = global("g", ATTR_SIGNED_INT_4, {{0, 1023}});
    IP_Object* kf = local("k", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    params({kf});
    IPD_Actual& a = actuals.emplace_back();
    site_info.Arguments = &a;
    const char* whole = "     g(<EMPTY>)..g(0:1023)\n";
    struct Case {
        const char* name;
        ILNode* actual;
        bool assigned;
        uint32_t actual_flags;
        uint32_t formal_flags;
        const char* expected;
    } cases[] = {
        {"the caller's j", leaf(j), false, 0, 0, "     g(16*j:15+16*j)\n"},
        {"j + 1", op(IL_ADD, leaf(j), k(1)), false, 0, 0, "     g(16+16*j:31+16*j)\n"},
        {"a constant", k(3), false, 0, 0, "     g(48:63)\n"},
        {"the callee assigns k", leaf(j), true, 0, 0, whole},
        {"passed by reference", leaf(j), false, BY_REFERENCE, 0, whole},
        {"k points elsewhere", leaf(j), false, 0, IPO_IsPointer, whole},
        {"k's address is taken", leaf(j), false, 0, IPO_IsTarget, whole},
    };
    for (const Case& x : cases) {
        no_access.clear();
        if (!x.assigned) no_access.insert({kf, 3});
        a.Flags = x.actual_flags;
        a.IP_IL_Tree = x.actual;
        kf->Flags = x.formal_flags;
        rgnwid* band = box(g, {{times(c(16), id(kf)), sum(times(c(16), id(kf)), c(15))}});
        EXPECT_EQ(print(IPA_Map_Callee_Rgnset(set({band}), &site, IPA_ACCESS_MOD)), x.expected) << x.name;
        EXPECT_EQ(IPA_Object_Info_Of(kf)->lactual, nullptr) << x.name;
    }
    /* the value binding names no caller storage: the formal's own effects
     * and assignments are not the actual's */
    no_access.clear();
    no_access.insert({kf, 3});
    a.Flags = 0;
    a.IP_IL_Tree = leaf(j);
    kf->Flags = 0;
    reflist* list = gemptyasgnlist;
    ar_hold(list);
    ar_asgnlist_put(&list, ar_asgn_new(0, kf, c(7), nullptr, nullptr));
    EXPECT_EQ(IPA_Find_Asgn(IPA_Map_Callee_Asgn_List(list, &site), j), nullptr);
}

TEST_F(CallMapTest, ObjectClassification)
{
    IP_Object* g = global("g", ATTR_SIGNED_INT_4);
    IP_Object* f = formal_var("f", ATTR_SIGNED_INT_4);
    IP_Object* l = local("l", ATTR_SIGNED_INT_4);
    IP_Object* bad = var("bad", IPD_SCOPE_FILE, IPD_LOC_STACK, ATTR_SIGNED_INT_4);
    IP_Object* none = var("none", IPD_SCOPE_UNKNOWN, IPD_LOC_STATIC, ATTR_SIGNED_INT_4);
    IP_Object* bare = var("bare", IPD_SCOPE_PROGRAM, IPD_LOC_STATIC, ATTR_SIGNED_INT_4, {}, false);
    EXPECT_TRUE(IPA_Is_Global_Object(g));
    EXPECT_FALSE(IPA_Is_Global_Object(f));
    EXPECT_TRUE(IPA_Is_Ref_Param(f));
    EXPECT_FALSE(IPA_Is_Ref_Param(l));
    EXPECT_FALSE(IPA_Is_Ref_Param(g));
    EXPECT_DEATH(IPA_Is_Global_Object(bad), ::testing::HasSubstr(cp932("IPD_ObjectLocationがおかしい")));
    EXPECT_DEATH(IPA_Is_Global_Object(none), ::testing::HasSubstr(cp932("IPD_ObjectScopeがおかしい")));
    EXPECT_DEATH(IPA_Is_Ref_Param(bare), ::testing::HasSubstr(cp932("IPA_Object_Infoが無い")));
}

} // namespace

namespace {

/* The formal's region after its origin is taken off and the actual's
 * offsets put on, matched dimension for dimension where extents agree,
 * laid out linearly over a one-dimensional actual, else the whole actual. */
TEST_F(CallMapTest, FormalArrayRegionsOnTheActualArray)
{
    IP_Object* a2 = local("a2", ATTR_SIGNED_INT_4, {{0, 4}, {0, 9}});
    IP_Object* x = local("x", ATTR_SIGNED_INT_4, {{0, 4}, {0, 9}});
    IP_Object* b3 = local("b3", ATTR_SIGNED_INT_4, {{0, 3}, {0, 4}, {0, 9}});
    IP_Object* v = local("v", ATTR_SIGNED_INT_4, {{0, 49}});
    IP_Object* sh = local("sh", ATTR_SIGNED_INT_2, {{0, 9}});
    IP_Object* a3 = local("a3", ATTR_SIGNED_INT_4, {{0, 4}, {0, 7}});
    IP_Object* i = local("i", ATTR_SIGNED_INT_4);
    IP_Object* f1 = formal_var("f1", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* f2 = formal_var("f2", ATTR_SIGNED_INT_4, {{1, 5}, {1, 10}});
    IP_Object* fo = formal_var("fo", ATTR_SIGNED_INT_4, {{0, -1}, {0, 9}});
    IP_Object* fl = formal_var("fl", ATTR_SIGNED_INT_4, {{0, 1}, {0, 9}});
    struct Case {
        const char* name;
        rgnwid* callee;
        IP_Object* actual;
        ILNode* arg;
        const char* expected;
    } cases[] = {
        {"a row inside the innermost dimension", box(f1, {{c(0), c(9)}}), a2, element(a2, {leaf(i), k(0)}),
         "     a2(i, 0:9)\n"},
        {"a row past the innermost dimension", box(f1, {{c(0), c(9)}}), a3, element(a3, {leaf(i), k(0)}),
         "     a3(<EMPTY>, <EMPTY>)..a3(0:4, 0:7)\n"},
        {"the same shape from origin 1", box(f2, {{c(2), c(3)}, {c(4), c(5)}}), x, leaf(x), "     x(1:2, 3:4)\n"},
        {"an open outer dimension over three", box(fo, {{c(1), c(2)}, {c(0), c(9)}}), b3, element(b3, {k(2), k(0), k(0)}),
         "     b3(2, 1:2, 0:9)\n"},
        {"two rows laid out", box(fl, {{c(0), c(1)}, {c(0), c(9)}}), v, leaf(v), "     v(0:19)\n"},
        {"two short rows laid out", box(fl, {{c(0), c(1)}, {c(2), c(3)}}), v, leaf(v), "     v(2:3)..v(2:13)\n"},
        {"laid out from an offset", box(fl, {{c(0), c(1)}, {c(0), c(9)}}), v, element(v, {k(5)}), "     v(5:24)\n"},
        {"element sizes differ", box(f1, {{c(0), c(3)}}), sh, leaf(sh), "     sh(<EMPTY>)..sh(0:9)\n"},
        {"a pointer-sized element", box(f1, {{c(3), c(3)}}), v, element(v, {leaf(i)}), "     v(3+i)\n"},
    };
    for (const Case& t : cases) {
        params({static_cast<IP_Object*>(t.callee->lvarray)});
        args({t.arg});
        EXPECT_EQ(print(IPA_Map_Callee_Rgnset(set({t.callee}), &site, IPA_ACCESS_MOD)), t.expected) << t.name;
    }
    /* the extents that agree from the inside out */
    struct Shape {
        const char* name;
        IP_Object* actual;
        IP_Object* formal;
        ILNode* arg;
        int matched, formal_matched, trailing;
    } shapes[] = {
        {"formal f1 on a2[i][0]", a2, f1, element(a2, {leaf(i), k(0)}), 1, 1, 1},
        {"the same shape", x, f2, leaf(x), 2, 2, 2},
        {"an open outer dimension", b3, fo, element(b3, {k(2), k(0), k(0)}), 1, 2, 2},
        {"inner extents differ", a3, fl, leaf(a3), 0, 0, 2},
    };
    for (const Shape& s : shapes) {
        IPA_Shape_Setup(s.actual, s.formal, s.arg);
        EXPECT_EQ(IPA_CallMapCtx.shape.matched, s.matched) << s.name;
        EXPECT_EQ(IPA_CallMapCtx.shape.formal_matched, s.formal_matched) << s.name;
        EXPECT_EQ(IPA_CallMapCtx.shape.trailing_origin, s.trailing) << s.name;
        IPA_Shape_Release();
    }
}

TEST_F(CallMapTest, ContiguousBoxes)
{
    /* ranges and dimensions innermost first */
    auto ranges = [](std::initializer_list<std::pair<int, int>> rs) {
        ar_listdesc d;
        for (auto [lo, hi] : rs) ar_list_append(d, ar_rlu_new(0x10, ar_exp_newcnst(lo), ar_exp_newcnst(hi)));
        return d.lhead;
    };
    ar_cell* dims = ranges({{0, 9}, {0, 4}, {0, 3}});
    struct Case {
        const char* name;
        ar_cell* box;
        bool contiguous;
    } cases[] = {
        {"whole rows", ranges({{0, 9}, {1, 3}}), true},
        /* only whole inner dimensions count, also under a point */
        {"a part of one row", ranges({{2, 5}, {3, 3}}), false},
        {"parts of two rows", ranges({{2, 5}, {1, 2}}), false},
        {"a point, then a whole dimension", ranges({{4, 4}, {0, 4}}), false},
        {"points, then a range outermost", ranges({{4, 4}, {2, 2}, {0, 1}}), false},
        {"whole planes, then a range", ranges({{0, 9}, {0, 4}, {1, 2}}), true},
        {"one point", ranges({{7, 7}}), true},
    };
    for (const Case& t : cases) EXPECT_EQ(IPA_Rlulist_Contiguous(t.box, dims), t.contiguous) << t.name;
}

} // namespace

namespace {

/* A global's region held as constraints keeps what the caller can name:
 * a global stays, a formal bound to a linear expression is replaced by it,
 * one bound to any other loses its constraints. */
TEST_F(CallMapTest, InequalityFormOfAGlobal)
{
    InequalityRegions ineq;
    IP_Object* g = global("g", ATTR_SIGNED_INT_4, {{0, 9}});
    IP_Object* n = global("n", ATTR_SIGNED_INT_4);
    IP_Object* i = formal_var("i", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    params({i});
    auto named = [](ArrayRegion* s, void* v) {
        int count = 0;
        for (ArrayRegion* x = s; x; x = x->Next)
            for (int32_t k = 1; k <= x->Nvars; ++k)
                if (x->Vars[k]->Kind == RV_OBJECT && x->Vars[k]->Value == reinterpret_cast<intptr_t>(v))
                    for (Region_Constraint* c : {x->EQ, x->GE})
                        for (; c; c = c->Next) count += c->Coef[k] != 0;
        return count;
    };
    struct Case {
        const char* name;
        ILNode* actual;
        uint16_t flags;
        int on_j;
    } cases[] = {
        {"j + 1", op(IL_ADD, leaf(j), k(1)), 0x414, 1},
        {"j * j", op(IL_MUL, leaf(j), leaf(j)), 0x410, 0},
    };
    for (const Case& c : cases) {
        args({c.actual});
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0x10, id(i), id(n)));
        gdimrlulist = IPA_Object_Info_Of(g)->ldimrlus;
        rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
        gdimrlulist = gunkrlulist;
        rgnset* mapped = IPA_Map_Callee_Rgnset(set({ar_rgnwid_new(e->wflags, g, e)}), &site, IPA_ACCESS_USE);
        rgnwid* w = IPA_Find_Rgnwid(mapped, g);
        ASSERT_NE(w, nullptr) << c.name;
        ASSERT_TRUE(w->lrgnexp->wflags & RGNEXP_INEQ) << c.name;
        EXPECT_EQ(w->lrgnexp->wflags, c.flags) << c.name;
        auto* system = static_cast<ArrayRegion*>(w->lrgnexp->lconstraints);
        EXPECT_EQ(named(system, n), 1) << c.name;
        EXPECT_EQ(named(system, i), 0) << c.name;
        EXPECT_EQ(named(system, j), c.on_j) << c.name;
    }
}

} // namespace

namespace {

/* A formal's region held as constraints goes onto an actual of the same
 * shape moved by the difference of their origins; a reshaping gives the
 * whole actual. */
TEST_F(CallMapTest, InequalityFormOfAFormalArray)
{
    InequalityRegions ineq;
    IP_Object* x = local("x", ATTR_SIGNED_INT_4, {{0, 4}, {0, 9}});
    IP_Object* v = local("v", ATTR_SIGNED_INT_4, {{0, 49}});
    IP_Object* f = formal_var("f", ATTR_SIGNED_INT_4, {{1, 5}, {1, 10}});
    /* f(2:3, 4:5) */
    ar_listdesc r;
    ar_list_append(r, ar_rlu_new(0x10, c(2), c(3)));
    ar_list_append(r, ar_rlu_new(0x10, c(4), c(5)));
    gdimrlulist = IPA_Object_Info_Of(f)->ldimrlus;
    rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
    gdimrlulist = gunkrlulist;
    rgnwid* member = ar_rgnwid_new(e->wflags, f, e);
    /* the elements (i, j) of 0..49 x 0..9 a system holds (j 0 for one
     * dimension) */
    auto points = [](ArrayRegion* s, int dims = 2, IP_Object* fixed = nullptr, int value = 0) {
        /* a fixed object's variable pinned to its value */
        return ar_held_points(s, dims, 49, 9, [fixed, value](ArrayRegion* q) {
            for (int32_t k = 1; k <= q->Nvars; ++k)
                if (fixed && q->Vars[k]->Kind == RV_OBJECT && q->Vars[k]->Value == reinterpret_cast<intptr_t>(fixed)) {
                    Region_Constraint* at = New_Constraint(q->Nvars);
                    at->Coef[0] = -value;
                    at->Coef[k] = 1;
                    Add_Region_Constraint(q, true, at);
                }
        });
    };
    params({f});
    args({leaf(x)});
    rgnwid* on_x = IPA_Find_Rgnwid(IPA_Map_Callee_Rgnset(set({member}), &site, IPA_ACCESS_MOD), x);
    ASSERT_NE(on_x, nullptr);
    ASSERT_TRUE(on_x->lrgnexp->wflags & RGNEXP_INEQ);
    EXPECT_EQ(on_x->lrgnexp->wflags, 0x414);
    EXPECT_EQ(points(static_cast<ArrayRegion*>(on_x->lrgnexp->lconstraints)),
              (std::set<std::pair<int, int>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
    /* other shapes: the same elements counted from the first, row by row */
    IP_Object* y = local("y", ATTR_SIGNED_INT_4, {{0, 4}, {0, 7}});
    IP_Object* z = local("z", ATTR_SIGNED_INT_4, {{0, 9}, {0, 9}});
    IP_Object* k3 = local("k", ATTR_SIGNED_INT_4, {});
    struct Case {
        const char* name;
        IP_Object* actual;
        ILNode* argument;
        int dims;
        std::set<std::pair<int, int>> held;
    } cases[] = {
        {"a vector", v, leaf(v), 1, {{13, 0}, {14, 0}, {23, 0}, {24, 0}}},
        {"rows of eight", y, leaf(y), 2, {{1, 5}, {1, 6}, {2, 7}, {3, 0}}},
        /* k is 3 where the points are taken */
        {"from the vector's element k", v, element(v, {leaf(k3)}), 1, {{16, 0}, {17, 0}, {26, 0}, {27, 0}}},
        {"from z's row k, column k", z, element(z, {leaf(k3), leaf(k3)}), 2, {{4, 6}, {4, 7}, {5, 6}, {5, 7}}},
    };
    for (const Case& k : cases) {
        args({k.argument});
        rgnwid* on = IPA_Find_Rgnwid(IPA_Map_Callee_Rgnset(set({member}), &site, IPA_ACCESS_MOD), k.actual);
        ASSERT_NE(on, nullptr) << k.name;
        ASSERT_TRUE(on->lrgnexp->wflags & RGNEXP_INEQ) << k.name;
        EXPECT_EQ(on->lrgnexp->wflags, 0x414) << k.name;
        EXPECT_EQ(points(static_cast<ArrayRegion*>(on->lrgnexp->lconstraints), k.dims, k3, 3), k.held) << k.name;
    }
}

} // namespace

namespace {

/* The callee's variables of a system at a call: a linear value the caller
 * gives is put in its place, the caller's own name for it keeps it, and
 * any other answer (none, not linear, a multiple of the variable itself)
 * leaves it to be widened. */
TEST_F(CallMapTest, SystemVariablesInTheCallersTerms)
{
    InequalityRegions ineq;
    IP_Object* a = global("a", ATTR_SIGNED_INT_4, {{0, 49}});
    IP_Object* n = global("n", ATTR_SIGNED_INT_4);
    IP_Object* i = formal_var("i", ATTR_SIGNED_INT_4);
    IP_Object* p = formal_var("p", ATTR_SIGNED_INT_4);
    IP_Object* r = formal_var("r", ATTR_SIGNED_INT_4);
    IP_Object* j = local("j", ATTR_SIGNED_INT_4);
    IP_Object* k3 = local("k", ATTR_SIGNED_INT_4);
    params({i, p, r});
    /* i = k + 1, p = k * k, r = 2 * r (a call of the procedure by itself) */
    args({op(IL_ADD, leaf(k3), k(1)), op(IL_MUL, leaf(k3), leaf(k3)), op(IL_MUL, k(2), leaf(r))});
    /* a[i : n + p + r + j] */
    auto callee_region = [&] {
        ar_listdesc d;
        ar_list_append(d, ar_rlu_new(0x10, id(i), sum(sum(id(n), id(p)), sum(id(r), id(j)))));
        gdimrlulist = IPA_Object_Info_Of(a)->ldimrlus;
        ArrayRegion* s = IPA_Rgn_To_Record(ar_rgn_new(0x14, d, d.lhead));
        gdimrlulist = gunkrlulist;
        return s;
    };
    ArrayRegion* s = callee_region();

    IPA_Begin_Call_Map(&site);
    for (ArrayRegion* sentinel : {AR_EMPTY, AR_UNKNOWN}) {
        reflist* v = nullptr;
        EXPECT_EQ(IPA_Map_System_Vars(sentinel, v), sentinel);
        EXPECT_EQ(v, gemptyvarlist);
    }
    reflist* v = nullptr;
    ArrayRegion* t = IPA_Map_System_Vars(s, v);
    IPA_End_Call_Map();
    ASSERT_FALSE(AR_Is_Sentinel(t));
    /* the record: i after the call (marked) is k + 1 */
    std::set<void*> assigned;
    for (int32_t c = 1; c <= t->Nvars; ++c)
        if (t->Vars[c]->Kind == RV_OBJECT && t->Vars[c]->Extra) assigned.insert(reinterpret_cast<void*>(t->Vars[c]->Value));
    EXPECT_EQ(assigned, (std::set<void*>{i}));
    ASSERT_NE(t->EQ, nullptr);
    EXPECT_EQ(t->EQ->Next, nullptr) << "one equality";
    EXPECT_EQ(t->GE, nullptr);
    EXPECT_FALSE(t->Approximate);
    std::vector<void*> widened;
    for (ar_cell* c = v->lhead; c; c = c->next) widened.push_back(c->elem);
    EXPECT_EQ(widened, (std::vector<void*>{p, r, j})) << "in the order met, n kept";
    Free_Region_List(t);
    ar_reflist_del0ref(v);

    /* the whole mapping: a[k + 1 : 49], n's bound gone with p, r and j */
    args({op(IL_ADD, leaf(k3), k(1)), op(IL_MUL, leaf(k3), leaf(k3)), op(IL_MUL, k(2), leaf(r))});
    rgnexp* e = IPA_System_To_Rgnexp(s);
    rgnset* mapped = IPA_Map_Callee_Rgnset(set({ar_rgnwid_new(e->wflags, a, e)}), &site, IPA_ACCESS_USE);
    rgnwid* w = IPA_Find_Rgnwid(mapped, a);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->lrgnexp->wflags & RGNEXP_INEQ);
    EXPECT_EQ(w->lrgnexp->wflags, 0x410);
    auto* system = static_cast<ArrayRegion*>(w->lrgnexp->lconstraints);
    std::set<std::pair<int, int>> from_four;
    for (int x = 4; x <= 49; ++x) from_four.insert({x, 0});
    EXPECT_EQ(ar_held_points(system, 1, 49, 0, [k3](ArrayRegion* q) {
                  for (int32_t c = 1; c <= q->Nvars; ++c)
                      if (q->Vars[c]->Kind == RV_OBJECT && q->Vars[c]->Value == reinterpret_cast<intptr_t>(k3)) {
                          Region_Constraint* at = New_Constraint(q->Nvars);
                          at->Coef[0] = -3;
                          at->Coef[c] = 1;
                          Add_Region_Constraint(q, true, at);
                      }
              }),
              from_four);
    for (ArrayRegion* x = system; x; x = x->Next)
        for (int32_t c = 1; c <= x->Nvars; ++c)
            EXPECT_EQ(x->Vars[c]->Extra, 0) << "the marks of the mapping are cleared";
    for (int32_t c = 1; c <= s->Nvars; ++c) EXPECT_EQ(s->Vars[c]->Extra, 0) << "the callee's system is left unmarked";

    /* the global's own name keeps its bound: a[k + 1 : n] */
    ar_listdesc d;
    ar_list_append(d, ar_rlu_new(0x10, id(i), id(n)));
    gdimrlulist = IPA_Object_Info_Of(a)->ldimrlus;
    rgnexp* kept = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, d, d.lhead)));
    gdimrlulist = gunkrlulist;
    args({op(IL_ADD, leaf(k3), k(1)), op(IL_MUL, leaf(k3), leaf(k3)), op(IL_MUL, k(2), leaf(r))});
    rgnwid* on = IPA_Find_Rgnwid(IPA_Map_Callee_Rgnset(set({ar_rgnwid_new(kept->wflags, a, kept)}), &site, IPA_ACCESS_USE), a);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->lrgnexp->wflags, 0x414);
    std::set<std::pair<int, int>> four_to_nine;
    for (int x = 4; x <= 9; ++x) four_to_nine.insert({x, 0});
    EXPECT_EQ(ar_held_points(static_cast<ArrayRegion*>(on->lrgnexp->lconstraints), 1, 49, 0,
                             [k3, n](ArrayRegion* q) {
                                 for (int32_t c = 1; c <= q->Nvars; ++c) {
                                     const intptr_t o = q->Vars[c]->Value;
                                     if (q->Vars[c]->Kind != RV_OBJECT) continue;
                                     if (o != reinterpret_cast<intptr_t>(k3) && o != reinterpret_cast<intptr_t>(n)) continue;
                                     Region_Constraint* at = New_Constraint(q->Nvars);
                                     at->Coef[0] = o == reinterpret_cast<intptr_t>(k3) ? -3 : -9;
                                     at->Coef[c] = 1;
                                     Add_Region_Constraint(q, true, at);
                                 }
                             }),
              four_to_nine);
}

} // namespace

namespace {

/* A formal array's region held as constraints over a bound the caller
 * cannot name (a callee local) goes onto the actual without that bound:
 * the formal's declared bound stands in, and the region is no longer
 * exact. */
TEST_F(CallMapTest, FormalArrayRegionOverACalleeLocal)
{
    InequalityRegions ineq;
    IP_Object* v = local("v", ATTR_SIGNED_INT_4, {{0, 49}});
    IP_Object* f = formal_var("f", ATTR_SIGNED_INT_4, {{1, 5}, {1, 10}});
    IP_Object* m = local("m", ATTR_SIGNED_INT_4);
    /* f(2:m, 4:5) */
    ar_listdesc r;
    ar_list_append(r, ar_rlu_new(0x10, c(2), id(m)));
    ar_list_append(r, ar_rlu_new(0x10, c(4), c(5)));
    gdimrlulist = IPA_Object_Info_Of(f)->ldimrlus;
    rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
    gdimrlulist = gunkrlulist;
    params({f});
    args({leaf(v)});
    rgnwid* on = IPA_Find_Rgnwid(IPA_Map_Callee_Rgnset(set({ar_rgnwid_new(e->wflags, f, e)}), &site, IPA_ACCESS_MOD), v);
    ASSERT_NE(on, nullptr);
    ASSERT_TRUE(on->lrgnexp->wflags & RGNEXP_INEQ);
    EXPECT_EQ(on->lrgnexp->wflags, 0x410);
    auto* system = static_cast<ArrayRegion*>(on->lrgnexp->lconstraints);
    for (ArrayRegion* x = system; x; x = x->Next)
        for (int32_t k = 1; k <= x->Nvars; ++k) {
            if (x->Vars[k]->Kind != RV_OBJECT || x->Vars[k]->Value != reinterpret_cast<intptr_t>(m)) continue;
            for (Region_Constraint* q : {x->EQ, x->GE})
                for (; q; q = q->Next) EXPECT_EQ(q->Coef[k], 0) << "a constraint on the callee's m is left";
        }
    EXPECT_EQ(ar_held_points(system, 1, 49, 0, [](ArrayRegion*) {}),
              (std::set<std::pair<int, int>>{{13, 0}, {14, 0}, {23, 0}, {24, 0}, {33, 0}, {34, 0}, {43, 0}, {44, 0}}));
    EXPECT_EQ(e->wflags, 0x414) << "the callee's member stays as it was";
}

} // namespace
