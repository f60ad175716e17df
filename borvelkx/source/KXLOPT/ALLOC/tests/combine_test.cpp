/* The re-forming of split combine groups after physical assignment, on
 * blocks of allocated LIL built in the IR fixture: which statements move so
 * that the two members stand together again, the reload that becomes a copy
 * of the register just spilled, and what a set-condition group that stays
 * apart leaves behind. */
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

#include <algorithm>
#include <deque>
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "MD/md_cpu.h"

namespace {

using namespace ra_func_fixture;

using Code = std::vector<std::string>;

struct CombineGroups : FuncWork {
    void SetUp() override
    {
        FuncWork::SetUp();
        RA_CombineTable.clear();
    }
    void TearDown() override
    {
        RA_CombineTable.clear();
        FuncWork::TearDown();
    }
    /* a case of a table starts from an empty block */
    void reset()
    {
        pro->Stmt = nullptr;
        RA_CombineTable.clear();
    }
    static ILNode* copy(const char* to, const char* from) { return set(reg(to), op(IL_INT_COPY, reg(from))); }
    static ILNode* add(const char* to, const char* a, const char* b) { return set(reg(to), op(IL_INT_ADD, reg(a), reg(b))); }
    /* the members of a group, with the statements between them */
    void group(int kind, ILNode* first, std::initializer_list<ILNode*> between, ILNode* second)
    {
        append(pro, first);
        for (ILNode* s : between)
            append(pro, s);
        append(pro, second);
        const int32_t g = RA_NewCombine(kind);
        RA_CombineTable[g].first = first;
        RA_CombineTable[g].second = second;
    }
    /* a 4-byte frame-slot access of the slot object */
    ILNode* slot_access(int kind, Object* slot, int64_t offset)
    {
        ILNode* ref = IL_NewNode(IL_LIL_OPT_ID);
        RefPoint* rp = &points.emplace_back();
        rp->Object = slot;
        IL_SetWordPtr(ref, IL_WORD_REFPOINT, rp);
        ILNode* n = op(kind, reg("R15"), imm(offset));
        IL_SetOperand(n, 3, ref);
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 4);
        return n;
    }
    std::deque<RefPoint> points;
    Object slot_a{}, slot_b{};
};

/* Members kept apart by a statement that depends on each: the statement just
 * before the second climbs over the first of them when it may, and then goes
 * before the first member.  It does so where the address-update forms want
 * the members together (a KXM model with one of them on); elsewhere the group
 * stays split, as it only reorders the block. */
TEST_F(CombineGroups, TheStatementBeforeTheSecondMemberClimbsWhenItMay)
{
    struct Case {
        const char* name;
        int32_t cpu;
        int32_t post_inc_store;
        const char* climber_source; /* the copy's source: R5 is what the other statement writes */
        Code after;
    } cases[] = {
        {"climbs", MD_CPU_KXM, 1, "R7", {"R4=INT_COPY(R7)", "{R1=INT_COPY(R2); R3=INT_COPY(R4)}", "R5=INT_ADD(R1,R6)"}},
        {"reads the other", MD_CPU_KXM, 1, "R5",
         {"R1=INT_COPY(R2)", "R5=INT_ADD(R1,R6)", "R4=INT_COPY(R5)", "R3=INT_COPY(R4)"}},
        {"without the update forms", MD_CPU_KXM, 0, "R7",
         {"R1=INT_COPY(R2)", "R5=INT_ADD(R1,R6)", "R4=INT_COPY(R7)", "R3=INT_COPY(R4)"}},
        {"not a KXM model", MD_CPU_KXG, 1, "R7",
         {"R1=INT_COPY(R2)", "R5=INT_ADD(R1,R6)", "R4=INT_COPY(R7)", "R3=INT_COPY(R4)"}},
    };
    const int32_t keep_cpu = opt_back_kx_cpu, keep_store = opt_lopt_combine_for_post_inc_store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_back_kx_cpu = c.cpu;
        opt_lopt_combine_for_post_inc_store = c.post_inc_store;
        reset();
        group(10, copy("R1", "R2"), {add("R5", "R1", "R6"), copy("R4", c.climber_source)}, copy("R3", "R4"));
        checkCombine();
        EXPECT_EQ(code(pro), c.after);
    }
    opt_back_kx_cpu = keep_cpu;
    opt_lopt_combine_for_post_inc_store = keep_store;
}

/* A spill of the first member's register and its reload into another right
 * between the members: the reload becomes a copy and the second member reads
 * the register that was stored, so both move out of the way.  A reload of
 * another slot, or of another offset, stays. */
