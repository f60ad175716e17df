/*
 * Builds common-block members and loop variables by hand and drives them through the
 * private-common steps, checking flags and offsets after each one. Data runs from a dictionary
 * symbol to a loop variable, from there to a member record, and on to the offset and block records
 * that variables of several loops and procedures share. The order matters: loop tables come first,
 * then variables, then collecting and linking, then a decision per loop, then marking, then the
 * checks, then the layout and at last the declared copies. The block list and the option variables
 * are global, so a step sees what the earlier ones left there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Dict/dict_mgr.h"
#include "ips_fixture.h"

namespace {

/* A common block "blk" in memory, with members made on request, and loops
 * of the current procedure whose variables are those members. */
struct PrivComTest : IpsFixture {
    // Parent of each first-level member; it belongs to the fixture, so the tests in a procedure
    // and in its callee refer to one and the same block symbol.
    DictSymbol block{};
    // The records point at one another with raw pointers. Each is allocated by itself, so its
    // address holds when a vector grows; storing the records directly in the vectors would leave
    // those pointers dangling after a reallocation.
    std::vector<std::unique_ptr<DictSymbol>> symbols;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<IP_Object>> ip_objects;
    std::vector<std::unique_ptr<ParVarInfo>> vars;

    void SetUp() override
    {
        IpsFixture::SetUp();
        block.Ident = Dict_NewIdent("blk");
        Sym_SetClass(&block, CLASS_FORMAL_EXTERN);
        block.TypeInfo |= TI_IS_STRUCT;
    }
    // Without a parent the symbol sits directly in the block at nest level 1; with one it lies a
    // level deeper than that parent. It is not put on the block's MemberList, so a test that needs
    // that chain links it itself. The fixture keeps ownership of the result.
    DictSymbol* member(int32_t offset, int32_t length, int32_t boundary, DictSymbol* parent = nullptr)
    {
        symbols.push_back(std::make_unique<DictSymbol>());
        DictSymbol* s = symbols.back().get();
        // The size is read after the push, so the names run m1, m2 and so on in the order of
        // creation; the test of the declared copies relies on these names.
        s->Ident = Dict_NewIdent(("m" + std::to_string(symbols.size())).c_str());
        Sym_SetClass(s, CLASS_FORMAL_EXTERN);
        s->TypeInfo |= TI_IS_STRUCT_MEMBER;
        s->Parent = parent ? parent : &block;
        s->StructNestLevel = parent ? parent->StructNestLevel + 1 : 1;
        s->Location = offset;
        s->ByteOrBitSize = length;
        s->Boundary = (uint8_t)boundary;
        return s;
    }
    /* The loop's variable of the symbol, with its interprocedural record
     * in the class given. */
    IPS_ParVarInfo* variable(Loop* l, DictSymbol* s, int32_t var_type)
    {
        // The symbol's Object, its IP_Object and the loop's ParVarInfo are made together, one of
        // each per call, so vars[0] belongs to the first variable a test makes.
        objects.push_back(std::make_unique<Object>());
        ip_objects.push_back(std::make_unique<IP_Object>());
        vars.push_back(std::make_unique<ParVarInfo>());
        Object* o = objects.back().get();
        o->Symbol = s;
        o->Kind = OBJ_SCALAR;
        o->IP_Object = ip_objects.back().get();
        ParVarInfo* v = vars.back().get();
        v->object = o;
        v->var_type = var_type;
        IntraParLoopInfo* info = Par_LoopInfo(l);
        // The record goes to the head of the loop's list, so the variable made last stands first.
        v->next = info->variables;
        info->variables = v;
        return IPS_AddParVarInfo(l, v);
    }
    // Plays the part of the parallelization decision. With around equal to l the loop itself runs
    // in parallel; otherwise it runs inside the parallel loop around, which may belong to a
    // caller. Flags are only added, so an earlier decision has to be reset before a different one
    // is made.
    static void decide(IPS_ParLoop* l, IPS_ParLoop* around)
    {
        l->IPS_ParallelizedLoopInfo = around;
        l->flags |= around == l ? IPS_ParallelizeLoop | IPS_IsParallelizable : IPS_ParallelizeOuterLoop;
    }
    // Linking works on the members that collecting has found, so the order is fixed. It runs once
    // per procedure, after the variables of its loops exist; a variable added later would have no
    // member record.
    static void build(Loop* root)
    {
        IPS_CollectPrivComMembers(root);
        IPS_LinkPrivComMembers(root);
    }
    // Returns the head of the list, or null when it is empty. The checks are EXPECTs because
    // gtest's ASSERT macros need a function returning void; a failure here therefore does not stop
    // the caller.
    static IPS_PrivComBlock* only_block()
    {
        EXPECT_NE(IPS_PrivComBlockList, nullptr);
        EXPECT_EQ(IPS_PrivComBlockList ? IPS_PrivComBlockList->next : nullptr, nullptr);
        return IPS_PrivComBlockList;
    }
};

