/* Constant-load expansion on allocated LIL built by hand: R4 is loaded
 * with a constant and then stored by a 1- or 2-byte store or added into R0.
 * Each case gives the model, the mode and the statements that stand for the
 * load afterwards (a sequence runs in order; "=" holds the constant's
 * value). */
#include <ostream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptconst.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

using V = std::vector<std::string>;

// Says how many low bits of R4 are read afterwards: 8 for STORE1, 16 for STORE2, all 32 for ADD.
// Bits above that may differ from the constant.
enum Use { ADD, STORE1, STORE2 };
enum Model { KXB, KXM };

// Fields are filled by position, so a row that stops early means an add, no inline mode, KXB, no
// division, answer 0 and no message.
struct ExpandCase {
    const char* name;
    int32_t value;
    V after;                 /* the statements that define R4 */
    Use use = ADD;
    bool rich = false;       /* inline mode */
    Model model = KXB;
    bool divide = false;     /* lopt,divide_movi20_or_movi20s_into_two_commands */
    // Not a sign of whether the load was split: 300 becomes two statements with answer 0, while 18
    // << 16 becomes two with answer 1.
    int32_t result = 0;      /* expandLoadConst's answer */
    bool message = false;    /* "06.21" written */
};
// The instantiation gives no name generator, so this is what puts the case's name in a failure;
// googletest finds it by the argument's namespace, where it must stay.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

std::string leaf(const ILNode* n)
{
    switch (IL_Kind(n)) {
    // The stored number is one above the printed one: r4 is held as 5.
    case IL_OPT_REG: return "r" + std::to_string(Lil_OptRegNo(n) - 1);
    case IL_IMMEDIATE: return "#" + std::to_string((int32_t)Lil_ImmediateValue(n));
    case IL_LIL_CONST: {
        const std::string mark = Lil_GetField(n, LF_LilConstAddressPart) == 1 ? "up20" : "";
        return mark + "#" + std::to_string((int32_t)Csym_Low(IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM)));
    }
    default: return "?";
    }
}

std::string source(const ILNode* s)
{
    switch (IL_Kind(s)) {
    case IL_LOAD_CONSTANT: return leaf(IL_Op(s, 1));
    case IL_LEFT_SHIFT: return "shl(" + leaf(IL_Op(s, 1)) + "," + leaf(IL_Op(s, 2)) + ")";
    case IL_INT_ADD: return "add(" + leaf(IL_Op(s, 1)) + "," + leaf(IL_Op(s, 2)) + ")";
    case IL_NOT: return "not(" + leaf(IL_Op(s, 1)) + ")";
    case IL_BITFIELD_GET:
        // Position counts from the top bit, so bits24_8 is the lowest byte and bits16_16 the
        // lowest halfword.
        return "bits" + std::to_string(Lil_GetField(s, LF_BitfieldGetBitPosition)) + "_" +
               std::to_string(Lil_GetField(s, LF_BitfieldGetBitLength)) + "(" + leaf(IL_Op(s, 1)) + ")";
    default: return "op";
    }
}

/* What a sequence computes, by the rules of the target. */
int32_t evaluate(const std::vector<ILNode*>& defs)
{
    // Unsigned, so that shifts and sums wrap at 32 bits: -128 << 8 gives 0xFFFF8000, and NOT of
    // that 0x7FFF.
    uint32_t x = 0;
    // Each step works on the running value without looking at its source register; the text
    // compare in the test covers that.
    for (const ILNode* s : defs) {
        const ILNode* src = IL_Op(s, 2);
        auto k = [&](int i) { return (uint32_t)Lil_ImmediateValue(IL_Op(src, i)); };
        switch (IL_Kind(src)) {
        case IL_LOAD_CONSTANT:
            x = IL_Kind(IL_Op(src, 1)) == IL_IMMEDIATE ? k(1) : Csym_Low(IL_WordPtr<Csym>(IL_Op(src, 1), LIL_WORD_CONST_CSYM));
            break;
        case IL_LEFT_SHIFT: x <<= k(2); break;
        case IL_INT_ADD: x += k(2); break;
        case IL_NOT: x = ~x; break;
        // Keeps the low bits and ignores the position, which fits fields that end at the lowest
        // bit. -56 is 0xFFFFFFC8, and with length 8 it becomes 200. The length must stay below 32,
        // or the shift is undefined.
        case IL_BITFIELD_GET: x &= (1u << Lil_GetField(src, LF_BitfieldGetBitLength)) - 1; break;
        default: break;
        }
    }
    return (int32_t)x;
}

