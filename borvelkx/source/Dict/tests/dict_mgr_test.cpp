/*
 * Checks the dictionary's constants, symbols and function table on a small unit made by the shared
 * fixture. Constants are looked up by type code and value, and a repeated lookup must give back
 * the same object, so many checks compare pointers rather than contents. The symbol tests copy a
 * structure with its members and carry types between symbols and type pairs. All of them work on
 * global state, which is why the constant hash is set up and taken down around each test.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "../../BBlock/tests/ir_fixture.h"

namespace {

// The hash is created after the base fixture's set-up and ended before its tear-down, so it exists
// only while the fixture's unit does.
struct DictTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        Dict_InitCsymHash();
    }
    void TearDown() override
    {
        Dict_TermCsymHash();
        IrFixture::TearDown();
    }
};

TEST_F(DictTest, HashedIntegerConstantsAreShared)
{
    // The value is given as a low and a high word; -1 in a signed 4-byte type has both words all
    // ones. The unchanged counter after the second lookup shows that no second constant was made
    // and dropped.
    Csym* a = Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu);
    const int32_t made = Dict_CsymCounter;
    EXPECT_EQ(Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu), a);
    EXPECT_EQ(Dict_CsymCounter, made);
    EXPECT_EQ(a->ByteSize, 4);
    EXPECT_EQ(Csym_AttrCode(a), ATTR_SIGNED_INT_4);
    EXPECT_EQ(unit.int_csym_chain, a);
    EXPECT_EQ(Dict_IsCsymHashed(a), 1);
}

TEST_F(DictTest, RehashedConstantIsFoundInFamilyBAndMovedBack)
{
    Csym* a = Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 77, 0);
    Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 78, 0);
    // Rehashing takes the constant out of the state that Dict_IsCsymHashed reports, yet
    // Dict_FindCsym must still reach it.
    Dict_RehashCsym(a);
    EXPECT_EQ(Dict_IsCsymHashed(a), 0);
    EXPECT_EQ(Dict_FindCsym(a), a);
    // With the chain emptied, the next lookup can find the constant only through the hash. It must
    // return the same object, put it back at the head of the chain and mark it hashed again.
    unit.int_csym_chain = nullptr; /* a later phase moved it out of the chain */
    EXPECT_EQ(Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 77, 0), a);
    EXPECT_EQ(unit.int_csym_chain, a);
    EXPECT_EQ(Dict_IsCsymHashed(a), 1);
}

TEST_F(DictTest, ChainLookupComparesUnderTheCodesWidth)
{
    // Only the bits within the type's width count: 0x1FF cut to one byte is 0xFF, and 0x12345 cut
    // to two bytes is 0x2345. The code is part of the match as well, so the signed 2-byte lookup
    // gets a constant of its own. ATTR_POINTER isn't accepted here and ends with status 11.
    Csym* b = Dict_LookupIntConst(ATTR_SIGNED_INT_1, 0xFF, 0);
    EXPECT_EQ(Dict_LookupIntConst(ATTR_SIGNED_INT_1, 0x1FF, 0), b);
    EXPECT_EQ(b->ByteSize, 1);
    Csym* h = Dict_LookupIntConst(ATTR_UNSIGNED_INT_2, 0x12345, 0);
    EXPECT_EQ(Dict_LookupIntConst(ATTR_UNSIGNED_INT_2, 0x2345, 0), h);
    EXPECT_NE(Dict_LookupIntConst(ATTR_SIGNED_INT_2, 0x2345, 0), h);
    EXPECT_EXIT(Dict_LookupIntConst(ATTR_POINTER, 5, 0), ::testing::ExitedWithCode(11), "");
}

TEST_F(DictTest, FloatConstantsCompareBitPatterns)
{
    // 0.0 and -0.0 compare equal as numbers but differ in the sign bit. Sharing one constant would
    // lose the sign, so the lookup must compare bits.
    Csym* z = Dict_LookupFloatConst(ATTR_FLOAT_8, 0.0);
    EXPECT_NE(Dict_LookupFloatConst(ATTR_FLOAT_8, -0.0), z);
    Csym* one = Dict_LookupFloatConst(ATTR_FLOAT_4, 1.0);
    EXPECT_EQ(Dict_LookupFloatConst(ATTR_FLOAT_4, 1.0), one);
    EXPECT_EQ(one->ByteSize, 4);
    Csym* q = Dict_LookupFloatConst(ATTR_FLOAT_16, 2.5);
    EXPECT_EQ(q->ByteSize, 16);
    // The value runs on past the declared array into the constant's own storage.
    const unsigned char* value = reinterpret_cast<const unsigned char*>(q) + offsetof(Csym, ConstValue);
    // Bytes 8 to 15 of the 16-byte value must be zero, not whatever the memory held before.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(value[i], 0);
    EXPECT_EQ(Dict_LookupFloatConst(ATTR_COMPLEX_32, 2.5)->ByteSize, 32);
}