/* Which symbols are members of a common block, and which carry equivalence. */
TEST_F(PrivComTest, CommonMembershipFollowsTheSymbolsNesting)
{
    DictSymbol* plain = member(0, 4, 4);
    // The union's parent is the block, yet the lookup answers null for it: it is the group that
    // stands for equivalence, and only what lies inside it counts as a member.
    DictSymbol* group = member(4, 8, 4);
    group->TypeInfo |= TI_IS_UNION;
    DictSymbol* in_group = member(4, 4, 4, group);
    in_group->TypeInfo |= TI_IS_UNION_MEMBER;
    // At nest level 3 this symbol is no union member itself, but an ancestor is. The answers
    // expected are the outermost block, not the direct parent, and equivalence inherited from that
    // ancestor.
    DictSymbol* deep = member(4, 2, 2, in_group);
    // The parent is still the block here; the storage class alone takes the symbol out of the
    // common.
    DictSymbol* local = member(0, 4, 4);
    Sym_SetClass(local, CLASS_AUTO);
    const struct {
        const char* what;
        const DictSymbol* symbol;
        const DictSymbol* block;
        bool equiv;
    } cases[] = {{"first level", plain, &block, false},
                 {"a union member of the block itself", group, nullptr, false},
                 {"in the equivalence group", in_group, &block, true},
                 {"three deep", deep, &block, true},
                 {"not a common", local, nullptr, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IPS_CommonBlockOfMember(c.symbol), c.block) << c.what;
        // Equivalence is asked only of symbols that have a block; for the others the table's value
        // is not used.
        if (c.block) {
            EXPECT_EQ(IPS_MemberHasEquivalence(c.symbol), c.equiv) << c.what;
        }
    }
    EXPECT_TRUE(IPS_IsCommonBlockSymbol(&block));
    EXPECT_FALSE(IPS_IsCommonBlockSymbol(plain));
}

/* Collecting a tested scope: one block per name, offsets ascending and once
 * each, members linked to both sides; the link step marks the variables. */
