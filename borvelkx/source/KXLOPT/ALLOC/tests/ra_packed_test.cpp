/* Double accesses to members of structures packed to bytes, after allocation:
 * the byte-by-byte store and load through R0, R1, R3 and FPUL by byte order
 * and addressing form, the constant stored from literal bytes, and the pushes
 * and pops around the runtime routine's transfer.  The memory reference of an
 * access names a symbol whose dictionary entry is marked packed to 1. */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "cmn/cominf.h"

namespace {

using namespace ra_func_fixture;

// Runs single statements holding a double load or store through raChangeDRtoFRStatement and
// compares the printed statements left in the block. An access counts as packed through a chain:
// its reference operand leads to a RefPoint, that to the object, that to the symbol whose pack
// field is 1. The tests steer the rewrite by changing that field, the byte order option and the
// cominf record, which SetUp puts in place before any statement is built. PendingDouble builds on
// the same helpers to send several statements through with a waiting constant load.
struct Packed : FuncWork {
    uint32_t saved_little = 0;
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    DictSymbol member{};
    Object object{};
    RefPoint use_point{}, def_point{}, other_point{};
    std::string storage_target = "PPC"; /* literal constants need the frame layout of the KX target */
    char* saved_storage_target = nullptr;

    void SetUp() override
    {
        FuncWork::SetUp();
        saved_little = opt_lilgen_kx_endian_little;
        saved_cominf = KX_Cominf;
        KX_Cominf = &cominf;
        saved_storage_target = opt_storage_target;
        // The option points into the fixture's own string, so TearDown has to put the old pointer
        // back before the fixture is destroyed.
        opt_storage_target = storage_target.data();
        opt_back_kx_cpu = 4;
        Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 1);
        object.Symbol = &member;
        // All three points share one object, so a later change to the member's pack field or to
        // object.Symbol shows through every reference, including those already built.
        for (RefPoint* p : {&use_point, &def_point, &other_point})
            p->Object = &object;
        // The direction lives in the point, not in the access node: loads get use_point and stores
        // get def_point.
        use_point.RefFlagWord = REF_USE;
        def_point.RefFlagWord = REF_DEFINE;
        other_point.RefFlagWord = REF_DEFINE_AND_USE;
    }
    void TearDown() override
    {
        opt_lilgen_kx_endian_little = saved_little;
        KX_Cominf = saved_cominf;
        opt_storage_target = saved_storage_target;
        FuncWork::TearDown();
    }
    static ILNode* ref_of(RefPoint* p)
    {
        ILNode* r = IL_NewNode(IL_LIL_OPT_ID);
        IL_SetWordPtr(r, IL_WORD_REFPOINT, p);
        return r;
    }
    static ILNode* dbl(int kind, ILNode* base, ILNode* disp, ILNode* ref)
    {
        ILNode* n = op(kind, base, disp);
        IL_SetNodeType(n, 1, ATTR_KIND_FLOAT);
        // The access size sits in a different field for loads and stores, so the kind has to
        // choose the field; 8 makes it a double.
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 8);
        // Operand 3 is where the rewrite looks for the packed symbol; an access without it would
        // be an ordinary double.
        IL_SetOp(n, 3, ref);
        IL_SetParent(ref, n);
        return n;
    }
    ILNode* packed_store(ILNode* base, ILNode* disp, ILNode* value)
    {
        return set(dbl(IL_STORE, base, disp, ref_of(&def_point)), value);
    }
    ILNode* packed_load(ILNode* base, ILNode* disp) { return set(reg("DR4", 4), dbl(IL_LOAD, base, disp, ref_of(&use_point))); }
    /* The rewrite of one statement as ChangeDRtoFRforKX makes it. */
    std::vector<std::string> rewrite(ILNode* s)
    {
        // The statement sits alone in a new block because its replacements are put into that
        // block, and the block is what gets printed afterwards.
        BBlock* b = BBlock_New();
        append(b, s);
        ILNode* last = nullptr;
        bool changed = false;
        raChangeDRtoFRStatement(s, &last, &changed);
        std::vector<std::string> out;
        // The erased length 11 is the comma plus the ten characters of LIL_OPT_ID, so the expected
        // texts need not mention the reference operand.
        for (std::string t : code(b)) {
            /* the memory references ride along unprinted */
            for (size_t at; (at = t.find(",LIL_OPT_ID")) != std::string::npos;)
                t.erase(at, 11);
            out.push_back(t);
        }
        return out;
    }
    // Counts the statements that contain the text, not its occurrences: a braced pair counts once
    // however often it matches. Since it matches substrings, a search for "FR" finds every
    // single-precision register.
    static int count(const std::vector<std::string>& code, const std::string& what)
    {
        int n = 0;
        for (const auto& s : code)
            n += s.find(what) != std::string::npos;
        return n;
    }
    static std::vector<std::string> byte_stores(const std::vector<std::string>& code)
    {
        std::vector<std::string> out;
        // Only a text that starts with STORE( is taken, so a store inside a braced push pair is
        // left out.
        for (const auto& s : code)
            if (s.rfind("STORE(", 0) == 0)
                out.push_back(s);
        return out;
    }
};

