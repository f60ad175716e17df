/* Stack locations of the conversion temporaries on LIL built by hand (no
 * phase makes STACK_STORE and STACK_LOAD yet): the references of one
 * temporary that the data flow connects share a slot, unconnected ones get
 * their own, the halves of a pair lie next to each other, and each access
 * becomes a STORE or LOAD at its offset from the stack pointer. */
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

// Each test writes block A's statements through code(), runs Distribute_Stack_Locations, then
// reads the rewritten block back as short strings from listing(). What ties a store to a load is
// the number given to tref(): the same number yields the same Object from temp(). Number 99 is
// taken by the stack pointer, which code() defines in the prologue before the pass runs and which
// listing() expects as the base of each access. The register constants are one above the number
// they print as, so R15 is 16.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R15 = 16;

struct StackDistribution : AllocatedLilFixture {
    // Held as a member because the option is a plain char pointer into this buffer, which has to
    // live until TearDown puts the old pointer back.
    std::string target = "PPC";
    char* keep_target = nullptr;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        keep_target = opt_storage_target;
        opt_storage_target = target.data();
        // The expected offsets count from 0, so each test begins with a newly initialised frame.
        Loc_InitFrame(0);
    }
    void TearDown() override
    {
        opt_storage_target = keep_target;
        AllocatedLilFixture::TearDown();
    }
    // Creates the Object on the first request for a number. The lookup itself inserts a null
    // entry, which the last line then fills.
    Object* temp(int32_t no)
    {
        if (Object* o = temps[no])
            return o;
        TypePair t{};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
        return temps[no] = Create_Temp_Object(t);
    }
    ILNode* tref(bool define, int32_t no)
    {
        ILNode* n = Make_Ref_Node_Of_Object(temp(no), define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    /* t = STACK_STORE(rx) of `size` bytes, extra offset `extra` */
    ILNode* stack_store(ILNode* t, int32_t rx, int32_t size, int32_t extra = 0)
    {
        ILNode* ss = typed(unary(IL_STACK_STORE, ref(false, rx)));
        // The size sits in the low four bits and the extra offset above them: size 4 with extra 4
        // gives 4 | 64 = 68. A size of 16 does not fit the four bits.
        IL_SetWord(ss, 3, (uint32_t)size | ((uint32_t)extra << 4));
        return binary(IL_LIL_ASSIGN, t, ss);
    }
    ILNode* stack_load(int32_t rd, ILNode* t, int32_t size, bool sign = false)
    {
        ILNode* sl = typed(unary(IL_STACK_LOAD, t));
        // Here bit 4 is the sign flag, so a signed 4-byte load carries 4 | 16 = 20.
        IL_SetWord(sl, 3, (uint32_t)size | (sign ? 1u << 4 : 0u));
        return binary(IL_LIL_ASSIGN, ref(true, rd), sl);
    }
    static ILNode* pair(ILNode* a, ILNode* b)
    {
        ILNode* p = IL_NewNode(IL_PAIR);
        // Order matters: the first operand becomes the half at the lower offset.
        IL_ListAppend(p, a);
        IL_ListAppend(p, b);
        return p;
    }
    /* the prologue names the stack pointer's temporary (number 99) */
    void code(std::initializer_list<ILNode*> stmts)
    {
        ILNode* sp = tref(true, 99);
        // Pins the temporary to R15, the register listing() checks for in each address.
        setRequiredRegNo(sp, R15, 1);
        ILNode* init = binary(IL_LIL_ASSIGN, sp, typed(unary(IL_INT_COPY, ref(false, R15))));
        BBlock_InsertStmt(nullptr, init, pro, 0);
        // The prologue statement is inserted by hand, outside statements(), so its reference
        // points are registered here.
        Register_RefPoints_Of_Tree(init);
        statements(stmts);
    }
    /* block A's accesses: "store 4@(off)=r1", "r2=load 4@(off)" (s: signed) */
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            const ILNode* d = IL_Op(s, 1);
            const ILNode* src = IL_Op(s, 2);
            // The expectations inside make every call of listing() a check of the base register
            // too, not just a formatter.
            auto at = [this](const ILNode* m, int32_t size) {
                EXPECT_EQ(RP(IL_Op(m, 1))->Object, temp(99)) << "the stack pointer's temporary";
                EXPECT_EQ(Lil_OptRegNo(IL_Op(m, 1)), R15);
                return std::to_string(size) + "@(" + std::to_string(Lil_ImmediateValue(IL_Op(m, 2))) + ")";
            };
            if (IL_Kind(d) == IL_STORE)
                v.push_back("store " + at(d, Lil_GetField(d, LF_StoreByteSize)) + "=r" +
                            std::to_string(Lil_OptRegNo(src) - 1));
            else if (IL_Kind(src) == IL_LOAD)
                v.push_back("r" + std::to_string(Lil_OptRegNo(d) - 1) + "=load" +
                            (Lil_GetField(src, LF_IsSignExtended) ? "s " : " ") +
                            at(src, Lil_GetField(src, LF_LoadByteSize)));
            else
                v.push_back(IL_KindName(IL_Kind(src)));
        }
        return v;
    }
    std::map<int32_t, Object*> temps;
    using L = std::vector<std::string>;
};

