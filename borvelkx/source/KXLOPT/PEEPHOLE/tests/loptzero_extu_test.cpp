/* Zero-extending loads made from sign-extending ones whose uses are all
 * zero extensions of one width, on allocated LIL built by hand. */
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

/* R2 := load of `size` bytes at R5 + disp; each use a zero extension */
struct ExtuCase {
    const char* name;
    // The value given to opt_back_kx_cpu; in the table the load changes under 14 and 15 and stays
    // under 5.
    int32_t cpu;
    bool little;
    int32_t size, disp;
    int32_t len_a, len_b; /* the fields of the two uses (len_b 0: one use) */
    int32_t new_size, new_disp; /* 0: the load stays */
};

// Big-endian, the low part lies at disp + size - new size: 100 + 4 - 1 = 103 for a byte, 8188 + 4
// - 2 = 8190 for a halfword. Little-endian it stays at disp. The last reachable byte is 4095, so
// 4093 + 3 = 4096 is too far; for a halfword the last is 8190, so 8190 + 2 = 8192 is too far.
const ExtuCase extu_cases[] = {
    {"a word's low byte, big-endian", 14, false, 4, 100, 8, 0, 1, 103},
    {"a word's low byte, little-endian", 14, true, 4, 100, 8, 0, 1, 100},
    {"a word's low byte beyond the 12-bit displacement", 14, false, 4, 4093, 8, 0, 0, 0},
    {"a word's low halfword at 8188", 14, false, 4, 8188, 16, 0, 2, 8190},
    {"a word's low halfword at 8190", 14, false, 4, 8190, 16, 0, 0, 0},
    {"a byte under a halfword extension", 14, false, 1, 0, 16, 0, 0, 0},
    {"a byte and a halfword use", 14, false, 4, 0, 8, 16, 0, 0},
    {"a halfword's low byte, two uses", 15, false, 2, 10, 8, 8, 1, 11},
    {"a model without zero-extending loads", 5, false, 4, 100, 8, 0, 0, 0},
};

struct ChangeExtu : ExtensionLil, ::testing::WithParamInterface<ExtuCase> {};

TEST_P(ChangeExtu, TheLoadBecomesTheZeroExtendingLoadOfItsUsesWidth)
{
    const ExtuCase& c = GetParam();
    OptionSetting cpu(&opt_back_kx_cpu, c.cpu);
    OptionSetting order(&opt_lilgen_kx_endian_little, c.little ? 1 : 0);
    ILNode* ld = load(R2, R5, c.size, true, ATTR_SIGNED_INT_4, c.disp);
    // The word store reads all 32 bits of the extended value, so the store alone gives no reason
    // to drop the extension. The extensions stand at indexes 1 and 3, which the checks below use.
    std::vector<ILNode*> stmts = {ld, zext(R3, R2, 32 - c.len_a, c.len_a), store(R6, 4, R3)};
    if (c.len_b) {
        stmts.push_back(zext(R4, R2, 32 - c.len_b, c.len_b));
        stmts.push_back(store(R6, 4, R4));
    }
    run(stmts);
    LOPT_ChangeEXTU();
    // Fetched after the pass from the same statement.
    const ILNode* l = IL_Op(ld, 2);
    int32_t disp = 0;
    ASSERT_EQ(isIntConstOrImmediate(IL_Op(l, 2), &disp), 1);
    // Where no change is expected, size, sign extension and displacement must all be as built; a
    // load changed only in part would read other bytes.
    if (!c.new_size) {
        EXPECT_EQ(Lil_GetField(l, LF_IsSignExtended), 1);
        EXPECT_EQ(Lil_GetField(l, LF_LoadByteSize), c.size);
        EXPECT_EQ(disp, c.disp);
        EXPECT_EQ(source_kind(stmts[1]), IL_BITFIELD_GET);
        return;
    }
    EXPECT_EQ(Lil_GetField(l, LF_IsSignExtended), 0);
    EXPECT_EQ(Lil_GetField(l, LF_LoadIsDisp12), 1);
    EXPECT_EQ(Lil_GetField(l, LF_LoadByteSize), c.new_size);
    EXPECT_EQ(disp, c.new_disp);
    // The new load already clears the upper bits, so what was an extension only has to move the
    // value.
    EXPECT_EQ(source_kind(stmts[1]), IL_INT_COPY);
    if (c.len_b) {
        // With two uses both must become copies, since both read the one load that was changed.
        EXPECT_EQ(source_kind(stmts[3]), IL_INT_COPY);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeExtu, ::testing::ValuesIn(extu_cases),
                         [](const ::testing::TestParamInfo<ExtuCase>& i) {
                             std::string n;
                             // googletest allows only letters, digits and underscores here, so
                             // other characters become underscores, and two names must still
                             // differ after that. The cast keeps isalnum defined where char is
                             // signed.
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

} // namespace
