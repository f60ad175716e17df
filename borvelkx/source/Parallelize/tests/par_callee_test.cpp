// Procedures parallelized in their caller: the process-number variable in
// and outside the in-place mode, the test for the region of such a
// procedure, and the element references of the executing processor's
// copies that the rewriting of private common members puts in place.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_test_symbols.h"

namespace {

// Drives the in-place preparation of procedures that a parallel loop calls through hand-built
// symbols, loops, regions and variable records, and compares the resulting trees and symbol lists.
// The state under test is global: the pass number, the process-number symbol, the region list and
// the unit root. A test sets these first, analyses a small flow graph, attaches variable records
// to the resulting loop and then calls the routine. This fixture resets the pass and the symbol
// around each test; the derived fixtures also put back the unit, the regions and the current
// procedure.
struct ParCallee : DflowFixture {
    // Filled in by the mask fixture's build_masks; the other tests leave it null and hand a symbol
    // of their own to Par_SetCalleeProcNoSymbol.
    DictSymbol* proc_no = nullptr;

    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the memory section made here
        // lives entirely within its lifetime.
        DflowFixture::SetUp();
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
        // Both settings are globals that outlive a test; a pass or symbol left by an earlier one
        // would change which references get translated.
        Par_IpsPass = PAR_IPS_NONE;
        Par_SetCalleeProcNoSymbol(nullptr);
    }
    void TearDown() override
    {
        Par_IpsPass = PAR_IPS_NONE;
        Par_SetCalleeProcNoSymbol(nullptr);
        DeleteMemSection(PAR_MemSection);
        PAR_MemSection = nullptr;
        DflowFixture::TearDown();
    }

    static DictSymbol* named(const char* name, int32_t code, int32_t size)
    {
        return par_test_object(name, code, size);
    }
    // Renders a tree recursively so that a test can compare it with one string: a constant 3 and
    // an identifier j in a list give "3, j", and a subscript node puts that in brackets after its
    // array. A node kind it doesn't know gives "?", which then shows up as a mismatch.
    static std::string text(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_CONST: return std::to_string((int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)));
        case IL_ID:
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return std::string(s->Ident->text, (size_t)s->Ident->length);
        }
        case IL_OPT_ID: {
            // A data-flow reference holds its object, not a symbol, so the name is reached through
            // the object; a node without an object prints as "?".
            const DictSymbol* s = Dflow_IsRefNode(n) && RP_Object(n) ? RP_Object(n)->Symbol : nullptr;
            return s ? std::string(s->Ident->text, (size_t)s->Ident->length) : "?";
        }
        case IL_SUBSCRIPT_LIST: {
            std::string r;
            for (const ILNode* e : IL_Elements(n))
                r += (r.empty() ? "" : ", ") + text(e);
            return r;
        }
        case IL_SUBSCRIPT_INDEX:
            // The suffix shows whether the data-flow operand is present. It separates an analysed
            // element, "a[3, j]+ref", from a translated one, which is expected without it.
            return text(IL_Op(n, 1)) + "[" + text(IL_Op(n, 2)) + "]" + (IL_Op(n, 3) ? "+ref" : "");
        default: return "?";
        }
    }

    /* The element a[3, j] of a two-dimensional global array, with its
     * data-flow operand, and the loop's record of the array. */
    struct Element {
        ILNode* node;
        ParVarInfo* var;
        DictSymbol* array;
    };
    // Builds the element and its record together, since the translation finds out how to treat the
    // array from the record that the given loop holds. The record stays on the loop after the
    // call.
    Element element(Loop* loop, int32_t var_type, uint32_t flags)
    {
        DictSymbol* a = named("a", ATTR_SIGNED_INT_4, 400);
        a->TypeInfo |= TI_IS_ARRAY;
        Object* o = Get_Object_Of_Symbol(a);
        // The list starts with its first subscript and grows at the end, so 3 followed by j reads
        // as a[3, j].
        ILNode* list = Par_NewSubscriptListNode(Par_MakeIntConstNode(3, ATTR_SIGNED_INT_4));
        IL_ListAppend(list, Par_NewIdNode(named("j", ATTR_SIGNED_INT_4, 4)));
        ILNode* n = Par_NewSubscriptIndexNode(Par_SymbolTypePair(a), Par_NewArrayBaseNode(a), list);
        ILNode* ref = Make_Ref_Node_Of_Object(o, REF_USE);
        // Operand 3 is the use of the array object; the parent link is set by hand so that the
        // reference also leads back to its element.
        IL_SetOp(n, 3, ref);
        IL_SetParent(ref, n);
        ParVarInfo* v = Par_NewVarInfo(o, loop);
        v->var_type = var_type;
        v->flags = flags;
        return {n, v, a};
    }
    /* The interprocedural layout's per-processor copy of a common member. */
    static void give_common_copy(ParVarInfo* v, DictSymbol* copy)
    {
        // Two heap records are chained from the variable, member to offset entry to copy symbol.
        // The test owns them and gives them back through drop_common_copy.
        auto* entry = new IPS_PrivComOffset{};
        entry->symbol = copy;
        auto* member = new IPS_PrivComMember{};
        member->offset_table = entry;
        v->priv_com = member;
    }
    // Frees what give_common_copy made and does nothing if there is no copy. The pointer is
    // cleared because the variable record stays on its loop, where a later walk would otherwise
    // meet freed memory.
    static void drop_common_copy(ParVarInfo* v)
    {
        auto* member = static_cast<IPS_PrivComMember*>(v->priv_com);
        if (!member)
            return;
        delete member->offset_table;
        delete member;
        v->priv_com = nullptr;
    }
    // The smallest procedure that can be analysed, one block with one assignment. The loop exists
    // only after the analysis, so this call has to come before any variable record is made.
    Loop* root()
    {
        graph("A>X");
        code('A', "x=a");
        analyse();
        return current_scope->RootLoop;
    }
};

} // namespace

