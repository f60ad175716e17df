/* Objects reached through a base symbol, and automatic character values of
 * run-time length allocated for their block. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/allocatable_object.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/temp_vars.h"

namespace {

// Builds small statement lists by hand, runs the allocatable-object pass over them and compares
// the statements and symbol links that come out. The fixture sets up the options, the current
// function and one block called body, and its helpers make typed nodes, variables and SUBSTR
// values. Tests of block-local strings put values in compiler variables between BeginBlock and
// EndBlock, then read the block back as text through statements(). Tests of base symbols call the
// pass's predicate and name expansion, or run the statement walk, and inspect the rewritten
// operands. The current statement head is global state, so it has to be set before a step that
// inserts or rewrites code.
constexpr uint32_t kAdjustable = 0xFFFFFFFFu;
// The byte size sits in its own field of the attribute word next to the sign bit, so this is the
// size 4 shifted into place with the signed flag added.
constexpr uint32_t kInt4 = (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
constexpr uint32_t kIntArray = (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_ARRAY;

// The two target strings are members because the option pointers set in SetUp point straight into
// their buffers. They have to live as long as the options are in use, and TearDown nulls the
// pointers before the strings are destroyed.
struct AllocatableObjectTest : IrFixture {
    std::string target = "PPC";
    std::string storage_target = "PPC";
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_param_target = target.data();
        opt_storage_target = storage_target.data();
        opt_back_kx_cpu = 4;
        SetCurrentFunction(&func);
        PE_InitArgArea();
        // Routine symbols remembered from an earlier test are dropped before the pass starts, so
        // that each test makes its own in the function it has just set up.
        AllocatableObject_ForgetRoutines();
        AllocatableObject_Init();
        body = BBlock_New();
    }
    void TearDown() override
    {
        // The pass ends and the expansion section closes while the current function and the base
        // fixture still exist. Ending it here also matters for the next SetUp, since a second Init
        // on a running pass exits the process.
        AllocatableObject_Term();
        PE_CloseExpandSection();
        opt_param_target = opt_storage_target = nullptr;
        opt_back_kx_cpu = 0;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static ILNode* typed(int kind, uint32_t attribute, uint32_t type_code)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, attribute, type_code);
        return n;
    }
    static ILNode* id_of(DictSymbol* s, uint32_t attribute, uint32_t type_code)
    {
        ILNode* id = typed(IL_ID, attribute, type_code);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        return id;
    }
    // The symbol starts out as a compiler variable, and clearing the flag turns it into one that
    // looks declared in the source. The difference matters for lengths: a length already in a
    // compiler variable is used as it is, while a computed length is first assigned to a new one.
    static DictSymbol* int_variable(bool compiler_made)
    {
        DictSymbol* s = PE_NewCompilerSymbol(CLASS_AUTO, PE_CHAIN_AUTO);
        Sym_SetType(s, ATTR_KIND_INTEGER);
        Sym_SetKind(s, KIND_OBJECT);
        s->Attribute = kInt4;
        if (!compiler_made)
            s->TypeInfo &= ~TI_IS_COMPILER_GENERATED;
        return s;
    }
    static ILNode* int_id(DictSymbol* s) { return id_of(s, kInt4, ATTR_KIND_INTEGER); }
    /* SUBSTR(text, 1, length) of run-time length. */
    static ILNode* substring(ILNode* length)
    {
        // The all-ones attribute stands in the place of a byte length and marks the string as
        // having no constant length, in contrast to the 80 on the text operand. This is what sends
        // the value to run-time allocation when it is stored.
        ILNode* n = typed(IL_SUBSTR, kAdjustable, ATTR_KIND_STRING);
        ILNode* text = typed(IL_ID, 80, ATTR_KIND_STRING);
        IL_SetWordPtr(text, IL_WORD_SYMBOL, int_variable(false));
        const ILNode* ops[] = {text, int_id(int_variable(false)), length};
        for (int i = 0; i < 3; ++i) {
            // Operand and parent links are separate and both are set by hand. A rewrite that
            // replaces a node has to find the parent slot that holds it.
            IL_SetOp(n, i + 1, const_cast<ILNode*>(ops[i]));
            IL_SetParent(const_cast<ILNode*>(ops[i]), n);
        }
        return n;
    }
    ILNode* append(ILNode* statement)
    {
        // With no reference statement the new one goes to the end of the block, so the order of
        // append calls is the order of execution.
        BBlock_InsertStmt(nullptr, statement, body, 0);
        return statement;
    }
    static std::string callee(const ILNode* call)
    {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        // The identifier text is taken with its stored length instead of relying on a terminator.
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    }
    /* The block's statements as kinds, calls by their routine and argument count. */
    std::string statements() const
    {
        // An assignment prints the kinds of its two sides and a library call prints its routine
        // with the argument count. An allocation of one object with the arguments (1, base,
        // length) therefore reads _tk_autoalloc/3, and the whole rewritten order can be checked
        // with one string comparison.
        std::string out;
        for (ILNode* head : IL_Stmts(body)) {
            const ILNode* s = IL_Op(head, 1);
            out += out.empty() ? "" : " ";
            if (IL_Kind(s) == IL_LIB_CALL)
                out += callee(s) + "/" + std::to_string(IL_ListLength(IL_Op(s, 1)));
            else if (IL_Kind(s) == IL_ASSIGN || IL_Kind(s) == IL_STR_ASSIGN)
                out += std::string(IL_KindName(IL_Kind(s))) + "(" + IL_KindName(IL_Kind(IL_Op(s, 1))) + "," +
                       IL_KindName(IL_Kind(IL_Op(s, 2))) + ")";
            else
                out += IL_KindName(IL_Kind(s));
        }
        return out;
    }
    // Counts from 0 and does not check for the end of the list, so the index must be below the
    // number of statements. The tests compare statements() first, which fixes that number.
    ILNode* statement(int index) const
    {
        ILNode* head = IL_ListFirst(body->Stmt);
        while (index-- > 0)
            head = IL_NextElement(head);
        return IL_Op(head, 1);
    }
    static DictSymbol* symbol_of(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
    /* Moves the operand into a compiler variable as the walk does in its statement. */
    static void store(ILNode* expr)
    {
        // PE_AssignToTemp has no argument for the insertion point, so the statement that contains
        // the expression has to be made current first. Otherwise the new code would be placed
        // relative to whichever statement was current before.
        SetCurrentStmtHead(IL_GetStmtHead(expr));
        PE_AssignToTemp(expr, CLASS_AUTO, PE_CHAIN_AUTO);
    }
};