// The second argument is the direction the caller expects, 0 for a load and 1 for a store. A
// missing reference or an object without a symbol gives 0 rather than an abort.
TEST_F(Packed, OnlyAReferenceOfAPack1SymbolInTheAccessDirectionIsPacked)
{
    EXPECT_EQ(isPack1Access(nullptr, 0), 0);
    EXPECT_EQ(isPack1Access(ref_of(&use_point), 0), 1);
    EXPECT_EQ(isPack1Access(ref_of(&def_point), 1), 1);
    Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 2); /* packed to 2 bytes: aligned enough */
    EXPECT_EQ(isPack1Access(ref_of(&use_point), 0), 0);
    object.Symbol = nullptr;
    EXPECT_EQ(isPack1Access(ref_of(&use_point), 0), 0);
    // The pack value 1 and the symbol must both be back before the death checks, since an access
    // that is not packed returns 0 without looking wrong.
    Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 1);
    object.Symbol = &member;
    /* a packed use where a store was expected means a packed access slipped through */
    EXPECT_DEATH(isPack1Access(ref_of(&use_point), 1), "");
    // A point that both defines and uses fits neither direction. EXPECT_DEATH runs the call in a
    // child process, so the abort leaves this test's state alone.
    EXPECT_DEATH(isPack1Access(ref_of(&other_point), 0), "");
}

// FR5 holds the low half of DR4 and FR4 the high half, so little-endian order writes FR5 to bytes
// 0..3 and FR4 to 4..7. R0 carries the value, the lowest byte is stored first, and a right shift
// by 8 brings down the next one.
TEST_F(Packed, LittleEndianStoreAtZeroUsesDisplacementsAndR0)
{
    opt_lilgen_kx_endian_little = 1;
    const auto c = rewrite(packed_store(reg("R4"), imm(0), reg("DR4", 4)));
    const std::vector<std::string> first_half = {
        "FPUL=SPECIAL_COPY(FR5)", "R0=SPECIAL_COPY(FPUL)", "STORE(R4,0)=R0", "R0=RIGHT_SHIFT(R0,8)",
        "STORE(R4,1)=R0",         "R0=RIGHT_SHIFT(R0,8)",  "STORE(R4,2)=R0", "R0=RIGHT_SHIFT(R0,8)",
        "STORE(R4,3)=R0",         "R0=RIGHT_SHIFT(R0,8)",  "FPUL=SPECIAL_COPY(FR4)"};
    ASSERT_GE(c.size(), first_half.size());
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + (long)first_half.size()), first_half);
    EXPECT_EQ(c.back(), "STORE(R4,7)=R0");
    EXPECT_EQ(byte_stores(c).size(), 8u);
    // Eight stores need seven shifts, as nothing follows the last byte. The four special copies
    // are two for each half, into FPUL and on into R0.
    EXPECT_EQ(count(c, "RIGHT_SHIFT"), 7);
    EXPECT_EQ(count(c, "SPECIAL_COPY"), 4);
    EXPECT_EQ(count(c, "INT_ADD"), 0) << "no R0 steps";
}

