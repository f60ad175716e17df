// What a call does to a global of its caller in the code-generation pass:
// nothing or a use only when the callee and everything it calls are bodies
// summarized by name; the cautious definition and use otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/function_record.h"
#include "IP_DFLOW/ipd_address.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

/* M calls f, f calls h; G and K are globals of M. */
struct IpdCallEffect : DflowFixture {
    MemSection* section = nullptr;
    ILNode* the_call = nullptr;
    CG_Node* caller = nullptr;
    CG_Node* f = nullptr;
    CG_Node* h = nullptr;
    IP_Object ip_g{}, ip_k{};
    FunctionRecord record_f{}, record_q{};
    int32_t saved_pass = 0;
    int32_t saved[5] = {};
    /* f(G, L) with both passed by reference, defined and used */
    bool by_reference = false;
    ILNode* args[2] = {};

    void global(IP_Object& ip, const char* name, char c)
    {
        ip.Key.Scope = IPD_SCOPE_PROGRAM;
        ip.Key.NameClass = IPD_NAME_ID;
        ip.Key.Name = reinterpret_cast<uintptr_t>(name);
        named_obj(c)->IP_Object = &ip;
    }
    IPD_LS* summary_of(CG_Node* n)
    {
        DflowInfo* d = IPD_Dflow_Info(n);
        auto* ls = static_cast<IPD_LS*>(AllocSectionMemZero(section, sizeof(IPD_LS)));
        ls->VIMod = IPD_New_List(section);
        ls->VIUse = IPD_New_List(section);
        d->LocalSummary = ls;
        d->MemForLS = section;
        d->SummaryFlags |= IPD_HAS_LS;
        d->LS_OpenCount = 1;
        n->type = OPT_PROC;
        return ls;
    }
    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&section, "call_effect_test");
        FW_Initialize();
        saved[0] = opt_back_ipo_available, saved[1] = opt_ip_dflow_exec, saved[2] = opt_dflow_interproc_info;
        saved[3] = opt_ip_dflow_ref_analysis, saved[4] = Dflow_IsMilLevel;
        saved_pass = IPD_Current_Pass;
        func.Symbol = symbol('M', KIND_FUNCTION);
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, var('a'), id('G')));
        statement_tree('A', binary(IL_ASSIGN, var('b'), id('K')));
        the_call = call('f');
        record_f.Symbol = symbol('f', KIND_FUNCTION);
        record_q.Symbol = symbol('q', KIND_FUNCTION);
        symbol('f', KIND_FUNCTION)->Func = &record_f;
        if (by_reference) {
            ILNode* list = IL_NewNode(IL_ARG_LIST);
            statement_tree('A', binary(IL_ASSIGN, id('L'), var('c')));
            symbol('L')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
            int i = 0;
            for (char c : {'G', 'L'}) {
                ILNode* a = args[i++] = IL_NewNode(IL_ARG);
                ILNode* x = id(c);
                IL_SetOp(a, 1, x);
                IL_SetParent(x, a);
                IL_SetWord32(a, 3, 1 | 2 | 4);
                IL_ListAppend(list, a);
            }
            IL_SetOp(the_call, 1, list);
            IL_SetParent(list, the_call);
        }
        statement_tree('A', the_call);
        analyse();
        /* the code-generation pass of an interprocedural run, from here */
        opt_back_ipo_available = opt_ip_dflow_exec = opt_dflow_interproc_info = 1;
        opt_ip_dflow_ref_analysis = 2;
        IPD_Current_Pass = IPD_PASS_PPT;
        Dflow_IsMilLevel = 1;
        caller = FW_CreateCGNode(nullptr, "M", nullptr);
        f = FW_CreateCGNode(nullptr, "f", nullptr);
        h = FW_CreateCGNode(nullptr, "h", nullptr);
        CGEdge* edge = FW_AddEdge(caller, f);
        CGCallSite* site = FW_CreateCallSite(the_call, edge, 1);
        FW_LinkCallSite(site, edge);
        /* made with its call, the site is in the hash already: entering it
         * again would chain it to itself */
        site->Mil = the_call;
        CGEdge* inner = FW_AddEdge(f, h);
        FW_LinkCallSite(FW_CreateCallSite(nullptr, inner, 1), inner);
        for (CG_Node* n : {caller, f, h}) IPD_Setup_CG_Info_Of_Node(n);
        caller->type = OPT_PROC;
        IPD_Current_Proc = caller;
        global(ip_g, "G", 'G');
        global(ip_k, "K", 'K');
        IPD_Forget_Callee_Reach();
    }
    void TearDown() override
    {
        named_obj('G')->IP_Object = named_obj('K')->IP_Object = nullptr;
        IPD_Forget_Callee_Reach();
        IPD_Current_Pass = saved_pass;
        IPD_Current_Proc = nullptr;
        opt_back_ipo_available = saved[0], opt_ip_dflow_exec = saved[1], opt_dflow_interproc_info = saved[2];
        opt_ip_dflow_ref_analysis = saved[3], Dflow_IsMilLevel = saved[4];
        FW_TermCommonSection();
        FW_Finalize();
        DeleteMemSection(section);
        DflowFixture::TearDown();
    }
    /* each case of a table starts from a fixture of its own */
    void restart()
    {
        TearDown();
        named.clear();
        symbols.clear();
        ip_g = ip_k = IP_Object{};
        record_f = record_q = FunctionRecord{};
        SetUp();
    }
    void IPD_Current_Proc_is(CG_Node* n)
    {
        n->type = OPT_PROC;
        IPD_Current_Proc = n;
    }
    static void add(IPD_List* l, IP_Object* o) { IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o)); }
    static IPD_LS* local(CG_Node* n) { return IPD_Dflow_Info(n)->LocalSummary; }
    static void reaches_unnamed(CG_Node* n) { IPD_Dflow_Info(n)->ProcFlags |= IPD_PROC_REACHES_MEMORY_UNNAMED; }
    /* a global summary for n, its lists left to the case */
    IPD_GS* global_summary_of(CG_Node* n)
    {
        auto* gs = static_cast<IPD_GS*>(AllocSectionMemZero(section, sizeof(IPD_GS)));
        DflowInfo* d = IPD_Dflow_Info(n);
        d->GlobalSummary = gs;
        d->SummaryFlags |= IPD_HAS_GS;
        d->GS_OpenCount = 1;
        return gs;
    }
    std::string effects()
    {
        static const char* kinds[] = {"-", "D", "U", "DU"};
        IPD_Forget_Callee_Reach();
        const int g = IPD_Call_Effect_On_Object(the_call, named_obj('G'));
        const int k = IPD_Call_Effect_On_Object(the_call, named_obj('K'));
        return std::string("G:") + kinds[g & 3] + (g & IPD_CALL_KILLS ? "k" : "") + " K:" + kinds[k & 3] +
               (k & IPD_CALL_KILLS ? "k" : "");
    }
};

} // namespace

