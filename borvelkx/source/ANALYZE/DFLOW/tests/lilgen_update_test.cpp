/* The data-flow updates around LIL generation: implicit aliases that only tie
 * a variable to its descriptor symbols are dropped, argument links are cut,
 * and a function left with too many Objects gets the lower scheduling level. */
#include <cstdlib>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "MD/gra_reg_effect.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "MD/md_lil_fields.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

namespace {

struct LilGenUpdate : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a y=x");
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
    }
    ILNode* address_of(char c) { return unary(IL_ADDRESS, id(c)); }
    /* A compiler-made table whose initializer names the variables given. */
    DictSymbol* list_symbol(char c, std::initializer_list<char> named)
    {
        DictSymbol* s = symbol(c);
        s->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_HAS_INIT_VALUE;
        ILNode* list = IL_NewNode(IL_INIT_LIST);
        for (char n : named)
            IL_ListAppend(list, address_of(n));
        s->Init_IL_Tree = list;
        return s;
    }
    bool may(char a, char b)
    {
        const AliasEntry* e = Find_Alias_Entry(named_obj(a), named_obj(b));
        return e && (e->AliasFlags & ALIAS_MAY) && Find_Alias_Entry(named_obj(b), named_obj(a));
    }
    int32_t object_records() const
    {
        int32_t n = 0;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            ++n;
        return n;
    }
};

} // namespace

TEST_F(LilGenUpdate, BareImplicitAliasesGoFromBothSides)
{
    Object* a = Get_Object_Of_Symbol(symbol('A'));
    Object* b = Get_Object_Of_Symbol(symbol('B'));
    Object* c = Get_Object_Of_Symbol(symbol('C'));
    Add_Alias_Of_Object(a, b, 3);
    Add_Alias_Of_Object(a, c, 3);
    Add_Alias_Of_Object(a, c, 1); /* implicit and may: kept */
    Update_Dflow_Before_LilGen();
    EXPECT_EQ(Dflow_IsMilLevel, 0);
    Update_Dflow_After_LilGen();
    EXPECT_EQ(Find_Alias_Entry(a, b), nullptr);
    EXPECT_EQ(Find_Alias_Entry(b, a), nullptr);
    EXPECT_FALSE(Obj_Is(b, OF_HasAlias));
    ASSERT_NE(Find_Alias_Entry(a, c), nullptr);
    ASSERT_NE(Find_Alias_Entry(c, a), nullptr);
    EXPECT_TRUE(Obj_Is(a, OF_HasAlias));
    EXPECT_EQ(Dflow_IsActive, 0);
}

/* The argument of a by-reference dummy and the dummy name each other; after
 * LIL generation neither link is left. */
TEST_F(LilGenUpdate, ArgumentLinksAreCut)
{
    Object* x = obj('x');
    ILNode* call_node = call('F');
    statement_tree('A', call_node);
    Register_RefPoints_Of_Tree(call_node);
    ILNode* anchor = IL_Op(call_node, 3);
    ASSERT_TRUE(anchor && Dflow_IsSideEffectRef(anchor));
    ILNode* arg = Make_Ref_Node_Of_Object(x, REF_USE);
    ILNode* dummy = Make_Ref_Node_Of_Object(x, REF_USE);
    Set_Alias_RefPoint(anchor, dummy, 1);
    RP(dummy)->DummyToArgLink = arg;
    RP(arg)->ArgToDummyLink = dummy;
    Update_Dflow_Before_LilGen();
    EXPECT_EQ(RP(dummy)->DummyToArgLink, nullptr);
    EXPECT_EQ(RP(arg)->ArgToDummyLink, nullptr);
}

TEST_F(LilGenUpdate, BrokenArgumentLinkIsAnInternalError)
{
    ILNode* call_node = call('F');
    statement_tree('A', call_node);
    Register_RefPoints_Of_Tree(call_node);
    ILNode* anchor = IL_Op(call_node, 3);
    ILNode* arg = Make_Ref_Node_Of_Object(obj('x'), REF_USE);
    ILNode* dummy = Make_Ref_Node_Of_Object(obj('x'), REF_USE);
    Set_Alias_RefPoint(anchor, dummy, 1);
    RP(dummy)->DummyToArgLink = arg; /* the argument names no dummy */
    EXPECT_DEATH(Update_Dflow_Before_LilGen(), "");
}

/* An I/O list table names other tables by address; before LIL generation it
 * becomes a may alias of the variable an inner list names first, of the
 * array a registered element node passes and of what that node passes with
 * it. A list that names no other list is no list table. */
