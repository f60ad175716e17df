/* The refiner on hand-built pseudo-code streams.  Reach limits come from the
 * KX instruction encodings (BRA/BSR 12-bit and BT/BF 8-bit displacements
 * scaled by 2 from the branch's address + 4; MOV.W @(disp,PC) 8 bits scaled by
 * 2, MOV.L @(disp,PC) 8 bits scaled by 4 from the 4-aligned address + 4), and
 * the checks walk the refined stream with their own size model. */
#include "KXrefine/tests/refine_fixture.h"

namespace {

/* --- Tables ------------------------------------------------------------------------ */

TEST_F(RefineTest, IndexPagesKeepLabelsThatShareASlot)
{
    RF_init_tables();
    RfLocation* five = RF_add_location(5, 1, 100, nullptr, 0, 0);
    // Label 517 belongs in slot 5 just as label 5 does. The slot is taken, so a second index page
    // has to be chained, and a lookup must compare the label stored in the slot before it goes on
    // to the next page.
    RfLocation* other = RF_add_location(517, 1, 200, nullptr, 0, 0);
    EXPECT_NE(RF_Tables.index_top->next, nullptr);
    EXPECT_EQ(RF_Tables.index_top->next->slots[5].label, 517u);
    EXPECT_EQ(RF_find_location(517), other);
    EXPECT_EQ(RF_find_location(5), five);
    // A label that was never added gives a null result and not a neighbour's entry.
    EXPECT_EQ(RF_find_location(6), nullptr);
    // With labels 5 and 517 already in, these 48 bring the first block to exactly 50 records, its
    // capacity. The next check shows that a full block does not yet chain an empty one.
    for (uint32_t n = 0; n < 48; ++n)
        RF_add_location(1000 + n, 1, n, nullptr, 0, 0);
    EXPECT_EQ(RF_Tables.label_top->next, nullptr);
    RF_add_location(2000, 1, 0, nullptr, 0, 0); /* the 51st label */
    ASSERT_NE(RF_Tables.label_top->next, nullptr);
    EXPECT_EQ(RF_Tables.label_top->next->count, 1u);
}

// A literal is the same as an earlier one when its kind and value agree, and then a second add
// returns the old entry and raises its use count. Positions and sizes count units of the table's
// entry width, not bytes or entries.
TEST_F(RefineTest, LiteralTablesMergeEqualLiterals)
{
    RF_init_tables();
    RfLitTable* t = RF_new_lit_table();
    EXPECT_EQ(RF_find_literal(t, RFLIT_INT, 1, 0, nullptr), nullptr);
    // Both adds pass the address of this one object, so they name the same double.
    const int obj = 0;
    RF_add_literal(t, RFLIT_DOUBLE, 0, 7, &obj);
    RfLiteral* d = RF_add_literal(t, RFLIT_DOUBLE, 0, 7, &obj);
    // Two adds left one entry, and that entry takes two units because a double is 8 bytes in a
    // table of 4-byte units.
    EXPECT_EQ(t->size, 2u);
    EXPECT_EQ(d->uses, 2u);
    RfLiteral* a = RF_add_literal(t, RFLIT_LABEL, 40, 1, nullptr);
    // The fourth argument differs from the add before (2 against 1), yet the entry is shared: for
    // a label literal the label number alone decides.
    RfLiteral* b = RF_add_literal(t, RFLIT_LABEL, 40, 2, nullptr);
    EXPECT_EQ(a, b);
    // The double holds units 0 and 1, so the label comes at position 2 and the table grows to 3.
    EXPECT_EQ(a->position, 2u);
    EXPECT_EQ(t->size, 3u);
    EXPECT_NE(RF_add_literal(t, RFLIT_INT, 40, 0, nullptr), a); /* another kind */
}

// Two lookups that the later tests rest on: the row of the attribute table for a code, and the
// division of a constant into a high part for a shifted load and a low byte added or ORed
// afterwards.
TEST_F(RefineTest, CodeEntriesAndSplitForms)
{
    // The code 30000 lies far outside the table and is mapped to its last row, 450. Codes 1 and
    // 449 map to themselves, and 0 and 451 give -1, which RF_tailcall_opt treats as an internal
    // error.
    EXPECT_EQ(RF_find_code_entry(30000), 450);
    EXPECT_EQ(RF_find_code_entry(1), 1);
    EXPECT_EQ(RF_find_code_entry(449), 449);
    EXPECT_EQ(RF_find_code_entry(0), -1);
    EXPECT_EQ(RF_find_code_entry(451), -1);
    EXPECT_STREQ(RF_CodeAttrTable[KXJUMP].mnemonic, "BRA");
    EXPECT_EQ(RF_CodeAttrTable[450].cls, RF_PSEUDO_CLASS);
    EXPECT_TRUE(RF_is_32bit_class(RF_CodeAttrTable[KXMOVI20].cls));
    EXPECT_TRUE(RF_is_32bit_class(RF_CodeAttrTable[KXPADD].cls));
    EXPECT_FALSE(RF_is_32bit_class(RF_CodeAttrTable[KXMOVI].cls));

    int32_t high = 0, low = 0;
    // The added byte is sign-extended, so a low byte of 0x80 counts as -128 and the high part has
    // to be rounded up: 0x1300 - 0x80 = 0x1280.
    EXPECT_EQ(RF_split_movi20s_value(0x1280, &high, &low, KXADDI8S), 1);
    EXPECT_EQ(high, 0x1300);
    EXPECT_EQ(low, -128);
    // OR takes the byte unsigned, so the high part is simply the value with its low byte cleared:
    // 0x1200 | 0x80 = 0x1280.
    EXPECT_EQ(RF_split_movi20s_value(0x1280, &high, &low, KXORI8S), 1);
    EXPECT_EQ(high, 0x1200);
    EXPECT_EQ(low, 0x80);
    // A code that is neither of the two second halves gives 0, meaning no split.
    EXPECT_EQ(RF_split_movi20s_value(0x1280, &high, &low, KXMOVI), 0);

    RF_init_tables();
    // A PS_LITDATA record carries its literal tables as addresses: the 16-bit one in Args[5], the
    // 32-bit one in Args[6]. The later tests read the pools through the same two fields.
    PseudoCode* pool = pseudo(PS_LITDATA);
    RfLitTable* t16 = RF_new_lit_table();
    pool->Args[5] = reinterpret_cast<uintptr_t>(t16);
    // An empty 16-bit table does not make the pool a 16-bit pool. One literal in it does, and one
    // literal in the 32-bit table undoes that again.
    EXPECT_EQ(RF_is_16bit_only_pool(pool), 0);
    RF_add_literal(t16, RFLIT_INT, 1000, 0, nullptr);
    EXPECT_EQ(RF_is_16bit_only_pool(pool), 1);
    RfLitTable* t32 = RF_new_lit_table();
    RF_add_literal(t32, RFLIT_INT, 100000, 0, nullptr);
    pool->Args[6] = reinterpret_cast<uintptr_t>(t32);
    EXPECT_EQ(RF_is_16bit_only_pool(pool), 0);
}

/* --- Branch spans at the edges of every limit -------------------------------------------- */

struct SpanCase {
    uint32_t code;
    int32_t d;        /* target - (branch + 4) */
    // False records the label in section 2 while the branch stands in section 1. The distance then
    // says nothing, and the long form is expected even at 10 or 100 bytes.
    bool same_section;
    // Bytes of the chosen sequence with its empty slot, or with the BRA that a reversed condition
    // skips. The literal is not counted here.
    int32_t size;
    uint8_t flags;    /* form flags expected in RefineFlags[3] */
    bool literal;     /* a label literal in the pool */
};

// Calls the stage 3 sizing routine on a single branch without RF_drive, so the pass state, the
// location table and both literal tables must be set up by hand first. That allows each distance
// to be given exactly, which a whole stream could do only with filler code.
TEST_F(RefineTest, FinalBranchFormsAtTheRangeEdges)
{
    // The pairs stand one step of 2 bytes inside and outside each limit. For a conditional branch
    // over a BRA the backward limit is -4094 and not -4096: the BRA stands 2 bytes after the
    // condition, so from its own place a distance of -4094 is already -4096.
    const SpanCase cases[] = {
        {KXJUMP, 4094, true, 4, 0, false},      {KXJUMP, 4096, true, 6, RFF_LONG, true},
        {KXJUMP, -4096, true, 4, 0, false},     {KXJUMP, -4098, true, 6, RFF_LONG, true},
        {KXJUMP, 100, false, 6, RFF_LONG, true},
        {KXJUMPT, 254, true, 2, RFF_SHORT_COND, false}, {KXJUMPT, 256, true, 6, 0, false},
        {KXJUMPT, -256, true, 2, RFF_SHORT_COND, false}, {KXJUMPT, -258, true, 6, 0, false},
        {KXJUMPF, 4094, true, 6, 0, false},     {KXJUMPF, 4096, true, 8, RFF_LONG, true},
        {KXJUMPF, -4094, true, 6, 0, false},    {KXJUMPF, -4096, true, 8, RFF_LONG, true},
        {KXJUMPT, 5000, true, 8, RFF_LONG, true}, {KXJUMPT, 10, false, 8, RFF_LONG, true},
        {KXJUMPSR, 4094, true, 4, 0, false},    {KXJUMPSR, 4096, true, 6, 0, true},
        {KXJUMPSR, -4096, true, 4, 0, false},   {KXJUMPSR, -4098, true, 6, 0, true},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(std::string(PS_CodeName(c.code, 0)) + " d=" + std::to_string(c.d));
        PS_set_emit_append();
        PseudoCode* b = to_label(c.code, 99);
        insn(KXNOP);
        PS_set_emit_insert();
        RF_init_tables();
        RF_Pass = RfPass{};
        // The stage number must match the routine called below, as the test of the procedure table
        // does with 2.
        RF_Pass.stage = 3;
        RF_Pass.section = 1;
        RF_Pass.code_align = 4;
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        const uint32_t here = 20000;
        // The location counter of section 1 is the address the branch is taken to stand at. With
        // 20000 the farthest backward target, 20000 + 4 - 4098 = 15906, stays a valid unsigned
        // offset.
        RF_Tables.loc[1] = here;
        RF_add_location(99, c.same_section ? 1 : 2, (uint32_t)((int32_t)here + 4 + c.d), nullptr, 0, 0);
        // The sizing routine is given only the code and a number, and finds the record itself as
        // the current one of the stream manager.
        PS_mgr_set_current_to(b);
        EXPECT_EQ(RF_size_branch_stage3(c.code, 0), c.size);
        // A long KXJUMPSR sets none of the three form flags. Its 6 bytes and its literal are what
        // tells it from the short call.
        EXPECT_EQ(b->RefineFlags[3] & (RFF_LONG | RFF_SHORT_COND | RFF_PIC_LONG), c.flags);
        // The long form loads the target's address, so its label has to turn up in the 32-bit
        // table. A short form must leave no literal behind, or the pool would grow for nothing.
        EXPECT_EQ(RF_find_literal(RF_Pass.pool32, RFLIT_LABEL, 99, 0, nullptr) != nullptr, c.literal);
        EXPECT_EQ(RF_find_location(99)->referenced, 1u);
        /* a conditional branch not in its short form gets the label it skips to */
        const bool skip = (c.code == KXJUMPT || c.code == KXJUMPF) && !(c.flags & RFF_SHORT_COND);
        // The number of the skip label is kept in Imm. Zero stands for no skip label, and a
        // nonzero number must also be known to the location table.
        EXPECT_EQ(skip, RF_find_location((uint32_t)b->Imm) != nullptr && b->Imm != 0);
        PS_mgr_reset();
    }
}

// The callee is found by its symbol among the recorded procedures and not by a label. Distances
// are relative to the call's address + 4, as for branches.
TEST_F(RefineTest, CallsToFunctionsByTheirPlaceInTheProcTable)
{
    struct CallCase {
        int32_t d;
        // Nonzero tightens the reach. An external function gets the short call from -3416 to 3414,
        // where one of the unit itself gets it up to 4094.
        uint32_t external;
        int32_t size;
    } const cases[] = {
        {3000, 0, 4}, {4094, 0, 4}, {4096, 0, 6}, {3414, 1, 4}, {3416, 1, 6}, {-3416, 1, 4}, {-3418, 1, 6},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE("d=" + std::to_string(c.d) + " external=" + std::to_string(c.external));
        PS_set_emit_append();
        PseudoCode* call = call_symbol(KXJUMPSR, &symbols[2]);
        PS_set_emit_insert();
        RF_init_tables();
        RF_Pass = RfPass{};
        RF_Pass.stage = 2;
        RF_Pass.section = 1;
        RF_Pass.code_align = 4;
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        const uint32_t here = 20000;
        RF_Tables.loc[1] = here;
        // RF_add_proc returns the new entry, so the external mark can be set on it before the call
        // is sized. With d = 3416 the callee stands at 23420.
        RF_add_proc(&symbols[2], (uint32_t)((int32_t)here + 4 + c.d), 1)->external = c.external;
        PS_mgr_set_current_to(call);
        EXPECT_EQ(RF_size_branch_stage2(KXJUMPSR), c.size);
        // The size is also stored in the record, in Reg5, and has to agree with the value
        // returned.
        EXPECT_EQ(call->Reg5, c.size);
        PS_mgr_reset();
    }
}

/* A forward branch over n bytes and a backward branch over n bytes, refined
 * end to end: the backward distance is exact, the forward one is measured on
 * the previous stage's layout, which still holds the branch's long form. */
TEST_F(RefineTest, BranchesAcrossStraightLineCode)
{
    // Backward, the label is at 0 and the branch at the filler's length: 4092 gives 0 - 4092 - 4 =
    // -4096 and still fits, 4094 gives -4098 and does not. The forward cases keep well away from
    // the limit, as their distance is not exact.
    struct Case {
        bool backward;
        int32_t filler;
        bool long_form;
    } const cases[] = {
        {true, 4092, false}, {true, 4094, true}, {false, 3000, false}, {false, 4500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.backward ? "backward " : "forward ") + std::to_string(c.filler));
        PS_set_emit_append();
        proc();
        PseudoCode* b;
        if (c.backward) {
            label(50);
            // One KXADD is 2 bytes, so half the filler's byte count gives the number of
            // instructions.
            adds(c.filler / 2);
            b = to_label(KXJUMP, 50);
            pseudo(PS_BASIC_BLOCK_END);
        } else {
            b = to_label(KXJUMP, 50);
            pseudo(PS_BASIC_BLOCK_END);
            adds(c.filler / 2);
            label(50);
        }
        insn(KXRTS);
        proc_end();
        RF_drive();
        // The form has to be read after RF_drive, for a branch may be long in an early stage and
        // short in the last one.
        EXPECT_EQ((b->RefineFlags[3] & RFF_LONG) != 0, c.long_form);
        const auto l = layout();
        check_branches(l);
        // Compares the refiner's own total with the end of the independent walk. A single record
        // sized differently by the two would show here even if no branch were out of reach.
        EXPECT_EQ(RF_total_size(), l.back().at + l.back().size);
        const int64_t d = (int64_t)offset_of_label(l, 50) - (int64_t)l[0].at;
        (void)d;
        PS_mgr_reset();
    }
}

