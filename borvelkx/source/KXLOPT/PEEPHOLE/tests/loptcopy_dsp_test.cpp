/* The DSP copy passes on hand-made allocated LIL.  Statements are written
 * "Y0=PCOPY(X0)" (every DSP operation defines the pair (value, DSR)),
 * "ST(R4)=Y0" (a 4-byte store), "|" moves on to block B; an operand "%X0" is
 * a plain register leaf the data flow does not see, "#2" an immediate, a
 * suffix ":sat" sets the saturation flag, ":plain" makes the DSR of the
 * destination a plain register leaf, "PADDC" reads DSR as its carry.  A
 * copy's source is defined in the block (a value from outside is not
 * propagated), so most start with "X0=PCLR()".  The
 * blocks are printed back the same way after the pass. */
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/loptcopy_dsp.h"
#include "KXLOPT/COMMON/loptcom.h"

namespace {

struct RegName {
    const char* name;
    int32_t code;
};
// Serves both directions, name to code and back, so the codes must stay distinct. A0G and A1G are
// entries of their own, apart from A0 and A1.
const RegName kRegs[] = {{"X0", 84}, {"X1", 85}, {"Y0", 86}, {"Y1", 87}, {"A0", 88}, {"A1", 89},
                         {"M0", 90}, {"M1", 91}, {"DSR", 92}, {"A0G", 96}, {"A1G", 97}, {"R0", 1},  {"R4", 5}};
struct OpName {
    const char* name;
    int32_t code;
};
// PADDC and PADD share code 2, so the code alone does not tell them apart; a third operand, the
// carry, does.
const OpName kOps[] = {{"PADDC", 2}, {"PADD", 2}, {"PCOPY", 6}, {"PCLR", 4}, {"PMULS", 10}, {"PSHA", 14}, {"PSUB", 16}};

int32_t reg_code(const std::string& s)
{
    for (const RegName& r : kRegs)
        if (s == r.name)
            return r.code;
    // A misspelt register fails the test, but building goes on with code 0 instead of stopping.
    ADD_FAILURE() << "no register " << s;
    return 0;
}

std::string reg_name(int32_t code)
{
    for (const RegName& r : kRegs)
        if (r.code == code)
            return r.name;
    // An unlisted code shows up in the printed block as, say, ?95, so the compare fails visibly.
    return "?" + std::to_string(code);
}

// code() turns the notation into statements and analyses the data flow, a pass then changes the
// blocks, and blocks() prints them for a text compare. The saturation flag is not printed, and a
// plain DSR leaf shows nothing either, so :sat and :plain are missing from the expected text.
struct DspCopy : AllocatedLilFixture {
    const char* edges() const override { return "A>B B>X"; }

    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_FIXED_4);
        return n;
    }
    static ILNode* leaf(bool define, const std::string& s)
    {
        if (s[0] == '#')
            return lilMakeImmediate((uint32_t)std::stoi(s.substr(1)), 0);
        // Builds the leaf without an object reference, which is why the data flow misses it;
        // define makes no difference here.
        if (s[0] == '%') {
            ILNode* r = IL_NewNode(IL_REG);
            lilSetNodeRegister(r, reg_code(s.substr(1)));
            return typed(r);
        }
        return typed(ref(define, reg_code(s)));
    }
    static ILNode* statement(std::string s)
    {
        bool sat = false, plain = false;
        // Cuts suffixes from the right until no colon is left, so both may be given in either
        // order. An unknown suffix is dropped silently.
        for (size_t c; (c = s.rfind(':')) != std::string::npos; s = s.substr(0, c)) {
            sat = sat || s.substr(c) == ":sat";
            plain = plain || s.substr(c) == ":plain";
        }
        const size_t eq = s.find('=');
        const std::string lhs = s.substr(0, eq), rhs = s.substr(eq + 1);
        // For ST(R4) the cut of 3 in front and 1 behind leaves R4.
        if (lhs.rfind("ST(", 0) == 0) {
            ILNode* st = IL_NewNode(IL_STORE);
            // The third operand is a fresh temporary object that stands for the memory written, so
            // stores share no definition with one another.
            ILNode* place = Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(ref(false, 5))), REF_DEFINE);
            ILNode* ops[3] = {leaf(false, lhs.substr(3, lhs.size() - 4)), lilMakeImmediate(0, 0), place};
            // Operands count from 1, and SetOp is paired with the parent link by hand.
            for (int i = 0; i < 3; ++i) {
                IL_SetOp(st, i + 1, ops[i]);
                IL_SetParent(ops[i], st);
            }
            typed(st);
            Lil_SetField(st, LF_StoreByteSize, 4);
            return binary(IL_LIL_ASSIGN, st, leaf(false, rhs));
        }
        const size_t open = rhs.find('(');
        const std::string op = rhs.substr(0, open);
        std::vector<std::string> args;
        // For PADD(X1,Y0) the parenthesis is at 4 and the length 11, so 5 characters remain:
        // X1,Y0. PCLR() leaves an empty string, getline gives nothing and the node gets no
        // operand.
        std::stringstream in(rhs.substr(open + 1, rhs.size() - open - 2));
        for (std::string a; std::getline(in, a, ',');)
            args.push_back(a);
        ILNode* n = IL_NewNode(IL_LIL_DSP);
        for (size_t i = 0; i < args.size(); ++i) {
            ILNode* a = leaf(false, args[i]);
            IL_SetOp(n, (int)i + 1, a);
            IL_SetParent(a, n);
        }
        // The text names two arguments; the DSR read goes in as the third, where the data flow
        // sees it and the printer looks for it.
        if (op == "PADDC") {
            ILNode* carry = ref(false, reg_code("DSR"));
            IL_SetOp(n, 3, carry);
            IL_SetParent(carry, n);
        }
        for (const OpName& o : kOps)
            if (op == o.name)
                Lil_SetField(n, LF_LilDspCode, o.code);
        typed(n);
        // Or-ing into the first word leaves its other bits as they are.
        if (sat)
            IL_SetWord(n, 1, IL_Header(n) | (1u << 25));
        // Value first, DSR second: the printer takes the list's first element as the destination.
        // A DSR definition made by ref can reach a later PADDC; the plain leaf cannot be seen that
        // way.
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, leaf(true, lhs));
        IL_ListAppend(pair, plain ? leaf(true, "%DSR") : ref(true, reg_code("DSR")));
        return binary(IL_LIL_ASSIGN, pair, n);
    }
    /* "A-statements | B-statements" */
    void code(const std::string& text)
    {
        char b = 'A';
        std::stringstream in(text);
        for (std::string s; in >> s;) {
            // Tokens are split at white space, so the bar needs a blank on both sides and a
            // statement must contain none.
            if (s == "|") {
                b = 'B';
                continue;
            }
            ILNode* st = statement(s);
            BBlock_InsertStmt(nullptr, st, block(b), 0);
            Register_RefPoints_Of_Tree(st);
        }
        // The return reads R0 and ends block B. It prints as an empty string and so does not
        // appear in the result.
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, 1));
        BBlock_InsertStmt(nullptr, ret, block('B'), 0);
        Register_RefPoints_Of_Tree(ret);
        // The analysis comes last, when both blocks hold all their statements, since the passes
        // rely on the uses and definitions it finds.
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    static std::string text(const ILNode* n)
    {
        if (IL_Kind(n) == IL_IMMEDIATE)
            return "#" + std::to_string(Lil_ImmediateValue(n));
        return (IL_Kind(n) == IL_REG ? "%" : "") + reg_name(lilGetNodeRegister(n));
    }
    static std::string text_of_stmt(const ILNode* s)
    {
        if (IL_Kind(s) != IL_LIL_ASSIGN)
            return "";
        const ILNode* d = IL_Op(s, 1);
        const ILNode* v = IL_Op(s, 2);
        if (IL_Kind(d) == IL_STORE)
            return "ST(" + text(IL_Op(d, 1)) + ")=" + text(v);
        std::string out = text(IL_ListFirst(d)) + "=";
        // The second test holds when both sides agree: with a third operand only PADDC fits,
        // without one anything but PADDC. So code 2 prints as PADDC or PADD, and the other
        // operations, which have two operands at most, print by code.
        for (const OpName& o : kOps)
            if (Lil_GetField(v, LF_LilDspCode) == o.code && (std::strcmp(o.name, "PADDC") != 0) == !IL_Op(v, 3)) {
                out += o.name;
                break;
            }
        out += "(";
        // Stops at two operands, so the carry of PADDC is left out, as it is in the notation.
        for (int i = 1; i <= 2 && IL_Op(v, i); ++i)
            out += (i > 1 ? "," : "") + text(IL_Op(v, i));
        return out + ")";
    }
    std::string blocks() const
    {
        std::string out;
        for (char b : {'A', 'B'}) {
            // The bar is followed directly by the first statement of B, so expected texts read
            // "|ST" where the input has "| ST".
            if (b == 'B')
                out += "|";
            for (ILNode* h = IL_ListFirst(const_cast<DspCopy*>(this)->block(b)->Stmt); h; h = IL_NextElement(h)) {
                const std::string s = text_of_stmt(IL_Op(h, 1));
                if (!s.empty())
                    out += (out.empty() || out.back() == '|' ? "" : " ") + s;
            }
            if (b == 'A')
                out += " ";
        }
        return out;
    }
};