TEST_F(AllocatableObjectTest, RunTimeLengthValuesAreAllocatedForTheirBlock)
{
    PE_OpenExpandSection();
    AllocatableObject_BeginBlock();
    /* the first length is an expression, stored into a variable of its own; the
     * second is already a compiler variable */
    ILNode* sum = binary(IL_ADD, int_id(int_variable(false)), int_id(int_variable(false)));
    IL_SetNodeType(sum, kInt4, ATTR_KIND_INTEGER);
    ILNode* first = substring(sum);
    append(binary(IL_STR_ASSIGN, typed(IL_ID, 80, ATTR_KIND_STRING), first));
    DictSymbol* second_length = int_variable(true);
    ILNode* second = substring(int_id(second_length));
    append(binary(IL_STR_ASSIGN, typed(IL_ID, 80, ATTR_KIND_STRING), second));
    // Both values are stored before the block is ended, because EndBlock writes a single free call
    // covering the allocations recorded since BeginBlock.
    store(first);
    store(second);
    AllocatableObject_EndBlock(body);
    // Index 0 computes the first length, 1 allocates, 2 fills the object and 3 is the original
    // assignment. Indexes 4 to 6 repeat this without a length assignment, since that length is
    // already in a compiler variable. Index 7 frees both objects with 1 + 2 * 2 = 5 arguments.
    EXPECT_EQ(statements(), "ASSIGN(ID,ADD) _tk_autoalloc/3 STR_ASSIGN(INDIRECT,SUBSTR) STR_ASSIGN(ID,INDIRECT) "
                            "_tk_autoalloc/3 STR_ASSIGN(INDIRECT,SUBSTR) STR_ASSIGN(ID,INDIRECT) _tk_autofree/5");

    /* the first value's variable: its length, then its base pointer */
    DictSymbol* first_length = symbol_of(IL_Op(statement(0), 1));
    // An INDIRECT has the pointer as operand 1 and an ID of a type symbol as operand 2. The
    // pointer says where the object is and the type symbol what is found there.
    const ILNode* target = IL_Op(statement(2), 1);
    DictSymbol* first_base = symbol_of(IL_Op(target, 1));
    EXPECT_EQ(Sym_DeclaredType(first_base), DT_POINTER);
    const DictSymbol* type_symbol = symbol_of(IL_Op(target, 2));
    EXPECT_EQ(Sym_Kind(type_symbol), KIND_TYPE_MEMBER);
    // Statement 5 is the store of the second value, so the head of the function's type symbol list
    // is the type symbol made last. New ones go to the front.
    EXPECT_EQ(func.TypeSymbolList, IL_WordPtr<DictSymbol>(IL_Op(IL_Op(statement(5), 1), 2), IL_WORD_SYMBOL));
    /* the statement reads the value through the base */
    EXPECT_EQ(IL_Kind(IL_Op(statement(3), 2)), IL_INDIRECT);
    EXPECT_EQ(symbol_of(IL_Op(IL_Op(statement(3), 2), 1)), first_base);

    /* _tk_autoalloc(1, base, length) */
    const ILNode* alloc = IL_Op(IL_ListFirst(IL_Op(statement(1), 1)), 1);
    EXPECT_EQ(IL_Kind(alloc), IL_CONST);
    const ILNode* base_arg = IL_NextElement(IL_ListFirst(IL_Op(statement(1), 1)));
    // The base is passed by reference and marked as defined because the routine writes the new
    // address into it. Without the defined mark the call would look as if it left the base
    // unchanged.
    EXPECT_EQ(Arg_Flags(base_arg), (uint32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD));
    EXPECT_EQ(symbol_of(IL_Op(base_arg, 1)), first_base);

    /* _tk_autofree(2, later base, later length, earlier base, earlier length) */
    std::vector<DictSymbol*> freed;
    // The walk starts at the second argument to skip the leading count. What remains are base and
    // length pairs, with the latest allocation first.
    for (ILNode* arg = IL_NextElement(IL_ListFirst(IL_Op(statement(7), 1))); arg; arg = IL_NextElement(arg))
        freed.push_back(symbol_of(IL_Op(arg, 1)));
    ASSERT_EQ(freed.size(), 4u);
    EXPECT_EQ(freed[1], second_length);
    EXPECT_EQ(freed[2], first_base);
    EXPECT_EQ(freed[3], first_length);
    EXPECT_NE(freed[0], first_base);
}

