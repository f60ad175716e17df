#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/tests/cif_builder.h"
#include "MilInline/inline_main.h"

namespace {

std::string UnitPath()
{
    return "/tmp/bv_milgen_" + std::to_string(getpid()) + ".cif";
}

/* Writes a unit, runs the unit driver's MIL generation on it and hands the
 * root function to `check` before the dictionary is released. */
template <class Check> void RunUnit(CifBuilder& b, Check check)
{
    const std::string path = UnitPath();
    const std::vector<uint8_t> bytes = b.build();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    Dict_InitCsymHash();
    char* saved = CmdLine_UnitFileName;
    CmdLine_UnitFileName = const_cast<char*>(path.c_str());
    InlineMain();
    CmdLine_UnitFileName = saved;
    check(unit_root);
    Dict_TermCsymHash();
    DeleteMemSection(DictMemSection);
    DeleteMemSection(BackMainMemSection);
    Dict_ResetState();
    IL_TreeMemTbl = BBlockMemTbl = nullptr;
    std::remove(path.c_str());
}

/* A unit without functions: read, mapped and freed; the CIL sections are gone
 * afterwards, and a unit that names no source takes the cif name. */
TEST(MilGen, UnitWithoutFunctionsIsReadMappedAndFreed)
{
    CifBuilder b;
    b.file_info("");
    b.constant(0x00400002, 1, {3, 0, 0, 0});
    RunUnit(b, [](FunctionRecord*) {
        EXPECT_EQ(CIL_TreeMemSection, nullptr);
        EXPECT_EQ(CIL_StaticInitTreeMemSection, nullptr);
        EXPECT_EQ(MilGen_NumOfFunctions, 1);
        ASSERT_NE(IL_TreeMemTbl, nullptr);
        EXPECT_EQ(IL_TreeMemTbl[0], nullptr);
        EXPECT_EQ(UnitSourceName, UnitPath().substr(0, UnitPath().size() - 4) + ".c");
        ASSERT_NE(Dict_LastCsym, nullptr);
        EXPECT_EQ(Csym_Low(Dict_LastCsym), 3u);
    });
}

std::vector<std::string> Names(const DictSymbol* s)
{
    std::vector<std::string> v;
    for (; s; s = s->Next)
        v.emplace_back(s->Ident->text, (size_t)s->Ident->length);
    return v;
}

/* A static aggregate marked transparent dissolves into its members: at the top
 * level they move to their own origin and lose the member mark; inside another
 * aggregate they only climb one level; an aggregate left without members is no
 * aggregate any more, while one that had none to begin with stays one. */
TEST(MilGen, TransparentAggregatesAreReplacedByTheirMembers)
{
    CifBuilder b;
    b.file_info("t.c");
    const uint32_t kStruct = TI_IS_STRUCT, kMember = TI_IS_STRUCT_MEMBER;
    auto ref = [](uint32_t n) { return CifBuilder::ref(4, n); };
    /* 0 T {a @0, b {c @12} @8, d:string @16}, transparent; 5 x follows it */
    b.symbol(b.name("T"), KIND_OBJECT, CLASS_STATIC, kStruct, {{68, ref(1)}, {84, 2}, {52, ref(5)}});
    b.symbol(b.name("a"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember, {{56, ref(0)}, {52, ref(2)}, {16, 1}});
    b.symbol(b.name("b"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember | kStruct,
             {{56, ref(0)}, {52, ref(4)}, {40, 8}, {16, 1}, {68, ref(3)}});
    b.symbol(b.name("c"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember, {{56, ref(2)}, {40, 12}, {16, 2}});
    b.symbol(b.name("d"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember | 6, {{56, ref(0)}, {40, 16}, {16, 1}, {12, 1}});
    b.symbol(b.name("x"), KIND_OBJECT, CLASS_STATIC, ATTR_KIND_INTEGER, {{52, ref(6)}});
    /* 6 U {V {e}} with V transparent: e climbs into U; 8 Z {W {}} loses its aggregate mark */
    b.symbol(b.name("U"), KIND_OBJECT, CLASS_STATIC, kStruct, {{68, ref(7)}, {52, ref(9)}});
    b.symbol(b.name("V"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember | kStruct, {{56, ref(6)}, {68, ref(8)}, {84, 2}, {16, 1}});
    b.symbol(b.name("e"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember, {{56, ref(7)}, {40, 4}, {16, 2}});
    b.symbol(b.name("Z"), KIND_OBJECT, CLASS_STATIC, kStruct, {{68, ref(10)}, {52, ref(11)}});
    b.symbol(b.name("W"), KIND_TYPE_MEMBER, CLASS_STATIC, kMember | kStruct, {{56, ref(9)}, {84, 2}, {16, 1}});
    /* 11 Y: marked transparent but automatic, so it stays; 12 N: a structure
     * none of whose members the unit names keeps its aggregate mark */
    b.symbol(b.name("Y"), KIND_OBJECT, CLASS_AUTO, ATTR_KIND_INTEGER, {{84, 2}, {52, ref(12)}});
    b.symbol(b.name("N"), KIND_OBJECT, CLASS_STATIC, kStruct, {});
    b.function({{0, 0}, {36, ref(0)}});
    RunUnit(b, [](FunctionRecord* root) {
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Names(root->StaticSymbolList), (std::vector<std::string>{"a", "b", "d", "x", "U", "Z", "Y", "N"}));
        const DictSymbol* a = root->StaticSymbolList;
        const DictSymbol* bs = a->Next;
        const DictSymbol* d = bs->Next;
        for (const DictSymbol* m : {a, bs, d}) {
            EXPECT_EQ(m->Parent, nullptr);
            EXPECT_EQ(m->StructNestLevel, 0);
            EXPECT_EQ(m->Location, 0);
            EXPECT_FALSE(m->TypeInfo & TI_IS_STRUCT_MEMBER);
        }
        EXPECT_EQ(d->Boundary, 4) << "a lifted string is aligned to 4";
        ASSERT_NE(bs->MemberList, nullptr);
        EXPECT_EQ(bs->MemberList->Location, 4) << "c is rebased on b";
        EXPECT_EQ(bs->MemberList->StructNestLevel, 1);
        const DictSymbol* u = d->Next->Next;
        EXPECT_EQ(Names(u->MemberList), (std::vector<std::string>{"e"}));
        EXPECT_EQ(u->MemberList->Parent, u);
        EXPECT_EQ(u->MemberList->StructNestLevel, 1);
        EXPECT_EQ(u->MemberList->Location, 4) << "inside an aggregate the offset stays";
        const DictSymbol* z = u->Next;
        EXPECT_EQ(z->MemberList, nullptr);
        EXPECT_FALSE(z->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION));
        const DictSymbol* n = z->Next->Next;
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->TypeInfo & TI_IS_STRUCT) << "an aggregate the unit gives no members stays one";
    });
}

/* A transparent aggregate whose member list runs on into the list it sits in
 * would close a cycle when it is dissolved: the unit is refused. */
TEST(MilGen, TransparentAggregateSharingItsListIsRefused)
{
    CifBuilder b;
    b.file_info("t.c");
    auto ref = [](uint32_t n) { return CifBuilder::ref(4, n); };
    b.symbol(b.name("T"), KIND_OBJECT, CLASS_STATIC, TI_IS_STRUCT, {{68, ref(1)}, {84, 2}, {52, ref(1)}});
    b.symbol(b.name("a"), KIND_TYPE_MEMBER, CLASS_STATIC, TI_IS_STRUCT_MEMBER, {{56, ref(0)}});
    for (const char* filler : {"f1", "f2", "f3", "f4"}) /* room for the reader's own list check */
        b.symbol(b.name(filler), KIND_OBJECT, CLASS_STATIC, ATTR_KIND_INTEGER);
    b.function({{0, 0}, {36, ref(0)}});
    /* the reader accepts it; the error is the dissolving's own */
    EXPECT_EXIT(
        {
            setenv("ORVEL_PRINT_ERROR", "1", 1);
            RunUnit(b, [](FunctionRecord*) {});
        },
        ::testing::ExitedWithCode(11), "mil_gen_main");
}

} // namespace