// Runs the four combinations of mode and processor-count option on the same target and unit.
// Symbols of earlier rounds therefore stay on their lists, and the checks allow for that.
TEST_F(ParCallee, ProcessNumberIsAnExternInPlaceAndALocalOtherwise)
{
    FunctionRecord target{};
    // A nonzero number, so that the later check on the local's FuncNo shows it was taken from the
    // target.
    target.FuncNo = 7;
    FunctionRecord unit{};
    FunctionRecord* saved_unit = unit_root;
    // An empty unit makes the external list hold just what these calls declare.
    unit_root = &unit;
    for (int in_place : {0, 1}) {
        for (int dynamic : {0, 1}) {
            SCOPED_TRACE("in place " + std::to_string(in_place) + ", dynamic " + std::to_string(dynamic));
            Par_IpsPass = in_place ? PAR_IPS_PPT : PAR_IPS_NONE;
            opt_par_dynamic_proc_num = dynamic;
            // Held at 0 in all four rounds, so that the pass alone decides between a local and an
            // external variable.
            opt_ips_ppc = 0;
            const Par_ProcNoSymbols s = Par_MakeProcNoSymbol(&target);
            ASSERT_TRUE(s.proc_no);
            EXPECT_EQ(std::string(s.proc_no->Ident->text, (size_t)s.proc_no->Ident->length), "_tk_process_no");
            EXPECT_EQ(Sym_Class(s.proc_no), in_place ? CLASS_EXTERN_DECL : CLASS_AUTO);
            EXPECT_EQ(Sym_Kind(s.proc_no), KIND_OBJECT);
            EXPECT_TRUE(Sym_Is(s.proc_no, TI_IS_COMPILER_GENERATED));
            EXPECT_EQ(s.proc_no->ByteOrBitSize, 4);
            EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(s.proc_no)), ATTR_SIGNED_INT_4);
            if (!in_place) {
                EXPECT_EQ(target.AutoSymbolList, s.proc_no) << "a local of the target function";
                EXPECT_EQ(s.proc_no->FuncNo, 7);
            } else {
                // The whole list is searched because the process number need not be at its head:
                // with the dynamic option, the total process count is added after it.
                bool listed = false;
                for (DictSymbol* e = unit.ExternSymbolList; e; e = e->Next)
                    listed = listed || e == s.proc_no;
                EXPECT_TRUE(listed) << "an external declaration of the unit";
                // The two local rounds ran first and left their symbol on the target, so the list
                // is compared with this round's symbol and not with null.
                EXPECT_NE(target.AutoSymbolList, s.proc_no);
            }
            if (dynamic) {
                ASSERT_TRUE(s.total_procs);
                EXPECT_EQ(std::string(s.total_procs->Ident->text, (size_t)s.total_procs->Ident->length),
                          "_tk_total_process_num");
                EXPECT_EQ(Sym_Class(s.total_procs), CLASS_EXTERN_DECL) << "in every mode";
                EXPECT_EQ(unit.ExternSymbolList, s.total_procs);
            } else {
                EXPECT_EQ(s.total_procs, nullptr);
            }
        }
    }
    // In 64-bit mode the variable widens from 4 to 8 bytes, and its type and alignment must widen
    // with it.
    opt_par_64bit_mode = 1;
    opt_par_dynamic_proc_num = 0;
    Par_IpsPass = PAR_IPS_NONE;
    const Par_ProcNoSymbols wide = Par_MakeProcNoSymbol(&target);
    EXPECT_EQ(wide.proc_no->ByteOrBitSize, 8);
    EXPECT_EQ(wide.proc_no->Boundary, 8);
    EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(wide.proc_no)), ATTR_SIGNED_INT_8);
    // Options are globals too, and this fixture's own TearDown resets just the pass and the
    // process-number symbol.
    opt_par_64bit_mode = 0;
    opt_ips_ppc = 1;
    unit_root = saved_unit;
}

// The kind of the region's first section decides the answer. Once that kind marks a whole
// procedure, a further region or a further section contradicts it and stops the program instead of
// returning false.
TEST_F(ParCallee, CalleeRegionIsTheOnlyRegionOfTheWholeProcedure)
{
    ParSection callee{};
    callee.kind = PAR_SECTION_PARALLEL_CALLEE;
    ParSection loop{};
    loop.kind = PAR_SECTION_PARALLEL_LOOP;
    ParRegion r{};
    r.control_section = &loop;
    EXPECT_FALSE(Par_IsCalleeRegion(&r)) << "a region of a parallel loop";
    // A null region is an ordinary "no" here, not an error.
    EXPECT_FALSE(Par_IsCalleeRegion(nullptr));
    r.control_section = &callee;
    EXPECT_TRUE(Par_IsCalleeRegion(&r));
    ParRegion second{};
    r.next = &second;
    // The exit check runs the call in a child process, so the stop with code 11 doesn't end the
    // test and nothing the call changes reaches the later checks. The empty pattern accepts any
    // error output.
    EXPECT_EXIT(Par_IsCalleeRegion(&r), ::testing::ExitedWithCode(11), "") << "a second region";
    // The second region is unlinked so that the next stop can come only from the extra section.
    r.next = nullptr;
    callee.next = &loop;
    EXPECT_EXIT(Par_IsCalleeRegion(&r), ::testing::ExitedWithCode(11), "") << "a section after the procedure's";
}

TEST_F(ParCallee, ConditionalFinalVariableOfALoop)
{
    Loop* l = root();
    EXPECT_FALSE(Par_HasConditionalFinalVar(l)) << "no variables";
    ParVarInfo* a = Par_NewVarInfo(obj('a'), l);
    // An unconditional final value doesn't count; one variable with the conditional flag is enough
    // to turn the answer to true.
    a->flags = ParVarInfo::need_final_value;
    EXPECT_FALSE(Par_HasConditionalFinalVar(l));
    ParVarInfo* x = Par_NewVarInfo(obj('x'), l);
    x->flags = ParVarInfo::need_conditional_final_value;
    EXPECT_TRUE(Par_HasConditionalFinalVar(l));
    // Unlike the region test above, a null loop is a stop and not a "no".
    EXPECT_EXIT(Par_HasConditionalFinalVar(nullptr), ::testing::ExitedWithCode(11), "");
}