// The returned comparison reads the allocated string, and nothing placed after a RETURN would run.
// The comparison is therefore assigned to a variable first, then the object is freed, and the
// RETURN comes last. One object gives the free call 1 + 2 = 3 arguments.
TEST_F(AllocatableObjectTest, ReturnedValueIsStoredBeforeTheBlockFreesItsObjects)
{
    PE_OpenExpandSection();
    AllocatableObject_BeginBlock();
    DictSymbol* length = int_variable(true);
    ILNode* value = substring(int_id(length));
    ILNode* ret = append(IL_NewNode(IL_RETURN));
    ILNode* compare = binary(IL_STR_COMP, value, typed(IL_ID, 80, ATTR_KIND_STRING));
    IL_SetNodeType(compare, kInt4, ATTR_KIND_INTEGER);
    IL_SetOp(ret, 1, compare);
    IL_SetParent(compare, ret);
    store(value);
    AllocatableObject_EndBlock(body);
    EXPECT_EQ(statements(), "_tk_autoalloc/3 STR_ASSIGN(INDIRECT,SUBSTR) ASSIGN(ID,STR_COMP) _tk_autofree/3 RETURN");
    /* a block that made nothing frees nothing */
    AllocatableObject_EndBlock(body);
    EXPECT_EQ(statements(), "_tk_autoalloc/3 STR_ASSIGN(INDIRECT,SUBSTR) ASSIGN(ID,STR_COMP) _tk_autofree/3 RETURN");
}