struct PassCase {
    const char* name;
    bool backward; /* LoptDeleteCopyInstructionForDSP, else LoptCopyPropagationForDSP */
    const char* before;
    const char* after;
};

struct DspCopyPasses : DspCopy, testing::WithParamInterface<PassCase> {};

TEST_P(DspCopyPasses, RewriteTheBlock)
{
    const PassCase& c = GetParam();
    // Both passes take no argument and work on the scope built by code(), so that call must come
    // first.
    code(c.before);
    if (c.backward)
        LoptDeleteCopyInstructionForDSP();
    else
        LoptCopyPropagationForDSP();
    EXPECT_EQ(blocks(), c.after);
}

// A forward copy goes when all reads of its destination can take the source: X1=PCOPY(X0) vanishes
// once M0=PADD(X1,Y0) reads X0. It stays if a read lies in block B, if X0 changes first, if X0
// does not fit the operand's place, or if the flags it sets are read. The backward pass lets the
// source's definition write the destination, X1=PADD(X1,Y1) for X0=PADD(X1,Y1). That would destroy
// an X1 still read before the copy, and leave X0 unset where it is read after it.
const PassCase kPassCases[] = {
    /* forward */
    {"BothUsesReadTheSource", false, "X0=PCLR() X1=PCOPY(X0) M0=PADD(X1,Y0) M1=PSUB(X1,Y1) | ST(R4)=M0 ST(R4)=M1",
     "X0=PCLR() M0=PADD(X0,Y0) M1=PSUB(X0,Y1) |ST(R4)=M0 ST(R4)=M1"},
    {"AUseInAnotherBlock", false, "X0=PCLR() X1=PCOPY(X0) M0=PADD(X1,Y0) | ST(R4)=X1 ST(R4)=M0",
     "X0=PCLR() X1=PCOPY(X0) M0=PADD(X1,Y0) |ST(R4)=X1 ST(R4)=M0"},
    {"TheSourceRedefinedBeforeAUse", false, "X0=PCLR() X1=PCOPY(X0) X0=PCOPY(M1) M0=PADD(X1,Y0) | ST(R4)=M0 ST(R4)=X0",
     "X0=PCLR() X1=PCOPY(X0) X0=PCOPY(M1) M0=PADD(X1,Y0) |ST(R4)=M0 ST(R4)=X0"},
    {"AUseThatNoDspOperationMakes", false, "X0=PCLR() Y0=PCOPY(X0) ST(R4)=Y0 | ST(R4)=X0", "X0=PCLR() Y0=PCOPY(X0) ST(R4)=Y0 |ST(R4)=X0"},
    {"AUseOutsideTheSourcesGroup", false, "X0=PCLR() Y1=PCOPY(X0) M0=PADD(X1,Y1) | ST(R4)=M0",
     "X0=PCLR() Y1=PCOPY(X0) M0=PADD(X1,Y1) |ST(R4)=M0"},
    {"AnInPlaceShiftComputesIntoTheSource", false, "X0=PCLR() Y0=PCOPY(X0) Y0=PSHA(Y0,#2) | ST(R4)=Y0",
     "X0=PCLR() X0=PSHA(X0,#2) Y0=PCOPY(X0) |ST(R4)=Y0"},
    {"AnInPlaceShiftWhileTheSourceLivesOn", false, "X0=PCLR() Y0=PCOPY(X0) Y0=PSHA(Y0,#2) | ST(R4)=Y0 ST(R4)=X0",
     "X0=PCLR() Y0=PCOPY(X0) Y0=PSHA(Y0,#2) |ST(R4)=Y0 ST(R4)=X0"},
    /* what is not a DSP copy */
    {"SaturatingCopy", false, "X0=PCLR() X1=PCOPY(X0):sat M0=PADD(X1,Y0) | ST(R4)=M0", "X0=PCLR() X1=PCOPY(X0) M0=PADD(X1,Y0) |ST(R4)=M0"},
    {"TheCopysFlagsAreRead", false, "X0=PCLR() X1=PCOPY(X0) M1=PADDC(X0,Y1) M0=PADD(X1,Y0) | ST(R4)=M0 ST(R4)=M1",
     "X0=PCLR() X1=PCOPY(X0) M1=PADDC(X0,Y1) M0=PADD(X1,Y0) |ST(R4)=M0 ST(R4)=M1"},
    {"PlainDsrWhereNothingReadsDsr", false, "X0=PCLR() X1=PCOPY(X0):plain M0=PADD(X1,Y0) | ST(R4)=M0",
     "X0=PCLR() M0=PADD(X0,Y0) |ST(R4)=M0"},
    {"PlainDsrWhereDsrIsRead", false, "X0=PCLR() X1=PCOPY(X0):plain M0=PADD(X1,Y0) | M1=PADDC(X0,Y1) ST(R4)=M0 ST(R4)=M1",
     "X0=PCLR() X1=PCOPY(X0) M0=PADD(X1,Y0) |M1=PADDC(X0,Y1) ST(R4)=M0 ST(R4)=M1"},
    /* an accumulator's guard may be read in a later block unless the block
     * writes the accumulator whole again */
    {"AnAccumulatorCopy", false, "X0=PCLR() A0=PCOPY(X0) M0=PADD(X1,Y0) | ST(R4)=M0", "X0=PCLR() A0=PCOPY(X0) M0=PADD(X1,Y0) |ST(R4)=M0"},
    {"AnAccumulatorReadsItsSourceWhereItIsWrittenAgain", false,
     "X0=PCLR() A0=PCOPY(X0) M0=PADD(A0,Y0) A0=PCLR() | ST(R4)=M0 ST(R4)=A0",
     "X0=PCLR() M0=PADD(X0,Y0) A0=PCLR() |ST(R4)=M0 ST(R4)=A0"},
    {"AnAccumulatorNotWrittenAgain", false, "X0=PCLR() A0=PCOPY(X0) M0=PADD(A0,Y0) | ST(R4)=M0",
     "X0=PCLR() A0=PCOPY(X0) M0=PADD(A0,Y0) |ST(R4)=M0"},
    {"TheGuardReadAfterTheCopy", false, "X0=PCLR() A0=PCOPY(X0) M0=PADD(A0,Y0) ST(R4)=A0G A0=PCLR() | ST(R4)=M0 ST(R4)=A0",
     "X0=PCLR() A0=PCOPY(X0) M0=PADD(A0,Y0) ST(R4)=A0G A0=PCLR() |ST(R4)=M0 ST(R4)=A0"},
    {"AnAccumulatorIntoTheOther", false, "A0=PCLR() A1=PCOPY(A0) M0=PADD(A1,Y0) A1=PCLR() | ST(R4)=M0 ST(R4)=A1 ST(R4)=A0",
     "A0=PCLR() M0=PADD(A0,Y0) A1=PCLR() |ST(R4)=M0 ST(R4)=A1 ST(R4)=A0"},
    {"TheSourcesGuardWrittenBeforeAUse", false,
     "A0=PCLR() A1=PCOPY(A0) A0G=PCLR() M0=PADD(A1,Y0) A1=PCLR() | ST(R4)=M0 ST(R4)=A1 ST(R4)=A0",
     "A0=PCLR() A1=PCOPY(A0) A0G=PCLR() M0=PADD(A1,Y0) A1=PCLR() |ST(R4)=M0 ST(R4)=A1 ST(R4)=A0"},
    {"AnAccumulatorsValueInANarrowerRegister", false, "A0=PCLR() X1=PCOPY(A0) M0=PADD(X1,Y0) | ST(R4)=M0 ST(R4)=A0",
     "A0=PCLR() X1=PCOPY(A0) M0=PADD(X1,Y0) |ST(R4)=M0 ST(R4)=A0"},
    {"AnInPlaceShiftOfAnAccumulatorStays", false, "X0=PCLR() A0=PCOPY(X0) A0=PSHA(A0,#2) A0=PCLR() | ST(R4)=A0",
     "X0=PCLR() A0=PCOPY(X0) A0=PSHA(A0,#2) A0=PCLR() |ST(R4)=A0"},
    /* the allocator reloads name plain register leaves: the copy's value is
     * read where the data flow does not look */
    {"ADestinationReadByAPlainLeaf", false, "X0=PCLR() X1=PCOPY(X0) | ST(R4)=%X1", "X0=PCLR() X1=PCOPY(X0) |ST(R4)=%X1"},
    /* backward */
    {"TheDefinitionWritesTheDestination", true, "X0=PADD(X1,Y1) M0=PADD(X0,Y0) X1=PCOPY(X0) | ST(R4)=X1 ST(R4)=M0",
     "X1=PADD(X1,Y1) M0=PADD(X1,Y0) |ST(R4)=X1 ST(R4)=M0"},
    {"TheDestinationReadBeforeTheCopy", true, "X0=PADD(X1,Y1) M0=PADD(X1,Y0) X1=PCOPY(X0) | ST(R4)=X1 ST(R4)=M0",
     "X0=PADD(X1,Y1) M0=PADD(X1,Y0) X1=PCOPY(X0) |ST(R4)=X1 ST(R4)=M0"},
    {"TheSourceLivesOn", true, "X0=PADD(X1,Y1) Y0=PCOPY(X0) | ST(R4)=Y0 ST(R4)=X0",
     "X0=PADD(X1,Y1) Y0=PCOPY(X0) |ST(R4)=Y0 ST(R4)=X0"},
    {"TheDestinationOutsideTheDefinitionsGroup", true, "M0=PMULS(X1,Y1) X0=PCOPY(M0) | ST(R4)=X0",
     "M0=PMULS(X1,Y1) X0=PCOPY(M0) |ST(R4)=X0"},
    /* the shift moves onto the destination; the copy goes before it and
     * then itself into the clear */
    {"AnInPlaceShiftWritesTheDestination", true, "X0=PCLR() X0=PSHA(X0,#2) Y0=PCOPY(X0) | ST(R4)=Y0",
     "Y0=PCLR() Y0=PSHA(Y0,#2) |ST(R4)=Y0"},
    {"ACopyIntoItselfGoesAtTheEnd", true, "X0=PADD(X1,Y1) X0=PCOPY(X0) | ST(R4)=X0", "X0=PADD(X1,Y1) |ST(R4)=X0"},
    {"AnAccumulatorCopyIntoItselfGoes", true, "A0=PADD(X1,Y1) A0=PCOPY(A0) | ST(R4)=A0", "A0=PADD(X1,Y1) |ST(R4)=A0"},
    {"TheDefinitionWritesTheOtherAccumulator", true, "A0=PADD(X1,Y1) A1=PCOPY(A0) A0=PCLR() | ST(R4)=A1 ST(R4)=A0",
     "A1=PADD(X1,Y1) A0=PCLR() |ST(R4)=A1 ST(R4)=A0"},
    {"TheSourcesGuardReadAfterItsDefinition", true, "A0=PADD(X1,Y1) A1=PCOPY(A0) ST(R4)=A0G A0=PCLR() | ST(R4)=A1 ST(R4)=A0",
     "A0=PADD(X1,Y1) A1=PCOPY(A0) ST(R4)=A0G A0=PCLR() |ST(R4)=A1 ST(R4)=A0"},
    {"TheSourceNotWrittenAgain", true, "A0=PADD(X1,Y1) A1=PCOPY(A0) | ST(R4)=A1", "A0=PADD(X1,Y1) A1=PCOPY(A0) |ST(R4)=A1"},
    {"TheDestinationsGuardNamedBeforeTheCopy", true,
     "A0=PADD(X1,Y1) ST(R4)=A1G A1=PCOPY(A0) A0=PCLR() | ST(R4)=A1 ST(R4)=A0",
     "A0=PADD(X1,Y1) ST(R4)=A1G A1=PCOPY(A0) A0=PCLR() |ST(R4)=A1 ST(R4)=A0"},
    {"ADefinitionInAnotherWidth", true, "X0=PADD(X1,Y1) A1=PCOPY(X0) | ST(R4)=A1", "X0=PADD(X1,Y1) A1=PCOPY(X0) |ST(R4)=A1"},
};

// The names are used as they are, so a new case must be named with letters, digits and underscores
// and differ from the rest.
INSTANTIATE_TEST_SUITE_P(DspCopies, DspCopyPasses, testing::ValuesIn(kPassCases),
                         [](const testing::TestParamInfo<PassCase>& i) { return std::string(i.param.name); });

} // namespace