/* --- Literal pools -------------------------------------------------------------------- */

struct LiteralCheck {
    const PseudoCode* load;
    uint32_t at;
};

// Nothing in this function interrupts the control flow, so the refiner must make the place for a
// pool itself: a branch, the literals, and a label that the branch goes to.
TEST_F(RefineTest, StraightLineConstantsGetABranchAroundTheirPool)
{
    proc();
    std::vector<PseudoCode*> loads;
    // The values 1001 to 1300 need 16 bits, so they miss the signed 8-bit immediate, and all
    // differ, so no two share a literal. Every load therefore adds 2 bytes of code and 2 bytes of
    // pool.
    for (int i = 1; i <= 300; ++i)
        loads.push_back(insn(KXMOVI, PSR_R1, PS_NO_REG, 1000 + i));
    insn(KXRTS);
    proc_end();
    RF_drive();

    /* the first place where 2k + 4 + 2k reaches 504: after the 125th load */
    PseudoCode* after = loads[124]->Next;
    // The names of the records around the expected place go into the trace, so that a failure
    // shows where the pool went instead.
    std::string around;
    for (const PseudoCode* q = loads[124]; q && around.size() < 120; q = q->Next)
        around += std::string(PS_CodeName(q->Code, q->PsKind)) + " ";
    SCOPED_TRACE(around);
    // Five records are expected in a fixed order between load 125 and load 126: the branch, its
    // block end, the pool, the label, and then the next load directly.
    ASSERT_EQ(after->Code, KXJUMP);
    EXPECT_TRUE(after->GenFlags2 & GENFLAG2_POOL_BRANCH);
    // The branch passes about 250 bytes of literals, far below the 4094 of a BRA. A long form
    // would need a literal of its own.
    EXPECT_FALSE(after->RefineFlags[3] & RFF_LONG);
    ASSERT_TRUE(PS_IsPseudoOp(after->Next, PS_BASIC_BLOCK_END));
    const PseudoCode* pool = after->Next->Next;
    ASSERT_TRUE(PS_IsPseudoOp(pool, PS_LITDATA));
    ASSERT_TRUE(PS_IsPseudoOp(pool->Next, PS_LABEL));
    EXPECT_EQ(pool->Next->Args[0], after->Addr.AddrLabel);
    EXPECT_EQ(pool->Next->Next, loads[125]);

    /* every load reaches its literal: the first pool after it that holds the value */
    const auto l = layout();
    check_branches(l);
    size_t pools = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        if (PS_IsPseudoOp(l[i].p, PS_LITDATA))
            ++pools;
        if (l[i].p->Code != KXMOVI)
            continue;
        bool found = false;
        // The displacement is unsigned, so a pool before the load can never serve it. The search
        // starts behind the load and takes the first pool that holds the value.
        for (size_t j = i + 1; j < l.size() && !found; ++j) {
            if (!PS_IsPseudoOp(l[j].p, PS_LITDATA))
                continue;
            const auto* t16 = reinterpret_cast<const RfLitTable*>(l[j].p->Args[5]);
            const RfLiteral* lit = RF_find_literal(t16, RFLIT_INT, (uint32_t)l[i].p->Imm, 0, nullptr);
            if (!lit)
                continue;
            found = true;
            // Args[4] is the pool's offset as the refiner recorded it; it must agree with the
            // walk.
            EXPECT_EQ(l[j].at, (uint32_t)l[j].p->Args[4]) << "pool offset";
            // With the first pool at 254, after 125 loads and a 4-byte branch, a load at 0 whose
            // literal comes first in it has a displacement of 254 - 4 = 250.
            const int64_t disp = (int64_t)(l[j].at + lit->position * 2) - (int64_t)(l[i].at + 4);
            EXPECT_GE(disp, 0) << "load of " << l[i].p->Imm;
            EXPECT_LE(disp, 510) << "load of " << l[i].p->Imm;
        }
        EXPECT_TRUE(found) << "load of " << l[i].p->Imm;
    }
    // The 175 loads left after the first pool would need 175 * 4 + 4 = 704 bytes up to the end of
    // a common pool, more than MOV.W reaches, so one pool cannot be enough.
    EXPECT_GE(pools, 2u);
    EXPECT_EQ(RF_total_size(), l.back().at + l.back().size);
}

// The same walk for 32-bit literals, where two roundings come in: the literals start on a multiple
// of 4, and the load counts from its own address rounded down to 4.
TEST_F(RefineTest, LongConstantsReachTheirAlignedPool)
{
    proc();
    // The values from 100001 on do not fit 16 bits, and no model setting is on that offers a wider
    // immediate, so each becomes a 4-byte literal.
    for (int i = 1; i <= 400; ++i)
        insn(KXMOVI, PSR_R1, PS_NO_REG, 100000 + i);
    insn(KXRTS);
    proc_end();
    RF_drive();
    const auto l = layout();
    check_branches(l);
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i].p->Code != KXMOVI)
            continue;
        bool found = false;
        for (size_t j = i + 1; j < l.size() && !found; ++j) {
            // Only a pool record can end the search; the code between is skipped.
            if (!PS_IsPseudoOp(l[j].p, PS_LITDATA))
                continue;
            const auto* t32 = reinterpret_cast<const RfLitTable*>(l[j].p->Args[6]);
            const RfLiteral* lit = RF_find_literal(t32, RFLIT_INT, (uint32_t)l[i].p->Imm, 0, nullptr);
            if (!lit)
                continue;
            found = true;
            const auto* t16 = reinterpret_cast<const RfLitTable*>(l[j].p->Args[5]);
            // The 16-bit literals come first in a pool, so the 32-bit part starts behind them. A
            // pool without such a table contributes nothing.
            const uint32_t part16 = t16 ? t16->size * 2 : 0;
            // A pool at offset 6 without 16-bit literals has its 32-bit part at 8, after 2 bytes
            // of padding. At offset 8 there is no padding.
            const uint32_t base = l[j].at + part16 + ((l[j].at + part16) % 4 ? 2 : 0);
            const uint32_t where = base + lit->position * 4;
            EXPECT_EQ(where % 4, 0u);
            // A load at 6 counts from 4 + 4 = 8, the same base as a load at 4. Leaving out the
            // rounding would make the distance wrong by 2 for every second load.
            const int64_t disp = (int64_t)where - (int64_t)((l[i].at & ~3u) + 4);
            EXPECT_GE(disp, 0) << "load of " << l[i].p->Imm;
            EXPECT_LE(disp, 1020) << "load of " << l[i].p->Imm;
            // The pool's recorded size has to cover the padding as well as the literals, otherwise
            // everything behind it would be placed too low.
            EXPECT_LE(base + t32->size * 4, l[j].at + l[j].size) << "pool size";
        }
        EXPECT_TRUE(found) << "load of " << l[i].p->Imm;
    }
}

// After an unconditional branch a pool costs no branch of its own. The refiner is expected to use
// such a place for the 20 loads before it, although their reach is not yet used up.
TEST_F(RefineTest, APoolGoesAfterTheLastBarrierThatKeepsItsLoadsInReach)
{
    proc();
    for (int i = 1; i <= 20; ++i)
        insn(KXMOVI, PSR_R1, PS_NO_REG, 2000 + i);
    // Control never passes from here into the next record, so data may stand behind it.
    PseudoCode* barrier = to_label(KXJUMP, 60);
    pseudo(PS_BASIC_BLOCK_END);
    label(61);
    // These 200 loads are too many for one pool, so a second pool has to be put into the middle of
    // them. There is no barrier there, and that pool needs a branch.
    for (int i = 1; i <= 200; ++i)
        insn(KXMOVI, PSR_R1, PS_NO_REG, 3000 + i);
    label(60);
    insn(KXRTS);
    proc_end();
    RF_drive();
    /* the loads before the barrier are served by a pool right after its block
     * end, without a branch of its own */
    ASSERT_TRUE(PS_IsPseudoOp(barrier->Next, PS_BASIC_BLOCK_END));
    const PseudoCode* pool = barrier->Next->Next;
    ASSERT_TRUE(PS_IsPseudoOp(pool, PS_LITDATA));
    const auto* t16 = reinterpret_cast<const RfLitTable*>(pool->Args[5]);
    // 2001 is the first value before the barrier and 3001 the first one after it. The second check
    // shows that the pool was closed at the barrier and did not collect loads that follow it.
    EXPECT_NE(RF_find_literal(t16, RFLIT_INT, 2001, 0, nullptr), nullptr);
    EXPECT_EQ(RF_find_literal(t16, RFLIT_INT, 3001, 0, nullptr), nullptr);
    int branches = 0;
    for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
        branches += p->Code == KXJUMP;
    EXPECT_EQ(branches, 2); /* the barrier and the branch around the second pool */
    check_branches(layout());
}

// A pool can lose its last literal between two stages, when the branch that needed it turns short.
// The option decides whether the empty record stays, and either way the layout must remain right.
TEST_F(RefineTest, AnEmptyPoolLeavesWithItsBranchWhenAsked)
{
    for (int del : {0, 1})
    for (int align : {0, 1}) {
        /* under 16-byte alignment the branch around the pool pads after itself */
        SCOPED_TRACE(std::to_string(del) + (align ? " aligned" : ""));
        cominf.align_mode = (uint8_t)align;
        PS_set_emit_append();
        proc();
        /* a branch that is long in stage 1 only: its literal makes a pool that
         * stage 2 finds empty */
        to_label(KXJUMP, 70);
        pseudo(PS_BASIC_BLOCK_END);
        // 1200 bytes lie well within the 4094 bytes that a BRA reaches, so the last stage has no
        // need for the long form.
        adds(600);
        label(70);
        insn(KXRTS);
        proc_end();
        opt_refine_delete_empty_literal = del;
        RF_drive();
        int litdata = 0;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (PS_IsPseudoOp(p, PS_LITDATA)) {
                ++litdata;
                // A pool that stays has a size of zero in Args[1], so it takes no room in the
                // walk.
                EXPECT_EQ(p->Args[1], 0u);
            }
        EXPECT_EQ(litdata, del ? 0 : 1);
        const auto l = layout();
        check_branches(l);
        // The 600 adds are 1200 bytes, which is 75 * 16. Label 70 thus lands on 16 exactly when
        // the code behind the branch starts on 16 and nothing left over from the pool shifts it.
        EXPECT_EQ(offset_of_label(l, 70) % (align ? 16 : 2), 0u);
        PS_mgr_reset();
    }
    cominf.align_mode = 0;
}