// Points the global KX_Cominf at a zeroed record for the length of a test, so that its speed field
// is 0 until a test sets it.
struct Expand : ExtensionLil, ::testing::WithParamInterface<ExpandCase> {
    COMINF record{};
    COMINF* saved_record = nullptr;
    void SetUp() override
    {
        ExtensionLil::SetUp();
        saved_record = KX_Cominf;
        KX_Cominf = &record;
    }
    void TearDown() override
    {
        // The record dies with the fixture, so the global must stop pointing at it.
        KX_Cominf = saved_record;
        ExtensionLil::TearDown();
    }
    static ILNode* literal(int32_t v, int32_t attr = ATTR_SIGNED_INT_4)
    {
        ILNode* c = IL_NewNode(IL_LIL_CONST);
        lilSetNodeAttr(c, attr);
        // The constant is looked up as two words; the upper one extends the sign, so -300 has all
        // ones there and 0xC8 has zero.
        IL_SetWordPtr(c, LIL_WORD_CONST_CSYM, Dict_LookupIntConst(attr, (uint32_t)v, v < 0 ? ~0u : 0u));
        return c;
    }
    /* the statements of block A that define R4, in order */
    std::vector<ILNode*> r4_defs()
    {
        std::vector<ILNode*> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_OPT_REG && Lil_OptRegNo(IL_Op(s, 1)) == R4)
                v.push_back(s);
        }
        return v;
    }
};