TEST_F(AllocatableObjectTest, AllocatableArraysAreReachedThroughTheirBase)
{
    DictSymbol* array = int_variable(false);
    // The declared type and the array flag together make this an allocatable array. The plain
    // variable gets neither and serves as the control in the same statements.
    Sym_SetDeclaredType(array, DT_ARRAY_POINTER);
    array->TypeInfo |= TI_IS_ARRAY;
    DictSymbol* plain = int_variable(false);

    ILNode* use = append(binary(IL_ASSIGN, int_id(plain), id_of(array, kInt4, kIntArray)));
    ILNode* again = append(binary(IL_ASSIGN, int_id(plain), id_of(array, kInt4, kIntArray)));
    /* _tk_dealloc(array) takes the base pointer itself */
    ILNode* dealloc = IL_NewNode(IL_LIB_CALL);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_SetOp(dealloc, 1, list);
    IL_SetParent(list, dealloc);
    ILNode* routine = PE_MakeRoutineId("_tk_dealloc");
    IL_SetOp(dealloc, 2, routine);
    IL_SetParent(routine, dealloc);
    // The argument starts out as a reference to the array like the two assignments above, so any
    // difference in the result comes from its place under _tk_dealloc.
    IL_ListAppend(list, unary(IL_ARG, id_of(array, kInt4, kIntArray)));
    append(dealloc);

    for (ILNode* head : IL_Stmts(body)) {
        // The head is made current for each statement before its expansion, since code inserted by
        // the walk is placed by it.
        SetCurrentStmtHead(head);
        PE_ExpandStmt(IL_Op(head, 1));
    }
    const ILNode* first = IL_Op(use, 2);
    ASSERT_EQ(IL_Kind(first), IL_INDIRECT);
    DictSymbol* base = symbol_of(IL_Op(first, 1));
    // The base is kept on the array's own symbol, with a flag that says the field is valid. This
    // is how later references find the same pointer instead of making another.
    EXPECT_EQ(array->BaseSymbol, base);
    EXPECT_TRUE(array->StorageFlags & SYM_HAS_BASE_SYMBOL);
    // A base made by the pass is marked as having its address taken, so it has to stay in memory
    // where a routine can reach it by reference. A pointer that came with the array is not marked
    // in this way.
    EXPECT_TRUE(Sym_Is(base, TI_ADDRESS_IS_TAKEN));
    const DictSymbol* type_symbol = symbol_of(IL_Op(first, 2));
    EXPECT_EQ(Sym_Kind(type_symbol), KIND_TYPE_MEMBER);
    /* a second reference reuses the base and the type symbol */
    const ILNode* second = IL_Op(again, 2);
    ASSERT_EQ(IL_Kind(second), IL_INDIRECT);
    EXPECT_EQ(symbol_of(IL_Op(second, 1)), base);
    EXPECT_EQ(symbol_of(IL_Op(second, 2)), type_symbol);
    const ILNode* passed = IL_ListFirst(list);
    // Here the operand is the ID of the base and not an INDIRECT through it, because the routine
    // needs the pointer variable and not the array contents. The type of the argument node has to
    // follow its new operand, which the last check on it covers.
    ASSERT_EQ(IL_Kind(IL_Op(passed, 1)), IL_ID);
    EXPECT_EQ(symbol_of(IL_Op(passed, 1)), base);
    EXPECT_EQ(IL_GetNodeType(passed).TypeCode, IL_GetNodeType(IL_Op(passed, 1)).TypeCode);
    /* an ordinary variable is left alone */
    EXPECT_EQ(IL_Kind(IL_Op(use, 1)), IL_ID);
    EXPECT_FALSE(AllocatableObject_NeedsBaseSymbol(plain));
}