struct StoreCase {
    const char* name;
    bool little;
    const char* base;
    int64_t offset;
    // Marks the offset as counted from the stack pointer, which brings the frame size into the
    // address.
    bool sp_relative;
    int frame;
    int revise;
    // True when the address offset occupies R0, which pushes the byte value into R3; otherwise the
    // offset is a displacement and R0 holds the value.
    bool through_r0;
    const char* first_store;
    const char* last_store;
};

// The displacement form is chosen by the highest of the eight bytes, not the first: 8+7=15 reaches
// and 9+7=16 does not. The two stack cases differ only in the stack-relative flag. Without it
// 4+7=11 reaches; with the frame of 8 added, the last byte is at 4+8+7=19 and the store goes
// through R0.
TEST_F(Packed, StoreAddressingFollowsTheReachOfTheDisplacements)
{
    const StoreCase cases[] = {
        {"LE at 8: highest byte 15 still reaches", true, "R4", 8, false, 0, 0, false, "STORE(R4,8)=R0",
         "STORE(R4,15)=R0"},
        {"LE at 9: highest byte 16 does not", true, "R4", 9, false, 0, 0, true, "STORE(R4,R0)=R3", "STORE(R4,R0)=R3"},
        {"BE at 0 walks down from byte 7", false, "R4", 0, false, 0, 0, false, "STORE(R4,7)=R0", "STORE(R4,0)=R0"},
        {"stack-relative 4 in a frame of 8", true, "R15", 4, true, 8, 0, true, "STORE(R15,R0)=R3",
         "STORE(R15,R0)=R3"},
        {"stack offset not relative to the frame", true, "R15", 4, false, 8, 0, false, "STORE(R15,4)=R0",
         "STORE(R15,11)=R0"},
        {"negative offset", true, "R4", -2, false, 0, 0, true, "STORE(R4,R0)=R3", "STORE(R4,R0)=R3"},
        {"offset to be revised", true, "R15", 0, false, 0, 2, true, "STORE(R15,R0)=R3", "STORE(R15,R0)=R3"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        opt_lilgen_kx_endian_little = k.little;
        func.AutoAreaSize = k.frame;
        ILNode* o = imm(k.offset, k.revise);
        Lil_SetField(o, LF_ImmediateIsOffsetFromSP, k.sp_relative);
        const auto c = rewrite(packed_store(reg(k.base), o, reg("DR4", 4)));
        const auto stores = byte_stores(c);
        ASSERT_EQ(stores.size(), 8u);
        EXPECT_EQ(stores.front(), k.first_store);
        EXPECT_EQ(stores.back(), k.last_store);
        // Seven steps join eight bytes. Adding both directions lets one check serve either byte
        // order, and zero confirms that the displacement form never moves R0.
        EXPECT_EQ(count(c, "R0=INT_ADD(R0,1)") + count(c, "R0=INT_ADD(R0,-1)"), k.through_r0 ? 7 : 0);
        if (k.through_r0 && !k.revise) {
            EXPECT_EQ(c[0].rfind("R0=LOAD_CONSTANT(LIL_CONST", 0), 0u) << c[0];
        }
        // An offset still to be revised takes R0 even when its present value is small, as 0 is
        // here. It is put together in R3 and only then copied to R0, so R3 is free again for the
        // bytes.
        if (k.revise) {
            EXPECT_EQ(c[0].rfind("R3=LOAD_CONSTANT(LIL_CONST", 0), 0u) << c[0];
            EXPECT_EQ(c[1], "R3=INT_ADD(R3,0)");
            EXPECT_EQ(c[2], "R0=INT_COPY(R3)");
        }
    }
    func.AutoAreaSize = 0;
}

// With R6 as the index, R0 starts at R6+7 and seven steps of -1 bring it to R6+0. Working on a
// copy keeps R6 itself unchanged.
TEST_F(Packed, IndexedStoreStartsFromTheIndexInR0)
{
    opt_lilgen_kx_endian_little = 0;
    const auto c = rewrite(packed_store(reg("R4"), reg("R6"), reg("DR4", 4)));
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], "R0=INT_COPY(R6)");
    EXPECT_EQ(c[1], "R0=INT_ADD(R0,7)") << "a big-endian store starts at the last byte";
    EXPECT_EQ(count(c, "R0=INT_ADD(R0,-1)"), 7);
    EXPECT_EQ(byte_stores(c).front(), "STORE(R4,R0)=R3");
    /* anything else as the offset is beyond the double access forms */
    ILNode* bad = packed_store(reg("R4"), op(IL_INT_ADD, reg("R6"), imm(1)), reg("DR4", 4));
    EXPECT_DEATH(rewrite(bad), "");
}