// A byte move covers -128 to 127. 200 loads as -56, and the upper bits are cleared only if the use
// reads them. 300 is 75 * 4. Inline splits round the high part so that the rest fits a signed
// byte: 0x12F0 is 19 * 256 - 16. 0x7F90 would need 128 * 256, beyond the byte move, so it is 127 *
// 256 + 127 + 17. On KXM the shifted 20-bit move takes a multiple of 256: 0x345680 is 0x345700 -
// 128.
const ExpandCase cases[] = {
    /* the general rules */
    {"a byte move is left alone", 100, {"r4=#100"}},
    {"200 stored by a byte store", 200, {"r4=#-56"}, STORE1, false, KXB, false, 1},
    {"200 stored by a halfword store", 200, {"r4=#-56", "r4=bits24_8(r4)"}, STORE2},
    {"200 added", 200, {"r4=#-56", "r4=bits24_8(r4)"}},
    {"300", 300, {"r4=#75", "r4=shl(r4,#2)"}},
    {"301", 301, {"r4=#301"}},
    {"301 inline", 301, {"r4=#1", "r4=shl(r4,#8)", "r4=add(r4,#45)"}, ADD, true},
    {"0x1200", 0x1200, {"r4=#18", "r4=shl(r4,#8)"}},
    {"0x1200 inline", 0x1200, {"r4=#18", "r4=shl(r4,#8)"}, ADD, true},
    {"0x1234", 0x1234, {"r4=#4660"}},
    {"0x1234 inline", 0x1234, {"r4=#18", "r4=shl(r4,#8)", "r4=add(r4,#52)"}, ADD, true},
    {"-300 inline", -300, {"r4=#-1", "r4=shl(r4,#8)", "r4=add(r4,#-44)"}, ADD, true},
    {"0x12F0 inline (remainder above 127)", 0x12F0, {"r4=#19", "r4=shl(r4,#8)", "r4=add(r4,#-16)"}, ADD, true},
    {"-0x12F0 inline (remainder below -128)", -0x12F0, {"r4=#-19", "r4=shl(r4,#8)", "r4=add(r4,#16)"}, ADD, true},
    {"0x7F90 inline", 0x7F90, {"r4=#127", "r4=shl(r4,#8)", "r4=add(r4,#127)", "r4=add(r4,#17)"}, ADD, true},
    {"0x7FFF inline", 0x7FFF, {"r4=#-128", "r4=shl(r4,#8)", "r4=not(r4)"}, ADD, true},
    {"0x7FFF", 0x7FFF, {"r4=#32767"}},
    {"0xFFF0 stored by a halfword store", 0xFFF0, {"r4=#-16"}, STORE2, false, KXB, false, 1},
    {"0xFFF0 stored by a byte store", 0xFFF0, {"r4=#-16", "r4=bits16_16(r4)"}, STORE1},
    {"0xFFF0 added", 0xFFF0, {"r4=#-16", "r4=bits16_16(r4)"}},
    /* the upper-half rules */
    {"18 << 16", 18 << 16, {"r4=#18", "r4=shl(r4,#16)"}, ADD, false, KXB, false, 1},
    {"0x00C80000", 0xC80000, {"r4=#-56", "r4=bits24_8(r4)", "r4=shl(r4,#16)"}, ADD, false, KXB, false, 1},
    {"0x80000000", INT32_MIN, {"r4=#-128", "r4=shl(r4,#8)", "r4=shl(r4,#16)"}, ADD, false, KXB, false, 1},
    {"300 << 16", 300 << 16, {"r4=#75", "r4=shl(r4,#2)", "r4=shl(r4,#16)"}, ADD, false, KXB, false, 1},
    {"-65536", -65536, {"r4=#-65536"}},
    {"-65536 inline", -65536, {"r4=#0", "r4=shl(r4,#8)", "r4=add(r4,#-1)", "r4=shl(r4,#16)"}, ADD, true, KXB,
     false, 1},
    {"0x7FFF0000 inline", 0x7FFF0000, {"r4=#-128", "r4=shl(r4,#8)", "r4=not(r4)", "r4=shl(r4,#16)"}, ADD, true,
     KXB, false, 1},
    {"0x12340000 inline", 0x12340000, {"r4=#18", "r4=shl(r4,#8)", "r4=add(r4,#52)", "r4=shl(r4,#16)"}, ADD, true,
     KXB, false, 1},
    {"0x12345678", 0x12345678, {"r4=#305419896"}, ADD, true},
    /* the KXM rules */
    {"KXM: 0x123456", 0x123456, {"r4=up20#1192960", "r4=add(r4,#86)"}, ADD, false, KXM, false, 1},
    {"KXM: 0x345680 (the low part -128)", 0x345680, {"r4=up20#3430144", "r4=add(r4,#-128)"}, ADD, false, KXM,
     false, 1},
    {"KXM: 0x345600 (no low part)", 0x345600, {"r4=up20#3429888"}, ADD, false, KXM, false, 1},
    {"KXM: -0x8000080, the lowest of the shifted move", -134217856, {"r4=up20#-134217728", "r4=add(r4,#-128)"},
     ADD, false, KXM, false, 1},
    {"KXM: 4660 << 16", 4660 << 16, {"r4=#4660", "r4=shl(r4,#16)"}, ADD, false, KXM, false, 1},
    {"KXM: 0x5000 is one 20-bit move", 0x5000, {"r4=#20480"}, ADD, false, KXM},
    {"KXM: 200 stored by a byte store", 200, {"r4=#-56"}, STORE1, false, KXM, false, 1},
    {"KXM: 200 added", 200, {"r4=#200"}, ADD, false, KXM},
    {"KXM: 0x12345678", 0x12345678, {"r4=#305419896"}, ADD, true, KXM},
    {"KXM divided: 0x5000", 0x5000, {"r4=#80", "r4=shl(r4,#8)"}, ADD, false, KXM, true, 0, true},
    {"KXM divided: 200 added", 200, {"r4=#-56", "r4=bits24_8(r4)"}, ADD, false, KXM, true, 0, true},
    {"KXM divided: 200 stored is one move", 200, {"r4=#-56"}, STORE1, false, KXM, true, 1},
    {"KXM divided: 18 << 16", 18 << 16, {"r4=#18", "r4=shl(r4,#16)"}, ADD, false, KXM, true, 1, true},
    {"KXM divided: 0x1234 not divided", 0x1234, {"r4=#4660"}, ADD, false, KXM, true},
};