// A pool may not interrupt a repeat loop. If the loop is so long that the loads before it could
// not reach a pool behind it, the literals must come out before the loop's setup instructions.
TEST_F(RefineTest, APoolThatARepeatLoopWouldCarryOutOfReachGoesBeforeTheLoop)
{
    // The bodies are 40 and 400 bytes long. A load before the longer one would have to pass the
    // remaining loads and the 400 bytes, which exceeds the 510 of MOV.W.
    for (int body : {20, 200}) {
        SCOPED_TRACE(body);
        PS_set_emit_append();
        proc();
        for (int i = 1; i <= 100; ++i)
            insn(KXMOVI, PSR_R1, PS_NO_REG, 4000 + i);
        PseudoCode* ldrs = to_label(KXLDRS, 40);
        to_label(KXLDRE, 41);
        label(40);
        adds(body);
        label(41);
        insn(KXADD, PSR_R3, PSR_R3);
        insn(KXRTS);
        proc_end();
        RF_drive();
        /* the loop of 200 instructions: KXJUMP Lb, the pool, Lb, then the loop */
        const PseudoCode* p = ldrs->Prev;
        if (body == 200) {
            // The records are read backward from the KXLDRS. Here the pool comes directly after
            // the branch and the block end follows it, while in straight-line code the block end
            // stands before the pool.
            ASSERT_TRUE(PS_IsPseudoOp(p, PS_LABEL));
            const uint32_t lb = (uint32_t)p->Args[0];
            p = p->Prev;
            ASSERT_TRUE(PS_IsPseudoOp(p, PS_BASIC_BLOCK_END));
            p = p->Prev;
            ASSERT_TRUE(PS_IsPseudoOp(p, PS_LITDATA));
            const auto* t16 = reinterpret_cast<const RfLitTable*>(p->Args[5]);
            // 4100 belongs to the last load before the loop, so the pool took the loads right up
            // to the loop and not just an early part of them.
            EXPECT_NE(RF_find_literal(t16, RFLIT_INT, 4100, 0, nullptr), nullptr);
            p = p->Prev;
            ASSERT_EQ(p->Code, KXJUMP);
            EXPECT_EQ(p->Addr.AddrLabel, lb);
        } else {
            EXPECT_EQ(p->Code, KXMOVI); /* a loop that fits leaves the pool after it */
        }
        check_branches(layout());
        PS_mgr_reset();
    }
}

TEST_F(RefineTest, CaseTablesTakeTwoByteEntriesWhileTheirDifferencesFit)
{
    /* As the selectors emit a table on the later models: the shift names the
     * table's address (31), the load has no label, the entries are relative
     * to the label before it (30).  An index that an ordinary SHLL2 scaled
     * reads 4-byte entries however near they are. */
    struct Case {
        // With far set the second case is 40000 bytes away, beyond a signed 16-bit difference.
        // With case_shift unset the index is scaled by a plain KXSHLL2, which the refiner must not
        // change.
        bool far, case_shift;
    } const cases[] = {{false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.far) + " " + std::to_string(c.case_shift));
        // Both conditions are needed for the 2-byte form: the differences fit and the scaling
        // instruction is one the refiner may rewrite.
        const bool shorts = !c.far && c.case_shift;
        PS_set_emit_append();
        proc();
        PseudoCode* shift = c.case_shift ? to_label(KXCASESHL, 31) : insn(KXSHLL2, PSR_R1);
        PseudoCode* load = insn(KXCASELOAD, PSR_R0);
        insn(KXBRAF, PSR_R0);
        label(30);
        label(31);
        PseudoCode* e1 = to_label(KXCENT, 32);
        // An entry holds the difference of two labels, its destination less the base in
        // AddrLabel2. The base is label 30, the place right after the KXBRAF.
        e1->Addr.AddrLabel2 = 30;
        PseudoCode* e2 = to_label(KXCENT, 33);
        e2->Addr.AddrLabel2 = 30;
        label(32);
        insn(KXRTS);
        adds(c.far ? 20000 : 100);
        label(33);
        insn(KXRTS);
        proc_end();
        RF_drive();
        // Three things must change together: the shift scales the index by 2 or by 4, the load
        // reads a word or a long, and the entries have that width. A mismatch would pick the wrong
        // entry.
        EXPECT_EQ(shift->Code, shorts ? KXSHLL : KXSHLL2);
        EXPECT_EQ(load->Code, shorts ? KXLOADWX : KXLOADX);
        // RefineFlags[1] of an entry holds its width in bytes. The near entry gets 4 as well when
        // the far one does not fit, since a table has a single width.
        EXPECT_EQ(e1->RefineFlags[1], shorts ? 2 : 4);
        EXPECT_EQ(e2->RefineFlags[1], shorts ? 2 : 4);
        EXPECT_EQ(RF_find_location(31)->data_base, 1u);
        PS_mgr_reset();
    }
}

// Alignment to 4 is made with a NOP instruction, not with a PS_ALIGN record. It concerns two
// places: the start of the second function and a label inside it.
TEST_F(RefineTest, Align4PutsFunctionHeadsAndMarkedLabelsOnFourBytes)
{
    struct Case {
        int align4;
        bool pool_before; /* the first function ends with a pool of 16-bit literals */
        uintptr_t label_flags;
        // The first function is an add (2) and a return with its NOP (4), so the second would
        // start at 6. With the alignment on, one more NOP moves it to 8.
        uint32_t second_start;
        bool nop;
    } const cases[] = {
        {1, false, 0x600, 8, true}, {0, false, 0x600, 6, false},
        {1, false, 0x200, 8, true}, /* the control flow adds 0x400: a branch goes there */
        {1, false, 0x400, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("align4 " + std::to_string(c.align4) + (c.pool_before ? " pool" : ""));
        cominf.align4 = (int8_t)c.align4;
        PS_set_emit_append();
        proc(0);
        if (c.pool_before)
            insn(KXMOVI, PSR_R1, PS_NO_REG, 1000); /* MOV.W (2) + RTS (4) + a 2-byte pool */
        else
            insn(KXADD, PSR_R1, PSR_R1);
        insn(KXRTS);
        pseudo(PS_EXIT);
        proc_end(0);
        PseudoCode* second = proc(1);
        insn(KXADD, PSR_R1, PSR_R1);
        PseudoCode* target = label(60);
        // Args[4] of a label holds its marks. 0x600 is 0x200 and 0x400 together, and the cases try
        // each of the two alone as well.
        target->Args[4] = c.label_flags;
        insn(KXADD, PSR_R2, PSR_R2);
        to_label(KXJUMP, 60);
        pseudo(PS_BASIC_BLOCK_END);
        pseudo(PS_EXIT);
        proc_end(1);
        RF_drive();
        const auto l = layout();
        check_branches(l);
        uint32_t at = 0;
        int nops = 0;
        for (const Placed& x : l) {
            // Taken from the PS_PROC record itself, so the padding has to stand before that record
            // and count for the first function.
            if (x.p == second)
                at = x.at;
            nops += x.p->Code == KXNOP;
        }
        EXPECT_EQ(at, c.second_start);
        // The procedure table must tell the same story as the stream. The first function starts at
        // 0, so its size including the padding equals the start of the second.
        EXPECT_EQ(RF_find_proc(&symbols[1])->pLocation, c.second_start);
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.second_start);
        // The 0x200 mark decides. The case with 0x400 alone leaves the label where it falls,
        // although a branch goes to it.
        const bool aligned_label = c.align4 == 1 && (c.label_flags & 0x200);
        /* the label after one 2-byte instruction needs 2 bytes more when it is aligned */
        EXPECT_EQ(offset_of_label(l, 60), c.second_start + (aligned_label ? 4u : 2u));
        // One NOP for the function's start and one for the label. The NOPs in empty delay slots
        // are part of the branch's size and are not records, so they are not counted.
        EXPECT_EQ(nops, (c.nop ? 1 : 0) + (aligned_label ? 1 : 0));
        PS_mgr_reset();
    }
    cominf.align4 = 0;
}

TEST_F(RefineTest, ARepeatLoopStartsOnFourBytes)
{
    for (int lead : {0, 1}) {
        SCOPED_TRACE(lead);
        PS_set_emit_append();
        proc();
        if (lead)
            insn(KXADD, PSR_R1, PSR_R1);
        to_label(KXLDRS, 40);
        to_label(KXLDRE, 41);
        // Without the leading add the label falls on 4 and needs nothing. With it the label would
        // fall on 6, and a NOP moves it to 8.
        PseudoCode* start = label(40);
        adds(3);
        label(41);
        insn(KXADD, PSR_R3, PSR_R3);
        insn(KXRTS);
        proc_end();
        RF_drive();
        const auto l = layout();
        check_branches(l);
        EXPECT_EQ(offset_of_label(l, 40) % 4, 0u);
        // The NOP has to stand before the label. Behind it, it would be executed in each round and
        // the loop would still start on 6.
        EXPECT_EQ(start->Prev->Code == KXNOP, lead == 1); /* the LDRS and LDRE take 4 bytes */
        PS_mgr_reset();
    }
}

// A frame-local access is a macro record until the offset is known. The refiner then replaces it
// by real instructions, and these cases fix which ones for each range of offsets, model and
// optimization setting.
TEST_F(RefineTest, FrameLocalAccessesBecomeTheCheapestSequenceForTheirOffset)
{
    struct Case {
        uint32_t macro;
        // data is the register loaded or stored, work the one that may be overwritten to build the
        // address. Which register is the work register matters, as some forms exist for R0 alone.
        uint16_t data, work;
        int32_t offset;
        bool kxm, optimize;
        const char* codes;
        uint32_t bytes;
        uint32_t pool; /* the literal the offset needs */
    } const cases[] = {
        {KXLOADLOCAL, PSR_R3, PSR_R0, 0, false, false, "KXLOAD", 2, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R0, 60, false, false, "KXLOADD", 2, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R0, 64, false, false, "KXMOVI KXLOADX", 4, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R0, 200, false, false, "KXMOVI KXLOADX", 4, 2},
        {KXLOADLOCALB, PSR_R3, PSR_R0, 8, false, false, "KXLOADBD KXMOV", 4, 0},
        {KXLOADLOCALB, PSR_R0, PSR_R0, 8, false, false, "KXLOADBD", 2, 0},
        {KXSTORELOCALB, PSR_R0, PSR_R0, 8, false, false, "KXMOV KXSTOREBD", 4, 0},
        {KXSTORELOCALW, PSR_R3, PSR_R0, 1000, true, false, "KXSTOREWD12", 4, 0},
        {KXSTORELOCALW, PSR_R3, PSR_R4, 1000, true, false, "KXMOVI20 KXSTOREWX", 6, 0},
        {KXLOADLOCAL, PSR_FR4, PSR_R0, 8, false, false, "KXMOVI KXFLOADSX", 4, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R4, 100, false, false, "KXMOV KXADDI KXLOAD", 6, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R4, 80000, true, true, "KXMOVI20 KXLOADX", 6, 0},
        /* OR #imm8 exists for R0 only: another work register adds the signed low byte */
        {KXLOADLOCAL, PSR_R3, PSR_R4, 0x123456, true, true, "KXMOVI20S KXADDI8S KXLOADX", 8, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R0, 0x123456, true, true, "KXMOVI20S KXORI8S KXLOADX", 8, 0},
        {KXLOADLOCAL, PSR_R3, PSR_R4, 0x123456, true, false, "KXMOVI KXLOADX", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PS_CodeName(c.macro, 0)) + " at " + std::to_string(c.offset));
        // 2 selects the models that have the 20-bit and 12-bit forms; 0 leaves the older
        // instruction set.
        cominf.advance_mode = c.kxm ? 2 : 0;
        cominf.optimize = c.optimize;
        // Keeps the return's slot empty, so no instruction of the sequence is moved behind the
        // KXRTS and the walk below sees all of them in order.
        opt_refine_ndelay = 1;
        PS_set_emit_append();
        PseudoCode* head = proc();
        PseudoCode* m = insn(c.macro, c.data, c.work);
        m->Addr.AddrBase = PSR_R15;
        // The offset stands as the displacement. Up to 60 it fits the scaled 4-bit field of a long
        // access (15 * 4), at 64 an index register is needed, and 200 no longer fits a signed byte
        // either and becomes a literal.
        m->Addr.AddrDisp = c.offset;
        m->LineNo = 77;
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        RF_drive();
        std::string got;
        for (const PseudoCode* q = head->Next; q != rts; q = q->Next) {
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
            EXPECT_EQ(q->LineNo, 77u);
        }
        EXPECT_EQ(got, c.codes);
        /* the sequence, the RTS and its NOP, and the pool at the end of the function */
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.bytes + 4 + c.pool);
        PS_mgr_reset();
    }
    cominf.advance_mode = 0;
    cominf.optimize = 0;
}