// The copy is taken only in the last pass, and there only if the procedure is prepared in place or
// the loop itself is parallel. Then private variables and sums in common storage get the process
// number as a new leading subscript, and the remaining cases keep their array.
TEST_F(ParCallee, ElementOfTheExecutingProcessorsCopy)
{
    Loop* l = root();
    // The 3200 bytes hold eight arrays of the 400 bytes that a has, which is why the copy needs
    // one subscript more than a.
    DictSymbol* copy = named("_P_a", ATTR_SIGNED_INT_4, 3200);
    copy->TypeInfo |= TI_IS_ARRAY;
    DictSymbol* pno = named("_tk_process_no", ATTR_SIGNED_INT_4, 4);
    Par_SetCalleeProcNoSymbol(pno);
    const uint32_t common = ParVarInfo::is_common;
    // Either parallel or in_place is enough: the sum into a common array has just the first, most
    // other cases just the second, and the case with neither keeps a[3, j].
    const struct Case {
        const char* what;
        int32_t pass;
        bool parallel;
        int in_place;
        int32_t var_type;
        uint32_t flags;
        const char* want;
    } cases[] = {
        {"private common member", PAR_IPS_PPT, false, 1, PRIVATE, common, "_P_a[_tk_process_no, 3, j]"},
        {"private common member with a conditional final value", PAR_IPS_PPT, false, 1, PRIVATE,
         common | ParVarInfo::need_conditional_final_value, "_P_a[_tk_process_no, 3, j]"},
        {"invariant private common member", PAR_IPS_PPT, false, 1, PRIVATE, common | ParVarInfo::is_invariant_array,
         "_P_a[_tk_process_no, 3, j]"},
        {"sum into a common array", PAR_IPS_PPT, true, 0, REDUCTION_SUM, common, "_P_a[_tk_process_no, 3, j]"},
        {"sum into an invariant common element", PAR_IPS_PPT, false, 1, REDUCTION_SUM,
         common | ParVarInfo::is_invariant_array, "_P_a[_tk_process_no]"},
        {"shared array", PAR_IPS_PPT, false, 1, SHARED, 0, "a[3, j]"},
        {"serial array", PAR_IPS_PPT, false, 1, SERIAL, common, "a[3, j]"},
        {"location reduction", PAR_IPS_PPT, false, 1, REDUCTION_MAX_MIN_LOC, common, "a[3, j]"},
        {"not in place, loop not parallel", PAR_IPS_PPT, false, 0, PRIVATE, common, "a[3, j]"},
        {"in-place flag outside the last pass", PAR_IPS_NONE, false, 1, PRIVATE, common, "a[3, j]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Par_IpsPass = c.pass;
        // One loop serves all the cases, so the flag has to be cleared as well as set; otherwise
        // the sum's parallel mark would carry over into the cases after it.
        if (c.parallel)
            Par_LoopInfo(l)->flags |= IntraParLoopInfo::is_parallel;
        else
            Par_LoopInfo(l)->flags &= ~IntraParLoopInfo::is_parallel;
        Element e = element(l, c.var_type, c.flags);
        // Even the cases that keep a are given a copy, so their result shows that the type, flags
        // or pass decided, not a missing copy.
        give_common_copy(e.var, copy);
        // For the private member a[3, j] becomes _P_a[_tk_process_no, 3, j]. For the sum into an
        // invariant element the element's own subscripts drop out, as each processor needs just
        // one cell, and _P_a[_tk_process_no] remains.
        ILNode* r = Par_TranslateSubscriptForIPS(e.node, l, c.in_place);
        EXPECT_EQ(text(r), c.want);
        EXPECT_NE(r, e.node) << "a new tree";
        // The "+ref" still being there shows that the data-flow operand was neither moved into the
        // new tree nor removed.
        EXPECT_EQ(text(e.node), "a[3, j]+ref") << "the node is left as it was";
        EXPECT_EQ(IL_GetNodeType(r).TypeCode, IL_GetNodeType(e.node).TypeCode) << "the element's type";
        drop_common_copy(e.var);
    }
}

// In the last pass a private element must end up in a per-processor copy. If a piece needed to
// form that reference is lacking, the translation stops and doesn't fall back to the shared array.
TEST_F(ParCallee, ElementReferencesItCannotFormStop)
{
    Loop* l = root();
    Par_SetCalleeProcNoSymbol(named("_tk_process_no", ATTR_SIGNED_INT_4, 4));
    Par_IpsPass = PAR_IPS_PPT;
    Element no_copy = element(l, PRIVATE, ParVarInfo::is_common);
    EXPECT_EXIT(Par_TranslateSubscriptForIPS(no_copy.node, l, 1), ::testing::ExitedWithCode(11), "")
        << "a common member without its per-processor copy";
    Element local = element(l, PRIVATE, 0);
    EXPECT_EXIT(Par_TranslateSubscriptForIPS(local.node, l, 1), ::testing::ExitedWithCode(11), "")
        << "a private array outside any common block";
    // A new loop without variable records: the array has a record, but on another loop, and that
    // one isn't consulted.
    Loop* other = CflowNewLoop();
    EXPECT_EXIT(Par_TranslateSubscriptForIPS(local.node, other, 1), ::testing::ExitedWithCode(11), "")
        << "a variable the loop has no record of";
    // This element has its record, its common flag and its copy, so the absent process-number
    // symbol is the one thing left to stop it.
    Par_SetCalleeProcNoSymbol(nullptr);
    Element common = element(l, PRIVATE, ParVarInfo::is_common);
    DictSymbol* copy = named("_P_a", ATTR_SIGNED_INT_4, 3200);
    give_common_copy(common.var, copy);
    EXPECT_EXIT(Par_TranslateSubscriptForIPS(common.node, l, 1), ::testing::ExitedWithCode(11), "")
        << "no process-number variable";
    drop_common_copy(common.var);
}

// Par_GenCalleeProcedure gets only the function; it finds the loop through the global region list,
// the region's control section and that section's object. All three must therefore be linked up
// before the call.
TEST_F(ParCallee, PreparationInPlaceDeclaresTheProcessNumberAndChecksTheVariables)
{
    Loop* l = root();
    Par_IpsPass = PAR_IPS_PPT;
    opt_ips_ppc = 0;
    FunctionRecord unit{};
    FunctionRecord* saved_unit = unit_root;
    unit_root = &unit;
    ParSection section{};
    section.kind = PAR_SECTION_PARALLEL_CALLEE;
    section.object = l;
    ParRegion region{};
    region.control_section = &section;
    // The region and section are locals of this test, so the global list has to be put back before
    // they go out of scope.
    ParRegion* saved_regions = Par_RegionList;
    Par_RegionList = &region;

    DictSymbol* local = named("local", ATTR_SIGNED_INT_4, 4);
    Sym_SetClass(local, CLASS_AUTO);
    DictSymbol* global = named("g", ATTR_SIGNED_INT_4, 4);
    const struct Var {
        Object* object;
        int32_t var_type;
        uint32_t flags;
    } fine[] = {
        {Get_Object_Of_Symbol(global), SHARED, 0},
        {Get_Object_Of_Symbol(named("s", ATTR_SIGNED_INT_4, 4)), SERIAL, 0},
        {Get_Object_Of_Symbol(named("sum", ATTR_SIGNED_INT_4, 4)), REDUCTION_SUM, 0},
        {Get_Object_Of_Symbol(local), PRIVATE, ParVarInfo::need_final_value},
        {obj('x'), PRIVATE, 0},
    };
    for (const Var& v : fine) {
        ParVarInfo* p = Par_NewVarInfo(v.object, l);
        p->var_type = v.var_type;
        p->flags = v.flags;
    }
    /* a privatized common member with its per-processor copy laid out:
     * its references go to the copy (it has none here) */
    DictSymbol* member = named("m", ATTR_SIGNED_INT_4, 4);
    // This record is private and common like the one that stops further down; having its copy is
    // what makes the difference.
    ParVarInfo* laid_out = Par_NewVarInfo(Get_Object_Of_Symbol(member), l);
    laid_out->var_type = PRIVATE;
    laid_out->flags = ParVarInfo::is_common;
    give_common_copy(laid_out, named("_P_m", ATTR_SIGNED_INT_4, 32));
    // Called in the test's own process, not in a child, because the symbol it declares is examined
    // afterwards.
    Par_GenCalleeProcedure(&func);
    // The copy is needed during the preparation, so it is released only now. The record itself
    // stays on the loop and is turned into a plain serial variable, or it would cause the stops
    // expected below.
    drop_common_copy(laid_out);
    laid_out->var_type = SERIAL;
    laid_out->flags = 0;
    DictSymbol* pno = Par_CalleeProcNoSymbol();
    ASSERT_TRUE(pno);
    EXPECT_EQ(Sym_Class(pno), CLASS_EXTERN_DECL);
    EXPECT_EQ(unit.ExternSymbolList, pno);

    const struct Stop {
        const char* what;
        Var var;
    } stops[] = {
        {"an induction", {Get_Object_Of_Symbol(named("i", ATTR_SIGNED_INT_4, 4)), INDUCTION, 0}},
        {"a private common member without its per-processor copy",
         {Get_Object_Of_Symbol(local), PRIVATE, ParVarInfo::is_common}},
    };
    // Records can't be taken off the loop here, so each one is made harmless after its check; the
    // next case then stops for its own reason.
    for (const Stop& c : stops) {
        ParVarInfo* p = Par_NewVarInfo(c.var.object, l);
        p->var_type = c.var.var_type;
        p->flags = c.var.flags;
        EXPECT_EXIT(Par_GenCalleeProcedure(&func), ::testing::ExitedWithCode(11), "") << c.what;
        p->var_type = SERIAL;
        p->flags = 0;
    }
    /* the region must cover the procedure from its outermost loop */
    section.object = CflowNewLoop();
    // The loop's variables are all acceptable by now, so what is left to stop the preparation is a
    // section that starts at a loop other than the procedure's root.
    EXPECT_EXIT(Par_GenCalleeProcedure(&func), ::testing::ExitedWithCode(11), "") << "an inner loop";
    Par_RegionList = saved_regions;
    unit_root = saved_unit;
}

/* The procedure's private static scalar S, defined in one block and used
 * in the next, and the loop's record of it. */
struct ParCalleeRename : ParCallee {
    // These are members and not locals of build because globals point to them until TearDown puts
    // the old values back.
    FunctionRecord unit{};
    FunctionRecord* saved_unit = nullptr;
    ParSection section{};
    ParRegion region{};
    ParRegion* saved_regions = nullptr;
    Loop* loop = nullptr;
    // Tells TearDown whether there is anything to restore. Without it, a TearDown before the first
    // build would overwrite the globals with the null initial values.
    bool built = false;

    // Lays out the blocks, sets the symbol's class and flags, adds the statements and only then
    // analyses, because the analysis has to see all of them. The globals are redirected last.
    void build(bool with_call)
    {
        built = true;
        /* the blocks of an earlier build went with their function */
        CflowFixture::named.clear();
        // The table is replaced as a whole, which drops the earlier graph's blocks and enters the
        // four fixed ones again. Its S is the start block and has nothing to do with the variable
        // S.
        CflowFixture::names = {{start, 'S'}, {pro, 'P'}, {epi, 'E'}, {end, 'N'}};
        graph("A>B B>X");
        DictSymbol* s = symbol('S');
        Sym_SetClass(s, CLASS_STATIC);
        s->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        // Together with the call to F this makes S reachable from outside the procedure, the
        // condition the cases with a call are about.
        if (with_call)
            s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
        // One definition in A and two uses in B give the reference string "S= S S" that the tests
        // start from.
        statement_tree('A', binary(IL_ASSIGN, id('S'), var('a')));
        statement_tree('B', binary(IL_ASSIGN, var('b'), binary(IL_ADD, id('S'), id('S'))));
        if (with_call)
            statement_tree('B', call('F'));
        analyse();
        loop = current_scope->RootLoop;
        Par_IpsPass = PAR_IPS_PPT;
        opt_ips_ppc = 0;
        saved_unit = unit_root;
        unit_root = &unit;
        section.kind = PAR_SECTION_PARALLEL_CALLEE;
        section.object = loop;
        region.control_section = &section;
        saved_regions = Par_RegionList;
        Par_RegionList = &region;
    }
    // Restores the globals before the base goes down and clears the mark, so it may be called in
    // the middle of a test and again by the framework at the end.
    void TearDown() override
    {
        if (built) {
            unit_root = saved_unit;
            Par_RegionList = saved_regions;
            built = false;
        }
        ParCallee::TearDown();
    }
    /* the names the statements' references are made of, in block order */
    std::string ref_names()
    {
        std::string r;
        for (char b : {'A', 'B'})
            for (ILNode* h : IL_Stmts(block(b)))
                IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                    // Reference points of other types are skipped, so the same three names are
                    // expected with and without the call to F.
                    if (IL_Kind(n) != IL_OPT_ID || !Dflow_IsRefNode(n) || RP_Type(RP(n)) != TRUE_REF)
                        return;
                    const DictSymbol* s = RP_Object(n)->Symbol;
                    r += (r.empty() ? "" : " ") + std::string(s->Ident->text, (size_t)s->Ident->length) +
                         (RP_IsDef(RP(n)) ? "=" : "");
                });
        return r;
    }
};

