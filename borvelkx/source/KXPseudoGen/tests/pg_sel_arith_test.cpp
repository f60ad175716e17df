/* The selectors of shifts, multiplies, extensions, special-register copies and
 * floating-point arithmetic, conversions and copies. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

// Supplies the rows that ShiftsMultipliesExtensionsAndSpecialCopies runs. A row gives a name, a
// model, a condition such as ANY or EXTENDED, a lambda that builds one assignment and passes it to
// RunAssign, and the text of the records expected from it. Sources are printed before the
// destination, so R3 = extend(R2) reads KXEXTSB R2,R3, and two records are separated by a
// semicolon. The same node kind often appears in several rows that differ in one operand, size or
// flag, which shows what steers the choice.
std::span<const Case> ArithmeticCases()
{
    using S = SelectorTest;
    // The array has to be static because the returned span only points at it; an automatic array
    // would be gone when the caller starts its loop. The nodes are built inside the lambdas, so
    // filling the table creates no IL, and each case builds its own when it is run.
    static const Case cases[] = {
        {"shll", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)}), [](ILNode* n) {
                                 // This flag alone separates the row from the next one: the same
                                 // shift by 1 without it must give KXSHAL.
                                 Lil_SetField(n, LF_LeftShiftIsLogical, 1);
                             })); },
         "KXSHLL R3"},
        {"shal", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)})); }, "KXSHAL R3"},
        {"shll2", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(2)})); },
         "KXSHLL2 R3"},
        {"shll8", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(8)})); },
         "KXSHLL8 R3"},
        {"shll16", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(16)})); },
         "KXSHLL16 R3"},
        {"shad", "KXD", DYNAMIC_SHIFT, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::R(5)})); },
         "KXSHAD R5,R3"},
        {"shar", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(1)})); },
         "KXSHAR R3"},
        {"shlr", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(1)}), [](ILNode* n) {
                                 // For a right shift by 1 the flag decides what enters at the top.
                                 // With 0x80000000 in R3 a logical shift gives 0x40000000, while
                                 // the arithmetic KXSHAR of the row above keeps the sign and gives
                                 // 0xC0000000.
                                 Lil_SetField(n, LF_RightShiftIsLogical, 1);
                             })); },
         "KXSHLR R3"},
        {"an arithmetic shift right by 2", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(2)})); }, "KXSHLR2 R3"},
        {"rotl", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3)})); }, "KXROTL R3"},
        {"rotcl", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3), nullptr, S::T()})); },
         "KXROTCL R3"},
        {"rotcr", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_RIGHT_ROTATE, {S::R(3), nullptr, S::T()})); },
         "KXROTCR R3"},

        {"muls.w", "KXA", ANY, [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 2)); },
         "KXMULSW R2,R3"},
        {"mulu.w", "KXA", ANY,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 2, false)); }, "KXMULUW R2,R3"},
        {"mul.l", "KXB", NOT_FIRST, [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); },
         "KXMUL R2,R3"},
        {"dmuls.l", "KXB", NOT_FIRST,
         [](S&) {
             // The MACH and MACL pair as destination is what asks for the 64-bit product; the same
             // multiply into MACL alone is the KXMUL row above. The high half comes first in the
             // pair.
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}));
         },
         "KXDMULS R2,R3"},
        {"dmulu.l", "KXB", NOT_FIRST,
         [](S&) {
             // The final false makes the multiply unsigned, as in the mulu.w row, and the size
             // must be written out because it precedes that argument. The sign matters for the
             // high half only: 0xffffffff times 2 leaves 0xfffffffe in MACL both ways, but MACH is
             // 1 unsigned and 0xffffffff signed.
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 4, false));
         },
         "KXDMULU R2,R3"},
        {"mulr", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_INT_MPY, {S::R(3), S::R(0)}), [](ILNode* n) {
                                 // The mark lets the product go straight to R3 without passing
                                 // through MACL. It is not enough by itself: the second factor
                                 // must be R0, and RejectedArithmetic runs the same marked node
                                 // with R1 and expects a refusal.
                                 Lil_SetField(n, LF_IntMpyTargetIsReg, 1);
                             })); },
         "KXMULR R0,R3"},
        /* without the mark of a register target (block-local allocation) the
         * product is read back from MACL */
        {"mul.l into a register", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_MPY, {S::R(3), S::R(1)})); }, "KXMUL R3,R1; KXSTSMACL MACL,R3"},
        {"divs", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_DIV, {S::R(3), S::R(0)})); },
         "KXDIVS R0,R3"},
        {"divu", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_INT_DIV, {S::R(3), S::R(0)}), [](ILNode* n) {
                                 // Makes the divide unsigned; without the flag the row above
                                 // expects KXDIVS. For 0xfffffffa divided by 2 the unsigned
                                 // quotient is 0x7ffffffd, the signed one is -3.
                                 Lil_SetField(n, LF_IntDivIsLogical, 1);
                             })); },
         "KXDIVU R0,R3"},
        {"mac.w", "KXA", ANY,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_LIL_MAC, {S::list(IL_PAIR, {S::reg(LIL_MACL), S::R(4), S::R(5)})}, 2)); },
         "KXMACW R4,R5"},
        {"mac.l", "KXB", NOT_FIRST,
         [](S&) { RunAssign(S::reg(LIL_MACL), S::Op(IL_LIL_MAC, {S::list(IL_PAIR, {S::reg(LIL_MACL), S::R(4), S::R(5)})})); },
         "KXMACL R4,R5"},

        {"exts.b", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                                 // The width of the source, in bytes, picks the instruction. A low
                                 // byte of 0x80 in R2 becomes 0xffffff80 in R3.
                                 Lil_SetField(n, LF_SourceByteSize, 1);
                             })); },
         "KXEXTSB R2,R3"},
        {"exts.w", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                                 Lil_SetField(n, LF_SourceByteSize, 2);
                             })); },
         "KXEXTSW R2,R3"},
        {"extu.w", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                 // The unsigned extension is expressed as a bit-field read, so its
                                 // width is counted in bits, not in bytes as for IL_SIGN_EXTEND.
                                 // With 0x12348001 in R2 this row gives 0x00008001, where the
                                 // signed word extension gives 0xffff8001.
                                 Lil_SetField(n, LF_BitfieldGetBitLength, 16);
                             })); },
         "KXEXTUW R2,R3"},
        {"extu.b", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                 Lil_SetField(n, LF_BitfieldGetBitLength, 8);
                             })); },
         "KXEXTUB R2,R3"},
        {"swap.b", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_SWAP, {S::R(2)}, 2, false)); }, "KXSWAPB R2,R3"},
        {"swap.w", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_SWAP, {S::R(2)}, 4)); }, "KXSWAPW R2,R3"},
        {"xtrct", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_XTRCT, {S::R(3), S::R(2)})); }, "KXXTRCT R2,R3"},
        {"clipu.b", "KXM", EXTENDED,
         [](S&) {
             // A clip is given the pair of R3 and T as its destination, although the expected text
             // names R3 alone.
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 1);
                           // Selects the unsigned range. Clipped to an unsigned byte, 300 becomes
                           // 255; a signed byte would stop at 127.
                           Lil_SetField(n, LF_ClipIsLogical, 1);
                       }));
         },
         "KXCLIPUB R3"},
        {"clips.w", "KXM", EXTENDED,
         [](S&) {
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           // Size 2 with no logical flag means the signed 16-bit range, so 40000
                           // is clipped to 32767.
                           Lil_SetField(n, LF_ClipByteSize, 2);
                       }));
         },
         "KXCLIPSW R3"},

        {"sett", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }, "SETT"},
        {"clrt", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(0)})); }, "KXCLRT"},
        {"sets", "KXD", S_BIT, [](S&) { RunAssign(S::reg(LIL_S), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }, "KXSETS"},
        {"movt", "KXB", ANY, [](S&) { RunAssign(S::R(4), S::Op(IL_SPECIAL_COPY, {S::T()})); }, "KXMOVT R4"},
        {"movt of SR part 0", "KXB", ANY, [](S&) { RunAssign(S::R(4), S::Op(IL_SPECIAL_COPY, {S::SrT()})); },
         "KXMOVT R4"},
        {"movrt", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(4), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                                 // The register receives the complement of T: 0 when T is 1, and 1
                                 // when T is 0. With R4 alone as destination this needs an
                                 // extended model; RejectedArithmetic expects the same node to be
                                 // refused on KXB.
                                 Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                             })); },
         "KXMOVRT R4"},
        {"T by subtraction", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(4), S::T()), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                                 // Naming T in the destination as well allows the subtraction on
                                 // KXB, since that instruction also writes T. It computes R4 - R4
                                 // - T, so the old value of R4 does not matter: T = 1 gives
                                 // 0xffffffff with a borrow that leaves T at 1, and T = 0 gives 0
                                 // and leaves T at 0.
                                 Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                             })); },
         "KXSUBC R4,R4"},
        {"sts macl", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_MACL)})); },
         "KXSTSMACL MACL,R1"},
        {"lds pr", "KXB", ANY, [](S&) { RunAssign(S::reg(LIL_PR), S::Op(IL_SPECIAL_COPY, {S::R(1)})); },
         "KXLDSPR R1,PR"},
        {"fsts", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(3), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_FPUL)})); },
         "KXFSTS FPUL,FR3"},
        {"flds", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::reg(LIL_FPUL), S::Op(IL_SPECIAL_COPY, {S::FR(3)})); },
         "KXFLDS FR3,FPUL"},
        {"stc tbr", "KXM", EXTENDED, [](S&) { RunAssign(S::R(2), S::Op(IL_SPECIAL_COPY, {S::reg(LIL_TBR)})); },
         "KXSTCTBR TBR,R2"},
    };
    return cases;
}