TEST_F(IpdCallEffect, OnlyAReachKnownByNameNarrowsTheCall)
{
    IPD_LS* lf = summary_of(f);
    IPD_LS* lh = summary_of(h);
    add(lf->VIMod, &ip_g);
    add(lf->VIUse, &ip_g);
    EXPECT_EQ(effects(), "G:DU K:-") << "f changes G, and nothing in reach names K";
    add(lh->VIUse, &ip_k);
    EXPECT_EQ(effects(), "G:DU K:U") << "h, called by f, reads K";
    add(lh->VIMod, &ip_k);
    EXPECT_EQ(effects(), "G:DU K:DU") << "h changes K";
}

TEST_F(IpdCallEffect, AnythingUnknownInTheReachIsCautious)
{
    struct Case {
        const char* name;
        void (*spoil)(IpdCallEffect&);
    };
    const Case cases[] = {
        {"the call names another procedure than its site's",
         [](IpdCallEffect& t) { t.symbol('f', KIND_FUNCTION)->Func = &t.record_q; }},
        {"h is a library procedure", [](IpdCallEffect& t) { t.h->type = LIB_PROC; }},
        {"h is called through a pointer", [](IpdCallEffect& t) { t.h->type = DUMMY_PROC; }},
        {"h reaches memory through a pointer",
         [](IpdCallEffect& t) { reaches_unnamed(t.h); }},
        {"h has no summary", [](IpdCallEffect& t) { IPD_Dflow_Info(t.h)->SummaryFlags &= ~IPD_HAS_LS; }},
        {"K is volatile", [](IpdCallEffect& t) { t.symbol('K')->TypeInfo |= TI_IS_VOLATILE_QUALIFIED; }},
        {"K is a static of a unit the record does not know, h uses pointers",
         [](IpdCallEffect& t) {
             t.ip_k.Key.Scope = IPD_SCOPE_FILE;
             reaches_unnamed(t.h);
         }},
        {"the data flow is at the low level", [](IpdCallEffect&) { Dflow_IsMilLevel = 0; }},
        {"no reference results", [](IpdCallEffect&) { opt_ip_dflow_ref_analysis = 0; }},
    };
    for (const Case& c : cases) {
        restart();
        summary_of(f);
        summary_of(h);
        ASSERT_EQ(effects(), "G:- K:-") << c.name;
        c.spoil(*this);
        const std::string e = effects();
        EXPECT_EQ(e.substr(e.find("K:")), "K:DU") << c.name;
    }
}