TEST_F(ParCalleeRename, PrivateStaticScalarGoesToALocalCopyOfTheProcedure)
{
    build(false);
    // Fixes the starting point, so that a change in the names afterwards can only come from the
    // preparation.
    ASSERT_EQ(ref_names(), "S= S S");
    ParVarInfo* v = Par_NewVarInfo(named_obj('S'), loop);
    v->var_type = PRIVATE;
    Par_GenCalleeProcedure(&func);
    EXPECT_EQ(ref_names(), "_P_S= _P_S _P_S") << "every reference, of the same kind";
    DictSymbol* c = func.AutoSymbolList;
    ASSERT_TRUE(c);
    EXPECT_EQ(std::string(c->Ident->text, (size_t)c->Ident->length), "_P_S");
    EXPECT_EQ(Sym_Class(c), CLASS_AUTO) << "each call's own";
    EXPECT_EQ(c->FuncNo, func.FuncNo);
    EXPECT_TRUE(Sym_Is(c, TI_IS_COMPILER_GENERATED));
    // Not just the names in the trees change: the static's own list of referring blocks must be
    // empty too, or later data flow would still see uses of it.
    EXPECT_EQ(named_obj('S')->RefBlocks, nullptr) << "the static is no longer referred to";
}

/* A private global goes to the processors' task-local copy of its name,
 * which the unit of the loop's parallel code defines: this procedure's unit
 * names it.  Its values in and out pass through it, and a procedure this one
 * calls reaches it by the same name. */