TEST_F(PrivComTest, ScopesMembersAreCollectedAndLinked)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    // Set before the build, because the members are expected to carry LoopHasCall right after it,
    // with no marking run in between.
    IPS_GetParLoop(a)->flags |= IPS_Has_Call_In_Loop;
    DictSymbol* x = member(8, 4, 4);
    DictSymbol* y = member(0, 8, 8);
    IPS_ParVarInfo* ix = variable(a, x, PRIVATE);
    IPS_ParVarInfo* iy = variable(a, y, SHARED);
    build(r);
    IPS_PrivComBlock* b = only_block();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "blk");
    ASSERT_NE(b->offsets, nullptr);
    EXPECT_EQ(b->offsets->orig_offset, 0);
    ASSERT_NE(b->offsets->next, nullptr);
    EXPECT_EQ(b->offsets->next->orig_offset, 8);
    EXPECT_EQ(b->offsets->next->next, nullptr);
    for (IPS_ParVarInfo* iv : {ix, iy}) {
        const IPS_PrivComMember* m = iv->PrivCom;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->ips_ParVar, iv);
        EXPECT_EQ(m->Par_Object->priv_com, m);
        EXPECT_TRUE(m->Par_Object->flags & ParVarInfo::is_common);
        EXPECT_TRUE(iv->flags & IPS_ParVarInfo::IsCommon);
        EXPECT_EQ(iv->Length, m->length);
        // Compared whole, not by mask: even x, whose variable is PRIVATE, has no private bit yet.
        // Privacy reaches the member only when its loop is marked.
        EXPECT_EQ(m->flags, (uint32_t)IPS_PrivComMember::LoopHasCall);
        EXPECT_EQ(m->pp_priv_com_blk->procedure, &node);
    }
    EXPECT_EQ(ix->Length, 4);
    // Two members of one block give the procedure a single entry for that block.
    EXPECT_EQ(IPS_CurrentParProc()->IPS_PrivComFuncList->block, b);
    EXPECT_EQ(IPS_CurrentParProc()->IPS_PrivComFuncList->next, nullptr);
    // A symbol with an adjustable total length is refused as a member. The call ends the process
    // with exit status 11, which is not the same as being killed by signal 11. EXPECT_EXIT runs it
    // in a child process, so the tables here stay as they are.
    x->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    EXPECT_EXIT(IPS_AddPrivComMember(vars[0].get(), x, ix, false), ::testing::ExitedWithCode(11), "");
}

/* Marking a parallelized loop: its non-shared common members become private,
 * global as well when the loop calls; a loop run inside a caller's parallel
 * loop follows the caller's member at the same offset, or any private bytes
 * of the caller it overlaps. */
TEST_F(PrivComTest, MarkingFollowsTheParallelLoop)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* caller_loop = IPS_GetParLoop(a);
    // The caller's block has p in bytes 0..7, private, and s in bytes 8..11, shared. The callee's
    // members below are measured against these two.
    DictSymbol* p = member(0, 8, 4);
    DictSymbol* s = member(8, 4, 4);
    IPS_ParVarInfo* ip = variable(a, p, PRIVATE);
    IPS_ParVarInfo* is = variable(a, s, SHARED);
    build(r);
    decide(caller_loop, caller_loop);
    IPS_MarkPrivateCommon(caller_loop);
    EXPECT_EQ(ip->PrivCom->flags & (IPS_PrivComMember::IsPrivate | IPS_PrivComMember::GlobalPrivate),
              (uint32_t)IPS_PrivComMember::IsPrivate)
        << "no call: private, not global";
    EXPECT_TRUE(ip->flags & IPS_ParVarInfo::IsPrivate);
    EXPECT_FALSE(is->PrivCom->flags & IPS_PrivComMember::IsPrivate) << "shared stays";
    EXPECT_TRUE(only_block()->flags & IPS_PC_IsPrivate);
    EXPECT_TRUE(ip->PrivCom->offset_table->flags & IPS_PC_IsPrivate);
    EXPECT_FALSE(is->PrivCom->offset_table->flags & IPS_PC_IsPrivate);
    // The second marking runs without a reset: it adds the global bit to a member that is already
    // private.
    caller_loop->flags |= IPS_Has_Call_In_Loop;
    IPS_MarkPrivateCommon(caller_loop);
    EXPECT_TRUE(ip->PrivCom->flags & IPS_PrivComMember::GlobalPrivate) << "with calls: global";

    /* the callee: one member at the caller's private offset, one at the
     * shared offset, one overlapping the private bytes at offset 4 */
    CG_Node callee{};
    char callee_name[] = "callee";
    enter(&callee, callee_name);
    Loop* cr = root();
    Loop* c = cfs_loop(cr, 1, 20);
    IPS_BuildLoopTables(cr);
    IPS_ParLoop* callee_loop = IPS_GetParLoop(c);
    // The callee has symbols of its own, so they can be matched with the caller's only by block
    // and offset. Its variables are all SHARED, so a private bit found on them can only come from
    // the caller's loop.
    IPS_ParVarInfo* same = variable(c, member(0, 8, 4), SHARED);
    IPS_ParVarInfo* at_shared = variable(c, member(8, 4, 4), SHARED);
    // Bytes 4..7 have no member of the caller starting at 4, but lie within p's bytes 0..7.
    IPS_ParVarInfo* overlap = variable(c, member(4, 4, 4), SHARED);
    build(cr);
    decide(callee_loop, caller_loop);
    IPS_MarkPrivateCommon(callee_loop);
    // The callee's loop has no calls, so the global bit expected here follows from the caller's
    // member. The comparison is exact: at offset 8 the member gets CalledByParLoop and nothing
    // else.
    const uint32_t priv_global = IPS_PrivComMember::IsPrivate | IPS_PrivComMember::GlobalPrivate;
    const struct {
        const char* what;
        IPS_ParVarInfo* v;
        uint32_t flags;
    } cases[] = {{"same offset as a private global", same, priv_global | IPS_PrivComMember::CalledByParLoop},
                 {"same offset as a shared one", at_shared, IPS_PrivComMember::CalledByParLoop},
                 {"overlapping private bytes", overlap, priv_global | IPS_PrivComMember::CalledByParLoop}};
    for (const auto& t : cases)
        EXPECT_EQ(t.v->PrivCom->flags, t.flags) << t.what;

    // All zero: neither decision flag is set and the pointer to the parallel loop is null. Setting
    // only the flag for an outer loop still leaves that pointer null, and marking refuses both
    // states.
    IPS_ParLoop undecided{};
    EXPECT_EXIT(IPS_MarkPrivateCommon(&undecided), ::testing::ExitedWithCode(11), "") << "not parallelized";
    undecided.flags = IPS_ParallelizeOuterLoop;
    EXPECT_EXIT(IPS_MarkPrivateCommon(&undecided), ::testing::ExitedWithCode(11), "") << "no ancestor";
}

