/* Level 2 beside its points-to sets on Objects made by hand: which Objects
 * the simple answer for very many pointers leaves alone, and when it
 * applies. */
#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

TypePair type_of(int32_t code)
{
    uint32_t a = 0;
    const uint32_t tc = (uint32_t)Attr_FromAttrCode(&a, code);
    return TypePair{a, tc};
}

struct Level2Fixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
    }
    Object* made(int32_t kind, int32_t code, char name, int32_t cls, uint32_t symbol_flags)
    {
        Object* o = New_Object();
        o->Kind = kind;
        o->Type = type_of(code);
        o->ObjectSize = 4;
        o->CompilerGenNo = -1;
        o->AnalysisLevel = FULL_DEPENDENCE;
        if (name) {
            DictSymbol templ{};
            DictSymbol* s = Dict_NewSymbol(&templ);
            s->Ident = Dict_NewIdent(std::string(1, name).c_str());
            Sym_SetKind(s, KIND_OBJECT);
            Sym_SetClass(s, cls);
            s->TypeInfo |= symbol_flags;
            o->Symbol = s;
        }
        if (kind == OBJ_TEMPORARY)
            o->ObjectFlags |= OF_IsTemp;
        Link_Object(o);
        return o;
    }
};

} // namespace

/* The simple answer makes every Object a pointer may reach unoptimizable,
 * global and an alias of any target, and lists them as the targets; the
 * arithmetic temporaries and the arithmetic locals whose address is never
 * taken (and that are no members) keep their level. */
TEST_F(Level2Fixture, SimpleAnswerSparesOnlyPlainArithmeticLocals)
{
    const struct {
        const char* what;
        int32_t kind, code;
        char name;
        int32_t cls;
        uint32_t flags;
        bool spared;
    } cases[] = {
        {"int temporary", OBJ_TEMPORARY, ATTR_SIGNED_INT_4, 0, 0, 0, true},
        {"float temporary", OBJ_TEMPORARY, ATTR_FLOAT_4, 0, 0, 0, true},
        {"structure temporary", OBJ_TEMPORARY, ATTR_STRUCTURE, 0, 0, 0, false},
        {"auto int", OBJ_SCALAR, ATTR_SIGNED_INT_4, 'i', CLASS_AUTO, 0, true},
        {"register int", OBJ_SCALAR, ATTR_SIGNED_INT_4, 'r', CLASS_REGISTER, 0, true},
        {"auto int, address taken", OBJ_SCALAR, ATTR_SIGNED_INT_4, 't', CLASS_AUTO, TI_ADDRESS_IS_TAKEN, false},
        {"auto int member", OBJ_SCALAR, ATTR_SIGNED_INT_4, 'm', CLASS_AUTO, TI_IS_STRUCT_MEMBER, false},
        {"static int", OBJ_SCALAR, ATTR_SIGNED_INT_4, 's', CLASS_STATIC, 0, false},
        {"access through a pointer", OBJ_INDIRECT, ATTR_SIGNED_INT_4, 0, 0, 0, false},
    };
    std::vector<Object*> objects;
    for (const auto& k : cases)
        objects.push_back(made(k.kind, k.code, k.name, k.cls, k.flags));
    Dflow_AnyObjectList = nullptr;
    output_Alias_Simply();
    std::vector<const Object*> listed;
    for (const AliasEntry* e = Dflow_AnyObjectList; e; e = e->Next) {
        EXPECT_EQ(e->AliasFlags, ALIAS_MAY);
        listed.push_back(e->Object);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Object* o = objects[i];
        const bool on_list = std::find(listed.begin(), listed.end(), o) != listed.end();
        EXPECT_EQ(o->AnalysisLevel == UNOPTIMIZABLE, !cases[i].spared);
        EXPECT_EQ((o->LocationFlags & OLF_IsAliasWithAny) != 0, !cases[i].spared);
        EXPECT_EQ(Obj_Is(o, OF_IsGlobalObject), !cases[i].spared);
        EXPECT_EQ(on_list, !cases[i].spared);
    }
    Dflow_AnyObjectList = nullptr;
}

/* Only under the option, and only above the number of pointers. */
TEST_F(Level2Fixture, SimpleAnswerAppliesAboveTheLimit)
{
    const struct {
        int32_t option, limit, pointers;
        bool applies;
    } cases[] = {{0, 0, 5, false}, {1, 2000, 2000, false}, {1, 2000, 2001, true}, {2, 0, 1, true}, {1, 0, 0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pointers);
        opt_dflow_output_alias_simply = k.option;
        opt_dflow_max_pointers_to_output_alias_simply = k.limit;
        EXPECT_EQ(Alias_Output_Simply_Applies(k.pointers), k.applies);
    }
    opt_dflow_output_alias_simply = 0;
    opt_dflow_max_pointers_to_output_alias_simply = 2000;
}
