/* Frame slots of spilled temporaries: temporaries whose live points never
 * meet share one slot of their size, the slot most accesses go to lies
 * nearest the stack pointer; a temporary that another scope refers to or a
 * divided one takes a slot of its own, a parameter's temporary or one kept
 * in a register none. */
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_spill_slots.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "Storage/location.h"

namespace {

using namespace ra_func_fixture;

/* Points as spans [from, to] of the program points. */
std::vector<uint64_t> points(std::initializer_list<std::pair<int, int>> spans)
{
    std::vector<uint64_t> p;
    for (const auto& s : spans)
        for (int i = s.first; i <= s.second; ++i) {
            if (p.size() <= (size_t)i / 64)
                p.resize((size_t)i / 64 + 1, 0);
            p[(size_t)i / 64] |= 1ull << (i % 64);
        }
    return p;
}

RA_SlotCandidate cand(int32_t size, uint32_t weight, std::vector<uint64_t> live, bool alone = false)
{
    return RA_SlotCandidate{size, weight, std::move(live), alone};
}

TEST(SpillSlotGrouping, DisjointRangesShareAndTheHeaviestSlotComesFirst)
{
    struct Case {
        const char* what;
        std::vector<RA_SlotCandidate> candidates;
        std::vector<int32_t> slots;
    };
    const Case cases[] = {
        {"ranges that meet at one point take two slots",
         {cand(4, 3, points({{0, 5}})), cand(4, 2, points({{5, 9}}))},
         {0, 1}},
        {"ranges that follow each other share one",
         {cand(4, 3, points({{0, 5}})), cand(4, 2, points({{6, 9}}))},
         {0, 0}},
        {"a range inside the gap of another shares with it",
         {cand(4, 1, points({{0, 2}, {8, 9}})), cand(4, 5, points({{3, 7}}))},
         {0, 0}},
        {"one size to a slot: a double never shares a word's slot",
         {cand(4, 3, points({{0, 2}})), cand(8, 2, points({{4, 6}})), cand(8, 1, points({{8, 9}}))},
         {0, 1, 1}},
        {"the slot of most accesses is numbered first",
         {cand(4, 1, points({{0, 9}})), cand(4, 7, points({{0, 9}})), cand(4, 3, points({{0, 9}}))},
         {2, 0, 1}},
        {"the weight of a shared slot is its members' sum",
         {cand(4, 4, points({{0, 9}})), cand(4, 3, points({{0, 4}})), cand(4, 3, points({{5, 9}}))},
         {1, 0, 0}},
        {"points beyond the first word of 64",
         {cand(4, 2, points({{60, 70}})), cand(4, 2, points({{100, 130}})), cand(4, 1, points({{65, 66}}))},
         {0, 0, 1}},
        {"a candidate alone neither joins a slot nor takes others into its own",
         {cand(4, 9, points({{0, 4}}), true), cand(4, 5, points({{5, 9}})), cand(4, 1, points({{10, 12}}), true),
          cand(4, 1, points({{0, 2}}))},
         {0, 1, 2, 1}},
        {"an empty range meets nothing",
         {cand(4, 2, points({{0, 9}})), cand(4, 1, {})},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RA_GroupSpillSlots(c.candidates), c.slots);
    }
}

struct SlotSharing : FuncWork {
    std::string target = "PPC";
    char* saved_target = nullptr;
    int32_t saved_first = 0, saved_last = 0, saved_single = 0;
    void SetUp() override
    {
        FuncWork::SetUp();
        saved_target = opt_storage_target;
        opt_storage_target = target.data();
        Loc_InitFrame(0);
        initializeAllocate();
        RA_ParamHash = HashCreate(8, RA_MemFunction);
        RA_TempSlotHash = HashCreate(64, RA_MemFunction);
        saved_first = first_scope;
        saved_last = last_scope;
        first_scope = last_scope = 1;
        saved_single = opt_lopt_single_layer;
        opt_lopt_single_layer = 1;
        RA_AllocPass = 0;
    }
    void TearDown() override
    {
        first_scope = saved_first;
        last_scope = saved_last;
        opt_lopt_single_layer = saved_single;
        opt_storage_target = saved_target;
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        FuncWork::TearDown();
    }
    static ILNode* temp(int number, int bytes = 4)
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        IL_SetNodeType(t, ((uint32_t)bytes << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, number);
        return t;
    }
    /* An automatic variable without a frame slot. */
    static DictSymbol* local(const char* name, uint32_t type_info = 0)
    {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(name);
        Sym_SetClass(&t, CLASS_AUTO);
        Sym_SetKind(&t, KIND_OBJECT);
        t.TypeInfo |= type_info;
        DictSymbol* s = Dict_NewSymbol(&t);
        s->Location = LOC_IN_REGISTER;
        return s;
    }
    static ILNode* id(DictSymbol* s)
    {
        ILNode* leaf = IL_NewNode(IL_LIL_ID);
        IL_SetNodeType(leaf, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        IL_SetWordPtr(leaf, LIL_WORD_ID_SYMBOL, s);
        return leaf;
    }
    /* A temporary of the scope live at the points [from, to], with a
     * reference at each end; reg is its register (-1 none). */
    int32_t variable(int number, int from, int to, int reg = -1, int bytes = 4, uint32_t ref_attr = 0)
    {
        return variable_of(temp(number, bytes), from, to, reg, bytes, ref_attr);
    }
    int32_t variable_of(ILNode* leaf, int from, int to, int reg = -1, int bytes = 4, uint32_t ref_attr = 0)
    {
        const int32_t v = RA_VariableNoOf(leaf, 0);
        RA_Variable& var = RA_VariableTable[v];
        var.ByteSize = (uint8_t)bytes;
        auto* lv = (RA_VarLayer*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_VarLayer));
        lv->reg_no = reg;
        lv->live_bits = RA_LiveSetNew(256, RA_MemFunction);
        RA_LiveSetAddRange(lv->live_bits, (uint32_t)from, (uint32_t)to);
        RA_Reference* last = nullptr;
        for (int p : {from, to}) {
            auto* r = (RA_Reference*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_Reference));
            r->ppoint_no = p;
            r->var_no = v;
            r->kind_and_attr = (p == from ? RA_REF_DEF : RA_REF_USE) | (ref_attr << 12);
            r->prev_of_var = last;
            (last ? last->next_of_var : lv->first_ref) = r;
            last = r;
        }
        var.CurrentLayer = var.layers = lv;
        return v;
    }
    static int32_t slot_of(int number)
    {
        HashEntry* e = HashLookupEntry(RA_TempSlotHash, (HashWord)(uint32_t)number * 2, nullptr);
        return e ? (int32_t)e->value : -1;
    }
};

