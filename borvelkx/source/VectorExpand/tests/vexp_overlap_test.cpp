/* The overlap test of an array assignment whose right side is a call: a
 * function declared inside another may store into its host's arrays. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_overlap.h"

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
    /* a = f() with a local array a */
    ILNode* assignment(FunctionRecord* callee)
    {
        DictSymbol* a = symbol("a", KIND_OBJECT, CLASS_AUTO);
        a->TypeInfo |= TI_IS_ARRAY;
        DictSymbol* f = symbol("f", KIND_FUNCTION, CLASS_EXTERN_DEF);
        f->Func = callee;
        ILNode* call = IL_NewNode(IL_CALL);
        IL_SetOp(call, 1, IL_NewNode(IL_ARG_LIST));
        IL_SetOp(call, 2, PE_MakeIdOfSymbol(f));
        return binary(IL_ASSIGN, PE_MakeIdOfSymbol(a), call);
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

} // namespace
