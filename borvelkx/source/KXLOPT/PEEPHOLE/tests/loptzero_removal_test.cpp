/* Zero-extension removal after allocation on allocated LIL built by hand:
 * which extensions the pass makes copies, under which options. */
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

// A case builds a short block, names the options it needs and says which statement is the
// extension. The test places the block, switches the options on, runs ZeroExtendRemoval and reads
// the operation left in that statement: IL_INT_COPY if the extension went, IL_BITFIELD_GET if it
// stayed. A case expects a copy only if the readers of the value, or the way it was made, let the
// upper bits be ignored.
struct RemovalCase {
    const char* name;
    /* the block's statements; the first is the extension asked about, or
     * the second when the first defines its operand */
    std::vector<ILNode*> (*build)(ExtensionLil&);
    // Addresses of the option variables, so that a case can name any number of them; the test sets
    // each to 1.
    std::vector<int32_t*> options; /* switched on besides the pass's own */
    bool copied;
    // Must be 1 where the first statement defines the extension's operand, or the test would look
    // at that definition.
    size_t ext = 0;
};

using X = ExtensionLil;

// The last two numbers of zext are position and length from the top bit. 16 and 16 end at bit 31,
// the low halfword; 16 and 8 end at bit 23, so a copy would leave other bits in the low byte.
const RemovalCase removal_cases[] = {
    {"a byte stored as a byte", [](X& f) { return std::vector<ILNode*>{X::zext(R2, R1), f.store(R5, 1, R2)}; }, {},
     true},
    {"a byte stored as a halfword", [](X& f) { return std::vector<ILNode*>{X::zext(R2, R1), f.store(R5, 2, R2)}; },
     {}, false},
    {"a halfword stored as a halfword",
     [](X& f) { return std::vector<ILNode*>{X::zext(R2, R1, 16, 16), f.store(R5, 2, R2)}; }, {}, true},
    {"a field from the middle is no copy",
     [](X& f) { return std::vector<ILNode*>{X::zext(R2, R1, 16, 8), f.store(R5, 1, R2)}; }, {}, false},
    {"an addition before a byte store, without the option",
     [](X& f) {
         // The same code as the next case, with the option left off: the addition must then keep
         // the extension.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_INT_ADD, R3, X::use(R2), X::imm(1)), f.store(R5, 1, R3)};
     },
     {}, false},
    {"an addition before a byte store",
     [](X& f) {
         // A carry only moves upwards, so the sum's low byte depends on the low byte of R2 alone:
         // 0x1FF + 1 and 0xFF + 1 both end in 00.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_INT_ADD, R3, X::use(R2), X::imm(1)), f.store(R5, 1, R3)};
     },
     {&opt_lopt_delete_zero_extend_over_int_add}, true},
    {"an addition before a halfword store",
     [](X& f) {
         // Here bits 8 to 15 are stored too: from R1 = 0x1FF the unextended sum is 0x200, the
         // extended one 0x100.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_INT_ADD, R3, X::use(R2), X::imm(1)), f.store(R5, 2, R3)};
     },
     {&opt_lopt_delete_zero_extend_over_int_add}, false},
    {"the minuend of a subtraction",
     [](X& f) {
         // No option is listed here, unlike for the addition: the subtraction is expected to pass
         // the byte's demand on to its first operand without one.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_INT_SUB, R3, X::use(R2), X::use(R4)), f.store(R5, 1, R3)};
     },
     {}, true},
    {"the subtrahend of a subtraction",
     [](X& f) {
         // The same subtraction with R2 as the second operand; there the extension is expected to
         // stay.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_INT_SUB, R3, X::use(R4), X::use(R2)), f.store(R5, 1, R3)};
     },
     {}, false},
    {"a halfword of a loaded 1000", [](X& f) {
         // 1000 lies below 32768, so the halfword extension gives back the same value, and even a
         // word store cannot tell the difference. The extension is statement 1.
         return std::vector<ILNode*>{X::load_const(R1, X::imm(1000)), X::zext(R3, R1, 16, 16), f.store(R5, 4, R3)};
     },
     {}, true, 1},
    {"a halfword of a loaded 40000", [](X& f) {
         // Read as a signed halfword, 40000 is -25536, whose upper 16 bits are ones; the extension
         // is expected to stay.
         return std::vector<ILNode*>{X::load_const(R1, X::imm(40000)), X::zext(R3, R1, 16, 16), f.store(R5, 4, R3)};
     },
     {}, false, 1},
    {"a byte of a value masked by 127", [](X& f) {
         // The mask leaves values from 0 to 127, so bits above the byte are already zero and the
         // width of the store does not matter.
         return std::vector<ILNode*>{X::op(IL_AND, R1, X::use(R4), X::imm(127)), X::zext(R3, R1), f.store(R5, 4, R3)};
     },
     {}, true, 1},
    {"a byte shifted left by 24", [](X&) {
         // Of 32 bits, 32 - 24 = 8 survive the shift, just the extended byte.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_LEFT_SHIFT, R0, X::use(R2), X::imm(24))};
     },
     {&opt_lopt_delete_zero_extend_over_left_shift, &opt_lopt_delete_zero_extend_before_left_shift}, true},
    {"a byte shifted left by 8", [](X&) {
         // Here 32 - 8 = 24 bits survive, so bits 8 to 23 of R1 would show up in the result.
         return std::vector<ILNode*>{X::zext(R2, R1), X::op(IL_LEFT_SHIFT, R0, X::use(R2), X::imm(8))};
     },
     {&opt_lopt_delete_zero_extend_over_left_shift, &opt_lopt_delete_zero_extend_before_left_shift}, false},
    {"a byte of a full word compared with 5", [](X& f) {
         // R1 comes from outside the block with unknown upper bits. With R1 = 0x105 the extended
         // value equals 5 and the full word does not, so the option alone is not enough.
         return std::vector<ILNode*>{X::zext(R2, R1), X::compare(2, X::use(R2), X::imm(5)), f.store(R5, 1, R1)};
     },
     {&opt_lopt_delete_zero_extend_with_int_comp_eq}, false},
    {"a byte of a full word tested against itself", [](X& f) {
         // With R1 = 0x100 the byte is zero but the word is not, so the test's outcome would
         // change.
         return std::vector<ILNode*>{X::zext(R2, R1), X::compare(8, X::use(R2), X::use(R2)), f.store(R5, 1, R1)};
     },
     {&opt_lopt_delete_zero_extend_of_tst_zero_test}, false},
};

