/* The selectors of conditional branches, switch tables, calls, returns and the
 * entry function; and every case of the case tables on every KX model: each
 * code a selector emits is one the machine description gives the model. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

namespace {

/* --- Conditional branches ---------------------------------------------------- */

struct BranchCase {
    const char* name;
    bool head_not_taken; /* the head successor edge is the NOT_TAKEN one */
    char follows;        /* 'T' the taken successor, 'O' the other one, 'N' neither */
    bool branch_false;
    int prediction;
    const char* expected; /* T and O stand for the labels of the two successors */
    int result;
    uint8_t revise;
};

TEST_F(SelectorTest, ConditionalBranchesFollowTheLayout)
{
    static const BranchCase cases[] = {
        {"other follows", false, 'O', false, 0, "KXJUMPT T", 1, 0},
        {"taken follows: the opposite branch", false, 'T', false, 0, "KXJUMPF O", 1, 0},
        {"taken follows, branch on false", false, 'T', true, 0, "KXJUMPT O", 1, 0},
        {"neither follows, head taken: the walk adds the jump", false, 'N', false, 0, "KXJUMPT T", 1, 0},
        {"neither follows, head not taken: the jump is added here", true, 'N', false, 0, "KXJUMPT T; KXJUMP O", 0,
         0},
        {"head not taken, other follows", true, 'O', true, 0, "KXJUMPF T", 1, 0},
        {"predicted taken", false, 'O', false, 1, "KXJUMPT T", 1, 0x30},
        {"predicted not taken", false, 'O', false, 2, "KXJUMPT T", 1, 0x20},
    };
    for (const BranchCase& c : cases) {
        restart();
        BBlock* b = BBlock_New();
        BBlock* taken = BBlock_New();
        BBlock* other = BBlock_New();
        BBlock* elsewhere = BBlock_New();
        if (c.head_not_taken) {
            BBlock_Connect(b, other, EDGE_NOT_TAKEN);
            BBlock_Connect(b, taken, EDGE_TAKEN);
        } else {
            BBlock_Connect(b, taken, EDGE_TAKEN);
            BBlock_Connect(b, other, EDGE_NOT_TAKEN);
        }
        b->Sequence = c.follows == 'T' ? taken : c.follows == 'O' ? other : elsewhere;
        BranchInfo info;
        ASSERT_NE(PGBranchInfo(b, &info), nullptr);
        ILNode* cond = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(cond, 1, T());
        Lil_SetField(cond, LF_IsBranchFalse, c.branch_false ? 1 : 0);
        Lil_SetField(cond, LF_Prediction, c.prediction);
        EXPECT_EQ(PGConditionalNode(cond, &info, b), c.result) << c.name;
        std::string expected = c.expected;
        expected = ReplaceWord(expected, "T", "L" + std::to_string(PGBlockLabel(taken)));
        expected = ReplaceWord(expected, "O", "L" + std::to_string(PGBlockLabel(other)));
        EXPECT_EQ(Joined(), expected) << c.name;
        for (const PseudoCode* p : Instructions())
            EXPECT_EQ(p->Revise, c.revise) << c.name;
        EXPECT_EQ(PG_Driver.cond_branch, 1) << c.name;
    }
}

