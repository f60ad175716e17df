/* The bit-operation patterns on LIL built by hand: a load, a bit set and the
 * store back to one place become a bit set of the byte in memory, at the
 * byte of bits 0..7 for wider accesses (which depends on the byte order);
 * an OR with one bit becomes a register BSET on the KXM models only; m - b
 * with m the all-ones mask of an unsigned byte becomes NOT b. */
#include <string>

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

// Runs single pattern functions on small hand-made statement sequences in block A and checks both
// the return value and the tree left behind. The fixture's builders make loads, stores and bit
// operations on fixed registers, and statements() puts them into the block with a return after
// them. The function under test is handed the middle or last statement of its pattern and changes
// that statement in place, so the tests keep a pointer to it and look at it again afterwards. The
// processor model, the byte order and the after-allocation mark are globals that each test sets
// before the call and that are put back later.
int32_t patternMatchLoadBitopStore(ILNode* stmt, ILNode** next);
int32_t convertOrIntoBset(ILNode* stmt, ILNode** next);
int32_t changeSubFromMaskToNot(ILNode* stmt);

namespace {

// The numbers run one above the register names: R0 is 1 and R4 is 5.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R4 = 5;

// Starts each test on model 14, where the register BSET is formed; a test may change the model
// freely because TearDown restores the saved one.
struct BitPatterns : AllocatedLilFixture {
    int32_t keep_cpu = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        keep_cpu = opt_back_kx_cpu;
        opt_back_kx_cpu = 14;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = keep_cpu;
        AllocatedLilFixture::TearDown();
    }
    ILNode* access(int32_t kind, int32_t size, int32_t disp)
    {
        ILNode* m = typed(binary(kind, ref(false, R4), imm(disp)));
        ILNode* p = IL_NewNode(IL_LIL_ID);
        // The symbol reference is operand 3, which binary does not fill, so both the operand and
        // its parent link are set by hand.
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        IL_SetOp(m, 3, typed(p));
        IL_SetParent(p, m);
        // Loads and stores keep their access size in different fields, so the kind decides which
        // one is written.
        Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, size);
        return m;
    }
    ILNode* load(int32_t to, int32_t size, int32_t disp)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), access(IL_LOAD, size, disp));
    }
    ILNode* store(int32_t from, int32_t size, int32_t disp)
    {
        return binary(IL_LIL_ASSIGN, access(IL_STORE, size, disp), ref(false, from));
    }
    static ILNode* bitop(int32_t to, int32_t from, int32_t code, int32_t bit)
    {
        ILNode* b = typed(binary(IL_BIT_OP, ref(false, from), imm(bit)));
        Lil_SetField(b, LF_BitOpCode, code);
        return binary(IL_LIL_ASSIGN, ref(true, to), b);
    }
    // Counts the closing return too: three built statements give 4.
    int32_t statement_count()
    {
        int32_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            ++n;
        return n;
    }
    /* The byte address of the memory operand of S's bit operation, -1 when
     * it has none. */
    static int32_t memory_byte(ILNode* s)
    {
        // Both the source and the destination of the assignment must have become memory operands;
        // if only one has, the result is still -1.
        ILNode* m = IL_Op(IL_Op(s, 2), 1);
        if (IL_Kind(m) != IL_LIL_MEM || IL_Kind(IL_Op(s, 1)) != IL_LIL_MEM)
            return -1;
        return (int32_t)Lil_ImmediateValue(IL_Op(m, 2));
    }
};