// A static of the caller's unit, or a variable of the caller, is touched by
// a reach that names it in the same storage, or by one that uses pointers
// when the program may take its address.
TEST_F(IpdCallEffect, StaticsAndLocalsAreTouchedByNameOrThroughTheirAddress)
{
    struct Case {
        const char* name;
        int32_t scope;
        void (*arrange)(IpdCallEffect&, IP_Object& named);
        const char* k;
    };
    static CIF_INFO unit, other;
    const Case cases[] = {
        {"a static no body names", IPD_SCOPE_FILE, [](IpdCallEffect&, IP_Object&) {}, "K:-"},
        {"a static no body names, h uses pointers, its address never taken", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object&) { reaches_unnamed(t.h); }, "K:-"},
        {"h uses pointers and the static's address is taken", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object&) {
             reaches_unnamed(t.h);
             IPD_Note_Address_Taken(&t.ip_k);
         },
         "K:DU"},
        {"h uses pointers and an address in the unit has no record", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object&) {
             reaches_unnamed(t.h);
             IPD_Note_Unit_Addresses_Unknown(&unit);
         },
         "K:DU"},
        {"h uses pointers and a body of the unit was not summarized", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object&) {
             reaches_unnamed(t.h);
             t.h->cif = &unit;
             unit.first_cg_node = t.h;
             IPD_Dflow_Info(t.h)->SummaryFlags &= ~IPD_HAS_LS;
             t.h->type = NO_OPT_PROC;
         },
         "K:DU"},
        {"h reads through a pointer and the address is taken", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object& n) {
             n.Key.NameClass = IPD_NAME_INDIRECT;
             add(local(t.h)->VIUse, &n);
             IPD_Note_Address_Taken(&t.ip_k);
         },
         "K:U"},
        {"h changes the same name in another unit", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object& n) {
             n.Key.File = &other;
             add(local(t.h)->VIMod, &n);
         },
         "K:-"},
        {"h writes the static itself, never reading it", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object& n) {
             add(local(t.h)->VIMod, &n);
         },
         "K:D"},
        {"h writes and reads the static itself", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object& n) {
             add(local(t.h)->VIMod, &n);
             add(local(t.f)->VIUse, &n);
         },
         "K:DU"},
        {"h reads the static itself", IPD_SCOPE_FILE,
         [](IpdCallEffect& t, IP_Object& n) {
             add(local(t.h)->VIUse, &n);
         },
         "K:U"},
        {"f changes a variable of the same name in another unit", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object& n) {
             n.Key.Proc = t.f;
             n.Key.File = &other;
             add(local(t.f)->VIMod, &n);
         },
         "K:-"},
        {"f, of the caller's unit, changes a static of the same name (a clone's is the caller's)", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object& n) {
             n.Key.Proc = t.f;
             add(local(t.f)->VIMod, &n);
         },
         "K:DU"},
        {"the caller, called again below, changes its static", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object& n) {
             add(local(t.h)->VIMod, &n);
         },
         "K:DU"},
        {"h uses pointers and the caller's variable has its address taken", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object&) {
             reaches_unnamed(t.h);
             IPD_Note_Address_Taken(&t.ip_k);
         },
         "K:DU"},
        {"h uses pointers and the caller was not summarized", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object&) {
             reaches_unnamed(t.h);
             IPD_Dflow_Info(t.caller)->SummaryFlags &= ~IPD_HAS_LS;
         },
         "K:DU"},
        {"h uses pointers, the caller's variable is not addressed", IPD_SCOPE_PROC,
         [](IpdCallEffect& t, IP_Object&) { reaches_unnamed(t.h); },
         "K:-"},
    };
    for (const Case& c : cases) {
        unit = other = CIF_INFO{};
        IPD_Clear_Address_Record();
        restart();
        summary_of(f);
        summary_of(h);
        summary_of(caller);
        ip_k.Key.Scope = c.scope;
        ip_k.Key.File = &unit;
        ip_k.Key.Proc = caller;
        IP_Object named_k = ip_k;
        c.arrange(*this, named_k);
        const std::string e = effects();
        EXPECT_EQ(e.substr(e.find("K:")), c.k) << c.name;
        IPD_Clear_Address_Record();
    }
}

// The per-procedure pass takes a function's addresses from its unit's
// initializers and the symbols' own marks; an address of a variable without
// a record leaves every static of the unit counted.
TEST_F(IpdCallEffect, TheRecordTakesAddressesFromInitializersAndMarks)
{
    struct Case {
        const char* name;
        void (*arrange)(IpdCallEffect&, FunctionRecord& root, FunctionRecord& nested, DictSymbol& table);
        int k, g;
    };
    const Case cases[] = {
        {"no address", [](IpdCallEffect&, FunctionRecord&, FunctionRecord&, DictSymbol&) {}, 0, 0},
        {"an initializer of the unit names K",
         [](IpdCallEffect& t, FunctionRecord& root, FunctionRecord&, DictSymbol& table) {
             table.Init_IL_Tree = t.id('K');
             root.StaticInitSymbolList = &table;
         },
         1, 0},
        {"a static of a function of the unit is initialized with K",
         [](IpdCallEffect& t, FunctionRecord& root, FunctionRecord& nested, DictSymbol& table) {
             table.Init_IL_Tree = t.binary(IL_ADD, t.id('K'), t.id('q', KIND_FUNCTION));
             nested.StaticInitSymbolList = &table;
             root.NextDecl = &nested;
         },
         1, 0},
        {"K's symbol is marked",
         [](IpdCallEffect& t, FunctionRecord&, FunctionRecord&, DictSymbol&) {
             t.symbol('K')->TypeInfo |= TI_ADDRESS_IS_TAKEN;
         },
         1, 0},
        {"a marked variable has no record",
         [](IpdCallEffect& t, FunctionRecord&, FunctionRecord&, DictSymbol&) {
             t.symbol('G')->TypeInfo |= TI_ADDRESS_IS_TAKEN;
             t.named_obj('G')->IP_Object = nullptr;
         },
         1, 1},
    };
    static CIF_INFO unit;
    FunctionRecord* saved_root = unit_root;
    for (const Case& c : cases) {
        unit = CIF_INFO{};
        IPD_Clear_Address_Record();
        restart();
        FunctionRecord root{}, nested{};
        DictSymbol table{};
        unit_root = &root;
        IPD_Current_Unit = &unit;
        for (IP_Object* ip : {&ip_k, &ip_g}) ip->Key.Scope = IPD_SCOPE_FILE, ip->Key.File = &unit;
        for (char v : {'K', 'G'}) symbol(v)->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        c.arrange(*this, root, nested, table);
        IPD_Note_Addresses_Of_Function();
        EXPECT_EQ(IPD_Address_May_Be_Taken(&ip_k), c.k) << c.name;
        EXPECT_EQ(IPD_Address_May_Be_Taken(&ip_g), c.g) << c.name;
        unit_root = saved_root;
        IPD_Current_Unit = nullptr;
        IPD_Clear_Address_Record();
    }
}

