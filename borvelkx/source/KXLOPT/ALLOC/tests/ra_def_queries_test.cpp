/* The reference questions the statement walk asks of a static byte before it
 * makes a memory-direct operation of it, on hand-built references of one
 * Object: definitions that are real stores, dummies a call or access leaves
 * on the variable and memory operands of accesses, with the dependences
 * between them. */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"

namespace {

// A role fixes two things in ref(): the kind of the parent node and whether the reference point is
// a dummy. PLAIN_DUMMY is a dummy under an INT_COPY, so it tells being a dummy apart from being
// the dummy of a call or an access.
enum Role { PLAIN, CALL_DUMMY, STORE_DUMMY, LOAD_MEMORY, MEM_MEMORY, PLAIN_DUMMY };

// Nodes and dependence lists keep raw addresses of RefPoint and Dependence records, so both live
// in deques: appending to a deque leaves earlier elements where they are, while a growing vector
// would move them and break every link made so far.
struct DefQueries : IrFixture {
    DictSymbol* symbol = nullptr;
    Object object{};
    RefBlock block{};
    std::deque<RefPoint> points;
    std::vector<ILNode*> refs;
    std::deque<Dependence> deps;

    void SetUp() override
    {
        IrFixture::SetUp();
        DictSymbol t{};
        t.Ident = Dict_NewIdent("flags");
        Sym_SetClass(&t, CLASS_STATIC);
        Sym_SetKind(&t, KIND_OBJECT);
        symbol = Dict_NewSymbol(&t);
        fresh();
    }
    /* an Object without references */
    void fresh()
    {
        // Nodes of an earlier case keep the addresses of reference points destroyed here, so they
        // must not be asked about afterwards. The vector refs and the chain in the RefBlock have
        // to be emptied together, because ref() decides by refs whether it starts the chain or
        // extends it.
        refs.clear();
        points.clear();
        deps.clear();
        object = Object{};
        block = RefBlock{};
        object.Symbol = symbol;
        object.RefBlocks = &block;
        block.Object = &object;
    }
    /* a reference of the Object, kind DEFINE or USE, in the place its role
     * gives; appended to the RefBlock */
    ILNode* ref(int32_t kind, Role role)
    {
        ILNode* n = IL_NewNode(IL_LIL_OPT_ID);
        points.emplace_back();
        RefPoint& rp = points.back();
        rp.Object = &object;
        rp.RefBlock = &block;
        RP_SetKind(&rp, kind);
        // Kind and type are independent: a DEFINE may be a true reference or a dummy, and so may a
        // USE. The tests build definitions under an INT_COPY parent too, so it is the RefPoint
        // that makes a node a definition here, not its place in the tree.
        RP_SetType(&rp, role == CALL_DUMMY || role == STORE_DUMMY || role == PLAIN_DUMMY ? DUMMY_REF : TRUE_REF);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &rp);
        const int32_t parent_kind = role == CALL_DUMMY    ? IL_MACHINE_CALL
                                    : role == STORE_DUMMY ? IL_STORE
                                    : role == LOAD_MEMORY ? IL_LOAD
                                    : role == MEM_MEMORY  ? IL_MEM_DIRECT
                                                          : IL_INT_COPY;
        ILNode* p = IL_NewNode(parent_kind);
        // A plain reference is the source of its copy, operand 1. Under a call, store, load or
        // memory-direct node it sits in operand 3 instead, and the parent link lets a query climb
        // from the reference to that node.
        IL_SetOp(p, parent_kind == IL_INT_COPY ? 1 : 3, n);
        IL_SetParent(n, p);
        if (refs.empty())
            block.FirstRefPoint = n;
        else
            RP(refs.back())->NextRef = n;
        block.LastRefPoint = n;
        refs.push_back(n);
        return n;
    }
    // The record hangs on the reference the dependence starts from and names the other end in
    // OppositeSide. New records go to the head of the list, so the last one added is met first.
    void depend(ILNode* from, ILNode* to)
    {
        deps.emplace_back();
        Dependence& d = deps.back();
        d.OppositeSide = to;
        d.Next = RP(from)->DependenceList;
        RP(from)->DependenceList = &d;
    }
};