TEST_F(ParCalleeRename, PrivateGlobalGoesToTheSharedTaskLocalCopy)
{
    // Incoming and outgoing values and called functions are all allowed here, since the copy is
    // reached by name from other units. For a static, whose copy is a local of one call, the same
    // three conditions stop.
    const struct Case {
        const char* what;
        int32_t cls;
        uint32_t flags;
        bool call;
    } cases[] = {
        {"a global defined here", CLASS_EXTERN_DEF, 0, false},
        {"a global declared here, its value coming in and going out", CLASS_EXTERN_DECL,
         ParVarInfo::need_init_value | ParVarInfo::need_final_value, false},
        {"a global a called function reaches", CLASS_EXTERN_DEF, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Renaming rewrites the trees, so each case starts from a new fixture. In the first round
        // nothing is built yet, and TearDown then leaves the globals alone.
        TearDown();
        SetUp();
        build(c.call);
        // Set after build, which makes S a static.
        Sym_SetClass(symbol('S'), c.cls);
        // The unit is a member and survives the restart, so its list would still lead to symbols
        // of the previous round.
        unit.ExternSymbolList = nullptr;
        ParVarInfo* v = Par_NewVarInfo(named_obj('S'), loop);
        v->var_type = PRIVATE;
        v->flags = c.flags;
        // Called directly and not through the whole preparation, which would also declare the
        // process number; the copy is therefore expected at the head of the external list.
        Par_RenameToPrivateCopy(v, &func);
        EXPECT_EQ(ref_names(), "_P_S= _P_S _P_S");
        DictSymbol* copy = unit.ExternSymbolList;
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::string(copy->Ident->text, (size_t)copy->Ident->length), "_P_S");
        EXPECT_EQ(Sym_Class(copy), CLASS_EXTERN_DECL) << "named here, defined by the loop's unit";
        EXPECT_TRUE(copy->SymbolFlags & SF_IS_TASK_LOCAL);
        EXPECT_EQ(func.AutoSymbolList, nullptr) << "no copy of the call's own";
        /* the loop's own unit defines the same copy */
        EXPECT_EQ(Par_SharedPrivateCopy(symbol('S'), true), copy);
        // Asking for the definition turns the existing declaration into one and takes it off the
        // external list; no second symbol of the same name appears.
        EXPECT_EQ(Sym_Class(copy), CLASS_FORMAL_EXTERN);
        EXPECT_EQ(unit.ExternSymbolList, nullptr);
        unit.StaticSymbolList = nullptr;
    }
}