TEST_P(Expand, TheLoadBecomesItsSequence)
{
    const ExpandCase& c = GetParam();
    OptionSetting message(&opt_back_logical_message, 1);
    OptionSetting level(&opt_back_logical_message_level, 1);
    OptionSetting cpu(&opt_back_kx_cpu, c.model == KXM ? 14 : 0);
    OptionSetting divide(&opt_lopt_divide_movi20_or_movi20s_into_two_commands, c.divide ? 1 : 0);
    OptionSetting mode(&opt_lopt_const_load_option, c.rich ? 1 : 0);
    ILNode* s = load_const(R4, literal(c.value));
    // The use has to be in the block before the expansion, because the choice of sequence depends
    // on what reads R4.
    ILNode* u = c.use == ADD ? op(IL_INT_ADD, R0, use(R4), use(R1)) : store(R5, c.use == STORE1 ? 1 : 2, R4);
    run({s, u});
    LoptScanRegLeaves();
    // The message goes to standard output, so capture surrounds the call alone and ends before an
    // assertion can print.
    testing::internal::CaptureStdout();
    const int32_t result = expandLoadConst(s, block('A'));
    const std::string out = testing::internal::GetCapturedStdout();
    // The expansion can add definitions of R4; without this the chain asked for at the end would
    // not be up to date.
    Reanalyze_Registered_Objects();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.find("#06.21") != std::string::npos, c.message) << out;
    if (c.message) {
        EXPECT_NE(out.find("MOVI20を2命令展開"), std::string::npos) << out;
    }
    V got;
    const std::vector<ILNode*> defs = r4_defs();
    for (const ILNode* d : defs)
        got.push_back("r4=" + source(IL_Op(d, 2)));
    EXPECT_EQ(got, c.after);
    const int32_t width = c.use == STORE1 ? 8 : c.use == STORE2 ? 16 : 32;
    // Shifting by 32 is undefined, hence the separate full mask. A byte store of 200 compares 0xC8
    // with 0xC8 although the register holds -56.
    const uint32_t mask = width == 32 ? ~0u : (1u << width) - 1;
    EXPECT_EQ((uint32_t)evaluate(defs) & mask, (uint32_t)c.value & mask);
    /* the use reads the last step's value */
    ILNode* read = c.use == ADD ? IL_Op(IL_Op(u, 2), 1) : IL_Op(u, 2);
    ILNode* reaching = nullptr;
    ASSERT_TRUE(Get_Flow_Dep_Chain(read, &reaching));
    // The chain gives the defining leaf; its parent is the assignment, which must be the last of
    // the sequence.
    EXPECT_EQ(IL_Parent(reaching), defs.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, Expand, ::testing::ValuesIn(cases));

/* Inline mode also follows from a compilation for speed. */
TEST_F(Expand, ACompilationForSpeedIsInlineMode)
{
    // Switched off here so that the speed field alone accounts for inline mode.
    OptionSetting mode(&opt_lopt_const_load_option, 0);
    record.speed = 1;
    ILNode* s = load_const(R4, literal(0x1234));
    run({s, op(IL_INT_ADD, R0, use(R4), use(R1))});
    LoptScanRegLeaves();
    expandLoadConst(s, block('A'));
    // Three steps, 18, a shift by 8 and an add of 52; outside inline mode 0x1234 stays one load.
    EXPECT_EQ(r4_defs().size(), 3u);
}