struct Removal : ExtensionLil, ::testing::WithParamInterface<RemovalCase> {};

TEST_P(Removal, TheExtensionBecomesACopyOnlyWhereItsUpperBitsDoNotMatter)
{
    const RemovalCase& c = GetParam();
    std::vector<ILNode*> stmts = c.build(*this);
    ILNode* e = stmts[c.ext];
    run(stmts);
    OptionSetting pass(&opt_lopt_zero_extend_removal_after_gra, 1);
    // Held by pointer in a vector, so that the settings made in the loop outlive it and are still
    // there when the pass runs.
    std::vector<std::unique_ptr<OptionSetting>> on;
    for (int32_t* o : c.options)
        on.push_back(std::make_unique<OptionSetting>(o, 1));
    ZeroExtendRemoval();
    EXPECT_EQ(source_kind(e), c.copied ? IL_INT_COPY : IL_BITFIELD_GET);
}

INSTANTIATE_TEST_SUITE_P(Cases, Removal, ::testing::ValuesIn(removal_cases),
                         [](const ::testing::TestParamInfo<RemovalCase>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

} // namespace

namespace {

// The message goes with the outcome: both checks in the fixture use the same flag, so a message
// for an extension that stays fails just as a missing one does.
struct ArgumentMessage : ExtensionLil {
    /* R2 := zext(R1), read by an argument register of a byte (and, with
     * also_stored, by a word store); whether the extension goes and the
     * message "#06.64" (ID 03) is written */
    void check(bool also_stored, bool goes)
    {
        OptionSetting pass(&opt_lopt_zero_extend_removal_after_gra, 1);
        OptionSetting parameter(&opt_lopt_delete_zero_extend_for_parameter, 1);
        OptionSetting message(&opt_back_logical_message, 1);
        ILNode* e = zext(R2, R1);
        ILNode* arg = unary(IL_ARG_REG, use(R2));
        // The parameter is one byte, the width of the extended field, so this use alone lets the
        // extension go.
        IL_SetWord32(arg, LIL_WORD_ARG_REG_ATTR, ATTR_UNSIGNED_INT_1);
        std::vector<ILNode*> stmts = {e, assign(def(R4), typed(unary(IL_INT_COPY, arg)))};
        // The word store reads all 32 bits, and one such use is enough to keep the extension for
        // both.
        if (also_stored)
            stmts.push_back(store(R5, 4, R2));
        run(stmts);
        ::testing::internal::CaptureStdout();
        // The capture spans the pass alone, so text written while the block was built cannot be
        // taken for its message.
        ZeroExtendRemoval();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(source_kind(e), goes ? IL_INT_COPY : IL_BITFIELD_GET);
        EXPECT_EQ(out.find("06.64") != std::string::npos, goes) << out;
    }
};

TEST_F(ArgumentMessage, IsWrittenForAnExtensionThatGoes) { check(false, true); }

TEST_F(ArgumentMessage, IsNotWrittenWhenAnotherUseKeepsTheExtension) { check(true, false); }

} // namespace