struct MemoryCase {
    const char* name;
    int32_t load_size, store_size, load_disp, store_disp;
    bool little;
    int32_t byte; /* -1: left alone */
};
// Bits 0..7 lie at displacement + size - 1 in big-endian order, so the halfword at 20 gives 21 and
// the word at 8 gives 11; in little-endian order they lie at the displacement itself. The
// big-endian halfword at 4095 would need byte 4096, past the end of the field, and is left alone.
const MemoryCase memory_cases[] = {
    {"a byte", 1, 1, 10, 10, false, 10},
    {"a halfword, big-endian", 2, 2, 20, 20, false, 21},
    {"a halfword, little-endian", 2, 2, 20, 20, true, 20},
    {"a word, big-endian", 4, 4, 8, 8, false, 11},
    {"a halfword at the end of the field, big-endian", 2, 2, 4095, 4095, false, -1},
    {"another displacement", 1, 1, 10, 11, false, -1},
    {"another size", 2, 1, 10, 10, false, -1},
};
struct LoadBitStore : BitPatterns, ::testing::WithParamInterface<MemoryCase> {};
TEST_P(LoadBitStore, BecomesOneMemoryBitOperation)
{
    const MemoryCase& c = GetParam();
    ILNode* s = bitop(R2, R1, 5, 3);
    statements({load(R1, c.load_size, c.load_disp), s, store(R2, c.store_size, c.store_disp)});
    COMINF cominf{};
    cominf.endian = c.little ? 1 : 0;
    COMINF* keep = KX_Cominf;
    // The byte order is read through this pointer, which refers to a local record during the call.
    // The checks below are EXPECT, so a mismatch does not leave the function before the pointer is
    // put back.
    KX_Cominf = &cominf;
    ILNode* next = nullptr;
    EXPECT_EQ(patternMatchLoadBitopStore(s, &next), c.byte >= 0 ? 1 : 0) << c.name;
    EXPECT_EQ(memory_byte(s), c.byte) << c.name;
    // 2 is the rewritten bit operation and the return, with the load and the store gone; 4 is the
    // untouched sequence.
    EXPECT_EQ(statement_count(), c.byte >= 0 ? 2 : 4) << c.name;
    KX_Cominf = keep;
}
INSTANTIATE_TEST_SUITE_P(Table, LoadBitStore, ::testing::ValuesIn(memory_cases));

TEST_F(BitPatterns, AnOrWithOneBitIsARegisterBsetOnKxmOnly)
{
    struct Case {
        int32_t cpu, mask, formed;
    } cases[] = {{14, 0x40, 1}, {14, 0x140, 0}, {14, 0x03, 0}, {11, 0x40, 0}};
    std::vector<ILNode*> ors;
    for (const Case& c : cases)
        ors.push_back(binary(IL_LIL_ASSIGN, ref(true, R2), typed(binary(IL_OR, ref(false, R4), imm(c.mask)))));
    statements({ors[0], ors[1], ors[2], ors[3]});
    for (size_t i = 0; i < ors.size(); ++i) {
        opt_back_kx_cpu = cases[i].cpu;
        ILNode* next = nullptr;
        EXPECT_EQ(convertOrIntoBset(ors[i], &next), cases[i].formed) << i;
        EXPECT_EQ(IL_Kind(IL_Op(ors[i], 2)) == IL_BIT_OP, cases[i].formed == 1) << i;
    }
}

TEST_F(BitPatterns, SubtractionFromTheByteMaskIsNot)
{
    struct Case {
        int32_t attr;
        int32_t mask;
        // The mask must cover exactly the width of an unsigned type: 255 - 0x0F is 0xF0, the same
        // as inverting eight bits, while 254 - 0x0F is 0xEF.
        bool formed;
    } cases[] = {{ATTR_UNSIGNED_INT_1, 255, true}, {ATTR_UNSIGNED_INT_1, 254, false}, {ATTR_SIGNED_INT_1, 255, false},
                 {ATTR_UNSIGNED_INT_2, 0xFFFF, true}};
    for (const Case& c : cases) {
        ILNode* m = binary(IL_LIL_ASSIGN, typed(ref(true, R1), c.attr), typed(unary(IL_LOAD_CONSTANT, imm(c.mask)), c.attr));
        ILNode* sub = binary(IL_LIL_ASSIGN, typed(ref(true, R2), c.attr),
                             typed(binary(IL_INT_SUB, typed(ref(false, R1), c.attr), typed(ref(false, R4), c.attr)), c.attr));
        BBlock_InsertStmt(nullptr, m, block('A'), 0);
        BBlock_InsertStmt(nullptr, sub, block('A'), 0);
        // These statements bypass statements(), so their references are registered and the data
        // flow is renewed here; the match depends on knowing which definition of R1 reaches the
        // subtraction.
        Register_RefPoints_Of_Tree(m);
        Register_RefPoints_Of_Tree(sub);
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
        EXPECT_EQ(changeSubFromMaskToNot(sub), c.formed ? 1 : 0) << c.attr << " " << c.mask;
        EXPECT_EQ(IL_Kind(IL_Op(sub, 2)) == IL_NOT, c.formed) << c.attr << " " << c.mask;
    }
}

TEST_F(BitPatterns, SubtractionToNotAfterAllocationIsAnInternalError)
{
    const int32_t keep = Lopt_AfterGRA;
    Lopt_AfterGRA = 1;
    // The call runs in a child process, so its abort does not stop the restore below. The empty
    // pattern accepts whatever message is printed.
    EXPECT_DEATH(ChangeSubToNeg(), ""); /* the message is written in Shift-JIS */
    Lopt_AfterGRA = keep;
}

} // namespace
