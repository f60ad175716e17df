// The interprocedural parallelization over real data flow: the search for a
// use exposed at a procedure's entry, and the rewriting of a privatized
// common member's references to the executing processor's copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_records.h"
#include "Parallelize/tests/par_test_symbols.h"

namespace {

// Runs the exposed-use search, the rewriting of common references and the procedure summary over
// small flow graphs written as strings. graph() and code() lay out the blocks, analyse() must
// follow them, and only then are the functions under test called. Results are compared as text:
// statements() prints a block back, and IpsPrePara prints summary lists as variable letters. The
// table tests call TearDown and SetUp themselves between rows, so the pair has to be repeatable on
// one fixture object.
struct IpsDataflow : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
        // The pass and the process-number symbol are globals that outlive the fixture, so they are
        // reset at both ends and no test inherits another's.
        Par_IpsPass = PAR_IPS_NONE;
        Par_SetCalleeProcNoSymbol(nullptr);
    }
    void TearDown() override
    {
        Par_IpsPass = PAR_IPS_NONE;
        Par_SetCalleeProcNoSymbol(nullptr);
        DeleteMemSection(PAR_MemSection);
        PAR_MemSection = nullptr;
        DflowFixture::TearDown();
    }
    static DictSymbol* named_symbol(const char* name, int32_t size)
    {
        return par_test_object(name, ATTR_SIGNED_INT_4, size);
    }
    std::string text(const ILNode* n)
    {
        // Operands count from 1. A kind not handled here prints as its kind name, so an unexpected
        // node shows up in the compared string.
        switch (IL_Kind(n)) {
        case IL_OPT_TEMP:
        case IL_OPT_ID: {
            const Object* o = RP_Object(n);
            if (o->Symbol)
                return std::string(o->Symbol->Ident->text, (size_t)o->Symbol->Ident->length);
            // An object without a symbol is found by comparing it with the object of each letter;
            // one that matches none prints as "t".
            for (char c = 'a'; c <= 'z'; ++c)
                if (obj(c) == o)
                    return std::string(1, c);
            return "t";
        }
        case IL_ID:
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return std::string(s->Ident->text, (size_t)s->Ident->length);
        }
        case IL_SUBSCRIPT_LIST: {
            std::string r;
            for (const ILNode* e : IL_Elements(n))
                r += (r.empty() ? "" : ",") + text(e);
            return r;
        }
        case IL_SUBSCRIPT_INDEX: return text(IL_Op(n, 1)) + "[" + text(IL_Op(n, 2)) + "]";
        case IL_STMT_HEAD: return text(IL_Op(n, 1));
        case IL_ASSIGN: return text(IL_Op(n, 1)) + "=" + text(IL_Op(n, 2));
        case IL_ADD: return text(IL_Op(n, 1)) + "+" + text(IL_Op(n, 2));
        default: return IL_KindName(IL_Kind(n));
        }
    }
    std::string statements(char b)
    {
        // The blank between statements matches the form given to code(), so an untouched block
        // compares equal to its source text.
        std::string s;
        for (const ILNode* stmt : IL_Stmts(block(b)))
            s += (s.empty() ? "" : " ") + text(stmt);
        return s;
    }
};

} // namespace

/* A use reached from the entry before any write of the variable on some
 * path is exposed; a write on every path first hides it. */