/* Address constants, frame offsets and operands of a narrow type keep their
 * own form; a symbol's address is never split. */
TEST_F(Expand, MarkedOperandsAreLeftAlone)
{
    // A plain 300 would become 75 shifted by 2, so an untouched load shows that the mark was
    // heeded.
    ILNode* sp = imm(300);
    Lil_SetField(sp, LF_ImmediateIsOffsetFromSP, 1);
    ILNode* gbr = literal(300);
    Lil_SetField(gbr, LF_LilConstIsOffsetFromGBR, 1);
    ILNode* address = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(address, ATTR_POINTER);
    IL_SetWordPtr(address, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(symbol('M'), 300));
    std::vector<ILNode*> code, loads;
    for (ILNode* k : {sp, gbr, address}) {
        loads.push_back(load_const(R4, k));
        code.push_back(loads.back());
        code.push_back(op(IL_INT_ADD, R0, use(R4), use(R1)));
    }
    run(code);
    LoptScanRegLeaves();
    for (ILNode* s : loads) {
        ILNode* k = IL_Op(IL_Op(s, 2), 1);
        EXPECT_EQ(expandLoadConst(s, block('A')), 0);
        EXPECT_EQ(IL_Op(IL_Op(s, 2), 1), k);
    }
    EXPECT_EQ(r4_defs(), loads);
}

TEST_F(Expand, LilConstValuesFollowTheirType)
{
    // The same stored bits read differently by type: 0xC8 is -56 as a signed byte and 200 as an
    // unsigned one.
    const struct {
        int32_t attr;
        int32_t stored;
        int32_t value;
    } rows[] = {
        {ATTR_SIGNED_INT_1, 0xC8, -56},      {ATTR_UNSIGNED_INT_1, 0xC8, 200},
        {ATTR_SIGNED_INT_2, 0xFFF0, -16},    {ATTR_UNSIGNED_INT_2, 0xFFF0, 65520},
        {ATTR_SIGNED_INT_4, -300, -300},     {ATTR_UNSIGNED_INT_4, INT32_MIN, INT32_MIN},
    };
    for (const auto& r : rows)
        EXPECT_EQ(getLilConstValue(literal(r.stored, r.attr)), r.value) << r.attr;
    int32_t high = 0, low = 0;
    // The low part is signed, so the high part may round up: 0x123456 splits into 0x123400 and 86,
    // 0x12345680 into 0x12345700 and -128. The last value, 0x7FFFF7F, takes the low part to its
    // upper end, 127.
    for (const int32_t v : {0x123456, 0x12345680, -134217856, 134217599}) {
        splitUp20Low8(v, &high, &low);
        EXPECT_EQ(high & 0xFF, 0) << v;
        EXPECT_GE(low, -128) << v;
        EXPECT_LE(low, 127) << v;
        EXPECT_EQ(high + low, v) << v;
    }
}

/* The texts of the Japanese errors go out in the message encoding: the
 * status tells them. */
TEST_F(Expand, BadInputIsAnInternalError)
{
    ILNode* s = load_const(R4, IL_NewNode(IL_LIL_ID));
    run({s, op(IL_INT_ADD, R0, use(R4), use(R1))});
    LoptScanRegLeaves();
    // The statement runs in a child process, so its exit leaves this test and the LIL here as they
    // were. An empty pattern matches whatever is written, leaving status 11 as the check.
    EXPECT_EXIT(expandLoadConst(nullptr, block('A')), ::testing::ExitedWithCode(11), "assign is null");
    EXPECT_EXIT(expandLoadConst(s, nullptr), ::testing::ExitedWithCode(11), "bblock is null");
    EXPECT_EXIT(expandLoadConst(s, block('A')), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(getLilConstValue(nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(getLilConstValue(imm(1)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(getLilConstValue(literal(1, ATTR_SIGNED_INT_8)), ::testing::ExitedWithCode(11), "");
}

} // namespace