TEST_F(Packed, BigEndianLoadTakesTheMostSignificantByteFirst)
{
    opt_lilgen_kx_endian_little = 0;
    const auto c = rewrite(packed_load(reg("R4"), imm(0)));
    // Each half is gathered in R3 from the top byte down. Bytes 3F F0 00 00 give 3F00, then 3FF0,
    // 3FF000 and 3FF00000. The first byte needs no BITFIELD_GET because its three shifts move
    // anything above its eight bits out of the word; the later ones are cut to eight bits before
    // the OR, or stray upper bits would spoil those already gathered.
    const std::vector<std::string> even = {
        "R0=LOAD(R4,0)",  "R0=LEFT_SHIFT(R0,8)",    "R3=INT_COPY(R0)",       "R0=LOAD(R4,1)",
        "R0=BITFIELD_GET(R0)", "R3=OR(R3,R0)",      "R3=LEFT_SHIFT(R3,8)",   "R0=LOAD(R4,2)",
        "R0=BITFIELD_GET(R0)", "R3=OR(R3,R0)",      "R3=LEFT_SHIFT(R3,8)",   "R0=LOAD(R4,3)",
        "R0=BITFIELD_GET(R0)", "R3=OR(R3,R0)",      "FPUL=SPECIAL_COPY(R3)", "FR4=SPECIAL_COPY(FPUL)"};
    // Both halves take the same sixteen statements, so any extra step between them would show in
    // the total.
    ASSERT_EQ(c.size(), 2 * even.size());
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + (long)even.size()), even);
    EXPECT_EQ(c[even.size()], "R0=LOAD(R4,4)");
    EXPECT_EQ(c[c.size() - 3], "R3=OR(R3,R0)");
    EXPECT_EQ(c.back(), "FR5=SPECIAL_COPY(FPUL)");
    EXPECT_EQ(count(c, "LOAD(R4,7)"), 1);
}

// Offset 12 puts the last byte at 19, beyond the displacements, so R0 holds the offset, R3 gathers
// the half and R1 takes each further byte. The first load directly follows the constant, so the
// literal already includes the 7 that an index needs a separate add for.
TEST_F(Packed, LoadThroughR0MergesEachByteInR1)
{
    opt_lilgen_kx_endian_little = 1;
    const auto c = rewrite(packed_load(reg("R4"), imm(12)));
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0].rfind("R0=LOAD_CONSTANT", 0), 0u) << "bytes 12..19 do not all reach: " << c[0];
    EXPECT_EQ(c[1], "R3=LOAD(R4,R0)");
    EXPECT_EQ(c[2], "R3=LEFT_SHIFT(R3,8)");
    EXPECT_EQ(c[3], "R0=INT_ADD(R0,-1)") << "a little-endian load walks down from byte 7";
    // The first byte of each half goes straight into R3, leaving three per half to pass through
    // R1, six in all.
    EXPECT_EQ(count(c, "R1=LOAD(R4,R0)"), 6);
    EXPECT_EQ(count(c, "R1=BITFIELD_GET(R1)"), 6);
    EXPECT_EQ(count(c, "R0=INT_ADD(R0,-1)"), 7) << "no step after the very last byte";
    EXPECT_EQ(c.back(), "FR5=SPECIAL_COPY(FPUL)") << "the odd half comes second";
}