TEST_F(IpsDataflow, ExposedUsesAtTheProceduresEntry)
{
    // Each graph string lists edges. In "A>B A>C B>C" the path from A straight to C skips B, so
    // with x written only in B the read in C is exposed. The last row also writes x in A, which
    // both paths cross, and nothing is exposed.
    const struct {
        const char* name;
        const char* graph;
        const char* a;
        const char* b;
        const char* c;
        bool exposed;
    } cases[] = {
        {"read first", "A>B", "y=x", "x=y", "", true},
        {"written first", "A>B", "x=y", "y=x", "", false},
        {"read and written in one statement", "A>B", "x=x+y", "", "", true},
        {"written on one branch only", "A>B A>C B>C", "y=a", "x=y", "y=x", true},
        {"written on both branches", "A>B A>C B>C", "x=a", "x=y", "y=x", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // gtest has already run SetUp, so each row closes that state and opens its own. The last
        // row's state stays open for the checks after the loop and for gtest's final TearDown.
        TearDown();
        named.clear();
        SetUp();
        graph(t.graph);
        code('A', t.a);
        code('B', t.b);
        // An empty c means the graph has no block C. Block B is in every graph, so its text is set
        // even when empty.
        if (*t.c)
            code('C', t.c);
        analyse();
        EXPECT_EQ(IPS_HasExposedUseInProc(obj('x'), current_scope->RootLoop), t.exposed);
    }
    // EXPECT_EXIT runs the call in a child process, so the exit with status 11 leaves this fixture
    // usable for the next check.
    EXPECT_EXIT(IPS_HasExposedUseInProc(nullptr, current_scope->RootLoop), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_HasExposedUseInProc(obj('x'), nullptr), ::testing::ExitedWithCode(11), "");
}

/* Every reference of a privatized common scalar becomes the executing
 * processor's element of its copy; the other variables stay. */
TEST_F(IpsDataflow, CommonScalarReferencesBecomeTheProcessorsElement)
{
    graph("A>B");
    code('A', "x=a y=x+b");
    code('B', "x=x+y");
    analyse();
    Loop* root = current_scope->RootLoop;
    // 32 bytes hold eight 4-byte ints, and the process number picks one of them.
    DictSymbol* copy = named_symbol("_P_x", 32);
    copy->TypeInfo |= TI_IS_ARRAY;
    Par_SetCalleeProcNoSymbol(named_symbol("_tk_process_no", 4));
    ParVarInfo* v = Par_NewVarInfo(obj('x'), root);
    // The entry starts without a symbol, which is the state before a copy is laid out; the first
    // rewrite must leave both the code and the flag alone.
    IPS_PrivComOffset entry{};
    IPS_PrivComMember member{};
    member.offset_table = &entry;
    v->priv_com = &member;

    int changed = 0;
    IPS_RewritePrivComRefs(v, root, &changed);
    EXPECT_EQ(changed, 0) << "no copy laid out: nothing to do";
    EXPECT_EQ(statements('A'), "x=a y=x+b");

    entry.symbol = copy;
    IPS_RewritePrivComRefs(v, root, &changed);
    // Four references were replaced, two in each block, yet the value is 1: changed is a flag and
    // not a count.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(statements('A'), "_P_x[_tk_process_no]=a y=_P_x[_tk_process_no]+b");
    EXPECT_EQ(statements('B'), "_P_x[_tk_process_no]=_P_x[_tk_process_no]+y");
    EXPECT_EQ(obj('x')->RefBlocks, nullptr) << "the old references are gone";

    Par_SetCalleeProcNoSymbol(nullptr);
    // y is used here because x has no references left to rewrite, while y is still written in A
    // and read in B.
    ParVarInfo* y = Par_NewVarInfo(obj('y'), root);
    y->priv_com = &member;
    EXPECT_EXIT(IPS_RewritePrivComRefs(y, root, &changed), ::testing::ExitedWithCode(11), "")
        << "no process-number variable";
}

namespace {

/* A procedure summarized for its callers, over real data flow: its
 * variables are given interprocedural objects by hand. */
struct IpsPrePara : IpsDataflow {
    CG_Node node{};
    char name[8] = "proc";
    // One object per letter, at index letter - 'a', so that summaries() can get the letter back
    // from an object's address.
    IP_Object ip[26]{};
    int32_t saved_reduction = 0;

    void SetUp() override
    {
        IpsDataflow::SetUp();
        IPD_Init_Stack_Queue();
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        IPS_DeleteSections();
        // The fixture object is reused from row to row, so the node is emptied to drop links such
        // as its ParProcTable.
        node = CG_Node{};
        node.type = OPT_PROC;
        node.name = name;
        node.name_len = 4;
        IPD_Current_Proc = &node;
        saved_reduction = opt_par_reduction;
        opt_par_reduction = 1;
        // This has to follow the base SetUp, which resets the pass to PAR_IPS_NONE.
        Par_IpsPass = PAR_IPS_RDFN;
    }
    void TearDown() override
    {
        opt_par_reduction = saved_reduction;
        IPS_DeleteSections();
        IPD_Current_Proc = nullptr;
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IPD_Term_Stack_Queue();
        IpsDataflow::TearDown();
    }
    /* The statements in one block; each variable named is an int with its
     * object, a static of the procedure where asked. */
    ParProc* summarize(const char* stmts, const char* vars, const char* statics = "")
    {
        graph("A>X");
        code('A', stmts);
        analyse();
        for (const char* c = vars; *c; ++c) {
            IP_Object& o = ip[*c - 'a'];
            o = IP_Object{};
            // With the default empty string no letter is found and every variable is on the stack.
            // This key alone separates the rows "a sum" and "a static read first", whose
            // statements are the same.
            o.Key.Location = std::strchr(statics, *c) ? IPD_LOC_STATIC : IPD_LOC_STACK;
            o.Key.Scope = IPD_SCOPE_PROC;
            obj(*c)->IP_Object = &o;
            uint32_t attribute = 0;
            // The call also fills attribute through the pointer, so it needs its own statement
            // before the pair is built from both values.
            const int32_t code = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
            obj(*c)->Type = TypePair{attribute, (uint32_t)code};
        }
        // The record is taken before the pass and read after it, so the pass must fill this same
        // record in place.
        ParProc* proc = IPS_GetParProcTable(&node);
        IPS_PrePara();
        return proc;
    }
    std::string summaries(const ParProc* proc)
    {
        auto members = [this](const IPD_List* l) {
            std::string t;
            // The list key is the object's address: &ip[23] gives 'a' + 23, which is 'x'.
            for (const IPD_ListCell* c = l->first; c; c = c->next)
                t += (char)('a' + (reinterpret_cast<IP_Object*>(c->key) - ip));
            return t;
        };
        std::string t;
        for (const IPS_ReductionSummary* r = proc->reduction_summaries; r; r = r->next)
            t += (t.empty() ? "" : " ") + members(r->objects) + ":" + std::to_string(r->kind);
        // The bar is printed even when both lists are empty, giving " |". Lists print in stored
        // order, so the expected strings fix that order too.
        t += " |";
        for (const IPS_NonReductionRef* r = proc->non_reduction_refs; r; r = r->next)
            t += " " + members(r->objects);
        return t;
    }
};

} // namespace

/* The variables a procedure reduces by one kind, and those it references
 * otherwise; a static read before it is written forbids every loop around
 * the procedure, and no summary is made then. */
TEST_F(IpsPrePara, ProceduresAreSummarizedForTheirCallers)
{
    // vars must name every variable in stmts, since only those get an object and a type. In "a sum
    // read elsewhere" the extra y=x moves x from the reductions to the other references.
    const struct {
        const char* name;
        const char* stmts;
        const char* vars;
        const char* statics;
        const char* summary;
        uint32_t flags;
    } cases[] = {
        {"a sum", "x=x+a", "xa", "", "x:4 | a", 0},
        {"a sum read elsewhere", "x=x+a y=x", "xay", "", " | y a x", 0},
        {"summed twice", "x=x+a x=x+b", "xab", "", "x:4 | b a", 0},
        {"a static read first", "x=x+a", "xa", "x", " |", ParProc::all_no_parallel_stmt},
        {"a static written first", "x=a y=x+a", "xay", "x", " | y a x", 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        named.clear();
        SetUp();
        ParProc* proc = summarize(t.stmts, t.vars, t.statics);
        EXPECT_EQ(summaries(proc), t.summary);
        EXPECT_EQ(proc->flags, t.flags);
        EXPECT_TRUE(proc->prepared_flags & IPS_ProcIsPrepared);
        EXPECT_GT(proc->IPS_ProcWeight, 0.0) << "the body's work";
        // A missing list and an empty one both count as nothing saved; only the row that forbids
        // parallel loops expects saved objects.
        const bool saved = proc->IPS_SavedExposedObjects && proc->IPS_SavedExposedObjects->count;
        EXPECT_EQ(saved, (t.flags & ParProc::all_no_parallel_stmt) != 0);
    }
}
