/* Bit-field extraction.  The decoded steps of every table cell run on a host
 * machine (32-bit registers x and t and the T bit, with the instructions'
 * own semantics) over every width, offset, container size, signedness and
 * model class, on a set of container images; the result must be the field
 * as shift-and-mask arithmetic computes it.  Then the LIL of a few fields. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/KXC_bitfield.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// State carried from step to step: the container image starts in r[BF_X], and T passes a bit
// between steps, for instance from a one-bit shift to the ROTCL or SUBC after it. run interprets
// the step list on this state, and the two BitfieldSteps tests check the same lists by their
// result and by their shape; the fixture tests further down look at the LIL generated from such
// fields.
struct Host {
    uint32_t r[2] = {0, 0};
    bool T = false;
};

// Moves the value's sign bit up to bit 31, then shifts back arithmetically so that it fills the
// bits above. bits must be 1 to 32, since 0 would shift by 32. With 13 bits, 0x1000 becomes
// 0xFFFFF000.
uint32_t sext(uint32_t v, int bits) { return (uint32_t)((int32_t)(v << (32 - bits)) >> (32 - bits)); }

/* One shift piece with the T bit of a one-bit step. */
void piece(Host& h, int reg, int op, int k)
{
    uint32_t& v = h.r[reg];
    if (op == BF_SHLL) {
        // T takes the bit about to fall out, so it is read before the shift. Pieces of 2, 8 and 16
        // leave T as it was.
        if (k == 1)
            h.T = v >> 31;
        v <<= k;
    } else {
        if (k == 1)
            h.T = v & 1;
        v = op == BF_SHAR ? (uint32_t)((int32_t)v >> k) : v >> k;
    }
}

// Returns the register written last, whichever of the two it is. An empty step list returns the
// image itself, which is what a 32-bit field of an int needs.
uint32_t run(const std::vector<BfStep>& steps, uint32_t image, bool* t_used)
{
    Host h;
    h.r[BF_X] = image;
    int last = BF_X;
    for (const BfStep& s : steps) {
        uint32_t& d = h.r[s.dst];
        // A copy, so that a step whose source is also its destination still reads the old value.
        const uint32_t a = h.r[s.src];
        switch (s.op) {
        case BF_SHLL:
        case BF_SHLR:
        case BF_SHAR: {
            int n = s.count;
            h.r[s.dst] = a;
            // The count is split into pieces of 16, 8, 2 and 1: 13 gives 8, 2, 2, 1. The one-bit
            // piece comes last, so after an odd count T holds the last bit shifted out.
            for (int i = 0; i < n / 16; i++) piece(h, s.dst, s.op, 16);
            if ((n / 8) % 2) piece(h, s.dst, s.op, 8);
            for (int i = 0; i < (n / 2) % 4; i++) piece(h, s.dst, s.op, 2);
            if (n % 2) piece(h, s.dst, s.op, 1);
            break;
        }
        case BF_SHLD:
        case BF_SHAD:
            // The count's sign gives the direction: -19 is a right shift by 19. Distances of 32 or
            // more are handled apart because C++ leaves such shifts undefined; they give 0, or
            // copies of the sign for an arithmetic right shift.
            if (s.count >= 0)
                d = s.count >= 32 ? 0 : a << s.count;
            else if (s.op == BF_SHLD)
                d = -s.count >= 32 ? 0 : a >> -s.count;
            else
                d = (uint32_t)((int32_t)a >> (-s.count >= 32 ? 31 : -s.count));
            break;
        case BF_EXTS_B: d = sext(a, 8); break;
        case BF_EXTS_W: d = sext(a, 16); break;
        case BF_EXTU_B: d = a & 0xFF; break;
        case BF_EXTU_W: d = a & 0xFFFF; break;
        case BF_AND: d = a & s.value; break;
        case BF_OR: d = a | s.value; break;
        case BF_XOR: d = a ^ s.value; break;
        case BF_ADD: d = a + s.value; break;
        // Writes T and no register; continue skips the update of last, so the result register
        // stays the one written before.
        case BF_TST: h.T = (a & s.value) == 0; continue;
        // The _REG forms take their second operand from the register r[BF_T], not from the T bit.
        case BF_ADD_REG: d = a + h.r[BF_T]; break;
        case BF_OR_REG: d = a | h.r[BF_T]; break;
        case BF_XOR_REG: d = a ^ h.r[BF_T]; break;
        case BF_ROTL: {
            const bool top = a >> 31;
            d = (a << 1) | (top ? 1 : 0);
            h.T = top;
            break;
        }
        case BF_ROTCL: {
            const bool top = a >> 31;
            // The old T enters at the bottom before the old top bit replaces it; in the other
            // order the operand's own top bit would come back in.
            d = (a << 1) | (h.T ? 1 : 0);
            h.T = top;
            break;
        }
        case BF_MOVT: d = h.T; *t_used = true; break;
        // Spreads T over the whole register: a field's sign bit held in T becomes 0 or -1.
        case BF_SUBC: d = h.T ? 0xFFFFFFFFu : 0; *t_used = true; break;
        case BF_SWAP_W: d = (a << 16) | (a >> 16); break;
        // Joins the low half of r[BF_T] to the high half of the source: 0x0000ABCD and 0x12345678
        // give 0xABCD1234.
        case BF_XTRCT: d = (h.r[BF_T] << 16) | (a >> 16); break;
        case BF_MOV_IMM: d = s.value; break;
        }
        last = s.dst;
    }
    return h.r[last];
}