TEST_F(Packed, ConstantStoreWritesLiteralBytesInTheTargetOrder)
{
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        opt_lilgen_kx_endian_little = little;
        BBlock* b = BBlock_New();
        // The low word comes first and the high word second, so this is 1.0. Its two leading
        // bytes, 3F and F0, differ from each other and from the six zeros, which makes a wrong
        // byte order visible.
        ILNode* one = lilMakeFloatConst(0, 0x3FF00000u, ATTR_FLOAT_8);
        ILNode* s = packed_store(reg("R4"), imm(0), one);
        append(b, s);
        ILNode* last = nullptr;
        bool changed = false;
        raChangeDRtoFRStatement(s, &last, &changed);
        /* byte value at each offset */
        int byte_at[8];
        // Fills the array with -1, which no byte value equals, so an offset that is never written
        // fails the comparison.
        std::memset(byte_at, -1, sizeof byte_at);
        int pending = -1, stores = 0;
        std::vector<std::string> head;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* st = IL_Op(h, 1);
            ILNode* src = IL_Op(st, 2);
            head.push_back(text_of(st));
            // Follows what R1 holds: a constant loaded there stays pending until the next one, so
            // several stores of an equal byte may share one load.
            if (IL_Kind(IL_Op(st, 1)) == IL_REG && Lil_GetField(IL_Op(st, 1), LF_RegNo) == 1 &&
                IL_Kind(src) == IL_LOAD_CONSTANT) {
                int32_t v = -1;
                ASSERT_TRUE(lilGetIntConstValue(IL_Op(src, 1), &v));
                pending = v;
            } else if (IL_Kind(IL_Op(st, 1)) == IL_STORE) {
                ILNode* store = IL_Op(st, 1);
                EXPECT_EQ(text_of(IL_Op(store, 1)), "R3");
                // The displacement alone gives the byte's place, because R3 already contains base
                // plus offset.
                byte_at[Lil_ImmediateValue(IL_Op(store, 2))] = pending;
                ++stores;
            }
        }
        EXPECT_EQ(head[0], "R3=LOAD_CONSTANT(0)");
        EXPECT_EQ(head[1], "R3=INT_ADD(R3,R4)");
        EXPECT_EQ(stores, 8);
        const int expect_be[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
        // For little-endian the table is read backwards: offset 7 must hold 3F and offset 6 F0.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(byte_at[i], expect_be[little ? 7 - i : i]) << "offset " << i;
        EXPECT_EQ(count(head, "FR"), 0) << "no floating-point register is touched";
    }
    ILNode* not_float = packed_store(reg("R4"), imm(0), reg("DR4", 4));
    BBlock* b = BBlock_New();
    append(b, not_float);
    // The statement is a proper packed store; it is the integer constant given as its value that
    // must be refused.
    EXPECT_DEATH(storePackedDoubleConst(not_float, lilMakeLilConst(1, 0, ATTR_SIGNED_INT_4)), "");
}