TEST_F(LilGenUpdate, ParameterListsAliasWhatTheyName)
{
    list_symbol('L', {'D', 'E'});
    DictSymbol* s = list_symbol('S', {'L', 'P'});
    DictSymbol* lone = list_symbol('T', {'P'});
    for (char c : {'S', 'T', 'P', 'C', 'D', 'E'})
        Get_Object_Of_Symbol(symbol(c));
    ILNode* array = IL_NewNode(IL_ARRAY_BASE);
    IL_SetWordPtr(array, IL_WORD_SYMBOL, symbol('P'));
    ILNode* element = binary(IL_ASSIGN, unary(IL_ADDRESS, array), address_of('C'));
    Register_Param_List(s, nullptr);
    Register_Param_List(lone, nullptr);
    Register_Param_List(nullptr, element);
    Update_Dflow_Before_LilGen();
    EXPECT_TRUE(may('S', 'D'));
    EXPECT_TRUE(may('S', 'P'));
    EXPECT_TRUE(may('S', 'C'));
    EXPECT_TRUE(may('P', 'C'));
    EXPECT_FALSE(may('S', 'E')); /* only the first variable of the inner list */
    EXPECT_FALSE(may('T', 'P'));
    EXPECT_FALSE(may('S', 'L')); /* the inner list itself is named, not aliased */
    /* the tables are gone: a second update adds nothing */
    Remove_Alias_Of_Object(named_obj('S'), named_obj('D'));
    Update_Dflow_Before_LilGen();
    EXPECT_FALSE(may('S', 'D'));
    /* an element node must pass an array */
    EXPECT_DEATH(Register_Param_List(nullptr, binary(IL_ASSIGN, address_of('C'), address_of('D'))), "");
}

/* The parameter expansion registers its I/O tables with the data flow, and
 * what it registers is what the tables alias: a list table, and the store of
 * an address into a word of a table. */
TEST_F(LilGenUpdate, TheExpansionsIoTablesAliasWhatTheyName)
{
    list_symbol('L', {'D'});
    DictSymbol* s = list_symbol('S', {'L', 'P'});
    for (char c : {'S', 'P', 'C', 'D'})
        Get_Object_Of_Symbol(symbol(c));
    ILNode* table = IL_NewNode(IL_ARRAY_BASE);
    IL_SetWordPtr(table, IL_WORD_SYMBOL, symbol('P'));
    ILNode* word = binary(IL_BYTE_INDEX, table, var('x'));
    Dflow_RegisterIoParamTable(s, nullptr);
    ILNode* store = binary(IL_ASSIGN, word, address_of('C'));
    statement_tree('A', store);
    Register_RefPoints_Of_Tree(store);
    Dflow_RegisterIoParamTable(nullptr, store);
    Update_Dflow_Before_LilGen();
    EXPECT_TRUE(may('S', 'D'));
    EXPECT_TRUE(may('S', 'P'));
    EXPECT_TRUE(may('P', 'C'));
    EXPECT_FALSE(may('S', 'L'));
}

/* The count takes every record of the Object table, sentinels included; the
 * test is off at 0 and under ORVEL_IGNORE_MAXREF. */
TEST_F(LilGenUpdate, TooManyObjectsAfterLilGen)
{
    const int32_t records = object_records();
    struct Case {
        int32_t limit;
        bool ignore;
        int expected;
    } cases[] = {{records, false, 0}, {records - 1, false, 1}, {0, false, 0}, {records - 1, true, 0}};
    for (const Case& c : cases) {
        opt_dflow_max_object_after_lilgen = c.limit;
        if (c.ignore)
            setenv("ORVEL_IGNORE_MAXREF", "1", 1);
        EXPECT_EQ(Dflow_Too_Many_Objects_After_LilGen(), c.expected) << "limit " << c.limit << (c.ignore ? " ignored" : "");
        unsetenv("ORVEL_IGNORE_MAXREF");
    }
    opt_back_print_error = 1;
    opt_dflow_max_object_after_lilgen = records - 1;
    testing::internal::CaptureStdout();
    Dflow_Too_Many_Objects_After_LilGen();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "max_object_after_lilgen(" + std::to_string(records - 1) + ") < " + std::to_string(records) + "\n");
}

TEST_F(LilGenUpdate, DumpHeadingsNameTheFunction)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* saved = Dflow_DumpFile;
    Dflow_DumpFile = open_memstream(&text, &size);
    opt_dflow_dump = 1;
    opt_dflow_dump_all_pre_lil_gen = 1;
    opt_dflow_dump_all_post_lil_gen = 1;
    Update_Dflow_Before_LilGen();
    Update_Dflow_After_LilGen();
    std::fclose(Dflow_DumpFile);
    Dflow_DumpFile = saved;
    const std::string out(text, size);
    std::free(text);
    const std::string name = Dflow_Name_Of_Symbol(&func);
    EXPECT_NE(out.find("\n\n\n ========  MIL of Function " + name + " (before LIL-GEN) =======\n\n\n"), std::string::npos);
    EXPECT_NE(out.find("\n\n\n ========  MIL of Function " + name + " (after LIL-GEN) =======\n\n\n"), std::string::npos);
    EXPECT_LT(out.find("(before LIL-GEN)"), out.find("(after LIL-GEN)"));
}

/* Before global register allocation every register and each part of SR and
 * of the floating-point registers is an Object; at the scope's exits the
 * registers the function returns its value in, and the stack pointer, are
 * live, no other register is; registers are tracked until the next scope
 * set-up. */