std::vector<uint32_t> images()
{
    std::vector<uint32_t> v = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x55555555u, 0xAAAAAAAAu, 1};
    // A single one and a single zero walk through all 32 positions, so a bit taken from beside the
    // field, or one lost at its edge, shows up.
    for (int i = 0; i < 32; i++) {
        v.push_back(1u << i);
        v.push_back(~(1u << i));
    }
    // A fixed seed with wrapping unsigned arithmetic: the same 200 values on every run, so a
    // reported image can be reproduced.
    uint32_t s = 0x12345678u;
    for (int i = 0; i < 200; i++) {
        s = s * 1103515245u + 12345u;
        v.push_back(s ^ (s >> 7) << 3);
    }
    return v;
}

} // namespace

TEST(BitfieldSteps, EveryCellIsExact)
{
    const std::vector<uint32_t> imgs = images();
    int cells = 0;
    // Faults are collected and reported after the loops, so one wrong cell doesn't hide the
    // others.
    std::vector<std::string> faults;
    for (int dyn = 0; dyn < 2; dyn++)
        for (int sg = 0; sg < 2; sg++)
            for (int size : {1, 2, 4})
                for (int w = 1; w <= 8 * size; w++)
                    for (int o = 0; o + w <= 8 * size; o++) {
                        std::vector<BfStep> steps;
                        std::string err;
                        const std::string where = std::string(dyn ? "dynamic " : "constant ") +
                                                  (sg ? "signed" : "unsigned") + " size " + std::to_string(size) +
                                                  " w " + std::to_string(w) + " o " + std::to_string(o);
                        if (!lilBitfieldSteps(sg, dyn, size, w, o, &steps, &err)) {
                            faults.push_back(where + ": " + err);
                            continue;
                        }
                        cells++;
                        // Offsets count from the container's top bit, so d is the field's distance
                        // from the bottom: 13 bits at offset 4 of an int give 32 - 4 - 13 = 15.
                        const int B = 8 * size, d = B - o - w;
                        for (uint32_t raw : imgs) {
                            const uint32_t c = B == 32 ? raw : raw & ((1u << B) - 1);
                            // The mask is built in 64 bits because w may be 32, where a 32-bit
                            // shift would be undefined.
                            const uint32_t field = (uint32_t)(((uint64_t)c >> d) & ((1ull << w) - 1));
                            const uint32_t want = sg ? sext(field, w) : field;
                            /* a signed field always sits in a signed container; an
                             * unsigned one in either */
                            for (int signed_image = 0; signed_image < 2; signed_image++) {
                                if (sg && !signed_image)
                                    continue;
                                // A narrow container may arrive extended either way: the byte 0x80
                                // as 0xFFFFFF80 or as 0x00000080. An unsigned field must come out
                                // the same from both, so its steps can't rely on the bits above
                                // the container.
                                const uint32_t image = B == 32 ? c : signed_image ? sext(c, B) : c;
                                bool t_used = false;
                                const uint32_t got = run(steps, image, &t_used);
                                if (got != want) {
                                    char buf[96];
                                    std::snprintf(buf, sizeof buf, ": image %08x gives %08x, field %08x", image, got,
                                                  want);
                                    faults.push_back(where + buf);
                                    // Leaves both inner loops, so a cell reports its first wrong
                                    // image and no more.
                                    goto next;
                                }
                            }
                        }
                    next:;
                    }
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    // A container of B bits has B(B+1)/2 pairs of width and offset: 36, 136 and 528, for two
    // signednesses and two model classes, 2800 in all. A refused cell makes the count fall short.
    EXPECT_EQ(cells, 2 * 2 * (36 + 136 + 528));
}

