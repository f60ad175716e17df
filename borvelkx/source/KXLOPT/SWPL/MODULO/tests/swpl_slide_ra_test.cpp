// Slide registers of a loop pipelined with preloads, on hand-made records:
// the latency the window holds, the slide pitch, the colours of the stage
// pieces of one value, the register map, the stage splitting and
// conflicts, and the load-removal window the allocation reads.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "MD/md.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

#include <string>
#include <vector>

namespace {

struct SlideRegisters : SwplLoopFixture {
    int32_t keepTrace = 0, keepPitch = 0, keepAssign = 0, keepSlides = 0;
    void SetUp() override
    {
        SwplLoopFixture::SetUp();
        keepTrace = opt_lopt_modulo_schedule_pvp_trace_level;
        keepPitch = opt_lopt_modulo_schedule_slide_pitch;
        keepAssign = opt_lopt_modulo_schedule_assign_pvp_reg;
        keepSlides = opt_lopt_modulo_schedule_number_of_slide_register;
        opt_lopt_modulo_schedule_number_of_slide_register = 128;
    }
    void TearDown() override
    {
        opt_lopt_modulo_schedule_pvp_trace_level = keepTrace;
        opt_lopt_modulo_schedule_slide_pitch = keepPitch;
        opt_lopt_modulo_schedule_assign_pvp_reg = keepAssign;
        opt_lopt_modulo_schedule_number_of_slide_register = keepSlides;
        SwplLoopFixture::TearDown();
    }
    /* a DAG node over d = load(base + 0), d a double or a pair of two */
    DAGNode* preload(bool pair)
    {
        auto* n = static_cast<DAGNode*>(SwplMem_Alloc(sizeof(DAGNode), "DAGNodeImplementation"));
        *n = DAGNode{};
        ILNode* l = typed(binary(IL_LOAD, use('p'), imm(0)), ATTR_FLOAT_8);
        ILNode* d = pair ? SwplLil_MakePair(SwplLil_NewFloatTemp(1), SwplLil_NewFloatTemp(1)) : SwplLil_NewFloatTemp(1);
        n->stmt = SwplLil_MakeStmtHead(binary(IL_LIL_ASSIGN, d, l));
        return n;
    }
    static RegObject* piece(int32_t stage)
    {
        RegObject* o = RegObject_Create(nullptr, nullptr, 0, 1);
        o->stage = stage;
        return o;
    }
    static void group(std::initializer_list<RegObject*> pieces)
    {
        for (RegObject* a : pieces)
            for (RegObject* b : pieces)
                if (a != b) BAG_Add(a->slideGroup, b);
    }
    Object* temp() { return Get_Object_Of_Node(SwplLil_NewFloatTemp(1)); }
};

TEST_F(SlideRegisters, WindowHoldsTheLatencyOrRefuses)
{
    // N 128, P 2, II 1 (a period of 8 half slots): 2 * 100 / 8 = 25 fits, 2 * 600 / 8 = 150 does not
    EXPECT_EQ(PVPAlloc_LatencyFits(2, 100, 1), 1);
    EXPECT_EQ(PVPAlloc_LatencyFits(2, 600, 1), 0);
    EXPECT_EQ(PVPAlloc_LatencyFits(2, 512, 1), 1); // exactly 128
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 1);
    opt_lopt_modulo_schedule_pvp_trace_level = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(PVPAlloc_AllocateRegisters(s, nullptr, nullptr, 600, nullptr, nullptr, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("; PVP Reg alloc: Latency = 600/pitch = 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("; PVP Reg alloc: not possible/latency too long\n"), std::string::npos) << out;
    Schedule_Delete(s);
}

TEST_F(SlideRegisters, SlidePitch)
{
    // no preloads and no load removal: 2
    EXPECT_EQ(PVPAlloc_SlidePitch(nullptr, nullptr), 2);
    BAG* b = BAG_Create(5);
    EXPECT_EQ(PVPAlloc_SlidePitch(b, nullptr), 2);
    // a pair and a double: 3 registers, rounded up to an even 4
    BAG_Add(b, preload(true));
    BAG_Add(b, preload(false));
    EXPECT_EQ(PVPAlloc_SlidePitch(b, nullptr), 4);
    // a load-removal span of 48 bytes asks for 6 at least, from the option too
    LoadRemovalInfoSet* R = LoadRemovalInfoSet_Create();
    LoadRemovalInfo* info = LoadRemovalInfo_Create(nullptr);
    info->Inc = 48;
    BAG_Add(R->infos, info);
    EXPECT_EQ(PVPAlloc_SlidePitch(b, R), 6);
    opt_lopt_modulo_schedule_slide_pitch = 4;
    EXPECT_EQ(PVPAlloc_SlidePitch(nullptr, R), 6);
    EXPECT_EQ(PVPAlloc_SlidePitch(nullptr, nullptr), 4);
    opt_lopt_modulo_schedule_slide_pitch = 3;
    EXPECT_DEATH(PVPAlloc_SlidePitch(nullptr, nullptr), "slide pitch must be multiple of 2");
}

TEST_F(SlideRegisters, LargestLoadRemovalStep)
{
    // every record counts, removable or not; the low 32 bits of an increment
    // are read signed, and the maximum is never below 0
    const struct {
        const char* name;
        std::vector<int64_t> incs;
        uint32_t removable; /* bit i: record i is removable */
        int32_t max;
    } cases[] = {
        {"no records", {}, 0, 0},
        {"steps down only", {-8, -16}, 0, 0},
        {"a kept record is widest", {8, 40, 16}, 0b101, 40},
        {"the last of equal steps", {24, 24}, 0b01, 24},
        {"only the low word counts", {(int64_t{1} << 32) + 12, 4}, 0, 12},
        {"a low word read as negative", {int64_t{0xFFFFFFF0}, 4}, 0, 4},
    };
    EXPECT_EQ(Swpl_MaxLoadRemovalInc(nullptr), 0);
    for (const auto& c : cases) {
        LoadRemovalInfoSet* R = LoadRemovalInfoSet_Create();
        for (size_t i = 0; i < c.incs.size(); ++i) {
            LoadRemovalInfo* info = LoadRemovalInfo_Create(nullptr);
            info->Inc = c.incs[i];
            if (c.removable & (1u << i)) info->Flags |= LRI_REMOVABLE;
            BAG_Add(R->infos, info);
        }
        EXPECT_EQ(Swpl_MaxLoadRemovalInc(R), c.max) << c.name;
    }
}

TEST_F(SlideRegisters, PiecesOfOneValueMoveWithTheWindow)
{
    // stages 0 and 2 with P 4: the stage-2 piece sits 8 colours lower, modulo 128
    const struct { int32_t c0, c2; } cases[] = {{10, 2}, {5, 125}, {8, 0}, {127, 119}};
    for (const auto& c : cases) {
        RegObject* s0 = piece(0);
        RegObject* s2 = piece(2);
        group({s0, s2});
        ASSERT_EQ(PVPAlloc_AssignColorGroup(s0, c.c0, 4, nullptr), 1) << c.c0;
        EXPECT_EQ(s0->color, c.c0);
        EXPECT_EQ(s2->color, c.c2) << c.c0;
        RegObject_Delete(s0);
        RegObject_Delete(s2);
    }
    // a piece used in its stage is held below the last 32 colours; a refusal leaves the whole group uncoloured
    RegObject* s0 = piece(0);
    RegObject* s2 = piece(2);
    group({s0, s2});
    s2->usedInStage = 1;
    EXPECT_EQ(PVPAlloc_AssignColorGroup(s0, 5, 4, nullptr), 0);
    EXPECT_EQ(s0->color, -1);
    EXPECT_EQ(s2->color, -1);
    EXPECT_EQ(PVPAlloc_AssignColorGroup(s0, 20, 4, nullptr), 1);
    EXPECT_EQ(s2->color, 12);
    // a conflicting piece that holds a colour keeps it from another
    RegObject* other = piece(0);
    other->color = 30;
    s0->color = s2->color = -1;
    s0->conflicts = Vector_Create(1);
    Vector_Put(s0->conflicts, 0, other);
    EXPECT_EQ(PVPAlloc_AssignColorGroup(s0, 30, 4, nullptr), 0);
    EXPECT_EQ(PVPAlloc_AssignColorGroup(s0, 31, 4, nullptr), 1);
}

TEST_F(SlideRegisters, PairHalvesTakeAnEvenColourAndTheNextOne)
{
    // a pair load of a and b: a the even register, b the odd one; z, coloured first, holds colour 0
    // and conflicts with a, so the pair starts at 2
    ILNode* la = SwplLil_NewFloatTemp(1);
    ILNode* lb = SwplLil_NewFloatTemp(1);
    InterferenceGraph* g = InterferenceGraph_Create();
    RegObject* z = RegObject_Create(temp(), nullptr, 0, 1);
    RegObject* a = RegObject_Create(Get_Object_Of_Node(la), nullptr, 0, 1);
    RegObject* b = RegObject_Create(Get_Object_Of_Node(lb), nullptr, 0, 1);
    for (RegObject* o : {z, a, b}) {
        o->stage = 0;
        o->usedInStage = 1;
        BAG_Add(g->objects, o);
    }
    RegConstraint even{'E', la, lb, nullptr, 0}, odd{'O', la, lb, nullptr, 0};
    BAG_Add(a->constraints, &even);
    BAG_Add(b->constraints, &odd);
    a->conflicts = Vector_Create(1);
    Vector_Put(a->conflicts, 0, z);
    z->conflicts = Vector_Create(1);
    Vector_Put(z->conflicts, 0, a);
    ASSERT_EQ(PVPAlloc_AssignColors(g, 2, 1), 1);
    EXPECT_EQ(z->color, 0);
    EXPECT_EQ(a->color, 2);
    EXPECT_EQ(b->color, 3);
    EXPECT_EQ(PVPAlloc_CountUsedColors(g->objects), 3);
}

TEST_F(SlideRegisters, MapGivesEachStageItsRegister)
{
    opt_lopt_modulo_schedule_assign_pvp_reg = 1;
    PVPRegAllocMap* m = PVPRegAllocMap_Create();
    EXPECT_EQ(PVPRegAllocMap_GetPitch(m), -1);
    EXPECT_EQ(PVPRegAllocMap_GetPitch(nullptr), -1);
    ILNode* x = SwplLil_NewFloatTemp(1);
    Object* v = Get_Object_Of_Node(x);
    // colour 10 in stage 2: map index 2, map colour 42, register FR0 + 42
    PVPAlloc_MapVariable(m, v, 2, 10, 0, nullptr);
    auto* info = static_cast<RegObjectInfo*>(BAG_At(m->infos, 0));
    ASSERT_EQ(Vector_Size(info->maps), 3);
    EXPECT_EQ(Vector_At(info->maps, 1), nullptr);
    EXPECT_EQ(static_cast<RegMap*>(Vector_At(info->maps, 2))->color, 42);
    EXPECT_EQ(PVPRegAllocMap_IsSlideVariable(x, m), 1);
    DAGNode node{};
    PVPAlloc_SetColorForVariable(x, m, 2, 7, &node);
    EXPECT_EQ(MD_GetRegisterNumberOfLeaf(x), KXREG_FR0 + 42);
    EXPECT_EQ(RP(x)->ScheduleColor, 7);
    EXPECT_EQ(RP(x)->ScheduleStage, 2);
    // a stage without a map entry is an internal error, not a register 0
    EXPECT_DEATH(PVPAlloc_SetColorForVariable(x, m, 1, 7, &node), "No reg map found");
    EXPECT_DEATH(PVPAlloc_MapVariable(m, v, 0, 96, 0, nullptr), "color out of range");
    // without register assignment the leaf keeps its register and only takes the slide fields
    opt_lopt_modulo_schedule_assign_pvp_reg = 0;
    ILNode* y = SwplLil_NewFloatTemp(1);
    PVPAlloc_MapVariable(m, Get_Object_Of_Node(y), 0, 3, 0, nullptr);
    const int32_t before = MD_GetRegisterNumberOfLeaf(y);
    PVPAlloc_SetColorForVariable(y, m, 0, 5, &node);
    EXPECT_EQ(MD_GetRegisterNumberOfLeaf(y), before);
    EXPECT_EQ(RP(y)->ScheduleColor, 5);
    PVPRegAllocMap_Delete(m);
}

TEST_F(SlideRegisters, LoadRemovalTargetsMapBackByStage)
{
    // n 2 registers per iteration, targets at distances 0..3 of a piece in stage 3 with colour 20
    opt_lopt_modulo_schedule_assign_pvp_reg = 1;
    InterferenceGraph* g = InterferenceGraph_Create();
    RegObject* o = piece(3);
    o->color = 20;
    o->usedInStage = 1;
    o->targets->regsPerIteration = 2;
    Object* t[4];
    for (int32_t d = 0; d < 4; ++d) {
        t[d] = temp();
        auto* slot = static_cast<LoadTargetSlot*>(SwplMem_Alloc(sizeof(LoadTargetSlot), "LoadTargetInfoImplementation"));
        *slot = LoadTargetSlot{t[d], d};
        BAG_Add(o->targets->targets, slot);
    }
    BAG_Add(g->objects, o);
    PVPRegAllocMap* m = PVPRegAllocMap_Create();
    PVPAlloc_BuildRegAllocMap(m, g, 4, nullptr);
    EXPECT_EQ(PVPRegAllocMap_GetPitch(m), 4);
    EXPECT_EQ(PVPRegAllocMap_HasSlideObjects(m), 1);
    const struct { int32_t stage, color; } want[] = {{3, 19}, {3, 20}, {2, 19}, {2, 20}};
    for (int32_t d = 0; d < 4; ++d) {
        RegObjectInfo* info = nullptr;
        for (int32_t i = 0; i < BAG_Size(m->infos); ++i)
            if (static_cast<RegObjectInfo*>(BAG_At(m->infos, i))->variable == t[d])
                info = static_cast<RegObjectInfo*>(BAG_At(m->infos, i));
        ASSERT_NE(info, nullptr) << d;
        auto* r = static_cast<RegMap*>(Vector_At(info->maps, want[d].stage));
        ASSERT_NE(r, nullptr) << d;
        EXPECT_EQ(r->color, want[d].color + 32) << d;
    }
    PVPRegAllocMap_Delete(m);
    InterferenceGraph_Delete(g);
}

TEST_F(SlideRegisters, StagePiecesAndTheirConflicts)
{
    // II 1: a period Q of 8 half slots, three stages
    InterferenceGraph* g = InterferenceGraph_Create();
    RegObject* a = RegObject_Create(temp(), nullptr, 0, 1);
    RegObject_AddRange(a, 1, 9); // half slots 3 .. 18: stages 0 to 2
    RegObject* b = RegObject_Create(temp(), nullptr, 0, 1);
    RegObject_AddRange(b, 0, 1); // 1 .. 2: within stage 0
    RegObject* c = RegObject_Create(temp(), nullptr, 0, 0); // single precision: never split nor coloured
    RegObject_AddRange(c, 0, 9);
    for (RegObject* o : {a, b, c}) BAG_Add(g->objects, o);
    opt_lopt_modulo_schedule_pvp_trace_level = 21;
    testing::internal::CaptureStdout();
    PVPAlloc_SplitLiveRanges(g, 8, 3);
    const std::string split = testing::internal::GetCapturedStdout();
    // each piece's bounds as a range made from them would read
    EXPECT_NE(split.find("; Split Live Range: [--]<0.1.1:2.1.0> => {0:<0.3.1:INF>1:<-INF:INF>2:<-INF:0.2.0>}\n"),
              std::string::npos)
        << split;
    EXPECT_NE(split.find("; Split Live Range: [--]<0.0.1:0.1.0> => {0:<0.1.1:0.2.0>}\n"), std::string::npos) << split;
    ASSERT_EQ(BAG_Size(g->objects), 5);
    auto obj = [&](int32_t i) { return static_cast<RegObject*>(BAG_At(g->objects, i)); };
    const struct { int32_t stage, from, to, group; } pieces[] = {
        {0, 3, PVP_POS_INF, 2}, {1, PVP_NEG_INF, PVP_POS_INF, 2}, {2, PVP_NEG_INF, 2, 2}, {0, 1, 2, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        auto* r = static_cast<PVPLiveRange*>(BAG_At(obj(i)->ranges, 0));
        EXPECT_EQ(obj(i)->stage, pieces[i].stage) << i;
        EXPECT_EQ(r->from, pieces[i].from) << i;
        EXPECT_EQ(r->to, pieces[i].to) << i;
        EXPECT_EQ(BAG_Size(obj(i)->slideGroup), pieces[i].group) << i;
    }
    EXPECT_EQ(obj(4), c);
    testing::internal::CaptureStdout();
    PVPAlloc_ComputeInterference(g, 0, 8);
    const std::string connect = testing::internal::GetCapturedStdout();
    // the sweep: a vector at every boundary of a range (0, 2, 3, 4, 10), each holding the
    // pieces live from it to the next; a piece's conflicts are the union of its vectors
    for (const char* line : {"; Connect Interference Nodes: size=11/node=7/min=0/max=8\n", "; Node 0:\n; <0.1.1:INF> -> <4:10>\n",
                             "; Node 3:\n; <0.0.1:0.1.0> -> <2:3>\n",
                             "; Time Table: {\n;    0: 00000000 -> IV: cycle=   0/{}\n;    2: 00000001 -> IV: cycle=   2/{}\n"
                             ";    3: 00000002 -> IV: cycle=   3/{}\n;    4: 00000003 -> IV: cycle=   4/{}\n"
                             ";   10: 00000004 -> IV: cycle=  10/{}\n; }\n; Bit Vector Create: <<\n",
                             ";   Node 00: {\n;     <4:10> -> <4.00000003:10.00000004>\n;     IV: cycle=   4/{N0}\n;   }\n",
                             ";   Node 03: {\n;     <2:3> -> <2.00000001:3.00000002>\n;     IV: cycle=   2/{N1, N2, N3}\n;   }\n"
                             "; >>\n; Calc. conflict set: <<\n;     Conflicts: {N0, N1}\n;     Conflicts: {N1, N2}\n"})
        EXPECT_NE(connect.find(line), std::string::npos) << line << connect;
    EXPECT_EQ(connect.find("; Node 4:"), std::string::npos) << connect;
    opt_lopt_modulo_schedule_pvp_trace_level = 0;
    // a's stage-0 piece starts at 3, where its stage-2 piece and b have ended: it meets only the
    // whole-period piece; b meets that one and the stage-2 piece
    EXPECT_EQ(obj(0)->degree, 1);
    EXPECT_EQ(obj(3)->degree, 2);
    EXPECT_EQ(c->interferenceIndex, -1);
    EXPECT_EQ(c->conflicts, nullptr);
    InterferenceGraph_Delete(g);
}

// A value live around the loop, with the inter-iteration option on: its
// range from -INF is folded into the range that reaches +INF, which now
// ends a period after the first one did.
TEST_F(SlideRegisters, ALoopCarriedValueLivesAsOneRange)
{
    const int32_t keep = opt_lopt_modulo_schedule_alloc_inter_iteration_live_variables_on_slide_register;
    opt_lopt_modulo_schedule_alloc_inter_iteration_live_variables_on_slide_register = 1;
    InterferenceGraph* g = InterferenceGraph_Create();
    RegObject* o = RegObject_Create(temp(), nullptr, 0, 1);
    o->flagsA |= RO_LIVE_IN | RO_LIVE_OUT;
    RegObject_AddRange(o, PVP_NEG_INF, 2); // to half slot 4
    RegObject_AddRange(o, 5, PVP_POS_INF); // from half slot 11
    BAG_Add(g->objects, o);
    opt_lopt_modulo_schedule_pvp_trace_level = 11;
    testing::internal::CaptureStdout();
    PVPAlloc_SplitLiveRanges(g, 8, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    opt_lopt_modulo_schedule_pvp_trace_level = 0;
    const std::string adjust =
        "; Range adjust/Sobj-" + std::to_string(o->serial) + ": { <-INF:0.2.0><1.1.1:INF>} => {<1.1.1:1.2.0>}\n";
    EXPECT_NE(out.find(adjust), std::string::npos) << out;
    EXPECT_NE(out.find("; Split Live Range: [IO]<1.1.1:1.2.0> => {1:<0.3.1:1.0.0>}\n"), std::string::npos) << out;
    ASSERT_EQ(BAG_Size(g->objects), 1);
    EXPECT_EQ(static_cast<RegObject*>(BAG_At(g->objects, 0))->stage, 1);
    InterferenceGraph_Delete(g);
    opt_lopt_modulo_schedule_alloc_inter_iteration_live_variables_on_slide_register = keep;
}

TEST_F(SlideRegisters, ALoadRemovalTargetStartsAsManyStagesEarlierAsItsDistanceSpans)
{
    // Q 8, four stages; the value lives over half slots 25 .. 26 (stage 3).
    // Two registers per iteration: a farthest target k iterations away
    // (k = distance / 2) starts the range k periods and k stages earlier;
    // one register per iteration leaves it alone.
    const struct {
        int32_t per_iteration, distance;
        const char* removal; /* the trace line, or null for none */
        int32_t first_stage, pieces, first_from;
    } cases[] = {
        {2, 2, "; Load removal/from <25:3> => <17:2>\n", 2, 2, 1},
        {2, 3, "; Load removal/from <25:3> => <17:2>\n", 2, 2, 1},
        {2, 4, "; Load removal/from <25:3> => <9:1>\n", 1, 3, 1},
        {2, 1, "; Load removal/from <25:3> => <25:3>\n", 3, 1, 1},
        {1, 4, nullptr, 3, 1, 1},
    };
    for (const auto& c : cases) {
        InterferenceGraph* g = InterferenceGraph_Create();
        RegObject* o = RegObject_Create(temp(), nullptr, 0, 1);
        RegObject_AddRange(o, 12, 13);
        o->targets->regsPerIteration = c.per_iteration;
        o->targets->maxDistance = c.distance;
        BAG_Add(g->objects, o);
        opt_lopt_modulo_schedule_pvp_trace_level = 11;
        testing::internal::CaptureStdout();
        PVPAlloc_SplitLiveRanges(g, 8, 4);
        const std::string out = testing::internal::GetCapturedStdout();
        opt_lopt_modulo_schedule_pvp_trace_level = 0;
        if (c.removal)
            EXPECT_NE(out.find(c.removal), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("; Load removal/from"), std::string::npos) << out;
        ASSERT_EQ(BAG_Size(g->objects), c.pieces) << out;
        const RegObject* first = static_cast<RegObject*>(BAG_At(g->objects, 0));
        EXPECT_EQ(first->stage, c.first_stage) << out;
        EXPECT_EQ(static_cast<PVPLiveRange*>(BAG_At(first->ranges, 0))->from, c.first_from) << out;
        InterferenceGraph_Delete(g);
    }
}

TEST_F(SlideRegisters, LoadRemovalWindow)
{
    // a[i], a[i+1], a[i+2] with the base stepping by 8: indices from the leading edge 2, 1, 0
    const struct { int64_t inc; bool removable; } cases[] = {{8, true}, {-8, true}, {0, false}, {24, false}, {16, true}};
    for (const auto& c : cases) {
        LoadRemovalInfo* info = LoadRemovalInfo_Create(nullptr);
        info->Inc = c.inc;
        info->IncNode = imm((int32_t)c.inc);
        for (int64_t off : {0, 8, 16}) {
            auto* l = static_cast<LoadInfo*>(SwplMem_Alloc(sizeof(LoadInfo), "LoadInfoImplementation"));
            *l = LoadInfo{};
            l->Dest1 = SwplLil_NewFloatTemp(1);
            l->Offset = off;
            BAG_Add(info->Loads, l);
        }
        LoadRemoval_BuildTargets(info);
        LoadRemoval_SetRemovable(info);
        EXPECT_EQ(info->Min, 0);
        EXPECT_EQ(info->Max, 16);
        EXPECT_EQ((info->Flags & LRI_REMOVABLE) != 0, c.removable) << c.inc;
        for (int32_t i = 0; i < 3; ++i) {
            auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, i));
            EXPECT_EQ(t->Index, c.inc > 0 ? (int32_t)(16 - t->Offset) / 8 : (int32_t)t->Offset / 8) << c.inc;
        }
    }
}

// Strict colouring of O, whose pair constraint wants it even with the odd
// partner X in the same stage: the colour that colours the most objects wins,
// the first such colour of the direction; a colour whose partner colour is
// taken colours O alone.
TEST_F(SlideRegisters, StrictColouringPicksTheColourThatColoursThePartnerToo)
{
    const struct {
        bool downward;
        int32_t taken; /* a colour held by an object X conflicts with, or -1 */
        int32_t o, x;
    } cases[] = {{false, -1, 0, 1}, {false, 1, 2, 3}, {true, -1, 126, 127}, {true, 127, 124, 125}};
    const int32_t keepDown = opt_lopt_modulo_schedule_assign_colors_downward;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.downward) + "/" + std::to_string(c.taken));
        opt_lopt_modulo_schedule_assign_colors_downward = c.downward;
        ILNode* a = SwplLil_NewFloatTemp(1);
        ILNode* b = SwplLil_NewFloatTemp(1);
        RegObject* O = RegObject_Create(Get_Object_Of_Node(a), nullptr, 0, 1);
        RegObject* X = RegObject_Create(Get_Object_Of_Node(b), nullptr, 0, 1);
        O->stage = X->stage = 0;
        auto* C = static_cast<RegConstraint*>(SwplMem_Alloc(sizeof(RegConstraint), "RegConstraintImplementation"));
        *C = RegConstraint{'E', a, b, nullptr, 0};
        BAG_Add(O->constraints, C);
        BAG* objects = BAG_Create(4);
        BAG_Add(objects, O);
        BAG_Add(objects, X);
        RegObject* holder = piece(0);
        if (c.taken >= 0) {
            holder->color = c.taken;
            X->conflicts = Vector_Create(1);
            Vector_Put(X->conflicts, 0, holder);
        }
        ASSERT_EQ(PVPAlloc_AssignColorsStrictly(O, 4, 1, objects), 0);
        EXPECT_EQ(O->color, c.o);
        EXPECT_EQ(X->color, c.x);
        RegObject_Delete(O);
        RegObject_Delete(X);
        RegObject_Delete(holder);
        BAG_Delete(objects);
    }
    opt_lopt_modulo_schedule_assign_colors_downward = keepDown;
}