// A static's copy is a local that begins and ends with the call. It can't bring a value in, hand
// one out or be seen by a called function, so each of these must stop.
TEST_F(ParCalleeRename, PrivateScalarsItCannotCopyStop)
{
    const struct Case {
        const char* what;
        int32_t cls;
        uint32_t flags;
        bool call;
    } cases[] = {
        {"a value that comes in", CLASS_STATIC, ParVarInfo::need_init_value, false},
        {"a value that goes out", CLASS_STATIC, ParVarInfo::need_final_value, false},
        {"a static a called function reaches", CLASS_STATIC, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        build(c.call);
        Sym_SetClass(symbol('S'), c.cls);
        ParVarInfo* v = Par_NewVarInfo(named_obj('S'), loop);
        v->var_type = PRIVATE;
        v->flags = c.flags;
        EXPECT_EXIT(Par_RenameToPrivateCopy(v, &func), ::testing::ExitedWithCode(11), "");
    }
}

/* The marks of a global scalar G assigned in a procedure that every
 * processor calls: block A assigns it twice and then reads it, B assigns
 * it in its only statement, C only reads it. */
struct ParCalleeMasks : ParCalleeRename {
    // The procedure whose name goes into the mask's name, which gives "_M_fill_G_" and a number.
    CG_Node node{};
    CG_Node* saved_proc = nullptr;
    // Four letters and the terminator; the length given to the node is 4 and leaves the terminator
    // out.
    char name[5] = "fill";

    // Takes the place of build, not an addition to it, so it has to save the same globals and set
    // the same mark for the inherited TearDown. It installs no region; a test of the whole
    // preparation supplies its own.
    void build_masks(int32_t cls, bool with_h = false)
    {
        built = true;
        // The qualifier is needed because the function named of the base fixture hides the
        // flow-graph fixture's member of that name.
        CflowFixture::named.clear();
        CflowFixture::names = {{start, 'S'}, {pro, 'P'}, {epi, 'E'}, {end, 'N'}};
        graph("A>B B>C C>X");
        DictSymbol* g = symbol('G');
        Sym_SetClass(g, cls);
        g->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('b')));
        statement_tree('A', binary(IL_ASSIGN, var('c'), id('G')));
        statement_tree('B', binary(IL_ASSIGN, id('G'), var('d')));
        statement_tree('C', binary(IL_ASSIGN, var('e'), id('G')));
        // A second global, used where the numbering of masks for different variables is tested.
        if (with_h) {
            symbol('H')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
            statement_tree('C', binary(IL_ASSIGN, id('H'), var('f')));
        }
        analyse();
        loop = current_scope->RootLoop;
        /* a loop of the procedure's own, whose mask its procedure names */
        Par_LoopInfo(loop)->flags |= IntraParLoopInfo::tested_locally;
        Par_IpsPass = PAR_IPS_PPT;
        opt_ips_ppc = 0;
        saved_unit = unit_root;
        unit_root = &unit;
        // Saved although it isn't replaced here, because the inherited TearDown writes it back in
        // any case.
        saved_regions = Par_RegionList;
        node.name = name;
        node.name_len = 4;
        saved_proc = IPD_Current_Proc;
        IPD_Current_Proc = &node;
        proc_no = named("_tk_process_no", ATTR_SIGNED_INT_4, 4);
        Par_SetCalleeProcNoSymbol(proc_no);
    }
    // The current procedure is put back first, because the base TearDown clears the mark that says
    // it was saved.
    void TearDown() override
    {
        if (built)
            IPD_Current_Proc = saved_proc;
        ParCalleeRename::TearDown();
    }
    /* the block's statements: "G=" an assignment of G, "G" a read of it,
     * "M" the mark mask[_tk_process_no] := 1 */
    std::string statements(char b, const DictSymbol* mask)
    {
        std::string r;
        for (ILNode* h : IL_Stmts(block(b))) {
            const ILNode* st = IL_Op(h, 1);
            const ILNode* target = IL_Op(st, 1);
            std::string one = "?";
            if (IL_Kind(target) == IL_SUBSCRIPT_INDEX) {
                // A mark counts only if array, subscript and value all agree; any other
                // subscripted assignment shows as "?". With a null mask nothing can count as a
                // mark.
                const bool marks = IL_WordPtr<DictSymbol>(IL_Op(target, 1), IL_WORD_SYMBOL) == mask &&
                                   text(IL_Op(target, 2)) == "_tk_process_no" && text(IL_Op(st, 2)) == "1";
                one = marks ? "M" : "?";
            } else if (IL_Kind(target) == IL_OPT_ID) {
                // This goes by node kind and not by name, so it is right only for blocks where G
                // is the sole variable referred to in this way.
                one = "G=";
            } else if (IL_Kind(IL_Op(st, 2)) == IL_OPT_ID) {
                one = "G";
            }
            r += (r.empty() ? "" : " ") + one;
        }
        return r;
    }
};

// All statements of a basic block run once it is entered, so a single mark covers however many
// assignments it has. Placing it before the last statement keeps it inside the block even when
// that statement is the only one.
TEST_F(ParCalleeMasks, EachBlockThatAssignsMarksTheProcessorOnceBeforeItsLastStatement)
{
    build_masks(CLASS_EXTERN_DEF);
    ParVarInfo* v = Par_NewVarInfo(named_obj('G'), loop);
    v->var_type = PRIVATE;
    v->flags = ParVarInfo::need_conditional_final_value;
    bool changed = false;
    Par_GenCalleeMaskSets(v, loop, &changed);
    EXPECT_TRUE(changed);
    DictSymbol* mask = static_cast<DictSymbol*>(v->result_mask_sym);
    ASSERT_TRUE(mask);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the number at the end open.
    EXPECT_EQ(std::string(mask->Ident->text, (size_t)mask->Ident->length).rfind("_M_fill_G_", 0), 0u);
    EXPECT_EQ(Sym_Class(mask), CLASS_FORMAL_EXTERN) << "the units that reach the mask share it";
    EXPECT_EQ(unit.StaticSymbolList, mask);
    // One 4-byte cell per processor: with eight processors the mask takes 32 bytes.
    EXPECT_EQ(mask->ByteOrBitSize, 4 * opt_par_proc_num);
    EXPECT_EQ(statements('A', mask), "G= G= M G") << "two assignments, one mark";
    EXPECT_EQ(statements('B', mask), "M G=") << "before the block's only statement";
    EXPECT_EQ(statements('C', mask), "G") << "a read marks nothing";
}