// Bit operations on memory reach displacements from 0 to 4095. Outside that range the address is
// built in the work register, by the cheapest constant load that fits and an add of the base
// register.
TEST_F(RefineTest, BitOperationsBuildADisplacementThatOutgrowsTwelveBits)
{
    struct Case {
        // The displacement that counts is the sum of the two, so 4000 + 95 still fits and 4000 +
        // 96 does not.
        int32_t disp, adjust;
        bool optimize;
        const char* codes;
        uint32_t bytes;
        uint32_t pool;
    } const cases[] = {
        {5, 0, false, "KXBSETB", 4, 0},
        {4000, 95, false, "KXBSETB", 4, 0},                 /* 4095: the last the instruction reaches */
        {4000, 96, false, "KXMOVI20 KXADD KXBSETB", 10, 0}, /* 4096 */
        {5000, 0, true, "KXMOVI20 KXADD KXBSETB", 10, 0},
        {-8, 0, false, "KXMOVI KXADD KXBSETB", 8, 0},       /* the displacement is unsigned */
        {0x123400, 0, true, "KXMOVI20S KXADD KXBSETB", 10, 0},
        {0x123456, 0, true, "KXMOVI20S KXORI8S KXADD KXBSETB", 12, 0},
        {0x123456, 0, false, "KXMOVI KXADD KXBSETB", 8, 4}, /* no 28-bit pair unoptimized */
    };
    cominf.advance_mode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE("displacement " + std::to_string(c.disp) + " + " + std::to_string(c.adjust));
        cominf.optimize = c.optimize;
        opt_refine_ndelay = 1;
        // Revise = 2 below makes the refiner add the frame size to the displacement, so the frame
        // size serves as the adjustment. The range check has to come after that addition.
        functions[0].FinalFrameSize = c.adjust;
        PS_set_emit_append();
        PseudoCode* head = proc();
        PseudoCode* b = insn(KXBSETB, PS_NO_REG, PSR_R0, 6);
        b->Revise = 2;
        b->Addr.AddrBase = PSR_R14;
        b->Addr.AddrDisp = c.disp;
        b->LineNo = 31;
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        RF_drive();
        std::string got;
        // Ends up as the last record before the return, which is the bit operation itself,
        // whatever precedes it.
        const PseudoCode* op = nullptr;
        for (const PseudoCode* q = head->Next; q != rts; q = q->Next) {
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
            EXPECT_EQ(q->LineNo, 31u);
            op = q;
        }
        EXPECT_EQ(got, c.codes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->Imm, 6); /* the bit number stays */
        // An add before the operation means that the address was built: R0 took the constant and
        // then R14, so the operation goes through R0 with displacement 0. Leaving the old
        // displacement there would count it twice.
        if (op->Prev->Code == KXADD) {
            EXPECT_EQ(op->Addr.AddrBase, PSR_R0);
            EXPECT_EQ(op->Addr.AddrDisp, 0);
            EXPECT_EQ(op->Prev->Reg1, PSR_R0);
            EXPECT_EQ(op->Prev->Reg2, PSR_R14);
        } else {
            EXPECT_EQ(op->Addr.AddrBase, PSR_R14);
            EXPECT_EQ(op->Addr.AddrDisp, c.disp + c.adjust);
        }
        // With 0x123456 and no optimization: 8 bytes of code, 4 for the return and a 4-byte
        // literal at offset 12, which needs no padding, 16 in all.
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.bytes + 4 + c.pool);
        PS_mgr_reset();
    }
    functions[0].FinalFrameSize = 0;
    cominf.advance_mode = 0;
    cominf.optimize = 0;
}

// One constant load, checked on both sides of each range: a signed byte, 20 bits signed, and 28
// bits signed with a clear low byte. What fits none of them stays a load from the pool.
TEST_F(RefineTest, ConstantsOfTwentyBitsTakeTheImmediateFormsOnTheKxmModels)
{
    struct Case {
        int32_t value;
        bool kxm;
        const char* code;
        // The 32-bit literal costs more than its 4 bytes here: load and return end at 6, the pool
        // pads to 8, and the function ends at 12.
        uint32_t bytes; /* the load, the RTS with its NOP and the pool */
    } const cases[] = {
        {127, true, "KXMOVI", 2 + 4},
        {1000, false, "KXMOVI", 2 + 4 + 2},
        {1000, true, "KXMOVI20", 4 + 4},
        {524287, true, "KXMOVI20", 4 + 4},
        {-524288, true, "KXMOVI20", 4 + 4},
        {524288, true, "KXMOVI20S", 4 + 4}, /* past 20 bits, low byte clear: shifted */
        {0x7ffff00, true, "KXMOVI20S", 4 + 4},
        {524289, true, "KXMOVI", 2 + 4 + 2 + 4}, /* past 20 bits with a low byte: a 32-bit literal, padded */
        {-524289, true, "KXMOVI", 2 + 4 + 2 + 4},
        {0x8000000, true, "KXMOVI", 2 + 4 + 2 + 4}, /* past 28 bits */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.kxm ? " on KXM" : ""));
        cominf.advance_mode = c.kxm ? 2 : 0;
        opt_refine_ndelay = 1;
        PS_set_emit_append();
        proc();
        // The record is recoded in place, so the pointer stays good after RF_drive.
        PseudoCode* m = insn(KXMOVI, PSR_R3, PS_NO_REG, c.value);
        insn(KXRTS);
        proc_end();
        RF_drive();
        EXPECT_STREQ(PS_CodeName(m->Code, 0), c.code);
        // Imm holds the whole value in every form, even for the shifted load, whose instruction
        // carries the value without its low 8 bits.
        EXPECT_EQ(m->Imm, c.value);
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.bytes);
        PS_mgr_reset();
    }
    cominf.advance_mode = 0;
}

// A constant of 28 bits with a low byte becomes a shifted load and a second instruction. Which one
// depends on the register: OR with an immediate exists for R0, any other register gets the signed
// add.
TEST_F(RefineTest, ConstantsOfTwentyEightBitsTakeTheShiftedLoadAndItsLowByte)
{
    struct Case {
        int32_t value;
        uint16_t reg;
        bool optimize;
        const char* codes;
        // The parts must give the value back. For 0x1234C0 the byte 0xC0 counts as -0x40 in an
        // add, so the high part is 0x123500; for OR it stays 0xC0 and the high part is 0x123400.
        int32_t high, low;
        uint32_t bytes; /* the load, the RTS and its NOP, and any pool with its alignment */
    } const cases[] = {
        {0x123456, PSR_R0, true, "KXMOVI20S KXORI8S", 0x123400, 0x56, 10},
        {0x123456, PSR_R3, true, "KXMOVI20S KXADDI8S", 0x123400, 0x56, 10},
        {0x1234C0, PSR_R3, true, "KXMOVI20S KXADDI8S", 0x123500, -0x40, 10},
        {0x1234C0, PSR_R0, true, "KXMOVI20S KXORI8S", 0x123400, 0xC0, 10},
        {-0x123456, PSR_R2, true, "KXMOVI20S KXADDI8S", -0x123400, -0x56, 10},
        {0x123400, PSR_R3, true, "KXMOVI20S", 0x123400, 0, 8},
        /* the edges of the signed low byte's range, and OR's wider one */
        {0x7FFFF7F, PSR_R3, true, "KXMOVI20S KXADDI8S", 0x7FFFF00, 0x7F, 10},
        {0x7FFFF80, PSR_R3, true, "KXMOVI", 0x7FFFF80, 0, 12},
        {0x7FFFF80, PSR_R0, true, "KXMOVI20S KXORI8S", 0x7FFFF00, 0x80, 10},
        {-0x8000080, PSR_R3, true, "KXMOVI20S KXADDI8S", -0x8000000, -0x80, 10},
        {-0x8000081, PSR_R3, true, "KXMOVI", -0x8000081, 0, 12},
        /* without optimization, and beyond 28 bits, the literal stays */
        {0x123456, PSR_R3, false, "KXMOVI", 0x123456, 0, 12},
        {0x12345678, PSR_R3, true, "KXMOVI", 0x12345678, 0, 12},
    };
    // The edge cases follow from the rounding: 0x7FFFF80 with an add would need 0x8000000 as its
    // high part, which is past 28 bits, so the literal stays. With OR the high part is 0x7FFFF00
    // and fits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.optimize ? " optimized" : ""));
        cominf.advance_mode = 2;
        cominf.optimize = c.optimize;
        opt_refine_ndelay = 1;
        PS_set_emit_append();
        PseudoCode* head = proc();
        PseudoCode* m = insn(KXMOVI, c.reg, PS_NO_REG, c.value);
        m->LineNo = 31;
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        RF_drive();
        std::string got;
        for (const PseudoCode* q = head->Next; q != rts; q = q->Next) {
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
            EXPECT_EQ(q->LineNo, 31u);
            // Both instructions must name the target register, since the second one changes what
            // the first one loaded.
            EXPECT_EQ(q->Reg1, c.reg);
        }
        EXPECT_EQ(got, c.codes);
        // The original record becomes the first half and keeps the high part. If the value is not
        // split, Imm is the value itself.
        EXPECT_EQ(m->Imm, c.high);
        // A second record before the return means that the load was split; otherwise nothing more
        // is to be checked.
        if (m->Next != rts) {
            /* both halves of a pair carry its kind */
            const uint8_t pair = m->Next->Code == KXORI8S ? GENFLAG2_OR_PAIR : GENFLAG2_ADD_PAIR;
            EXPECT_TRUE(m->GenFlags2 & pair);
            EXPECT_TRUE(m->Next->GenFlags2 & pair);
            EXPECT_EQ(m->Next->Imm, c.low);
            // The sum holds for the OR pair too: the high part's low byte is clear, so OR and
            // addition give the same.
            EXPECT_EQ(m->Imm + m->Next->Imm, c.value);
        }
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.bytes);
        PS_mgr_reset();
    }
    cominf.advance_mode = 0;
    cominf.optimize = 0;
}

// The patch puts a move of the quotient register to itself after a single-precision division. It
// is expected when three settings agree: this FPU type, the older model group and the patch
// option.
TEST_F(RefineTest, TheDivisionPatchMovesTheQuotientOntoItself)
{
    struct Case {
        // The first case has all three as needed. Each of the others changes one of them, and the
        // division must then stay as it was.
        uint8_t fpu, advance, patch;
        const char* codes;
    } const cases[] = {
        {4, 0, 1, "KXFDIVS KXFMOVS KXADD"},
        {4, 0, 0, "KXFDIVS KXADD"},
        {4, 2, 1, "KXFDIVS KXADD"}, /* the KX-M models divide without it */
        {0, 0, 1, "KXFDIVS KXADD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes + std::string(" fpu ") + std::to_string(c.fpu) + " advance " + std::to_string(c.advance));
        cominf.fpu_type = c.fpu;
        cominf.advance_mode = c.advance;
        cominf.fdivpatch = c.patch;
        PS_set_emit_append();
        PseudoCode* head = proc();
        PseudoCode* div = insn(KXFDIVS, PSR_FR0 + 2, PSR_FR0 + 3);
        // Division and add get different lines, 5 and 6, to show which one the inserted move
        // takes.
        div->LineNo = 5;
        insn(KXADD, PSR_R1, PSR_R2)->LineNo = 6;
        PseudoCode* rts = insn(KXRTS);
        proc_end();
        RF_drive();
        std::string got;
        for (const PseudoCode* q = head->Next; q != rts; q = q->Next)
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(q->Code, q->PsKind);
        EXPECT_EQ(got, c.codes);
        // The move has to follow the division directly, before anything else can read the
        // quotient.
        const bool moved = div->Next->Code == KXFMOVS;
        if (moved) {
            EXPECT_EQ(div->Next->Reg1, PSR_FR0 + 2);
            EXPECT_EQ(div->Next->Reg2, PSR_FR0 + 2);
            // The move carries the line of the instruction it was put before, not that of the
            // division.
            EXPECT_EQ(div->Next->LineNo, 6u);
        }
        // The division and the add take 4 bytes, the return with its NOP 4, and the move 2 more.
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, (moved ? 2u : 0u) + 4 + 4);
        PS_mgr_reset();
    }
    cominf.fpu_type = 0;
    cominf.advance_mode = 0;
    cominf.fdivpatch = 0;
}

// When a function ends by leaving, the code behind it starts on 16 or 32 bytes. The cases place
// the end exactly on the boundary, just before it and just after it.
TEST_F(RefineTest, CodeAfterAReturnStartsOnTheCodeAlignment)
{
    struct Case {
        uint8_t mode; /* 1: 16 bytes, 2: 32 */
        // Each add is 2 bytes and the return 4 with its NOP, so 6 adds end at 16. The trap has no
        // slot and takes 2, so 7 adds before it also end at 16.
        int adds;     /* before the return of the first function */
        bool zero_align;
        bool align_record;
        uint32_t second_at;
        // The flag GENFLAG2_LEAVES_FUNCTION on the trap gives it the effect of a return here.
        bool trap; /* the function ends in a trap that leaves it, not a return */
    } const cases[] = {
        {1, 6, false, false, 16, false}, /* the return ends on 16: no padding */
        {1, 5, false, true, 16, false},  /* 2 bytes short */
        {1, 7, false, true, 32, false},  /* 2 bytes over: 14 bytes of padding */
        {2, 14, false, false, 32, false},
        {2, 14, true, true, 32, false}, /* a zero pad still gets its record when asked */
        {2, 13, false, true, 32, false},
        {2, 15, false, true, 64, false},
        {1, 7, false, false, 16, true},
        {1, 8, false, true, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("alignment setting " + std::to_string(c.mode) + ", " + std::to_string(c.adds) + " adds");
        cominf.align_mode = c.mode;
        // A filled slot would shorten the return to 2 bytes and move every boundary case, so the
        // slots are left empty.
        opt_refine_ndelay = 1;
        opt_refine_is_gen_zero_align = c.zero_align;
        PS_set_emit_append();
        proc(0);
        adds(c.adds);
        if (c.trap)
            insn(KXTRAP, PS_NO_REG, PS_NO_REG, 3)->GenFlags2 |= GENFLAG2_LEAVES_FUNCTION;
        else
            insn(KXRTS);
        proc_end(0);
        proc(1);
        adds(1);
        insn(KXRTS);
        proc_end(1);
        RF_drive();
        int aligns = 0;
        for (const PseudoCode* q = PS_mgr_get_top(); q; q = q->Next)
            if (PS_IsPseudoOp(q, PS_ALIGN)) {
                // The record holds the boundary and not the padding. The padding follows from the
                // offset at which the record stands.
                EXPECT_EQ(q->Args[0], c.mode == 1 ? 16u : 32u);
                ++aligns;
            }
        /* after the last function nothing follows that would need it */
        EXPECT_EQ(aligns, c.align_record ? 1 : 0);
        EXPECT_EQ(RF_find_proc(&symbols[1])->pLocation, c.second_at);
        // The padding counts for the function before it, so the first function's size is the
        // second one's start.
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.second_at);
        PS_mgr_reset();
    }
    cominf.align_mode = 0;
}

