/* The R0 compare rules of the immediate-operation pattern match, on
 * allocated LIL built by hand: the save and restore of R0 around a compare
 * with an 8-bit immediate go (the value compared where it is, or computed
 * into a free register, against the immediate in the save register), and a
 * value computed before the compare and copied into R0 after it is computed
 * into R0 at the copy.  The block is printed back after the pass. */
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"

namespace {

std::string reg(const ILNode* n)
{
    if (IL_Kind(n) == IL_IMMEDIATE)
        return "#" + std::to_string(Lil_ImmediateValue(n));
    const int32_t r = getRequiredRegNoOfOptLeaf(n);
    return r == KXREG_SR ? "T" : "R" + std::to_string(r - 1);
}

std::string text(const ILNode* s)
{
    if (IL_Kind(s) == IL_LIL_RETURN)
        return "ret";
    const ILNode* v = IL_Op(s, 2);
    const std::string d = reg(IL_Op(s, 1)) + "=";
    switch (IL_Kind(v)) {
    case IL_INT_COPY:
    case IL_LOAD_CONSTANT:
        return d + reg(IL_Op(v, 1));
    case IL_BITFIELD_GET:
        return d + "zx(" + reg(IL_Op(v, 1)) + ")";
    case IL_INT_ADD:
        return d + reg(IL_Op(v, 1)) + "+" + reg(IL_Op(v, 2));
    case IL_INT_COMP:
        return d + "(" + reg(IL_Op(v, 1)) + "==" + reg(IL_Op(v, 2)) + ")";
    default:
        return d + "?";
    }
}

struct R0CompareCase {
    const char* name;
    std::vector<ILNode*> (*code)();
    const char* after;
};

struct R0Compare : ExtensionLil, testing::WithParamInterface<R0CompareCase> {};

TEST_P(R0Compare, RewriteTheBlock)
{
    run(GetParam().code());
    LoptPatternMatchForImmediateOp();
    std::string out;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        out += (out.empty() ? "" : " ") + text(IL_Op(h, 1));
    EXPECT_EQ(out, GetParam().after);
}

using L = ExtensionLil;
const R0CompareCase kCases[] = {
    {"SaveAndRestoreOfACopiedValue",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::copy(R2, R0), L::copy(R0, R4),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R2)};
     },
     "R0=R6 R0=R0 R2=#1 T=(R4==R2) ret"},
    {"SaveAsAZeroExtension",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::zext(R2, R0), L::copy(R0, R4),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R2)};
     },
     "R0=R6 R0=zx(R0) R2=#1 T=(R4==R2) ret"},
    {"AComputedValueGoesToAFreeRegister",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::copy(R2, R0),
                                     L::op(IL_INT_ADD, R0, L::use(R4), L::use(R5)),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R2)};
     },
     "R0=R6 R0=R0 R1=R4+R5 R2=#1 T=(R1==R2) ret"},
    {"TheSavedValueIsReadAgain",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::copy(R2, R0), L::copy(R0, R4),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R2),
                                     L::op(IL_INT_ADD, R0, L::use(R0), L::use(R2))};
     },
     "R0=R6 R2=R0 R0=R4 T=(R0==#1) R0=R2 R0=R0+R2 ret"},
    {"NoEightBitImmediate",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::copy(R2, R0), L::copy(R0, R4),
                                     L::compare(2, L::use(R0), L::imm(200)), L::copy(R0, R2)};
     },
     "R0=R6 R2=R0 R0=R4 T=(R0==#200) R0=R2 ret"},
    {"TheCopiedValueIsComputedIntoR0",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::op(IL_INT_ADD, R3, L::use(R4), L::use(R5)),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R3)};
     },
     "R0=R6 T=(R0==#1) R0=R4+R5 ret"},
    {"AnOperandChangesBeforeTheCopy",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::op(IL_INT_ADD, R3, L::use(R4), L::use(R5)),
                                     L::copy(R4, R6), L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R3)};
     },
     "R0=R6 R3=R4+R5 R4=R6 T=(R0==#1) R0=R3 ret"},
    {"TheCopiedValueIsReadAgain",
     [] {
         return std::vector<ILNode*>{L::copy(R0, R6), L::op(IL_INT_ADD, R3, L::use(R4), L::use(R5)),
                                     L::compare(2, L::use(R0), L::imm(1)), L::copy(R0, R3),
                                     L::op(IL_INT_ADD, R0, L::use(R0), L::use(R3))};
     },
     "R0=R6 R3=R4+R5 T=(R0==#1) R0=R3 R0=R0+R3 ret"},
};

INSTANTIATE_TEST_SUITE_P(R0Compares, R0Compare, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<R0CompareCase>& i) { return std::string(i.param.name); });

} // namespace