/* A callee's member overlaps the caller's private bytes 4..8 when it holds
 * the first of them or the last, and not when it ends where they begin or
 * begins where they end. */
TEST_F(PrivComTest, OverlapWithTheCallersPrivateBytesCountsTheirEnds)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* caller_loop = IPS_GetParLoop(a);
    // The private bytes start at 4 and end before 8. An overlap needs a start below 8 and an end
    // above 4.
    variable(a, member(4, 4, 4), PRIVATE);
    build(r);
    decide(caller_loop, caller_loop);
    caller_loop->flags |= IPS_Has_Call_In_Loop;
    IPS_MarkPrivateCommon(caller_loop);

    CG_Node callee{};
    char callee_name[] = "callee";
    enter(&callee, callee_name);
    Loop* cr = root();
    Loop* c = cfs_loop(cr, 1, 20);
    IPS_BuildLoopTables(cr);
    IPS_ParLoop* callee_loop = IPS_GetParLoop(c);
    // No callee member starts at 4, so the match by equal offset cannot decide these cases. Bytes
    // 2..4 end at 2 + 3 = 5, above 4, and 7 is below 8, so both overlap; 0 + 4 = 4 is not above 4
    // and 8 is not below 8, so the other two do not.
    IPS_ParVarInfo* first_byte = variable(c, member(2, 3, 1), SHARED);
    IPS_ParVarInfo* last_byte = variable(c, member(7, 2, 1), SHARED);
    IPS_ParVarInfo* before = variable(c, member(0, 4, 4), SHARED);
    IPS_ParVarInfo* after = variable(c, member(8, 4, 4), SHARED);
    build(cr);
    decide(callee_loop, caller_loop);
    IPS_MarkPrivateCommon(callee_loop);
    const struct {
        const char* what;
        IPS_ParVarInfo* v;
        bool private_copy;
    } cases[] = {{"bytes 2..4 hold the first", first_byte, true},
                 {"bytes 7..8 hold the last", last_byte, true},
                 {"bytes 0..3 end where they begin", before, false},
                 {"bytes 8..11 begin where they end", after, false}};
    for (const auto& t : cases)
        EXPECT_EQ((t.v->PrivCom->flags & IPS_PrivComMember::IsPrivate) != 0, t.private_copy) << t.what;
}