TEST_F(RefineTest, CodeAfterAnUnconditionalBranchStartsOnTheCodeAlignment)
{
    /* BRA at 6 ends at 10: 6 bytes of padding to 16.  An unreferenced label
     * after the branch takes them back; the referenced label after it counts
     * them again, and code that only an unreferenced label leads to (it is
     * never reached) goes without them. */
    struct Case {
        // The text appears in the trace of a failing case.
        const char* what;
        bool unreferenced_label, dead_code;
        // Offset of label 50. Dead code behind an unreferenced label starts at 10 without padding,
        // so the label comes at 12; dead code right after the branch is padded to 16, so the label
        // comes at 18.
        uint32_t target_at;
        // Padding after the return of function 0 is in each of these numbers. The other one, where
        // there is one, follows the branch.
        int aligns;
    } const cases[] = {
        {"branch then its target", false, false, 16, 2},
        {"an unreferenced label between", true, false, 16, 2},
        {"unreachable code behind an unreferenced label", true, true, 12, 1},
        {"unreachable code right after the branch", false, true, 18, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cominf.align_mode = 1;
        opt_refine_ndelay = 1;
        PS_set_emit_append();
        proc(0);
        adds(3);
        to_label(KXJUMP, 50);
        pseudo(PS_BASIC_BLOCK_END);
        // The order of the two optional parts matters: the label, if there is one, stands between
        // the branch and the dead code.
        if (c.unreferenced_label)
            label(51);
        if (c.dead_code)
            adds(1);
        label(50);
        adds(1);
        insn(KXRTS);
        pseudo(PS_EXIT);
        proc_end(0);
        proc(1);
        adds(1);
        insn(KXRTS);
        proc_end(1);
        RF_drive();
        const auto l = layout();
        check_branches(l);
        EXPECT_EQ(offset_of_label(l, 50), c.target_at);
        /* (the unit's last pool, empty here, follows a PS_ALIGN of its own) */
        int aligns = 0;
        // An alignment directly before a pool is left out of the count, as it belongs to the pool
        // and not to code.
        for (const PseudoCode* q = PS_mgr_get_top(); q; q = q->Next)
            if (PS_IsPseudoOp(q, PS_ALIGN) && !(q->Next && PS_IsPseudoOp(q->Next, PS_LITDATA))) {
                ++aligns;
                EXPECT_EQ(q->Args[0], 16u);
            }
        EXPECT_EQ(aligns, c.aligns) << names();
        /* function 0: the target, an add and the return, padded to 32 */
        EXPECT_EQ(RF_find_proc(&symbols[1])->pLocation, 32u);
        // Finds function 1 by its record's address in the stream and checks the same offset there,
        // so that the table and the layout cannot differ unnoticed.
        for (const Placed& x : l)
            if (PS_IsPseudoOp(x.p, PS_PROC) && x.p->Args[0] == reinterpret_cast<uintptr_t>(&functions[1])) {
                EXPECT_EQ(x.at, 32u);
            }
        PS_mgr_reset();
    }
    /* a conditional branch that takes the form over a BRA pads before its
     * skip label; one that stays short does not */
    for (int mode : {1, 2}) {
        for (int far : {0, 1}) {
            SCOPED_TRACE("alignment setting " + std::to_string(mode) + (far ? ", far target" : ", near target"));
            const uint32_t a = mode == 1 ? 16 : 32;
            cominf.align_mode = (uint8_t)mode;
            PS_set_emit_append();
            proc(0);
            adds(1);
            PseudoCode* bt = to_label(KXJUMPT, 70);
            pseudo(PS_BASIC_BLOCK_END);
            // 400 bytes are past the 254 that a short conditional branch reaches, 40 are within
            // it.
            adds(far ? 200 : 20);
            label(70);
            insn(KXRTS);
            proc_end(0);
            RF_drive();
            const auto l = layout();
            check_branches(l);
            // Without the short flag the condition is reversed and skips over a BRA. That BRA is
            // unconditional, which is why padding follows it.
            EXPECT_EQ((bt->RefineFlags[3] & RFF_SHORT_COND) == 0, far == 1);
            int aligns = 0;
            for (const PseudoCode* q = PS_mgr_get_top(); q; q = q->Next)
                aligns += PS_IsPseudoOp(q, PS_ALIGN) && !(q->Next && PS_IsPseudoOp(q->Next, PS_LITDATA));
            EXPECT_EQ(aligns, far ? 1 : 0) << names();
            if (far) {
                // Imm names the skip label. The add and the 6-byte branch end at 8, and the
                // padding moves the label to 16 or 32.
                EXPECT_EQ(offset_of_label(l, (uint32_t)bt->Imm), a);
                EXPECT_EQ(offset_of_label(l, 70), a + 400);
            } else {
                // The add (2), the short branch (2) and 20 adds (40), without any padding.
                EXPECT_EQ(offset_of_label(l, 70), 44u);
            }
            PS_mgr_reset();
        }
    }
    cominf.align_mode = 0;
}

TEST_F(RefineTest, AFunctionWithTheAlign4PragmaKeepsToFourBytesAndTheNextStartsOnTheCodeAlignment)
{
    /* BRA at 2 to the label right after it, an add and the return: 12 bytes
     * on 4-byte alignment; on 16 the label goes to 16 and the return ends at 22 */
    struct Case {
        // Applies to function 0. Function 1 has no such mark, and its start must therefore be
        // padded to 16 in both cases.
        bool pragma;
        uint32_t label_at, second_at;
        int aligns;
    } const cases[] = {
        {false, 16, 32, 2},
        {true, 6, 16, 1}, /* one PS_ALIGN, after the pragma function's end */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pragma ? "pragma" : "no pragma");
        cominf.align_mode = 1;
        functions[0].Flags4 = c.pragma ? 1u << 26 : 0;
        PS_set_emit_append();
        proc(0);
        adds(1);
        to_label(KXJUMP, 50);
        pseudo(PS_BASIC_BLOCK_END);
        label(50);
        adds(1);
        insn(KXRTS);
        pseudo(PS_EXIT);
        proc_end(0);
        PseudoCode* second = proc(1);
        adds(1);
        insn(KXRTS);
        proc_end(1);
        RF_drive();
        const auto l = layout();
        check_branches(l);
        EXPECT_EQ(offset_of_label(l, 50), c.label_at);
        EXPECT_EQ(RF_find_proc(&symbols[1])->pLocation, c.second_at);
        EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.second_at);
        for (const Placed& x : l)
            if (x.p == second) {
                EXPECT_EQ(x.at, c.second_at);
            }
        int aligns = 0;
        for (const PseudoCode* q = PS_mgr_get_top(); q; q = q->Next)
            aligns += PS_IsPseudoOp(q, PS_ALIGN) && !(q->Next && PS_IsPseudoOp(q->Next, PS_LITDATA));
        EXPECT_EQ(aligns, c.aligns) << names();
        if (c.pragma) {
            EXPECT_TRUE(PS_IsPseudoOp(second->Prev, PS_ALIGN));
        }
        PS_mgr_reset();
    }
    functions[0].Flags4 = 0;
    cominf.align_mode = 0;
}

// A block with no stated size may be any length, so no load before it can count on reaching a pool
// behind it. All literals still open must come out first.
TEST_F(RefineTest, InlineAssemblyOfUnknownSizeForcesThePoolOutBeforeIt)
{
    proc();
    std::vector<PseudoCode*> loads;
    for (int i = 1; i <= 10; ++i)
        loads.push_back(insn(KXMOVI, PSR_R1, PS_NO_REG, 1000 + i));
    // Imm stays 0, which means that the size is not known. The fixture's layout then counts 4096
    // bytes for the block.
    PseudoCode* block = insn(KXPRAGMAINLASM);
    insn(KXADD, PSR_R1, PSR_R1);
    insn(KXRTS);
    proc_end();
    RF_drive();
    /* KXJUMP Lb, its block end, the pool, Lb, then the block */
    const PseudoCode* lb = block->Prev;
    ASSERT_TRUE(PS_IsPseudoOp(lb, PS_LABEL));
    const PseudoCode* pool = lb->Prev;
    ASSERT_TRUE(PS_IsPseudoOp(pool, PS_LITDATA));
    const auto* t16 = reinterpret_cast<const RfLitTable*>(pool->Args[5]);
    // All ten values are looked up, since a single one left for a later pool would be out of
    // reach.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(RF_find_literal(t16, RFLIT_INT, (uint32_t)(1000 + i), 0, nullptr), nullptr) << i;
    const PseudoCode* branch = pool->Prev->Prev;
    ASSERT_EQ(branch->Code, KXJUMP);
    // The label stands right before the block, so control passes the pool and goes on as it did
    // before.
    EXPECT_EQ(branch->Addr.AddrLabel, lb->Args[0]);
    // Nothing may stand between the last load and the branch; the pool is put off as long as
    // possible.
    EXPECT_EQ(branch->Prev, loads.back());
    check_branches(layout());
}

// Position-independent code may not contain absolute addresses. A long branch therefore loads the
// distance between its target and a label of its own and branches relative to that.
TEST_F(RefineTest, PositionIndependentLongFormsUseLabelDifferences)
{
    cominf.pic = 1;
    proc();
    PseudoCode* b = to_label(KXJUMP, 50);
    pseudo(PS_BASIC_BLOCK_END);
    // 4500 bytes, past the 4094 that a BRA reaches.
    adds(2250);
    label(50);
    insn(KXRTS);
    proc_end();
    RF_drive();
    // The two long forms exclude each other: the position-independent one has a flag of its own
    // and must not carry the ordinary one as well.
    EXPECT_TRUE(b->RefineFlags[3] & RFF_PIC_LONG);
    EXPECT_FALSE(b->RefineFlags[3] & RFF_LONG);
    const auto l = layout();
    check_branches(l);
    bool difference = false;
    for (const Placed& x : l) {
        if (!PS_IsPseudoOp(x.p, PS_LITDATA))
            continue;
        const auto* t32 = reinterpret_cast<const RfLitTable*>(x.p->Args[6]);
        for (const RfLiteral* lit = t32 ? t32->head : nullptr; lit; lit = lit->next) {
            // The long branch is the one source of 32-bit literals here, so a label literal would
            // mean that the ordinary long form had got in.
            EXPECT_NE(lit->kind, (uint32_t)RFLIT_LABEL) << "an absolute label address under PIC";
            // The literal stands for label 50 less the base label that the refiner created and
            // noted in AddrLabel2 of the branch.
            difference |= lit->kind == RFLIT_LABEL_DIFF && lit->value1 == 50 && lit->value2 == b->Addr.AddrLabel2;
        }
    }
    EXPECT_TRUE(difference);
    /* the base label sits after the address load, 2 bytes into the sequence */
    EXPECT_EQ(RF_find_location(b->Addr.AddrLabel2)->location, l[1].at + 2);
    cominf.pic = 0;
}