// A global the reach writes: from level 2 on, the callee's summary says
// whether it may read the value the call finds first and whether every
// return has overwritten it.
TEST_F(IpdCallEffect, AWrittenGlobalIsReadFirstOrKilledAsTheCalleeSummarySays)
{
    struct Case {
        const char* name;
        int level;
        bool read_by_name, exposed, killed;
        const char* k;
    };
    const Case cases[] = {
        {"level 1, never read", 1, false, false, true, "K:D"},
        {"level 1, read somewhere", 1, true, false, true, "K:DU"},
        {"level 2, always written, never read", 2, false, false, true, "K:Dk"},
        {"level 2, written on some paths", 2, false, false, false, "K:D"},
        {"level 2, read only after it is written", 2, true, false, true, "K:Dk"},
        {"level 3, read before it is written", 3, true, true, true, "K:DU"},
        {"level 2, exposed by the summary, never read by name", 2, false, true, false, "K:D"},
    };
    for (const Case& c : cases) {
        restart();
        IPD_LS* lf = summary_of(f);
        summary_of(h);
        opt_ip_dflow_ref_analysis = c.level;
        add(lf->VIMod, &ip_k);
        if (c.read_by_name) add(lf->VIUse, &ip_k);
        IPD_GS* gs = global_summary_of(f);
        gs->VKill = IPD_New_List(section);
        gs->VEUse = IPD_New_List(section);
        if (c.killed) add(gs->VKill, &ip_k);
        if (c.exposed) add(gs->VEUse, &ip_k);
        const DflowInfo* d = IPD_Dflow_Info(f);
        const std::string e = effects();
        EXPECT_EQ(e.substr(e.find("K:")), c.k) << c.name;
        EXPECT_EQ(d->GS_OpenCount, 1) << c.name << ": the summary is closed again";
    }
}

// A structure, an array or a scalar wider than a word is narrowed as a
// word is, judged as the whole variable the summaries name for every part
// of it; only a whole variable that is no array is ever overwritten whole.
TEST_F(IpdCallEffect, TheWholeVariableDecidesForStructuresArraysAndWideScalars)
{
    enum Shape { DOUBLE, STRUCTURE, ARRAY, MEMBER_OF_G };
    struct Case {
        const char* name;
        Shape shape;
        /* what f does: 0 nothing, 1 reads, 2 writes, 3 writes another
         * member of G; always overwritten when written */
        int f_does;
        void (*spoil)(IpdCallEffect&);
        const char* k;
    };
    auto none = [](IpdCallEffect&) {};
    const Case cases[] = {
        {"a double no body names", DOUBLE, 0, none, "K:-"},
        {"a double f reads", DOUBLE, 1, none, "K:U"},
        {"a double f overwrites", DOUBLE, 2, none, "K:Dk"},
        {"a structure no body names", STRUCTURE, 0, none, "K:-"},
        {"a structure f reads", STRUCTURE, 1, none, "K:U"},
        {"a structure f overwrites whole", STRUCTURE, 2, none, "K:Dk"},
        {"an array no body names", ARRAY, 0, none, "K:-"},
        {"an array f reads", ARRAY, 1, none, "K:U"},
        {"an array f writes on every path", ARRAY, 2, none, "K:D"},
        {"a member of G, no body names G", MEMBER_OF_G, 0, none, "K:-"},
        {"a member of G, f reads G", MEMBER_OF_G, 1, none, "K:U"},
        {"a member of G, f overwrites G whole", MEMBER_OF_G, 2, none, "K:D"},
        {"a member of G, f writes another member", MEMBER_OF_G, 3, none, "K:D"},
        {"a member of a volatile G", MEMBER_OF_G, 0,
         [](IpdCallEffect& t) { t.symbol('G')->TypeInfo |= TI_IS_VOLATILE_QUALIFIED; }, "K:DU"},
        {"a volatile member", MEMBER_OF_G, 0,
         [](IpdCallEffect& t) { t.named_obj('K')->Type.TypeCode |= TYPECODE_IS_VOLATILE; }, "K:DU"},
        {"a structure of unknown size", STRUCTURE, 0, [](IpdCallEffect& t) { t.named_obj('K')->ObjectSize = 0; },
         "K:DU"},
        {"a structure reached through a pointer", STRUCTURE, 0,
         [](IpdCallEffect& t) { t.named_obj('K')->Kind = OBJ_INDIRECT; }, "K:DU"},
    };
    for (const Case& c : cases) {
        restart();
        IPD_LS* lf = summary_of(f);
        summary_of(h);
        Object* k = named_obj('K');
        IP_Object other_member{};
        switch (c.shape) {
        case DOUBLE: k->ObjectSize = 8; break;
        case STRUCTURE: k->ObjectSize = 12; break;
        case ARRAY:
            k->ObjectSize = 40;
            k->Kind = OBJ_ARRAY;
            ip_k.Flags |= IPO_IsArray;
            break;
        case MEMBER_OF_G:
            named_obj('G')->ObjectSize = 8;
            k->Kind = OBJ_MEMBER;
            k->Parent = named_obj('G');
            ip_k.Key.Parent = &ip_g;
            ip_k.Key.NameClass = IPD_NAME_MEMBER;
            other_member = ip_k;
            break;
        }
        /* what f names of K: K itself, or for a member G whole or another
         * of its members */
        IP_Object* named = c.shape == MEMBER_OF_G ? (c.f_does == 3 ? &other_member : &ip_g) : &ip_k;
        IPD_GS* gs = global_summary_of(f);
        gs->VKill = IPD_New_List(section);
        gs->VEUse = IPD_New_List(section);
        if (c.f_does == 1) add(lf->VIUse, named);
        if (c.f_does >= 2) {
            add(lf->VIMod, named);
            add(gs->VKill, named);
        }
        c.spoil(*this);
        const std::string e = effects();
        EXPECT_EQ(e.substr(e.find("K:")), c.k) << c.name;
        k->Parent = nullptr;
    }
}