TEST_F(AllocatableObjectTest, BaseSymbolsByKindOfObject)
{
    auto object = [&] { return int_variable(false); };
    DictSymbol* automatic = object();
    // The same length flag is put on an automatic object and on a parameter. Only the automatic
    // one needs a base, so the symbol kind has to be looked at as well as the flag.
    automatic->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    DictSymbol* parameter = object();
    parameter->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    Sym_SetKind(parameter, KIND_PARAMETER);
    DictSymbol* area = object();
    area->SymbolFlags |= SF_IS_ALLOCATABLE_FIXED_SIZE_AREA;
    DictSymbol* member = object();
    member->TypeInfo |= TI_IS_STRUCT_MEMBER;
    // A member finds its storage through its parent. The member needs a base while the area itself
    // reports false, and the pointer is recorded on the area so that its members can share it.
    member->Parent = area;
    DictSymbol* based = object();
    // Having a base symbol is not enough by itself for this scalar. The flag for a common base in
    // the current frame has to be set too, as the pair based and only_based shows.
    based->StorageFlags |= SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME;
    DictSymbol* only_based = object();
    only_based->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    const struct {
        DictSymbol* symbol;
        bool expected;
    } cases[] = {{automatic, true}, {parameter, false}, {member, true},   {area, false},
                 {based, true},     {only_based, false}, {object(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(AllocatableObject_NeedsBaseSymbol(c.symbol), c.expected);

    /* a member's array address is the base of its area plus the member's offset */
    member->Location = 12;
    ILNode* address = typed(IL_ARRAY_BASE, kInt4, kIntArray);
    IL_SetWordPtr(address, IL_WORD_SYMBOL, member);
    // The name is replaced inside its parent, so it needs one. The outcome is read from the holder
    // because the old address node is no longer the operand afterwards.
    ILNode* holder = unary(IL_ADDRESS, address);
    DictSymbol* base = AllocatableObject_ExpandName(address);
    EXPECT_EQ(area->BaseSymbol, base);
    const ILNode* sum = IL_Op(holder, 1);
    ASSERT_EQ(IL_Kind(sum), IL_ADD);
    EXPECT_EQ(symbol_of(IL_Op(sum, 1)), base);
    EXPECT_EQ(IL_Kind(IL_Op(sum, 2)), IL_CONST);
}

/* The parallelizer's per-processor copies of arrays of run-time size: an
 * array declared without storage whose storage its base pointer holds.
 * The pointer the allocation filled is the address, no base of the
 * phase's own. */
TEST_F(AllocatableObjectTest, DeclaredArraysOfABasePointerAreReachedThroughIt)
{
    DictSymbol* pointer = int_variable(true);
    // Builds variants that differ from the accepted case in one property at a time. The base flag
    // is set even when the pointer is null, so that case shows that the pointer itself is checked
    // and not just the flag.
    auto copy = [&](bool array, DictSymbol* base, int32_t cls) {
        DictSymbol* s = int_variable(true);
        Sym_SetClass(s, cls);
        if (array)
            s->TypeInfo |= TI_IS_ARRAY;
        s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
        s->BaseSymbol = base;
        return s;
    };
    DictSymbol* based = copy(true, pointer, CLASS_EXTERN_DECL);
    DictSymbol* parameter = copy(true, pointer, CLASS_EXTERN_DECL);
    // Class, array flag and pointer are the same as for the accepted symbol, which leaves the
    // parameter kind as the one reason for the refusal.
    Sym_SetKind(parameter, KIND_PARAMETER);
    const struct {
        const char* what;
        DictSymbol* symbol;
        bool expected;
    } cases[] = {
        {"declared array of a base pointer", based, true},
        {"without its pointer", copy(true, nullptr, CLASS_EXTERN_DECL), false},
        {"a scalar", copy(false, pointer, CLASS_EXTERN_DECL), false},
        {"an array of the frame", copy(true, pointer, CLASS_AUTO), false},
        {"a defined array", copy(true, pointer, CLASS_EXTERN_DEF), false},
        {"a parameter", parameter, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllocatableObject_NeedsBaseSymbol(c.symbol), c.expected) << c.what;

    /* an element: the array's address becomes the pointer's value */
    ILNode* address = typed(IL_ARRAY_BASE, kInt4, kIntArray);
    IL_SetWordPtr(address, IL_WORD_SYMBOL, based);
    ILNode* holder = unary(IL_ADDRESS, address);
    // The result is the pointer already attached to the array, and the operand becomes a plain ID
    // of it with no addition, as this symbol is not a member at an offset.
    EXPECT_EQ(AllocatableObject_ExpandName(address), pointer);
    ASSERT_EQ(IL_Kind(IL_Op(holder, 1)), IL_ID);
    EXPECT_EQ(symbol_of(IL_Op(holder, 1)), pointer);
    EXPECT_FALSE(Sym_Is(pointer, TI_ADDRESS_IS_TAKEN)) << "the pointer is read, not moved";
    /* an array of the frame keeps its own address */
    DictSymbol* frame = copy(true, pointer, CLASS_AUTO);
    ILNode* own = typed(IL_ARRAY_BASE, kInt4, kIntArray);
    IL_SetWordPtr(own, IL_WORD_SYMBOL, frame);
    ILNode* own_holder = unary(IL_ADDRESS, own);
    // A null result means the name needed no base. The holder must then still have the very same
    // node as its operand, not an equal copy.
    EXPECT_EQ(AllocatableObject_ExpandName(own), nullptr);
    EXPECT_EQ(IL_Op(own_holder, 1), own);
}

TEST_F(AllocatableObjectTest, Misuse)
{
    // SetUp has already started the pass, so this is a second start. Each EXPECT_EXIT runs its
    // statement in a child process, and the state of this process is not changed by the failing
    // call.
    EXPECT_EXIT(AllocatableObject_Init(), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(AllocatableObject_ExpandName(IL_NewNode(IL_ADD)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(AllocatableObject_ExpandByteIndex(IL_NewNode(IL_ADD)), ::testing::ExitedWithCode(11), "");
    // Two things differ from the accepted call further down: the first symbol is not compiler
    // generated, and no statement has been made current in this test.
    EXPECT_EXIT(AllocatableObject_RegisterAllocation(int_variable(false), int_variable(true)),
                ::testing::ExitedWithCode(11), "");
    AllocatableObject_EndBlock(body); /* nothing to free */
    // A block that never received a statement may have no list at all, so a null list counts as
    // length 0.
    EXPECT_EQ(body->Stmt ? IL_ListLength(body->Stmt) : 0, 0);
    /* a recorded allocation in a block without statements */
    append(binary(IL_ASSIGN, int_id(int_variable(false)), int_id(int_variable(false))));
    SetCurrentStmtHead(IL_ListFirst(body->Stmt));
    AllocatableObject_RegisterAllocation(int_variable(true), int_variable(true));
    EXPECT_EXIT(AllocatableObject_EndBlock(BBlock_New()), ::testing::ExitedWithCode(11), "");
    // The failing EndBlock ran in a child process, so the recorded allocation is still pending
    // here. Beginning a new block starts over before TearDown ends the pass.
    AllocatableObject_BeginBlock();
}

} // namespace