// The control-flow step leaves two marks on labels: 0x400 for one that a branch goes to, and
// PSLABEL_MERGED for one whose block was joined with the block before it. Other steps use both,
// for instance the alignment of labels and the search for slot instructions.
TEST_F(RefineTest, ControlFlowMarksBranchTargetsAndMergedLabels)
{
    struct Case {
        const char* name;
        uint32_t branch;
        bool leaves; /* the RTS carries the leaves-the-function mark */
        bool create;
        uintptr_t target_marks, next_marks;
    } const cases[] = {
        /* BRA to the very next block, which nothing else reaches: merged */
        {"jump to the next block", KXJUMP, false, true, 0x400 | PSLABEL_MERGED, 0},
        /* BT has two successors, so its block stays apart */
        {"conditional branch", KXJUMPT, false, true, 0x400, 0},
        {"no control flow", KXJUMP, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the control flow off neither mark may appear, not even on the branch's target.
        opt_refine_control_flow_create = c.create;
        PS_set_emit_append();
        proc();
        insn(KXADD, PSR_R1, PSR_R1);
        to_label(c.branch, 20);
        pseudo(PS_BASIC_BLOCK_END);
        PseudoCode* target = label(20);
        insn(KXADD, PSR_R2, PSR_R2);
        pseudo(PS_BASIC_BLOCK_END);
        // No branch names this label, so it must never get 0x400, but its block can be joined with
        // the one that falls into it.
        PseudoCode* next = label(21); /* reached by falling through only */
        insn(KXRTS);
        proc_end();
        opt_refine_dellab = 1; /* keep the labels to look at them */
        RF_drive();
        // Args[4] may carry further marks, so it is masked to the two in question.
        EXPECT_EQ(target->Args[4] & (0x400 | PSLABEL_MERGED), c.target_marks);
        EXPECT_EQ(next->Args[4] & 0x400, 0u);
        EXPECT_EQ((next->Args[4] & PSLABEL_MERGED) != 0, c.create); /* the fall-through block merges */
        // Covers the case without a control flow as well; it must not count as an error.
        EXPECT_EQ(PS_ControlFlowError(), 0);
        PS_mgr_reset();
    }
    opt_refine_control_flow_create = 1;
}

// While R0 is known to hold a constant, loading the same constant again does nothing and can go.
// Whatever could change R0, or let control in from elsewhere, ends that knowledge.
TEST_F(RefineTest, RepeatedConstantLoadsIntoR0AreDeleted)
{
    // The steps are a small language for the body of the function, so that a case can be read as
    // the sequence of its instructions.
    enum Step { MOV5, MOV6, ADD, CALL, LABEL, WRITE_R0 };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int left; /* constant loads that stay */
    } const cases[] = {
        {"same value again", {MOV5, ADD, MOV5}, 1},
        {"a label between", {MOV5, LABEL, MOV5}, 2},
        {"a call between", {MOV5, CALL, MOV5}, 2},
        {"a new value", {MOV5, MOV6, MOV6}, 2},
        {"R0 written between", {MOV5, WRITE_R0, MOV5}, 2},
    };
    opt_refine_delete_movi_has_same_values = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PS_set_emit_append();
        proc();
        for (Step st : c.steps) {
            switch (st) {
            case MOV5: insn(KXMOVI, PSR_R0, PS_NO_REG, 5); break;
            case MOV6: insn(KXMOVI, PSR_R0, PS_NO_REG, 6); break;
            case ADD: insn(KXADD, PSR_R1, PSR_R2); break;
            // A callee may leave anything in R0, so the load after the call must stay.
            case CALL: insn(KXJUMPSR, PS_NO_REG, PSR_R3); break;
            // Control could arrive at a label with another value in R0, so nothing is known behind
            // it.
            case LABEL: label(30); break;
            // The destination is Reg1, so this changes R0. The ADD step writes R1 and leaves the
            // constant known.
            case WRITE_R0: insn(KXADD, PSR_R0, PSR_R2); break;
            }
        }
        insn(KXRTS);
        proc_end();
        RF_drive();
        int left = 0;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            left += p->Code == KXMOVI;
        EXPECT_EQ(left, c.left);
        PS_mgr_reset();
    }
}

// The branch carries a copy of the load at label 41 and jumps over it. If both write the same
// register, dropping the branch and the copy has the same effect, as control falls into the load
// at 41.
TEST_F(RefineTest, ABranchOverTheLoadItRepeatsIsDeleted)
{
    /* the register of the load in the slot, that of the load at the label;
     * R15 is no plain constant load even when both name it */
    const struct {
        // With different registers the two paths do different things, and the branch must stay.
        // R14 counts as an ordinary register here, R15 does not.
        uint16_t slot, target;
        bool deleted;
    } cases[] = {{PSR_R3, PSR_R3, true}, {PSR_R3, PSR_R4, false}, {PSR_R3, PSR_R15, false},
                 {PSR_R15, PSR_R15, false}, {PSR_R14, PSR_R14, true}};
    for (const auto& c : cases) {
        const uint16_t reg = c.target;
        SCOPED_TRACE(std::to_string(c.slot) + "/" + std::to_string(reg));
        opt_refine_delete_unnecessary_branch_code = 1;
        // Keeps the labels in the stream, so the offsets of 40 and 41 can still be checked after
        // the branch is gone.
        opt_refine_dellab = 1;
        PS_set_emit_append();
        proc();
        PseudoCode* b = to_label(KXJUMP, 40);
        PseudoCode* s = insn(KXMOVI, c.slot, PS_NO_REG, 1);
        pseudo(PS_BASIC_BLOCK_END);
        label(41);
        insn(KXMOVI, reg, PS_NO_REG, 1);
        pseudo(PS_BASIC_BLOCK_END);
        label(40);
        insn(KXRTS);
        proc_end();
        RF_drive();
        bool kept = false;
        // Compares addresses without reading the records, as they may have been deleted. Both the
        // branch and the load behind it have to be gone for a case marked as deleted.
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            kept |= p == b || p == s;
        EXPECT_EQ(kept, !c.deleted);
        check_branches(layout());
        PS_mgr_reset();
    }
}

/* --- Delay slots ------------------------------------------------------------------------ */

TEST_F(RefineTest, DelaySlotsTakeOnlyInstructionsThatMayStandThere)
{
    // Each case is a short run of instructions and a branch; the refiner may move one of them
    // behind the branch if that changes no result.
    struct Case {
        const char* name;
        int cpu;
        // Functions and not records, because making a record appends it to the stream at once. It
        // may happen only after the case has started its own stream.
        std::vector<PseudoCode* (*)()> before;
        uint32_t branch;
        int moved; /* index into before of the instruction in the slot, -1 none */
    };
    auto mov12 = [] { return insn(KXMOV, PSR_R2, PSR_R1); };
    // Writes R2, which the moves to R4 and R3 below read, so it cannot itself be moved past either
    // of them.
    auto add12 = [] { return insn(KXADD, PSR_R2, PSR_R1); };
    auto mov24 = [] { return insn(KXMOV, PSR_R4, PSR_R2); };
    // Writes R3, a register the branch uses itself, so it cannot stand in the slot. The add before
    // it is blocked in turn, because this move reads its result.
    auto mov23 = [] { return insn(KXMOV, PSR_R3, PSR_R2); };
    auto cmp = [] {
        // Sets the T bit from two sources in Reg2 and Reg3. BT reads T before the slot runs, so
        // the compare must stay in front of it.
        PseudoCode* p = insn(KXCMPEQ);
        p->Reg2 = PSR_R1;
        p->Reg3 = PSR_R2;
        return p;
    };
    // 1000 comes from the pool by a PC-relative load, which may not stand in a slot. 100 is part
    // of the instruction itself and may.
    auto movi_far = [] { return insn(KXMOVI, PSR_R1, PS_NO_REG, 1000); };
    auto movi_near = [] { return insn(KXMOVI, PSR_R1, PS_NO_REG, 100); };
    // Four bytes long, while a slot has room for 2.
    auto movi20 = [] { return insn(KXMOVI20, PSR_R1, PS_NO_REG, 1000); };
    auto lab = [] { return label(80); };
    // Changes T and so must stay before BT. The KXMOVT below reads T only, and the slot of BT
    // leaves T as it was.
    auto shll = [] { return insn(KXSHLL, PSR_R5); };
    auto movt = [] { return insn(KXMOVT, PSR_R5); };
    /* epilogue pops and a prologue push through R15 */
#define SAVED(code, reg) [] { PseudoCode* p = insn(code, reg, PSR_R15); p->GenFlags |= GENFLAG_SAVE_RESTORE; return p; }
    // The flag marks the record as part of the prologue or epilogue. The cases allow such a pop
    // into the slot of a return, but neither a pop into that of a BRA nor a push into that of a
    // return.
    auto pop14 = SAVED(KXLOADP, PSR_R14);
    auto push14 = SAVED(KXSTOREM, PSR_R14);
    auto pop_macl = SAVED(KXLDSMACLP, PSR_MACL);
    auto pop_pr = SAVED(KXLDSPRP, PSR_PR);
#undef SAVED
    auto sts_macl = [] { return insn(KXSTSMACL, PSR_R0, PSR_MACL); };
    auto mul = [] { return insn(KXMUL, PSR_R5, PSR_R4); };
    /* the precision switch before a call, and a move whose width it sets */
    auto sts_fpscr = [] { return insn(KXSTSFPS, PSR_R2, PSR_FPSCR); };
    // Changes the width that later floating-point instructions work with. It may go into a slot
    // itself, but neither the move nor the double add below may pass it.
    auto lds_fpscr = [] { return insn(KXLDSFPS, PSR_FPSCR, PSR_R2); };
    auto lds_fpscr_r1 = [] { return insn(KXLDSFPS, PSR_FPSCR, PSR_R1); };
    auto fmov = [] { return insn(KXFMOVS, PSR_FR5, PSR_FR4); };
    /* double arithmetic, a 32-bit product
     * (its factors in Reg2 and Reg3) and XTRCT */
    auto fadd = [] { return insn(KXFADD, PSR_DR4, PSR_DR6); };
    // Writes R5, one of the product's factors, so the product may not be moved past it, while it
    // may be moved past a load of R1.
    auto movi_far_r5 = [] { return insn(KXMOVI, PSR_R5, PS_NO_REG, 1000); };
    auto product = [] {
        PseudoCode* p = insn(KXMUL, PS_NO_REG, PSR_R4);
        p->Reg3 = PSR_R5;
        return p;
    };
    auto xtrct = [] { return insn(KXXTRCT, PSR_R5, PSR_R2); };
    /* a label whose block the control flow merged into the one before */
    auto unbranched = [] {
        // Without the merged mark a label ends the search for a slot instruction, as control may
        // join there. With it the block before is the sole way in, and the search goes on.
        PseudoCode* l = label(81);
        l->Args[4] |= PSLABEL_MERGED;
        return l;
    };
    // Every case that gives -1 requires that no instruction at all was moved, so in those with
    // several instructions each one has to be blocked for a reason of its own.
    const Case cases[] = {
        {"mov", 1, {mov12}, KXJUMP, 0},
        {"mov after add", 1, {add12, mov24}, KXJUMP, 1},
        {"through the branch's R3", 1, {add12, mov23}, KXJUMP, -1},
        {"compare before BT", 1, {cmp}, KXJUMPT, -1},
        {"mov before BT", 1, {cmp, mov12}, KXJUMPT, 1},
        {"label between", 1, {mov12, lab}, KXJUMP, -1},
        {"PC-relative constant", 1, {movi_far}, KXJUMP, -1},
        {"8-bit constant", 1, {movi_near}, KXJUMP, 0},
        {"32-bit instruction", 1, {movi20}, KXJUMP, -1},
        {"no slot for BT on the first model", 0, {mov12}, KXJUMPT, -1},
        {"T bit set before BT", 1, {shll}, KXJUMPT, -1},
        {"T bit read before BT", 1, {movt}, KXJUMPT, 0},
        {"mov before RTS", 1, {mov12}, KXRTS, 0},
        {"a register pop before RTS", 1, {pop14}, KXRTS, 0},
        {"a register pop stays before BRA", 1, {pop14}, KXJUMP, -1},
        {"a push stays before RTS", 1, {push14}, KXRTS, -1},
        {"the MACL pop before RTS", 1, {pop_macl}, KXRTS, 0},
        {"past the PR pop, which RTS reads", 1, {mov12, pop_pr}, KXRTS, 0},
        {"the product out of MACL", 1, {mul, sts_macl}, KXRTS, 1},
        {"the FPSCR load of a precision switch", 1, {sts_fpscr, lds_fpscr}, KXJUMP, 1},
        {"an FMOV past a PC-relative constant", 1, {fmov, movi_far}, KXJUMP, 0},
        {"an FMOV stays before the FPSCR load", 1, {fmov, lds_fpscr_r1, movi_far}, KXJUMP, -1},
        {"a double add before RTS", 1, {fadd}, KXRTS, 0},
        {"a double add stays before the FPSCR load", 1, {fadd, lds_fpscr_r1, movi_far}, KXJUMP, -1},
        {"a product past a PC-relative constant", 1, {product, movi_far}, KXRTS, 0},
        {"a product stays before a write of its factor", 1, {product, movi_far_r5}, KXJUMP, -1},
        {"XTRCT before RTS", 1, {xtrct}, KXRTS, 0},
        {"a label nothing branches to is no join", 1, {mov12, unbranched}, KXJUMP, 0},
        {"nor before a return", 1, {mov12, unbranched}, KXRTS, 0},
    };
    // Slots are filled only in an optimized unit, so both settings are turned on here.
    opt_back_is_optimize = 1;
    cominf.optimize = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first model has no conditional branch with a slot, which one case checks; all the
        // others run on the later one.
        cominf.cpu_type = (int16_t)c.cpu;
        PS_set_emit_append();
        proc();
        std::vector<PseudoCode*> made;
        for (auto make : c.before)
            made.push_back(make());
        PseudoCode* b = c.branch == KXRTS ? insn(KXRTS) : to_label(c.branch, 80);
        // Gives the branch a target. It comes after the branch, so it does not separate the branch
        // from the candidates.
        if (c.branch != KXRTS)
            label(80);
        insn(KXRTS);
        proc_end();
        RF_drive();
        if (c.moved < 0) {
            EXPECT_FALSE(b->RefineFlags[3] & RFF_SLOT_FILLED);
            for (PseudoCode* m : made)
                if (RF_is_insn(m)) {
                    // Labels among the records made are left out, as the mark has a meaning for
                    // instructions alone.
                    EXPECT_FALSE(m->RefineFlags[3] & RFF_IN_SLOT);
                }
        } else {
            EXPECT_TRUE(b->RefineFlags[3] & RFF_SLOT_FILLED);
            // The instruction is really moved: it now stands behind the branch in the stream, and
            // both records carry their half of the mark.
            EXPECT_EQ(b->Next, made[(size_t)c.moved]);
            EXPECT_TRUE(made[(size_t)c.moved]->RefineFlags[3] & RFF_IN_SLOT);
        }
        check_branches(layout());
        PS_mgr_reset();
    }
    cominf.cpu_type = 1;
}