/* The checks: a lone private member becomes global with its length; two
 * global members of different lengths at one offset serialize their loop;
 * a global and a non-global member of different lengths make the offset
 * local; overlapping global offsets and equivalence serialize. */
TEST_F(PrivComTest, ChecksSerializeWhatOneCopyCannotServe)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    Loop* b = cfs_loop(r, 2, 9);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* la = IPS_GetParLoop(a);
    IPS_ParLoop* lb = IPS_GetParLoop(b);
    // Both loops use offset 0 of the block, one with 8 bytes and one with 4, so the two members
    // hang from one offset record.
    IPS_ParVarInfo* a8 = variable(a, member(0, 8, 8), PRIVATE);
    IPS_ParVarInfo* b4 = variable(b, member(0, 4, 4), PRIVATE);
    build(r);
    // Starts a case afresh: the reset comes first since deciding and marking only add flags, and
    // the call flags are set before marking, which reads them to choose between private and
    // global.
    auto sweep = [&](uint32_t calls_a, uint32_t calls_b) {
        IPS_ResetPrivateCommon();
        la->flags = (la->flags & ~IPS_Has_Call_In_Loop) | calls_a;
        lb->flags = (lb->flags & ~IPS_Has_Call_In_Loop) | calls_b;
        decide(la, la);
        decide(lb, lb);
        IPS_MarkPrivateCommon(la);
        IPS_MarkPrivateCommon(lb);
    };
    // The pointer stays good across the sweeps: the reset clears the flags of the offset record
    // but keeps the record.
    IPS_PrivComOffset* e = a8->PrivCom->offset_table;

    /* only a, without calls: it becomes global with its length */
    IPS_ResetPrivateCommon();
    // Loop b is neither decided nor marked, so its 4-byte member is not private and cannot clash
    // with the 8 bytes of a. The length check then makes the lone private member global although
    // its loop has no calls.
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    EXPECT_EQ(IPS_CheckPrivComLength(), 0);
    EXPECT_TRUE(a8->PrivCom->flags & IPS_PrivComMember::GlobalPrivate);
    EXPECT_EQ(e->orig_length, 8);
    EXPECT_TRUE(e->flags & IPS_PC_GlobalPrivate);

    /* a global (calls) and b not: lengths differ, b becomes local */
    sweep(IPS_Has_Call_In_Loop, 0);
    EXPECT_EQ(IPS_CheckPrivComLength(), 0);
    EXPECT_TRUE(b4->PrivCom->flags & IPS_PrivComMember::LocalPrivate);
    EXPECT_FALSE(b4->flags & IPS_ParVarInfo::IsCommon);
    EXPECT_TRUE(e->flags & IPS_PC_LocalPrivate);
    EXPECT_TRUE(only_block()->flags & IPS_PC_LocalPrivate);
    // Only the global member counts for the length: 8 from a, untouched by the 4 of the member
    // that became local.
    EXPECT_EQ(e->orig_length, 8) << "the global copy stays large enough";
    EXPECT_TRUE(lb->flags & IPS_IsParallelizable);
    // The length check took this flag from b's variable when it made the member local. It is put
    // back by hand so that the next case starts with both variables common.
    b4->flags |= IPS_ParVarInfo::IsCommon;

    /* both global with different lengths: both loops serialized */
    sweep(IPS_Has_Call_In_Loop, IPS_Has_Call_In_Loop);
    // The result is 1 although two loops lose their parallelization, so it is no count of loops.
    EXPECT_EQ(IPS_CheckPrivComLength(), 1);
    for (IPS_ParLoop* l : {la, lb}) {
        EXPECT_FALSE(l->flags & IPS_IsParallelizable);
        EXPECT_TRUE(l->flags & DifferentGPCLength);
    }
    EXPECT_TRUE(b4->flags & IPS_ParVarInfo::DifferentGPCLength);
    EXPECT_TRUE(b4->PrivCom->flags & IPS_PrivComMember::DifferentLengthFound);

    /* the reset brings back the state before the decision but for what stays */
    a8->PrivCom->flags |= IPS_PrivComMember::HasEquiv;
    IPS_ResetPrivateCommon();
    EXPECT_EQ(a8->PrivCom->flags, IPS_PrivComMember::HasEquiv | IPS_PrivComMember::DifferentLengthFound)
        << "equivalence and what the checks found stay";
    EXPECT_EQ(e->flags, 0u);
    EXPECT_EQ(only_block()->flags, 0u);
    EXPECT_EQ(la->IPS_ParallelizedLoopInfo, nullptr);
    EXPECT_FALSE(la->flags & (IPS_ParallelizeLoop | IPS_ParallelizeOuterLoop));

    /* a private equivalenced member serializes its loop */
    la->flags |= IPS_IsParallelizable;
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    EXPECT_EQ(IPS_CheckPrivComEquivalence(), 1);
    EXPECT_FALSE(la->flags & IPS_IsParallelizable);
    EXPECT_TRUE(la->flags & HasEquivalence);
    EXPECT_TRUE(a8->flags & IPS_ParVarInfo::HasEquivalence);
    IPS_ResetPrivateCommon();
    // The member still has HasEquiv, but after the reset it is no longer private; equivalence
    // alone does not serialize a loop.
    EXPECT_EQ(IPS_CheckPrivComEquivalence(), 0) << "nothing private";
}