TEST_F(DictTest, ComplexConstantsMatchOnlyWithBothParts)
{
    const struct {
        int32_t code;
        // The imaginary part begins halfway through the value, for example at byte 4 of the 8
        // bytes of ATTR_COMPLEX_8.
        int32_t imaginary_at;
    } cases[] = {{ATTR_COMPLEX_8, 4}, {ATTR_COMPLEX_16, 8}, {ATTR_COMPLEX_32, 16}};
    for (const auto& c : cases) {
        /* a constant (2.5, i) already in the unit, as a unit file gives it */
        Csym* k = Dict_LookupFloatConst(c.code, 2.5);
        unsigned char* value = reinterpret_cast<unsigned char*>(k) + offsetof(Csym, ConstValue);
        // One byte other than zero in the imaginary part is enough to make this constant differ
        // from (2.5, 0). A lookup that compared just the real part would still return it.
        value[c.imaginary_at + 3] = 0x3F;
        Csym* real = Dict_LookupFloatConst(c.code, 2.5);
        EXPECT_NE(real, k) << Attr_CodeName(c.code);
        const unsigned char* rv = reinterpret_cast<const unsigned char*>(real) + offsetof(Csym, ConstValue);
        for (int i = c.imaginary_at; i < real->ByteSize; ++i)
            EXPECT_EQ(rv[i], 0) << Attr_CodeName(c.code) << " byte " << i;
        // The constant with a zero imaginary part is shared from now on, although the altered one
        // has the same real part.
        EXPECT_EQ(Dict_LookupFloatConst(c.code, 2.5), real) << Attr_CodeName(c.code);
    }
}

TEST_F(DictTest, WideningAndAddressConstants)
{
    // Widening follows the sign of the source type: the same low word 0xFFFFFFFF gets a high word
    // of 0 when unsigned and of all ones when signed.
    Csym* u = Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 0xFFFFFFFFu, 0);
    Csym* w = Dict_WidenIntConst(u);
    EXPECT_EQ(Csym_AttrCode(w), ATTR_UNSIGNED_INT_8);
    EXPECT_EQ(Csym_Low(w), 0xFFFFFFFFu);
    EXPECT_EQ(Csym_High(w), 0u);
    Csym* s = Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu);
    Csym* sw = Dict_WidenIntConst(s);
    EXPECT_EQ(Csym_AttrCode(sw), ATTR_SIGNED_INT_8);
    EXPECT_EQ(Csym_High(sw), 0xFFFFFFFFu);
    DictSymbol templ{};
    DictSymbol* sym = Dict_NewSymbol(&templ);
    // An address constant is identified by its base symbol and offset together, so offset 20 from
    // the same symbol is another constant.
    Csym* addr = Dict_LookupIntConstAlt(sym, 16);
    EXPECT_EQ(addr->BaseSymbol, sym);
    EXPECT_EQ(Dict_LookupIntConstAlt(sym, 16), addr);
    EXPECT_NE(Dict_LookupIntConstAlt(sym, 20), addr);
    // The constant already has 8 bytes and there is no wider type to go to, so this is an internal
    // error.
    EXPECT_EXIT(Dict_WidenIntConst(sw), ::testing::ExitedWithCode(11), "");
}