TEST_F(CombineGroups, AReloadOfTheSlotJustStoredBecomesACopy)
{
    struct Case {
        const char* name;
        bool same_slot;
        int64_t reload_offset;
        Code after;
    } cases[] = {
        {"same slot", true, 8,
         {"{R1=INT_ADD(R1,R6); SR=INT_COMP(R1,R1)}", "STORE(R15,8,LIL_OPT_ID)=R1", "R2=INT_COPY(R1)"}},
        {"other slot", false, 8,
         {"R1=INT_ADD(R1,R6)", "STORE(R15,8,LIL_OPT_ID)=R1", "R2=LOAD(R15,8,LIL_OPT_ID)", "SR=INT_COMP(R2,R2)"}},
        {"other offset", true, 12,
         {"R1=INT_ADD(R1,R6)", "STORE(R15,8,LIL_OPT_ID)=R1", "R2=LOAD(R15,12,LIL_OPT_ID)", "SR=INT_COMP(R2,R2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ILNode* spill = set(slot_access(IL_STORE, &slot_a, 8), reg("R1"));
        ILNode* reload = set(reg("R2"), slot_access(IL_LOAD, c.same_slot ? &slot_a : &slot_b, c.reload_offset));
        group(9, add("R1", "R1", "R6"), {spill, reload}, set(reg("SR"), op(IL_INT_COMP, reg("R2"), reg("R2"))));
        checkCombine();
        EXPECT_EQ(code(pro), c.after);
    }
}

/* Every spill slot of a register is forwarded where the reload gives back
 * what the register held: a general register's word, a single-precision
 * register's word, a double-precision pair's two words.  A narrower slot of
 * a general register keeps part of it and its load extends that part again,
 * a reload into another register file is no copy, and a DSP register's copy
 * would also write DSR: those reloads stay. */
TEST_F(CombineGroups, AReloadBecomesACopyWhereTheSlotHoldsTheWholeRegister)
{
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        int part; /* of both registers */
        int bytes;
        uint32_t type_kind;
        const char* copy; /* the reload's copy, or null when it stays */
    } cases[] = {
        {"a general register's word", "R1", "R2", 0, 4, ATTR_KIND_INTEGER, "R2=INT_COPY(R1)"},
        {"a single float in a general register", "R1", "R2", 0, 4, ATTR_KIND_FLOAT, "R2=INT_COPY(R1)"},
        {"a single-precision register", "FR2", "FR5", 0, 4, ATTR_KIND_FLOAT, "FR5=FLOAT_COPY(FR2)"},
        {"a double-precision pair", "DR4", "DR8", 4, 8, ATTR_KIND_FLOAT, "DR8.4=FLOAT_COPY(DR4.4)"},
        {"a byte of a general register", "R1", "R2", 0, 1, ATTR_KIND_INTEGER, nullptr},
        {"a halfword of a general register", "R1", "R2", 0, 2, ATTR_KIND_INTEGER, nullptr},
        {"a half of a double-precision pair", "DR4", "DR8", 4, 4, ATTR_KIND_FLOAT, nullptr},
        {"a single float into a general register", "FR2", "R2", 0, 4, ATTR_KIND_FLOAT, nullptr},
        {"a DSP data register", "X0", "Y0", 0, 4, ATTR_KIND_FIXED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ILNode* store = slot_access(IL_STORE, &slot_a, 8);
        ILNode* load = slot_access(IL_LOAD, &slot_a, 8);
        for (ILNode* m : {store, load}) {
            Lil_SetField(m, IL_Kind(m) == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, c.bytes);
            IL_SetNodeType(m, c.type_kind == ATTR_KIND_FLOAT ? (c.bytes == 8 ? 1u : 0u)
                                                             : ((uint32_t)c.bytes << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED,
                           c.type_kind);
        }
        const int y_part = std::string(c.y)[0] == 'R' ? 0 : c.part;
        /* the first member writes the register spilled after it */
        group(10, set(reg(c.x, c.part), op(IL_INT_COPY, reg("R7"))), {set(store, reg(c.x, c.part)), set(reg(c.y, y_part), load)},
              set(reg("R3"), op(IL_INT_COPY, reg(c.y, y_part))));
        checkCombine();
        const Code after = code(pro);
        const bool reloads = std::any_of(after.begin(), after.end(),
                                         [](const std::string& s) { return s.find("LOAD(") != std::string::npos; });
        EXPECT_EQ(reloads, c.copy == nullptr);
        if (c.copy) {
            EXPECT_NE(std::find(after.begin(), after.end(), std::string(c.copy)), after.end());
        }
    }
}

/* The second member's own definition of the reloaded register is not
 * forwarded: after it the register holds its new value, not the spilled one. */
TEST_F(CombineGroups, ASecondMemberThatWritesTheReloadedRegisterKeepsTheReload)
{
    ILNode* spill = set(slot_access(IL_STORE, &slot_a, 8), reg("R1"));
    ILNode* reload = set(reg("R2"), slot_access(IL_LOAD, &slot_a, 8));
    group(8, add("R1", "R1", "R6"), {spill, reload}, add("R2", "R2", "R1"));
    checkCombine();
    EXPECT_EQ(code(pro), (Code{"R1=INT_ADD(R1,R6)", "STORE(R15,8,LIL_OPT_ID)=R1", "R2=LOAD(R15,8,LIL_OPT_ID)",
                               "R2=INT_ADD(R2,R1)"}));
}

/* Only a spill and its reload right between the members are forwarded: a
 * statement after the reload may change what the second member reads. */
TEST_F(CombineGroups, AReloadFollowedByAnotherStatementStays)
{
    ILNode* spill = set(slot_access(IL_STORE, &slot_a, 8), reg("R1"));
    ILNode* reload = set(reg("R2"), slot_access(IL_LOAD, &slot_a, 8));
    group(9, add("R1", "R1", "R6"), {spill, reload, add("R2", "R2", "R7")},
          set(reg("SR"), op(IL_INT_COMP, reg("R2"), reg("R2"))));
    checkCombine();
    EXPECT_EQ(code(pro), (Code{"R1=INT_ADD(R1,R6)", "STORE(R15,8,LIL_OPT_ID)=R1", "R2=LOAD(R15,8,LIL_OPT_ID)",
                               "R2=INT_ADD(R2,R7)", "SR=INT_COMP(R2,R2)"}));
}

/* A set-condition group that stays apart: an AND's immediate goes into R0
 * where R0 is free (written again before it is read), else the AND stays. */
TEST_F(CombineGroups, ASplitSetConditionLoadsItsAndImmediateIntoR0)
{
    struct Case {
        const char* name;
        const char* and_operand;
        const char* later_r0;
        Code after;
    } cases[] = {
        {"R0 free", "R2", "R0",
         {"R0=LOAD_CONSTANT(255)", "R1=AND(R2,R0)", "R1=INT_ADD(R1,R3)", "SR=INT_COMP(R1,R1)", "R0=INT_COPY(R5)"}},
        {"R0 read by the AND", "R0", "R0",
         {"R1=AND(R0,255)", "R1=INT_ADD(R1,R3)", "SR=INT_COMP(R1,R1)", "R0=INT_COPY(R5)"}},
        {"R0 live after", "R2", "R6",
         {"R1=AND(R2,255)", "R1=INT_ADD(R1,R3)", "SR=INT_COMP(R1,R1)", "R6=INT_COPY(R5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        group(9, set(reg("R1"), op(IL_AND, reg(c.and_operand), imm(255))), {add("R1", "R1", "R3")},
              set(reg("SR"), op(IL_INT_COMP, reg("R1"), reg("R1"))));
        append(pro, copy(c.later_r0, "R5"));
        checkCombine();
        EXPECT_EQ(code(pro), c.after);
        EXPECT_EQ(RA_CombineTable[0].first, nullptr);
    }
}

/* While allocation runs a leaf belongs to a combined statement by the
 * combine table; afterwards by its reference's mark. */
TEST_F(CombineGroups, ALeafOfACombinedStatementIsKnownInAndAfterAllocation)
{
    ILNode* member = copy("R1", "R2");
    group(7, member, {}, copy("R3", "R4"));
    ILNode* other = copy("R5", "R6");
    append(pro, other);
    RA_Allocating = 1;
    EXPECT_TRUE(raIsCombineStmt(IL_Op(IL_Op(member, 2), 1)));
    EXPECT_FALSE(raIsCombineStmt(IL_Op(IL_Op(other, 2), 1)));
    RA_Allocating = 0;
    ILNode* leaf = IL_NewNode(IL_LIL_OPT_ID);
    RefPoint* rp = &points.emplace_back();
    IL_SetWordPtr(leaf, IL_WORD_REFPOINT, rp);
    EXPECT_FALSE(raIsCombineStmt(leaf));
    rp->RefFlagWord |= RF_IsCombined;
    EXPECT_TRUE(raIsCombineStmt(leaf));
    EXPECT_FALSE(raIsCombineStmt(IL_Op(IL_Op(member, 2), 1)));
    IL_FreeNode(leaf);
}

} // namespace