// The references a call carries for a structure, a double and an array of
// its caller: nothing for what no body in the callee's reach names, a use
// for what it only reads.
TEST_F(IpdCallEffect, ACallCarriesTheReferencesOfItsCallersAggregates)
{
    summary_of(f);
    IPD_LS* lh = summary_of(h);
    named_obj('K')->ObjectSize = 12;
    named_obj('G')->ObjectSize = 8;
    ILNode* anchor = IL_Op(the_call, 3);
    RP(anchor)->AliasChain = nullptr;
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "");
    add(lh->VIUse, &ip_k);
    RP(anchor)->AliasChain = nullptr;
    RP(anchor)->CG_CallSite = nullptr;
    IPD_Forget_Callee_Reach();
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "K:U") << "h reads the structure";
    named_obj('G')->Kind = OBJ_ARRAY;
    ip_g.Flags |= IPO_IsArray;
    add(lh->VIMod, &ip_g);
    RP(anchor)->AliasChain = nullptr;
    RP(anchor)->CG_CallSite = nullptr;
    IPD_Forget_Callee_Reach();
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "G:D K:U") << "h writes the array, reads the structure";
}

// A call narrowed for an analysed callee records its call site; registered
// again it keeps what the narrowing gave (K, which f's reach only reads),
// gives nothing to what no body names (G), and takes what the callee's
// summary adds: G modified, and K both read and modified.
TEST_F(IpdCallEffect, ACallRegisteredAgainKeepsItsReferencesAndTakesTheSummary)
{
    summary_of(f);
    IPD_LS* lh = summary_of(h);
    add(lh->VIUse, &ip_k);
    ILNode* anchor = IL_Op(the_call, 3);
    RP(anchor)->AliasChain = nullptr;
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "K:U");
    CGCallSite* site = FW_Find_CallSite(caller, the_call);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(RP(anchor)->CG_CallSite, site) << "the call names its site";
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "K:U") << "registered again, from the site";
    IPD_GS* gs = global_summary_of(f);
    gs->VMod = IPD_New_List(section);
    gs->VEUse = IPD_New_List(section);
    add(gs->VMod, &ip_g);
    add(gs->VMod, &ip_k);
    const DflowInfo* d = IPD_Dflow_Info(f);
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "G:D K:DU");
    RP(anchor)->AliasChain = nullptr;
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(dummy_chain(the_call), "G:D K:DU") << "a chain made anew from the site";
    EXPECT_EQ(d->GS_OpenCount, 1) << "the summary is closed again";
    /* a call of a procedure without analysed code names no site */
    f->type = LIB_PROC;
    IPD_Forget_Callee_Reach();
    RP(anchor)->CG_CallSite = nullptr;
    RP(anchor)->AliasChain = nullptr;
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(RP(anchor)->CG_CallSite, nullptr);
    EXPECT_EQ(dummy_chain(the_call), "G:DU K:DU");
}

// The low level's call is a node the call graph does not know: it narrows
// as the middle level did from the site its side-effect reference took
// over, and only from a site of an analysed procedure called by the
// function compiled.
TEST_F(IpdCallEffect, AtTheLowLevelACallNarrowsFromTheSiteItRecords)
{
    struct Case {
        const char* name;
        void (*arrange)(IpdCallEffect&, CGCallSite*);
        const char* e;
    };
    const Case cases[] = {
        {"the site recorded", [](IpdCallEffect&, CGCallSite*) {}, "G:DU K:U"},
        {"no site recorded", [](IpdCallEffect& t, CGCallSite*) { RP(IL_Op(t.the_call, 3))->CG_CallSite = nullptr; },
         "G:DU K:DU"},
        {"a site of another caller", [](IpdCallEffect& t, CGCallSite*) { t.IPD_Current_Proc_is(t.h); }, "G:DU K:DU"},
        {"a call through a pointer", [](IpdCallEffect&, CGCallSite* s) { s->flags |= CGS_DYNAMIC; }, "G:DU K:DU"},
        {"a library procedure's site", [](IpdCallEffect& t, CGCallSite*) { t.f->type = LIB_PROC; }, "G:DU K:DU"},
    };
    for (const Case& c : cases) {
        restart();
        IPD_LS* lf = summary_of(f);
        summary_of(h);
        add(lf->VIMod, &ip_g);
        add(lf->VIUse, &ip_g);
        add(local(h)->VIUse, &ip_k);
        CGCallSite* site = FW_Find_CallSite(caller, the_call);
        ASSERT_NE(site, nullptr);
        RP(IL_Op(the_call, 3))->CG_CallSite = site;
        Dflow_IsMilLevel = 0;
        c.arrange(*this, site);
        EXPECT_EQ(effects(), c.e) << c.name;
        IPD_Current_Proc = caller;
    }
}

// At the low level a call whose reference records its site holds a
// definition and use of every global the low level made (K here, numbered
// past the middle level's Objects), and nothing more of what the middle
// level had (G); a call without a site, or one that only reads, keeps
// what its registration gave it.
/* the kind a call's dummy reference of an Object takes when a definition or
 * a use is asked of it, and what becomes of its alias mark */
