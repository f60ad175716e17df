/* Location counters, frame, literal pools and the placement of one symbol. */
#include <gmock/gmock.h>

#include "BackMain/commandline.h"
#include "Storage/storage_args.h"
#include "platform/mbcs.h"
#include "Storage/tests/storage_fixture.h"

namespace {

using LocationTest = StorageFixture;

// Rounding goes upwards for negative locations too: -5 becomes -4, not -8. The boundary need not
// be a power of two, as 7 with 255 gives 255, so masking bits would not do. A boundary of 0 ends
// the process.
TEST_F(LocationTest, AdjustLocationRoundsUpTowardsPositiveInfinity)
{
    const struct {
        int32_t loc;
        uint32_t boundary;
        int32_t expected;
    } cases[] = {{0, 4, 0}, {9, 8, 16}, {-5, 4, -4}, {16, 8, 16}, {1, 1, 1}, {-8, 8, -8}, {3, 2, 4}, {7, 255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(adjustLocation(c.loc, c.boundary), c.expected) << c.loc << "," << c.boundary;
    EXPECT_EXIT(adjustLocation(5, 0), ::testing::ExitedWithCode(11), "");
}

// For SK_DATA and SK_BSS the returned location is 0 while the counter still advances; the other
// sections return the aligned offset. Four bytes on boundary 4 after 3 bytes of data start at 4
// and leave the counter at 8, and four on boundary 8 after 10 bytes of BSS run from 16 to 20.
TEST_F(LocationTest, DataAndBssSymbolsAreAddressedByNameWhileShortDataGetsOffsets)
{
    /* (size, boundary, kind) in order; expected location and the counter after */
    const struct {
        int32_t size;
        uint32_t boundary;
        int32_t kind;
        int32_t location, counter;
    } steps[] = {
        {3, 1, SK_DATA, 0, 3},       {4, 4, SK_DATA, 0, 8},       {1, 1, SK_SHORT_DATA, 0, 1},
        {8, 8, SK_SHORT_DATA, 8, 16}, {2, 2, SK_SHORT_BSS, 0, 2}, {4, 4, SK_SHORT_BSS, 4, 8},
        {10, 2, SK_BSS, 0, 10},      {4, 8, SK_BSS, 0, 20},       {6, 4, SK_TLOCAL_BSS, 0, 6},
        {1, 4, SK_TLOCAL_BSS, 8, 9}, {-1, 4, SK_DATA, 0, 8},       {5, 0, SK_SHORT_DATA, 0, 16},
    };
    // The steps depend on each other, since each section's counter carries over. The last two show
    // that a negative size or a boundary of 0 leaves the counter where it was.
    for (const auto& s : steps) {
        EXPECT_EQ(Loc_AllocInSection(s.size, s.boundary, s.kind), s.location) << s.kind << " size " << s.size;
        EXPECT_EQ(Loc_GetCounter(s.kind), s.counter) << s.kind << " size " << s.size;
    }
    EXPECT_EXIT(Loc_AllocInSection(4, 4, 12), ::testing::ExitedWithCode(11), "");
}

// Each pool has its own counter, so the first string starts at 0 although 16 bytes of float
// literals are already placed.
TEST_F(LocationTest, LiteralPoolsAlignAndFloatLiteralsSitSixteenBelowInPaMode)
{
    EXPECT_EQ(Loc_AllocConstant(4, 4, SK_FLOAT_LITERAL), 0);
    EXPECT_EQ(Loc_AllocConstant(8, 8, SK_FLOAT_LITERAL), 8);
    EXPECT_EQ(Loc_AllocConstant(3, 1, SK_STRING_LITERAL), 0);
    EXPECT_EQ(Loc_AllocConstant(4, 4, SK_STRING_LITERAL), 4);
    use_target("PA");
    // The pool stands at 16 after the first two literals, and PA mode subtracts 16 from the
    // result. The integer pool has no such shift.
    EXPECT_EQ(Loc_AllocConstant(4, 4, SK_FLOAT_LITERAL), 16 - 16);
    EXPECT_EQ(Loc_AllocConstant(4, 4, SK_INT_LITERAL), 0);
    EXPECT_EXIT(Loc_AllocConstant(4, 0, SK_INT_LITERAL), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Loc_AllocConstant(4, 4, SK_BSS), ::testing::ExitedWithCode(11), "");
    // With a target that is neither PPC nor PA, placing a float literal ends the process.
    use_target("X");
    EXPECT_EXIT(Loc_AllocConstant(4, 4, SK_FLOAT_LITERAL), ::testing::ExitedWithCode(11), "");
}

// Running out of range in a literal pool or in the frame exits with code 9, the fatal message,
// while the BSS counter reports it as an internal error with code 11.
TEST_F(LocationTest, AnOverflowingPoolOrFrameIsTheFatalMessage)
{
    Loc_SetSectionLocation(INT32_MAX - 2, &func, SK_INT_LITERAL);
    // Only the end of this literal lies out of range. The call still returns its start, and the
    // failure comes with the next allocation from the pool.
    EXPECT_EQ(Loc_AllocConstant(4, 1, SK_INT_LITERAL), INT32_MAX - 2); /* the start still fits */
    EXPECT_EXIT(Loc_AllocConstant(4, 4, SK_INT_LITERAL), ::testing::ExitedWithCode(9), "");
    Loc_InitFrame(INT32_MAX - 8);
    EXPECT_EXIT(Loc_AllocStack(64, 4), ::testing::ExitedWithCode(9), "");
    Loc_SetSectionLocation(INT32_MAX - 2, &func, SK_BSS);
    EXPECT_EXIT(Loc_AdvanceBss(4, 8), ::testing::ExitedWithCode(11), "");
}

TEST_F(LocationTest, StackObjectsInBothModes)
{
    /* PowerPC: upwards, boundary at least 4, the extent recorded */
    Loc_InitFrame(8);
    EXPECT_EQ(func.AutoAreaSize, 8);
    EXPECT_EQ(Loc_AllocStack(1, 1), 8);
    EXPECT_EQ(Loc_GetFrame(), 9);
    // A size of 0 only asks where an object would go: 9 rounds up to 16, but the frame stays at 9.
    EXPECT_EQ(Loc_AllocStack(0, 8), 16);
    EXPECT_EQ(Loc_GetFrame(), 9);
    EXPECT_EQ(Loc_AllocStack(8, 8), 16);
    EXPECT_EQ(Loc_GetFrame(), 24);
    EXPECT_EQ(func.AutoAreaSize, 24);
    EXPECT_EXIT(Loc_AllocStack(4, 0), ::testing::ExitedWithCode(11), "");
    /* 64-bit layout starts 48 further */
    opt_storage_mode64bit = 1;
    // The frame starts at 8 + 48 = 56.
    Loc_InitFrame(8);
    EXPECT_EQ(Loc_GetFrame(), 56);
    opt_storage_mode64bit = 0;
    /* PA: downwards, negated offsets, 32 bytes of frame marker */
    use_target("PA");
    Loc_InitFrame(0);
    EXPECT_EQ(Loc_GetFrame(), 32);
    // The size is added before the offset is negated: 32 + 4 = 36 gives -36, so the offset names
    // the object's lowest address.
    EXPECT_EQ(Loc_AllocStack(4, 4), -36);
    EXPECT_EQ(Loc_AllocStack(0, 8), -40);
    EXPECT_EQ(Loc_GetFrame(), 36);
    // 36 + 2 = 38 rounds up to 40, which gives -40. The link area then takes another 32 bytes,
    // from 40 to 72.
    EXPECT_EQ(Loc_AllocStack(2, 8), -40);
    Loc_ReserveLinkArea();
    EXPECT_EQ(Loc_GetFrame(), 72);
}

// In 64-bit mode a parameter fills an 8-byte slot, and a short integer sits at the slot's end: 16
// + 8 - 2 = 22. The AIX layout and floats keep the slot's start. In 32-bit mode two bytes take a
// 4-byte slot from 16 to 20, and twelve bytes starting at 6 are aligned to 8 and end at 20.
TEST_F(LocationTest, StackParameterSlots)
{
    const struct {
        int mode64, aix;
        int32_t attr_kind, size;
        int32_t start, expected, frame_after;
    } cases[] = {
        {0, 0, ATTR_KIND_INTEGER, 2, 16, 16, 20},  {1, 0, ATTR_KIND_INTEGER, 2, 16, 22, 24},
        {1, 1, ATTR_KIND_INTEGER, 2, 16, 16, 24},  {1, 0, ATTR_KIND_FLOAT, 4, 16, 16, 24},
        {1, 0, ATTR_KIND_INTEGER, 8, 16, 16, 24},  {0, 0, ATTR_KIND_INTEGER, 12, 6, 8, 20},
    };
    for (const auto& c : cases) {
        opt_storage_mode64bit = c.mode64;
        opt_storage_compati_aix_stack_layout = c.aix;
        // Loc_InitFrame adds 48 in 64-bit mode, so that much is taken off beforehand to reach the
        // intended start. The last case leaves both layout options at 0.
        Loc_InitFrame(c.start - (c.mode64 ? 48 : 0));
        EXPECT_EQ(Loc_AllocDummyStack(c.attr_kind, c.size, 4), c.expected) << c.mode64 << c.aix << c.size;
        EXPECT_EQ(Loc_GetFrame(), c.frame_after) << c.mode64 << c.aix << c.size;
    }
}

/* A parameter of negative size, or of zero or negative alignment, is an
 * internal error that names what is wrong with it. */
TEST_F(LocationTest, BadParameterSizeOrAlignmentIsNamed)
{
    const struct {
        int32_t size, alignment;
        const char* text;
    } cases[] = {
        {-4, 4, "仮引数割り付け時のサイズが負。"},
        {4, 0, "仮引数の境界幅が0。"},
        {4, -4, "仮引数の境界幅が負。"},
        {4, -1, "仮引数の境界幅が負。"},
    };
    const TypePair type{};
    for (const char* target : {"PPC", "PA"}) {
        use_target(target);
        // The argument area has to be begun before a parameter is placed in it. The good parameter
        // then shows that the exits below come from the bad values and not from the setup.
        Location_BeginArgArea(0);
        Location_AllocArg(type, 4, 4); /* a good parameter passes */
        for (const auto& c : cases)
            EXPECT_EXIT(Location_AllocArg(type, c.size, c.alignment), ::testing::ExitedWithCode(11),
                        ::testing::HasSubstr(Plat_ToShiftJis(c.text)))
                << target << " " << c.size << "/" << c.alignment;
    }
}

// The 2049th push and a pop from the empty stack are both internal errors, so pushes and pops must
// stay balanced.
TEST_F(LocationTest, FrameStackHolds2048SavedCounters)
{
    Loc_InitFrame(0);
    for (int i = 0; i < 2048; ++i)
        Loc_PushFrame();
    EXPECT_EXIT(Loc_PushFrame(), ::testing::ExitedWithCode(11), "");
    Loc_InitFrame(4); /* empties the stack */
    EXPECT_EXIT(Loc_PopFrame(), ::testing::ExitedWithCode(11), "");
    Loc_PushFrame();
    Loc_AllocStack(12, 4);
    // Popping returns the frame from 16 to the saved 4, so the space can be used again, but the
    // recorded area keeps its largest extent of 16. Loc_ResetFrame then moves the frame to that
    // extent.
    Loc_PopFrame();
    EXPECT_EQ(Loc_GetFrame(), 4);
    EXPECT_EQ(func.AutoAreaSize, 16);
    Loc_ResetFrame();
    EXPECT_EQ(Loc_GetFrame(), 16);
}

// Moving a counter back would hand out bytes that are already in use, so 10 after 20 ends the
// process. For the stack the new location is rounded up, 13 to 16, and the recorded area follows.
TEST_F(LocationTest, SetSectionLocationOnlyMovesForwards)
{
    Loc_AdvanceData(8, 4);
    Loc_SetSectionLocation(20, &func, SK_DATA);
    EXPECT_EQ(Loc_GetCounter(SK_DATA), 20);
    EXPECT_EXIT(Loc_SetSectionLocation(10, &func, SK_DATA), ::testing::ExitedWithCode(11), "");
    Loc_InitFrame(0);
    Loc_SetSectionLocation(13, &func, SK_STACK);
    EXPECT_EQ(Loc_GetFrame(), 16);
    EXPECT_EQ(func.AutoAreaSize, 16);
    Loc_PushFrame();
    // Once a parameter slot has been taken after the push, the stack location can no longer be set
    // from outside. Section kind 0 is refused as well.
    Loc_AllocDummyStack(ATTR_KIND_INTEGER, 4, 4); /* data below the autos */
    EXPECT_EXIT(Loc_SetSectionLocation(40, &func, SK_STACK), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Loc_SetSectionLocation(40, &func, 0), ::testing::ExitedWithCode(11), "");
}

TEST_F(LocationTest, AllocateStorageToSymbol)
{
    DictSymbol* ext = var("e", CLASS_EXTERN_DEF, 4, 4);
    DictSymbol* st = var("s", CLASS_STATIC, 4, 4);
    DictSymbol* sd = var("sd", CLASS_STATIC, 2, 2);
    DictSymbol* au = var("a", CLASS_AUTO, 6, 2);
    DictSymbol* placed = var("p", CLASS_STATIC, 4, 4);
    // A symbol already marked as allocated is passed over: it keeps location 77 and gets no
    // section.
    placed->StorageFlags |= SYM_IS_ALLOCATED;
    placed->Location = 77;
    Loc_InitFrame(0);
    // Three bytes are taken in advance so that the alignment shows: the two-byte symbol goes to 4,
    // not 3.
    Loc_AdvanceShortData(3, 1);
    AllocateStorageToSymbol(ext, SK_DATA);
    AllocateStorageToSymbol(st, SK_DATA);
    AllocateStorageToSymbol(sd, SK_SHORT_DATA);
    AllocateStorageToSymbol(au, SK_STACK);
    AllocateStorageToSymbol(placed, SK_DATA);
    EXPECT_EQ(Sym_SectionKind(ext), SK_NO_LOCATION); /* PowerPC: external definitions by name */
    EXPECT_EQ(Sym_SectionKind(st), SK_DATA);
    EXPECT_EQ(st->Location, 0);
    EXPECT_EQ(sd->Location, 4);
    EXPECT_EQ(au->Location, 0);
    EXPECT_EQ(Loc_GetFrame(), 6);
    EXPECT_EQ(placed->Location, 77);
    EXPECT_EQ(Sym_SectionKind(placed), SK_NO_LOCATION);
    // In PA mode an external definition does get a place. The short data counter stands at 6 by
    // then, and the four-byte boundary moves the symbol to 8.
    use_target("PA");
    DictSymbol* ext2 = var("e2", CLASS_EXTERN_DEF, 4, 4);
    AllocateStorageToSymbol(ext2, SK_SHORT_DATA);
    EXPECT_EQ(Sym_SectionKind(ext2), SK_SHORT_DATA);
    EXPECT_EQ(ext2->Location, 8);
    /* optimizing with kx_autolocation: no frame slot */
    use_target("PPC");
    opt_back_is_optimize = 1;
    opt_storage_kx_autolocation = 1;
    DictSymbol* au2 = var("a2", CLASS_AUTO, 4, 4);
    AllocateStorageToSymbol(au2, SK_STACK);
    // The symbol is still marked as belonging to the stack, but its location is a special value
    // and must not be used as an offset.
    EXPECT_EQ(au2->Location, LOC_NO_FRAME_SLOT);
    EXPECT_EQ(Sym_SectionKind(au2), SK_STACK);
}

// An array is padded when it has at least the minimum size, 64 itself included, and lies in BSS;
// small is below the limit and init goes to initialized data. The padding becomes part of the
// symbol's own size, so big takes up 64 + 2048 = 2112 bytes and the counter ends at 2144.
TEST_F(LocationTest, ArraysInBssAndStackGetPadding)
{
    opt_storage_min_array_size_to_pad = 64;
    opt_storage_array_padding_size = 2048;
    DictSymbol* big = var("big", CLASS_STATIC, 64, 4);
    DictSymbol* small = var("small", CLASS_STATIC, 32, 4);
    DictSymbol* init = var("init", CLASS_STATIC, 64, 4);
    for (DictSymbol* s : {big, small, init})
        s->TypeInfo |= TI_IS_ARRAY;
    AllocateStorageToSymbol(big, SK_BSS);
    AllocateStorageToSymbol(small, SK_BSS);
    AllocateStorageToSymbol(init, SK_DATA);
    EXPECT_EQ(big->ByteOrBitSize, 64 + 2048);
    EXPECT_EQ(small->ByteOrBitSize, 32);
    EXPECT_EQ(init->ByteOrBitSize, 64);
    EXPECT_EQ(Loc_GetCounter(SK_BSS), 64 + 2048 + 32);
}

// Storage is given to the home symbol, here at 4 behind the four bytes already taken, and the
// parameter takes over that location. The flag set on the parameter records that the home was
// placed in the current frame.
TEST_F(LocationTest, ParameterWithHomeSymbolSharesItsLocation)
{
    DictSymbol* home = var("home", CLASS_AUTO, 8, 4);
    DictSymbol* p = param("p", 4, ATTR_KIND_INTEGER, false);
    p->BaseSymbol = home;
    p->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    Loc_InitFrame(0);
    Loc_AllocStack(4, 4);
    AllocateStorageToSymbol(p, SK_STACK);
    EXPECT_EQ(home->Location, 4);
    EXPECT_EQ(p->Location, 4);
    EXPECT_EQ(Sym_SectionKind(p), SK_STACK);
    EXPECT_TRUE(p->StorageFlags & SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME);
    DictSymbol* q = param("q", 4);
    // A parameter that already carries the frame flag loses both flags and keeps its location, so
    // it gets no second place.
    q->StorageFlags |= SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME;
    q->Location = 5;
    AllocateStorageToSymbol(q, SK_STACK);
    EXPECT_FALSE(q->StorageFlags & (SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME));
    EXPECT_EQ(q->Location, 5);
}

TEST_F(LocationTest, MembersTakeTheirAggregatesLocation)
{
    DictSymbol* outer = var("o", CLASS_STATIC, 16, 4);
    outer->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* a = var("a", CLASS_STATIC, 4, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    DictSymbol* inner = var("i", CLASS_STATIC, 8, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    DictSymbol* b = var("b", CLASS_STATIC, 4, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    a->TypeInfo |= TI_IS_STRUCT_MEMBER;
    inner->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_UNION;
    b->TypeInfo |= TI_IS_UNION_MEMBER;
    /* the unit gives a nested member its offset in the outermost aggregate */
    a->Location = 0;
    inner->Location = 4;
    // Offsets count from the outermost aggregate, so each level adds only the outer location: b
    // becomes 8 + 4 = 12, the same as its union, and not 16.
    b->Location = 4;
    outer->MemberList = chain({a, inner});
    inner->MemberList = b;
    Loc_AdvanceShortBss(8, 4);
    AllocateStorageToSymbol(outer, SK_SHORT_BSS);
    // This comes after the allocation, since it replaces the members' offsets with final places
    // and needs the aggregate's own. An aggregate not yet placed is refused at the end of the
    // test.
    Loc_PassLocationToMembers(outer);
    EXPECT_EQ(outer->Location, 8);
    EXPECT_EQ(a->Location, 8);
    EXPECT_EQ(inner->Location, 12);
    EXPECT_EQ(b->Location, 12);
    EXPECT_EQ(Sym_SectionKind(b), SK_SHORT_BSS);
    /* a member whose flags do not match its owner */
    b->TypeInfo = (b->TypeInfo & ~TI_IS_UNION_MEMBER) | TI_IS_STRUCT_MEMBER;
    // The check runs in a child process, so the locations here are not shifted a second time.
    EXPECT_EXIT(Loc_PassLocationToMembers(outer), ::testing::ExitedWithCode(11), "");
    DictSymbol* unplaced = var("u", CLASS_STATIC, 4, 4);
    unplaced->TypeInfo |= TI_IS_STRUCT;
    EXPECT_EXIT(Loc_PassLocationToMembers(unplaced), ::testing::ExitedWithCode(11), "");
}

// The fixed position must be the bit offset either in the member's own byte or in its aligned
// unit. Byte 5, bit 3 is bit 43; the unit on boundary 4 starts at bit 32, so position 11 fits and
// the location becomes 4. Position 3 fits byte 5 as it stands, while 6 fits neither and is an
// internal error.
TEST_F(LocationTest, BitFieldsAreNormalizedToTheirFixedBitPosition)
{
    const struct {
        int32_t location;
        uint8_t boundary, bit, fixed;
        int32_t expected_location;
        uint8_t expected_bit;
        bool fails;
    } cases[] = {
        {5, 4, 3, 11, 4, 11, false}, {5, 4, 3, 3, 5, 3, false}, {5, 4, 3, 6, 0, 0, true},
        {8, 4, 0, 0, 8, 0, false},   {6, 2, 5, 5, 6, 5, false}, {7, 4, 1, 25, 4, 25, false},
    };
    for (const auto& c : cases) {
        DictSymbol* agg = var("s", CLASS_STATIC, 8, 4);
        agg->TypeInfo |= TI_IS_STRUCT;
        DictSymbol* m = var("f", CLASS_STATIC, 3, c.boundary, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
        m->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_BIT_FIELD;
        m->Location = c.location;
        m->BitOffset = c.bit;
        m->FixedBitPosition = c.fixed;
        agg->MemberList = m;
        if (c.fails) {
            EXPECT_EXIT(Loc_AllocMembers(agg), ::testing::ExitedWithCode(11), "") << c.fixed;
            // The exit happened in a child process and left the member here unchanged, so there is
            // nothing to compare.
            continue;
        }
        Loc_AllocMembers(agg);
        EXPECT_EQ(m->Location, c.expected_location) << c.location << "/" << (int)c.fixed;
        EXPECT_EQ(m->BitOffset, c.expected_bit) << c.location << "/" << (int)c.fixed;
    }
}

/* Constants of the unit's lists, newest first as the dictionary keeps them. */
struct LiteralTest : StorageFixture {
    // Puts the new constant at the front, so a list built by successive calls runs from newest to
    // oldest. The expected locations below depend on that order.
    Csym* constant(int32_t code, int32_t size, Csym** list)
    {
        Csym* c = Dict_NewCsym(code, size);
        c->ByteSize = size;
        c->Next = *list;
        *list = c;
        return c;
    }
};

// Every constant has size 4, so differing results come from the attribute code and the target
// alone. The targets part at codes 11 and 13, where PPC asks for 16 and PA for 8, and at 15, where
// it is 4 against 8.
TEST_F(LiteralTest, ConstantBoundariesByAttrCode)
{
    const struct {
        int32_t code;
        uint32_t ppc, pa;
    } cases[] = {{1, 1, 1},  {3, 2, 2},  {19, 2, 2}, {5, 4, 4},   {7, 4, 4},  {8, 4, 4},   {22, 4, 4},
                 {9, 4, 4},  {10, 8, 8}, {11, 16, 8}, {13, 16, 8}, {15, 4, 8}, {20, 4, 4}};
    Csym* list = nullptr;
    for (const auto& c : cases) {
        Csym* k = constant(c.code, 4, &list);
        use_target("PPC");
        EXPECT_EQ(Loc_ConstBoundary(k), c.ppc) << c.code;
        use_target("PA");
        EXPECT_EQ(Loc_ConstBoundary(k), c.pa) << c.code;
    }
    Csym* d = constant(ATTR_FLOAT_8, 8, &list);
    Csym* ll = constant(ATTR_SIGNED_INT_8, 8, &list);
    use_target("PPC");
    // Raises the boundary of a double from 8 to 16 for PPC. The option is cleared again at once,
    // as is the one for eight-byte integers below, which gives those a boundary of 8 on PA.
    opt_storage_quad_word_boundary_for_double = 1;
    EXPECT_EQ(Loc_ConstBoundary(d), 16u);
    opt_storage_quad_word_boundary_for_double = 0;
    use_target("PA");
    opt_storage_doubleWordBoundaryForInt8 = 1;
    EXPECT_EQ(Loc_ConstBoundary(ll), 8u);
    opt_storage_doubleWordBoundaryForInt8 = 0;
    Csym* agg = constant(ATTR_STRING, 12, &list);
    // The constant has a string's attribute code but is marked as an aggregate literal, which
    // gives it a boundary of 8 on PA and 4 on PPC.
    Dict_SetField(&agg->TypeWord, 5, 4, CSYM_AGGREGATE_LITERAL);
    EXPECT_EQ(Loc_ConstBoundary(agg), 8u);
    use_target("PPC");
    EXPECT_EQ(Loc_ConstBoundary(agg), 4u);
}

TEST_F(LiteralTest, UnitStartPlacesEveryPoolAndDropsSmallIntegersUnlessDebugging)
{
    for (int debug = 0; debug < 2; ++debug) {
        CmdLine_DebugInfo = debug;
        // Emptying the unit's lists and resetting the pools lets the second pass start at 0 again;
        // otherwise its constants would follow those of the first.
        unit = UnitDict{};
        Loc_ResetLiterals();
        Csym* i4 = constant(ATTR_SIGNED_INT_4, 4, &unit.int_csym_chain);
        Csym* i8 = constant(ATTR_SIGNED_INT_8, 8, &unit.int_csym_chain);
        Csym* i2 = constant(ATTR_SIGNED_INT_2, 2, &unit.int_csym_chain);
        Csym* f8 = constant(ATTR_FLOAT_8, 8, &unit.float_csym_chain);
        Csym* f4 = constant(ATTR_FLOAT_4, 4, &unit.float_csym_chain);
        Csym* s3 = constant(ATTR_STRING, 3, &unit.string_csym_chain);
        Csym* s5 = constant(ATTR_STRING, 5, &unit.string_csym_chain);
        Loc_AllocAllConstants();
        /* newest first: f4 at 0, f8 aligned to 8 */
        EXPECT_EQ(f4->Location, 0);
        EXPECT_EQ(f8->Location, 8);
        EXPECT_EQ(Csym_SectionKind(f8), SK_FLOAT_LITERAL);
        // The newest string comes first: s5 takes 0 to 5, and s3 is aligned from 5 to 8.
        EXPECT_EQ(s5->Location, 0);
        EXPECT_EQ(s3->Location, 8);
        if (debug) {
            // With debug information every integer keeps its literal. i2 takes two bytes, i8 is
            // aligned only to 4 and so runs from 4 to 12, and i4 follows.
            EXPECT_EQ(i2->Location, 0);
            EXPECT_EQ(i8->Location, 4);
            EXPECT_EQ(i4->Location, 12);
            EXPECT_EQ(Csym_SectionKind(i4), SK_INT_LITERAL);
        } else {
            // Without it only the eight-byte constant stays in the list. The dropped ones get no
            // section, so nothing may address them as literals.
            EXPECT_EQ(unit.int_csym_chain, i8);
            EXPECT_EQ(i8->Next, nullptr);
            EXPECT_EQ(i8->Location, 0);
            EXPECT_EQ(Csym_SectionKind(i4), SK_NO_LOCATION);
        }
    }
    CmdLine_DebugInfo = 0;
}

// The second run skips a, which already has its section, and places the two new constants behind
// it: c is newest and goes to 4, then b is aligned to 8. Sorting afterwards turns the list from c,
// b, a into the order of the locations.
TEST_F(LiteralTest, ConstantsAddedLaterArePlacedAfterThoseAlreadyPlaced)
{
    Csym* a = constant(ATTR_FLOAT_4, 4, &unit.float_csym_chain);
    Loc_AllocConstantList(unit.float_csym_chain, SK_FLOAT_LITERAL);
    Csym* b = constant(ATTR_FLOAT_8, 8, &unit.float_csym_chain);
    Csym* c = constant(ATTR_FLOAT_4, 4, &unit.float_csym_chain);
    a->Location = 0;
    Loc_AllocConstantList(unit.float_csym_chain, SK_FLOAT_LITERAL);
    EXPECT_EQ(a->Location, 0);
    EXPECT_EQ(c->Location, 4);
    EXPECT_EQ(b->Location, 8);
    Loc_SortConstantLists();
    EXPECT_EQ(unit.float_csym_chain, a);
    EXPECT_EQ(a->Next, c);
    EXPECT_EQ(c->Next, b);
    EXPECT_EQ(b->Next, nullptr);
}

TEST_F(LiteralTest, DropSmallIntConstantsAllKeepsThePlacedPart)
{
    Csym* placed = constant(ATTR_SIGNED_INT_8, 8, &unit.int_csym_chain);
    // Setting the section by hand is enough to mark the constant as placed. The removal works only
    // on the constants in front of it, and the placed part stays at the tail.
    Csym_SetSectionKind(placed, SK_INT_LITERAL);
    Csym* small = constant(ATTR_SIGNED_INT_4, 4, &unit.int_csym_chain);
    Csym* wide1 = constant(ATTR_SIGNED_INT_8, 8, &unit.int_csym_chain);
    Csym* wide2 = constant(ATTR_SIGNED_INT_16, 16, &unit.int_csym_chain);
    Loc_DropSmallIntConstantsAll();
    /* wide2, wide1 were in front; pushed one by one they end up reversed */
    EXPECT_EQ(unit.int_csym_chain, wide1);
    EXPECT_EQ(wide1->Next, wide2);
    EXPECT_EQ(wide2->Next, placed);
    (void)small;
    // The four-byte constant needs no literal and has left the list; the eight-byte one needs it
    // and stays.
    EXPECT_EQ(Loc_NeedsLiteral(small), 0);
    EXPECT_EQ(Loc_NeedsLiteral(wide1), 1);
}

// Callers must take the returned head, since removing the first symbol changes it. The removed
// symbol still points to its old successor, so a loop standing on it can go on along the chain.
TEST_F(LocationTest, RemoveFromChainKeepsTheRemovedSymbolsLink)
{
    DictSymbol* a = var("a", CLASS_STATIC, 4, 4);
    DictSymbol* b = var("b", CLASS_STATIC, 4, 4);
    DictSymbol* c = var("c", CLASS_STATIC, 4, 4);
    const struct {
        DictSymbol* removed;
        std::vector<std::string> left;
    } cases[] = {{a, {"b", "c"}}, {b, {"a", "c"}}, {c, {"a", "b"}}};
    for (const auto& k : cases) {
        // The chain is linked anew for each case because the removal before changed it.
        DictSymbol* head = chain({a, b, c});
        DictSymbol* after = k.removed->Next;
        EXPECT_EQ(names(Loc_RemoveFromChain(k.removed, head)), k.left);
        EXPECT_EQ(k.removed->Next, after);
    }
}

} // namespace