// Three global members at different offsets: bytes 0..7, 4..7 and 8..11. Each offset has one
// length, so the length check passes and only the overlap check can object. The mark goes to the
// member that starts inside another, not to the one that covers it.
TEST_F(PrivComTest, OverlappingGlobalOffsetsSerialize)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* la = IPS_GetParLoop(a);
    la->flags |= IPS_Has_Call_In_Loop;
    IPS_ParVarInfo* wide = variable(a, member(0, 8, 8), PRIVATE);
    IPS_ParVarInfo* inside = variable(a, member(4, 4, 4), PRIVATE);
    IPS_ParVarInfo* after = variable(a, member(8, 4, 4), PRIVATE);
    build(r);
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    // The length check comes before the overlap check and before the layout wherever these tests
    // use them, as it settles the length each global offset has.
    ASSERT_EQ(IPS_CheckPrivComLength(), 0);
    EXPECT_EQ(IPS_CheckPrivComOverlap(), 1);
    EXPECT_FALSE(la->flags & IPS_IsParallelizable);
    EXPECT_TRUE(la->flags & GPCsOverlap);
    EXPECT_TRUE(inside->PrivCom->flags & IPS_PrivComMember::OverlapFound);
    EXPECT_FALSE(wide->PrivCom->flags & IPS_PrivComMember::OverlapFound);
    EXPECT_FALSE(after->PrivCom->flags & IPS_PrivComMember::OverlapFound) << "starts where 4..8 ends";
}

/* The layout of the private copies: each private offset's copy holds one
 * element per processor, aligned to its global members' boundaries; the
 * copies are sized by par,proc_num, which also bounds a count decided at
 * run time. */
