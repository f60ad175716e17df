/* Calls of functions declared inside another, which may store into their
 * host's variables: the overlap test of an array assignment whose right side
 * is such a call, and the freezing of a copied-back argument's locals. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_arg_list.h"
#include "VectorExpand/vexp_overlap.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpOverlapCall : IrFixture {
    FunctionRecord root{}, host{}, first{}, second{}, other{};

    void SetUp() override
    {
        IrFixture::SetUp();
        /* the unit: host (first, second inside it), other */
        root.NextDecl = &host;
        host.NextDecl = &other;
        host.FirstNested = &first;
        first.NextDecl = &second;
        unit_root = &root;
        opt_vexp_getout_level = 2;
    }
    void TearDown() override
    {
        unit_root = nullptr;
        IrFixture::TearDown();
    }
    DictSymbol* symbol(const char* name, int32_t kind, int32_t storage)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        Sym_SetKind(s, kind);
        Sym_SetClass(s, storage);
        return s;
    }
    static ILNode* call(FunctionRecord* callee)
    {
        DictSymbol templ{};
        DictSymbol* f = Dict_NewSymbol(&templ);
        Sym_SetKind(f, KIND_FUNCTION);
        f->Func = callee;
        ILNode* c = IL_NewNode(IL_CALL);
        IL_SetOp(c, 1, IL_NewNode(IL_ARG_LIST));
        IL_SetOp(c, 2, PE_MakeIdOfSymbol(f));
        return c;
    }
    /* a = f() with a local array a */
    ILNode* assignment(FunctionRecord* callee)
    {
        DictSymbol* a = symbol("a", KIND_OBJECT, CLASS_AUTO);
        a->TypeInfo |= TI_IS_ARRAY;
        return binary(IL_ASSIGN, PE_MakeIdOfSymbol(a), call(callee));
    }
};

TEST_F(VexpOverlapCall, FunctionsInsideAnotherMayStoreIntoTheArray)
{
    const struct {
        const char* what;
        FunctionRecord* current;
        FunctionRecord* callee;
        bool overlaps;
    } cases[] = {
        {"the host calls a function inside it", &host, &first, true},
        {"a function calls its sibling inside the same host", &first, &second, true},
        {"a function inside calls itself", &first, &first, true},
        {"a top-level function calls another", &host, &other, false},
        {"a function inside calls a top-level one", &second, &other, false},
        {"the callee has no function record", &host, nullptr, false},
    };
    for (const auto& c : cases) {
        current_function = c.current;
        EXPECT_EQ(VectorExpand_AssignOverlaps(assignment(c.callee)), c.overlaps) << c.what;
    }
    current_function = &func;
}

/* The local i of a subscript copied back after a call: frozen into a
 * temporary before the statement when the callee may change it. */
TEST_F(VexpOverlapCall, LocalsOfACopiedBackArgumentAreFrozenForAContainedCallee)
{
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    const struct {
        const char* what;
        FunctionRecord* callee;
        int statements;
    } cases[] = {
        {"a sibling under the same host", &second, 2},
        {"a top-level function", &other, 1},
    };
    current_function = &first;
    for (const auto& c : cases) {
        BBlock* body = BBlock_New();
        ILNode* i = PE_MakeIdOfSymbol(symbol("i", KIND_OBJECT, CLASS_AUTO));
        ILNode* sum = binary(IL_ADD, i, PE_MakeIntConst(ATTR_SIGNED_INT_4, 1));
        IL_SetNodeType(sum, PE_TypeOfCode(ATTR_SIGNED_INT_4).Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4).TypeCode);
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, leaf(), sum), body, 0);
        VectorExpand_FreezeArgVariables(sum, call(c.callee));
        EXPECT_EQ(IL_ListLength(body->Stmt), c.statements) << c.what;
        EXPECT_EQ(IL_Kind(IL_Op(sum, 1)), c.statements == 2 ? IL_TEMP : IL_ID) << c.what;
    }
    current_function = &func;
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
}

} // namespace
