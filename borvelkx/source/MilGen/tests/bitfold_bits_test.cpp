/* Bit-field descriptions and regions of the CIL optimizer, and the rules on
 * them, on CIL built by hand: a structure variable S whose members are
 * placed as the front end places them (byte of the first bit, bit in that
 * byte counted from its most significant bit). */
#include <gtest/gtest.h>

#include <vector>

#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/bitfold.h"
#include "MilGen/bitfold_bits.h"
#include "MilGen/bit_region.h"
#include "MilGen/mil_walk.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace {

struct BitfieldRegions : ::testing::Test {
    DictSymbol owner{};
    std::vector<DictSymbol*> members;
    UnitDict unit{};
    UnitDict* saved_unit = nullptr;

    void SetUp() override
    {
        CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        Dict_ResetState();
        saved_unit = Dict_CurrentUnit;
        Dict_CurrentUnit = &unit;
        Dict_InitCsymHash();
        CIL_ClearNodeFreeLists();
        cu_ErrorFlag = false;
        owner.TypeInfo |= TI_IS_STRUCT;
        Sym_SetClass(&owner, CLASS_EXTERN_DEF);
        opt_mil_gen_cilopt_transform_comp_bitfield_with_const = 0;
        opt_mil_gen_cilopt_transform_const_assign_to_many_bitfields = 0;
        opt_mil_gen_cilopt_transform_conditional_const_assign_to_bitfield = 0;
        opt_mil_gen_cilopt_bitfield_level = 0;
        opt_mil_gen_cilopt_data_shrink_func_param = false;
    }
    void TearDown() override
    {
        for (DictSymbol* m : members)
            delete m;
        CIL_ClearNodeFreeLists();
        Dict_TermCsymHash();
        Dict_CurrentUnit = saved_unit;
        Dict_ResetState();
        DeleteMemSection(DictMemSection);
        DeleteMemSection(CIL_TreeMemSection);
        DictMemSection = nullptr;
        cu_ErrorFlag = false;
        cu_VolatileAdjust = 0;
        opt_mil_gen_cilopt_transform_comp_bitfield_with_const = 0;
        opt_mil_gen_cilopt_transform_const_assign_to_many_bitfields = 0;
        opt_mil_gen_cilopt_transform_conditional_const_assign_to_bitfield = 0;
        opt_mil_gen_cilopt_bitfield_level = 0;
        opt_mil_gen_cilopt_data_shrink_func_param = false;
    }
    static TypePair type_of(int32_t code)
    {
        TypePair t{};
        uint32_t a = 0;
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&a, code);
        t.Attribute = a;
        return t;
    }
    /* A member of declared code `code` whose bits start at unit bit `bit`
     * of the unit at byte `unit`. */
    DictSymbol* field(int32_t code, int32_t unit, int32_t bit, int32_t size, uint32_t extra = TI_IS_STRUCT_MEMBER)
    {
        DictSymbol* m = new DictSymbol{};
        members.push_back(m);
        const TypePair t = type_of(code);
        m->Attribute = t.Attribute;
        Sym_SetType(m, (int32_t)(t.TypeCode & TYPECODE_KIND_MASK));
        m->TypeInfo |= TI_IS_BIT_FIELD | extra;
        Sym_SetClass(m, CLASS_EXTERN_DEF);
        m->Parent = &owner;
        m->Location = unit + bit / 8;
        m->BitOffset = (uint8_t)(bit % 8);
        m->ByteOrBitSize = size;
        m->StructNestLevel = 1;
        return m;
    }
    static CILNode* id(DictSymbol* s, bool is_volatile = false)
    {
        CILNode* n = CIL_NewNode(CIL_ID);
        CIL_SetWord(n, 4, reinterpret_cast<uintptr_t>(s));
        CIL_SetNodeType(n, type_of(Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute))));
        if (is_volatile)
            CwSet(n, 0, CHeader(n) | 1u << 13);
        return n;
    }
    CuBitfieldExt ext(DictSymbol* s, int64_t value = 0, bool is_volatile = false)
    {
        CuBitfield d;
        EXPECT_TRUE(cu_DescribeBitfield(id(s, is_volatile), true, &d));
        CuBitfieldExt e;
        EXPECT_TRUE(cu_ExtendBitfield(d, value, &e));
        return e;
    }
    static uint32_t const_of(const CILNode* n)
    {
        return n && CIL_Code(n) == CIL_CNST && CConst(n) ? Csym_Low(CConst(n)) : 0xDEADu;
    }
    static CILNode* comp(int32_t op, CILNode* a, CILNode* b)
    {
        CILNode* c = CIL_NewNode(CIL_COMP);
        cu_SetAttributeCodeOfCILNode(c, ATTR_SIGNED_INT_4);
        CwSet(c, 1, (uint32_t)op << 20);
        MilGen_SetOperand(c, 1, a);
        MilGen_SetOperand(c, 2, b);
        return c;
    }
    static CILNode* conv(int32_t code, CILNode* a)
    {
        CILNode* c = CIL_NewNode(CIL_CONV);
        cu_SetAttributeCodeOfCILNode(c, code);
        MilGen_SetOperand(c, 1, a);
        return c;
    }
    static CILNode* binary(int32_t code, TypePair t, CILNode* a, CILNode* b)
    {
        CILNode* n = CIL_NewNode(code);
        CIL_SetNodeType(n, t);
        MilGen_SetOperand(n, 1, a);
        if (b)
            MilGen_SetOperand(n, 2, b);
        return n;
    }
    /* A variable of its own: a pointer, an array of structures or an int. */
    DictSymbol* variable(int32_t code, uint32_t extra = 0)
    {
        DictSymbol* v = new DictSymbol{};
        members.push_back(v);
        v->Attribute = type_of(code).Attribute;
        Sym_SetType(v, (int32_t)(type_of(code).TypeCode & TYPECODE_KIND_MASK));
        v->TypeInfo |= extra;
        Sym_SetClass(v, CLASS_EXTERN_DEF);
        return v;
    }
    /* p->m */
    static CILNode* through(DictSymbol* p, DictSymbol* m)
    {
        CILNode* member = id(m);
        CILNode* pointer = id(p);
        TypePair t = type_of(ATTR_POINTER);
        t.TypeCode |= TYPECODE_IS_POINTER;
        CIL_SetNodeType(pointer, t);
        return binary(CIL_PPNT, CType(member), pointer, member);
    }
    /* a[k].m */
    static CILNode* element(DictSymbol* a, CILNode* k, DictSymbol* m)
    {
        CILNode* subscripts = CIL_NewNode(CIL_SUBSL);
        CIL_ListAppend(subscripts, k);
        CILNode* member = id(m);
        return binary(CIL_DOT, CType(member), binary(CIL_HINDX, type_of(ATTR_STRUCTURE), id(a), subscripts), member);
    }
};