TEST_F(DictTest, CopyingAStructureMemberRebasesItsMembers)
{
    DictSymbol t{};
    t.TypeInfo = TI_IS_STRUCT | TI_IS_STRUCT_MEMBER;
    // Member locations count from the outermost structure. The inner structure lies at 16 with
    // members at 16 and 20; as a variable of its own it starts at 0, so 16 is taken off each and
    // they land at 0 and 4.
    t.Location = 16;
    DictSymbol* outer = Dict_NewSymbol(&t);
    DictSymbol m1t{}, m2t{};
    m1t.Location = 16;
    m2t.Location = 20;
    m1t.TypeInfo = m2t.TypeInfo = TI_IS_STRUCT_MEMBER;
    DictSymbol* m1 = Dict_NewSymbol(&m1t);
    DictSymbol* m2 = Dict_NewSymbol(&m2t);
    m1->Next = m2;
    outer->MemberList = m1;
    DictSymbol* c = Dict_CopySymbol(outer);
    EXPECT_EQ(Sym_Class(c), CLASS_AUTO);
    EXPECT_EQ(c->Location, 0);
    EXPECT_FALSE(c->TypeInfo & TI_IS_STRUCT_MEMBER);
    ASSERT_NE(c->MemberList, nullptr);
    // The members must be copies, since rebasing shared ones would move the fields of the original
    // too.
    EXPECT_NE(c->MemberList, m1);
    EXPECT_EQ(c->MemberList->Location, 0);
    EXPECT_EQ(c->MemberList->Next->Location, 4);
    EXPECT_EQ(c->MemberList->Parent, c);
    EXPECT_EQ(c->MemberList->Next->Next, nullptr);
    EXPECT_GT(c->dict_no, m2->dict_no);
}

TEST_F(DictTest, SymbolTypePairsRoundTrip)
{
    DictSymbol t{};
    t.Attribute = 4u << ATTRIB_BYTE_SIZE_SHIFT;
    Sym_SetType(&t, ATTR_KIND_INTEGER);
    Sym_SetDeclaredType(&t, DT_ARRAY_POINTER);
    // The 4-bit field goes from the symbol's extra flags to bits 13 to 16 of the type code.
    t.ExtraFlags = 0x5u << EF_DSP_SHIFT;
    DictSymbol* s = Dict_NewSymbol(&t);
    TypePair p = Dict_GetSymbolType(&s->Attribute);
    EXPECT_TRUE(p.TypeCode & TYPECODE_IS_POINTER);
    EXPECT_EQ(p.TypeCode & (0xFu << 13), 0x5u << 13);
    // The call gets only the address of Attribute, yet this flag changes its answer. The argument
    // must therefore be the field inside a real DictSymbol, not a loose word.
    s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    EXPECT_FALSE(Dict_GetSymbolType(&s->Attribute).TypeCode & TYPECODE_IS_POINTER);
    DictSymbol* d = Dict_NewSymbol(&t);
    // The array flag decides between the two pointer forms: with it the declared type becomes
    // DT_ARRAY_POINTER, without it DT_POINTER.
    Dict_SetSymbolType(&d->Attribute, {p.Attribute, p.TypeCode | TYPECODE_IS_ARRAY});
    EXPECT_EQ(Sym_DeclaredType(d), DT_ARRAY_POINTER);
    Dict_SetSymbolType(&d->Attribute, p);
    EXPECT_EQ(Sym_DeclaredType(d), DT_POINTER);
    // A structure type code sets both the structure and the union bit on the symbol.
    Dict_SetSymbolType(&d->Attribute, {0, (uint32_t)ATTR_KIND_STRING | TYPECODE_IS_STRUCTURE});
    EXPECT_TRUE((d->TypeInfo & TI_IS_STRUCT) && (d->TypeInfo & TI_IS_UNION));
}

TEST_F(DictTest, BuildFunctionTableGrowsTheSlots)
{
    MaxFncdfNo = 0;
    EXPECT_EQ(Dict_BuildFunctionTable(), 0);
    MemSection* first = IL_TreeMemTbl[0];
    // Asking for function 1 makes the table grow to two slots. Slot 0 must keep its memory
    // section, since pointers into it may be in use, and the request is reset to 0 afterwards.
    last_function = 1;
    EXPECT_EQ(Dict_BuildFunctionTable(), 1);
    EXPECT_EQ(MaxFncdfNo, 2);
    EXPECT_EQ(IL_TreeMemTbl[0], first);
    ASSERT_NE(BBlockMemTbl[1], nullptr);
    // The section's name is this fixed text, not one with the index worked out.
    EXPECT_STREQ(BBlockMemTbl[1]->section_name, "&BBlockMemTbl[MaxFncdfNo-1]");
    EXPECT_EQ(last_function, 0);
    // The sections made for the slots are deleted here, one pair for each function.
    for (int i = 0; i < MaxFncdfNo; ++i) {
        DeleteMemSection(IL_TreeMemTbl[i]);
        DeleteMemSection(BBlockMemTbl[i]);
    }
}

} // namespace