TEST_F(IpdCallEffect, ADummyReferenceWidensToTheKindAsked)
{
    struct Case {
        const char* name;
        int32_t before; /* -1: no reference yet */
        bool marked;    /* the existing reference is held through an alias */
        int definition, alias_mark;
        const char* chain;
        bool marked_after;
    };
    const Case cases[] = {
        {"new definition", -1, false, 1, 0, "G:D", false},
        {"new use through an alias", -1, false, 0, 1, "G:U", true},
        {"unset kind, definition", 0, false, 1, 0, "G:D", false},
        {"unset kind, use", 0, false, 0, 0, "G:U", false},
        {"use gains a definition", REF_USE, false, 1, 0, "G:DU", false},
        {"definition gains a use", REF_DEFINE, false, 0, 0, "G:DU", false},
        {"definition asked again", REF_DEFINE, false, 1, 0, "G:D", false},
        {"use asked again", REF_USE, false, 0, 0, "G:U", false},
        {"both, definition asked", REF_DEFINE_AND_USE, false, 1, 0, "G:DU", false},
        {"both, use asked", REF_DEFINE_AND_USE, false, 0, 0, "G:DU", false},
        {"alias mark dropped when not asked", REF_USE, true, 0, 0, "G:U", false},
        {"alias mark kept when asked", REF_USE, true, 0, 1, "G:U", true},
    };
    for (const Case& c : cases) {
        restart();
        ILNode* anchor = IL_Op(the_call, 3);
        RP(anchor)->AliasChain = nullptr;
        Object* g = named_obj('G');
        if (c.before >= 0) {
            ILNode* d = Make_Dummy_Ref_Node_For_Call(the_call, g, REF_USE);
            Set_RefPoint_Kind_Only(d, c.before);
            if (c.marked) RP(d)->RefFlagWord |= RF_IsImplicitRef;
        }
        ILNode* r = set_Dummy_Ref(the_call, g, c.definition, c.alias_mark);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(RP(r)->Object, g) << c.name;
        EXPECT_EQ(dummy_chain(the_call), c.chain) << c.name;
        EXPECT_EQ(RP_Is(RP(r), RF_IsImplicitRef), c.marked_after) << c.name;
    }
}

TEST_F(IpdCallEffect, ADummyReferenceOfAStrangeKindIsAnInternalError)
{
    ILNode* anchor = IL_Op(the_call, 3);
    RP(anchor)->AliasChain = nullptr;
    ILNode* d = Make_Dummy_Ref_Node_For_Call(the_call, named_obj('G'), REF_USE);
    Set_RefPoint_Kind_Only(d, REF_DEFINE_AND_USE + 1);
    EXPECT_DEATH(set_Dummy_Ref(the_call, named_obj('G'), 1, 0), "");
}

/* an Object an alias entry marks is read by the call too, but the aliases of
 * that Object are not followed further */
TEST_F(IpdCallEffect, ADummyReferenceFollowsMarkedAliasesOneLevelDeep)
{
    ILNode* anchor = IL_Op(the_call, 3);
    RP(anchor)->AliasChain = nullptr;
    Object* g = named_obj('G');
    Object* k = named_obj('K');
    /* followed further, K's alias would make G's definition a use too */
    AliasEntry to_k{nullptr, ALIAS_MAY, k, ALIAS_IMPLICIT};
    AliasEntry to_g{nullptr, ALIAS_MAY, g, ALIAS_IMPLICIT};
    AliasEntry unmarked{nullptr, ALIAS_MAY, k, 0};
    AliasEntry* saved_g = g->AliasObjects;
    AliasEntry* saved_k = k->AliasObjects;
    g->AliasObjects = &to_k;
    k->AliasObjects = &to_g;
    set_Dummy_Ref(the_call, g, 1, 0);
    EXPECT_EQ(dummy_chain(the_call), "G:D K:U");
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain)
        EXPECT_EQ(RP_Is(RP(d), RF_IsImplicitRef), RP(d)->Object == k);
    /* an entry without the mark gives nothing */
    RP(anchor)->AliasChain = nullptr;
    g->AliasObjects = &unmarked;
    set_Dummy_Ref(the_call, g, 0, 0);
    EXPECT_EQ(dummy_chain(the_call), "G:U");
    g->AliasObjects = saved_g;
    k->AliasObjects = saved_k;
}

/* the post-pass of a scope gives each call the references its registration
 * gives it; a call the call graph does not hold keeps its own and is named
 * in the trace */
TEST_F(IpdCallEffect, TheScopeStepGivesACallWhatItsRegistrationGives)
{
    ASSERT_NE(current_scope, nullptr);
    const std::string registered = dummy_chain(the_call);
    ASSERT_NE(registered, "");
    RP(IL_Op(the_call, 3))->AliasChain = nullptr;
    IPD_Ref_PPT();
    EXPECT_EQ(dummy_chain(the_call), registered);
    IPD_Ref_PPT();
    EXPECT_EQ(dummy_chain(the_call), registered) << "made once";
}