TEST(BitfieldSteps, SequencesOfTheDocumentedCases)
{
    /* the sequences as the code generator's documentation gives them */
    struct Case {
        bool sg, dyn;
        int size, w, o;
        // Operations and shift counts are compared, but not registers or masks. In the first case
        // the field lies in bits 27 to 15; SHLR 12 brings it to bits 15 to 3, where EXTS.W extends
        // its sign, and SHAR 3 drops the three bits below it.
        std::vector<BfOp> ops;
        std::vector<int> counts; /* the shift counts in order */
    } cases[] = {
        /* signed 13 bits at offset 4 of an int: SHLR 12, EXTS.W, SHAR 3 */
        {true, false, 4, 13, 4, {BF_SHLR, BF_EXTS_W, BF_SHAR}, {12, 3}},
        /* the same on a dynamic-shift model: SHLD 4, SHAD -19 */
        {true, true, 4, 13, 4, {BF_SHLD, BF_SHAD}, {4, -19}},
        {true, false, 4, 2, 0, {BF_SHLL, BF_SUBC, BF_SHLL, BF_ROTCL}, {1, 1}},
        {true, false, 1, 5, 0, {BF_SHAR}, {3}},
        {true, true, 4, 5, 3, {BF_SHLD, BF_SHAD}, {3, -27}},
        {true, true, 4, 5, 8, {BF_SHLL, BF_SHAD}, {8, -27}},
        {true, true, 4, 12, 16, {BF_EXTS_W, BF_SHAD}, {-4}},
        {false, true, 4, 4, 26, {BF_SHLR, BF_AND}, {2}},
        {false, true, 4, 4, 25, {BF_SHLD, BF_AND}, {-3}},
        {false, true, 4, 24, 0, {BF_SHLR}, {8}},
        {false, true, 4, 24, 3, {BF_SHLD, BF_SHLR}, {3, 8}},
        {false, false, 4, 2, 0, {BF_ROTL, BF_ROTL, BF_AND}, {}},
        {false, false, 1, 3, 0, {BF_EXTU_B, BF_SHLR}, {5}},
        {false, false, 4, 31, 1, {BF_SHLL, BF_SHLR}, {1, 1}},
        {true, false, 4, 1, 0, {BF_ROTL, BF_SUBC}, {}},
        {false, false, 4, 1, 31, {BF_AND}, {}},
        {true, false, 4, 1, 31, {BF_TST, BF_MOVT, BF_ADD}, {}},
        {true, false, 4, 8, 24, {BF_EXTS_B}, {}},
        {true, false, 4, 32, 0, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<BfStep> steps;
        std::string err;
        ASSERT_TRUE(lilBitfieldSteps(c.sg, c.dyn, c.size, c.w, c.o, &steps, &err)) << err;
        std::vector<BfOp> ops;
        std::vector<int> counts;
        for (const BfStep& s : steps) {
            ops.push_back(s.op);
            if (s.op == BF_SHLL || s.op == BF_SHLR || s.op == BF_SHAR || s.op == BF_SHLD || s.op == BF_SHAD)
                counts.push_back(s.count);
        }
        EXPECT_EQ(ops, c.ops) << c.w << " bits at " << c.o;
        EXPECT_EQ(counts, c.counts) << c.w << " bits at " << c.o;
    }
}

namespace {

struct LilGenBitfield : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options);
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        lilOpenBlock(pro);
    }
    void TearDown() override
    {
        lilCloseBlock(pro);
        lilTempFinish();
        lilResetRuntimeCallees();
        Dict_TermCsymHash();
        opt_back_kx_cpu = saved_cpu;
        IrFixture::TearDown();
    }
    // Read when the fixture object is built, before SetUp resets the options, so TearDown can put
    // back the model that a test overwrites.
    int32_t saved_cpu = opt_back_kx_cpu;
    // Returns the statements generated since the previous call: the block is closed, read, emptied
    // and opened again. It can thus be called several times in a test, and TearDown still finds an
    // open block to close.
    std::vector<ILNode*> stmts()
    {
        lilCloseBlock(pro);
        std::vector<ILNode*> v;
        if (pro->Stmt)
            for (ILNode* h : IL_Stmts(pro)) v.push_back(IL_Op(h, 1));
        pro->Stmt = nullptr;
        lilOpenBlock(pro);
        return v;
    }
    /* the kinds of the values assigned, in order */
    static std::vector<int> value_kinds(const std::vector<ILNode*>& v)
    {
        std::vector<int> k;
        for (const ILNode* s : v)
            if (IL_Kind(s) == IL_LIL_ASSIGN)
                k.push_back(IL_Kind(IL_Op(s, 2)));
        return k;
    }
};

} // namespace

