/* Literal reuse after allocation, on allocated LIL built by hand: a register
 * loaded with a wide constant within -128 to 127 of the constant it holds
 * is stepped by an add instead.  A constant the immediate move takes becomes
 * the base without a change, and R0 across a revised offset, a distance out
 * of reach and literals of two kinds keep their loads. */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/tests/const_lil_builders.h"
#include "Option/kx_option.h"

namespace {

using namespace constlil;
using V = std::vector<std::string>;

struct AfterGraCase {
    const char* name;
    std::function<std::vector<ILNode*>()> code;
    V after;
    int32_t no_reuse_bits = 8;
};
void PrintTo(const AfterGraCase& c, std::ostream* os) { *os << c.name; }

struct ReuseAfterGra : AllocatedLilFixture, ::testing::WithParamInterface<AfterGraCase> {
    void TearDown() override
    {
        opt_lopt_reuse_data_literal_after_gra_bitsize_of_no_reuse = 8;
        AllocatedLilFixture::TearDown();
    }
};

ILNode* frame_offset(int32_t r)
{
    ILNode* k = immediate(64);
    Lil_SetField(k, LF_ImmediateIsOffsetFromSP, 1);
    return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_INT_ADD, reg(false, R6), k)));
}

const AfterGraCase after_gra_cases[] = {
    {"a nearby constant is an add", [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1),
                                                                       load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=add(r4,#4)", "r0=add(r4,r1)"}},
    {"a short constant is the new base",
     [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 100), add(R1, R4, R1),
                                      load(R4, 150), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#100", "r1=add(r4,r1)", "r4=add(r4,#50)", "r0=add(r4,r1)"}},
    {"out of reach", [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 1200),
                                                        add(R1, R4, R1), load(R4, 1201), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1200", "r1=add(r4,r1)", "r4=add(r4,#1)", "r0=add(r4,r1)"}},
    {"R0 across a revised offset",
     [] { return std::vector<ILNode*>{load(R0, 1000), add(R1, R0, R1), frame_offset(R2), load(R0, 1004),
                                      add(R0, R0, R2)}; },
     {"r0=#1000", "r1=add(r0,r1)", "r2=add(r6,#64)", "r0=#1004", "r0=add(r0,r2)"}},
    {"another definition between",
     [] { return std::vector<ILNode*>{load(R4, 1000), add_imm(R4, R4, 1), load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r4=add(r4,#1)", "r4=#1004", "r0=add(r4,r1)"}},
    {"a no-reuse width of 16 bits",
     [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1004", "r0=add(r4,r1)"}, 16},
    {"an unsigned literal, then an immediate",
     [] { return std::vector<ILNode*>{load(R4, literal(1000, ATTR_UNSIGNED_INT_4)), add(R1, R4, R1),
                                      load(R4, immediate(1004)), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1004", "r0=add(r4,r1)"}},
};

TEST_P(ReuseAfterGra, InABlock)
{
    const AfterGraCase& c = GetParam();
    opt_lopt_reuse_data_literal_after_gra_bitsize_of_no_reuse = c.no_reuse_bits;
    for (ILNode* s : c.code()) {
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
    }
    statements({});
    LOPT_ReuseDataLiteralAfterGRA();
    EXPECT_EQ(listing(block('A')), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReuseAfterGra, ::testing::ValuesIn(after_gra_cases));

} // namespace