TEST_F(RefineTest, AnEmptySlotKeepsItsNopAndAFilledOneTakesNoBytes)
{
    for (int ndelay : {0, 1}) {
        SCOPED_TRACE(ndelay);
        opt_back_is_optimize = 1;
        cominf.optimize = 1;
        // Turns the filling off even though the unit is optimized, so the same stream shows both
        // outcomes.
        opt_refine_ndelay = ndelay;
        PS_set_emit_append();
        proc();
        insn(KXMOV, PSR_R2, PSR_R1);
        PseudoCode* b = to_label(KXJUMP, 81);
        pseudo(PS_BASIC_BLOCK_END);
        insn(KXADD, PSR_R3, PSR_R3);
        label(81);
        insn(KXRTS);
        proc_end();
        RF_drive();
        const auto l = layout();
        /* MOV (2) + BRA with the MOV in its slot (2) + ADD (2), or MOV + BRA + NOP + ADD */
        EXPECT_EQ(offset_of_label(l, 81), ndelay ? 8u : 6u);
        // The label table has to count the filled slot in the same way as the walk does.
        EXPECT_EQ(RF_find_location(81)->location, ndelay ? 8u : 6u);
        EXPECT_EQ((b->RefineFlags[3] & RFF_SLOT_FILLED) != 0, !ndelay);
        PS_mgr_reset();
    }
}

// JSR/N and RTS/N have no slot, so they save the NOP where no instruction was found for it. They
// exist on the KX-M models only, so elsewhere the option must change nothing.
TEST_F(RefineTest, ModelsWithoutDelaySlotFormsTakeThemWhereASlotStaysEmpty)
{
    struct Case {
        bool kxm;
        bool register_call;
        uint32_t call_code, return_code;
        // Zero means that the size is not compared.
        uint32_t size;
    } const cases[] = {
        {true, true, KXJUMSRN, KXRTSN, 4},  /* JSR/N and RTS/N, 2 bytes each */
        {false, true, KXJUMPSR, KXRTS, 8},  /* JSR and RTS with their NOPs */
        {true, false, KXJUMSRN, KXRTSN, 0}, /* a long call to a label: a literal and JSR/N */
    };
    opt_refine_nodelayOpUse = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kxm) + " " + std::to_string(c.register_call));
        cominf.advance_mode = c.kxm ? 2 : 0;
        PS_set_emit_append();
        proc();
        PseudoCode* call = c.register_call ? insn(KXJUMPSR, PS_NO_REG, PSR_R3) : to_label(KXJUMPSR, 50);
        // 4200 bytes put label 50 out of the short call's reach, so the call goes through a
        // register and can take the form without a slot.
        if (!c.register_call)
            adds(2100);
        label(50);
        PseudoCode* ret = insn(KXRTS);
        proc_end();
        RF_drive();
        EXPECT_EQ(call->Code, c.call_code);
        // No instruction was moved into the return's slot, as this unit is not optimized.
        EXPECT_EQ(ret->Code, c.return_code);
        if (c.size) {
            EXPECT_EQ(RF_find_proc(&symbols[0])->size, c.size);
        }
        PS_mgr_reset();
    }
    cominf.advance_mode = 0;
}

/* --- Driver --------------------------------------------------------------------------- */