TEST_F(SlotSharing, TemporariesOfDisjointRangesShareASlot)
{
    variable(1, 0, 10);
    variable(2, 11, 20);
    variable(3, 5, 15);        /* meets both */
    variable(4, 0, 20, -1, 8); /* a double: a slot of its own size */
    RA_ShareSpillSlots();
    SCOPED_TRACE(::testing::Message() << "slots " << slot_of(1) << " " << slot_of(2) << " " << slot_of(3) << " "
                                      << slot_of(4));
    EXPECT_NE(slot_of(1), -1);
    EXPECT_EQ(slot_of(1), slot_of(2));
    EXPECT_NE(slot_of(3), slot_of(1));
    EXPECT_NE(slot_of(3), -1);
    EXPECT_NE(slot_of(4), -1);
    EXPECT_EQ(slot_of(4) % 8, 0) << "a double's slot keeps its alignment";
    for (int other : {1, 3})
        EXPECT_TRUE(slot_of(4) >= slot_of(other) + 4 || slot_of(other) >= slot_of(4) + 8)
            << "the double's slot overlaps temporary " << other;
}

TEST_F(SlotSharing, TheMostUsedSlotIsNearestTheStackPointer)
{
    const int32_t light = variable(1, 0, 20);
    const int32_t heavy = variable(2, 0, 20);
    /* three more references of the second one */
    RA_Reference* r = RA_VariableTable[heavy].current_layer()->first_ref->next_of_var;
    for (int p : {4, 8, 12}) {
        auto* extra = (RA_Reference*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_Reference));
        extra->ppoint_no = p;
        extra->var_no = heavy;
        extra->kind_and_attr = RA_REF_USE;
        extra->next_of_var = r->next_of_var;
        r->next_of_var = extra;
    }
    (void)light;
    RA_ShareSpillSlots();
    ASSERT_NE(slot_of(1), -1);
    ASSERT_NE(slot_of(2), -1);
    EXPECT_LT(slot_of(2), slot_of(1));
}