TEST_F(PrivComTest, CopiesAreLaidOutPerProcessor)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* la = IPS_GetParLoop(a);
    la->flags |= IPS_Has_Call_In_Loop;
    IPS_ParVarInfo* first = variable(a, member(0, 2, 2), PRIVATE);
    IPS_ParVarInfo* second = variable(a, member(2, 8, 8), PRIVATE);
    build(r);
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    ASSERT_EQ(IPS_CheckPrivComLength(), 0);
    // With 4 processors the first copy takes 2 * 4 = 8 bytes, the second starts at 8 and takes 8 *
    // 4 = 32, 40 in all. With 2 the first ends at 4 and the second moves up to its boundary at 8,
    // so the block is 8 + 16 = 24.
    const struct {
        int32_t proc_num, dynamic;
        int32_t offset2, block_length;
    } cases[] = {{4, 0, 8, 40}, {8, 0, 16, 80}, {2, 1, 8, 24}, {1, 0, 8, 16}};
    for (const auto& c : cases) {
        opt_par_proc_num = c.proc_num;
        opt_par_dynamic_proc_num = c.dynamic;
        // The layout is run again on the same records for each count, so it must compute offsets
        // and lengths anew and not add to those of the previous round.
        IPS_LayoutPrivateCommon();
        const IPS_PrivComOffset* e1 = first->PrivCom->offset_table;
        const IPS_PrivComOffset* e2 = second->PrivCom->offset_table;
        EXPECT_EQ(e1->priv_offset, 0) << c.proc_num;
        EXPECT_EQ(e1->priv_length, 2 * c.proc_num) << c.proc_num;
        EXPECT_EQ(e2->priv_offset, c.offset2) << c.proc_num;
        EXPECT_EQ(e2->priv_length, 8 * c.proc_num) << c.proc_num;
        EXPECT_EQ(only_block()->priv_length, c.block_length) << c.proc_num;
    }
    opt_par_dynamic_proc_num = 0;
}

/* A copy that ends past a boundary of the next one's members: the next
 * copy starts at the boundary after it (one byte past it at 1 and 5
 * processors, a byte short of it at 3), never inside the copy before. */
TEST_F(PrivComTest, CopiesStartAtTheBoundaryAfterTheCopyBefore)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* la = IPS_GetParLoop(a);
    la->flags |= IPS_Has_Call_In_Loop;
    IPS_ParVarInfo* first = variable(a, member(0, 1, 1), PRIVATE);
    IPS_ParVarInfo* second = variable(a, member(4, 4, 4), PRIVATE);
    build(r);
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    ASSERT_EQ(IPS_CheckPrivComLength(), 0);
    // The first copy is one byte per processor, the second four on a boundary of 4. With 3
    // processors the first ends at 3, the second starts at 4 and the block ends at 4 + 12 = 16;
    // with 5 the end at 5 moves the start to 8, and the block ends at 8 + 20 = 28.
    const struct {
        int32_t proc_num, offset2, block_length;
    } cases[] = {{1, 4, 8}, {3, 4, 16}, {4, 4, 20}, {5, 8, 28}};
    for (const auto& c : cases) {
        opt_par_proc_num = c.proc_num;
        IPS_LayoutPrivateCommon();
        const IPS_PrivComOffset* e1 = first->PrivCom->offset_table;
        const IPS_PrivComOffset* e2 = second->PrivCom->offset_table;
        EXPECT_EQ(e1->priv_offset, 0) << c.proc_num;
        EXPECT_EQ(e1->priv_length, c.proc_num) << c.proc_num;
        EXPECT_EQ(e2->priv_offset, c.offset2) << c.proc_num;
        EXPECT_EQ(only_block()->priv_length, c.block_length) << c.proc_num;
    }
}

/* The copies themselves: the block's "_P_" copy as long as the layout, each
 * private member an array with the processor dimension first (its own
 * dimensions after it), placed at its private offset. */