// The offset 200 comes from a literal, unlike the 0 of the test before, which is loaded as a plain
// number. For a revised offset the add of the revisable part comes between the literal and the
// base register, the same order as in the store through R0.
TEST_F(Packed, ConstantStoreAtAFarOrRevisedOffsetLoadsItFromALiteral)
{
    opt_lilgen_kx_endian_little = 1;
    ILNode* one = lilMakeFloatConst(0, 0x3FF00000u, ATTR_FLOAT_8);
    auto c = rewrite(packed_store(reg("R4"), imm(200), one));
    EXPECT_EQ(c[0].rfind("R3=LOAD_CONSTANT(LIL_CONST", 0), 0u) << c[0];
    EXPECT_EQ(c[1], "R3=INT_ADD(R3,R4)");
    // A new constant node is made because the first one already belongs to the earlier statement's
    // tree.
    one = lilMakeFloatConst(0, 0x3FF00000u, ATTR_FLOAT_8);
    c = rewrite(packed_store(reg("R15"), imm(8, 2), one));
    EXPECT_EQ(c[0].rfind("R3=LOAD_CONSTANT(LIL_CONST", 0), 0u) << c[0];
    EXPECT_EQ(c[1], "R3=INT_ADD(R3,0)");
    EXPECT_EQ(c[2], "R3=INT_ADD(R3,R15)");
}

TEST_F(Packed, RuntimeFormsOnlyPushAndPopTheHalves)
{
    // This setting turns the byte-by-byte expansion off: the statement shrinks to the stack
    // traffic for the two halves.
    cominf.unaligned = 2;
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        opt_lilgen_kx_endian_little = little;
        // The stack grows down, so the half pushed last has the lower address. Little-endian needs
        // the low half FR5 there and pushes FR4 first; big-endian does the reverse.
        const auto pushed = rewrite(packed_store(reg("R4"), imm(3), reg("DR4", 4)));
        const char* lo = "{R15=INT_ADD(R15,-4); STORE(R15,0)=FR5}";
        const char* hi = "{R15=INT_ADD(R15,-4); STORE(R15,0)=FR4}";
        EXPECT_EQ(pushed, little ? std::vector<std::string>({hi, lo}) : std::vector<std::string>({lo, hi}))
            << "the double lies on the stack top in the target's byte order";
        // R15 first moves up by 4, past one word, and only then are the halves popped, the one at
        // the lower address first.
        const auto popped = rewrite(packed_load(reg("R4"), imm(3)));
        const char* plo = "{FR5=LOAD(R15,0); R15=INT_ADD(R15,4)}";
        const char* phi = "{FR4=LOAD(R15,0); R15=INT_ADD(R15,4)}";
        EXPECT_EQ(popped, little ? std::vector<std::string>({"R15=INT_ADD(R15,4)", plo, phi})
                                 : std::vector<std::string>({"R15=INT_ADD(R15,4)", phi, plo}));
    }
    // The last argument is 1 for a pop and 0 for a push. A pop loads before it adjusts R15 and a
    // push adjusts before it stores, so the add is the last element here and the first one below.
    ILNode* pop = makeStackPushPop(RA_NO_R15, RA_ID_WHOLE, 1);
    EXPECT_EQ(IL_Word32(IL_Op(IL_ListLast(pop), 2), LIL_WORD_INT_ADD_STACK_SIZE), 0)
        << "popping R15 itself is no stack adjustment";
    ILNode* push = makeStackPushPop(RA_NO_DR0, RA_ID_EVEN, 0);
    EXPECT_EQ(IL_Word32(IL_Op(IL_ListFirst(push), 2), LIL_WORD_INT_ADD_STACK_SIZE), -4);
    EXPECT_EQ(Lil_TypeKind(IL_Op(IL_ListLast(push), 1)), (int)ATTR_KIND_FLOAT);
}

// With the pack field at 0 the double is read as two words. R5 steps forward by 4 between them,
// and the closing add of -4 gives it back its old value for later readers.
TEST_F(Packed, AnUnpackedDoubleIsSplitAsBefore)
{
    Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 0);
    opt_lilgen_kx_endian_little = 0;
    const auto c = rewrite(packed_load(reg("R5"), imm(0)));
    EXPECT_EQ(c, std::vector<std::string>({"{FR4=LOAD(R5,0); R5=INT_ADD(R5,4)}", "FR5=LOAD(R5,0)", "R5=INT_ADD(R5,-4)"}));
}

