/* Automatic allocations through _auto_alloc / _auto_free with the size
 * rounded in the code, and the driver's conditions for the rewrite. */
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/auto_alloc.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"
#include "ParamExpand/max_arg_area.h"

namespace {

// Checks how stack allocation calls are rewritten: the sizes and order that reach _auto_alloc and
// _auto_free, the conditions of the late pass, and the lowering to ordinary calls. Each case
// builds a library call in a block placed between prologue and epilogue, applies one rewrite and
// inspects the result. The size test does not compare trees but executes the statements with a
// small interpreter, so it holds for any equivalent arithmetic built from the operators it knows.
// Cases share one block and one function, so the statement list and the item flags are reset where
// a case depends on them.
struct AutoAlloc : IrFixture {
    BBlock* body = nullptr;
    std::string target = "PPC";
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        // Remembered routine symbols are dropped both before and after a test, so that no test
        // finds a symbol that was made in another one's dictionary.
        PE_ForgetAutoAllocRoutines();
        body = BBlock_New();
        // The direct edge from prologue to epilogue is replaced by a path through body, and the
        // Sequence links are changed to the same order. Flow graph and block sequence have to
        // agree for code that walks either of them.
        BBlock_DeleteEdge(pro, epi);
        BBlock_Connect(pro, body, EDGE_UNCOND);
        BBlock_Connect(body, epi, EDGE_UNCOND);
        pro->Sequence = body;
        body->Sequence = epi;
        PointerSize = 4;
    }
    void TearDown() override
    {
        PE_ForgetAutoAllocRoutines();
        opt_param_fast_auto_alloc = 0;
        opt_param_target = opt_storage_target = nullptr;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static ILNode* typed(ILNode* n, int32_t code)
    {
        const TypePair t = PE_TypeOfCode(code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* variable(const char* name)
    {
        // Every call makes a new symbol from a zeroed template, even for a name used before.
        // Variables are therefore compared by name in the results and not by symbol.
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        ILNode* id = typed(IL_NewNode(IL_ID), ATTR_POINTER);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        return id;
    }
    static ILNode* lib_call(const char* routine, std::vector<ILNode*> args)
    {
        ILNode* c = typed(IL_NewNode(IL_LIB_CALL), ATTR_POINTER);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        // Each value gets its own ARG node, linked in both directions, and the list keeps the
        // order of the vector. The routine is an ID in operand 2, which is where the rewrites look
        // for its name.
        for (ILNode* v : args) {
            ILNode* a = typed(IL_NewNode(IL_ARG), ATTR_POINTER);
            IL_SetOp(a, 1, v);
            IL_SetParent(v, a);
            IL_ListAppend(list, a);
        }
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        ILNode* r = variable(routine);
        IL_SetOp(c, 2, r);
        IL_SetParent(r, c);
        return c;
    }
    static ILNode* size(int64_t n) { return PE_MakeIntConst(ATTR_SIGNED_INT_4, n); }
    void statement(ILNode* s) { BBlock_InsertStmt(nullptr, s, body, 0); }
    static std::string name_of(const ILNode* id)
    {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
        return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "";
    }
    /* Runs the block's statements on an interpreter of the size arithmetic:
     * temporaries by number, the values each routine call receives in order. */
    std::vector<std::string> run() const
    {
        std::map<int, int64_t> temps;
        std::vector<std::string> calls;
        // Temporaries are evaluated from the values stored so far, so statements must run in block
        // order. Division truncates as integer division does, which rounding relies on: (10 + 7) /
        // 8 * 8 gives 16, and (1 + 7) / 8 * 8 gives 8.
        std::function<int64_t(const ILNode*)> eval = [&](const ILNode* n) -> int64_t {
            switch (IL_Kind(n)) {
            case IL_CONST: return (int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL));
            case IL_TEMP: return temps[TempNumberOfNode(n)];
            case IL_ADD: return eval(IL_Op(n, 1)) + eval(IL_Op(n, 2));
            case IL_DIV: return eval(IL_Op(n, 1)) / eval(IL_Op(n, 2));
            case IL_MUL: return eval(IL_Op(n, 1)) * eval(IL_Op(n, 2));
            case IL_LIB_CALL: {
                // Only the first argument is recorded, which is the size for _auto_alloc and
                // _auto_free. The call itself yields 0 because no size is computed from its
                // result.
                const int64_t v = eval(IL_Op(IL_ListFirst(IL_Op(n, 1)), 1));
                calls.push_back(name_of(IL_Op(n, 2)) + "(" + std::to_string(v) + ")");
                return 0;
            }
            // An operator outside the size arithmetic yields -1, which shows up as a wrong size in
            // the recorded call.
            default: return -1;
            }
        };
        for (ILNode* head : IL_Stmts(body)) {
            const ILNode* s = IL_Op(head, 1);
            // An assignment to a temporary is size arithmetic and is only remembered. Any other
            // assignment is taken to have a call as its source: evaluating it appends an entry,
            // and that last entry then gets the target's name in front, as in p = _auto_alloc(16).
            if (IL_Kind(s) == IL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_TEMP) {
                temps[TempNumberOfNode(IL_Op(s, 1))] = eval(IL_Op(s, 2));
            } else if (IL_Kind(s) == IL_ASSIGN) {
                eval(IL_Op(s, 2));
                calls.back() = name_of(IL_Op(s, 1)) + " = " + calls.back();
            } else {
                eval(s);
            }
        }
        return calls;
    }
    static int TempNumberOfNode(const ILNode* t) { return IL_Word32(t, IL_WORD_TEMP); }
};

TEST_F(AutoAlloc, RoundedSizesThroughTheSimplePair)
{
    // Each block takes three statements, so one size gives 3 and two sizes give 6. The free case
    // lists the sizes in reverse, 8 before 16, because the block allocated last has to be released
    // first.
    struct Case {
        const char* routine;
        std::vector<int64_t> sizes;
        std::vector<std::string> want;
        size_t statements;
    } cases[] = {
        {"alloca", {10}, {"p = _auto_alloc(16)"}, 3},
        {"_tk_autoalloc", {10, 1}, {"p = _auto_alloc(16)", "q = _auto_alloc(8)"}, 6},
        {"_tk_autofree", {10, 1}, {"_auto_free(8)", "_auto_free(16)"}, 6},
    };
    for (const Case& k : cases) {
        // The list and the flags are cleared for every case. Otherwise statements of the previous
        // case would run again, and a flag bit set by an earlier allocation would hide a missing
        // one.
        body->Stmt = nullptr;
        func.ItemFlags = 0;
        ILNode* c = nullptr;
        if (std::strcmp(k.routine, "alloca") == 0) {
            c = lib_call("alloca", {size(k.sizes[0])});
            // The alloca result is assigned by its statement, whereas the _tk_ routines stand
            // alone and name their pointers in the argument list.
            statement(binary(IL_ASSIGN, variable("p"), c));
        } else {
            // After the leading argument come pairs of pointer and size. The leading value is 0
            // here and both pairs are still expanded, so the number of blocks does not come from
            // it.
            c = lib_call(k.routine, {size(0), variable("p"), size(k.sizes[0]), variable("q"), size(k.sizes[1])});
            statement(c);
        }
        PE_ExpandAutoAlloc(c);
        EXPECT_EQ(run(), k.want) << k.routine;
        EXPECT_EQ((size_t)IL_ListLength(body->Stmt), k.statements) << k.routine;
        // Bit 7 of the item flags records that the function allocates on the stack this way. Both
        // allocating routines set it, and freeing alone must not.
        EXPECT_EQ((func.ItemFlags >> 7) & 1, std::strcmp(k.routine, "_tk_autofree") != 0 ? 1u : 0u) << k.routine;
    }
}

/* The late pass rewrites only on PowerPC with fast_auto_alloc, and not in a
 * function whose item flag bit 8 is set. */
TEST_F(AutoAlloc, OnlyWhereTheDriverAsks)
{
    // The first row meets all conditions, and each of the others breaks just one: the option, the
    // target or the item flag.
    struct Case {
        const char* target;
        int option;
        uint32_t item_flags;
        bool rewritten;
    } cases[] = {
        {"PPC", 1, 0, true}, {"PPC", 0, 0, false}, {"PA", 1, 0, false}, {"PPC", 1, 1u << 8, false},
    };
    for (const Case& k : cases) {
        body->Stmt = nullptr;
        // The option is set again after the assignment because a string may move its buffer when
        // it gets a new value.
        target = k.target;
        opt_param_target = target.data();
        opt_param_fast_auto_alloc = k.option;
        func.ItemFlags = k.item_flags;
        ILNode* c = lib_call("alloca", {size(10)});
        statement(binary(IL_ASSIGN, variable("p"), c));
        // The call is handed to PE_LateNode first, since the late pass takes no argument that
        // could tell it which nodes to look at.
        PE_LateNode(c);
        PE_ExpandLateAutoAllocs();
        EXPECT_EQ(name_of(IL_Op(c, 2)) == "_auto_alloc", k.rewritten) << k.target << " " << k.option;
    }
}

/* LIL generation lowers ordinary calls only: a library call of an
 * automatic-allocation routine becomes a CALL of the same routine, declared
 * here and defined outside the unit, with the same arguments laid out again
 * (integers from R4 on, an argument passed by reference on the stack), except
 * that _tk_autofree takes its blocks by value.  Any other library call is not
 * one of them. */
TEST_F(AutoAlloc, AllocationRoutinesBecomeOrdinaryCalls)
{
    // The target has to be chosen before the argument area is set up, as the register layout
    // checked below belongs to PowerPC.
    opt_param_target = opt_storage_target = target.data();
    PE_InitArgArea();
    // Register numbers in the argument nodes are one higher than in the register names, so R4 is
    // 5. The 0 in the tables means that the argument has no register.
    enum { R4 = 5, R5 = 6, R6 = 7 };
    struct Case {
        const char* routine;
        bool ordinary, by_ref;
        // An argument on the stack does not use up a register: with p by reference the integers
        // get R4 and R5. When _tk_autofree takes p by value, p gets R5 and the last size moves on
        // to R6.
        std::vector<int32_t> registers;
    } cases[] = {
        {"_tk_autoalloc", true, true, {R4, 0, R5}}, {"_tk_autofree", true, false, {R4, R5, R6}},
        {"_auto_alloc", true, true, {R4, 0, R5}},   {"_auto_free", true, true, {R4, 0, R5}},
        {"alloca", false, true, {}},                {"_tk_sum", false, true, {}},
    };
    for (const Case& k : cases) {
        body->Stmt = nullptr;
        ILNode* c = lib_call(k.routine, {size(1), variable("p"), size(40)});
        ILNode* by_ref = IL_NextElement(IL_ListFirst(IL_Op(c, 1)));
        // The middle argument starts out by reference in every case, so that the by-value result
        // for _tk_autofree is the work of the conversion.
        IL_SetWord32(by_ref, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_USED));
        statement(c);
        EXPECT_EQ(PE_IsAutoAllocLibCall(c), k.ordinary) << k.routine;
        if (!k.ordinary)
            continue;
        // The routine symbol is fetched before the conversion to prove that the new call refers to
        // the same symbol and not to a new one of the same name.
        DictSymbol* routine = IL_WordPtr<DictSymbol>(IL_Op(c, 2), IL_WORD_SYMBOL);
        ILNode* call = PE_MakeAutoAllocCallOrdinary(c);
        ASSERT_EQ(IL_Kind(call), IL_CALL) << k.routine;
        EXPECT_EQ(IL_Op(IL_ListFirst(body->Stmt), 1), call) << k.routine;
        EXPECT_EQ(IL_GetNodeType(call).Attribute, PE_TypeOfCode(ATTR_POINTER).Attribute) << k.routine;
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL), routine) << k.routine;
        EXPECT_EQ(Sym_Class(routine), CLASS_EXTERN_DECL) << k.routine;
        std::vector<int32_t> registers;
        for (ILNode* arg : IL_Elements(IL_Op(call, 1)))
            registers.push_back(Arg_RegNo(arg));
        EXPECT_EQ(registers, k.registers) << k.routine;
        EXPECT_EQ(Arg_IsPassedByRef(IL_NextElement(IL_ListFirst(IL_Op(call, 1)))), k.by_ref) << k.routine;
        // The converted node is no longer a library call, so it is not picked up for a second
        // conversion.
        EXPECT_FALSE(PE_IsAutoAllocLibCall(call)) << k.routine;
    }
}

} // namespace