TEST_F(IpdCallEffect, ACallOutsideTheCallGraphKeepsItsReferencesAndIsTraced)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved_file = IPD_Trace_File;
    const int32_t saved_trace = opt_ip_dflow_trace;
    IPD_Trace_File = out;
    opt_ip_dflow_trace = 1;
    /* h's calls do not include M's call of f */
    IPD_Current_Proc = h;
    func.Symbol = symbol('h', KIND_FUNCTION);
    setUp_CallGraph_Info();
    RP(IL_Op(the_call, 3))->AliasChain = nullptr;
    IPD_Ref_PPT();
    EXPECT_EQ(dummy_chain(the_call), "") << "an unexecutable call is left alone";
    IPD_Trace_File = saved_file;
    opt_ip_dflow_trace = saved_trace;
    std::fclose(out);
    const std::string trace(text, size);
    std::free(text);
    EXPECT_NE(trace.find("warning: callsite not found at PPT:   [ID      ] (f)\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("info: unexecutable callsite\n[CALL    ]\n"), std::string::npos) << trace;
}

TEST_F(IpdCallEffect, ALowLevelCallHoldsTheGlobalsTheLowLevelMade)
{
    struct Case {
        const char* name;
        bool recorded;
        int32_t kind;
        const char* chain;
    };
    const Case cases[] = {
        {"site recorded, the call defines and uses", true, REF_DEFINE_AND_USE, "K:DU"},
        {"site recorded, the call only reads", true, REF_USE, ""},
        {"no site recorded", false, REF_DEFINE_AND_USE, ""},
    };
    const int32_t saved_count = Dflow_NumOfMilObjects;
    for (const Case& c : cases) {
        restart();
        Object* k = named_obj('K');
        ASSERT_GT(k->ObjectNo, named_obj('G')->ObjectNo);
        k->ObjectFlags |= OF_IsGlobalObject;
        named_obj('G')->ObjectFlags |= OF_IsGlobalObject;
        ILNode* anchor = IL_Op(the_call, 3);
        RP(anchor)->AliasChain = nullptr;
        RP_SetKind(RP(anchor), c.kind);
        RP(anchor)->CG_CallSite = c.recorded ? FW_Find_CallSite(caller, the_call) : nullptr;
        Dflow_IsMilLevel = 0;
        Dflow_NumOfMilObjects = k->ObjectNo;
        IPD_Ref_PPT_On_Low();
        EXPECT_EQ(dummy_chain(the_call), c.chain) << c.name;
        IPD_Ref_PPT_On_Low();
        EXPECT_EQ(dummy_chain(the_call), c.chain) << c.name << ": made once";
    }
    Dflow_NumOfMilObjects = saved_count;
}

namespace {

/* f(G, L): G a global and L a local of M, both passed by reference to f's
 * formals P and Q. */
struct IpdArguments : IpdCallEffect {
    IP_Object ip_l{}, ip_p{}, ip_q{};
    IPD_Formal formals[2] = {};
    IPD_Actual actuals[2] = {};
    IPD_GS* callee = nullptr;
    IpdArguments() { by_reference = true; }
    void SetUp() override
    {
        IpdCallEffect::SetUp();
        ip_l = ip_p = ip_q = IP_Object{};
        ip_l.Key.Scope = IPD_SCOPE_PROC;
        ip_l.Key.NameClass = IPD_NAME_ID;
        ip_l.Key.Name = reinterpret_cast<uintptr_t>("L");
        ip_l.Key.Proc = caller;
        named_obj('L')->IP_Object = &ip_l;
        summary_of(f);
        summary_of(h);
        IPD_GS* mine = global_summary_of(caller);
        mine->Affect = IPD_New_List(section);
        for (IP_Object* o : {&ip_g, &ip_k, &ip_l}) add(mine->Affect, o);
        callee = global_summary_of(f);
        for (IPD_List** l : {&callee->VMod, &callee->VUse, &callee->VEUse, &callee->VKill}) *l = IPD_New_List(section);
        IP_Object* formal_of[2] = {&ip_p, &ip_q};
        IP_Object* actual_of[2] = {&ip_g, &ip_l};
        for (int i = 0; i < 2; ++i) {
            formals[i] = IPD_Formal{};
            formals[i].No = i + 1;
            formals[i].Object = formal_of[i];
            formals[i].Next = i == 0 ? &formals[1] : nullptr;
            actuals[i] = IPD_Actual{};
            actuals[i].No = i + 1;
            actuals[i].Flags = 1u;
            actuals[i].ArgExp.ExpKind = IPD_EXP_OBJECT;
            actuals[i].ArgExp.RhsObject = actual_of[i];
            actuals[i].Next = i == 0 ? &actuals[1] : nullptr;
        }
        IPD_Dflow_Info(f)->Parameters = &formals[0];
        auto* info = static_cast<IPD_CallSiteInfo*>(FW_Find_CallSite(caller, the_call)->DflowInfo);
        info->NumOfArguments = 2;
        info->Arguments = &actuals[0];
    }
    void TearDown() override
    {
        named_obj('L')->IP_Object = nullptr;
        IpdCallEffect::TearDown();
    }
    /* L's argument reference, its kill mark and its node's flags */
    std::string argument_l()
    {
        IPD_Forget_Callee_Reach();
        Update_Side_Effects_Of_Call(the_call);
        for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain) {
            const RefPoint* r = RP(d);
            if (r->Object != named_obj('L') || !RP_Is(r, RF_IsDummyForArg)) continue;
            static const char* kinds[] = {"?", "D", "U", "DU", "A"};
            const uint32_t fl = (uint32_t)IL_Word32(args[1], 3);
            return std::string(kinds[RP_Kind(r) & 7]) + (RP_Is(r, RF_IsKillingDef) ? "k" : "") + " node:" +
                   ((fl & 4) ? "d" : "") + ((fl & 2) ? "u" : "");
        }
        return "none";
    }
};

} // namespace

