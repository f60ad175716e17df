// The register pass's call graph over hand-made save/restore records: call
// levels and their order, the callers of each function, recursion (direct,
// mutual), the marks of callers the pass does not control, and a call path
// too deep for the walk.
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/setup/in_devtb.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTRegCallTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
    }
    void TearDown() override {
        in_Free_RegOut_List(ot_testTables());
        for (auto& f : functions) oc_symOptOf(&f.second.symbol) = nullptr;
        ot_testTables() = saved;
        ot_testGlobals().m_callNestFlag = 1;
        RBTest::TearDown();
    }
    struct Function {
        OBSymbol symbol;
        SYM_OPT opt{};
        PFUNC_OPT pfunc{};
        REGSAVE_INF record{};
        std::deque<CALL_REGINF> calls;
    };
    Function& fn(const std::string& name) {
        auto [it, made] = functions.try_emplace(name);
        Function& f = it->second;
        if (made) {
            f.symbol.m_links.m_data = &f.symbol;
            f.opt.sym_opt_attr = SYM_FUNCTION;
            f.opt.persymp = &f.pfunc;
            f.opt.objfil_posp = &fileNode;
            oc_symOptOf(&f.symbol) = &f.opt;
            f.record.symbol = pos(name);
            f.record.save_regs[0] = static_cast<uint32_t>(name.size());
            order.push_back(name);
        }
        return f;
    }
    CMPosition pos(const std::string& name) { return &fn(name).symbol.m_links; }
    void call(const std::string& caller, const std::string& callee, uint32_t word = 0) {
        Function& f = fn(caller);
        CMPosition target = pos(callee);
        f.calls.push_back(CALL_REGINF{word, word + 1, target, nullptr, nullptr});
    }
    // Links the records and their calls in the order the functions were named.
    REGSAVE_INF* list() {
        REGSAVE_INF* head = nullptr;
        REGSAVE_INF** link = &head;
        for (const std::string& n : order) {
            Function& f = functions[n];
            for (size_t i = 0; i < f.calls.size(); ++i) f.calls[i].next = i + 1 < f.calls.size() ? &f.calls[i + 1] : nullptr;
            f.record.calltopp = f.calls.empty() ? nullptr : &f.calls[0];
            *link = &f.record;
            link = &f.record.next;
        }
        return head;
    }
    std::string nameOf(CMPosition p) {
        for (auto& [n, f] : functions)
            if (&f.symbol.m_links == p) return n;
        return "?";
    }
    std::vector<std::string> output() {
        std::vector<std::string> v;
        for (REGOUT_INF* o = in_RegOut_Head(ot_testTables()); o; o = o->next) v.push_back(nameOf(o->symbol));
        return v;
    }
    std::vector<std::string> callersOf(const std::string& name) {
        std::vector<std::string> v;
        for (REGOUT_INF* o = in_RegOut_Head(ot_testTables()); o; o = o->next)
            if (nameOf(o->symbol) == name)
                for (REGCALLER_INF* c = o->callers; c; c = c->next) v.push_back(nameOf(c->caller));
        return v;
    }
    uint16_t attr(const std::string& name) { return fn(name).opt.sym_opt_attr; }
    OBLinkModel model;
    OCLinkTables saved;
    OBObjectFile file{0};
    CMListNode fileNode{nullptr, nullptr, &file};
    std::map<std::string, Function> functions;
    std::vector<std::string> order;
};
}  // namespace