TEST_F(BitfieldRegions, RegionOffsetsRoundTheByteDownToTheSize)
{
    const struct {
        int32_t bit, size, offset;
    } cases[] = {{0, 1, 0}, {15, 1, 1}, {16, 2, 2}, {15, 2, 0}, {31, 4, 0}, {24, 1, 3}, {31, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(cu_CalculateBitRegionOffset(c.bit, c.size), c.offset) << c.bit << "/" << c.size;
    EXPECT_DEATH(cu_CalculateBitRegionOffset(8, 3), "invalid bit_region_size");
    EXPECT_DEATH(cu_CalculateBitRegionOffset(-1, 1), "invalid bit offset");
    EXPECT_DEATH(cu_CalculateBitRegionOffset(40, 1), "bit region");
}

TEST_F(BitfieldRegions, MemberQueriesCountFromTheDeclaredUnit)
{
    DictSymbol* late = field(ATTR_UNSIGNED_INT_4, 4, 13, 6); /* byte 5, bit 5 */
    EXPECT_EQ(cu_GetBitfieldDeclaredOffset(late), 4);
    EXPECT_EQ(cu_GetBitfieldDeclaredSize(late), 4);
    EXPECT_EQ(cu_GetBitfieldBitOffset(late), 13);
    EXPECT_EQ(cu_GetBitfieldBitSize(late), 6);
    DictSymbol* half = field(ATTR_SIGNED_INT_2, 6, 9, 3);
    EXPECT_EQ(cu_GetBitfieldDeclaredOffset(half), 6);
    EXPECT_EQ(cu_GetBitfieldBitOffset(half), 9);
    DictSymbol plain{};
    EXPECT_DEATH(cu_GetBitfieldBitSize(&plain), "not bitfield");
    EXPECT_DEATH(cu_GetBitfieldDeclaredOffset(nullptr), "called by NULL");
    late->ByteOrBitSize = 65;
    EXPECT_DEATH(cu_GetBitfieldBitSize(late), "");
}

TEST_F(BitfieldRegions, BitArraysCountFromTheMostSignificantBit)
{
    uint8_t a[32] = {}, b[32] = {};
    a[0] = a[7] = 1;
    b[8] = b[31] = 1;
    cu_BitArrayMerge(a, b);
    EXPECT_EQ(cu_BitArrayCount(a), 4);
    EXPECT_EQ(cu_BitArrayValue(a, 0, 1), 0x81u);
    EXPECT_EQ(cu_BitArrayValue(a, 0, 2), 0x8180u);
    EXPECT_EQ(cu_BitArrayValue(a, 0, 4), 0x81800001u);
    cu_BitArrayComplement(a);
    EXPECT_EQ(cu_BitArrayValue(a, 3, 1), 0xFEu);
    a[5] = 2;
    EXPECT_DEATH(cu_BitArrayCount(a), "bit_array");
}

/* The region is the smallest aligned part of the unit that holds the mask. */
TEST_F(BitfieldRegions, RegionsCoverTheMergedFields)
{
    const struct {
        const char* title;
        int32_t code, bit1, size1, bit2, size2;
        int32_t size, first;
        uint32_t mask;
    } cases[] = {
        {"bits 0-3 and 6-7 of a word: its first byte", ATTR_UNSIGNED_INT_4, 0, 4, 6, 2, 1, 0, 0xF3},
        {"bits 7 and 8: the first halfword", ATTR_UNSIGNED_INT_4, 7, 1, 8, 1, 2, 0, 0x0180},
        {"bits 15 and 16: the whole word", ATTR_UNSIGNED_INT_4, 15, 1, 16, 1, 4, 0, 0x00018000},
        {"bits 17 and 30: the second halfword", ATTR_UNSIGNED_INT_4, 17, 1, 30, 2, 2, 2, 0x4003},
        {"a signed halfword unit, bits 9 and 12", ATTR_SIGNED_INT_2, 9, 2, 12, 1, 1, 1, 0x68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CuBitfieldExt e = ext(field(c.code, 0, c.bit1, c.size1));
        const CuBitfieldExt f = ext(field(c.code, 0, c.bit2, c.size2));
        ASSERT_TRUE(cu_SameStorageUnit(e.head, f.head));
        ASSERT_TRUE(cu_DisjointBitfields(e, f));
        cu_MergeBitfield(&e, f);
        int32_t size = 0, first = 0;
        CILNode* r = cu_MakeBitRegion(e, &size, &first);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(cu_BitArrayValue(e.mask, first, size), c.mask);
        EXPECT_EQ((Cw(r, 1) >> 20) & 0x1F, 1u | (uint32_t)c.size << 1) << "the region mark and size on the ID";
        EXPECT_EQ(cu_IntCodeSize(cu_AttributeCodeOfCILNode(r)), c.size);
        EXPECT_EQ(cu_IntCodeSigned(cu_AttributeCodeOfCILNode(r)), cu_IntCodeSigned(c.code));
    }
}

TEST_F(BitfieldRegions, AccessesThatAreNotDescribed)
{
    CuBitfield d;
    DictSymbol* ok = field(ATTR_UNSIGNED_INT_4, 0, 3, 2);
    EXPECT_TRUE(cu_DescribeBitfield(id(ok), false, &d));
    /* a field leaving its declared unit (a packed layout) */
    EXPECT_FALSE(cu_DescribeBitfield(id(field(ATTR_UNSIGNED_INT_2, 0, 12, 8)), false, &d));
    /* a union member shares its storage with the other members */
    EXPECT_FALSE(cu_DescribeBitfield(id(field(ATTR_UNSIGNED_INT_4, 0, 0, 2, TI_IS_UNION_MEMBER)), false, &d));
    /* volatile: only where the rule allows it */
    EXPECT_FALSE(cu_DescribeBitfield(id(ok, true), false, &d));
    EXPECT_TRUE(cu_DescribeBitfield(id(ok, true), true, &d));
    /* a region already */
    CILNode* marked = id(ok);
    CwSet(marked, 1, Cw(marked, 1) | 1u << 20 | 1u << 21);
    EXPECT_FALSE(cu_DescribeBitfield(marked, false, &d));
    /* the node's code must be the member's */
    CILNode* other = id(ok);
    cu_SetAttributeCodeOfCILNode(other, ATTR_SIGNED_INT_4);
    EXPECT_FALSE(cu_DescribeBitfield(other, false, &d));
    EXPECT_FALSE(cu_ErrorFlag);
}

/* p->m and a[k].m are described from level 1 on, when no store through the
 * access can change its base: a pointer or subscript of its own whose
 * address is never taken. */
TEST_F(BitfieldRegions, AccessesThroughPointersAndElements)
{
    DictSymbol* m = field(ATTR_UNSIGNED_INT_4, 0, 3, 2);
    DictSymbol* p = variable(ATTR_POINTER);
    DictSymbol* taken = variable(ATTR_POINTER, TI_ADDRESS_IS_TAKEN);
    DictSymbol* q = variable(ATTR_POINTER);
    q->Parent = &owner; /* a pointer member of a structure */
    DictSymbol* a = variable(ATTR_STRUCTURE, TI_IS_STRUCT | TI_IS_ARRAY);
    DictSymbol* i = variable(ATTR_SIGNED_INT_4);
    DictSymbol* j = variable(ATTR_SIGNED_INT_4, TI_ADDRESS_IS_TAKEN);
    DictSymbol* nested = field(ATTR_UNSIGNED_INT_4, 0, 6, 1);
    nested->StructNestLevel = 2;
    const auto sum = [&](CILNode* x, CILNode* y) { return binary(CIL_ADD, type_of(ATTR_SIGNED_INT_4), x, y); };
    const auto k = [](int64_t v) { return cu_CreateConstNode(v, ATTR_SIGNED_INT_4); };
    const struct {
        const char* title;
        int level;
        CILNode* access;
        bool described;
    } cases[] = {
        {"p->m at level 0", 0, through(p, m), false},
        {"p->m", 1, through(p, m), true},
        {"through a pointer whose address is taken", 1, through(taken, m), false},
        {"through a pointer member", 1, through(q, m), false},
        {"a member of a nested structure", 1, through(p, nested), false},
        {"a[2].m at level 0", 0, element(a, k(2), m), false},
        {"a[2].m", 1, element(a, k(2), m), true},
        {"a[i + 1].m", 1, element(a, sum(id(i), k(1)), m), true},
        {"a[j].m, j's address taken", 1, element(a, id(j), m), false},
        {"a[i + i + 1].m, too deep a subscript", 1, element(a, sum(sum(id(i), id(i)), k(1)), m), false},
        {"a[p->m].m", 1, element(a, conv(ATTR_SIGNED_INT_4, through(p, m)), m), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        opt_mil_gen_cilopt_bitfield_level = c.level;
        CuBitfield d;
        EXPECT_EQ(cu_DescribeBitfield(c.access, false, &d), c.described);
        if (c.described) {
            EXPECT_EQ(d.access, c.access);
            EXPECT_EQ(d.id, CIL_Op(c.access, 2));
            EXPECT_EQ(d.bitOffset, 3);
        }
    }
    opt_mil_gen_cilopt_bitfield_level = 1;
    /* one unit only through one base */
    DictSymbol* n = field(ATTR_UNSIGNED_INT_4, 0, 0, 1);
    CuBitfield x, y, z, e1, e2;
    ASSERT_TRUE(cu_DescribeBitfield(through(p, m), false, &x));
    ASSERT_TRUE(cu_DescribeBitfield(through(p, n), false, &y));
    ASSERT_TRUE(cu_DescribeBitfield(through(variable(ATTR_POINTER), n), false, &z));
    ASSERT_TRUE(cu_DescribeBitfield(element(a, id(i), n), false, &e1));
    ASSERT_TRUE(cu_DescribeBitfield(element(a, sum(id(i), k(1)), n), false, &e2));
    EXPECT_TRUE(cu_SameStorageUnit(x, y));
    EXPECT_FALSE(cu_SameStorageUnit(x, z)) << "another pointer";
    EXPECT_FALSE(cu_SameStorageUnit(x, e1)) << "a pointer and an element";
    EXPECT_FALSE(cu_SameStorageUnit(e1, e2)) << "other subscripts";
    EXPECT_FALSE(cu_ErrorFlag);
}

/* The region of p->m marks the member's ID and gives the access its code;
 * the lowering puts the mark on the BITFIELD above the INDIRECT, where the
 * data flow and the code generator look for it. */
TEST_F(BitfieldRegions, RegionsThroughAPointerReachTheMil)
{
    opt_mil_gen_cilopt_bitfield_level = 1;
    DictSymbol* p = variable(ATTR_POINTER);
    for (int32_t bit : {9, 20}) {
        SCOPED_TRACE(bit);
        CuBitfield d;
        ASSERT_TRUE(cu_DescribeBitfield(through(p, field(ATTR_UNSIGNED_INT_4, 0, bit, 3)), false, &d));
        CuBitfieldExt e;
        ASSERT_TRUE(cu_ExtendBitfield(d, 0, &e));
        int32_t size = 0, first = 0;
        CILNode* r = cu_MakeBitRegion(e, &size, &first);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(CIL_Code(r), CIL_PPNT);
        EXPECT_EQ(size, 1);
        EXPECT_EQ(first, bit / 8);
        EXPECT_EQ(cu_AttributeCodeOfCILNode(r), ATTR_UNSIGNED_INT_1);
        EXPECT_EQ(cu_AttributeCodeOfCILNode(CIL_Op(r, 2)), ATTR_UNSIGNED_INT_1);
        EXPECT_EQ((Cw(CIL_Op(r, 2), 1) >> 20) & 0x1F, 3u) << "the mark is on the member";
        EXPECT_EQ((Cw(CIL_Op(r, 1), 1) >> 20) & 1, 0u) << "not on the pointer";
        CreateMemSection(&IL_TreeMemSection, "&IL_TreeMemSection");
        const ILNode* m = MilGen_CilToMil(r, false);
        ASSERT_EQ(IL_Kind(m), IL_BITFIELD);
        EXPECT_EQ(IL_Kind(IL_Op(m, 1)), IL_INDIRECT);
        ASSERT_EQ(IsBitRegion(m), 1);
        EXPECT_EQ(GetBitRegionSize(m), 1);
        DeleteMemSection(IL_TreeMemSection);
        IL_TreeMemSection = nullptr;
    }
}

TEST_F(BitfieldRegions, ConstantsSetTheirBitsInsideTheField)
{
    const CuBitfieldExt e = ext(field(ATTR_UNSIGNED_INT_4, 0, 4, 4), 5);
    EXPECT_EQ(cu_BitArrayValue(e.cnst, 0, 1), 0x05u);
    EXPECT_EQ(cu_BitArrayValue(e.mask, 0, 1), 0x0Fu);
    CuBitfield d;
    ASSERT_TRUE(cu_DescribeBitfield(id(field(ATTR_UNSIGNED_INT_4, 0, 4, 4)), false, &d));
    d.bitSize = 5; /* the mask no longer agrees with the member */
    d.bitOffset = 30;
    CuBitfieldExt bad;
    EXPECT_FALSE(cu_ExtendBitfield(d, 0, &bad));
    EXPECT_TRUE(cu_ErrorFlag);
}

/* A volatile unit is read whole: no narrowing. */
TEST_F(BitfieldRegions, VolatileUnitsAreReadWhole)
{
    const CuBitfieldExt e = ext(field(ATTR_UNSIGNED_INT_4, 0, 9, 1), 0, true);
    int32_t size = 0, first = 0;
    CILNode* r = cu_MakeBitRegion(e, &size, &first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(CHeaderBit(r, 13)) << "the copy keeps its volatile mark";
}

/* b != 0 and b == k become masked tests of the field's byte; a signed
 * field is tested against a constant only for 0. */
TEST_F(BitfieldRegions, FieldTestsBecomeMaskedRegionTests)
{
    opt_mil_gen_cilopt_transform_comp_bitfield_with_const = 2;
    struct Case {
        const char* title;
        int32_t code, bit, size, op;
        int64_t k;
        bool rewritten;
        uint32_t mask, value;
    };
    const Case cases[] = {
        {"unsigned != 0", ATTR_UNSIGNED_INT_4, 10, 3, 2, 0, true, 0x38, 0},
        {"unsigned == 5", ATTR_UNSIGNED_INT_4, 10, 3, 3, 5, true, 0x38, 0x28},
        {"signed == 0 is left for value 1", ATTR_SIGNED_INT_4, 10, 3, 3, 0, false, 0, 0},
        {"signed != 0", ATTR_SIGNED_INT_4, 10, 3, 2, 0, true, 0x38, 0},
        {"signed == 1", ATTR_SIGNED_INT_4, 10, 3, 3, 1, false, 0, 0},
        {"a constant the field cannot hold", ATTR_UNSIGNED_INT_4, 10, 3, 3, 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CILNode* test = comp(c.op, id(field(c.code, 0, c.bit, c.size)), cu_CreateConstNode(c.k, ATTR_SIGNED_INT_4));
        if (c.code == ATTR_UNSIGNED_INT_4 && c.k != 0)
            MilGen_SetOperand(test, 2, conv(ATTR_UNSIGNED_INT_4, CIL_DetachNode(CIL_Op(test, 2))));
        CIL_ListAppend(stmt, test);
        CILNode* out = cu_TransformBitfieldComparison(test);
        if (!c.rewritten) {
            EXPECT_EQ(out, test);
            EXPECT_EQ(CIL_Code(CIL_Op(out, 1)), CIL_ID);
            continue;
        }
        ASSERT_EQ(CIL_Code(out), CIL_COMP);
        EXPECT_EQ((Cw(out, 1) >> 20) & 0xF, (uint32_t)c.op);
        CILNode* band = CIL_Op(out, 1);
        ASSERT_EQ(CIL_Code(band), CIL_BAND);
        EXPECT_EQ(cu_IntCodeSize(cu_AttributeCodeOfCILNode(band)), 1) << "bits 10-12 lie in the second byte";
        EXPECT_EQ(const_of(CIL_Op(band, 2)) & 0xFF, c.mask);
        EXPECT_EQ(const_of(CIL_Op(out, 2)) & 0xFF, c.value);
    }
    EXPECT_FALSE(cu_ErrorFlag);
}

/* Chained stores of 0 or 1 to disjoint 1-bit fields: one masked store;
 * fields of two units or a wider field stay as they are. */
TEST_F(BitfieldRegions, ChainedStoresBecomeOneRegionStore)
{
    opt_mil_gen_cilopt_transform_const_assign_to_many_bitfields = 1;
    const auto chain = [&](DictSymbol* a, DictSymbol* b, int64_t v) {
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CILNode* inner = CIL_NewNode(CIL_ASGN);
        cu_SetAttributeCodeOfCILNode(inner, ATTR_UNSIGNED_INT_1);
        MilGen_SetOperand(inner, 1, id(b));
        MilGen_SetOperand(inner, 2, conv(ATTR_UNSIGNED_INT_1, cu_CreateConstNode(v, ATTR_SIGNED_INT_4)));
        CILNode* outer = CIL_NewNode(CIL_ASGN);
        cu_SetAttributeCodeOfCILNode(outer, ATTR_UNSIGNED_INT_1);
        MilGen_SetOperand(outer, 1, id(a));
        MilGen_SetOperand(outer, 2, inner);
        CIL_ListAppend(stmt, outer);
        return outer;
    };
    DictSymbol* m = field(ATTR_UNSIGNED_INT_1, 0, 1, 1);
    DictSymbol* n = field(ATTR_UNSIGNED_INT_1, 0, 6, 1);
    CILNode* set = cu_TransformBitfieldAssignment(chain(m, n, 1));
    ASSERT_EQ(CIL_Code(set), CIL_ABOR);
    EXPECT_EQ(const_of(CIL_Op(set, 2)), 0x42u);
    CILNode* clear = cu_TransformBitfieldAssignment(chain(m, n, 0));
    ASSERT_EQ(CIL_Code(clear), CIL_ABAND);
    EXPECT_EQ(const_of(CIL_Op(clear, 2)), 0xBDu);
    /* another byte's field, a 2-bit field, a store of 2 */
    DictSymbol* far = field(ATTR_UNSIGNED_INT_1, 1, 0, 1);
    DictSymbol* wide = field(ATTR_UNSIGNED_INT_1, 0, 2, 2);
    for (CILNode* left : {chain(m, far, 1), chain(m, wide, 0), chain(m, n, 2)})
        EXPECT_EQ(cu_TransformBitfieldAssignment(left), left);
    EXPECT_FALSE(cu_ErrorFlag);
}

/* flag = x ? c1 : c2 on a 1-bit field: if (x) flag = c1; else flag = c2;
 * with each constant under its own copy of the conversion to the field's
 * code; wider fields, other constants, tests that are no comparison and a
 * conversion to another code stay as they are. */
TEST_F(BitfieldRegions, OneBitFieldsSetFromATestBecomeTwoStores)
{
    opt_mil_gen_cilopt_transform_conditional_const_assign_to_bitfield = 1;
    DictSymbol* x = variable(ATTR_SIGNED_INT_4);
    const TypePair si4 = type_of(ATTR_SIGNED_INT_4);
    struct Case {
        const char* title;
        int32_t code, size;
        int64_t c1, c2;
        bool comparison, conv, is_volatile;
        int form; /* 0: left alone */
    };
    const Case cases[] = {
        {"unsigned int, under a conversion", ATTR_UNSIGNED_INT_4, 1, 1, 0, true, true, false, 1},
        {"unsigned char", ATTR_UNSIGNED_INT_1, 1, 0, 1, true, true, false, 1},
        {"signed short, both 1", ATTR_SIGNED_INT_2, 1, 1, 1, true, true, false, 1},
        {"int, the test directly", ATTR_SIGNED_INT_4, 1, 0, 1, true, false, false, 2},
        {"a volatile field", ATTR_UNSIGNED_INT_1, 1, 1, 0, true, true, true, 1},
        {"a 2-bit field", ATTR_UNSIGNED_INT_4, 2, 1, 0, true, true, false, 0},
        {"a constant 2", ATTR_UNSIGNED_INT_4, 1, 2, 0, true, true, false, 0},
        {"a test that is no comparison", ATTR_UNSIGNED_INT_4, 1, 1, 0, false, true, false, 0},
        {"unsigned char without its conversion", ATTR_UNSIGNED_INT_1, 1, 1, 0, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DictSymbol* f = field(c.code, 0, 5, c.size);
        CILNode* test = c.comparison ? comp(4, id(x), cu_CreateConstNode(3, ATTR_SIGNED_INT_4)) : id(x);
        CILNode* choice = CIL_NewNode(CIL_COND);
        CIL_SetNodeType(choice, si4);
        MilGen_SetOperand(choice, 1, test);
        MilGen_SetOperand(choice, 2, cu_CreateConstNode(c.c1, ATTR_SIGNED_INT_4));
        MilGen_SetOperand(choice, 3, cu_CreateConstNode(c.c2, ATTR_SIGNED_INT_4));
        CILNode* asgn = binary(CIL_ASGN, type_of(c.code), id(f, c.is_volatile), c.conv ? conv(c.code, choice) : choice);
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CwSet(stmt, 1, 7);
        CIL_ListAppend(stmt, asgn);
        cu_VolatileAdjust = 0;
        CILNode* out = cu_TransformBitfieldAssignment(asgn);
        if (!c.form) {
            EXPECT_EQ(out, asgn);
            continue;
        }
        ASSERT_EQ(CIL_Code(out), CIL_IF);
        EXPECT_EQ(CIL_Parent(out), stmt);
        EXPECT_EQ(CIL_Op(out, 1), test) << "the test itself";
        const int64_t values[] = {c.c1, c.c2};
        for (int arm = 0; arm < 2; ++arm) {
            const CILNode* list = CIL_Op(out, 2 + arm);
            ASSERT_TRUE(list && CIL_Code(list) == CIL_OPLST);
            const CILNode* h = CIL_ListFirst(list);
            ASSERT_TRUE(h && CIL_Code(h) == CIL_STMTH && !CIL_Next(h));
            EXPECT_EQ(Cw(h, 1), 0u) << "statement number 0";
            const CILNode* store = CIL_ListFirst(h);
            ASSERT_TRUE(store && CIL_Code(store) == CIL_ASGN);
            EXPECT_EQ(cu_AttributeCodeOfCILNode(store), c.code);
            EXPECT_EQ(CSym(CIL_Op(store, 1)), f);
            const CILNode* v = CIL_Op(store, 2);
            if (c.form == 1) {
                ASSERT_EQ(CIL_Code(v), CIL_CONV);
                EXPECT_EQ(cu_AttributeCodeOfCILNode(v), c.code);
                v = CIL_Op(v, 1);
            }
            EXPECT_EQ(const_of(v), (uint32_t)values[arm]);
            EXPECT_EQ(cu_AttributeCodeOfCILNode(v), ATTR_SIGNED_INT_4);
        }
        EXPECT_EQ(cu_VolatileAdjust, c.is_volatile ? 1 : 0) << "the target is written twice";
    }
    EXPECT_FALSE(cu_ErrorFlag);
}

/* The call-argument rule of the data-size pass: when every argument's value
 * has its parameter's integer code, an argument of another code takes its
 * value's code; a call whose arguments and parameters do not pair up, or
 * whose callee is not a known function, keeps its arguments. */
TEST_F(BitfieldRegions, CallArgumentsKeepTheirParametersWidth)
{
    struct Case {
        const char* title;
        std::vector<int32_t> params, values;
        bool function = true, record = true, option = true;
        int32_t kind = KIND_PARAMETER;
        bool narrowed;
    };
    const Case cases[] = {
        {"char and short parameters", {ATTR_SIGNED_INT_1, ATTR_UNSIGNED_INT_2}, {ATTR_SIGNED_INT_1, ATTR_UNSIGNED_INT_2},
         true, true, true, KIND_PARAMETER, true},
        {"the option off", {ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1}, true, true, false, KIND_PARAMETER, false},
        {"a value of another code", {ATTR_SIGNED_INT_1, ATTR_UNSIGNED_INT_2}, {ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_2},
         true, true, true, KIND_PARAMETER, false},
        {"more arguments than parameters", {ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_1}, true, true,
         true, KIND_PARAMETER, false},
        {"fewer arguments than parameters", {ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1}, true, true,
         true, KIND_PARAMETER, false},
        {"a call through a variable", {ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1}, false, true, true, KIND_PARAMETER,
         false},
        {"a function without its record", {ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1}, true, false, true,
         KIND_PARAMETER, false},
        {"a parameter list of objects", {ATTR_SIGNED_INT_1}, {ATTR_SIGNED_INT_1}, true, true, true, KIND_OBJECT,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        opt_mil_gen_cilopt_data_shrink_func_param = c.option;
        FunctionRecord record{};
        DictSymbol* last = nullptr;
        for (int32_t code : c.params) {
            DictSymbol* p = variable(code);
            Sym_SetKind(p, c.kind);
            (last ? last->Next : record.DeclParamList) = p;
            last = p;
        }
        DictSymbol* g = variable(ATTR_SIGNED_INT_4);
        Sym_SetKind(g, c.function ? KIND_FUNCTION : KIND_OBJECT);
        g->Func = c.record ? &record : nullptr;
        CILNode* args = CIL_NewNode(CIL_ARGL);
        for (int32_t code : c.values)
            CIL_ListAppend(args, binary(CIL_ARG, type_of(ATTR_SIGNED_INT_4), id(variable(code)), nullptr));
        CILNode* call = binary(CIL_FUNC, type_of(ATTR_SIGNED_INT_4), args, id(g));
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CIL_ListAppend(stmt, call);
        CILNode* body = CIL_NewNode(CIL_OPLST);
        CIL_ListAppend(body, stmt);
        EXPECT_EQ(cu_DataShrink(body), body);
        size_t i = 0;
        for (const CILNode* a = CIL_ListFirst(args); a; a = CIL_Next(a), ++i)
            EXPECT_EQ(cu_AttributeCodeOfCILNode(a), c.narrowed ? c.values[i] : ATTR_SIGNED_INT_4) << "argument " << i;
    }
    EXPECT_FALSE(cu_ErrorFlag);
}

} // namespace