// The table of assignments: a piece used in its stage marks its colour '*',
// a piece not used in its stage '.', a 2-register object the colour below it '-';
// the last 32 colours are marked '#' and every colour counts its uses.
TEST_F(SlideRegisters, AssignmentTable)
{
    opt_lopt_modulo_schedule_number_of_slide_register = 40;
    InterferenceGraph g{};
    g.objects = BAG_Create(4);
    RegObject* s0 = piece(0);
    RegObject* s2 = piece(2);
    group({s0, s2});
    s0->usedInStage = 1;
    s0->variable = temp();
    s2->variable = s0->variable;
    s0->color = 10;
    s2->color = 2;
    RegObject* wide = piece(0);
    wide->variable = temp();
    wide->color = 5;
    wide->targets->regsPerIteration = 2;
    for (RegObject* o : {s0, s2, wide}) BAG_Add(g.objects, o);
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    PVPAlloc_DumpRegAssignments(f, &g, 4, 20, 2);
    std::fclose(f);
    const std::string out(buf, size);
    std::free(buf);
    EXPECT_EQ(out.find("; Reg Assignments/pitch=4/latency=20/ii=2: <<\n"), 0u) << out;
    EXPECT_NE(out.find("\n;           111111111122222222223333333333\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n; 0123456789012345678901234567890123456789\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n;   .       *                              : "), std::string::npos) << out;
    EXPECT_NE(out.find("\n;     -.                                   : "), std::string::npos) << out;
    EXPECT_NE(out.find("\n; --------################################\n; 0010110000100000000000000000000000000000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("; 10.000000% colors used.\n; >>\n"), std::string::npos) << out;
    // the second piece of the group is not listed again
    EXPECT_EQ(out.find(" : ", out.find(" : ", out.find(" : ") + 1) + 1), std::string::npos) << out;
}

} // namespace