// Holds the floating-point rows, in the same shape as ArithmeticCases. The last argument of FOp is
// true for a double operation and false for a single one. The first argument of Convert is the
// format number that picks the conversion: 1 and 3 turn the integer in FPUL into a float, 4 and 7
// truncate into FPUL, and 5 widens a single to a double.
std::span<const Case> FloatCases()
{
    using S = SelectorTest;
    // Some operands are fixed by the instruction. KXFIPR FV4,FV0 leaves its sum in the last
    // register of FV0, which spans FR0 to FR3, so the destination is FR3. KXFMAC takes FR0 as one
    // factor and adds into its last operand. A double copy is expected as two single moves because
    // DR2 is FR2 with FR3 and DR6 is FR6 with FR7.
    static const Case cases[] = {
        {"fadd single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_ADD, {S::FR(4), S::FR(5)}, false)); }, "KXFADDS FR5,FR4"},
        {"fadd single in double mode", "KXE", FPU_DOUBLE,
         [](S&) {
             // This is a global option, not a property of the node, so it has to be set before
             // RunAssign selects the instruction.
             opt_pseudo_no_single_precision_arithmetic = 1;
             // The node is marked single but its operands are DR registers; under the option it
             // must come out as KXFADD and not as KXFADDS.
             RunAssign(S::DR(4), S::FOp(IL_FLOAT_ADD, {S::DR(4), S::DR(6)}, false));
         },
         "KXFADD DR6,DR4"},
        {"fadd double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_ADD, {S::DR(2), S::DR(4)}, true)); }, "KXFADD DR4,DR2"},
        {"fsub single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_SUB, {S::FR(4), S::FR(5)}, false)); }, "KXFSUBS FR5,FR4"},
        {"fdiv double", "KXMFPU", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_DIV, {S::DR(2), S::DR(4)}, true)); }, "KXFDIV DR4,DR2"},
        {"fmul single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_MPY, {S::FR(4), S::FR(5)}, false)); }, "KXFMULS FR5,FR4"},
        {"fipr", "KXE", VECTOR_UNIT,
         [](S&) { RunAssign(S::FR(3), S::FOp(IL_FLOAT_MPY, {Vector(0), Vector(4)}, false)); }, "KXFIPR FV4,FV0"},
        {"ftrv", "KXG", VECTOR_UNIT,
         [](S&) { RunAssign(Vector(4), S::FOp(IL_FLOAT_MPY, {Vector(4), S::reg(LIL_XMTRX)}, false)); },
         "KXFTRV XMTRX,FV4"},
        {"fneg double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), S::FOp(IL_FLOAT_NEG, {S::DR(2)}, true)); }, "KXFNEG DR2"},
        {"fabs single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(2), S::FOp(IL_FLOAT_ABS, {S::FR(2)}, false)); }, "KXFABSS FR2"},
        {"fsqrt single", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_SQRT, {S::FR(5)}, false)); }, "KXFSQRTS FR5"},
        {"fsrra", "KXG", NEWEST_UNIT,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_RECIPROCAL, {S::FR(5)}, false)); }, "KXFSRRA FR5"},
        {"fmac", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(6), S::FOp(IL_FLOAT_MPY_ADDSUB, {S::FR(0), S::FR(5), S::FR(6)}, false)); },
         "KXFMAC FR0,FR5,FR6"},
        {"float to double", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::DR(2), Convert(1, S::reg(LIL_FPUL), true)); },
         "KXFLOAT FPUL,DR2"},
        {"float to single", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(4), Convert(3, S::reg(LIL_FPUL), false)); },
         "KXFLOATS FPUL,FR4"},
        {"ftrc single", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::reg(LIL_FPUL), Convert(4, S::FR(5), false)); },
         "KXFTRCS FR5,FPUL"},
        {"ftrc double, format 7", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::reg(LIL_FPUL), Convert(7, S::DR(2), false)); }, "KXFTRC DR2,FPUL"},
        {"fcnvsd", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::DR(2), Convert(5, S::reg(LIL_FPUL), true)); },
         "KXFCNVSD FPUL,DR2"},
        {"copy of a double", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(6), S::FOp(IL_FLOAT_COPY, {S::DR(2)}, true)); }, "KXFMOVS FR2,FR6; KXFMOVS FR3,FR7"},
        {"copy of a single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(5), S::FOp(IL_FLOAT_COPY, {S::FR(3)}, false)); }, "KXFMOVS FR3,FR5"},
        {"copy of a single onto itself", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(3), S::FOp(IL_FLOAT_COPY, {S::FR(3)}, false)); }, ""},
    };
    return cases;
}

