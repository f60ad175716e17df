/* Every case of the case tables on every KX model: each code a selector emits
 * is one the machine description gives the model. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

namespace {

/* --- Every case on every model -------------------------------------------------- */

TEST_F(SelectorTest, EverySelectorPicksOnlyInstructionsOfTheModel)
{
    // Pointers are gathered instead of copies, which relies on the tables outliving the test, as
    // static arrays do.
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
            // A row's own model is ignored here; it runs on each model that meets its needs, and
            // the others are skipped.
            if (!ModelFits(m, c->needs))
                continue;
            use(m);
            restart();
            // Rows run directly instead of through ExpectCase, so this switch is put back before
            // each one, lest a value left by an earlier row changes its selection.
            opt_pseudo_no_single_precision_arithmetic = 0;
            c->run(*this);
            for (const PseudoCode* p : Instructions()) {
                // Only the code is checked, not the text, because the text holds for the row's own
                // model. The load from R15+64, for example, is KXLOADLOCAL on KXB but KXLOADLD12
                // on KXM.
                EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code))
                    << c->name << ": " << PS_CodeName(p->Code, 0) << " on " << m.name;
                ++checked;
            }
        }
        /* the switch table, the returns and the calls, whose forms differ by model */
        use(m);
        restart();
        PGBranchTableNode(BranchTable(R(4), 9, {{1, 0, 0, false}, {2, 2, 2, false}}));
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        // The returned register differs on purpose: R4 on the extended models, R0 on the others.
        IL_ListAppend(ret, ModelFits(m, EXTENDED) ? R(4) : R(0));
        PGReturnNode(ret, &func);
        // The calls have to stand between the start and the end of the call list, and the
        // instructions are read only after the list is closed.
        PG_call_list_start();
        PGMachineCallNode(Call({R(4)}, Id(Symbol("_f"))), R(0));
        if (ModelFits(m, EXTENDED))
            PGMachineCallNode(Call({}, optreg(101), Symbol("_g")), nullptr);
        PG_call_list_end();
        for (const PseudoCode* p : Instructions()) {
            EXPECT_TRUE(MD_ModelHasInstruction(m.index, p->Code)) << PS_CodeName(p->Code, 0) << " on " << m.name;
            ++checked;
        }
    }
    // Guards against an empty pass: if no row fitted a model, every check above would hold without
    // testing anything.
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
    // The two lists need not cover all models; one named in neither is simply not tested. An empty
    // list gives no names, so its loop does not run.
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
        std::istringstream on(r.on), off(r.off);
        std::string name;
        while (on >> name)
            EXPECT_TRUE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
        while (off >> name)
            EXPECT_FALSE(MD_ModelHasInstruction(ModelNamed(name).index, r.code)) << PS_CodeName(r.code, 0) << " " << name;
    }
    // A model of another family is a valid question and answers no, while the index 1 ends the
    // run.
    EXPECT_FALSE(MD_ModelHasInstruction(MD_MODEL_PPC601, KXADD));
    EXPECT_EXIT(MD_ModelHasInstruction(1, KXADD), ::testing::ExitedWithCode(11), "");
}

} // namespace
} // namespace pgsel