// What f does through its formal Q is what the call does to L, and L's
// argument node says so; from level 2 on the use is the exposed one and a
// formal f always overwrites kills.
TEST_F(IpdArguments, AnArgumentTakesWhatTheCalleeDoesThroughItsFormal)
{
    struct Case {
        const char* name;
        int level;
        bool mod, use, exposed, killed;
        const char* l;
    };
    const Case cases[] = {
        {"level 1, Q only written", 1, true, false, false, true, "D node:d"},
        {"level 1, Q read and written", 1, true, true, false, false, "DU node:du"},
        {"level 1, Q only read", 1, false, true, false, false, "U node:u"},
        {"level 2, Q always written", 2, true, true, false, true, "Dk node:d"},
        {"level 2, Q written on some paths", 2, true, true, false, false, "D node:d"},
        {"level 3, Q read before it is written", 3, true, true, true, true, "DU node:du"},
        {"level 2, Q read first, never written", 2, false, true, true, false, "U node:u"},
        {"Q neither read nor written", 2, false, false, false, false, "U node:u"},
    };
    for (const Case& c : cases) {
        restart();
        opt_ip_dflow_ref_analysis = c.level;
        if (c.mod) add(callee->VMod, &ip_q);
        if (c.use) add(callee->VUse, &ip_q);
        if (c.exposed) add(callee->VEUse, &ip_q);
        if (c.killed) add(callee->VKill, &ip_q);
        EXPECT_EQ(argument_l(), c.l) << c.name;
        EXPECT_EQ(IPD_Dflow_Info(f)->GS_OpenCount, 1) << c.name << ": the summary is closed again";
    }
}

// Without an analysed callee and its summary, or when the site's record does
// not hold L as a variable passed by reference, L keeps the cautious kind.
TEST_F(IpdArguments, AnArgumentTheSummaryCannotSpeakForKeepsItsKind)
{
    struct Case {
        const char* name;
        void (*spoil)(IpdArguments&);
    };
    const Case cases[] = {
        {"f is a library procedure", [](IpdArguments& t) { t.f->type = LIB_PROC; }},
        {"f has no global summary", [](IpdArguments& t) { IPD_Dflow_Info(t.f)->SummaryFlags &= ~IPD_HAS_GS; }},
        {"the caller has no global summary",
         [](IpdArguments& t) { IPD_Dflow_Info(t.caller)->SummaryFlags &= ~IPD_HAS_GS; }},
        {"the record holds an expression", [](IpdArguments& t) { t.actuals[1].ArgExp.ExpKind = IPD_EXP_OBJECT + 1; }},
        {"the record passes it by value", [](IpdArguments& t) { t.actuals[1].Flags = 0; }},
        {"no reference results", [](IpdArguments&) { opt_ip_dflow_ref_analysis = 0; }},
        {"the data flow is at the low level", [](IpdArguments&) { Dflow_IsMilLevel = 0; }},
    };
    for (const Case& c : cases) {
        restart();
        add(callee->VMod, &ip_q);
        c.spoil(*this);
        EXPECT_EQ(argument_l(), "DU node:du") << c.name;
    }
}

// The global passed by reference that f does not touch through P: a use,
// or, when the call also touches G as a global (calls out of library-call
// mode), what that reference says.
TEST_F(IpdArguments, AGlobalUntouchedThroughItsFormalTakesTheCallsOtherReference)
{
    struct Case {
        const char* name;
        int32_t library_mode;
        const char* chain;
        uint32_t flags;
    };
    const Case cases[] = {
        {"library-call mode: the argument alone", 1, "G:U:arg K:DU L:D:arg", 2u},
        {"the call also touches G as a global", 0, "G:DU G:DU:arg K:DU L:D:arg", 6u},
    };
    const int32_t saved_mode = opt_dflow_no_side_effect_at_libcall;
    for (const Case& c : cases) {
        restart();
        opt_dflow_no_side_effect_at_libcall = c.library_mode;
        add(callee->VMod, &ip_q);
        IPD_Forget_Callee_Reach();
        Update_Side_Effects_Of_Call(the_call);
        EXPECT_EQ(dummy_chain(the_call), c.chain) << c.name;
        EXPECT_EQ((uint32_t)IL_Word32(args[0], 3) & 6u, c.flags) << c.name;
    }
    opt_dflow_no_side_effect_at_libcall = saved_mode;
}

// At the low level an Object the low level made that aliases an argument
// passed by reference is touched as the argument is.
TEST_F(IpdArguments, ALowLevelAliasOfAnArgumentIsTouchedAsTheArgumentIs)
{
    add(callee->VMod, &ip_q);
    IPD_Forget_Callee_Reach();
    Update_Side_Effects_Of_Call(the_call);
    ASSERT_EQ(argument_l(), "D node:d");
    /* K, made by the low level, aliases L, and the call has no reference of it */
    ILNode* anchor = IL_Op(the_call, 3);
    for (ILNode** at = &RP(anchor)->AliasChain; *at;)
        if (RP(*at)->Object == named_obj('K'))
            *at = RP(*at)->AliasChain;
        else
            at = &RP(*at)->AliasChain;
    Add_Alias_Of_Object(named_obj('L'), named_obj('K'), 1);
    RP(anchor)->CG_CallSite = nullptr;
    const int32_t saved_count = Dflow_NumOfMilObjects;
    Dflow_IsMilLevel = 0;
    Dflow_NumOfMilObjects = named_obj('K')->ObjectNo;
    IPD_Ref_PPT_On_Low();
    EXPECT_EQ(dummy_chain(the_call), "G:U:arg K:D L:D:arg");
    Dflow_NumOfMilObjects = saved_count;
}