TEST_F(DefQueries, MemoryStandInsAreDummiesOfAccessesAndMemoryOperands)
{
    struct Case {
        Role role;
        bool dummy_call_or_mem, mem_access;
    };
    const Case cases[] = {
        {PLAIN, false, false},      {CALL_DUMMY, true, false}, {STORE_DUMMY, true, true},
        {LOAD_MEMORY, false, true}, {MEM_MEMORY, false, true}, {PLAIN_DUMMY, false, false},
    };
    // No fresh() runs between the cases, so the references pile up on one Object. The expected
    // answers still follow from the role of the reference asked about.
    for (const Case& c : cases) {
        SCOPED_TRACE("role " + std::to_string(c.role));
        ILNode* r = ref(REF_DEFINE, c.role);
        EXPECT_EQ(RA_IsDummyCallOrMemRef(r), c.dummy_call_or_mem);
        EXPECT_EQ(RA_IsMemAccessRef(r), c.mem_access);
        /* an alias reference answers for its true reference */
        ILNode* alias = IL_NewNode(IL_LIL_OPT_ID);
        // The alias gets neither a parent nor an Object, so a true answer for it can only come by
        // way of TrueRefPoint. For STORE_DUMMY, for example, both answers must be true although
        // the alias node itself stands under no store.
        points.emplace_back();
        points.back().TrueRefPoint = r;
        IL_SetWordPtr(alias, IL_WORD_REFPOINT, &points.back());
        EXPECT_EQ(RA_IsDummyCallOrMemRef(alias), c.dummy_call_or_mem);
        EXPECT_EQ(RA_IsMemAccessRef(alias), c.mem_access);
    }
}

/* The definitions that count are the real stores: a call's dummy and a
 * memory operand stand for the memory itself. */
TEST_F(DefQueries, OneRealDefinitionAmongMemoryStandIns)
{
    struct Case {
        std::vector<Role> defs;
        bool single;
    };
    // Single means at most one: no definition at all also passes. In the third case four
    // definitions are listed, but the call's dummy and the two memory operands drop out, which
    // leaves a count of 1.
    const std::vector<Case> cases = {
        {{}, true},
        {{PLAIN}, true},
        {{PLAIN, CALL_DUMMY, LOAD_MEMORY, MEM_MEMORY}, true},
        {{PLAIN, PLAIN}, false},
        {{CALL_DUMMY, PLAIN, STORE_DUMMY, PLAIN}, false},
        {{PLAIN, PLAIN_DUMMY}, false}, /* a dummy of no access counts */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.defs.size()) + " definitions, " + (c.single ? "single" : "not single"));
        fresh();
        // The question is put to a use, and a second use stands before the definitions in the
        // chain. Both must be passed over without being counted.
        ILNode* v = ref(REF_USE, PLAIN);
        ref(REF_USE, PLAIN);
        for (Role r : c.defs)
            ref(REF_DEFINE, r);
        EXPECT_EQ(RA_HasSingleRealDef(v), c.single);
    }
    fresh();
}