TEST_F(LilGenUpdate, BeforeAllocationRegistersBecomeObjectsLiveAtTheExitsTheyReturnIn)
{
    Update_Dflow_Before_LilGen();
    Update_Dflow_After_LilGen();
    current_scope = func.FirstScope;
    ASSERT_NE(current_scope, nullptr);
    current_scope_no = current_scope->ScopeNumber;
    Analyze_RefPointsActive = current_scope_no;
    InitAnalyzeForLow();
    ASSERT_NE(current_scope->ExitList, nullptr);
    graGetReturnRegSet(&func, 1, KXREG_R0);
    Update_Dflow_Before_Alloc();
    EXPECT_EQ(Dflow_RegistersTracked, 1);
    EXPECT_EQ(Dflow_RegisterAllocationPhase, 1);
    for (int32_t reg = 1; reg <= 101; ++reg)
        EXPECT_NE(Dflow_RegisterObjects[reg][DFLOW_WHOLE_REGISTER], nullptr) << "register " << reg;
    for (int32_t part = 0; part < 4; ++part)
        EXPECT_NE(Dflow_RegisterObjects[KXREG_SR][part], nullptr) << "SR part " << part;
    for (int32_t reg : {60, 67, 68, 83})
        for (int32_t part : {0, 1}) {
            EXPECT_NE(Dflow_RegisterObjects[reg][part], nullptr) << "register " << reg << " part " << part;
            EXPECT_EQ(Dflow_RegisterObjects[reg][2], nullptr) << "register " << reg << " has two parts";
        }
    EXPECT_EQ(Dflow_RegisterObjects[KXREG_R1][0], nullptr) << "a general register has no parts";
    auto live_at_exits = [&](int32_t reg) {
        const uint32_t n = (uint32_t)Dflow_RegisterObjects[reg][DFLOW_WHOLE_REGISTER]->ObjectNo;
        for (const BBlockListNode* c = current_scope->ExitList; c; c = c->next)
            if (!c->LiveSet || n >= BitSet_Size(c->LiveSet) || !BitSet_Contains(c->LiveSet, n))
                return false;
        return true;
    };
    EXPECT_TRUE(live_at_exits(KXREG_R0));
    EXPECT_TRUE(live_at_exits(KXREG_R15));
    EXPECT_FALSE(live_at_exits(KXREG_R1));
    EXPECT_FALSE(live_at_exits(KXREG_R4));
    Init_Dflow_For_Scope_On_Low();
    EXPECT_EQ(Dflow_RegistersTracked, 0);
    EXPECT_EQ(Dflow_RegisterAllocationPhase, 0);
    TerminateAnalyzeForLow();
    current_scope = nullptr;
    current_scope_no = 0;
}

/* The allocator's register leaves: plain REG leaves, or with lopt,opt_reg
 * references of the register's Object (a definition kills it) typed by the
 * register's class; a part of SR is also the field selector the code
 * generator reads. */
TEST_F(LilGenUpdate, WithOptRegTheAllocatorsRegisterLeavesAreReferences)
{
    CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
    regTableBuild();
    initializeScopeAlloc();
    const auto saved = opt_lopt_opt_reg;
    opt_lopt_opt_reg = 0;
    ILNode* plain = makeRegLeaf(true, 3, RA_ID_WHOLE);
    EXPECT_EQ(IL_Kind(plain), IL_REG);
    EXPECT_EQ(Lil_GetField(plain, LF_RegPart), 0);
    opt_lopt_opt_reg = 1;
    ILNode* def = makeRegLeaf(true, 3, RA_ID_WHOLE);
    ASSERT_EQ(IL_Kind(def), IL_OPT_REG);
    EXPECT_EQ(lilGetNodeRegister(def), lilGetNodeRegister(plain));
    EXPECT_EQ(lilGetNodeRegisterPart(def), DFLOW_WHOLE_REGISTER);
    EXPECT_EQ(RP(def)->Object, Get_Object_Of_Register(lilGetNodeRegister(plain), DFLOW_WHOLE_REGISTER));
    EXPECT_EQ(RP_Kind(RP(def)), REF_DEFINE);
    EXPECT_TRUE(RP_Is(RP(def), RF_IsKillingDef));
    EXPECT_EQ(IL_GetNodeType(def).TypeCode, RA_TypeInt32.TypeCode);
    EXPECT_EQ(IL_GetNodeType(def).Attribute, RA_TypeInt32.Attribute);
    ILNode* use = makeRegLeaf(false, 3, RA_ID_WHOLE);
    EXPECT_EQ(RP_Kind(RP(use)), REF_USE);
    EXPECT_FALSE(RP_Is(RP(use), RF_IsKillingDef));
    ILNode* t = makeRegLeaf(false, RA_NO_SR, RA_ID_EVEN);
    EXPECT_EQ(Lil_OptRegNo(t), RA_CODE_SR);
    EXPECT_EQ(Lil_OptRegPart(t), 0);
    EXPECT_EQ((RP(t)->SymbolWord >> 14) & 3, 0u);
    opt_lopt_opt_reg = saved;
    regTableForget();
    DeleteMemSection(RA_MemFunction);
    RA_MemFunction = nullptr;
}