TEST_F(ParCalleeMasks, TheProceduresOwnVariableAndTheWholePreparation)
{
    /* a local or a parameter passed by value: the caller's variable is not
     * the one assigned */
    build_masks(CLASS_AUTO);
    ParVarInfo* v = Par_NewVarInfo(named_obj('G'), loop);
    v->var_type = SHARED;
    v->flags = ParVarInfo::need_conditional_final_value;
    // Starts as true, so that the check below shows the routine writes false itself and doesn't
    // just leave the flag alone.
    bool changed = true;
    Par_GenCalleeMaskSets(v, loop, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(v->result_mask_sym, nullptr);
    EXPECT_EQ(statements('A', nullptr), "G= G= G");

    /* the preparation in place marks a shared global's assignments and
     * records that the procedure sets masks */
    TearDown();
    // The second half needs G as a global and a procedure without earlier records, so the whole
    // fixture is set up again.
    SetUp();
    build_masks(CLASS_EXTERN_DEF);
    ParSection root{};
    root.kind = PAR_SECTION_PARALLEL_CALLEE;
    root.object = loop;
    ParRegion only{};
    only.control_section = &root;
    Par_RegionList = &only;
    ParVarInfo* g = Par_NewVarInfo(named_obj('G'), loop);
    // Shared and not private: the assignments stay on G itself, yet each assigning block must
    // still record which processor wrote it.
    g->var_type = SHARED;
    g->flags = ParVarInfo::need_conditional_final_value;
    Par_GenCalleeProcedure(&func);
    const DictSymbol* mask = static_cast<DictSymbol*>(g->result_mask_sym);
    ASSERT_TRUE(mask);
    EXPECT_EQ(statements('A', mask), "G= G= M G");
    EXPECT_EQ(statements('B', mask), "M G=");

    /* an array's marks per element belong to a private global's copy
     * only: a shared array with a conditional final value has none */
    DictSymbol* a = named("arr", ATTR_SIGNED_INT_4, 40);
    a->TypeInfo |= TI_IS_ARRAY;
    ParVarInfo* w = Par_NewVarInfo(Get_Object_Of_Symbol(a), loop);
    w->var_type = SHARED;
    w->flags = ParVarInfo::need_conditional_final_value;
    EXPECT_EXIT(Par_GenCalleeMaskSets(w, loop, &changed), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_GenCalleeMaskSets(nullptr, loop, &changed), ::testing::ExitedWithCode(11), "");
}

TEST_F(ParCalleeMasks, InTheLastPassTheMaskIsNamedByTheParallelLoopAndKeepsItsNumber)
{
    build_masks(CLASS_EXTERN_DEF, true);
    // Without this flag the mask belongs to the parallel loop and not to the procedure, so its
    // name is built from "scan" where the earlier tests get "fill".
    Par_LoopInfo(loop)->flags &= ~IntraParLoopInfo::tested_locally;
    /* the loop runs in parallel in "scan", whose record knows G and H */
    CG_Node caller{};
    char caller_name[5] = "scan";
    caller.name = caller_name;
    caller.name_len = 4;
    IPD_Current_Proc = &caller;
    struct Var {
        char letter;
        IP_Object ip;
        IPS_ParVarInfo record;
    } vars[2]{};
    vars[0].letter = 'G';
    vars[1].letter = 'H';
    IPS_ParLoop around{};
    around.IPS_CG_node = &caller;
    // The record points to itself because this loop is the one that runs in parallel, not one
    // nested in another parallel loop.
    around.IPS_ParallelizedLoopInfo = &around;
    IPS_ParVarGroup group{nullptr, PRIVATE, nullptr};
    around.IPS_ParObjectList = &group;
    for (size_t k = 0; k < 2; ++k) {
        auto& v = vars[k];
        v.ip.Key.NameClass = IPD_NAME_ID;
        // The key holds the address of the name as an integer; string literals last for the whole
        // program, so it stays valid.
        v.ip.Key.Name = reinterpret_cast<uintptr_t>(k ? "H" : "G");
        v.record.IPObject = &v.ip;
        // No number has been given out yet; the first request for a mask replaces this with a
        // number of at least 1.
        v.record.ResultMaskSymbolNo = -1;
        // Each record is pushed on the front of the group, so H ends up before G, while the
        // numbers follow the order in which masks are requested.
        v.record.IPS_NextParVarOfSameType = group.first;
        group.first = &v.record;
    }
    Par_LoopInfo(loop)->ips_loop = &around;
    // Ties the procedure's object to its interprocedural one, the link by which a local record can
    // lead to the shared record that keeps the number.
    for (auto& v : vars)
        named_obj(v.letter)->IP_Object = &v.ip;

    auto name_of = [](const DictSymbol* m) { return std::string(m->Ident->text, (size_t)m->Ident->length); };
    ParVarInfo* g = Par_NewVarInfo(named_obj('G'), loop);
    g->var_type = PRIVATE;
    g->flags = ParVarInfo::need_conditional_final_value;
    const DictSymbol* first = Par_GetProcMask(g, loop);
    // The number is stored in the shared interprocedural record and not in the local one. If it
    // were 5, the name would be _M_scan_G_5, and H would get _M_scan_H_6 further down.
    const int32_t number = vars[0].record.ResultMaskSymbolNo;
    ASSERT_GE(number, 1);
    EXPECT_EQ(name_of(first), "_M_scan_G_" + std::to_string(number));
    /* another record of the same variable and loop (the callee's, or the
     * loop's again): the same number, the same symbol of the unit */
    ParVarInfo* again = Par_NewVarInfo(named_obj('G'), loop);
    again->var_type = PRIVATE;
    again->flags = ParVarInfo::need_conditional_final_value;
    EXPECT_EQ(Par_GetProcMask(again, loop), first);
    EXPECT_EQ(vars[0].record.ResultMaskSymbolNo, number);
    /* another variable takes the next number */
    ParVarInfo* h = Par_NewVarInfo(named_obj('H'), loop);
    h->var_type = PRIVATE;
    h->flags = ParVarInfo::need_conditional_final_value;
    EXPECT_EQ(name_of(Par_GetProcMask(h, loop)), "_M_scan_H_" + std::to_string(number + 1));
    // The interprocedural objects and the loop record are locals of this test, while the analysed
    // objects and the loop live on until TearDown, so the links are cut here.
    for (auto& v : vars)
        named_obj(v.letter)->IP_Object = nullptr;
    Par_LoopInfo(loop)->ips_loop = nullptr;
}

/* The inline share's loop copies, after the serial function's re-analysis:
 * a tree of new loop records, some of whose headers are copied ones. */
TEST_F(ParCallee, InlineCopiedLoopsTakeTheirSourcesRecords)
{
    // The map is keyed by the address of a loop's header block; header k belongs to tree[k], so
    // loops can be looked up by header without any flow graph.
    BBlock headers[5]{};
    Loop root{}, outer{}, inner{}, sibling{}, plain{};
    Loop* tree[] = {&root, &outer, &inner, &sibling, &plain};
    for (int k = 0; k < 5; ++k) {
        tree[k]->LoopHeader = &headers[k];
        // The values run from 900 and 800 and are unlike any of the sources' numbers, so a loop
        // that was wrongly changed, or wrongly left alone, is noticed.
        tree[k]->StatementNum = 900 + k;
        tree[k]->IdNumber = 800u + (uint32_t)k;
    }
    /* root > outer > inner, then outer's siblings sibling and plain: the
     * copies are found below the first child and along the sibling chain */
    root.FirstChildLoop = &outer;
    outer.FirstChildLoop = &inner;
    outer.NextLoop = &sibling;
    sibling.NextLoop = &plain;

    ILNode* trip = IL_NewNode(IL_CONST);
    ILNode* trees[HOPT_DO_LOOP_INFO_TREES] = {};
    // Just the trip count is filled in; the null entries show that a DO loop's table may have gaps
    // when it is copied.
    trees[HOPT_DO_LOOP_TRIP_COUNT] = trip;
    LoopOptimizeOptions options{};
    PseudoVecDirective directive{};
    Loop from_inner{}, from_sibling{};
    from_inner.StatementNum = 17;
    from_inner.IdNumber = 3;
    from_inner.DoLoop = trees;
    from_inner.LoopOptimizeOptions_ = &options;
    from_inner.PseudoVecDirective_ = &directive;
    from_sibling.StatementNum = 21;
    from_sibling.IdNumber = 0;

    /* the sibling copy has DO-loop trees and records of its own */
    ILNode* own_trees[HOPT_DO_LOOP_INFO_TREES] = {};
    LoopOptimizeOptions own_options{};
    PseudoVecDirective own_directive{};
    sibling.DoLoop = own_trees;
    sibling.LoopOptimizeOptions_ = &own_options;
    sibling.PseudoVecDirective_ = &own_directive;

    HashTable* map = HashCreate(128, PAR_MemSection);
    // Only inner, at depth two, and sibling, on the chain beside outer, have entries, so finding
    // both takes a walk down and along the tree.
    HashInsert(map, (HashWord)&headers[2], (HashWord)&from_inner);
    HashInsert(map, (HashWord)&headers[3], (HashWord)&from_sibling);
    Par_RestoreLoopInfo(&root, map);

    EXPECT_EQ(inner.StatementNum, 17);
    EXPECT_EQ(inner.IdNumber, 3u);
    ASSERT_NE(inner.DoLoop, nullptr);
    // The tree table and the trees in it are duplicated, so a change to one loop's trip count
    // can't reach the other's. The option and directive records below are shared by pointer
    // instead.
    EXPECT_NE(inner.DoLoop, (void*)trees) << "the copy has trees of its own";
    ILNode* copied_trip = static_cast<ILNode**>(inner.DoLoop)[HOPT_DO_LOOP_TRIP_COUNT];
    ASSERT_NE(copied_trip, nullptr);
    EXPECT_NE(copied_trip, trip);
    EXPECT_EQ(inner.LoopOptimizeOptions_, &options);
    EXPECT_EQ(inner.PseudoVecDirective_, &directive);

    EXPECT_EQ(sibling.StatementNum, 21);
    EXPECT_EQ(sibling.IdNumber, 0u) << "the loop id is taken even when the source has none";
    EXPECT_EQ(sibling.DoLoop, (void*)own_trees);
    EXPECT_EQ(sibling.LoopOptimizeOptions_, &own_options);
    EXPECT_EQ(sibling.PseudoVecDirective_, &own_directive);

    for (const Loop* l : {&root, &outer, &plain}) {
        // The index is recovered from the header's position in the array and gives the numbers the
        // loop began with; outer, for example, has k = 1 and expects 901 and 801.
        const int k = (int)(l->LoopHeader - headers);
        SCOPED_TRACE(k);
        EXPECT_EQ(l->StatementNum, 900 + k) << "a loop of no copied header keeps its own";
        EXPECT_EQ(l->IdNumber, 800u + (uint32_t)k);
        EXPECT_EQ(l->DoLoop, nullptr);
    }

    /* without a map (no inline share) nothing changes */
    Par_RestoreLoopInfo(&root, nullptr);
    EXPECT_EQ(root.StatementNum, 900);
}