TEST_F(SelectorTest, RejectedConditionalBranches)
{
    BBlock* b = BBlock_New();
    BBlock* x = BBlock_New();
    BBlock* y = BBlock_New();
    BBlock_Connect(b, x, EDGE_TAKEN);
    BBlock_Connect(b, y, EDGE_NOT_TAKEN);
    BranchInfo info;
    PGBranchInfo(b, &info);
    auto cond = [](ILNode* c, int prediction = 0) {
        ILNode* n = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(n, 1, c);
        Lil_SetField(n, LF_Prediction, prediction);
        return n;
    };
    EXPECT_EXIT(PGConditionalNode(cond(T()), nullptr, b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGConditionalNode(cond(R(3)), &info, b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGConditionalNode(cond(T(), 3), &info, b), ::testing::ExitedWithCode(11), "");
    ILNode* second = cond(T());
    IL_SetOp(second, 2, R(1));
    EXPECT_EXIT(PGConditionalNode(second, &info, b), ::testing::ExitedWithCode(11), "");
}

/* --- Switch tables ------------------------------------------------------------ */

TEST_F(SelectorTest, SwitchTables)
{
    /* label numbers of the function: n gives PGLabelOf(n); 9 is the default */
    const std::string d = "L" + std::to_string(PGLabelOf(9));
    auto L = [](int n) { return "L" + std::to_string(PGLabelOf(n)); };
    struct TableCase {
        const char* model;
        int index;
        std::vector<Element> elements;
        std::string head; /* the jump, with A and B for the two new labels */
        std::vector<std::string> entries;
        char base;
    };
    const TableCase cases[] = {
        /* cases 3, 4 and 7: two default entries fill 5 and 6 */
        {"KXB", 4, {{1, 3, 3, false}, {2, 4, 4, false}, {3, 7, 7, false}},
         "KXMOVA B,R0; KXCASELOAD R0,A(R0,R4); KXBRAF R0; A:; B:", {L(1), L(2), d, d, L(3)}, 'A'},
        {"KXA", 4, {{1, 3, 3, false}, {2, 4, 4, false}, {3, 7, 7, false}},
         "KXMOVA B,R0; KXCASELOAD R1,A(R0,R4); KXADD R1,R0; JMP R0; A:; B:", {L(1), L(2), d, d, L(3)}, 'B'},
        /* a range 10..12 after an entry for 8 */
        {"KXD", 6, {{1, 8, 8, false}, {2, 10, 12, true}},
         "KXMOVA B,R0; KXCASELOAD R0,A(R0,R6); KXBRAF R0; A:; B:", {L(1), d, L(2), L(2), L(2)}, 'A'},
        /* an index in R0 moves to R1 first */
        {"KXM", 0, {{1, 0, 1, true}},
         "KXMOV R0,R1; KXMOVA B,R0; KXCASELOAD R0,A(R0,R1); KXBRAF R0; A:; B:", {L(1), L(1)}, 'A'},
    };
    for (const TableCase& c : cases) {
        use(c.model);
        restart();
        ILNode* node = BranchTable(R(c.index), 9, c.elements);
        const uint32_t first_new = PG_get_label_counter();
        PGBranchTableNode(node);
        const std::string A = "L" + std::to_string(first_new), B = "L" + std::to_string(first_new + 1);
        std::string head = ReplaceWord(c.head, "A", A, true);
        head = ReplaceWord(head, "B", B);
        std::string expected = head;
        const std::string base = c.base == 'A' ? A : B;
        for (const std::string& e : c.entries)
            expected += "; KXCENT " + e + "-" + base;
        EXPECT_EQ(Joined(), expected) << c.model;
        /* the table sits between its start and end marks, outside optimization */
        const PseudoCode* top = PS_mgr_get_top();
        bool has_top = false, has_end = false;
        for (const PseudoCode* p = top; p; p = p->Next) {
            has_top = has_top || PS_IsPseudoOp(p, PS_TOP_OF_BRTAB);
            has_end = has_end || PS_IsPseudoOp(p, PS_END_OF_BRTAB);
        }
        EXPECT_TRUE(has_top && has_end) << c.model;
    }
    EXPECT_EXIT(PGBranchTableNode(MdFixture::binary(IL_BRANCH_TABLE, R(4), R(5))), ::testing::ExitedWithCode(11), "");
}

/* --- Calls and returns ------------------------------------------------------------ */

TEST_F(SelectorTest, CallsOfNamedFunctionsAndThroughRegisters)
{
    DictSymbol* f = Symbol("_f");
    DictSymbol* g = Symbol("_g");
    /* a direct call: no register, the callee's symbol; it joins the called-symbol list */
    PG_call_list_start();
    PGMachineCallNode(Call({R(4), R(5)}, Id(f)), nullptr);
    EXPECT_EQ(Joined(), "KXJUMPSR symbol(_f)");
    EXPECT_EQ(PG_call_list_count(), 1);
    EXPECT_EQ(PGArgRegsBusy, 0);
    /* through a register */
    restart();
    PGMachineCallNode(Call({R(4)}, optreg(9), g), R(0));
    EXPECT_EQ(Joined(), "KXJUMPSR R8,symbol(_g)");
    /* a tail call where the function allows them */
    restart();
    opt_pseudo_pseudo_tail_call = 1;
    PG_Facts.has_tail_calls = 1;
    ILNode* tail = Call({}, Id(f));
    Lil_SetField(tail, LF_IsTailCall, 1);
    PGMachineCallNode(tail, nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Code, KXJMPTIL);
    EXPECT_EQ(PG_Walk.tail_call_emitted, 1);
    PG_Walk.tail_call_emitted = 0;
    /* the same call where tail calls are not allowed */
    restart();
    PG_Facts.has_tail_calls = 0;
    ILNode* plain = Call({}, Id(f));
    Lil_SetField(plain, LF_IsTailCall, 1);
    PGMachineCallNode(plain, nullptr);
    EXPECT_EQ(Joined(), "KXJUMPSR symbol(_f)");
    PG_call_list_end();
}

TEST_F(SelectorTest, CallsThroughTbrAndSystemBuiltins)
{
    DictSymbol* f = Symbol("_f");
    use("KXM");
    PGMachineCallNode(Call({}, optreg(101), f), nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Code, KXJUMSRNIDISP);
    EXPECT_EQ(Instructions()[0]->Addr.AddrBase, PSR_TBR);
    use("KXA");
    EXPECT_EXIT(PGMachineCallNode(Call({}, optreg(101), f), nullptr), ::testing::ExitedWithCode(11), "");

    use("KXD");
    struct Builtin {
        const char* name;
        int trap;
        const char* expected;
    };
    const Builtin builtins[] = {
        {"_builtin_trapa", 34, "KXTRAP #34"},
        {"_builtin_trapa_svc", 7, "KXTRAP #7"},
        {"_builtin_ldtlb", 0, "KXLDTLB"},
    };
    for (const Builtin& b : builtins) {
        restart();
        ILNode* c = Call({}, Id(Symbol(b.name)));
        Lil_SetField(c, LF_IsInline, 1);
        IL_SetWord32(c, LIL_WORD_CALL_TRAP_NUMBER, b.trap);
        PGMachineCallNode(c, nullptr);
        EXPECT_EQ(Joined(), b.expected) << b.name;
    }
    restart();
    ILNode* set_cr = Call({R(4)}, Id(Symbol("_builtin_set_cr")));
    Lil_SetField(set_cr, LF_IsInline, 1);
    PGMachineCallNode(set_cr, Sr());
    EXPECT_EQ(Joined(), "KXLDCSR R4,SR");
    ILNode* other = Call({}, Id(Symbol("_builtin_nop")));
    Lil_SetField(other, LF_IsInline, 1);
    EXPECT_EXIT(PGMachineCallNode(other, nullptr), ::testing::ExitedWithCode(11), "");
    ILNode* wrong_target = Call({R(4)}, Id(Symbol("_builtin_set_cr")));
    Lil_SetField(wrong_target, LF_IsInline, 1);
    EXPECT_EXIT(PGMachineCallNode(wrong_target, R(0)), ::testing::ExitedWithCode(11), "");
    /* through the register that holds the callee's address */
    restart();
    PGMachineCallNode(Call({}, R(3)), nullptr);
    EXPECT_EQ(Joined().rfind("KXJUMPSR R", 0), 0u) << Joined();
    EXPECT_EXIT(PGMachineCallNode(Call({}, nullptr), nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGMachineCallNode(Call({}, Id(f)), Pair(R(0), R(1))), ::testing::ExitedWithCode(11), "");
}

TEST_F(SelectorTest, ReturnsByModelAndFunctionKind)
{
    struct ReturnCase {
        const char* model;
        ILNode* (*value)();
        int interrupt; /* 0 none, 1 RTE, 2 trap 9, 3 plain return */
        const char* expected;
    };
    const ReturnCase cases[] = {
        {"KXB", nullptr, 0, "KXRTS"},
        {"KXB", [] { return R(0); }, 0, "KXRTS"},
        {"KXE", [] { return FR(0); }, 0, "KXRTS"},
        {"KXM", [] { return R(4); }, 0, "KXRTVN R4"},
        {"KXM", [] { return R(0); }, 0, "KXRTS"},
        {"KXMFPU", [] { return FR(0); }, 0, "KXRTS"},
        {"KXB", nullptr, 1, "KXRTE"},
        {"KXB", nullptr, 2, "KXTRAP #9"},
        {"KXB", nullptr, 3, "KXRTS"},
    };
    for (const ReturnCase& c : cases) {
        use(c.model);
        restart();
        PG_ResetFunctionFacts();
        PG_Facts.interrupt = c.interrupt != 0;
        PG_Facts.interrupt_trap = c.interrupt == 2;
        PG_Facts.interrupt_trap_number = 9;
        PG_Facts.interrupt_plain_return = c.interrupt == 3;
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        if (c.value)
            IL_ListAppend(ret, c.value());
        PGReturnNode(ret, &func);
        EXPECT_EQ(Joined(), c.expected) << c.model << " " << c.interrupt;
        for (const PseudoCode* p : Instructions())
            EXPECT_TRUE(p->GenFlags2 & GENFLAG2_LEAVES_FUNCTION) << c.model;
    }
    PG_ResetFunctionFacts();
    PG_Facts.no_return_instruction = 1;
    restart();
    PGReturnNode(IL_NewNode(IL_LIL_RETURN), &func);
    EXPECT_EQ(Joined(), "");
    PG_ResetFunctionFacts();
    auto returning = [](ILNode* v) {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, v);
        return ret;
    };
    use("KXB");
    EXPECT_EXIT(PGReturnNode(returning(R(4)), &func), ::testing::ExitedWithCode(11), "");
    use("KXM");
    PG_Facts.saved_register_mask = 1u << 8;
    EXPECT_EXIT(PGReturnNode(returning(R(8)), &func), ::testing::ExitedWithCode(11), "");
    use("KXM");
    EXPECT_EXIT(PGReturnNode(returning(FR(0)), &func), ::testing::ExitedWithCode(11), "");
}

/* The facts that the return reads come from the function's unit attributes:
 * the interrupt bit, the trap bit with its number, and the two plain-return
 * bits (status restored, nothing restored) of the item's second flag word. */
TEST_F(SelectorTest, ReturnFactsComeFromTheFunctionAttributes)
{
    struct FactCase {
        uint32_t item_word, reg_attr, trap;
        const char* expected;
    };
    const FactCase cases[] = {
        {0, 0, 0, "KXRTS"},
        {1u << 5, 0, 0, "KXRTE"},
        {(1u << 5) | (1u << 6), 0, 37, "KXTRAP #37"},
        {(1u << 5) | (1u << 13), 0, 0, "KXRTS"},
        {(1u << 5) | (1u << 15), 0, 0, "KXRTS"},
        {0, 1u << 5, 0, "KXRTE"},     /* the register work's copy of the word */
        {1u << 6, 0, 37, "KXRTS"},    /* a trap bit without the interrupt bit */
        {1u << 13, 0, 0, "KXRTS"},
    };
    for (const FactCase& c : cases) {
        restart();
        FunctionRecord f{};
        f.ItemWords[2] = c.item_word;
        f.ItemWords[32] = c.trap;
        f.RegAttrFlags = c.reg_attr;
        PG_SetFunctionFacts(&f);
        PGReturnNode(IL_NewNode(IL_LIL_RETURN), &f);
        EXPECT_EQ(Joined(), c.expected) << std::hex << c.item_word << " " << c.reg_attr;
    }
    /* the save mask of the register work reaches the KXM return check */
    use("KXM");
    FunctionRecord saves{};
    saves.SavedRegMask[0] = 1u << 9;
    PG_SetFunctionFacts(&saves);
    EXPECT_EQ(PG_Facts.saved_register_mask, 1u << 9);
    PG_SetFunctionFacts(nullptr);
    EXPECT_EQ(PG_Facts.interrupt, 0);
    PG_ResetFunctionFacts();
}

/* The entry function's stack set-up on the later kinds: KXENTRY for the first
 * form of the setting, the value into R15 for any other; the KXA and KXB line,
 * another function and a setting of mode 0 get nothing.  Once a function has
 * taken the first setting, the second one applies. */
TEST_F(SelectorTest, EntryFunctionSetsUpItsStack)
{
    struct EntryCase {
        const char* model;
        uint8_t mode;
        int32_t named;   /* the front-end number the setting names */
        const char* expected;
    };
    const EntryCase cases[] = {
        {"KXD", 1, 7, "KXENTRY"},       {"KXE", 2, 7, "KXMOVI 4096,R15"},
        {"KXGL", 3, 7, "KXMOVI 4096,R15"}, {"KXB", 1, 7, ""},
        {"KXM", 2, 7, ""},              {"KXA", 1, 7, ""},
        {"KXD", 1, 8, ""},              {"KXD", 0, 7, ""},
    };
    DictSymbol* symbol = Symbol("_start");
    symbol->Frt_No = 7;
    FunctionRecord f{};
    f.FuncNo = 3;
    symbol->Func = &f;
    DictSymbol* saved_first = Dict_FirstSymbol;
    Dict_FirstSymbol = symbol;
    for (const EntryCase& c : cases) {
        use(c.model);
        restart();
        record.func_pragma_mode = c.mode;
        record.func_pragma_symbol = c.named;
        record.func_pragma_value = 4096;
        PG_Driver.unit_first_entry = 1;
        PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
        EXPECT_EQ(Joined(), c.expected) << c.model << " mode " << (int)c.mode << " names " << c.named;
        EXPECT_EQ(PG_Driver.unit_first_entry, *c.expected ? 0 : 1) << c.model;
    }
    /* the second setting: the next entry function of the unit */
    use("KXD");
    record.func_pragma_mode = 1;
    record.func_pragma_symbol = 5;
    record.func_pragma2_mode = 2;
    record.func_pragma2_symbol = 7;
    record.func_pragma2_value = 0x2000;
    restart();
    PG_Driver.unit_first_entry = 0;
    PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
    EXPECT_EQ(Joined(), "KXMOVI 8192,R15");
    /* the start mark lies before the set-up */
    PG_Driver.first_function = 0;
    restart();
    PS_emit_comment("before");
    PseudoCode* before = PS_mgr_get_tail();
    PG_Driver.unit_first_entry = 0;
    PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
    EXPECT_EQ(PG_Driver.start_mark, before);
    EXPECT_EXIT(PGEntryInfoNode(IL_NewNode(IL_LIL_RETURN), &f), ::testing::ExitedWithCode(11), "");
    Dict_FirstSymbol = saved_first;
}

/* The left shift by two before a switch table names the table's base label. */
TEST_F(SelectorTest, CaseShiftNamesTheTableThatFollows)
{
    /* the allocator may leave copies of the index between the two */
    for (int copies : {0, 1, 2}) {
        restart();
        BBlock* b = BBlock_New();
        ILNode* shift = Op(IL_LEFT_SHIFT, {R(4), Imm(2)});
        std::vector<ILNode*> heads = {stmt(Assign(R(4), shift))};
        for (int c = 0; c < copies; ++c)
            heads.push_back(stmt(Assign(R(5 + c), Op(IL_INT_COPY, {R(4 + c)}))));
        heads.push_back(stmt(BranchTable(R(4 + copies), 9, {{1, 0, 0, false}})));
        b->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
        for (ILNode* h : heads)
            IL_ListAppend(b->Stmt, h);
        PGAssignNode(IL_Op(heads[0], 1));
        ASSERT_EQ(Instructions().size(), 1u);
        EXPECT_EQ(Instructions()[0]->Code, KXCASESHL);
        const uintptr_t shift_label = Instructions()[0]->Addr.AddrLabel;
        /* the refiner settles the entries' width by the entries' base label:
         * the shift and the table load must name that one */
        PGBranchTableNode(IL_Op(heads.back(), 1));
        uintptr_t base = 0, load = 0;
        for (const PseudoCode* p : Instructions()) {
            if (p->Code == KXCENT)
                base = p->Addr.AddrLabel2;
            if (p->Code == KXCASELOAD)
                load = p->Addr.AddrLabel;
        }
        EXPECT_NE(base, 0u);
        EXPECT_EQ(shift_label, base) << "the shift names the entries' base label";
        EXPECT_EQ(load, base) << "the table load names the entries' base label";
    }
    restart();
    BBlock* b = BBlock_New();
    ILNode* shift = Op(IL_LEFT_SHIFT, {R(4), Imm(2)});
    ILNode* head = stmt(Assign(R(4), shift));
    b->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
    IL_ListAppend(b->Stmt, head);
    IL_ListAppend(b->Stmt, stmt(Assign(R(5), Op(IL_INT_ADD, {R(5), R(4)}))));
    PGAssignNode(IL_Op(head, 1));
    EXPECT_EQ(Joined(), "KXSHLL2 R4");
}

} // namespace
} // namespace pgsel