namespace {

// A further accepted form needs only a new row in ArithmeticCases; the loop picks it up.
TEST_F(SelectorTest, ShiftsMultipliesExtensionsAndSpecialCopies)
{
    for (const Case& c : ArithmeticCases())
        ExpectCase(*this, c);
}

// Checks the limits of the arithmetic selectors. The generator does not repair an unsuitable
// operand but ends the process, so each row has to run as a death test; a row that returned
// normally would fail.
TEST_F(SelectorTest, RejectedArithmetic)
{
    using S = SelectorTest;
    struct Bad {
        // The model comes before the name here, the reverse of a Case row. Both are C strings, so
        // the compiler does not notice a swap.
        const char* model;
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; they reach the node
        // builders through the static members of S.
        void (*run)();
    };
    // Several rows change one thing in an accepted case: a shift count of 3 where 1, 2, 8 and 16
    // are taken, the MACH and MACL pair on KXA where KXB has it, or a divide on KXB where KXM has
    // it. Others break the rule that a shift works in place, with the same register as source and
    // target.
    const Bad bad[] = {
        {"KXB", "shift left by 3", [] { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(3)})); }},
        {"KXB", "shift right by a register", [] { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::R(4)})); }},
        {"KXB", "shift right by 4", [] { RunAssign(S::R(3), S::Op(IL_RIGHT_SHIFT, {S::R(3), S::Imm(4)})); }},
        {"KXB", "shift left by a register without dynamic shifts",
         [] { RunAssign(S::R(3), S::Op(IL_LEFT_SHIFT, {S::R(3), S::R(4)})); }},
        {"KXB", "shift into another register", [] { RunAssign(S::R(4), S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)})); }},
        {"KXB", "rotate through a register not T",
         [] { RunAssign(S::R(3), S::Op(IL_LEFT_ROTATE, {S::R(3), nullptr, S::R(1)})); }},
        {"KXA", "64-bit multiply on the first model",
         [] { RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); }},
        {"KXA", "32-bit multiply on the first model",
         [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::R(3)})); }},
        {"KXB", "multiply of MACL", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::reg(LIL_MACL), S::R(3)})); }},
        {"KXB", "multiply of an immediate", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_INT_MPY, {S::R(2), S::Imm(3)})); }},
        {"KXM", "mulr without R0",
         [] { RunAssign(S::R(3), Flagged(S::Op(IL_INT_MPY, {S::R(3), S::R(1)}), [](ILNode* n) {
                             // Unmarked, these same operands are accepted on KXM and read back
                             // from MACL, so it is the mark together with R1 that must be refused.
                             Lil_SetField(n, LF_IntMpyTargetIsReg, 1);
                         })); }},
        {"KXB", "divide without divide instructions", [] { RunAssign(S::R(3), S::Op(IL_INT_DIV, {S::R(3), S::R(0)})); }},
        {"KXB", "extension of 4 bytes",
         [] { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                             // Four bytes already fill the register; the accepted rows extend from
                             // 1 or 2 bytes.
                             Lil_SetField(n, LF_SourceByteSize, 4);
                         })); }},
        {"KXB", "a 12-bit field", [] { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                              // Only lengths of 8 and 16 have an accepted row; 12
                                              // lies between them and must not be rounded to
                                              // either.
                                              Lil_SetField(n, LF_BitfieldGetBitLength, 12);
                                          })); }},
        {"KXB", "a 64-bit field", [] { RunAssign(S::R(3), S::Op(IL_BITFIELD_GET, {S::R(2)})); }},
        {"KXB", "swap of a pointer",
         [] {
             ILNode* n = S::Op(IL_SWAP, {S::R(2)});
             // The header is read and or-ed so that whatever Op put there stays; the node differs
             // from an ordinary swap in bit 19 (0x80000) alone.
             IL_SetHeader(n, IL_Header(n) | (1u << 19));
             RunAssign(S::R(3), n);
         }},
        {"KXE", "saturation off the extended models",
         [] {
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           // Byte size 1 without the logical flag asks for the signed byte range.
                           // The accepted clip rows all run on KXM.
                           Lil_SetField(n, LF_ClipByteSize, 1);
                       }));
         }},
        {"KXB", "T set to 2", [] { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(2)})); }},
        {"KXB", "an immediate into MACL", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }},
        {"KXB", "copy of R2 into SSR", [] { RunAssign(S::reg(54), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "copy of R2 into A1", [] { RunAssign(S::reg(LIL_A0 + 1, 4), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "inverted T off the extended models",
         [] { RunAssign(S::R(4), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                             // The same inverted copy is accepted on KXB when T is part of the
                             // destination, as in the row "T by subtraction"; here R4 stands
                             // alone.
                             Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                         })); }},
    };
    for (const Bad& b : bad) {
        // The model must be set before the death test starts, because the child process runs the
        // row with the state it finds at that point.
        use(b.model);
        // The row runs in a child process, so nodes and records it makes before exiting do not
        // reach the next row. Exit code 11 is required, so a crash by signal does not count as a
        // rejection. The name is printed on failure, since all rows share this one statement.
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, FloatingPointArithmeticConversionsAndCopies)
{
    for (const Case& c : FloatCases())
        ExpectCase(*this, c);
    use("KXBF");
    // Joined() is compared as a whole below, so records left from the table's cases would break
    // the match.
    restart();
    // With this option on, a copy of a register onto itself must still be emitted as a move. It
    // has to be in force before RunAssign.
    opt_pseudo_support_nop = 1;
    RunAssign(FR(3), FOp(IL_FLOAT_COPY, {FR(3)}, false));
    EXPECT_EQ(Joined(), "KXFMOVS FR3,FR3");
}

TEST_F(SelectorTest, RejectedFloatingPoint)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // These rows cover fixed operands and missing units. An add works in place, the factor FR0 of
    // KXFMAC cannot be replaced by FR1, and an integer to be converted must be in FPUL, not in
    // FR4. Square root, KXFSRRA and KXFIPR are accepted on KXE, KXG and KXE in FloatCases and
    // refused here on KXBF, KXE and KXMFPU. The last row builds its node with Op instead of FOp
    // and gives it integer registers, so a float operation code alone must not be enough.
    const Bad bad[] = {
        {"KXBF", "fadd into another register", [] { RunAssign(S::FR(6), S::FOp(IL_FLOAT_ADD, {S::FR(4), S::FR(5)}, false)); }},
        {"KXBF", "fmac without FR0",
         [] { RunAssign(S::FR(6), S::FOp(IL_FLOAT_MPY_ADDSUB, {S::FR(1), S::FR(5), S::FR(6)}, false)); }},
        {"KXE", "an integer in FR4", [] { RunAssign(S::DR(2), Convert(1, S::FR(4), true)); }},
        {"KXE", "conversion format 8", [] { RunAssign(S::DR(2), Convert(8, S::reg(LIL_FPUL), true)); }},
        {"KXBF", "single square root on the single unit",
         [] { RunAssign(S::FR(5), S::FOp(IL_FLOAT_SQRT, {S::FR(5)}, false)); }},
        {"KXE", "fsrra off the newest unit", [] { RunAssign(S::FR(5), S::FOp(IL_FLOAT_RECIPROCAL, {S::FR(5)}, false)); }},
        {"KXMFPU", "fipr without the vector unit",
         [] { RunAssign(S::FR(3), S::FOp(IL_FLOAT_MPY, {Vector(0), Vector(4)}, false)); }},
        {"KXE", "an integer add in the float selector",
         [] { RunAssign(S::R(3), S::Op(IL_FLOAT_ADD, {S::R(3), S::R(4)})); }},
    };
    for (const Bad& b : bad) {
        // Each row names its own model, so the choice is made anew every time and does not carry
        // over from the row before.
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel
