/* The code selectors on hand-built allocated LIL: each case is a LIL node whose
 * leaves already name their registers, and the pseudo-code lines it becomes.
 * Expected lines are the instruction forms the target's rules call for (the
 * compare, branch, call and arithmetic forms of the instruction set), not this
 * code's output.  Every case also runs on every KX model, and every code it
 * emits there must be one the machine description gives that model. */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md.h"
#include "MD/tests/md_builder.h"
#include "cmn/cominf.h"

namespace {

/* The COMINF settings of each model after the option processor has resolved
 * -cpu (processor kind, FPU bits, advance mode, DSP), and its model index. */
struct Model {
    // ModelNamed compares this text with the model string of a case, so the two have to match
    // exactly. It is also printed when an instruction turns up on a model that does not have it.
    const char* name;
    // The number MD_ModelHasInstruction takes. It is independent of the row's place in kModels, so
    // rows can be reordered without touching it.
    int32_t index;
    // The table uses 0, 1, 2 and 4. ModelFits compares it for order as well as equality (cpu >= 2
    // covers both 2 and 4), so a new value has to keep that order meaningful.
    int16_t cpu;
    // Tested as bits: ModelFits looks at bit 4, which both 7 and 5 contain, so KXBF, KXE, KXG and
    // KXMFPU all count as having the single-precision unit.
    int8_t fpu;
    // Also tested as bits. Bit 1 is set for KXGL, KXGLDSP and KXG, bit 2 for KXM and KXMFPU, and
    // the rows in between leave both clear.
    uint8_t advance;
    uint8_t dsp;
};
// One row per model the cases run on. EverySelectorPicksOnlyInstructionsOfTheModel walks the whole
// table, so a new row puts each case whose needs it meets on that model too. The first row also
// serves as the fallback of ModelNamed.
const Model kModels[] = {
    {"KXA", MD_MODEL_KXA, 0, 0, 0, 0},       {"KXB", MD_MODEL_KXB, 1, 0, 0, 0},
    {"KXBF", MD_MODEL_KXBF, 1, 7, 0, 0},     {"KXBDSP", MD_MODEL_KXBDSP, 1, 0, 0, 1},
    {"KXD", MD_MODEL_KXD, 2, 0, 0, 0},       {"KXDDSP", MD_MODEL_KXDDSP, 2, 0, 0, 1},
    {"KXE", MD_MODEL_KXE, 4, 7, 0, 0},       {"KXGL", MD_MODEL_KXGL, 2, 0, 1, 0},
    {"KXGLDSP", MD_MODEL_KXGLDSP, 2, 0, 1, 1}, {"KXG", MD_MODEL_KXG, 4, 7, 1, 0},
    {"KXM", MD_MODEL_KXM, 1, 0, 2, 0},       {"KXMFPU", MD_MODEL_KXMFPU, 1, 5, 2, 0},
};
// Linear search by exact name. An unknown name is a mistake in a test table, so it is reported as
// a test failure and not left to surface as a puzzling difference in the emitted lines.
const Model& ModelNamed(const std::string& name)
{
    for (const Model& m : kModels)
        if (name == m.name)
            return m;
    // ADD_FAILURE records the failure without leaving the function, so a valid reference still has
    // to be returned. The first row is handed back just to let the test run on to its end.
    ADD_FAILURE() << "no model " << name;
    return kModels[0];
}

/* What a case needs of the model. */
enum Needs { ANY, FPU_SINGLE, FPU_DOUBLE, EXTENDED, DSP, UNALIGNED_LOAD, NOT_FIRST, DYNAMIC_SHIFT, S_BIT, VECTOR_UNIT, NEWEST_UNIT, OPERAND_CACHE, INSTRUCTION_CACHE, MMU, FPU_VECTOR, FPU_SINGLE_ONLY, DSP_LATEST };
// Decides from the settings alone whether a case may run on a model. It does not ask the machine
// description, which is what the tests compare against: a need that is too wide shows up as an
// emitted instruction the description does not give that model.
bool ModelFits(const Model& m, Needs n)
{
    switch (n) {
    // 7 & 4 and 5 & 4 are both nonzero, so this holds for KXBF, KXE, KXG and KXMFPU. The DSP and
    // integer models have 0 here.
    case FPU_SINGLE: return (m.fpu & 4) != 0;
    // True for KXE and KXG by their kind 4, and for KXMFPU by kind 1 with advance bit 2 and FPU
    // bit 4. KXBF fails although its FPU value is 7, because its advance mode is 0.
    case FPU_DOUBLE: return m.cpu == 4 || (m.cpu == 1 && (m.advance & 2) && (m.fpu & 4));
    case EXTENDED: return m.cpu == 1 && (m.advance & 2);
    case DSP: return m.dsp != 0;
    // Three conditions together leave KXGLDSP: KXBDSP falls out by its kind 1, and KXDDSP has kind
    // 2 but advance mode 0.
    case DSP_LATEST: return m.dsp != 0 && m.cpu == 2 && (m.advance & 1); /* LDRC */
    case NOT_FIRST: return m.cpu != 0;
    case VECTOR_UNIT: return m.cpu == 4;
    // Kind 4 passes whatever its advance mode, kind 2 needs advance bit 1. That gives KXE, KXG,
    // KXGL and KXGLDSP, while KXD and KXDDSP are left out.
    case OPERAND_CACHE: return m.cpu == 4 || (m.cpu == 2 && (m.advance & 1));
    // Here kind 4 needs the advance bit as well, which is the difference from OPERAND_CACHE: KXE
    // has advance mode 0 and is excluded, KXG passes.
    case INSTRUCTION_CACHE: return (m.cpu == 2 || m.cpu == 4) && (m.advance & 1);
    case NEWEST_UNIT: return m.cpu == 4 && (m.advance & 1);
    case MMU: return m.cpu == 2 || m.cpu == 4; /* LDTLB */
    case FPU_VECTOR: return m.cpu == 4;         /* FRCHG */
    // Single precision without the double forms. It is the FPU_SINGLE test minus the two ways of
    // passing FPU_DOUBLE, which leaves KXBF. The case that splits a double 0.0 into two single
    // halves depends on it, since KXE rejects the same input.
    case FPU_SINGLE_ONLY: return (m.fpu & 4) && m.cpu != 4 && !(m.cpu == 1 && (m.advance & 2));
    // Kinds 2 and 4 pass directly, kind 1 needs advance bit 2. So KXD and KXM take a shift by a
    // register, while KXA, KXB and KXBF do not.
    case DYNAMIC_SHIFT: return m.cpu >= 2 || (m.cpu == 1 && (m.advance & 2));
    case S_BIT: return m.cpu >= 2; /* SETS and CLRS: the models from KXD on without the extended set */
    case UNALIGNED_LOAD: return (m.cpu == 2 || m.cpu == 4) && (m.advance & 1); /* the models from KXGL on */
    // ANY lands here, and so would an enumerator added without a case of its own. Such a need
    // would let its cases run on every model.
    default: return true;
    }
}

// The selectors read and write global state: the register attribute table, the option flags, the
// COMINF pointer, the driver and the emitter. SetUp saves what it overrides and starts an empty
// stream, a test builds LIL and calls a selector, and the static dump helpers read the stream back
// as text. TearDown puts the saved globals back for the next test.
struct SelectorTest : MdFixture {
    // KX_Cominf points at this member between SetUp and TearDown. The use functions overwrite it
    // in place, so the pointer stays valid when the model changes, and a case can set a single
    // field such as endian through it.
    COMINF record{};
    COMINF* saved_record = nullptr;
    // Both copies take their length from this array, so entries of PG_RegisterAttributes beyond
    // the first 101 would be neither saved nor restored. Keep the extent in step with the table.
    PGRegisterAttribute saved[101];
    int32_t saved_adjust = 0, saved_tail = 0, saved_nop = 0, saved_extend = 0, saved_live = 0, saved_lopt_extend = 0, saved_single = 0;
    // A deque and not a vector, because Symbol hands out pointers to the elements and LIL nodes
    // keep them. Appending to a deque leaves the existing elements where they are.
    std::deque<DictSymbol> symbols;
    std::deque<Csym> csyms;

    // The order matters. The base fixture comes first, the register table is initialised before it
    // is saved, and the saved flags are read before they are overwritten. The function facts,
    // driver, emitter, labels and register state are then set afresh, so a test can call a
    // selector at once.
    void SetUp() override
    {
        MdFixture::SetUp();
        PGInitRegisterTables();
        // Taken after PGInitRegisterTables, so that TearDown puts back the initialised table and
        // not whatever was there before it.
        std::memcpy(saved, PG_RegisterAttributes, sizeof saved);
        saved_adjust = opt_pseudo_pseudo_adjust_stack;
        saved_tail = opt_pseudo_pseudo_tail_call;
        saved_nop = opt_pseudo_support_nop;
        saved_extend = opt_pseudo_pseudo_extend;
        saved_live = opt_pseudo_register_live_range_information;
        // The option values the expected lines are written for. With stack adjustment off no line
        // carries a "Stack:-12 | " prefix, with support_nop off a copy onto itself gives nothing,
        // and with tail calls off a call keeps its plain form. Tests that need another value set
        // it themselves.
        opt_pseudo_pseudo_adjust_stack = 0;
        opt_pseudo_pseudo_extend = 1;
        opt_pseudo_support_nop = 0;
        opt_pseudo_pseudo_tail_call = 0;
        saved_single = opt_pseudo_no_single_precision_arithmetic;
        saved_lopt_extend = opt_lopt_generates_all_necessary_sign_extension;
        saved_record = KX_Cominf;
        KX_Cominf = &record;
        // The model of tests that name none, such as FrameOffsetAddGoesThroughR0. Tests of other
        // models call use again, mostly followed by restart.
        use("KXB");
        PG_ResetFunctionFacts();
        PG_Driver = PGDriverState{};
        PS_Emitter = PsEmitter{};
        PS_set_emit_append();
        PG_label_begin_unit();
        PGLabelBeginFunction(0);
        pgResetRegisterState();
    }
    // Undoes SetUp, with the base fixture last as it was first there. It puts back each flag that
    // SetUp saved, so a test may change one of those flags without cleaning up after itself.
    // Globals not handled here, such as PG_Walk or Dict_FirstSymbol, have to be put back by the
    // test that changes them.
    void TearDown() override
    {
        std::memcpy(PG_RegisterAttributes, saved, sizeof saved);
        opt_pseudo_pseudo_adjust_stack = saved_adjust;
        opt_pseudo_pseudo_tail_call = saved_tail;
        opt_pseudo_support_nop = saved_nop;
        opt_pseudo_pseudo_extend = saved_extend;
        opt_pseudo_register_live_range_information = saved_live;
        opt_lopt_generates_all_necessary_sign_extension = saved_lopt_extend;
        opt_pseudo_no_single_precision_arithmetic = saved_single;
        // record dies with the fixture object, so the pointer has to leave it here. Otherwise code
        // run after this test would read through a dangling pointer.
        KX_Cominf = saved_record;
        PGArgRegsBusy = PGR0Busy = PGR1Busy = 0;
        PS_mgr_reset();
        PG_label_drop_block_map();
        MdFixture::TearDown();
    }
    void use(const Model& m)
    {
        record = COMINF{};
        record.cpu_type = m.cpu;
        record.fpu_type = m.fpu;
        record.advance_mode = m.advance;
        record.dsp_option = m.dsp;
    }
    void use(const char* name) { use(ModelNamed(name)); }
    // Empties the stream between two cases of one test, together with the register and driver
    // state. The model and the option flags are left as they are, so a flag set by one case still
    // holds for the next unless the caller resets it. PG_Driver fields a test needs have to be set
    // after this call.
    void restart()
    {
        PS_mgr_reset();
        pgResetRegisterState();
        PG_Driver = PGDriverState{};
    }

    /* --- Leaves: LIL registers R0 = 1 .. R15 = 16, SR_T = 17, DRn = 60 + n/2, FRn = 68 + n. */
    static ILNode* R(int n) { return reg(n + 1); }
    // The T bit as a register of its own, number 17. SrT names the same bit as a part of SR, and
    // the two movt cases expect the same KXMOVT R4 from either spelling.
    static ILNode* T() { return reg(17); }
    /* The LIL's own names: the T bit is part 0 of SR, the status register the whole of it. */
    static ILNode* SrT() { return reg(18, 0); }
    // Names all of SR, where SrT names part 0. The part decides the instruction: a copy from Sr()
    // gives KXSTCSR SR,R1, a copy from SrT() gives KXMOVT R1.
    static ILNode* Sr() { return reg(18, KXREG_PART_WHOLE); }
    static ILNode* FR(int n) { return reg(68 + n); }
    // n counts single registers: DR(2) is number 61 and covers FR2 and FR3, DR(4) is 62. Pass an
    // even n, since the integer division gives DR(3) the same number as DR(2). A copy of DR(2) to
    // DR(6) moves FR2 to FR6 and FR3 to FR7.
    static ILNode* DR(int n) { return reg(60 + n / 2, 4); }
    // An immediate whose two marks change what the selectors accept. need_revise marks a frame
    // offset: 4000 then passes as the operand of an AND, where an unmarked 256 is rejected. always
    // sets the flag word used by the add cases with large values, such as 200 or 20000 into R3,
    // where an unmarked 1000 is rejected.
    static ILNode* Imm(int64_t v, int need_revise = 0, bool always = false)
    {
        ILNode* n = imm(v);
        Lil_SetField(n, LF_NeedRevise, need_revise);
        if (always)
            IL_SetWord(n, LIL_WORD_IMMEDIATE_FLAGS, 1);
        return n;
    }
    // Wraps an expression in a statement head. Both links are made by hand: operand 1 leads down
    // to the expression, and the parent link leads from the expression back to its statement.
    // CaseShiftNamesTheTableThatFollows depends on a selector finding the statements after the one
    // it was given.
    static ILNode* stmt(ILNode* expression)
    {
        ILNode* h = IL_NewNode(IL_LIL_STMT_HEAD);
        IL_SetOp(h, 1, expression);
        IL_SetParent(expression, h);
        return h;
    }
    // Used mostly as a destination of two results. The second part chooses the instruction: an add
    // into R3 gives KXADD, the same add into Pair(R3, T) gives KXADDV, and a multiply into
    // Pair(MACH, MACL) gives the double-width product.
    static ILNode* Pair(ILNode* a, ILNode* b) { return list(IL_PAIR, {a, b}); }
    // An integer operation with its type set. Width and sign are part of the input: adding 200 to
    // R3 as one signed byte gives a KXEXTSB after the add, and a 2-byte unsigned multiply gives
    // KXMULUW where the signed one gives KXMULSW.
    static ILNode* Op(int kind, std::initializer_list<ILNode*> operands, int attr_size = 4, bool is_signed = true)
    {
        ILNode* n = op(kind, operands);
        IL_SetNodeType(n, int_attr(attr_size, is_signed), ATTR_KIND_INTEGER);
        return n;
    }
    // The floating counterpart of Op. dbl is the precision of the result type and is separate from
    // the registers used, so a case can pair a single type with DR operands.
    static ILNode* FOp(int kind, std::initializer_list<ILNode*> operands, bool dbl)
    {
        return op(kind, operands, true, dbl);
    }
    // condition is the LIL's number: the cases use 2 for equal, 3 for greater or equal, 4 for
    // greater and 8 for a bit test. logical asks for the unsigned form. The emitted line has the
    // operands the other way round: Compare(3, false, R(2), R(5)) gives KXCMPGE R5,R2, and with
    // logical true KXCMPHS R5,R2.
    static ILNode* Compare(int condition, bool logical, ILNode* a, ILNode* b)
    {
        ILNode* n = Op(IL_INT_COMP, {a, b});
        Lil_SetField(n, LF_IntCompType, condition);
        Lil_SetField(n, LF_IntCompIsLogical, logical ? 1 : 0);
        return n;
    }
    // Creates a dictionary symbol that lives as long as the fixture. All fields are zero apart
    // from the name, so a test that needs storage flags, a front-end number or a function record
    // fills them in afterwards.
    DictSymbol* Symbol(const char* name)
    {
        symbols.emplace_back();
        DictSymbol* s = &symbols.back();
        // Has to come before Ident is assigned, since it zeroes the whole struct.
        std::memset(s, 0, sizeof *s);
        s->Ident = Dict_NewIdent(name);
        return s;
    }
    // A leaf that names a symbol, as the callee of a direct call does. It is typed as an integer
    // and carries the symbol pointer, so the symbol has to outlive the node.
    ILNode* Id(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_LIL_ID);
        type_int(n);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    /* A call: its arguments (value leaves) and callee. */
    ILNode* Call(std::initializer_list<ILNode*> args, ILNode* callee, DictSymbol* routine = nullptr)
    {
        // Each argument is wrapped in an IL_ARG_REG node of its own, and the list becomes the
        // call's first operand even when it is empty. The callee is the second operand.
        ILNode* l = IL_NewNode(IL_ARG_REG_LIST);
        for (ILNode* a : args)
            IL_ListAppend(l, op(IL_ARG_REG, {a}));
        ILNode* c = op(IL_MACHINE_CALL, {l, callee});
        // routine names the callee for calls through a register, where the callee operand holds no
        // symbol: the expected line is then "KXJUMPSR R8,symbol(_g)". A direct call leaves it null
        // and is named by its Id leaf.
        IL_SetWordPtr(c, LIL_WORD_CALL_SYMBOL, routine);
        return c;
    }

    /* --- The stream as lines: "NAME operands", labels "L<n>:", symbol identities masked. */
    static std::string Line(const PseudoCode* p)
    {
        char* text = nullptr;
        size_t size = 0;
        // The dump writes to a FILE, so a memory stream catches it. text and size are valid once
        // the stream is closed, which is why fclose comes before the string is built, and the
        // buffer then belongs to this function and is freed here.
        FILE* f = open_memstream(&text, &size);
        PG_DumpRecord(f, p);
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        const size_t colon = s.find(" : ");
        // Drops a leading part of the dump that ends in " : ". The separator counts only within
        // the first eight columns; found further right it belongs to the operands and stays.
        if (colon != std::string::npos && colon < 8)
            s = s.substr(colon + 3);
        // The number after "symbol=" is the symbol's identity, which expected text cannot contain.
        // Removing it turns "symbol= 1a2f(_f)" into "symbol(_f)". The pattern takes lower-case
        // hexadecimal digits and stops at the parenthesis, so the name stays.
        s = std::regex_replace(s, std::regex("symbol= *[0-9a-f]+"), "symbol");
        /* the dump leaves out the immediate of the forms without a destination register */
        const PsTemplateRow& row = PS_TemplateTable[p->Code < PS_PSEUDO_OP ? p->Code : 0];
        if (p->Code != PS_PSEUDO_OP && row.imm && !row.reg1 && s.find(" " + std::to_string(p->Imm) + ",") == std::string::npos) {
            while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
                s.pop_back();
            s += " #" + std::to_string(p->Imm);
        }
        // Column padding becomes single blanks, so expected lines do not depend on the dump's
        // layout. It runs after the immediate is added, and the trimming below then takes off what
        // is left at either end.
        s = std::regex_replace(s, std::regex("\\s+"), " ");
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    static std::vector<std::string> Lines()
    {
        std::vector<std::string> v;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            // Of the pseudo operations only labels are kept. Comments and the marks around branch
            // tables and parallel groups do not appear in the text, so tests that care about those
            // marks look for them in the stream.
            if (p->Code == PS_PSEUDO_OP && !PS_IsPseudoOp(p, PS_LABEL))
                continue;
            v.push_back(Line(p));
        }
        return v;
    }
    // Joins the lines with "; ", so that one string comparison checks the instructions, their
    // order and that nothing extra was emitted. A selector that emits nothing gives the empty
    // string, which several cases expect.
    static std::string Joined()
    {
        std::string s;
        for (const std::string& l : Lines())
            s += (s.empty() ? "" : "; ") + l;
        return s;
    }
    // The records themselves, for fields the text does not show such as StackOffset, Revise or
    // GenFlags. Unlike Lines it leaves out labels too. The pointers lead into the current stream,
    // so read them before the next restart.
    static std::vector<const PseudoCode*> Instructions()
    {
        std::vector<const PseudoCode*> v;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (p->Code != PS_PSEUDO_OP)
                v.push_back(p);
        return v;
    }
};

/* One selector case: the model it is written for, what it needs of a model to
 * be valid there, the LIL it builds and runs, and the lines it gives. */
struct Case {
    const char* name;
    // The model for the exact comparison in ExpectCase. The run over all models ignores it and
    // goes by needs.
    const char* model;
    // Has to cover each instruction the case can emit. With ANY the case runs on all rows of
    // kModels, and whatever it emits there is checked against the machine description.
    Needs needs;
    // Builds its nodes anew at each call. That is necessary: the tables are static and outlive a
    // fixture, and the same case runs once in its own test and again for each model it fits. The
    // fixture argument is for cases that need its record or its symbol and constant storage.
    std::function<void(SelectorTest&)> run;
    // The text of Joined for the model named above. It is not compared on other models, where the
    // same LIL may properly give other instructions.
    const char* expected;
};

ILNode* Assign(ILNode* dest, ILNode* value) { return MdFixture::assign(dest, value); }
// Builds the assignment and passes it to the assignment selector. The destination is part of the
// case: the same value node can give different instructions for a register, a pair or the T bit.
void RunAssign(ILNode* dest, ILNode* value) { PGAssignNode(Assign(dest, value)); }

// Integer compares, logic, copies, adds and subtracts. Operands stand in reversed order in the
// lines: an add of R5 to R3 reads KXADD R5,R3. An add to a narrow type may need an extension
// behind it: 100 into a signed byte gives just KXADDI, 200 gives KXADDI and KXEXTSB. A third
// operand counts as carry only when it is T.
const std::vector<Case>& IntegerCases()
{
    using S = SelectorTest;
    // Built at the first call and unchanged afterwards, so the addresses of its elements stay
    // valid. The run over all models collects such addresses.
    static const std::vector<Case> cases = {
        /* compares: immediate forms need R0 (or the value 0), register forms take (second, first) */
        {"cmp/eq #5,R0", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(2, false, S::R(0), S::Imm(5))); },
         "KXCMPEQI R0 #5"},
        {"cmp/pl R3", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, false, S::R(3), S::Imm(0))); },
         "KXCMPPL R3"},
        {"cmp/pz R3", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, false, S::R(3), S::Imm(0))); },
         "KXCMPPZ R3"},
        {"tst #1,R0", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(8, false, S::R(0), S::Imm(1))); },
         "KXTSTI R0 #1"},
        {"cmp/eq", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(2, true, S::R(2), S::R(5))); },
         "KXCMPEQ R5,R2"},
        {"cmp/ge", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, false, S::R(2), S::R(5))); },
         "KXCMPGE R5,R2"},
        {"cmp/hs", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(3, true, S::R(2), S::R(5))); },
         "KXCMPHS R5,R2"},
        {"cmp/gt", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, false, S::R(2), S::R(5))); },
         "KXCMPGT R5,R2"},
        {"cmp/hi", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(4, true, S::R(2), S::R(5))); },
         "KXCMPHI R5,R2"},
        {"tst", "KXB", ANY, [](S&) { RunAssign(S::T(), S::Compare(8, false, S::R(2), S::R(5))); },
         "KXTST R5,R2"},

        /* logic: the immediate forms exist for R0 only; the result overwrites the first operand */
        {"and #15,R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(15)})); },
         "KXANDI 15,R0"},
        {"or R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_OR, {S::R(3), S::R(5)})); }, "KXOR R5,R3"},
        {"xor #255,R0", "KXB", ANY,
         [](S&) { RunAssign(S::R(0), S::Op(IL_EXCLUSIVE_OR, {S::R(0), S::Imm(255)})); }, "KXXORI 255,R0"},
        {"xor R1,R7", "KXB", ANY, [](S&) { RunAssign(S::R(7), S::Op(IL_EXCLUSIVE_OR, {S::R(7), S::R(1)})); },
         "KXXOR R1,R7"},
        {"and, a revised immediate", "KXB", ANY,
         [](S&) { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(4000, 1)})); }, "KXANDI 4000,R0"},
        {"not R2,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_NOT, {S::R(2)})); }, "KXNOT R2,R3"},
        {"nott", "KXM", EXTENDED, [](S&) { RunAssign(S::T(), S::Op(IL_NOT, {S::T()})); }, "KXNOTT"},

        /* copies: a copy onto itself disappears */
        {"mov R2,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_COPY, {S::R(2)})); }, "KXMOV R2,R3"},
        {"mov R2,R2", "KXB", ANY, [](S&) { RunAssign(S::R(2), S::Op(IL_INT_COPY, {S::R(2)})); }, ""},
        {"mov R2,R2 with support_nop", "KXB", ANY,
         [](S&) {
             // With this flag a copy onto itself is kept as an instruction, where the case before
             // expects nothing. ExpectCase does not reset it, so it stays on for the rest of the
             // test and TearDown puts the saved value back.
             opt_pseudo_support_nop = 1;
             RunAssign(S::R(2), S::Op(IL_INT_COPY, {S::R(2)}));
         },
         "KXMOV R2,R2"},

        /* adds and subtracts */
        {"add #4,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(4)})); },
         "KXADDI 4,R3"},
        {"add #1000,R15", "KXB", ANY,
         [](S&) { RunAssign(S::R(15), S::Op(IL_INT_ADD, {S::R(15), S::Imm(1000)})); }, "KXADDI 1000,R15"},
        {"add R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); },
         "KXADD R5,R3"},
        {"addv", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); }, "KXADDV R5,R3"},
        {"addc", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::T()})); },
         "KXADDC R5,R3"},
        {"add, third child not in T", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::R(6)})); }, "KXADD R5,R3"},
        {"add #100 to a signed char", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(100)}, 1)); }, "KXADDI 100,R3"},
        {"add #200 to a signed char", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(200, 0, true)}, 1)); },
         "KXADDI 200,R3; KXEXTSB R3,R3"},
        {"add #16000 to a short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(16000, 0, true)}, 2)); },
         "KXADDI 16000,R3"},
        {"add #20000 to a short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(20000, 0, true)}, 2)); },
         "KXADDI 20000,R3; KXEXTSW R3,R3"},
        {"add #40000 to an unsigned short", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(40000, 0, true)}, 2, false)); },
         "KXADDI 40000,R3; KXEXTUW R3,R3"},
        {"neg R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5)})); },
         "KXNEG R5,R3"},
        {"negc R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5), S::T()})); }, "KXNEGC R5,R3"},
        {"sub R5,R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); },
         "KXSUB R5,R3"},
        {"subc R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::R(3), S::R(5), S::T()})); }, "KXSUBC R5,R3"},
        {"subv R5,R3", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); },
         "KXSUBV R5,R3"},
    };
    return cases;
}

// The two floating compares the target has, equal (2) and greater (4), once in each precision.
// RejectedFloatingPointCompares covers other condition numbers. As with integers, the second
// operand comes first in the line.
const std::vector<Case>& FloatCompareCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"fcmp/eq single", "KXBF", FPU_SINGLE,
         [](S&) {
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::FR(4), S::FR(5)}, false);
             Lil_SetField(c, LF_FloatCompType, 2);
             RunAssign(S::T(), c);
         },
         "KXFCMPSEQ FR5,FR4"},
        {"fcmp/gt double", "KXE", FPU_DOUBLE,
         [](S&) {
             ILNode* c = S::FOp(IL_FLOAT_COMP, {S::DR(2), S::DR(4)}, true);
             Lil_SetField(c, LF_FloatCompType, 4);
             RunAssign(S::T(), c);
         },
         "KXFCMPGT DR4,DR2"},
    };
    return cases;
}

/* --- Loads and stores -------------------------------------------------------------- */

/* LIL register numbers of the registers that are not general: GBR, XMTRX, A0, X0. */
enum { LIL_GBR = 56, LIL_XMTRX = 52, LIL_X0 = 84, LIL_A0 = 88 };

/* A LOAD or STORE of the given width from base plus offset. */
ILNode* Memory(int kind, ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER,
               bool sign_extended = true)
{
    // The third operand stays null. The width is recorded twice, in the node type and in the
    // byte-size field set below, so a caller that changes one by hand, as the 16-byte cases do,
    // deliberately leaves the other.
    ILNode* n = MdFixture::ternary(kind, base, offset, nullptr);
    // For floating accesses the type tells only double from single: 8 gives double, any other size
    // single. The 16-byte type is out of reach here, so vector cases overwrite the node type
    // afterwards. Kinds such as ATTR_KIND_FIXED take the integer attribute of the size with their
    // own kind.
    if (type_kind == ATTR_KIND_FLOAT)
        MdFixture::type_float(n, size == 8);
    else if (type_kind == ATTR_KIND_INTEGER)
        IL_SetNodeType(n, MdFixture::int_attr(size), ATTR_KIND_INTEGER);
    else
        IL_SetNodeType(n, MdFixture::int_attr(size), (uint32_t)type_kind);
    // Loads and stores keep their width in different fields, and the sign-extension flag is set
    // for loads alone.
    Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, size);
    if (kind == IL_LOAD)
        Lil_SetField(n, LF_IsSignExtended, sign_extended ? 1 : 0);
    return n;
}
// Sign extension is the default. Passing false asks for the zero-extended load: a 2-byte one gives
// KXMOVUW on the extended models and is rejected on KXB.
ILNode* Load(ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER, bool sign_extended = true)
{
    return Memory(IL_LOAD, base, offset, size, type_kind, sign_extended);
}
// The same call as RunAssign. The separate name shows the reader that the destination is a store
// node and the value a register.
void RunStore(ILNode* store, ILNode* value) { PGAssignNode(Assign(store, value)); }
ILNode* Store(ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER)
{
    return Memory(IL_STORE, base, offset, size, type_kind);
}
// Applies f to the node and returns the node, so that a flag can be set inside a nested
// expression. It changes the node itself and makes no copy.
template <class F> ILNode* With(ILNode* n, F f)
{
    f(n);
    return n;
}
// Four consecutive single registers as one operand: Vector(4) is FR4 to FR7, which the vector
// instructions print as FV4. Loads and stores of the 16-byte type use the same list one register
// at a time.
ILNode* Vector(int first)
{
    using S = SelectorTest;
    return S::list(IL_PAIR, {S::FR(first), S::FR(first + 1), S::FR(first + 2), S::FR(first + 3)});
}

// The displacement decides the form: at R15+60 a 4-byte load fits KXLOADD, at R15+64 it becomes
// KXLOADLOCAL on KXB and the 12-bit KXLOADLD12 on KXM. Doubles are moved as two singles by
// stepping the base register, which has to be back at its old value at the end.
const std::vector<Case>& MemoryCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        /* integer loads */
        {"load from R15+60", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(60), 4)); },
         "KXLOADD disp=60,base=R15,R3"},
        {"load from R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); }, "KXLOADLD12 R3,disp=64,base=R15"},
        {"load from R15+64", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); },
         "KXLOADLOCAL disp=64,base=R15,R3"},
        {"load from R4", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::Imm(0), 4)); },
         "KXLOAD R4,R3"},
        {"unaligned load from R4", "KXGL", UNALIGNED_LOAD,
         [](S&) { RunAssign(S::R(0), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // The unaligned form delivers into R0, so the destination of this
                                 // case is not free to change. RejectedLoadsAndStores has the same
                                 // load into R3.
                                 Lil_SetField(n, LF_LoadIsUnaligned, 1);
                             })); },
         "KXLOADUA R4,R0"},
        {"load from R4, 12-bit form asked", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // Asks for the 12-bit displacement form even though the offset is
                                 // 0. Without the flag a load from R4 with offset 0 gives the
                                 // plain KXLOAD.
                                 Lil_SetField(n, LF_LoadIsDisp12, 1);
                             })); },
         "KXLOADLD12 R3,disp=0,base=R4"},
        {"byte load from R4+3 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::R(4), S::Imm(3), 1)); },
         "KXLOADBD disp=3,base=R4,R0"},
        {"byte load from R4", "KXA", ANY, [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(0), 1)); },
         "KXLOADB R4,R2"},
        {"zero-extended word load", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }, "KXMOVUW R2,disp=4,base=R4"},
        {"load from GBR+200 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(200), 4)); },
         "KXLOADGBRD disp=200,base=GBR,R0"},
        {"frame load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(8, 1), 4)); },
         "(R)KXLOADLOCAL disp=8,base=R15,temp=R0,R3"},
        {"indexed load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::R(0), 2)); },
         "KXLOADWX A(R0,R4),R3"},
        /* floating-point loads */
        {"single load", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), Load(S::R(5), S::Imm(0), 4, ATTR_KIND_FLOAT)); }, "KXFLOADS R5,FR4"},
        {"double load from R15, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // Little-endian swaps the halves: FR1 is loaded first with post-increment, then FR0
             // from R15+4, and KXADDI -4 brings R15 back. Big-endian loads the even register
             // first. The field is set inside the case because ExpectCase has just cleared the
             // record.
             t.record.endian = 1;
             RunAssign(S::DR(0), Load(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSP R15,FR1; KXFLOADS R15,FR0; KXADDI -4,R15"},
        {"double load, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), Load(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT)); },
         "KXFLOADSP R4,FR2; KXFLOADS R4,FR3; KXADDI -4,R4"},
        {"indexed double load, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The indexed form has no post-increment here, so the base is stepped by explicit
             // adds: FR3 from R0+R4, add 4, FR2, add -4.
             t.record.endian = 1;
             RunAssign(S::DR(2), Load(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSX A(R0,R4),FR3; KXADDI 4,R4; KXFLOADSX A(R0,R4),FR2; KXADDI -4,R4"},
        {"vector load", "KXE", FPU_DOUBLE,
         [](S&) {
             // Built as a 4-byte load and then given the 16-byte type, which Memory cannot
             // produce. Four loads with post-increment advance R4 by 4 * 4 = 16, so the last line
             // subtracts 16 again.
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             RunAssign(Vector(8), load);
         },
         "KXFLOADSP R4,FR8; KXFLOADSP R4,FR9; KXFLOADSP R4,FR10; KXFLOADSP R4,FR11; KXADDI -16,R4"},
        /* DSP loads */
        {"DSP load from X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             // Sets the same header bit as XBus does further down, which marks the access as one
             // on the X bus. The displacement has to be 0, as the expected form has just a base
             // register.
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             RunAssign(S::reg(LIL_X0), load);
         },
         "KXLOADXW R4,X0"},

        /* integer stores */
        {"store to R15+60", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(60), 4), S::R(3)); },
         "KXSTORED R3,disp=60,base=R15"},
        {"store to R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); }, "KXSTORELD12 R3,disp=64,base=R15"},
        {"store to R15+64", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); },
         "KXSTORELOCAL R3,disp=64,base=R15"},
        {"store to R4", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::Imm(0), 4), S::R(3)); }, "KXSTORE R4,R3"},
        {"byte store of R0 to R5+7", "KXB", ANY, [](S&) { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(0)); },
         "KXSTOREBD R0,disp=7,base=R5"},
        {"word store of R0 to GBR+8", "KXB", ANY,
         [](S&) { RunStore(Store(S::reg(LIL_GBR), S::Imm(8), 2), S::R(0)); }, "KXSTOREGBRWD R0,disp=8,base=GBR"},
        {"store to R4+100, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }, "KXSTORELD12 R1,disp=100,base=R4"},
        {"indexed store", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::R(0), 4), S::R(3)); },
         "KXSTOREX R3,A(R0,R4)"},
        {"frame store", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(12, 1), 2), S::R(3)); },
         "(R)KXSTORELOCALW R3,disp=12,base=R15,temp=R0"},
        /* floating-point stores */
        {"double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // Stores work downwards. R4 goes up by 4, FR2 is stored there, and the pre-decrement
             // store of FR3 returns R4 to its start, so no closing add is needed. Big-endian has
             // FR3 and FR2 exchanged.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORES R4,FR2; KXFSTORESM R4,FR3"},
        {"double store, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); },
         "KXADDI 4,R4; KXFSTORES R4,FR3; KXFSTORESM R4,FR2"},
        {"indexed double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // With an index there is no pre-decrement to undo the add, so the sequence has an
             // explicit KXADDI -4 between the two stores.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORESX FR2,A(R0,R4); KXADDI -4,R4; KXFSTORESX FR3,A(R0,R4)"},
        {"vector store", "KXE", FPU_DOUBLE,
         [](S&) {
             // The mirror of the vector load: R4's counterpart R6 goes up by 16 at once, then four
             // pre-decrement stores from FR7 down to FR4 leave it at its old value with FR4 at the
             // lowest address.
             ILNode* store = Store(S::R(6), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(store, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             RunStore(store, Vector(4));
         },
         "KXADDI 16,R6; KXFSTORESM R6,FR7; KXFSTORESM R6,FR6; KXFSTORESM R6,FR5; KXFSTORESM R6,FR4"},
        /* DSP stores */
        {"DSP store to X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* store = Store(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             // The accumulator is given as part 4, its whole, which the helper D further down also
             // uses for accumulators.
             RunStore(store, S::reg(LIL_A0, 4));
         },
         "KXSTOREXW R4,A0"},
    };
    return cases;
}

/* --- Constants, addresses and prefetches -------------------------------------------- */

ILNode* LoadConstant(ILNode* operand, int size = 4, bool is_signed = true)
{
    // size and is_signed are the type of the constant. They matter for values beyond the type's
    // range: 200 into a signed byte needs an extension after the move.
    return SelectorTest::Op(IL_LOAD_CONSTANT, {operand}, size, is_signed);
}

// Integer constants, addresses, the two floating constants with an instruction of their own, and
// prefetches. A 2-byte constant is taken as signed: 36864 - 65536 = -28672, so the line reads
// KXMOVI -28672. Prefetch cases are marked ANY because a model without the instruction gets no
// code instead of an error.
const std::vector<Case>& ConstantCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"mov #100", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(100))); }, "KXMOVI 100,R3"},
        {"mov #300, extended model", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); },
         "KXMOVI 300,R3"},
        /* beyond the immediate forms: the refiner loads the value from its pool */
        {"mov #300", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); }, "KXMOVI 300,R3"},
        {"a value beyond 28 bits", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(0x08000001))); },
         "KXMOVI 134217729,R3"},
        {"the lowest 28-bit value", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(-0x08000000))); }, "KXMOVI -134217728,R3"},
        {"200 into a signed byte", "KXM", EXTENDED,
         [](S&) {
             // Clears the option by which the optimizer promises the extensions, so the selector
             // has to supply its own. 200 does not fit a signed byte (at most 127), hence KXEXTSB
             // after the move.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(200), 1));
         },
         "KXMOVI 200,R3; KXEXTSB R3,R3"},
        {"100 into a signed byte", "KXB", ANY,
         [](S&) {
             // The counterpart to the case before: 100 fits a signed byte, so no extension follows
             // even with the option off.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(100), 1));
         },
         "KXMOVI 100,R3"},
        {"a frame offset", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(4000, 1))); },
         "(R)KXMOVI 4000,R3"},
        {"fldi1", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(1))); }, "KXFLDI1 FR4"},
        {"fldi0 of a constant 0.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(0.0f)))); }, "KXFLDI0 FR5"},
        {"fldi1 of a constant 1.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(1.0f)))); }, "KXFLDI1 FR5"},
        /* a pair of the single-precision unit takes 0.0 as two zero halves */
        {"a double 0.0", "KXBF", FPU_SINGLE_ONLY,
         [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); },
         "KXFLDI0 FR2; KXFLDI0 FR3"},
        {"a short constant above 32767", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(36864, 2)), 2)); },
         "KXMOVI -28672,R3"},
        {"a short constant 100", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(100, 2)), 2)); }, "KXMOVI 100,R3"},
        {"the address of a global", "KXB", ANY,
         [](S& t) {
             Csym* c = t.int_const(0, 4);
             // Giving the constant a base symbol makes it an address. With the storage flag set
             // the address is loaded from a literal by KXLOADPC and not formed as an immediate.
             c->BaseSymbol = t.Symbol("_g");
             c->BaseSymbol->StorageFlags = 1; /* a section of its own */
             RunAssign(S::R(3), LoadConstant(S::lil_const(c)));
         },
         "KXLOADPC disp=0,PC,R3"},
        {"mova", "KXB", ANY,
         [](S& t) {
             // The address form of a constant, as opposed to its value. KXMOVA writes R0, so
             // another destination is rejected, and so is a plain immediate as operand.
             ILNode* n = S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))});
             RunAssign(S::R(0), n);
         },
         "KXMOVA disp=0,PC,R0"},
        {"pref", "KXD", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, "KXPREF R4"},
        {"no prefetch on a model without one", "KXB", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, ""},
        {"an instruction prefetch", "KXGL", ANY,
         [](S&) {
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             // Chooses KXPREFI over KXPREF. KXGL has that instruction. The next case sets the same
             // flag on KXM and expects no code at all.
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             PGPrefetchNode(p);
         },
         "KXPREFI R4"},
        {"no instruction prefetch on a model without one", "KXM", ANY,
         [](S&) {
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             PGPrefetchNode(p);
         },
         ""},
    };
    return cases;
}

/* --- Shifts, multiplies, extensions and special-register copies -------------------------- */

template <class F> ILNode* Flagged(ILNode* n, F f)
{
    // Does the same as With: f changes the node in place and the node is returned.
    f(n);
    return n;
}
/* LIL register numbers of special registers: SR 18 (as a whole), MACH 19, MACL 20,
 * PR 21, FPUL 23, TBR 101, the S bit 98. */
enum { LIL_MACH = 19, LIL_MACL = 20, LIL_PR = 21, LIL_FPUL = 23, LIL_TBR = 101, LIL_S = 98 };

// Shifts exist by fixed distances of 1, 2, 8 and 16, other distances being rejected, and by a
// register on models with dynamic shifts. Products go to MACL, or to MACH and MACL for the double
// width. The data type or a flag then separates the signed from the unsigned form.
const std::vector<Case>& ArithmeticCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"shll", "KXB", ANY,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_LEFT_SHIFT, {S::R(3), S::Imm(1)}), [](ILNode* n) {
                                 // Without this flag a left shift by 1 is arithmetic and gives
                                 // KXSHAL; with it the result is KXSHLL. The shifts by 2, 8 and 16
                                 // have a single form.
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
                                 // The right shift by 1 has both forms too: KXSHLR with the flag,
                                 // KXSHAR without.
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
             // The pair as destination asks for all 64 bits of the product. A multiply into MACL
             // alone gives KXMUL, which keeps the low half. KXA has neither, hence NOT_FIRST.
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}));
         },
         "KXDMULS R2,R3"},
        {"dmulu.l", "KXB", NOT_FIRST,
         [](S&) {
             RunAssign(S::Pair(S::reg(LIL_MACH), S::reg(LIL_MACL)), S::Op(IL_INT_MPY, {S::R(2), S::R(3)}, 4, false));
         },
         "KXDMULU R2,R3"},
        {"mulr", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Flagged(S::Op(IL_INT_MPY, {S::R(3), S::R(0)}), [](ILNode* n) {
                                 // Marks that the product goes straight into the general register.
                                 // KXMULR then needs R0 as its second factor, and
                                 // RejectedArithmetic shows R1 in that place refused.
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
                                 // The width of the source, not of the result: 1 gives KXEXTSB, 2
                                 // gives KXEXTSW, and 4 is rejected because nothing would be left
                                 // to extend.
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
                                 // A field of 16 bits is a zero extension of the low half, and one
                                 // of 8 bits that of the low byte. Other lengths such as 12 have
                                 // no instruction and are rejected.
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
             // Saturation has two results, the clipped register and the T bit, so the destination
             // is a pair. The register is clipped in place. The size and the unsigned flag
             // together choose KXCLIPUB; the next case leaves out the flag and gets KXCLIPSW.
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 1);
                           Lil_SetField(n, LF_ClipIsLogical, 1);
                       }));
         },
         "KXCLIPUB R3"},
        {"clips.w", "KXM", EXTENDED,
         [](S&) {
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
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
                                 // An inverted T into a register alone needs KXMOVRT, which the
                                 // extended models have; on KXB the same input is rejected.
                                 Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                             })); },
         "KXMOVRT R4"},
        {"T by subtraction", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(4), S::T()), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                                 // With T given as a second destination the same flag leads to
                                 // KXSUBC R4,R4, which exists on all the models. That is why this
                                 // case is ANY while the one before is EXTENDED.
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

/* --- Floating-point arithmetic, conversions and copies ------------------------------------ */

ILNode* Convert(int format, ILNode* source, bool to_double)
{
    // format is the LIL's conversion number. The cases use 1 and 3 for an integer to double and
    // single, 4 and 7 for single and double to an integer, and 5 for single to double. Integers
    // pass through FPUL, so an integer source in FR4 is rejected. to_double is the result type
    // alone.
    ILNode* n = SelectorTest::FOp(IL_FLOAT_CONVERT, {source}, to_double);
    Lil_SetField(n, LF_ConvertFormat, format);
    return n;
}

// Arithmetic overwrites its first operand, so destination and first operand agree in each
// two-operand case. KXFMAC takes its first factor in FR0. A copy of a double is made of two single
// moves, and a single copied onto itself disappears.
const std::vector<Case>& FloatCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"fadd single", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), S::FOp(IL_FLOAT_ADD, {S::FR(4), S::FR(5)}, false)); }, "KXFADDS FR5,FR4"},
        {"fadd single in double mode", "KXE", FPU_DOUBLE,
         [](S&) {
             // With single arithmetic switched off, an add of single type on DR registers gives
             // the double KXFADD. ExpectCase clears the flag before each case, so it does not
             // reach the next one.
             opt_pseudo_no_single_precision_arithmetic = 1;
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

/* --- Combined operations ------------------------------------------------------------ */

ILNode* Combine(ILNode* first, ILNode* second, int type = 0)
{
    // Two assignments that together make one instruction. Their order carries meaning: access then
    // update is a post-increment, update then access a pre-decrement. Type 0 leaves the selector
    // to recognise the pattern from the children, while the cases also use 10 for clearing MAC and
    // 11 for a parallel group.
    ILNode* n = MdFixture::list(IL_COMBINE, {first, second});
    Lil_SetField(n, LF_CombineType, type);
    return n;
}
/* reg = reg + k */
ILNode* Update(ILNode* (*reg)(), int k, int stack_size = 0)
{
    ILNode* add = SelectorTest::Op(IL_INT_ADD, {reg(), SelectorTest::Imm(k)});
    IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, stack_size);
    return Assign(reg(), add);
}
// Plain functions, so that their address can be passed to Update. SelectorTest::R takes an
// argument and does not fit that parameter.
ILNode* R4() { return SelectorTest::R(4); }
ILNode* R5() { return SelectorTest::R(5); }
ILNode* R3() { return SelectorTest::R(3); }
ILNode* R15() { return SelectorTest::R(15); }
ILNode* XBus(ILNode* n)
{
    // Sets bit 23 of the header and leaves the other bits alone. The node is changed in place and
    // returned, so the call can wrap a Load directly.
    IL_SetHeader(n, IL_Header(n) | (1u << 23));
    return n;
}

// Pairs of operations that the target does in one instruction, so each case expects one line. The
// step has to equal the access width: a 4-byte load goes with 4, the 2-byte reverse store with 2.
// Decrement and test joins a compare with 0 and an update by -1.
const std::vector<Case>& CombineCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"load with post-increment", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Assign(S::R(1), Load(R4(), S::Imm(0), 4)), Update(R4, 4)), nullptr); },
         "KXLOADP R4,R1"},
        {"store with pre-decrement", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Update(R4, -4), Assign(Store(R4(), S::Imm(0), 4), S::R(1))), nullptr); },
         "KXSTOREM R4,R1"},
        {"push of PR", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Update(R15, -4, -4), Assign(Store(R15(), S::Imm(0), 4), S::reg(LIL_PR))), nullptr); },
         "KXSTSPRM R15,PR"},
        {"pop of PR", "KXB", ANY,
         [](S&) { PGCombineNode(Combine(Assign(S::reg(LIL_PR), Load(R15(), S::Imm(0), 4)), Update(R15, 4, 4)), nullptr); },
         "KXLDSPRP R15,PR"},
        {"reverse store", "KXM", EXTENDED,
         [](S&) { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 2)), nullptr); },
         "KXSTOREWP R5,R0"},
        {"reverse load", "KXM", EXTENDED,
         [](S&) { PGCombineNode(Combine(Update(R5, -4), Assign(S::R(0), Load(R5(), S::Imm(0), 4))), nullptr); },
         "KXLOADLM R5,R0"},
        {"DSP load on the X bus", "KXBDSP", DSP,
         [](S&) {
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Update(R4, 2)),
                           nullptr);
         },
         "KXLOADXWP R4,X0"},
        {"DSP load with an index register", "KXBDSP", DSP,
         [](S&) {
             // Steps the address by a register instead of a constant. On the X bus the index has
             // to be R8, which gives KXLOADXWI; RejectedCombinations tries R9.
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(8)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         },
         "KXLOADXWI R4,X0"},
        {"decrement and test", "KXB", NOT_FIRST,
         [](S&) { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); },
         "KXDT R3"},
        {"clear MAC", "KXB", ANY,
         [](S&) {
             // Type 10 alone identifies this operation. The children are just two copies into MACH
             // and MACL, and the same pair without the type matches no pattern and is rejected.
             PGCombineNode(Combine(Assign(S::reg(LIL_MACH), S::Op(IL_INT_COPY, {S::R(1)})),
                                   Assign(S::reg(LIL_MACL), S::Op(IL_INT_COPY, {S::R(2)})), 10),
                           nullptr);
         },
         "KXCLRMAC"},
    };
    return cases;
}

/* The KXM multiple-register moves of the prologue and epilogue: the update of
 * R15 and a MULTIPLE access of a run of registers, in either order, with the
 * list naming every register moved or only the ends of the run. */
ILNode* RegisterRun(std::initializer_list<int> general, bool pr)
{
    // Makes the register list of a multiple move in the order given: stores list the registers
    // downwards, loads upwards. PR goes to the front in both directions, so the list order does
    // not tell where PR lies in memory.
    ILNode* pair = IL_NewNode(IL_PAIR);
    if (pr)
        IL_ListAppend(pair, SelectorTest::reg(LIL_PR));
    for (int n : general)
        IL_ListAppend(pair, SelectorTest::R(n));
    return pair;
}
// The memory side of a multiple move, at R15 with offset 0. It wraps a Store node for loads as
// well, where it serves as the source. count includes PR: R14 down to R0 with PR is 16, matching
// an update of 16 * 4 = 64 bytes.
ILNode* Multiple(int count) { return SelectorTest::op(IL_MULTIPLE, {Store(R15(), SelectorTest::Imm(0), 4), SelectorTest::Imm(count)}); }

TEST_F(SelectorTest, MultipleRegisterMoves)
{
    struct MoveCase {
        const char* name;
        std::function<ILNode*()> build;
        const char* expected; /* with the update's stack offset */
    };
    // The instruction depends on which end of the register file the run touches. Runs down to R0
    // use the ML forms and name their top, R15 standing for PR: PR with R14 to R0 gives R15,R15.
    // Runs from PR down to a higher register use the MU forms and name their bottom, such as R8.
    // The last case lists only R4 and R0 with count 5.
    const MoveCase cases[] = {
        {"store R2 down to R0", [] { return Combine(Update(R15, -12, -12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); },
         "Stack:-12 | KXSTOREML R15,R2"},
        {"store PR and R14 down to R0",
         [] {
             return Combine(Update(R15, -64, -64),
                            Assign(Multiple(16), RegisterRun({14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, true)));
         },
         "Stack:-64 | KXSTOREML R15,R15"},
        {"store PR and R14 down to R8",
         [] { return Combine(Update(R15, -32, -32), Assign(Multiple(8), RegisterRun({14, 13, 12, 11, 10, 9, 8}, true))); },
         "Stack:-32 | KXSTOREMU R15,R8"},
        {"load R0 up to R3", [] { return Combine(Update(R15, 16, 16), Assign(RegisterRun({0, 1, 2, 3}, false), Multiple(4))); },
         "Stack:16 | KXLOADML R15,R3"},
        {"load R10 up to R14 and PR, the update second",
         [] { return Combine(Assign(RegisterRun({10, 11, 12, 13, 14}, true), Multiple(6)), Update(R15, 24, 24)); },
         "Stack:24 | KXLOADMU R15,R10"},
        {"the ends of the run only", [] { return Combine(Update(R15, -20, -20), Assign(Multiple(5), RegisterRun({4, 0}, false))); },
         "Stack:-20 | KXSTOREML R15,R4"},
    };
    // Makes the dump show the stack offset, so the cases also check that the update's stack size
    // reaches the single instruction that replaces it.
    opt_pseudo_pseudo_adjust_stack = 1;
    for (const MoveCase& c : cases) {
        use("KXM");
        restart();
        PGCombineNode(c.build(), nullptr);
        EXPECT_EQ(Joined(), c.expected) << c.name;
    }
    use("KXM");
    struct Bad {
        const char* name;
        std::function<ILNode*()> build;
    };
    // Each entry breaks one rule of the pattern: the direction of the update, the ends of the run,
    // PR's place in it, or the base register. The count and step fit the rest of the pattern where
    // that is possible, so the refusal comes from the rule named.
    const Bad bad[] = {
        {"a store whose update adds", [] { return Combine(Update(R15, 12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))); }},
        {"a load whose update subtracts", [] { return Combine(Update(R15, -8), Assign(RegisterRun({0, 1}, false), Multiple(2))); }},
        {"a high run without PR", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({14, 13, 12}, false))); }},
        {"a high run short of R14", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({9, 8}, true))); }},
        {"PR with part of the low run", [] { return Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({1, 0}, true))); }},
        {"another register than R15", [] { return Combine(Update(R4, -8), Assign(Multiple(2), RegisterRun({1, 0}, false))); }},
    };
    // EXPECT_EXIT runs its statement in a child process and passes when that process ends with
    // code 11, the code of an internal error. The node is built in the child too, so neither the
    // stream nor the globals of the parent change, and the loop needs no restart.
    for (const Bad& b : bad)
        EXPECT_EXIT(PGCombineNode(b.build(), nullptr), ::testing::ExitedWithCode(11), "") << b.name;
    /* the moves are the KXM models' own */
    use("KXB");
    EXPECT_EXIT(PGCombineNode(Combine(Update(R15, -12), Assign(Multiple(3), RegisterRun({2, 1, 0}, false))), nullptr),
                ::testing::ExitedWithCode(11), "");
}

/* --- System builtins, GBR-relative byte operations and bit operations -------------------- */

enum { LIL_VBR = 57 };

// The builtin is recognised by the symbol's name, so the text has to be exact. operand may be null
// for builtins that take none. The fixture is passed in because the symbol has to be stored there.
ILNode* SysCode(SelectorTest& t, const char* name, ILNode* operand)
{
    ILNode* n = SelectorTest::op(IL_SYS_CODE, {operand});
    IL_SetWordPtr(n, LIL_WORD_SYS_CODE_SYMBOL, t.Symbol(name));
    return n;
}
// A byte operation in memory. The cases use code 1 for OR and 4 for test and set. The value is an
// unsigned byte: -1 comes out as 255 in KXORIB 255,A(R0,GBR). With GBR as base the index has to be
// R0; KXTASB uses a base alone and leaves index null.
ILNode* MemDirect(int code, int value, ILNode* base, ILNode* index)
{
    ILNode* n = SelectorTest::Op(IL_MEM_DIRECT, {base, index}, 1, false);
    Lil_SetField(n, LF_MemDirectCode, code);
    Lil_SetField(n, LF_MemDirectValue, value);
    return n;
}
// target is either a register or a byte made by LilMem, and the code has to suit it: the cases set
// a bit in R3 with 5 and load a memory bit into T with 7. Code 9 on a register is rejected, as is
// a bit number of 8.
ILNode* BitOp(int code, ILNode* target, ILNode* bit)
{
    ILNode* n = SelectorTest::Op(IL_BIT_OP, {target, bit});
    Lil_SetField(n, LF_BitOpCode, code);
    return n;
}
// One unsigned byte in memory at base plus displacement, used as the target of bit operations. The
// displacement has 12 bits, so 4095 is the highest and 4096 is rejected.
ILNode* LilMem(ILNode* base, ILNode* disp)
{
    ILNode* n = SelectorTest::Op(IL_LIL_MEM, {base, disp}, 1, false);
    Lil_SetField(n, LF_LilMemByteSize, 1);
    return n;
}

// Builtins that write a register go through RunAssign with that register as destination, those
// with no result are passed to PGSysCodeNode directly. The cache builtins carry a need, since they
// end in an internal error on a model without the instruction. SR as a whole and its T bit take
// different copies.
const std::vector<Case>& SystemCases()
{
    using S = SelectorTest;
    static const std::vector<Case> cases = {
        {"set_imask", "KXB", ANY, [](S& t) { RunAssign(S::Sr(), SysCode(t, "_builtin_set_imask", S::R(4))); },
         "KXLDCSR R4,SR"},
        {"get_vbr", "KXB", ANY, [](S& t) { RunAssign(S::R(3), SysCode(t, "_builtin_get_vbr", S::reg(LIL_VBR))); },
         "KXSTCVBR VBR,R3"},
        {"set_gbr", "KXB", ANY, [](S& t) { RunAssign(S::reg(LIL_GBR), SysCode(t, "_builtin_set_gbr", S::R(4))); },
         "KXLDCGBR R4,GBR"},
        {"icbi", "KXGL", INSTRUCTION_CACHE, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", S::R(4)), nullptr); },
         "KXICBI R4"},
        {"ocbwb", "KXE", OPERAND_CACHE, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_ocbwb", S::R(4)), nullptr); },
         "KXOCBWB R4"},
        {"dummy_inst", "KXB", ANY, [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_dummy_inst", nullptr), nullptr); }, ""},
        {"or.b", "KXB", ANY, [](S&) { PGMemDirectNode(MemDirect(1, -1, S::reg(LIL_GBR), S::R(0))); },
         "KXORIB 255,A(R0,GBR)"},
        {"tas.b", "KXB", ANY, [](S&) { PGMemDirectNode(MemDirect(4, 0, S::R(5), nullptr)); }, "KXTASB R5"},
        {"bset", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(3))); }, "KXBSET 3,R3"},
        {"bld.b of a static", "KXM", EXTENDED,
         [](S&) { RunAssign(S::T(), BitOp(7, LilMem(S::R(4), S::Imm(100)), S::Imm(6))); },
         "KXBLDB 6,disp=100,base=R4"},
        {"stc sr", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::Sr()})); },
         "KXSTCSR SR,R1"},
        {"ldc sr", "KXB", ANY, [](S&) { RunAssign(S::Sr(), S::Op(IL_SPECIAL_COPY, {S::R(1)})); },
         "KXLDCSR R1,SR"},
        {"movt", "KXB", ANY, [](S&) { RunAssign(S::R(1), S::Op(IL_SPECIAL_COPY, {S::SrT()})); },
         "KXMOVT R1"},
    };
    return cases;
}

/* --- Machine-code nodes ---------------------------------------------------------- */

enum { LIL_FPSCR = 22 };

// number selects the instruction, and the cases cover 0 to 16. Numbers 17, 20 and 25 end in an
// internal error. The operands differ by number, and too few of them for div1 give no code instead
// of an error.
ILNode* MachineCode(int number, std::initializer_list<ILNode*> operands)
{
    ILNode* n = SelectorTest::Op(IL_MACHINE_CODE, operands);
    Lil_SetField(n, LF_MachineCodeOpCode, number);
    return n;
}
// For machine codes without a result: the null stands where the destination would be. Codes that
// write a register or the T bit are run through RunAssign instead.
void RunCode(ILNode* code) { PGMachineCodeNode(code, nullptr); }

/* The instruction forms: div1 Rm,Rn and div0s Rm,Rn take the divisor first,
 * movt Rn writes the T bit into its only register. */
const std::vector<Case>& MachineCodeCases()
{
    using S = SelectorTest;
    // The LIL has the dividend first, which is also the destination, so MachineCode(6, {R2, R5})
    // reads KXDIV1 R5,R2. The two KXFPCHG cases use different numbers, 11 and 12, for one
    // instruction that switches the precision either way.
    static const std::vector<Case> cases = {
        {"sleep", "KXB", ANY, [](S&) { RunCode(MachineCode(0, {})); }, "KXSLEEP"},
        {"trapa #12", "KXB", ANY, [](S&) { RunCode(MachineCode(1, {S::Imm(12)})); }, "KXTRAP #12"},
        {"nop", "KXB", ANY, [](S&) { RunCode(MachineCode(2, {})); }, "KXNOP"},
        {"ocbi @R4", "KXE", OPERAND_CACHE, [](S&) { RunCode(MachineCode(3, {S::R(4)})); }, "KXOCBI R4"},
        {"ocbp @R5", "KXGL", OPERAND_CACHE, [](S&) { RunCode(MachineCode(4, {S::R(5)})); }, "KXOCBP R5"},
        {"ocbwb @R6", "KXG", OPERAND_CACHE, [](S&) { RunCode(MachineCode(5, {S::R(6)})); }, "KXOCBWB R6"},
        {"div1 R5,R2", "KXB", ANY,
         [](S&) { RunAssign(S::Pair(S::R(2), S::SrT()), MachineCode(6, {S::R(2), S::R(5)})); }, "KXDIV1 R5,R2"},
        {"div0s R5,R2", "KXB", ANY, [](S&) { RunAssign(S::SrT(), MachineCode(7, {S::R(2), S::R(5)})); },
         "KXDIV0S R5,R2"},
        {"div0u", "KXB", ANY, [](S&) { RunAssign(S::SrT(), MachineCode(8, {})); }, "KXDIV0U"},
        {"movt R3", "KXB", ANY, [](S&) { RunAssign(S::R(3), MachineCode(9, {S::T()})); }, "KXMOVT R3"},
        /* without a destination movt has nothing to write */
        {"movt as a statement", "KXB", ANY, [](S&) { RunCode(MachineCode(9, {S::T()})); }, ""},
        {"resbank", "KXM", EXTENDED, [](S&) { RunAssign(S::Pair(S::R(0), S::R(1)), MachineCode(10, {S::R(15)})); },
         "KXRESBANK"},
        {"fpchg to single", "KXG", NEWEST_UNIT, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(11, {})); },
         "KXFPCHG"},
        {"fpchg to double", "KXG", NEWEST_UNIT, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(12, {})); },
         "KXFPCHG"},
        {"frchg", "KXE", FPU_VECTOR, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(13, {})); }, "KXFRCHG"},
        {"fschg", "KXE", FPU_DOUBLE, [](S&) { RunAssign(S::reg(LIL_FPSCR), MachineCode(14, {})); }, "KXFSCHG"},
        {"ldtlb", "KXD", MMU, [](S&) { RunCode(MachineCode(15, {})); }, "KXLDTLB"},
        {"trace R4", "KXB", NOT_FIRST, [](S&) { RunCode(MachineCode(16, {S::R(4)})); }, "KXTRACE R4"},
    };
    return cases;
}

/* --- DSP nodes ------------------------------------------------------------------ */

/* LIL register codes of the DSP registers and the repeat counter. */
enum { LIL_DX0 = 84, LIL_DX1, LIL_DY0, LIL_DY1, LIL_DA0, LIL_DA1, LIL_DM0, LIL_DM1, LIL_RC = 99 };

// a and b are the sources and may be null where an operation has fewer. carry is T for the forms
// that take it in: code 2 gives KXPADD without it and KXPADDC with it. For codes 18 and 19, a is
// the repeat count.
ILNode* Dsp(int code, ILNode* a, ILNode* b, ILNode* carry = nullptr)
{
    ILNode* n = SelectorTest::op(IL_LIL_DSP, {a, b, carry});
    Lil_SetField(n, LF_LilDspCode, code);
    return n;
}
/* an accumulator as a whole is its part 4; part 0 names its guard bits */
ILNode* D(int lil) { return SelectorTest::reg(lil, lil == LIL_DA0 || lil == LIL_DA1 ? 4 : 0); }

/* The forms follow the unit's register groups: Sx = X0 X1 A0 A1, Sy = Y0 Y1
 * M0 M1, any of the eight as the destination; the multiply takes X0 X1 Y0 A1
 * and Y0 Y1 X0 A1 into M0 M1 A0 A1; a shift by an immediate shifts its
 * destination in place.  The dump of a three-register form names the first
 * source, the destination, then the second source as "temp". */
const std::vector<Case>& DspCases()
{
    using S = SelectorTest;
    // Several cases sit on the edge of a range: an arithmetic shift by 32, a logical one by -16
    // and a repeat count of 255 are accepted, while RejectedDspOperations tries 33, -17 and 256.
    // Counts go into LIL_RC, and an immediate count gives the "I" form.
    static const std::vector<Case> cases = {
        {"padd x0,y0,a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0))); },
         "KXPADD X0,A0,temp=Y0"},
        {"paddc with the carry", "KXBDSP", DSP,
         [](S&) { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0), S::T())); }, "KXPADDC X0,A0,temp=Y0"},
        {"pabs of an X-side source", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(1, D(LIL_DX1), nullptr)); },
         "KXPABSX X1,A1"},
        {"pabs of a Y-side source", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DM0), Dsp(1, D(LIL_DY1), nullptr)); },
         "KXPABSY Y1,M0"},
        {"pclr a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(4, nullptr, nullptr)); }, "KXPCLR A0"},
        {"pcmp x0,y1", "KXBDSP", DSP, [](S&) { PGDspNode(Dsp(5, D(LIL_DX0), D(LIL_DY1)), nullptr); },
         "KXPCMP X0,Y1"},
        {"pmuls x1,y1,m1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DM1), Dsp(10, D(LIL_DX1), D(LIL_DY1))); },
         "KXPMULS X1,M1,temp=Y1"},
        {"psha #32,a0", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA0), Dsp(14, D(LIL_DA0), S::Imm(32))); },
         "KXPSHAI 32,A0"},
        {"psha x0,y0,a1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(14, D(LIL_DX0), D(LIL_DY0))); },
         "KXPSHA X0,A1,temp=Y0"},
        {"pshl #-16,a1", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DA1), Dsp(15, D(LIL_DA1), S::Imm(-16))); },
         "KXPSHLI -16,A1"},
        {"psubc", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_DY0), Dsp(16, D(LIL_DA1), D(LIL_DM1), S::T())); },
         "KXPSUBC A1,Y0,temp=M1"},
        {"setrc #255", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_RC), Dsp(18, S::Imm(255), nullptr)); },
         "KXSETRCI #255"},
        {"setrc r3", "KXBDSP", DSP, [](S&) { RunAssign(D(LIL_RC), Dsp(18, S::R(3), nullptr)); }, "KXSETRC R3"},
        {"ldrc #10", "KXGLDSP", DSP_LATEST, [](S&) { RunAssign(D(LIL_RC), Dsp(19, S::Imm(10), nullptr)); },
         "KXLDRCI #10"},
    };
    return cases;
}

// Runs one case on its own model and compares the whole stream. The order is fixed: use clears the
// record, restart empties the stream, and run may then change the record or a flag for itself.
void ExpectCase(SelectorTest& t, const Case& c)
{
    t.use(c.model);
    t.restart();
    // One of the float cases turns this on and does not turn it off again. Without the reset,
    // single-precision cases after it would be selected as if single arithmetic were forbidden.
    opt_pseudo_no_single_precision_arithmetic = 0;
    c.run(t);
    // An expectation and not an assertion, so that one wrong case does not hide the rest of its
    // table. The case name is needed in the message, since all cases of a table share this line.
    EXPECT_EQ(SelectorTest::Joined(), c.expected) << c.name;
}

TEST_F(SelectorTest, IntegerOperations)
{
    for (const Case& c : IntegerCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, FloatingPointCompares)
{
    for (const Case& c : FloatCompareCases())
        ExpectCase(*this, c);
}

// A frame offset is not final yet, so it cannot go into the add's short immediate. The selector
// moves it to R0 and adds the register. The move carries the revise mark, and both records carry
// the frame mark that ties them together.
TEST_F(SelectorTest, FrameOffsetAddGoesThroughR0)
{
    RunAssign(R(15), Op(IL_INT_ADD, {R(15), Imm(-64, 1)}));
    const auto v = Instructions();
    // An assertion, because the lines below index v[1]. With fewer records they would read past
    // the end.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(Line(v[0]), "(R)KXMOVI -64,R0");
    EXPECT_EQ(v[0]->Revise, 3);
    EXPECT_EQ(v[0]->FrameMark, 3);
    EXPECT_EQ(Line(v[1]), "KXADD R0,R15");
    EXPECT_EQ(v[1]->FrameMark, 3);
}

// The add uses 4 but its stack size is -12. The two differ on purpose: a StackOffset of -12 shows
// that the record takes the node's own field and not the immediate.
TEST_F(SelectorTest, StackSizeOfAnAddReachesItsRecord)
{
    opt_pseudo_pseudo_adjust_stack = 1;
    ILNode* add = Op(IL_INT_ADD, {R(3), Imm(4)});
    IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, -12);
    RunAssign(R(3), add);
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->StackOffset, -12);
    EXPECT_EQ(v[0]->Revise, 0);
}

/* Inputs that the allocation or the LIL generation must never produce end the
 * run with an internal error. */
TEST_F(SelectorTest, RejectedIntegerInputs)
{
    using S = SelectorTest;
    struct Bad {
        const char* name;
        std::function<void()> run;
    };
    // The entries mark the limits of each form. An immediate compare needs 0 or R0, an immediate
    // AND needs R0 and a value up to 255, and an unmarked add immediate of 1000 is too large for
    // R3. Two-operand instructions overwrite their first operand, so another destination is
    // refused. A carry or borrow has to be in T when the form depends on it.
    const Bad bad[] = {
        {"unsigned cmp/pl", [] { RunAssign(S::T(), S::Compare(4, true, S::R(3), S::Imm(0))); }},
        {"signed cmp/gt #1", [] { RunAssign(S::T(), S::Compare(4, false, S::R(3), S::Imm(1))); }},
        {"signed cmp/ge #2", [] { RunAssign(S::T(), S::Compare(3, false, S::R(3), S::Imm(2))); }},
        {"cmp/eq #5 not in R0", [] { RunAssign(S::T(), S::Compare(2, false, S::R(3), S::Imm(5))); }},
        {"condition 5", [] { RunAssign(S::T(), S::Compare(5, false, S::R(3), S::R(4))); }},
        {"two immediates", [] { RunAssign(S::T(), S::Compare(2, false, S::Imm(1), S::Imm(2))); }},
        {"an immediate first", [] { RunAssign(S::T(), S::Compare(2, false, S::Imm(1), S::R(2))); }},
        {"an 8-byte compare",
         [] {
             // Compare sets a 4-byte type, so the 8-byte type is put on afterwards. The target has
             // no single compare for that width.
             ILNode* c = S::Compare(2, false, S::R(2), S::R(3));
             IL_SetNodeType(c, S::int_attr(8), ATTR_KIND_INTEGER);
             RunAssign(S::T(), c);
         }},
        {"compare into a PAIR", [] { RunAssign(S::Pair(S::R(1), S::T()), S::Compare(2, false, S::R(2), S::R(3))); }},
        {"and #256", [] { RunAssign(S::R(0), S::Op(IL_AND, {S::R(0), S::Imm(256)})); }},
        {"and #15 not in R0", [] { RunAssign(S::R(3), S::Op(IL_AND, {S::R(3), S::Imm(15)})); }},
        {"or into another register", [] { RunAssign(S::R(4), S::Op(IL_OR, {S::R(3), S::R(5)})); }},
        {"add #1000 to R3", [] { RunAssign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::Imm(1000)})); }},
        {"add into another register", [] { RunAssign(S::R(4), S::Op(IL_INT_ADD, {S::R(3), S::R(5)})); }},
        {"addv with a carry not in T",
         [] { RunAssign(S::Pair(S::R(3), S::T()), S::Op(IL_INT_ADD, {S::R(3), S::R(5), S::R(6)})); }},
        {"sub from #1", [] { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(1), S::R(5)})); }},
        {"negc with a borrow not in T", [] { RunAssign(S::R(3), S::Op(IL_INT_SUB, {S::Imm(0), S::R(5), S::R(6)})); }},
        {"sub into another register", [] { RunAssign(S::R(4), S::Op(IL_INT_SUB, {S::R(3), S::R(5)})); }},
        {"copy of an immediate", [] { RunAssign(S::R(4), S::Op(IL_INT_COPY, {S::Imm(3)})); }},
    };
    for (const Bad& b : bad)
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
}

TEST_F(SelectorTest, RejectedFloatingPointCompares)
{
    use("KXE");
    // Conditions 2 and 4 are the ones FloatCompareCases accepts. These three are valid numbers for
    // an integer compare or close to them, and the floating selector has to refuse them instead of
    // choosing a near form.
    for (int condition : {3, 5, 8}) {
        ILNode* c = FOp(IL_FLOAT_COMP, {FR(4), FR(5)}, false);
        Lil_SetField(c, LF_FloatCompType, condition);
        EXPECT_EXIT(RunAssign(T(), c), ::testing::ExitedWithCode(11), "") << condition;
    }
}

TEST_F(SelectorTest, LoadsAndStores)
{
    for (const Case& c : MemoryCases())
        ExpectCase(*this, c);
}

// XMTRX lies in the other bank of floating registers, so the selector switches banks with KXFRCHG,
// moves sixteen singles as FR0 to FR15 and switches back. Without the second switch all later
// floating code would work on the wrong bank. The base moves by 16 * 4 = 64 and has to end where
// it began.
TEST_F(SelectorTest, MatrixLoadsAndStoresMoveTheOtherBank)
{
    use("KXE");
    RunAssign(reg(LIL_XMTRX), Load(R(4), Imm(0), 4));
    std::string expected = "KXFRCHG";
    for (int i = 0; i < 16; ++i)
        expected += "; KXFLOADSP R4,FR" + std::to_string(i);
    expected += "; KXFRCHG; KXADDI -64,R4";
    EXPECT_EQ(Joined(), expected);
    restart();
    RunStore(Store(R(4), Imm(0), 4), reg(LIL_XMTRX));
    // The store runs from the top: R4 goes up by 64 first, and the pre-decrement stores from FR15
    // down to FR0 bring it back, so no add stands at the end.
    expected = "KXADDI 64,R4; KXFRCHG";
    for (int i = 15; i >= 0; --i)
        expected += "; KXFSTORESM R4,FR" + std::to_string(i);
    expected += "; KXFRCHG";
    EXPECT_EQ(Joined(), expected);
}

// A double load from R15 moves the stack pointer for a moment. The post-increment of the first
// half is recorded as +4 and the closing add as -4, so the offsets cancel and the stack depth
// after the load is what it was.
TEST_F(SelectorTest, StackOffsetsOfTheDoubleHalves)
{
    use("KXE");
    // Set after use, which would have cleared it.
    record.endian = 1;
    opt_pseudo_pseudo_adjust_stack = 1;
    RunAssign(DR(0), Load(R(15), Imm(0), 8, ATTR_KIND_FLOAT));
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->StackOffset, 4);
    EXPECT_EQ(v[2]->StackOffset, -4);
}

// Calls the store helper directly to test both sides of the limit. An 8-bit displacement ends at
// 255, which KXB accepts, and 256 is refused there.
TEST_F(SelectorTest, ByteStoreToGbrUsesTheEightBitRange)
{
    PGImmediate d{};
    d.value = 255;
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=255,base=GBR");
    d.value = 256;
    EXPECT_EXIT(PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0), ::testing::ExitedWithCode(11), "");
    // d.value is still 256. The extended model has a longer displacement, so the store that KXB
    // refuses now goes through with the same instruction name.
    use("KXM");
    restart();
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=256,base=GBR");
}

TEST_F(SelectorTest, RejectedLoadsAndStores)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void()> run;
    };
    // Model and input belong together in each entry, since some inputs are refused on one model
    // and accepted on another: the zero-extended word load works on KXM. Others break a register
    // rule that holds for the form: R0 for byte displacements and as the index, 0 as the
    // displacement of a floating load.
    const Bad bad[] = {
        {"KXB", "byte load with displacement into R1", [] { RunAssign(S::R(1), Load(S::R(4), S::Imm(3), 1)); }},
        {"KXB", "zero-extended word load off the extended models",
         [] { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }},
        {"KXB", "load from GBR+1024", [] { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(1024), 4)); }},
        {"KXB", "load from R4+100", [] { RunAssign(S::R(3), Load(S::R(4), S::Imm(100), 4)); }},
        {"KXB", "indexed load through R1", [] { RunAssign(S::R(3), Load(S::R(4), S::R(1), 4)); }},
        {"KXE", "single load with a displacement", [] { RunAssign(S::FR(2), Load(S::R(4), S::Imm(4), 4, ATTR_KIND_FLOAT)); }},
        {"KXE", "16-byte load into a double register",
         [] {
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             RunAssign(S::DR(2), load);
         }},
        {"KXBDSP", "DSP load from X memory into Y0",
         [] {
             // LIL_X0 + 2 is number 86, the same as LIL_DY0. The load is marked for the X bus,
             // which does not deliver into the Y registers.
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             RunAssign(S::reg(LIL_X0 + 2), load);
         }},
        {"KXB", "load with an address update", [] { PGLoadNode(Load(S::R(4), S::Imm(0), 4), S::R(3), 1); }},
        {"KXG", "unaligned load into R3",
         [] { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_LoadIsUnaligned, 1); })); }},
        {"KXB", "store to R4+100", [] { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }},
        {"KXB", "byte store of R1 to R5+7", [] { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(1)); }},
        {"KXB", "indexed store through R1", [] { RunStore(Store(S::R(4), S::R(1), 4), S::R(3)); }},
        {"KXE", "double store to R15", [] { RunStore(Store(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); }},
        {"KXBDSP", "DSP store to X memory through R2",
         [] {
             // The address register is the fault in this input: the accepted X-bus store uses R4,
             // this one R2.
             ILNode* store = Store(S::R(2), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             RunStore(store, S::reg(LIL_A0, 4));
         }},
        {"KXB", "store completer 4",
         [] { RunStore(With(Store(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_StoreCompleter, 4); }),
                       S::R(1)); }},
    };
    for (const Bad& b : bad) {
        // No restart is needed here. The selector runs in the child process that EXPECT_EXIT
        // starts, so the parent's stream stays empty.
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, ConstantsAddressesAndPrefetches)
{
    for (const Case& c : ConstantCases())
        ExpectCase(*this, c);
    /* the address operand of the literal load names the global */
    use("KXB");
    restart();
    // A constant of 8 with a base symbol stands for _h + 8. The record has to keep the two apart,
    // the symbol in AddrLabel and the 8 in AddrDisp, and the text comparison of the table does not
    // check which symbol is meant.
    Csym* c = int_const(8, 4);
    c->BaseSymbol = Symbol("_h");
    c->BaseSymbol->StorageFlags = 1;
    RunAssign(R(2), LoadConstant(lil_const(c)));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Addr.AddrLabel, reinterpret_cast<uintptr_t>(c->BaseSymbol));
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 8);
    /* an instruction prefetch on a model that has one */
    use("KXG");
    restart();
    ILNode* p = ternary(IL_PREFETCH, R(4), nullptr, nullptr);
    // KXG has the instruction prefetch, as KXGL does in the table. The flag is what separates it
    // from the data prefetch.
    Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
    PGPrefetchNode(p);
    EXPECT_EQ(Joined(), "KXPREFI R4");
}

TEST_F(SelectorTest, RejectedConstants)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void(S&)> run;
    };
    // The single instructions load 0.0 and 1.0 and nothing else, so 2 is refused as an immediate
    // and as a constant. A double 0.0 is accepted as two halves on KXBF and refused on KXE. KXMOVA
    // needs R0 and a constant, and a constant load needs a constant operand.
    const Bad bad[] = {
        {"KXBF", "fldi of 2", [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(2))); }},
        {"KXBF", "a constant 2.0", [](S& t) { RunAssign(S::FR(4), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        /* a double other than 0.0 comes from its pool entry, never from here */
        {"KXE", "a double constant into a double register", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXBF", "a double 2.0 into a pair", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXE", "a double 0.0 on a double-precision unit", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); }},
        {"KXB", "mova into R1", [](S& t) { RunAssign(S::R(1), S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))})); }},
        {"KXB", "mova of an immediate", [](S&) { RunAssign(S::R(0), S::op(IL_LOAD_ADDRESS, {S::Imm(5)})); }},
        {"KXB", "a constant load of a register", [](S&) { RunAssign(S::R(0), LoadConstant(S::R(3))); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(*this), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, ShiftsMultipliesExtensionsAndSpecialCopies)
{
    for (const Case& c : ArithmeticCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, RejectedArithmetic)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void()> run;
    };
    // Several entries are valid LIL on another model: a register shift works on KXD, KXMUL on KXB,
    // the divide on KXM. The rest are wrong on any model, such as a shift by 3, a rotate through a
    // register other than T, or T set to 2.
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
                             // Asks for the direct register product with R1 as the second factor.
                             // The same multiply without this flag is accepted and goes through
                             // MACL.
                             Lil_SetField(n, LF_IntMpyTargetIsReg, 1);
                         })); }},
        {"KXB", "divide without divide instructions", [] { RunAssign(S::R(3), S::Op(IL_INT_DIV, {S::R(3), S::R(0)})); }},
        {"KXB", "extension of 4 bytes",
         [] { RunAssign(S::R(3), Flagged(S::Op(IL_SIGN_EXTEND, {S::R(2)}), [](ILNode* n) {
                             Lil_SetField(n, LF_SourceByteSize, 4);
                         })); }},
        {"KXB", "a 12-bit field", [] { RunAssign(S::R(3), Flagged(S::Op(IL_BITFIELD_GET, {S::R(2)}), [](ILNode* n) {
                                              Lil_SetField(n, LF_BitfieldGetBitLength, 12);
                                          })); }},
        {"KXB", "a 64-bit field", [] { RunAssign(S::R(3), S::Op(IL_BITFIELD_GET, {S::R(2)})); }},
        {"KXB", "swap of a pointer",
         [] {
             ILNode* n = S::Op(IL_SWAP, {S::R(2)});
             // Header bit 19 marks the value as a pointer. The swap itself would be valid, as the
             // 4-byte case in ArithmeticCases shows.
             IL_SetHeader(n, IL_Header(n) | (1u << 19));
             RunAssign(S::R(3), n);
         }},
        {"KXE", "saturation off the extended models",
         [] {
             RunAssign(S::Pair(S::R(3), S::T()), Flagged(S::Op(IL_CLIP, {S::R(3)}), [](ILNode* n) {
                           Lil_SetField(n, LF_ClipByteSize, 1);
                       }));
         }},
        {"KXB", "T set to 2", [] { RunAssign(S::T(), S::Op(IL_SPECIAL_COPY, {S::Imm(2)})); }},
        {"KXB", "an immediate into MACL", [] { RunAssign(S::reg(LIL_MACL), S::Op(IL_SPECIAL_COPY, {S::Imm(1)})); }},
        {"KXB", "copy of R2 into SSR", [] { RunAssign(S::reg(54), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "copy of R2 into A1", [] { RunAssign(S::reg(LIL_A0 + 1, 4), S::Op(IL_SPECIAL_COPY, {S::R(2)})); }},
        {"KXB", "inverted T off the extended models",
         [] { RunAssign(S::R(4), Flagged(S::Op(IL_SPECIAL_COPY, {S::T()}), [](ILNode* n) {
                             Lil_SetField(n, LF_SpecialCopyInvertsResult, 1);
                         })); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, FloatingPointArithmeticConversionsAndCopies)
{
    for (const Case& c : FloatCases())
        ExpectCase(*this, c);
    // Outside the table because it needs support_nop on. A single copied onto itself, which gives
    // nothing in the table, now has to stay as an instruction.
    use("KXBF");
    restart();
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
        std::function<void()> run;
    };
    // The first two break register rules: the destination has to be the first operand, and KXFMAC
    // multiplies by FR0. The others ask for something the model or the selector does not have. The
    // last is typed as an integer, which the floating selector has to refuse although the node
    // kind is a floating add.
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
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, CombinedOperations)
{
    for (const Case& c : CombineCases())
        ExpectCase(*this, c);
    /* the update's change of the stack pointer reaches the record */
    opt_pseudo_pseudo_adjust_stack = 1;
    // Restart empties the stream the table left behind. The flag set just above it is not touched
    // by restart, so the stack offset is recorded for the push.
    restart();
    ILNode* push = Combine(Update(R15, -4, -4), Assign(Store(R15(), Imm(0), 4), R(1)));
    // Marks the push as part of saving registers. The single record that replaces the two
    // assignments has to carry GENFLAG_SAVE_RESTORE as well as the offset of -4, or both facts
    // would be lost in the merge.
    Lil_SetField(push, LF_IsRegSaveRestoreCode, 1);
    PGCombineNode(push, nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->StackOffset, -4);
    EXPECT_TRUE(Instructions()[0]->GenFlags & GENFLAG_SAVE_RESTORE);
}

TEST_F(SelectorTest, RejectedCombinations)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void()> run;
    };
    // Each pair misses its pattern by one detail: the direction of the step, its size (4 for a
    // 2-byte store), the index register, the combine type, the model, or the number of children.
    // The selector has to stop, since emitting one half alone would drop the other.
    const Bad bad[] = {
        {"KXB", "load followed by a decrement",
         [] { PGCombineNode(Combine(Assign(S::R(1), Load(R4(), S::Imm(0), 4)), Update(R4, -4)), nullptr); }},
        {"KXB", "reverse store off the extended models",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 2)), nullptr); }},
        {"KXM", "reverse store with a wrong increment",
         [] { PGCombineNode(Combine(Assign(Store(R5(), S::Imm(0), 2), S::R(0)), Update(R5, 4)), nullptr); }},
        {"KXBDSP", "DSP load with R9 on the X bus",
         [] {
             ILNode* add = S::Op(IL_INT_ADD, {R4(), S::R(9)});
             PGCombineNode(Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Assign(R4(), add)),
                           nullptr);
         }},
        {"KXB", "children that match no pattern",
         [] {
             PGCombineNode(Combine(Assign(S::reg(LIL_MACH), S::Op(IL_INT_COPY, {S::R(1)})),
                                   Assign(S::reg(LIL_MACL), S::Op(IL_INT_COPY, {S::R(2)}))),
                           nullptr);
         }},
        {"KXA", "decrement and test on the first model",
         [] { PGCombineNode(Combine(Assign(S::T(), S::Compare(2, false, R3(), S::Imm(0))), Update(R3, -1)), nullptr); }},
        {"KXB", "one child", [] { PGCombineNode(MdFixture::list(IL_COMBINE, {Update(R3, -1)}), nullptr); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, SystemBuiltinsByteAndBitOperations)
{
    for (const Case& c : SystemCases())
        ExpectCase(*this, c);
    /* a memory bit operation on a frame object takes R0 and the revise mark */
    use("KXM");
    restart();
    // The offset of 8 is marked as a frame offset, so the record gets a revise mark of 2. The
    // second half repeats the operation on R4 without the mark and expects 0, with 8 and R4 in the
    // address fields.
    RunAssign(T(), BitOp(7, LilMem(R(15), Imm(8, 1)), Imm(2)));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Revise, 2);
    restart();
    RunAssign(T(), BitOp(7, LilMem(R(4), Imm(8)), Imm(2)));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Revise, 0);
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 8);
    EXPECT_EQ(Instructions()[0]->Addr.AddrBase, PSR_R4);
}

TEST_F(SelectorTest, MachineCodeNodes)
{
    for (const Case& c : MachineCodeCases())
        ExpectCase(*this, c);
    /* the bank restore is register save and restore code */
    use("KXM");
    restart();
    // The table checks the text of KXRESBANK. This repeats it to check the flag, which the text
    // does not show.
    RunAssign(Pair(R(0), R(1)), MachineCode(10, {R(15)}));
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_TRUE(Instructions()[0]->GenFlags & GENFLAG_SAVE_RESTORE);
    /* div1 without its divisor has too few operands and makes no instruction */
    restart();
    RunAssign(Pair(R(2), SrT()), MachineCode(6, {R(2)}));
    EXPECT_EQ(Joined(), "");
}

TEST_F(SelectorTest, RejectedMachineCodes)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void()> run;
    };
    // Numbers without an instruction are refused whatever their operands. ldtlb needs a model that
    // passes MMU, and trace one other than KXA. The remaining entries are nodes of a wrong shape:
    // an operand or destination that is no register, and a node that is no machine code.
    const Bad bad[] = {
        {"KXB", "a reserved number", [] { RunCode(MachineCode(17, {})); }},
        {"KXB", "a reserved number with a descriptor", [] { RunCode(MachineCode(20, {S::R(4), S::Imm(3)})); }},
        {"KXB", "a number past the table", [] { RunCode(MachineCode(25, {})); }},
        {"KXB", "ldtlb on KXB", [] { RunCode(MachineCode(15, {})); }},
        {"KXM", "ldtlb on KXM", [] { RunCode(MachineCode(15, {})); }},
        {"KXA", "trace on KXA", [] { RunCode(MachineCode(16, {S::R(4)})); }},
        {"KXB", "an operand of a variable", [] {
             ILNode* id = IL_NewNode(IL_LIL_ID);
             S::type_int(id);
             RunCode(MachineCode(16, {id}));
         }},
        {"KXB", "a destination that is no register", [] {
             RunAssign(S::Imm(3), MachineCode(9, {S::T()}));
         }},
        {"KXB", "a wrong node", [] { RunCode(S::Op(IL_INT_ADD, {S::R(1), S::R(2)})); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, DspOperationsAndRepeatLoops)
{
    for (const Case& c : DspCases())
        ExpectCase(*this, c);
    /* a repeat loop marks its start and its end */
    use("KXBDSP");
    restart();
    // The loop node holds two label numbers of the function. KXLDRS has to name the start and
    // KXLDRE the end, in that order. The labels are compared through PGLabelOf, which turns the
    // numbers 3 and 4 into the labels of the stream.
    ILNode* loop = IL_NewNode(IL_DSP_REPEAT);
    Lil_SetField(loop, LF_DspRepeatStartLabelNo, 3);
    Lil_SetField(loop, LF_DspRepeatEndLabelNo, 4);
    PGDspRepeatNode(loop);
    const auto code = Instructions();
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0]->Code, (uint32_t)KXLDRS);
    EXPECT_EQ(code[0]->Addr.AddrLabel, PGLabelOf(3));
    EXPECT_EQ(code[1]->Code, (uint32_t)KXLDRE);
    EXPECT_EQ(code[1]->Addr.AddrLabel, PGLabelOf(4));
}

TEST_F(SelectorTest, RejectedDspOperations)
{
    using S = SelectorTest;
    struct Bad {
        const char* name;
        std::function<void()> run;
    };
    // The values lie one step past an accepted one where there is a range: 33 after 32, -17 after
    // -16, 256 after 255, and 0 below the smallest count. The others put a register in a group the
    // instruction does not take, or an unknown code.
    const Bad bad[] = {
        {"padd with the first source on the Y side", [] { RunAssign(D(LIL_DA0), Dsp(2, D(LIL_DY0), D(LIL_DX0))); }},
        {"psha by 33", [] { RunAssign(D(LIL_DA0), Dsp(14, D(LIL_DA0), S::Imm(33))); }},
        {"pshl by -17", [] { RunAssign(D(LIL_DA0), Dsp(15, D(LIL_DA0), S::Imm(-17))); }},
        {"pmuls into x0", [] { RunAssign(D(LIL_DX0), Dsp(10, D(LIL_DX1), D(LIL_DY1))); }},
        {"pabs from R3", [] { RunAssign(D(LIL_DA0), Dsp(1, S::R(3), nullptr)); }},
        {"setrc #0", [] { RunAssign(D(LIL_RC), Dsp(18, S::Imm(0), nullptr)); }},
        {"setrc #256", [] { RunAssign(D(LIL_RC), Dsp(18, S::Imm(256), nullptr)); }},
        {"setrc #5 into a0", [] { RunAssign(D(LIL_DA0), Dsp(18, S::Imm(5), nullptr)); }},
        {"ldrc #0", [] { RunAssign(D(LIL_RC), Dsp(19, S::Imm(0), nullptr)); }},
        {"DSP kind 20", [] { RunAssign(D(LIL_DA0), Dsp(20, D(LIL_DX0), D(LIL_DY0))); }},
        {"a repeat of another node", [] { PGDspRepeatNode(S::R(3)); }},
    };
    // Set once before the loop, because all entries are for this model and the child processes do
    // not change the parent's record.
    use("KXBDSP");
    for (const Bad& b : bad)
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
}

/* A parallel group is one operation (or an add or subtract merged with the
 * multiply after it) with at most one move on each bus, bracketed by the
 * group's marks. */