namespace pgsel {

namespace {

/* --- Every case on every model -------------------------------------------------- */

TEST_F(SelectorTest, EverySelectorPicksOnlyInstructionsOfTheModel)
{
    std::vector<const Case*> all;
    for (const Case& c : IntegerCases())
        all.push_back(&c);
    for (const Case& c : FloatCompareCases())
        all.push_back(&c);
    for (const Case& c : MemoryCases())
        all.push_back(&c);
    for (const Case& c : ConstantCases())
        all.push_back(&c);
    for (const Case& c : ArithmeticCases())
        all.push_back(&c);
    for (const Case& c : FloatCases())
        all.push_back(&c);
    for (const Case& c : CombineCases())
        all.push_back(&c);
    for (const Case& c : SystemCases())
        all.push_back(&c);
    for (const Case& c : MachineCodeCases())
        all.push_back(&c);
    for (const Case& c : DspCases())
        all.push_back(&c);
    int checked = 0;
    for (const Model& m : kModels) {
        for (const Case* c : all) {
            if (!ModelFits(m, c->needs))
                continue;
            use(m);
            restart();
            opt_pseudo_no_single_precision_arithmetic = 0;
            c->run(*this);
            for (const PseudoCode* p : Instructions()) {
                EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code))
                    << c->name << ": " << PS_CodeName(p->Code, 0) << " on " << m.name;
                ++checked;
            }
        }
        /* the switch table, the returns and the calls, whose forms differ by model */
        use(m);
        restart();
        PGBranchTableNode(BranchTable(R(4), 9, {{1, 0, 0, false}, {2, 2, 2, false}}));
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ModelFits(m, EXTENDED) ? R(4) : R(0));
        PGReturnNode(ret, &func);
        PG_call_list_start();
        PGMachineCallNode(Call({R(4)}, Id(Symbol("_f"))), R(0));
        if (ModelFits(m, EXTENDED))
            PGMachineCallNode(Call({}, optreg(101), Symbol("_g")), nullptr);
        PG_call_list_end();
        for (const PseudoCode* p : Instructions()) {
            EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code)) << PS_CodeName(p->Code, 0) << " on " << m.name;
            ++checked;
        }
    }
    EXPECT_GT(checked, 400);
}