TEST_F(RefineTest, ProcessingTimesArePrintedForTheStagesThatRun)
{
    opt_refine_print_processing_time = 1;
    // Stage 3-1 appears only when the function has a save, as it concerns the saving of registers.
    // Without one its line must be missing.
    for (bool saves : {false, true}) {
        SCOPED_TRACE(saves);
        PS_set_emit_append();
        proc();
        if (saves) {
            PseudoCode* push = insn(KXSTSPRM, PS_NO_REG, PSR_R15);
            // The flag makes this record a register save; the code alone is not what the case is
            // about.
            push->GenFlags |= GENFLAG_SAVE_RESTORE;
        }
        insn(KXMOVI, PSR_R1, PS_NO_REG, 5000);
        insn(KXRTS);
        proc_end();
        testing::internal::CaptureStdout();
        RF_drive();
        const std::string out = testing::internal::GetCapturedStdout();
        // The whole output must match, so an extra line or another order fails too. The times
        // themselves are left open, apart from three decimals.
        std::string expected = "Refine init = +[0-9]+\\.[0-9]{3} \nkx_main\\(1\\) = +[0-9]+\\.[0-9]{3} \n"
                               "kx_main\\(2\\) = +[0-9]+\\.[0-9]{3} \n";
        // Stage 3-1 reports before stage 3 and not after it.
        if (saves)
            expected += "kx_main\\(3-1\\) = +[0-9]+\\.[0-9]{3} \n";
        expected += "kx_main\\(3\\) = +[0-9]+\\.[0-9]{3} \n";
        EXPECT_TRUE(std::regex_match(out, std::regex(expected))) << out;
        PS_mgr_reset();
    }
    /* an empty stream runs no stage and prints nothing */
    PS_set_emit_append();
    testing::internal::CaptureStdout();
    RF_drive();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(RefineTest, TableDumpsGoToTheRefineDumpFile)
{
    // The X's are replaced in place by mkdtemp, so this must be a writable array. A directory of
    // its own keeps the dump away from other runs.
    char dir[] = "/tmp/refine_dump.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The dump is opened by its bare name in the current directory, so the test has to change
    // there first and go back afterwards.
    ASSERT_EQ(chdir(dir), 0);
    opt_refine_tdump = 1;
    proc();
    label(90);
    insn(KXMOVI, PSR_R1, PS_NO_REG, 5000);
    to_label(KXJUMP, 90);
    proc_end();
    RF_drive();
    // Closed before reading, so that everything buffered is in the file.
    RF_close_dump();
    std::ifstream in("refine_DUMP");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Two dumps are expected, and each must show all three tables under its own title.
    for (const char* title : {"dump2", "dump3"}) {
        SCOPED_TRACE(title);
        EXPECT_NE(s.find(std::string("--- label table (") + title + ") ---"), std::string::npos);
        EXPECT_NE(s.find(std::string("--- index table (") + title + ") ---"), std::string::npos);
        EXPECT_NE(s.find(std::string(" ----- PROC TABLE ----- ") + title + " "), std::string::npos);
    }
    EXPECT_NE(s.find("       lLoc.    lLoc.    lLoc.    lLoc.    lLoc.    lLoc.    lLoc.    lLoc.   \n"),
              std::string::npos);
    EXPECT_NE(s.find("       lNumber  *lItem   lNumber  *lItem   lNumber  *lItem   lNumber  *lItem\n"),
              std::string::npos);
    EXPECT_NE(s.find("         next     pSym     pLocation\n"), std::string::npos);
    /* label 90 sits in slot 90 of the first index page */
    EXPECT_TRUE(std::regex_search(s, std::regex("   88:[^\n]* +90 [0-9a-f]{8} ")));
    /* the 50 records of a block take seven lines, the last with two values */
    EXPECT_TRUE(std::regex_search(s, std::regex("\n   48: [0-9a-f]{8} [0-9a-f]{8}\n")));
    std::remove("refine_DUMP");
    // The order matters: the file is removed first, as rmdir takes only an empty directory, and
    // the old directory is entered again before the other one goes.
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

// Two additions to R15 become one if no other control flow can enter between them and the sum
// still fits the signed byte of ADD. The pass is called directly, so no other step interferes.
TEST_F(RefineTest, StackPointerAdditionsCombineWithinABlock)
{
    struct Case {
        // -60 - 60 = -120 fits and combines; 100 + 100 = 200 and -128 - 1 = -129 do not. Adding 0
        // to 127 checks the upper edge.
        int32_t a, b;
        int between; /* 0 nothing, 1 a label, 2 a merged label */
        int records;
        int32_t first;
    } const cases[] = {
        {100, 100, 0, 2, 100}, {-60, -60, 0, 1, -120}, {-60, -60, 1, 2, -60}, {-60, -60, 2, 1, -120},
        {127, 0, 0, 1, 127}, {-128, -1, 0, 2, -128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b) + " between " + std::to_string(c.between));
        PS_set_emit_append();
        proc();
        PseudoCode* first = insn(KXADDI, PSR_R15, PS_NO_REG, c.a);
        // An ordinary label stops the combination, since a branch to it must run the second
        // addition but not the first. A merged label is no entry and does not stop it.
        if (c.between)
            label(95)->Args[4] = c.between == 2 ? PSLABEL_MERGED : 0;
        insn(KXADDI, PSR_R15, PS_NO_REG, c.b);
        insn(KXRTS);
        proc_end();
        RF_combine_sp_adds();
        int count = 0;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            count += p->Code == KXADDI;
        EXPECT_EQ(count, c.records);
        // The sum goes into the first of the two records, and the second is the one that
        // disappears.
        EXPECT_EQ(first->Imm, c.first);
        PS_mgr_reset();
    }
}

/* --- Removal of unreferenced static functions ------------------------------------ */

TEST_F(RefineTest, StaticFunctionsNothingRefersToLeaveTheUnit)
{
    /* function 1 is the candidate; function 0 calls function 2 (so a call
     * from a kept function keeps its callee) */
    struct Case {
        const char* what;
        // Only a static function can go, as no other unit can refer to it. Even then a taken
        // address, an interrupt entry, an unoptimized unit or the option keeps it.
        int32_t cls;
        uint32_t type_bits, reg_attributes;
        bool called, optimize, keep_option, kept;
    } const cases[] = {
        {"unreferenced static", CLASS_STATIC, 0, 0, false, true, false, false},
        {"called static", CLASS_STATIC, 0, 0, true, true, false, true},
        {"address taken for a table", CLASS_STATIC, TI_ADDRESS_IS_TAKEN, 0, false, true, false, true},
        {"external", CLASS_EXTERN_DEF, 0, 0, false, true, false, true},
        {"interrupt function", CLASS_STATIC, 0, FRA_INTERRUPT, false, true, false, true},
        {"unit not optimized", CLASS_STATIC, 0, 0, false, false, false, true},
        {"kept when asked", CLASS_STATIC, 0, 0, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cominf.optimize = c.optimize;
        opt_refine_noDeleteNoReferFunc_opt = c.keep_option;
        opt_refine_ndelay = 1;
        // The storage class is a bit field within TypeInfo, with the address-taken bit beside it.
        symbols[1].TypeInfo = ((uint32_t)c.cls << TI_CLASS_SHIFT) | c.type_bits;
        // Function 2 is static in every case as well, and stays because function 0 calls it.
        symbols[2].TypeInfo = (uint32_t)CLASS_STATIC << TI_CLASS_SHIFT;
        functions[1].RegAttrFlags = c.reg_attributes;
        PS_set_emit_append();
        proc(0);
        call_symbol(KXJUMPSR, &symbols[2]);
        if (c.called)
            call_symbol(KXJUMPSR, &symbols[1]);
        insn(KXRTS);
        proc_end(0);
        for (int f : {1, 2}) {
            proc(f);
            // The values are 1001 and 1002, so the literal shows which function it came from.
            insn(KXMOVI, PSR_R0, PS_NO_REG, 1000 + f); /* a literal of its own */
            insn(KXRTS);
            proc_end(f);
        }
        RF_drive();
        std::vector<const DictSymbol*> left;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (PS_IsPseudoOp(p, PS_PROC))
                left.push_back(reinterpret_cast<const FunctionRecord*>(p->Args[0])->Symbol);
        // The order counts too: the functions left must stand in the order in which they were
        // built.
        std::vector<const DictSymbol*> expected{&symbols[0]};
        if (c.kept)
            expected.push_back(&symbols[1]);
        expected.push_back(&symbols[2]);
        EXPECT_EQ(left, expected);
        /* the deleted function's literal goes with it */
        bool own_literal = false;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (PS_IsPseudoOp(p, PS_LITDATA))
                own_literal |= RF_find_literal(reinterpret_cast<const RfLitTable*>(p->Args[5]), RFLIT_INT, 1001, 0,
                                               nullptr) != nullptr;
        EXPECT_EQ(own_literal, c.kept);
        // No entry may be left in the procedure table, or the function would still be listed
        // without any code.
        EXPECT_EQ(RF_find_proc(&symbols[1]) != nullptr, c.kept);
        PS_mgr_reset();
    }
    symbols[1].TypeInfo = symbols[2].TypeInfo = 0;
    functions[1].RegAttrFlags = 0;
    cominf.optimize = 0;
    opt_refine_noDeleteNoReferFunc_opt = 0;
}

/* --- Removal of unneeded register saves --------------------------------------- */

TEST_F(RefineTest, SavesOfRegistersNothingWritesLeaveTheFunction)
{
    /* R14 and R13 are pushed and popped; the body reads R14, writes or
     * leaves R13, and addresses a stack parameter 4 bytes above the entry's
     * stack pointer, which moves with every save that goes */
    struct Case {
        const char* what;
        int32_t option;
        uint32_t attributes;
        int body; /* 0 R13 written, 1 R13 only read, 2 inline assembly, 3 a call */
        // Bit n stands for register n, so 0x6000 is R13 and R14. With 0x2000 the refiner may drop
        // the saves of R13 alone, although nothing writes R14 either.
        uint32_t mask;
        const char* saves; /* the pushes and pops left, in order */
        // Starts at 8 and loses 4 for each register whose push and pop go.
        int32_t frame;
    } const cases[] = {
        {"option off", 0, 0, 1, 0x6000, "R14 R13 R13 R14", 8},
        {"R14 only read", 1, 0, 0, 0x6000, "R13 R13", 4},
        {"both only read", 1, 0, 1, 0x6000, "", 0},
        {"not in the saved mask", 1, 0, 1, 0x2000, "R14 R14", 4},
        {"inline assembly writes all", 1, 0, 2, 0x6000, "R14 R13 R13 R14", 8},
        {"save everything", 1, FRA_REG_SAVE, 1, 0x6000, "R14 R13 R13 R14", 8},
        {"interrupt without a call", 1, FRA_INTERRUPT, 1, 0x6000, "", 0},
        {"interrupt with a call", 1, FRA_INTERRUPT, 3, 0x6000, "R14 R13 R13 R14", 8},
        {"a call keeps no callee-saved register", 1, 0, 3, 0x6000, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_refine_call_chkusereg_func = c.option;
        opt_refine_ndelay = 1;
        functions[0].RegAttrFlags = c.attributes;
        functions[0].SavedRegMask[0] = c.mask;
        functions[0].SavedRegMask[1] = 0;
        functions[0].FinalFrameSize = 8;
        functions[0].SaveAreaSize = 8;
        PS_set_emit_append();
        proc();
        // Pushes go R14, R13 and the pops below R13, R14, so the stack unwinds in reverse.
        // Dropping a register has to take both its push and its pop.
        for (uint16_t r : {PSR_R14, PSR_R13})
            insn(KXSTOREM, r, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXMOV, PSR_R1, PSR_R14);
        if (c.body == 0)
            insn(KXMOVI, PSR_R13, PS_NO_REG, 5);
        else if (c.body == 1)
            insn(KXADD, PSR_R1, PSR_R13);
        else if (c.body == 2)
            insn(KXPRAGMAINLASM)->Imm = 2;
        else
            call_symbol(KXJUMPSR, &symbols[2]);
        PseudoCode* param = insn(KXADDI, PSR_R1, PS_NO_REG, 4);
        // Makes the refiner add the final frame size. The addition has to come after the saves are
        // dropped: 4 + 8 = 12 with both kept, 4 with none.
        param->Revise = 2;
        for (uint16_t r : {PSR_R13, PSR_R14})
            insn(KXLOADP, r, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXRTS);
        proc_end();
        RF_drive();
        std::string saves;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (p->Code == KXSTOREM || p->Code == KXLOADP)
                saves += std::string(saves.empty() ? "" : " ") + (p->Reg1 == PSR_R14 ? "R14" : "R13");
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(functions[0].FinalFrameSize, c.frame);
        EXPECT_EQ(functions[0].SaveAreaSize, c.frame);
        EXPECT_EQ(param->Imm, 4 + c.frame);
        /* the saved-register mask tells the final output what is saved */
        EXPECT_EQ((functions[0].SavedRegMask[0] & 0x4000) != 0,
                  (c.mask & 0x4000) && std::string(c.saves).find("R14") != std::string::npos);
        PS_mgr_reset();
    }
    functions[0] = FunctionRecord{};
    functions[0].Symbol = &symbols[0];
}

TEST_F(RefineTest, SystemRegisterSavesFollowWhatTheFunctionWrites)
{
    struct Case {
        // The instruction between the saves and the restores; what it writes decides the result.
        uint32_t body;
        uint8_t machl_save;
        // MACL needs its save only if the function writes it or the unit asks for it. A call alone
        // does not keep it.
        bool pr_kept, macl_kept;
    } const cases[] = {
        /* the return reads and writes PR as the delay slots see it, so PR stays */
        {KXNOP, 0, true, false},
        {KXJUMPSR, 0, true, false},
        {KXMUL, 0, true, true},  /* a multiply writes MACL */
        {KXNOP, 1, true, true},  /* MACH and MACL saves are kept when asked */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PS_CodeName(c.body, 0)) + " machl_save " + std::to_string(c.machl_save));
        opt_refine_call_chkusereg_func = 1;
        opt_refine_ndelay = 1;
        cominf.machl_save = c.machl_save;
        functions[0].SavedRegMask[0] = 0;
        functions[0].SavedRegMask[1] = (1u << 26) | (1u << 24);
        // Bit 26 stands for PR, the same bit that RF_tail_pr_removable clears, and bit 24 for
        // MACL.
        functions[0].FinalFrameSize = 8;
        PS_set_emit_append();
        proc();
        insn(KXSTSPRM, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXSTSMACLM, PSR_MACL, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        if (c.body == KXJUMPSR)
            call_symbol(KXJUMPSR, &symbols[2]);
        else
            insn(c.body, PSR_R1, PSR_R2);
        insn(KXLDSMACLP, PSR_MACL, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXLDSPRP, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXRTS);
        proc_end();
        RF_drive();
        int pr = 0, macl = 0;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            pr += p->Code == KXSTSPRM || p->Code == KXLDSPRP;
            macl += p->Code == KXSTSMACLM || p->Code == KXLDSMACLP;
        }
        // Two records, the push and the pop, or none; a single one would leave the stack uneven.
        EXPECT_EQ(pr, c.pr_kept ? 2 : 0);
        EXPECT_EQ(macl, c.macl_kept ? 2 : 0);
        // Each system register takes 4 bytes, so with PR kept and MACL dropped the frame is 4.
        EXPECT_EQ(functions[0].FinalFrameSize, 8 - (c.pr_kept ? 0 : 4) - (c.macl_kept ? 0 : 4));
        EXPECT_EQ((functions[0].SavedRegMask[1] >> 26) & 1, c.pr_kept ? 1u : 0u);
        PS_mgr_reset();
    }
    cominf.machl_save = 0;
    functions[0] = FunctionRecord{};
    functions[0].Symbol = &symbols[0];
}

/* --- Tail-call refinement --------------------------------------------------------- */

TEST_F(RefineTest, TailJumpsTakeThePlaceOfTheReturn)
{
    struct Case {
        const char* what;
        // A call after the save of PR overwrites PR, so RF_tail_pr_removable answers 0 and both
        // the save and the restore stay.
        bool call_after_save;
        int target; /* the function the tail jump goes to */
        const char* stream;
        // The frame starts at 8 and loses 4 when the save of PR goes, so 8 also tells the checks
        // below that PR was kept.
        int32_t frame;
        bool falls_through;
    } const cases[] = {
        {"only tail calls: PR goes", false, 2,
         "PS_PROC KXADDI KXADDI KXJMPTIL PS_EXIT PS_PROC_END PS_BASIC_BLOCK_END", 4, false},
        {"a call keeps PR", true, 2,
         "PS_PROC KXSTSPRM KXADDI KXJUMPSR KXLDSPRP KXADDI KXJMPTIL PS_EXIT PS_PROC_END PS_BASIC_BLOCK_END", 8,
         false},
        {"to the next function: falls through", false, 1,
         "PS_PROC KXADDI KXADDI PS_EXIT PS_PROC_END PS_BASIC_BLOCK_END", 4, true},
        /* the call names the function by the symbol of its declaration */
        {"to the next function by another symbol of its name", false, 3,
         "PS_PROC KXADDI KXADDI PS_EXIT PS_PROC_END PS_BASIC_BLOCK_END", 4, true},
    };
    // DictIdent's text runs on past the structure, so the buffer has 8 bytes more than its size;
    // alignas makes the cast address valid for it. It is static, but the symbols still drop it at
    // the end of the test.
    alignas(DictIdent) static char name_record[sizeof(DictIdent) + 8];
    auto* name = reinterpret_cast<DictIdent*>(name_record);
    name->length = 5;
    // Six bytes copy the terminating zero too, although the comparison goes by length, which is 5.
    std::memcpy(name->text, "_next", 6);
    // Symbols 1 and 3 differ as records but share the name, so SameFunction takes them for one
    // function. Symbol 2 has no name and equals nothing but itself.
    symbols[1].Ident = symbols[3].Ident = name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this mark a KXJMPTIL is an internal error. The other fields must be set anew for
        // each case, as the phase changes them in the record.
        functions[0].RegWorkFlags = FRW_TAIL_CALL;
        functions[0].SavedRegMask[1] = 1u << 26;
        functions[0].FinalFrameSize = 8;
        functions[0].SaveAreaSize = 4;
        PS_set_emit_append();
        proc(0);
        insn(KXSTSPRM, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXADDI, PSR_R15, PS_NO_REG, -4);
        if (c.call_after_save)
            call_symbol(KXJUMPSR, &symbols[2]);
        call_symbol(KXJMPTIL, &symbols[c.target]);
        // The epilogue stands behind the tail jump as pseudo-code generation leaves it. The phase
        // moves the jump down to the KXRTS, so that the stack adjustment runs before control
        // leaves.
        insn(KXLDSPRP, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXADDI, PSR_R15, PS_NO_REG, 4);
        insn(KXRTS);
        pseudo(PS_EXIT);
        PseudoCode* end = proc_end(0);
        /* the next function has no tail calls and keeps its own PR save */
        PseudoCode* next = proc(1);
        // With the tail-call mark this pair would be dropped, since no call follows the save.
        // Function 1 lacks the mark, so PrRemovable must be back at 0 when the walk comes to it.
        insn(KXSTSPRM, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXLDSPRP, PSR_PR, PSR_R15)->GenFlags |= GENFLAG_SAVE_RESTORE;
        insn(KXRTS);
        pseudo(PS_EXIT);
        proc_end(1);
        RF_tailcall_opt();
        std::string got;
        // Stops at the next function's head, so its records do not appear in the expected text.
        for (const PseudoCode* p = PS_mgr_get_top(); p != next; p = p->Next)
            got += std::string(got.empty() ? "" : " ") + PS_CodeName(p->Code, p->PsKind);
        EXPECT_EQ(got, c.stream);
        EXPECT_EQ(functions[0].FinalFrameSize, c.frame);
        EXPECT_EQ((functions[0].SavedRegMask[1] >> 26) & 1, c.frame == 8 ? 1u : 0u);
        // The mark on the function's end is set when the tail jump was deleted, and tells later
        // code that control runs on into the next function.
        EXPECT_EQ((end->Args[1] & 4) != 0, c.falls_through);
        int next_saves = 0;
        for (const PseudoCode* p = next; p; p = p->Next)
            next_saves += p->Code == KXSTSPRM || p->Code == KXLDSPRP;
        EXPECT_EQ(next_saves, 2);
        PS_mgr_reset();
    }
    functions[0] = FunctionRecord{};
    functions[0].Symbol = &symbols[0];
    symbols[1].Ident = symbols[3].Ident = nullptr;
}

// Covers two of the phase's error exits, one after the other: a tail jump in a function without
// the mark, and a marked function that has no return behind its tail jump.
TEST_F(RefineTest, ATailJumpWithoutItsMarkOrItsReturnIsAnInternalError)
{
    proc();
    call_symbol(KXJMPTIL, &symbols[2]);
    insn(KXRTS);
    proc_end();
    // The call runs in a child process, which ends with code 11. The stream in this process is
    // untouched by it and has to be reset before the next one is built.
    EXPECT_EXIT(RF_tailcall_opt(), ::testing::ExitedWithCode(11), "");
    PS_mgr_reset();
    PS_set_emit_append();
    functions[0].RegWorkFlags = FRW_TAIL_CALL;
    proc();
    call_symbol(KXJMPTIL, &symbols[2]);
    // Without a KXRTS the search in RF_tail_move_to_return runs into the function's end, stops
    // there and reports the error.
    proc_end();
    EXPECT_EXIT(RF_tailcall_opt(), ::testing::ExitedWithCode(11), "");
    functions[0].RegWorkFlags = 0;
}

TEST_F(RefineTest, BrokenStreamsEndAsInternalErrors)
{
    proc();
    // Imm is 0 here, so no size is given. An inline block without a size was accepted earlier in
    // this file; this kind of block ends the run.
    PseudoCode* a = insn(KXPRAGMAASM);
    (void)a;
    insn(KXRTS);
    proc_end();
    EXPECT_EXIT(RF_drive(), ::testing::ExitedWithCode(11), "");
    PS_mgr_reset();
    PS_set_emit_append();
    proc();
    to_label(KXJUMP, 12345); /* a label that no record defines */
    proc_end();
    EXPECT_EXIT(RF_drive(), ::testing::ExitedWithCode(11), "");
    PS_mgr_reset();
    PS_set_emit_append();
    proc();
    insn(KXMOVI, PSR_R1, PS_NO_REG, 1000); /* a literal and no function end to put its pool before */
    insn(KXRTS);
    // The stream ends after the return without a PS_PROC_END, which is the place where the refiner
    // would put the last pool.
    EXPECT_EXIT(RF_drive(), ::testing::ExitedWithCode(11), "");
}

}  // namespace