TEST_F(SelectorTest, ParallelDspGroups)
{
    using S = SelectorTest;
    use("KXBDSP");
    // Lambdas and not ready nodes, so each use gets a tree of its own. One rejected group holds
    // the same add twice.
    auto padd = [] { return Assign(D(LIL_DA0), Dsp(2, D(LIL_DX0), D(LIL_DY0))); };
    auto pmuls = [] { return Assign(D(LIL_DM1), Dsp(10, D(LIL_DX1), D(LIL_DY1))); };
    auto xload = [] {
        return Combine(Assign(S::reg(LIL_X0), XBus(Load(R4(), S::Imm(0), 2, ATTR_KIND_FIXED))), Update(R4, 2));
    };
    // Type 11 makes the combine a parallel group. Its elements may be an operation or a nested
    // combine such as xload, which is itself a move with an address update.
    auto group = [](std::initializer_list<ILNode*> elements) {
        ILNode* n = MdFixture::list(IL_COMBINE, elements);
        Lil_SetField(n, LF_CombineType, 11);
        return n;
    };
    restart();
    PGCombineNode(group({padd(), xload()}), nullptr);
    std::vector<uint32_t> codes;
    for (const PseudoCode* p : Instructions())
        codes.push_back(p->Code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{KXPADD, KXLOADXWP}));
    // The marks are pseudo operations, which Instructions leaves out, so they are looked up at the
    // two ends of the stream. Later steps need them to tell which instructions belong to one
    // group.
    EXPECT_TRUE(PS_IsPseudoOp(PS_mgr_get_top(), PS_START_OF_PARA));
    EXPECT_TRUE(PS_IsPseudoOp(PS_mgr_get_tail(), PS_END_OF_PARA));
    /* the add takes the multiply: the multiply's record stays behind it */
    restart();
    PGCombineNode(group({padd(), pmuls()}), nullptr);
    codes.clear();
    for (const PseudoCode* p : Instructions())
        codes.push_back(p->Code);
    // The add becomes the merged code and the multiply keeps its own record after it, which gives
    // two records for one combined operation. The operations have to come in this order; the list
    // below has the reverse and expects an error.
    EXPECT_EQ(codes, (std::vector<uint32_t>{KXPADDPMULS, KXPMULS}));

    const struct {
        const char* name;
        std::function<ILNode*()> make;
    } bad[] = {
        {"a multiply before the add", [&] { return group({pmuls(), padd()}); }},
        {"two X-bus moves", [&] { return group({xload(), xload()}); }},
        {"three operations", [&] { return group({padd(), pmuls(), padd()}); }},
        {"an integer add", [&] { return group({Assign(S::R(3), S::Op(IL_INT_ADD, {S::R(3), S::R(5)}))}); }},
        {"an element of another kind", [&] { return group({S::R(3)}); }},
    };
    for (const auto& b : bad) {
        // Clears what the accepted groups above left in the stream.
        restart();
        EXPECT_EXIT(PGCombineNode(b.make(), nullptr), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

/* The end of a repeat loop adds a jump to the loop's exit only when the exit
 * does not follow; the exit is the successor that is not the loop's start. */
TEST_F(SelectorTest, RepeatLoopEndsJumpToAnExitThatDoesNotFollow)
{
    using S = SelectorTest;
    use("KXBDSP");
    // Builds the end of a loop as the LIL has it: a condition on the repeat counter, combined with
    // the counter plus step. A repeat loop counts down by one, so -1 is accepted, and the test
    // passes -2 to see it refused.
    auto end_of_loop = [](int step) {
        ILNode* cond = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(cond, 1, D(LIL_RC));
        IL_SetParent(IL_Op(cond, 1), cond);
        ILNode* add = S::Op(IL_INT_ADD, {D(LIL_RC), S::Imm(step)});
        return Combine(cond, Assign(D(LIL_RC), add));
    };
    for (const bool exit_follows : {true, false}) {
        SCOPED_TRACE(exit_follows);
        restart();
        BBlock* b = BBlock_New();
        BBlock* start = BBlock_New();
        BBlock* exit = BBlock_New();
        BBlock* elsewhere = BBlock_New();
        BBlock_Connect(b, start, EDGE_TAKEN);
        BBlock_Connect(b, exit, EDGE_NOT_TAKEN);
        // Sequence is the block placed next in the layout. It is the only thing that differs
        // between the two runs, and it decides whether falling through reaches the exit.
        b->Sequence = exit_follows ? exit : elsewhere;
        // Filled in by hand with the two successors and their edge kinds, start first. The exit is
        // therefore found by comparing with the start of the loop and not by its place or by the
        // edge kind.
        BranchInfo info{PGBlockLabel(start), EDGE_TAKEN, PGBlockLabel(exit), EDGE_NOT_TAKEN};
        /* the loop: its repeat start, the start label, the start block's label */
        const uint32_t repeat_start = PG_new_label_no();
        PsOperand o;
        // Lays down the opening of a repeat loop in the stream: the KXLDRS naming a label, that
        // label, and directly behind it the label of the start block. With both labels at one
        // place the start block can be recognised as the start of the loop.
        PS_emit(KXLDRS, 0, PS_opnd_label(&o, repeat_start, 0));
        PS_emit_label(repeat_start);
        PS_emit_label(PGBlockLabel(start));
        PS_emit(KXNOP, 0, nullptr);
        // The selector takes the current block from PG_Walk, which restart and TearDown do not
        // clear. It is set for this one call and reset right after it, before the block could be
        // mistaken for that of another test.
        PG_Walk.block = b;
        EXPECT_EQ(PGCombineNode(end_of_loop(-1), &info), 0);
        PG_Walk.block = nullptr;
        const auto code = Instructions();
        if (exit_follows) {
            // The last instruction is still the KXNOP put there above, so nothing was added. The
            // hardware repeats the loop and then falls through to the exit.
            EXPECT_EQ(code.back()->Code, (uint32_t)KXNOP);
        } else {
            EXPECT_EQ(code.back()->Code, (uint32_t)KXJUMP);
            EXPECT_EQ(code.back()->Addr.AddrLabel, PGBlockLabel(exit));
        }
        /* a counter stepped by 2 is no repeat-loop end */
        EXPECT_EXIT(PGCombineNode(end_of_loop(-2), &info), ::testing::ExitedWithCode(11), "");
        /* without the branch information */
        EXPECT_EXIT(PGCombineNode(end_of_loop(-1), nullptr), ::testing::ExitedWithCode(11), "");
    }
}

TEST_F(SelectorTest, RejectedSystemOperations)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        std::function<void(S&)> run;
    };
    // The builtins have fixed destinations and operands: set_imask writes SR, icbi needs an
    // address and a model that has it. Byte operations index through R0. Bit numbers end at 7 and
    // displacements at 4095, so 8 and 4096 are the first values past the limit.
    const Bad bad[] = {
        {"KXB", "set_imask into R1", [](S& t) { RunAssign(S::R(1), SysCode(t, "_builtin_set_imask", S::R(4))); }},
        {"KXB", "an unknown builtin", [](S& t) { RunAssign(S::R(1), SysCode(t, "_builtin_nothing", S::R(4))); }},
        {"KXGL", "icbi without operand", [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", nullptr), nullptr); }},
        {"KXB", "icbi without the instruction", [](S& t) { PGSysCodeNode(SysCode(t, "_builtin_icbi", S::R(4)), nullptr); }},
        {"KXB", "or.b through R1", [](S&) { PGMemDirectNode(MemDirect(1, 3, S::reg(LIL_GBR), S::R(1))); }},
        {"KXB", "byte operation code 5", [](S&) { PGMemDirectNode(MemDirect(5, 3, S::reg(LIL_GBR), S::R(0))); }},
        {"KXM", "bset of bit 8", [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(8))); }},
        {"KXM", "bit operation code 9 on a register", [](S&) { RunAssign(S::R(3), BitOp(9, S::R(3), S::Imm(1))); }},
        {"KXM", "memory bit at 4096", [](S&) { RunAssign(S::T(), BitOp(7, LilMem(S::R(4), S::Imm(4096)), S::Imm(6))); }},
        {"KXE", "bit operation off the extended models", [](S&) { RunAssign(S::R(3), BitOp(5, S::R(3), S::Imm(3))); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(*this), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

/* --- Conditional branches ---------------------------------------------------- */

struct BranchCase {
    const char* name;
    bool head_not_taken; /* the head successor edge is the NOT_TAKEN one */
    char follows;        /* 'T' the taken successor, 'O' the other one, 'N' neither */
    // The LIL's own sense of the condition: the branch is taken when T is false. Combined with the
    // layout, which can turn the sense around once more, two reversals give KXJUMPT again.
    bool branch_false;
    // 0 for none, 1 for taken, 2 for not taken; 3 is rejected. It does not change the text of the
    // branch, just the Revise value in the last column.
    int prediction;
    const char* expected; /* T and O stand for the labels of the two successors */
    // What PGConditionalNode returns. 0 stands where it has already added the jump to the other
    // successor, or has no need of the caller; 1 is expected in all rows but the one that adds the
    // jump.
    int result;
    uint8_t revise;
};

TEST_F(SelectorTest, ConditionalBranchesFollowTheLayout)
{
    // The branch goes to the successor that does not follow. With the taken one next, KXJUMPT to
    // it would be pointless, so the opposite KXJUMPF to the other block is used. If neither
    // follows, two jumps are needed, and the head edge decides whether this selector or the walk
    // writes the second.
    static const BranchCase cases[] = {
        {"other follows", false, 'O', false, 0, "KXJUMPT T", 1, 0},
        {"taken follows: the opposite branch", false, 'T', false, 0, "KXJUMPF O", 1, 0},
        {"taken follows, branch on false", false, 'T', true, 0, "KXJUMPT O", 1, 0},
        {"neither follows, head taken: the walk adds the jump", false, 'N', false, 0, "KXJUMPT T", 1, 0},
        {"neither follows, head not taken: the jump is added here", true, 'N', false, 0, "KXJUMPT T; KXJUMP O", 0,
         0},
        {"head not taken, other follows", true, 'O', true, 0, "KXJUMPF T", 1, 0},
        {"predicted taken", false, 'O', false, 1, "KXJUMPT T", 1, 0x30},
        {"predicted not taken", false, 'O', false, 2, "KXJUMPT T", 1, 0x20},
    };
    for (const BranchCase& c : cases) {
        restart();
        BBlock* b = BBlock_New();
        BBlock* taken = BBlock_New();
        BBlock* other = BBlock_New();
        BBlock* elsewhere = BBlock_New();
        // The edge connected first becomes the head successor, so the order of these calls is part
        // of the case and not a matter of style.
        if (c.head_not_taken) {
            BBlock_Connect(b, other, EDGE_NOT_TAKEN);
            BBlock_Connect(b, taken, EDGE_TAKEN);
        } else {
            BBlock_Connect(b, taken, EDGE_TAKEN);
            BBlock_Connect(b, other, EDGE_NOT_TAKEN);
        }
        b->Sequence = c.follows == 'T' ? taken : c.follows == 'O' ? other : elsewhere;
        BranchInfo info;
        // An assertion, since info is passed on and would be unset if the block were not seen as
        // ending in a two-way branch.
        ASSERT_NE(PGBranchInfo(b, &info), nullptr);
        ILNode* cond = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(cond, 1, T());
        Lil_SetField(cond, LF_IsBranchFalse, c.branch_false ? 1 : 0);
        Lil_SetField(cond, LF_Prediction, c.prediction);
        EXPECT_EQ(PGConditionalNode(cond, &info, b), c.result) << c.name;
        std::string expected = c.expected;
        // Puts the real labels in for T and O. The word boundaries keep the T at the end of
        // KXJUMPT from being replaced. Labels are new in each round, so they cannot be written in
        // the table.
        expected = std::regex_replace(expected, std::regex("\\bT\\b"), "L" + std::to_string(PGBlockLabel(taken)));
        expected = std::regex_replace(expected, std::regex("\\bO\\b"), "L" + std::to_string(PGBlockLabel(other)));
        EXPECT_EQ(Joined(), expected) << c.name;
        for (const PseudoCode* p : Instructions())
            EXPECT_EQ(p->Revise, c.revise) << c.name;
        EXPECT_EQ(PG_Driver.cond_branch, 1) << c.name;
    }
}

TEST_F(SelectorTest, RejectedConditionalBranches)
{
    BBlock* b = BBlock_New();
    BBlock* x = BBlock_New();
    BBlock* y = BBlock_New();
    BBlock_Connect(b, x, EDGE_TAKEN);
    BBlock_Connect(b, y, EDGE_NOT_TAKEN);
    BranchInfo info;
    PGBranchInfo(b, &info);
    // Makes a conditional with a valid shape by default, so that each check below can spoil one
    // thing: the branch information, the condition register, the prediction, or an extra second
    // operand.
    auto cond = [](ILNode* c, int prediction = 0) {
        ILNode* n = IL_NewNode(IL_CONDITIONAL);
        IL_SetOp(n, 1, c);
        Lil_SetField(n, LF_Prediction, prediction);
        return n;
    };
    EXPECT_EXIT(PGConditionalNode(cond(T()), nullptr, b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGConditionalNode(cond(R(3)), &info, b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGConditionalNode(cond(T(), 3), &info, b), ::testing::ExitedWithCode(11), "");
    ILNode* second = cond(T());
    IL_SetOp(second, 2, R(1));
    EXPECT_EXIT(PGConditionalNode(second, &info, b), ::testing::ExitedWithCode(11), "");
}

/* --- Switch tables ------------------------------------------------------------ */

/* A table over the given elements: {label, value} entries, {label, low, high} ranges. */
struct Element {
    // For a single value low and high are the same and low is used. A range sends all values from
    // low to high, both included, to one label.
    int32_t label, low, high;
    bool range;
};
ILNode* BranchTable(ILNode* index, int32_t default_label, const std::vector<Element>& elements)
{
    // The list holds the default label, for values that no element names. The elements are
    // expected in rising order of value, as all the tables here have them. The index and the list
    // become the two operands of the branch table.
    ILNode* l = IL_NewNode(IL_BRANCH_ENTRY_LIST);
    IL_SetWord32(l, IL_WORD_BRANCH_DEFAULT, default_label);
    for (const Element& e : elements) {
        ILNode* n = IL_NewNode(e.range ? IL_ENTRY_RANGE : IL_BRANCH_ENTRY);
        IL_SetWord32(n, IL_WORD_LABEL_NO, e.label);
        if (e.range) {
            IL_SetWord32(n, LIL_WORD_ENTRY_RANGE_HIGH, e.high);
            IL_SetWord32(n, LIL_WORD_ENTRY_RANGE_LOW, e.low);
        } else {
            // A single entry has one value word, a range has two words of its own for its ends.
            IL_SetWord32(n, LIL_WORD_BRANCH_ENTRY_VALUE, e.low);
        }
        IL_ListAppend(l, n);
    }
    return MdFixture::binary(IL_BRANCH_TABLE, index, l);
}

TEST_F(SelectorTest, SwitchTables)
{
    /* label numbers of the function: n gives PGLabelOf(n); 9 is the default */
    const std::string d = "L" + std::to_string(PGLabelOf(9));
    // Turns a label number of the function into the text of its label. The expected strings cannot
    // hold fixed numbers, because the label counter has moved on by then.
    auto L = [](int n) { return "L" + std::to_string(PGLabelOf(n)); };
    struct TableCase {
        const char* model;
        int index;
        std::vector<Element> elements;
        std::string head; /* the jump, with A and B for the two new labels */
        std::vector<std::string> entries;
        char base;
    };
    // The table begins at the lowest value and is filled without gaps, so 3, 4 and 7 take five
    // entries with the default for 5 and 6, and 8 with 10 to 12 also five. KXA has no KXBRAF, so
    // it adds the offset to the table address and uses JMP; its entries count from B, those of the
    // others from A. An index in R0 moves to R1 first, as R0 takes the table address.
    const TableCase cases[] = {
        /* cases 3, 4 and 7: two default entries fill 5 and 6 */
        {"KXB", 4, {{1, 3, 3, false}, {2, 4, 4, false}, {3, 7, 7, false}},
         "KXMOVA B,R0; KXCASELOAD R0,A(R0,R4); KXBRAF R0; A:; B:", {L(1), L(2), d, d, L(3)}, 'A'},
        {"KXA", 4, {{1, 3, 3, false}, {2, 4, 4, false}, {3, 7, 7, false}},
         "KXMOVA B,R0; KXCASELOAD R1,A(R0,R4); KXADD R1,R0; JMP R0; A:; B:", {L(1), L(2), d, d, L(3)}, 'B'},
        /* a range 10..12 after an entry for 8 */
        {"KXD", 6, {{1, 8, 8, false}, {2, 10, 12, true}},
         "KXMOVA B,R0; KXCASELOAD R0,A(R0,R6); KXBRAF R0; A:; B:", {L(1), d, L(2), L(2), L(2)}, 'A'},
        /* an index in R0 moves to R1 first */
        {"KXM", 0, {{1, 0, 1, true}},
         "KXMOV R0,R1; KXMOVA B,R0; KXCASELOAD R0,A(R0,R1); KXBRAF R0; A:; B:", {L(1), L(1)}, 'A'},
    };
    for (const TableCase& c : cases) {
        use(c.model);
        restart();
        ILNode* node = BranchTable(R(c.index), 9, c.elements);
        // Read before the selector runs. It takes the next two label numbers for the jump and the
        // table, so A and B are known without searching the output.
        const uint32_t first_new = PG_get_label_counter();
        PGBranchTableNode(node);
        const std::string A = "L" + std::to_string(first_new), B = "L" + std::to_string(first_new + 1);
        // The lookahead keeps the letter of an indexed address such as A(R0,R4) from being taken
        // for label A.
        std::string head = std::regex_replace(c.head, std::regex("\\bA\\b(?!\\()"), A);
        head = std::regex_replace(head, std::regex("\\bB\\b"), B);
        std::string expected = head;
        const std::string base = c.base == 'A' ? A : B;
        for (const std::string& e : c.entries)
            expected += "; KXCENT " + e + "-" + base;
        EXPECT_EQ(Joined(), expected) << c.model;
        /* the table sits between its start and end marks, outside optimization */
        const PseudoCode* top = PS_mgr_get_top();
        bool has_top = false, has_end = false;
        // Lines leaves out these marks, so the stream is walked directly. Without them the table
        // entries would look like ordinary code to the steps that follow.
        for (const PseudoCode* p = top; p; p = p->Next) {
            has_top = has_top || PS_IsPseudoOp(p, PS_TOP_OF_BRTAB);
            has_end = has_end || PS_IsPseudoOp(p, PS_END_OF_BRTAB);
        }
        EXPECT_TRUE(has_top && has_end) << c.model;
    }
    // The second operand has to be an entry list. A register there is refused.
    EXPECT_EXIT(PGBranchTableNode(MdFixture::binary(IL_BRANCH_TABLE, R(4), R(5))), ::testing::ExitedWithCode(11), "");
}

/* --- Calls and returns ------------------------------------------------------------ */

TEST_F(SelectorTest, CallsOfNamedFunctionsAndThroughRegisters)
{
    DictSymbol* f = Symbol("_f");
    DictSymbol* g = Symbol("_g");
    /* a direct call: no register, the callee's symbol; it joins the called-symbol list */
    PG_call_list_start();
    // The arguments already sit in their registers, so the call is a single instruction. The
    // callee joins the list opened just above, and the argument registers have to be free again
    // afterwards.
    PGMachineCallNode(Call({R(4), R(5)}, Id(f)), nullptr);
    EXPECT_EQ(Joined(), "KXJUMPSR symbol(_f)");
    EXPECT_EQ(PG_call_list_count(), 1);
    EXPECT_EQ(PGArgRegsBusy, 0);
    /* through a register */
    restart();
    // optreg(9) is R8, by the numbering in which R0 is 1. The symbol passed as routine appears in
    // the line although the call goes through the register.
    PGMachineCallNode(Call({R(4)}, optreg(9), g), R(0));
    EXPECT_EQ(Joined(), "KXJUMPSR R8,symbol(_g)");
    /* a tail call where the function allows them */
    restart();
    // A tail call needs three things at once: this option, the function's has_tail_calls and the
    // mark on the node. The later half clears the function's fact alone and gets an ordinary call.
    opt_pseudo_pseudo_tail_call = 1;
    PG_Facts.has_tail_calls = 1;
    ILNode* tail = Call({}, Id(f));
    Lil_SetField(tail, LF_IsTailCall, 1);
    PGMachineCallNode(tail, nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    // The code is compared and not the text, because KXJMPTIL is what tells a tail call from a
    // plain jump.
    EXPECT_EQ(Instructions()[0]->Code, KXJMPTIL);
    EXPECT_EQ(PG_Walk.tail_call_emitted, 1);
    // The selector sets this flag in PG_Walk, which neither restart nor TearDown resets. Left at
    // 1, it would affect code selected later.
    PG_Walk.tail_call_emitted = 0;
    /* the same call where tail calls are not allowed */
    restart();
    PG_Facts.has_tail_calls = 0;
    ILNode* plain = Call({}, Id(f));
    Lil_SetField(plain, LF_IsTailCall, 1);
    PGMachineCallNode(plain, nullptr);
    EXPECT_EQ(Joined(), "KXJUMPSR symbol(_f)");
    PG_call_list_end();
}

TEST_F(SelectorTest, CallsThroughTbrAndSystemBuiltins)
{
    DictSymbol* f = Symbol("_f");
    use("KXM");
    // optreg(101) is TBR. The call then goes through a table at TBR and needs a model that has the
    // instruction, so KXA refuses the same node.
    PGMachineCallNode(Call({}, optreg(101), f), nullptr);
    ASSERT_EQ(Instructions().size(), 1u);
    EXPECT_EQ(Instructions()[0]->Code, KXJUMSRNIDISP);
    EXPECT_EQ(Instructions()[0]->Addr.AddrBase, PSR_TBR);
    use("KXA");
    EXPECT_EXIT(PGMachineCallNode(Call({}, optreg(101), f), nullptr), ::testing::ExitedWithCode(11), "");

    use("KXD");
    struct Builtin {
        const char* name;
        int trap;
        const char* expected;
    };
    const Builtin builtins[] = {
        {"_builtin_trapa", 34, "KXTRAP #34"},
        {"_builtin_trapa_svc", 7, "KXTRAP #7"},
        {"_builtin_ldtlb", 0, "KXLDTLB"},
    };
    for (const Builtin& b : builtins) {
        restart();
        ILNode* c = Call({}, Id(Symbol(b.name)));
        // The inline mark makes the callee's name count as a builtin. The call then gives the
        // builtin's own instruction and no jump, and an inline name that is not known is an
        // internal error.
        Lil_SetField(c, LF_IsInline, 1);
        IL_SetWord32(c, LIL_WORD_CALL_TRAP_NUMBER, b.trap);
        PGMachineCallNode(c, nullptr);
        EXPECT_EQ(Joined(), b.expected) << b.name;
    }
    restart();
    // This builtin has a result register, and it has to be SR. Further down the same call with R0
    // as the target is refused.
    ILNode* set_cr = Call({R(4)}, Id(Symbol("_builtin_set_cr")));
    Lil_SetField(set_cr, LF_IsInline, 1);
    PGMachineCallNode(set_cr, Sr());
    EXPECT_EQ(Joined(), "KXLDCSR R4,SR");
    ILNode* other = Call({}, Id(Symbol("_builtin_nop")));
    Lil_SetField(other, LF_IsInline, 1);
    EXPECT_EXIT(PGMachineCallNode(other, nullptr), ::testing::ExitedWithCode(11), "");
    ILNode* wrong_target = Call({R(4)}, Id(Symbol("_builtin_set_cr")));
    Lil_SetField(wrong_target, LF_IsInline, 1);
    EXPECT_EXIT(PGMachineCallNode(wrong_target, R(0)), ::testing::ExitedWithCode(11), "");
    /* through the register that holds the callee's address */
    restart();
    PGMachineCallNode(Call({}, R(3)), nullptr);
    // Compares just the beginning of the line, since the register that carries the address is the
    // selector's choice here and not fixed by the test.
    EXPECT_EQ(Joined().rfind("KXJUMPSR R", 0), 0u) << Joined();
    EXPECT_EXIT(PGMachineCallNode(Call({}, nullptr), nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PGMachineCallNode(Call({}, Id(f)), Pair(R(0), R(1))), ::testing::ExitedWithCode(11), "");
}

TEST_F(SelectorTest, ReturnsByModelAndFunctionKind)
{
    struct ReturnCase {
        const char* model;
        ILNode* (*value)();
        int interrupt; /* 0 none, 1 RTE, 2 trap 9, 3 plain return */
        const char* expected;
    };
    // On KXM a value in a register other than R0 can be returned directly by KXRTVN, while a value
    // in R0 or FR0 needs nothing beyond KXRTS. An interrupt function ends in KXRTE, in a trap with
    // its number, or in a plain return, whichever the facts say.
    const ReturnCase cases[] = {
        {"KXB", nullptr, 0, "KXRTS"},
        {"KXB", [] { return R(0); }, 0, "KXRTS"},
        {"KXE", [] { return FR(0); }, 0, "KXRTS"},
        {"KXM", [] { return R(4); }, 0, "KXRTVN R4"},
        {"KXM", [] { return R(0); }, 0, "KXRTS"},
        {"KXMFPU", [] { return FR(0); }, 0, "KXRTS"},
        {"KXB", nullptr, 1, "KXRTE"},
        {"KXB", nullptr, 2, "KXTRAP #9"},
        {"KXB", nullptr, 3, "KXRTS"},
    };
    for (const ReturnCase& c : cases) {
        use(c.model);
        restart();
        // restart does not touch PG_Facts, so the interrupt settings of the row before have to be
        // cleared here.
        PG_ResetFunctionFacts();
        // The column is turned into separate facts. The trap and the plain return are both
        // refinements of an interrupt function, so interrupt is set for all three values.
        PG_Facts.interrupt = c.interrupt != 0;
        PG_Facts.interrupt_trap = c.interrupt == 2;
        PG_Facts.interrupt_trap_number = 9;
        PG_Facts.interrupt_plain_return = c.interrupt == 3;
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        if (c.value)
            IL_ListAppend(ret, c.value());
        PGReturnNode(ret, &func);
        EXPECT_EQ(Joined(), c.expected) << c.model << " " << c.interrupt;
        for (const PseudoCode* p : Instructions())
            EXPECT_TRUE(p->GenFlags2 & GENFLAG2_LEAVES_FUNCTION) << c.model;
    }
    PG_ResetFunctionFacts();
    // With this fact the function ends without any return instruction, so an empty stream is the
    // right result and not an error.
    PG_Facts.no_return_instruction = 1;
    restart();
    PGReturnNode(IL_NewNode(IL_LIL_RETURN), &func);
    EXPECT_EQ(Joined(), "");
    PG_ResetFunctionFacts();
    auto returning = [](ILNode* v) {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, v);
        return ret;
    };
    use("KXB");
    EXPECT_EXIT(PGReturnNode(returning(R(4)), &func), ::testing::ExitedWithCode(11), "");
    use("KXM");
    // Bit 8 says that the function saves R8 and so restores it at its end. A return value left in
    // R8 would be overwritten by then, so the selector refuses it.
    PG_Facts.saved_register_mask = 1u << 8;
    EXPECT_EXIT(PGReturnNode(returning(R(8)), &func), ::testing::ExitedWithCode(11), "");
    use("KXM");
    // KXM has no floating unit, and a value in FR0 cannot be returned there. KXMFPU accepts it in
    // the table above.
    EXPECT_EXIT(PGReturnNode(returning(FR(0)), &func), ::testing::ExitedWithCode(11), "");
}

/* The facts that the return reads come from the function's unit attributes:
 * the interrupt bit, the trap bit with its number, and the two plain-return
 * bits (status restored, nothing restored) of the item's second flag word. */
TEST_F(SelectorTest, ReturnFactsComeFromTheFunctionAttributes)
{
    struct FactCase {
        uint32_t item_word, reg_attr, trap;
        const char* expected;
    };
    // Bit 5 is the interrupt bit, and the bits for the trap (6) and the plain returns (13 and 15)
    // count only together with it: alone, bit 6 with trap 37 still gives KXRTS. The interrupt bit
    // may also come from RegAttrFlags.
    const FactCase cases[] = {
        {0, 0, 0, "KXRTS"},
        {1u << 5, 0, 0, "KXRTE"},
        {(1u << 5) | (1u << 6), 0, 37, "KXTRAP #37"},
        {(1u << 5) | (1u << 13), 0, 0, "KXRTS"},
        {(1u << 5) | (1u << 15), 0, 0, "KXRTS"},
        {0, 1u << 5, 0, "KXRTE"},     /* the register work's copy of the word */
        {1u << 6, 0, 37, "KXRTS"},    /* a trap bit without the interrupt bit */
        {1u << 13, 0, 0, "KXRTS"},
    };
    for (const FactCase& c : cases) {
        restart();
        FunctionRecord f{};
        // The flags are read from word 2 of the item and the trap number from word 32. The record
        // is local and otherwise zero, so nothing else can influence the return.
        f.ItemWords[2] = c.item_word;
        f.ItemWords[32] = c.trap;
        f.RegAttrFlags = c.reg_attr;
        PG_SetFunctionFacts(&f);
        PGReturnNode(IL_NewNode(IL_LIL_RETURN), &f);
        EXPECT_EQ(Joined(), c.expected) << std::hex << c.item_word << " " << c.reg_attr;
    }
    /* the save mask of the register work reaches the KXM return check */
    use("KXM");
    FunctionRecord saves{};
    // Bit 9 stands for R9. It is checked in the facts themselves, as ReturnsByModelAndFunctionKind
    // has already shown what the return does with the mask.
    saves.SavedRegMask[0] = 1u << 9;
    PG_SetFunctionFacts(&saves);
    EXPECT_EQ(PG_Facts.saved_register_mask, 1u << 9);
    // A null record is allowed and leaves the facts cleared.
    PG_SetFunctionFacts(nullptr);
    EXPECT_EQ(PG_Facts.interrupt, 0);
    PG_ResetFunctionFacts();
}

/* The entry function's stack set-up on the later kinds: KXENTRY for the first
 * form of the setting, the value into R15 for any other; the KXA and KXB line,
 * another function and a setting of mode 0 get nothing.  Once a function has
 * taken the first setting, the second one applies. */
TEST_F(SelectorTest, EntryFunctionSetsUpItsStack)
{
    struct EntryCase {
        const char* model;
        uint8_t mode;
        int32_t named;   /* the front-end number the setting names */
        const char* expected;
    };
    // The mode decides the form: 1 gives KXENTRY, 2 and 3 load the value into R15. The symbol's
    // front-end number is 7, so the row naming 8 is about another function. Models of kind 0 and 1
    // get nothing whatever the mode.
    const EntryCase cases[] = {
        {"KXD", 1, 7, "KXENTRY"},       {"KXE", 2, 7, "KXMOVI 4096,R15"},
        {"KXGL", 3, 7, "KXMOVI 4096,R15"}, {"KXB", 1, 7, ""},
        {"KXM", 2, 7, ""},              {"KXA", 1, 7, ""},
        {"KXD", 1, 8, ""},              {"KXD", 0, 7, ""},
    };
    DictSymbol* symbol = Symbol("_start");
    symbol->Frt_No = 7;
    FunctionRecord f{};
    f.FuncNo = 3;
    // The search runs from the number in the setting through the symbol list to a function record,
    // so symbol and record have to be tied together. f is local, which is one more reason to take
    // the symbol out of the list at the end.
    symbol->Func = &f;
    DictSymbol* saved_first = Dict_FirstSymbol;
    // Makes the test's symbol the head of the dictionary list. The old head is kept above and put
    // back in the last line, because the symbol is destroyed with the fixture.
    Dict_FirstSymbol = symbol;
    for (const EntryCase& c : cases) {
        use(c.model);
        restart();
        record.func_pragma_mode = c.mode;
        record.func_pragma_symbol = c.named;
        record.func_pragma_value = 4096;
        // Has to come after restart, which replaces the whole driver state. It says that the first
        // setting has not been used yet.
        PG_Driver.unit_first_entry = 1;
        PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
        EXPECT_EQ(Joined(), c.expected) << c.model << " mode " << (int)c.mode << " names " << c.named;
        // The flag is used up only when a set-up was emitted. A function that gets nothing must
        // leave it set, so that the setting remains for the function it names.
        EXPECT_EQ(PG_Driver.unit_first_entry, *c.expected ? 0 : 1) << c.model;
    }
    /* the second setting: the next entry function of the unit */
    use("KXD");
    // The first setting is made valid in form but names number 5, another function, and
    // unit_first_entry is cleared further down. So the expected 8192, which is 0x2000, can come
    // from the second setting alone.
    record.func_pragma_mode = 1;
    record.func_pragma_symbol = 5;
    record.func_pragma2_mode = 2;
    record.func_pragma2_symbol = 7;
    record.func_pragma2_value = 0x2000;
    restart();
    PG_Driver.unit_first_entry = 0;
    PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
    EXPECT_EQ(Joined(), "KXMOVI 8192,R15");
    /* the start mark lies before the set-up */
    PG_Driver.first_function = 0;
    restart();
    PS_emit_comment("before");
    // The last record before the call. The start mark has to point at it, so that whatever the
    // set-up emits lies behind the mark and counts as part of the function.
    PseudoCode* before = PS_mgr_get_tail();
    PG_Driver.unit_first_entry = 0;
    PGEntryInfoNode(IL_NewNode(IL_ENTRY_INFO), &f);
    EXPECT_EQ(PG_Driver.start_mark, before);
    EXPECT_EXIT(PGEntryInfoNode(IL_NewNode(IL_LIL_RETURN), &f), ::testing::ExitedWithCode(11), "");
    // The list must not keep a pointer to a symbol that goes away with this test.
    Dict_FirstSymbol = saved_first;
}

/* The left shift by two before a switch table names the table's base label. */
TEST_F(SelectorTest, CaseShiftNamesTheTableThatFollows)
{
    /* the allocator may leave copies of the index between the two */
    for (int copies : {0, 1, 2}) {
        restart();
        BBlock* b = BBlock_New();
        ILNode* shift = Op(IL_LEFT_SHIFT, {R(4), Imm(2)});
        // The shift, the copies and the table are separate statements of one block, as the
        // selector reads them. Each copy hands the index on by one register, R4 to R5 to R6, so
        // with two copies the table is indexed by R6.
        std::vector<ILNode*> heads = {stmt(Assign(R(4), shift))};
        for (int c = 0; c < copies; ++c)
            heads.push_back(stmt(Assign(R(5 + c), Op(IL_INT_COPY, {R(4 + c)}))));
        heads.push_back(stmt(BranchTable(R(4 + copies), 9, {{1, 0, 0, false}})));
        b->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
        for (ILNode* h : heads)
            IL_ListAppend(b->Stmt, h);
        // Passes on the assignment inside the first statement, not the statement itself. The
        // selector has to find its way from there to the table through the parent link set by
        // stmt.
        PGAssignNode(IL_Op(heads[0], 1));
        ASSERT_EQ(Instructions().size(), 1u);
        EXPECT_EQ(Instructions()[0]->Code, KXCASESHL);
        // Taken now, before the table exists in the stream. The label is therefore reserved by the
        // shift, and the table has to use the same one later.
        const uintptr_t shift_label = Instructions()[0]->Addr.AddrLabel;
        /* the refiner settles the entries' width by the entries' base label:
         * the shift and the table load must name that one */
        PGBranchTableNode(IL_Op(heads.back(), 1));
        // Collected from the finished stream. The check against 0 below makes sure that table
        // entries were found at all, since otherwise the comparisons could agree on nothing.
        uintptr_t base = 0, load = 0;
        for (const PseudoCode* p : Instructions()) {
            if (p->Code == KXCENT)
                base = p->Addr.AddrLabel2;
            if (p->Code == KXCASELOAD)
                load = p->Addr.AddrLabel;
        }
        EXPECT_NE(base, 0u);
        EXPECT_EQ(shift_label, base) << "the shift names the entries' base label";
        EXPECT_EQ(load, base) << "the table load names the entries' base label";
    }
    // The counterpart: the same shift, followed by an add instead of a table. It has to stay an
    // ordinary KXSHLL2, as there is no label to name.
    restart();
    BBlock* b = BBlock_New();
    ILNode* shift = Op(IL_LEFT_SHIFT, {R(4), Imm(2)});
    ILNode* head = stmt(Assign(R(4), shift));
    b->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
    IL_ListAppend(b->Stmt, head);
    IL_ListAppend(b->Stmt, stmt(Assign(R(5), Op(IL_INT_ADD, {R(5), R(4)}))));
    PGAssignNode(IL_Op(head, 1));
    EXPECT_EQ(Joined(), "KXSHLL2 R4");
}

/* --- Every case on every model -------------------------------------------------- */

TEST_F(SelectorTest, EverySelectorPicksOnlyInstructionsOfTheModel)
{
    // Pointers into the static tables, which are not changed after they are built. Collecting them
    // first means the cases can be gone through once for each model.
    std::vector<const Case*> all;
    for (const Case& c : IntegerCases())
        all.push_back(&c);
    for (const Case& c : FloatCompareCases())
        all.push_back(&c);
    for (const Case& c : MemoryCases())
        all.push_back(&c);
    for (const Case& c : ConstantCases())
        all.push_back(&c);
    for (const Case& c : ArithmeticCases())
        all.push_back(&c);
    for (const Case& c : FloatCases())
        all.push_back(&c);
    for (const Case& c : CombineCases())
        all.push_back(&c);
    for (const Case& c : SystemCases())
        all.push_back(&c);
    for (const Case& c : MachineCodeCases())
        all.push_back(&c);
    for (const Case& c : DspCases())
        all.push_back(&c);
    int checked = 0;
    for (const Model& m : kModels) {
        for (const Case* c : all) {
            // A case that the model cannot run is skipped, because the selector would end the
            // whole test process with an internal error and not just fail an expectation.
            if (!ModelFits(m, c->needs))
                continue;
            // Takes the model of the loop and not the one the case names. The expected text is
            // therefore not compared, just whether each instruction exists on this model.
            use(m);
            restart();
            opt_pseudo_no_single_precision_arithmetic = 0;
            c->run(*this);
            for (const PseudoCode* p : Instructions()) {
                EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code))
                    << c->name << ": " << PS_CodeName(p->Code, 0) << " on " << m.name;
                ++checked;
            }
        }
        /* the switch table, the returns and the calls, whose forms differ by model */
        use(m);
        // Starts an empty stream for the group that follows. The table, the return and the calls
        // are then all checked together in one pass over the instructions.
        restart();
        PGBranchTableNode(BranchTable(R(4), 9, {{1, 0, 0, false}, {2, 2, 2, false}}));
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        // R4 makes the extended models use KXRTVN, a form of their own. The others accept a value
        // in R0 alone, so the same return would stop the test there.
        IL_ListAppend(ret, ModelFits(m, EXTENDED) ? R(4) : R(0));
        PGReturnNode(ret, &func);
        PG_call_list_start();
        PGMachineCallNode(Call({R(4)}, Id(Symbol("_f"))), R(0));
        // The call through TBR is refused outside the extended models, so it is added for those
        // alone.
        if (ModelFits(m, EXTENDED))
            PGMachineCallNode(Call({}, optreg(101), Symbol("_g")), nullptr);
        PG_call_list_end();
        for (const PseudoCode* p : Instructions()) {
            EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code)) << PS_CodeName(p->Code, 0) << " on " << m.name;
            ++checked;
        }
    }
    // Guards against an empty success: if the tables or the needs let almost nothing through, all
    // the checks above would pass without having tested much.
    EXPECT_GT(checked, 400);
}

/* The description itself: a few instructions whose models the instruction set fixes. */
TEST_F(SelectorTest, ModelTableAnswersTheInstructionSet)
{
    struct Row {
        int32_t code;
        const char* on;
        const char* off;
    };
    // Instructions whose models are known independently of the selectors: on lists models that
    // have the code, off models that do not. An empty off means that no exclusion is claimed, and
    // models in neither list are simply not checked.
    const Row rows[] = {
        {KXBRAF, "KXB KXD KXM", "KXA"},
        {KXRTVN, "KXM KXMFPU", "KXA KXB KXE KXG"},
        {KXJUMSRNIDISP, "KXM KXMFPU", "KXD KXGL"},
        {KXFCMPSEQ, "KXBF KXE KXG KXMFPU", "KXB KXM KXD"},
        {KXFCMPEQ, "KXE KXG KXMFPU", "KXBF KXB"},
        {KXFSQRTS, "KXE", "KXBF"},
        {KXLDTLB, "KXD KXE KXG", "KXA KXB KXM"},
        {KXSHAD, "KXD KXM", "KXA KXB KXBF"},
        {KXPADD, "KXBDSP KXDDSP KXGLDSP", "KXD KXE KXM"},
        {KXCMPEQ, "KXA KXB KXBF KXBDSP KXD KXDDSP KXE KXGL KXGLDSP KXG KXM KXMFPU", ""},
        {SETT, "KXA KXM", ""},
        {KXDIV1, "KXA KXM", ""},
    };
    for (const Row& r : rows) {
        // Splits the two lists at blanks. Each name goes through ModelNamed, so a misspelt one is
        // reported and not passed over.
        std::istringstream on(r.on), off(r.off);
        std::string name;
        while (on >> name)
            EXPECT_TRUE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
        while (off >> name)
            EXPECT_FALSE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
    }
    // A model of another processor family has none of the KX instructions, and the answer is a
    // plain false. The index 1 in the next line is no valid model at all and ends in an internal
    // error.
    EXPECT_FALSE(MD_ModelHasInstruction(MD_MODEL_PPC601, KXADD));
    EXPECT_EXIT(MD_ModelHasInstruction(1, KXADD), ::testing::ExitedWithCode(11), "");
}

} // namespace