TEST_F(DefQueries, RealDefinitionsFeedingAnythingButMemory)
{
    struct Case {
        const char* name;
        Role def, target;
        bool only_memory;
    };
    const Case cases[] = {
        {"a store read by a plain use", PLAIN, PLAIN, false},
        {"a store read by a load's memory operand", PLAIN, LOAD_MEMORY, true},
        {"a store read by a call's dummy", PLAIN, CALL_DUMMY, true},
        {"a memory-direct store read by a plain use", MEM_MEMORY, PLAIN, true},
        {"a call's dummy read by a plain use", CALL_DUMMY, PLAIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The use that is asked has no dependence of its own. The answer has to be found from its
        // Object through the definitions to the far ends of their dependences, and here only d has
        // one.
        ILNode* v = ref(REF_USE, PLAIN);
        ILNode* d = ref(REF_DEFINE, c.def);
        depend(d, ref(REF_USE, c.target));
        EXPECT_EQ(RA_DefsFeedOnlyMemoryRefs(v), c.only_memory);
    }
    fresh();
    ILNode* v = ref(REF_USE, PLAIN);
    EXPECT_TRUE(RA_DefsFeedOnlyMemoryRefs(v)) << "no definition";
}

TEST_F(DefQueries, NeverDefinedInTheScope)
{
    ILNode* v = ref(REF_USE, PLAIN);
    ref(REF_USE, LOAD_MEMORY);
    EXPECT_TRUE(RA_IsNeverDefinedId(v));
    // The flag is set on the asked reference itself while no definition exists, so it alone turns
    // the answer to false. It is cleared again below so that the last answer can come only from
    // the call's dummy definition.
    RP(v)->RefFlagWord |= RF_HasDependenceToOutside;
    EXPECT_FALSE(RA_IsNeverDefinedId(v)) << "its value goes out of the scope";
    RP(v)->RefFlagWord &= ~RF_HasDependenceToOutside;
    ref(REF_DEFINE, CALL_DUMMY);
    EXPECT_FALSE(RA_IsNeverDefinedId(v)) << "a call may write it";
}

TEST_F(DefQueries, LeavesOtherThanVariablesAreInternalErrors)
{
    // The temporary gets a RefPoint with a valid Object, so the failure is owed to the node kind
    // and not to an absent reference. Each death test runs its statement in a child process, which
    // leaves this test's own state untouched.
    ILNode* temp = IL_NewNode(IL_LIL_OPT_TEMP);
    points.emplace_back();
    points.back().Object = &object;
    IL_SetWordPtr(temp, IL_WORD_REFPOINT, &points.back());
    EXPECT_DEATH(RA_IsNeverDefinedId(temp), "");
    EXPECT_DEATH(RA_HasSingleRealDef(temp), "");
    EXPECT_DEATH(RA_DefsFeedOnlyMemoryRefs(temp), "");
    EXPECT_DEATH(RA_HasSingleRealDef(nullptr), "");
    /* the dummy variable of the data flow has no dependence to ask about */
    ILNode* v = ref(REF_USE, PLAIN);
    // The sentinel table is global and outlives the test, so the entry is put back after the
    // check. Exchanging it makes the ordinary Object of v pass for the dummy variable.
    Object* saved = Dflow_Sentinels[SENT_SIDE_EFFECT];
    Dflow_Sentinels[SENT_SIDE_EFFECT] = &object;
    EXPECT_DEATH(RA_DefsFeedOnlyMemoryRefs(v), "");
    Dflow_Sentinels[SENT_SIDE_EFFECT] = saved;
}

/* A pointer stepped just before an inner loop: the shape of the step and the
 * place of its block are asked before the data flow; a step that passes them
 * reaches the question of its Object, which for the data flow's dummy
 * variable is an internal error. */
TEST_F(DefQueries, PointerStepShapeAndPlaceBeforeTheDataFlow)
{
    struct Case {
        int64_t step;
        bool base_is_pointer, inner_has_child, in_preheader, reaches_object;
    };
    // The step has to fit a signed byte: -128 and 127 pass, while 128 and -129 fall one outside.
    // The last three cases each break one other condition with the valid step 4: the base is no
    // pointer, the inner loop has a child, or the block is not the preheader.
    const Case cases[] = {
        {4, true, false, true, true},    {-128, true, false, true, true}, {127, true, false, true, true},
        {128, true, false, true, false}, {-129, true, false, true, false}, {4, false, false, true, false},
        {4, true, true, true, false},    {4, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " pointer " + std::to_string(c.base_is_pointer) + " child " +
                     std::to_string(c.inner_has_child) + " preheader " + std::to_string(c.in_preheader));
        BBlock pre{}, header{}, other{};
        ExtendedBBlock ext{};
        Loop outer{}, inner{}, innermost{};
        outer.FirstChildLoop = &inner;
        inner.FirstChildLoop = c.inner_has_child ? &innermost : nullptr;
        inner.LoopHeader = &header;
        inner.LoopPreheader = c.in_preheader ? &pre : &other;
        ext.BelongingLoop = &outer;
        pre.Ext = &ext;
        block.BBlock = &pre;
        ILNode* p = IL_NewNode(IL_LIL_OPT_TEMP);
        lilSetNodeAttr(p, ATTR_POINTER);
        points.emplace_back();
        // Death is used as the sign that the Object was reached. A plain false in the other cases
        // therefore also shows that shape and place were turned down before the Object was looked
        // at.
        points.back().Object = Dflow_Sentinels[SENT_SIDE_EFFECT];
        points.back().RefBlock = &block;
        RP_SetKind(&points.back(), REF_DEFINE);
        IL_SetWordPtr(p, IL_WORD_REFPOINT, &points.back());
        ILNode* q = IL_NewNode(IL_LIL_OPT_TEMP);
        lilSetNodeAttr(q, c.base_is_pointer ? ATTR_POINTER : ATTR_SIGNED_INT_4);
        // The immediate is passed as its low and high 32 bits. A step of -128 becomes 0xFFFFFF80
        // and 0xFFFFFFFF, so the sign survives in the 64-bit value.
        ILNode* k = lilMakeImmediate((uint32_t)c.step, (uint32_t)((uint64_t)c.step >> 32));
        ILNode* add = IL_NewNode(IL_INT_ADD);
        lilSetNodeAttr(add, ATTR_UNSIGNED_INT_4);
        IL_SetOperand(add, 1, q);
        IL_SetOperand(add, 2, k);
        ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
        IL_SetOperand(assign, 1, p);
        IL_SetOperand(assign, 2, add);
        if (c.reaches_object)
            EXPECT_DEATH(isPointerStepBeforeInnerLoop(p), "");
        else
            EXPECT_FALSE(isPointerStepBeforeInnerLoop(p));
        EXPECT_FALSE(isPointerStepBeforeInnerLoop(add)); /* no definition */
    }
}

} // namespace