TEST_F(Packed, ConstantStoreThroughAnIndexRegisterCopiesItIntoR3)
{
    /* after allocation an index is a REG leaf, not only an OPT_REG one */
    opt_lilgen_kx_endian_little = 1;
    const auto c = rewrite(packed_store(reg("R4"), reg("R6"), lilMakeFloatConst(0, 0x3FF00000u, ATTR_FLOAT_8)));
    ASSERT_GE(c.size(), 2u);
    // Leaves the form of the copy open and checks only that R3 receives something made from R6.
    EXPECT_EQ(c[0].rfind("R3=", 0), 0u) << c[0];
    EXPECT_NE(c[0].find("R6"), std::string::npos) << c[0];
    EXPECT_EQ(c[1], "R3=INT_ADD(R3,R4)");
    EXPECT_EQ(byte_stores(c).size(), 8u);
}

} // namespace

namespace {

/* A double constant loaded into a register that the data flow follows waits
 * there: a store of the register right after it stores the constant itself
 * (a packed member byte by byte), a pointer constant between the two does
 * not part them, and anything else builds the constant in its register, a
 * 0.0 from one single-precision literal into both halves. */
struct PendingDouble : Packed {
    // The node keeps the address of this point, so it lives in the fixture and not inside opt_dr2.
    RefPoint dr2{};
    ILNode* opt_dr2()
    {
        dr2.SymbolWord = (uint32_t)code_of("DR2") | (4u << 10);
        ILNode* n = IL_NewNode(IL_OPT_REG);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &dr2);
        IL_SetNodeType(n, 1, ATTR_KIND_FLOAT);
        return n;
    }
    ILNode* load_double(double value)
    {
        uint64_t bits = 0;
        // Copies the bit pattern, which is then split into the low word and the high word in the
        // order lilMakeFloatConst takes them.
        std::memcpy(&bits, &value, sizeof bits);
        ILNode* load = op(IL_LOAD_CONSTANT, lilMakeFloatConst((uint32_t)bits, (uint32_t)(bits >> 32), ATTR_FLOAT_8));
        IL_SetNodeType(load, 1, ATTR_KIND_FLOAT);
        return set(opt_dr2(), load);
    }
    /* the statements through the rewrite in order, as ChangeDRtoFRforKX walks them */
    std::vector<std::string> walk(std::initializer_list<ILNode*> stmts)
    {
        BBlock* b = BBlock_New();
        for (ILNode* s : stmts)
            append(b, s);
        ILNode* last = nullptr;
        // Carries the waiting constant load from one statement to the next; it must start as null,
        // since nothing waits at the head of a block.
        ILNode* pending = nullptr;
        bool changed = false;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            // The successor is fetched before the rewrite, which may replace or delete the
            // statement h belongs to.
            ILNode* next = IL_NextElement(h);
            raChangeDRtoFRStatement(IL_Op(h, 1), &last, &changed, &pending);
            h = next;
        }
        std::vector<std::string> out;
        for (std::string t : code(b)) {
            for (size_t at; (at = t.find(",LIL_OPT_ID")) != std::string::npos;)
                t.erase(at, 11);
            out.push_back(t);
        }
        return out;
    }
};

} // namespace