/* The description itself: a few instructions whose models the instruction set fixes. */
TEST_F(SelectorTest, ModelTableAnswersTheInstructionSet)
{
    struct Row {
        int32_t code;
        const char* on;
        const char* off;
    };
    const Row rows[] = {
        {KXBRAF, "KXB KXD KXM", "KXA"},
        {KXRTVN, "KXM KXMFPU", "KXA KXB KXE KXG"},
        {KXJUMSRNIDISP, "KXM KXMFPU", "KXD KXGL"},
        {KXFCMPSEQ, "KXBF KXE KXG KXMFPU", "KXB KXM KXD"},
        {KXFCMPEQ, "KXE KXG KXMFPU", "KXBF KXB"},
        {KXFSQRTS, "KXE", "KXBF"},
        {KXLDTLB, "KXD KXE KXG", "KXA KXB KXM"},
        {KXSHAD, "KXD KXM", "KXA KXB KXBF"},
        {KXPADD, "KXBDSP KXDDSP KXGLDSP", "KXD KXE KXM"},
        {KXCMPEQ, "KXA KXB KXBF KXBDSP KXD KXDDSP KXE KXGL KXGLDSP KXG KXM KXMFPU", ""},
        {SETT, "KXA KXM", ""},
        {KXDIV1, "KXA KXM", ""},
    };
    for (const Row& r : rows) {
        std::istringstream on(r.on), off(r.off);
        std::string name;
        while (on >> name)
            EXPECT_TRUE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
        while (off >> name)
            EXPECT_FALSE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
    }
    EXPECT_FALSE(MD_ModelHasInstruction(MD_MODEL_PPC601, KXADD));
    EXPECT_EXIT(MD_ModelHasInstruction(1, KXADD), ::testing::ExitedWithCode(11), "");
}

} // namespace
} // namespace pgsel