TEST_F(LilGenBitfield, SignedThirteenBitsOnBothModelClasses)
{
    opt_back_kx_cpu = 1; /* KXB: constant shifts only */
    ILNode* c = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_4);
    ILNode* r = lilGenBitfield(c, 13, 4, ATTR_SIGNED_INT_4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(lilGetNodeAttr(r), ATTR_SIGNED_INT_4);
    std::vector<ILNode*> v = stmts();
    std::vector<int> k = value_kinds(v);
    /* INT_COPY, SHLR 8, SHLR 2, SHLR 2, EXTS.W, SHAR 1 x3 */
    ASSERT_GE(k.size(), 2u);
    EXPECT_EQ(k.front(), IL_INT_COPY);
    int sign_extends = 0, shifts = 0;
    for (int x : k) {
        sign_extends += x == IL_SIGN_EXTEND;
        shifts += x == IL_RIGHT_SHIFT;
    }
    EXPECT_EQ(sign_extends, 1);
    // The logical shift by 12 is split into 8, 2 and 2, the arithmetic shift by 3 into three
    // single steps; both kinds count as IL_RIGHT_SHIFT.
    EXPECT_EQ(shifts, 3 + 3);

    opt_back_kx_cpu = 13; /* KXG: SHAD/SHLD */
    c = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_4);
    r = lilGenBitfield(c, 13, 4, ATTR_SIGNED_INT_1);
    EXPECT_EQ(lilGetNodeAttr(r), ATTR_SIGNED_INT_1);
    k = value_kinds(stmts());
    // Each count is loaded as a constant before its shift. SHLD 4 and SHAD -19 both appear as
    // IL_LEFT_SHIFT, although the second moves the value right.
    const std::vector<int> want = {IL_INT_COPY, IL_LOAD_CONSTANT, IL_LEFT_SHIFT, IL_LOAD_CONSTANT, IL_LEFT_SHIFT,
                                   IL_INT_COPY};
    EXPECT_EQ(k, want);
}

TEST_F(LilGenBitfield, ContainerOfAnotherTypeIsAnInternalError)
{
    ILNode* c = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_8);
    // A death test runs the call in a child process, so the block and temporaries here stay intact
    // for TearDown.
    EXPECT_DEATH(lilGenBitfield(c, 3, 0, ATTR_SIGNED_INT_4), "");
}

TEST_F(LilGenBitfield, OneBitFieldOfAByteTestsItsBitAndAddsAnImmediate)
{
    /* an unsigned bit at offset 0 of a byte: TST #0x80, the T mask, 1 - T */
    opt_lilgen_not_use_integral_const = 0; /* the mask stays a constant */
    ILNode* c = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_1);
    ILNode* r = lilGenBitfield(c, 1, 0, ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(lilGetNodeAttr(r), ATTR_UNSIGNED_INT_4);
    bool tst = false, add_imm = false;
    for (const ILNode* s : stmts()) {
        if (IL_Kind(s) != IL_LIL_ASSIGN)
            continue;
        const ILNode* v = IL_Op(s, 2);
        int32_t k = 0;
        // Offset 0 of a byte is its top bit, hence the mask 1 << 7 = 0x80. The comparison sets T
        // when that bit is clear, so the T mask is -1 and adding 1 gives 0; with the bit set, 0 +
        // 1 gives 1.
        if (IL_Kind(v) == IL_INT_COMP && lilGetIntConstValue(IL_Op(v, 2), &k) && k == 0x80)
            tst = true;
        if (IL_Kind(v) == IL_INT_ADD && lilGetImmediateValue(IL_Op(v, 2), &k) && k == 1)
            add_imm = true;
    }
    EXPECT_TRUE(tst);
    EXPECT_TRUE(add_imm);
}