// Clearing the pack field turns the store into an ordinary one that cannot take the constant as
// bytes, so DR2 has to be built before it: FR2 from the literal, FR3 as a copy of FR2.
TEST_F(PendingDouble, AZeroIsBuiltFromOneSingleLiteralWhenSomethingComesBetween)
{
    Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 0);
    opt_lilgen_kx_endian_little = 0;
    const auto c = walk({load_double(0.0), set(dbl(IL_STORE, reg("R4"), imm(0), ref_of(&def_point)), reg("DR2", 4))});
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], "R0=LOAD_ADDRESS(LIL_CONST)");
    EXPECT_EQ(c[1], "FR2=LOAD(R0,0)");
    EXPECT_EQ(c[2], "FR3=FLOAT_COPY(FR2)");
    EXPECT_EQ(count(c, "LOAD_CONSTANT"), 0) << "the double constant load is gone";
    EXPECT_EQ(count(c, "STORE("), 2) << "the store is split into its halves";
    const Csym* zero = Dict_LookupFloatConst(ATTR_FLOAT_4, 0.0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Csym_SectionKind(zero), (int32_t)SK_FLOAT_LITERAL);
    // The place of the literal is remembered across a second walk; if that walk laid out another
    // 0.0, the location would move.
    const int32_t at = zero->Location;
    walk({load_double(0.0), set(dbl(IL_STORE, reg("R4"), imm(8), ref_of(&def_point)), reg("DR2", 4))});
    EXPECT_EQ(zero->Location, at) << "every 0.0 shares the one literal";
}

TEST_F(PendingDouble, APackedStoreOfTheRegisterStoresTheConstantPastAPointerConstant)
{
    opt_lilgen_kx_endian_little = 0;
    ILNode* pointer = op(IL_LOAD_CONSTANT, imm(64));
    lilSetNodeAttr(pointer, ATTR_POINTER);
    /* the register is written whole again before any read: its load goes */
    const auto c = walk({load_double(0.0), set(reg("R5"), pointer), packed_store(reg("R4"), imm(0), reg("DR2", 4)),
                         set(reg("DR2", 4), op(IL_LOAD_CONSTANT, lilMakeFloatConst(0, 0x3FF00000u, ATTR_FLOAT_8)))});
    EXPECT_EQ(count(c, "FR"), 0) << "no floating-point register is touched";
    // The closing load writes DR2 through a plain REG, so any OPT_REG left in the text could only
    // be the waiting load.
    EXPECT_EQ(count(c, "OPT_REG"), 0) << "the constant load is deleted";
    EXPECT_EQ(byte_stores(c).size(), 8u);
    EXPECT_EQ(count(c, "R5=LOAD_CONSTANT(64)"), 1);
}

TEST_F(PendingDouble, ARegisterReadAfterThePackedStoreIsStillBuilt)
{
    opt_lilgen_kx_endian_little = 0;
    // Covers both reasons to keep the register: a later statement reads DR2, or the block ends
    // with no new write to it, so a reader may still follow.
    for (bool at_block_end : {false, true}) {
        std::vector<std::string> c;
        if (at_block_end)
            c = walk({load_double(0.0), packed_store(reg("R4"), imm(0), reg("DR2", 4))});
        else
            c = walk({load_double(0.0), packed_store(reg("R4"), imm(0), reg("DR2", 4)),
                      set(reg("DR6", 4), op(IL_FLOAT_COPY, reg("DR2", 4), nullptr, ATTR_KIND_FLOAT))});
        EXPECT_EQ(byte_stores(c).size(), 8u) << "the constant's bytes are stored";
        EXPECT_EQ(count(c, "FR3=FLOAT_COPY(FR2)"), 1) << "and the register still gets its 0.0 (end " << at_block_end << ")";
    }
}

TEST_F(PendingDouble, ALastOneStaysAndANonZeroOneCannotBeBuilt)
{
    // With no statement after it, nothing forces a decision and the load remains as it was. The
    // copy of R2 below does force one, and building in the register exists only for 0.0, so 1.5
    // aborts.
    EXPECT_EQ(walk({load_double(0.0)}), std::vector<std::string>({"OPT_REG=LOAD_CONSTANT(LIL_CONST)"}));
    EXPECT_DEATH(walk({load_double(1.5), set(reg("R1"), op(IL_INT_COPY, reg("R2")))}),
                 "a pending constant load is not a load of the double constant 0.0");
}