// main calls a and d, a calls b, b and d call the leaf c: c is level 1, b and
// d level 2 (in list order), a level 3, main level 4.
TEST_F(OTRegCallTest, CalleesComeBeforeTheirCallers) {
    for (const char* name : {"main", "a", "b", "c", "d"}) fn(name);
    call("main", "a");
    call("main", "d");
    call("a", "b");
    call("b", "c", 0x10);
    fn("c");
    call("d", "c", 0x20);
    ASSERT_NE(in_RegSave_Control(ot_testPassContext(), list()), nullptr);
    EXPECT_EQ(output(), (std::vector<std::string>{"c", "b", "d", "a", "main"}));
    EXPECT_EQ(callersOf("c"), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(callersOf("main"), std::vector<std::string>{});
    EXPECT_EQ(in_RegOut_Head(ot_testTables())->regs[0], 1u) << "the register words travel with the function";
    EXPECT_EQ(in_RegOut_Head(ot_testTables())->callers->call_words[0], 0x10u);
    EXPECT_EQ(in_RegOut_Head(ot_testTables())->callers->call_words[1], 0x11u);
    EXPECT_TRUE(attr("main") & SYM_FATH_ASM) << "nothing with a record calls main";
    EXPECT_FALSE(attr("c") & SYM_FATH_ASM);
    EXPECT_FALSE(attr("a") & SYM_FATH_ASM);
}

TEST_F(OTRegCallTest, RecursionAndCallersThePassDoesNotControl) {
    call("f", "g");
    call("g", "f");
    call("self", "self");
    fn("self").pfunc.recurinftopp = &fn("self");  // any recursion information
    call("handler", "h1");
    fn("handler").opt.sym_opt_attr |= SYM_INTRUPT;
    fn("h1");
    call("taken", "h2");
    fn("taken").opt.sym_opt_attr |= SYM_ADR_REF;
    fn("h2");
    call("plain", "far");
    fn("far").opt.fsymbol = 1;
    ASSERT_NE(in_RegSave_Control(ot_testPassContext(), list()), nullptr);
    std::vector<std::string> out = output();
    EXPECT_EQ(std::count(out.begin(), out.end(), "f"), 0) << "a recursion goes to no pass";
    EXPECT_EQ(std::count(out.begin(), out.end(), "g"), 0);
    EXPECT_TRUE(attr("f") & SYM_FATH_ASM);
    EXPECT_TRUE(attr("g") & SYM_FATH_ASM);
    EXPECT_TRUE(attr("self") & SYM_TAIL_REC);
    EXPECT_TRUE(attr("h1") & SYM_FATH_ASM) << "called by an interrupt function";
    EXPECT_TRUE(attr("h2") & SYM_FATH_ASM) << "called by a function whose address is taken";
    EXPECT_TRUE(attr("far") & SYM_FATH_ASM) << "an fsymbol function called from one without";
    EXPECT_EQ(std::count(out.begin(), out.end(), "h1"), 1);
}

TEST_F(OTRegCallTest, APathTooDeepStopsTheWalk) {
    for (int i = 0; i < 600; ++i) call("f" + std::to_string(i), "f" + std::to_string(i + 1));
    EXPECT_EQ(in_RegSave_Control(ot_testPassContext(), list()), nullptr);
    EXPECT_EQ(ot_testGlobals().m_callNestFlag, 0);
    EXPECT_EQ(in_RegOut_Head(ot_testTables()), nullptr);
    // A path of 500 fits.
    TearDown();
    SetUp();
    functions.clear();
    order.clear();
    for (int i = 0; i < 500; ++i) call("g" + std::to_string(i), "g" + std::to_string(i + 1));
    EXPECT_NE(in_RegSave_Control(ot_testPassContext(), list()), nullptr);
    EXPECT_EQ(ot_testGlobals().m_callNestFlag, 1);
    EXPECT_EQ(output().size(), 501u);
}

// Two links in one process: the second link's walk leaves the first link's
// list for its register pass as it was.
TEST_F(OTRegCallTest, EachLinkHasAListOfItsOwn) {
    call("main", "a");
    fn("a");
    ASSERT_NE(in_RegSave_Control(ot_testPassContext(), list()), nullptr);
    OCLinkTables tables;
    tables.m_model = &model;
    OTPassStates passes;
    INReaderState reader;
    REGSAVE_INF leaf{};
    leaf.symbol = pos("leaf");
    ASSERT_NE(in_RegSave_Control(ot_passContext(tables, ot_testGlobals(), passes, reader), &leaf), nullptr);
    EXPECT_EQ(output(), (std::vector<std::string>{"a", "main"}));
    ASSERT_NE(in_RegOut_Head(tables), nullptr);
    EXPECT_EQ(nameOf(in_RegOut_Head(tables)->symbol), "leaf");
    EXPECT_EQ(in_RegOut_Head(tables)->next, nullptr);
    in_Free_RegOut_List(tables);
    EXPECT_EQ(output(), (std::vector<std::string>{"a", "main"}));
}