TEST_F(PrivComTest, CopiesAreDeclaredWithAProcessorDimension)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* la = IPS_GetParLoop(a);
    la->flags |= IPS_Has_Call_In_Loop;
    DictSymbol* scalar = member(0, 2, 2);
    DictSymbol* vector = member(4, 40, 4);
    vector->TypeInfo |= TI_IS_ARRAY;
    auto* shape = static_cast<ArrayDict*>(AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(ArrayDict)));
    // Ten elements fill the member's 40 bytes, 4 bytes each.
    shape->NumOfDims = 1;
    shape->TotalNumOfElems = 10;
    shape->Dims[0] = ArrayDimension{0, 4, 9, 0, 10};
    vector->Array = shape;
    DictSymbol* shared = member(44, 4, 4);
    // The members are chained by hand here because the copies are made from the block's symbol,
    // not from a loop's variables.
    scalar->Next = vector;
    vector->Next = shared;
    block.MemberList = scalar;
    variable(a, scalar, PRIVATE);
    variable(a, vector, PRIVATE);
    variable(a, shared, SHARED);
    build(r);
    decide(la, la);
    IPS_MarkPrivateCommon(la);
    ASSERT_EQ(IPS_CheckPrivComLength(), 0);
    opt_ips_ppc = 0;
    opt_par_proc_num = 8;
    IPS_LayoutPrivateCommon();
    DictSymbol* copy = IPS_MakePrivComSymbolsOf(&block);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->Ident->text, (size_t)copy->Ident->length), "_P_blk");
    // 2 bytes for 8 processors take 16, already a multiple of the vector's boundary 4, so the
    // vector's 40 * 8 = 320 bytes follow at once.
    EXPECT_EQ(copy->ByteOrBitSize, 16 + 320);
    EXPECT_EQ(Sym_Class(copy), CLASS_FORMAL_EXTERN);
    EXPECT_EQ(only_block()->symbol, copy);
    // The copy's members come in the reverse order of the block's list, the vector before the
    // scalar. The multiplier is the size of one processor's part: 40 bytes for the vector, 2 for
    // the scalar. The element count is the member's own times 8, so 80 and 8.
    const struct {
        const char* name;
        int32_t location, size, dims, elements, multiplier, extent2;
    } cases[] = {{"_P_m2", 16, 320, 2, 80, 40, 10}, {"_P_m1", 0, 16, 1, 8, 2, 0}};
    const DictSymbol* m = copy->MemberList;
    for (const auto& c : cases) {
        ASSERT_NE(m, nullptr) << c.name;
        // The text is read with its stored length, so the comparison does not depend on a
        // terminating zero.
        EXPECT_EQ(std::string(m->Ident->text, (size_t)m->Ident->length), c.name);
        EXPECT_EQ(m->Location, c.location) << c.name;
        EXPECT_EQ(m->ByteOrBitSize, c.size) << c.name;
        EXPECT_EQ(m->Parent, copy);
        EXPECT_EQ(m->StructNestLevel, 1);
        ASSERT_NE(m->Array, nullptr);
        EXPECT_EQ(m->Array->NumOfDims, c.dims) << c.name;
        EXPECT_EQ(m->Array->TotalNumOfElems, c.elements) << c.name;
        const ArrayDimension& p = m->Array->Dims[0];
        EXPECT_EQ(p.Multiplier, c.multiplier) << c.name;
        EXPECT_EQ(p.LowerBound, 0);
        EXPECT_EQ(p.UpperBound, 7);
        EXPECT_EQ(p.ExtentSize, 8);
        // The scalar's copy has the processor dimension alone, so a second dimension is looked at
        // only for the vector.
        if (c.dims == 2) {
            EXPECT_EQ(m->Array->Dims[1].ExtentSize, c.extent2) << "the member's own dimension follows";
        }
        m = m->Next;
    }
    EXPECT_EQ(m, nullptr) << "the shared member gets no copy";
    opt_ips_ppc = 1;
}

// The layout needs a common boundary for members that share an offset, for which a least common
// multiple serves: 4 and 6 give 4 * 6 / 2 = 12. Zero is refused on either side.
TEST_F(PrivComTest, LcmAndGcd)
{
    const struct {
        int32_t a, b, lcm;
    } cases[] = {{1, 4, 4}, {4, 4, 4}, {4, 6, 12}, {8, 2, 8}, {3, 5, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(IPS_Lcm(c.a, c.b), c.lcm) << c.a << "," << c.b;
    EXPECT_EQ(IPS_Gcd(12, 8), 4);
    EXPECT_EXIT(IPS_Lcm(0, 4), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_Lcm(4, 0), ::testing::ExitedWithCode(11), "");
    // Gcd refuses equal arguments, while Lcm(4, 4) is expected to be 4; Lcm therefore has to
    // settle equal arguments without asking Gcd.
    EXPECT_EXIT(IPS_Gcd(4, 4), ::testing::ExitedWithCode(11), "");
}

} // namespace
