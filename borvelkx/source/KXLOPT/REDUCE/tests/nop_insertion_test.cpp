// NOPs go in front of a slide of the register window that follows the
// previous slide by fewer statements than the options ask.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/REDUCE/nop_insertion.h"
#include "KXLilGen/KX_builtin_family.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

struct NopInsertionTest : CflowFixture {
    /* The block's statements from a pattern: '+' a bare slide, '=' a slide
     * assigned, 'o' another statement (a LIL leaf, so that the block holds a
     * LIL statement list whatever comes first). */
    void fill(char c, const std::string& pattern)
    {
        for (char p : pattern) {
            ILNode* s = nullptr;
            if (p == 'o') {
                s = leaf(IL_LIL_TEMP);
            } else {
                s = IL_NewNode(IL_INC_SWBASE);
                if (p == '=') {
                    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
                    IL_SetOp(a, 1, leaf(IL_LIL_TEMP));
                    IL_SetOp(a, 2, s);
                    s = a;
                }
            }
            BBlock_InsertStmt(nullptr, s, block(c), 0);
        }
    }
    /* The block again as a pattern, a NOP as 'n'. */
    std::string pattern(char c)
    {
        std::string out;
        for (ILNode* h : IL_Stmts(block(c))) {
            const ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_MACHINE_CODE && Lil_GetField(s, LF_MachineCodeOpCode) == kxbuiltin::MACHINE_NOP)
                out += 'n';
            else if (IL_Kind(s) == IL_INC_SWBASE)
                out += '+';
            else if (IL_Kind(s) == IL_LIL_ASSIGN)
                out += '=';
            else
                out += 'o';
        }
        return out;
    }
};

TEST_F(NopInsertionTest, SlidesTooCloseGetNopsBetween)
{
    const int32_t keep_between = opt_lopt_num_of_needed_insts_between_window_slides;
    const int32_t keep_after = opt_lopt_num_of_needed_insts_after_sswstpi;
    const int32_t keep_sswstpi = opt_md_sswstpi_is_available;
    const struct {
        int32_t between, after, sswstpi;
        const char *in, *want;
    } cases[] = {
        /* two adjacent slides: four NOPs; one statement between: three */
        {4, 9, 0, "++", "+nnnn+"},
        {4, 9, 0, "+o+", "+onnn+"},
        /* far enough apart, or a single slide: nothing */
        {4, 9, 0, "+oooo+", "+oooo+"},
        {4, 9, 0, "oo+oo", "oo+oo"},
        /* statements before the first slide do not count */
        {4, 9, 0, "ooooo++", "ooooo+nnnn+"},
        /* an assigned slide is a slide; each pair is measured on its own */
        {2, 9, 0, "=o+o=", "=on+on="},
        /* with SSWSTPI the distance after it is the other option's */
        {4, 3, 1, "++", "+nnn+"},
        /* a distance of nothing asks for nothing */
        {0, 9, 0, "+++", "+++"},
    };
    for (const auto& c : cases) {
        TearDown();
        named.clear();
        SetUp();
        graph("A>X");
        opt_lopt_num_of_needed_insts_between_window_slides = c.between;
        opt_lopt_num_of_needed_insts_after_sswstpi = c.after;
        opt_md_sswstpi_is_available = c.sswstpi;
        fill('A', c.in);
        const std::string want = c.want;
        const int32_t added = Lopt_InsertNopsInBlock(block('A'));
        EXPECT_EQ(pattern('A'), want) << c.in;
        EXPECT_EQ(added, (int32_t)(want.size() - std::string(c.in).size())) << c.in;
    }
    opt_lopt_num_of_needed_insts_between_window_slides = keep_between;
    opt_lopt_num_of_needed_insts_after_sswstpi = keep_after;
    opt_md_sswstpi_is_available = keep_sswstpi;
}

} // namespace