TEST_F(StackDistribution, UnconnectedConversionsThroughOneTemporaryGetSlotsOfTheirOwn)
{
    // The second store redefines temporary 1, so the load into R4 sees only that store and the
    // load into R2 only the first.
    code({stack_store(tref(true, 1), R1, 4), stack_load(R2, tref(false, 1), 4, true), stack_store(tref(true, 1), R3, 4),
          stack_load(R4, tref(false, 1), 4), binary(IL_LIL_ASSIGN, ref(true, R0),
                                                     typed(binary(IL_INT_ADD, ref(false, R2), ref(false, R4))))});
    opt_lopt_distribute_dump_level = 1;
    testing::internal::CaptureStdout();
    Distribute_Stack_Locations();
    const std::string dump = testing::internal::GetCapturedStdout();
    const L got = listing();
    // Four accesses and the closing add; stopping here keeps the indexing below within bounds.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "store 4@(0)=r1");
    EXPECT_EQ(got[1], "r2=loads 4@(0)");
    // The first slot covers bytes 0 to 3, and the next free offset, 4, rounds up to 8.
    EXPECT_EQ(got[2], "store 4@(8)=r3") << "a slot of its own, aligned to 8 as the first of its chain";
    EXPECT_EQ(got[3], "r4=load 4@(8)");
    EXPECT_NE(dump.find("*** live-unit (temp " + std::to_string(temp(1)->TempNo) + "): offset = 0\n\t"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("offset = 8\n"), std::string::npos) << dump;
    /* two units, one tab-led line per member */
    size_t lines = 0;
    for (size_t i = dump.find('\t'); i != std::string::npos; i = dump.find('\t', i + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << dump;
}

TEST_F(StackDistribution, TheHalvesOfAPairLieNextToEachOther)
{
    // One 8-byte store fills both halves. The loads come in the opposite order to the pair, so the
    // offsets 4 and 0 show that the pair, not the first use, decides the layout.
    code({stack_store(pair(tref(true, 1), tref(true, 2)), R1, 8, 0), stack_load(R2, tref(false, 2), 4),
          stack_load(R3, tref(false, 1), 4, true),
          binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R2), ref(false, R3))))});
    opt_lopt_distribute_dump_level = 1;
    testing::internal::CaptureStdout();
    Distribute_Stack_Locations();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listing(), (L{"store 8@(0)=r1", "r2=load 4@(4)", "r3=loads 4@(0)", "INT_ADD"})) << dump;
    EXPECT_NE(dump.find("[Extracted] "), std::string::npos) << "the pair's second half left with the pair\n" << dump;
}

TEST_F(StackDistribution, ASizeOfZeroCountsAsSixteenBytes)
{
    code({stack_store(tref(true, 1), R1, 0), stack_load(R2, tref(false, 1), 0), stack_store(tref(true, 3), R3, 4),
          stack_load(R0, tref(false, 3), 4)});
    Distribute_Stack_Locations();
    const L got = listing();
    ASSERT_EQ(got.size(), 4u);
    // Temporary 1 takes bytes 0 to 15, so the next slot starts at 16.
    EXPECT_EQ(got[2], "store 4@(16)=r3");
}

TEST_F(StackDistribution, AFunctionWithoutConversionsIsLeftAsItIs)
{
    // Uses statements() rather than code(), so temporary 99 never exists here.
    statements({binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R1))))});
    Distribute_Stack_Locations(); /* no stack pointer temporary needed */
    EXPECT_EQ(listing(), (L{"INT_COPY"}));
    // An allocation made now still gets offset 0, which it would not if the pass had reserved a
    // slot.
    EXPECT_EQ(Loc_AllocStack(0, 8), 0) << "no stack was allocated";
}

} // namespace