TEST_F(SlotSharing, TemporariesThatKeepOutOfTheSharing)
{
    /* in a register: its range is the register's, not the slot's */
    variable(1, 0, 10, 8);
    variable(2, 0, 10, 8, 4, RA_ATTR_SAVE);
    /* the piece of a divided temporary: a slot, but its own */
    const int32_t piece = variable(5, 11, 20);
    RA_VariableTable[piece].VarAttr |= RA_VA_DIVIDED;
    /* one spilled on its own, to share with */
    variable(6, 0, 10);
    /* values that may need no slot: computed again at each use, defined
     * once and used next (the block-local allocator's), or never loaded
     * nor stored (dummy references alone) */
    for (const auto& [number, attr] : {std::make_pair(7, 0x800u), std::make_pair(8, 0x400u), std::make_pair(9, 0x1000u)})
        RA_VariableTable[variable(number, 11, 20)].VarAttr |= attr;
    for (RA_Reference* r = RA_VariableTable[variable(10, 11, 20)].current_layer()->first_ref; r; r = r->next_of_var)
        r->kind_and_attr = (r->kind_and_attr & ~0xFFFu) | RA_REF_DUMMY_USE;
    /* a parameter's temporary takes the parameter's slot */
    static int32_t record[3] = {0, 0, 24};
    HashInsert(RA_ParamHash, (HashWord)3, (HashWord)(uintptr_t)record);
    variable(3, 11, 20);
    /* a slot given by an earlier scope stays */
    HashInsert(RA_TempSlotHash, (HashWord)4 * 2, (HashWord)40);
    variable(4, 11, 20);
    RA_ShareSpillSlots();
    EXPECT_EQ(slot_of(1), -1);
    EXPECT_EQ(slot_of(2), -1);
    EXPECT_EQ(slot_of(3), -1);
    EXPECT_EQ(slot_of(4), 40);
    EXPECT_NE(slot_of(5), -1);
    EXPECT_NE(slot_of(6), -1);
    EXPECT_NE(slot_of(5), slot_of(6)) << "the piece would fit the other's slot";
    EXPECT_NE(slot_of(6), 40);
    for (int number : {7, 8, 9, 10})
        EXPECT_EQ(slot_of(number), -1) << "temporary " << number;
    EXPECT_EQ(Loc_AllocStack(0, 4), 8) << "two slots taken from the frame";
}

TEST_F(SlotSharing, ATemporaryOfAnotherScopeKeepsASlotOfItsOwn)
{
    /* the function's blocks lie outside the scope being allocated (it has
     * none here): temporary 6 is referred to there */
    append(pro, set(temp(6), op(IL_INT_COPY, reg("R4"))));
    first_scope = 1;
    last_scope = 0;
    variable(5, 0, 10);
    variable(6, 11, 20);
    variable(7, 21, 30);
    RA_ShareSpillSlots();
    EXPECT_NE(slot_of(6), -1);
    EXPECT_NE(slot_of(5), -1);
    EXPECT_NE(slot_of(6), slot_of(5));
    EXPECT_EQ(slot_of(5), slot_of(7));
}

/* Automatic variables left in memory take their slots so too: with the
 * temporaries, and a variable that another scope refers to by itself. */
TEST_F(SlotSharing, AutomaticVariablesWithoutASlotShareWithTheTemporaries)
{
    DictSymbol* early = local("early");
    DictSymbol* late = local("late");
    DictSymbol* addressed = local("addressed", TI_ADDRESS_IS_TAKEN);
    DictSymbol* placed = local("placed");
    placed->Location = 44;
    DictSymbol* elsewhere = local("elsewhere");
    append(pro, set(id(elsewhere), op(IL_INT_COPY, reg("R4"))));
    first_scope = 1;
    last_scope = 0;
    variable_of(id(early), 0, 10);
    variable_of(id(late), 11, 20);
    variable(1, 21, 30);
    variable_of(id(addressed), 11, 20);
    variable_of(id(placed), 21, 30);
    variable_of(id(elsewhere), 31, 40); /* would fit the first slot */
    RA_ShareSpillSlots();
    ASSERT_GE(early->Location, 0);
    EXPECT_EQ(late->Location, early->Location);
    EXPECT_EQ(slot_of(1), early->Location);
    EXPECT_EQ(addressed->Location, LOC_IN_REGISTER) << "an addressed variable is placed where it is declared";
    EXPECT_EQ(placed->Location, 44);
    ASSERT_GE(elsewhere->Location, 0);
    EXPECT_NE(elsewhere->Location, early->Location);
}

/* A variable that others may reach in memory (a global Object, or one with
 * aliases) keeps its value in its slot between its references, where its
 * live range says nothing: it shares with no one, however far apart the
 * ranges.  A parameter made global this way once shared its slot with a
 * local live across a call, which overwrote it. */
TEST_F(SlotSharing, GlobalAndAliasedVariablesKeepTheirOwnSlots)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool alone;
    } cases[] = {{"plain", 0, false}, {"global", OF_IsGlobalObject, true}, {"aliased", OF_HasAlias, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictSymbol* mine = local(c.name);
        Object o{};
        o.Kind = OBJ_SCALAR;
        o.Symbol = mine;
        o.ObjectFlags = c.flags;
        mine->OptInfo = c.flags ? &o : nullptr; /* the plain one has no Object */
        DictSymbol* other = local("other");
        first_scope = 1;
        last_scope = 1;
        variable_of(id(mine), 0, 10);
        variable_of(id(other), 11, 20);
        RA_ShareSpillSlots();
        mine->OptInfo = nullptr;
        ASSERT_GE(mine->Location, 0);
        ASSERT_GE(other->Location, 0);
        EXPECT_EQ(mine->Location != other->Location, c.alone);
        TearDown();
        SetUp();
    }
}

} // namespace
