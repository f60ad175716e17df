/* The node-sequence peephole and its node checks on allocated LIL built by
 * hand (register leaves are references of the registers' Objects, the
 * memory leaf a stack slot's): each case gives block A's statements before
 * the pass and the listing after it.  Whatever may change a value between
 * the two statements of a rule keeps the code; the checks answer the move
 * and deletion questions by themselves as well. */
#include <functional>
#include <string>
#include <vector>

#include "KXLOPT/COMBINE/check_node_move1.h"
#include "KXLOPT/COMBINE/get_something.h"
#include "KXLOPT/COMBINE/table_mgr.h"
#include "KXLOPT/COMMON/lopt_bblock.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/check_node_delete.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

struct Peephole : AllocatedLilFixture {
    /* a 4-byte stack slot at `slot` (its own Object) */
    static ILNode* slot(bool define, int32_t at)
    {
        TypePair t{};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
        ILNode* m = Make_Ref_Node_Of_Stack_Object(define ? 0 : 1, 0, at, t);
        lilSetNodeAttr(m, ATTR_SIGNED_INT_4);
        return m;
    }
    static ILNode* mem(int32_t kind, int32_t base, int32_t disp, int32_t at)
    {
        ILNode* m = typed(binary(kind, ref(false, base), imm(disp)));
        ILNode* place = slot(kind == IL_STORE, at);
        IL_SetOp(m, 3, place);
        IL_SetParent(place, m);
        Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 4);
        if (kind == IL_LOAD)
            Lil_SetField(m, LF_IsSignExtended, 1);
        return m;
    }
    static ILNode* load(int32_t reg, int32_t base, int32_t disp, int32_t at = 0)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), mem(IL_LOAD, base, disp, at));
    }
    static ILNode* store(int32_t base, int32_t disp, int32_t reg, int32_t at = 0)
    {
        return binary(IL_LIL_ASSIGN, mem(IL_STORE, base, disp, at), ref(false, reg));
    }
    static ILNode* copy(int32_t dst, int32_t src, uint32_t condition = 0)
    {
        ILNode* c = typed(unary(IL_INT_COPY, ref(false, src)));
        IL_SetWord(c, 3, condition);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    static ILNode* add(int32_t dst, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, dst), typed(binary(IL_INT_ADD, ref(false, a), ref(false, b))));
    }
    static ILNode* set_wsw() { return IL_NewNode(IL_SET_WSW); }
    /* reg := reg + k, k an immediate the frame layout still revises (its
     * expanded form may borrow R0) */
    static ILNode* add_revised(int32_t reg, int32_t k)
    {
        ILNode* i = imm(k);
        Lil_SetField(i, LF_NeedRevise, 2);
        return binary(IL_LIL_ASSIGN, ref(true, reg), typed(binary(IL_INT_ADD, ref(false, reg), i)));
    }

    static std::string reg(const ILNode* n) { return "r" + std::to_string(Lil_OptRegNo(n) - 1); }
    /* block A's statements: "r1=load 4,r4", "store 4,r4=r1", "r2=r1", "r3=r1+r2", "wsw" */
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        if (!block('A')->Stmt)
            return v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* st = IL_Op(h, 1);
            if (!st) {
                v.push_back("(empty)");
                continue;
            }
            if (IL_Kind(st) == IL_SET_WSW) {
                v.push_back("wsw");
                continue;
            }
            if (IL_Kind(st) != IL_LIL_ASSIGN)
                continue;
            const ILNode* d = IL_Op(st, 1);
            const ILNode* src = IL_Op(st, 2);
            auto place = [](const ILNode* m) {
                int32_t disp = 0;
                lilGetImmediateValue(IL_Op(m, 2), &disp);
                return std::to_string(disp) + "," + reg(IL_Op(m, 1));
            };
            if (IL_Kind(d) == IL_STORE) {
                v.push_back("store " + place(d) + "=" + reg(src));
                continue;
            }
            std::string t = reg(d) + "=";
            switch (IL_Kind(src)) {
            case IL_LOAD: t += "load " + place(src); break;
            case IL_INT_COPY: t += reg(IL_Op(src, 1)); break;
            case IL_INT_ADD:
                t += reg(IL_Op(src, 1)) + "+" +
                     (IL_Kind(IL_Op(src, 2)) == IL_IMMEDIATE ? "#" + std::to_string(Lil_ImmediateValue(IL_Op(src, 2)))
                                                              : reg(IL_Op(src, 2)));
                break;
            default: t += "?"; break;
            }
            v.push_back(t);
        }
        return v;
    }
    std::vector<std::string> run(std::initializer_list<ILNode*> stmts)
    {
        statements(stmts);
        opt_lopt_refine_node_sequence = 1;
        RefineNodeSequence();
        return listing();
    }
    using L = std::vector<std::string>;
};

/* Each case: the statements, then what is left of them (the return that
 * reads R0 closes every block and reads r0, so r0's last value is live). */
TEST_F(Peephole, EachRuleDeletesOrFoldsAndWhatMayChangeAValueKeepsTheCode)
{
    struct Case {
        const char* name;
        std::function<std::vector<ILNode*>()> code;
        L want;
    };
    const std::vector<Case> cases = {
        {"a copy into itself goes", [] { return std::vector<ILNode*>{copy(R1, R1), copy(R0, R1)}; }, {"r0=r1"}},
        {"a conditional copy into itself stays",
         [] { return std::vector<ILNode*>{copy(R1, R1, 3), copy(R0, R1)}; },
         {"r1=r1", "r0=r1"}},
        {"an add nobody reads goes", [] { return std::vector<ILNode*>{add(R3, R1, R2), copy(R0, R1)}; }, {"r0=r1"}},
        {"the store of the loaded value goes",
         [] { return std::vector<ILNode*>{load(R0, R4, 4), store(R4, 4, R0)}; },
         {"r0=load 4,r4"}},
        {"a store to the slot in between keeps it",
         [] { return std::vector<ILNode*>{load(R0, R4, 4), store(R4, 8, R1), store(R4, 4, R0)}; },
         {"r0=load 4,r4", "store 8,r4=r1", "store 4,r4=r0"}},
        {"a new base in between keeps it",
         [] { return std::vector<ILNode*>{load(R0, R4, 4), add(R4, R4, R1), store(R4, 4, R0)}; },
         {"r0=load 4,r4", "r4=r4+r1", "store 4,r4=r0"}},
        {"another offset keeps it",
         [] { return std::vector<ILNode*>{load(R0, R4, 4), store(R4, 8, R0, 4)}; },
         {"r0=load 4,r4", "store 8,r4=r0"}},
        {"a change of the floating-point mode in between keeps it",
         [] { return std::vector<ILNode*>{load(R0, R4, 4), set_wsw(), store(R4, 4, R0)}; },
         {"r0=load 4,r4", "wsw", "store 4,r4=r0"}},
        {"a copy back goes",
         [] { return std::vector<ILNode*>{copy(R3, R1), copy(R1, R3), add(R0, R1, R3)}; },
         {"r3=r1", "r0=r1+r3"}},
        {"a copy of the copy to a third register stays",
         [] { return std::vector<ILNode*>{copy(R3, R1), copy(R5, R3), add(R0, R5, R3)}; },
         {"r3=r1", "r5=r3", "r0=r5+r3"}},
        {"a copy back after its source changed stays",
         [] {
             return std::vector<ILNode*>{copy(R3, R1), add(R1, R1, R2), store(R4, 0, R1), copy(R1, R3), add(R0, R1, R3)};
         },
         {"r3=r1", "r1=r1+r2", "store 0,r4=r1", "r1=r3", "r0=r1+r3"}},
        {"a source changed in between and never read: the change goes, then the copy back",
         [] { return std::vector<ILNode*>{copy(R3, R1), add(R1, R1, R2), copy(R1, R3), add(R0, R1, R3)}; },
         {"r3=r1", "r0=r1+r3"}},
        {"a copy back into R0 goes",
         [] { return std::vector<ILNode*>{copy(R3, R0), add(R4, R4, R1), copy(R0, R3), add(R0, R0, R4)}; },
         {"r3=r0", "r4=r4+r1", "r0=r0+r4"}},
        {"a copy back into R0 stays in a block with an immediate still to be revised",
         [] { return std::vector<ILNode*>{copy(R3, R0), add_revised(R4, 8), copy(R0, R3), add(R0, R0, R4)}; },
         {"r3=r0", "r4=r4+#8", "r0=r3", "r0=r0+r4"}},
        {"a copy of a dead loaded value loads straight into the copy's register",
         [] { return std::vector<ILNode*>{load(R3, R4, 0), copy(R5, R3), add(R0, R5, R1)}; },
         {"r5=load 0,r4", "r0=r5+r1"}},
        {"a loaded value read later keeps its register",
         [] { return std::vector<ILNode*>{load(R3, R4, 0), copy(R5, R3), add(R0, R5, R3)}; },
         {"r3=load 0,r4", "r5=r3", "r0=r5+r3"}},
        {"a use of the copy's register in between keeps the load",
         [] { return std::vector<ILNode*>{load(R3, R4, 0), add(R1, R5, R1), copy(R5, R3), add(R0, R5, R1)}; },
         {"r3=load 0,r4", "r1=r5+r1", "r5=r3", "r0=r5+r1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        statements(c.code());
        opt_lopt_refine_node_sequence = 1;
        RefineNodeSequence();
        EXPECT_EQ(listing(), c.want);
    }
}

TEST_F(Peephole, AWindowOfOneStatementFindsNoPartner)
{
    opt_lopt_block_cut_size_for_peephole = 1;
    EXPECT_EQ(run({copy(R3, R1), copy(R1, R3), add(R0, R1, R3)}), (L{"r3=r1", "r1=r3", "r0=r1+r3"}));
}

TEST_F(Peephole, AStatementThePeepholeLeavesAloneStays)
{
    ILNode* self = copy(R1, R1);
    statements({self, copy(R0, R1)});
    ILNode* h = IL_GetStmtHead(self);
    IL_SetWord32(h, LIL_WORD_STMT_FLAGS, IL_Word32(h, LIL_WORD_STMT_FLAGS) | 1);
    RefineNodeSequence();
    EXPECT_EQ(listing(), (L{"r1=r1", "r0=r1"}));
}

/* The node-sequence mark of a block: the peephole clears it in a block it
 * changes and leaves it in one it does not; after the layout the second
 * entry clears it in a block that leaves by a branch and keeps the block's
 * statements as they are. */
TEST_F(Peephole, TheNodeSequenceMarkOfABlock)
{
    struct Case {
        const char* name;
        bool changes; /* the block holds a self-copy the peephole deletes */
        int32_t after_peephole;
    } cases[] = {{"a changed block", true, 0}, {"an unchanged block", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        statements(c.changes ? std::vector<ILNode*>{copy(R1, R1), copy(R0, R1)} : std::vector<ILNode*>{copy(R0, R1)});
        LoptBBlockRecord* r = Lopt_BBlockRecord(block('A'));
        ASSERT_NE(r, nullptr);
        r->NodeSequenceMark = 1;
        RefineNodeSequence();
        EXPECT_EQ(r->NodeSequenceMark, c.after_peephole);
    }
    /* A falls through to X: its mark stays; made to branch to X by a
     * second edge, it is cleared, the statements untouched */
    LoptBBlockRecord* r = Lopt_BBlockRecord(block('A'));
    r->NodeSequenceMark = 1;
    RefineNodeSequenceForBranch();
    EXPECT_EQ(r->NodeSequenceMark, 1);
    BBlock_Connect(block('A'), epi, EDGE_TAKEN);
    RefineNodeSequenceForBranch();
    EXPECT_EQ(r->NodeSequenceMark, 0);
    EXPECT_EQ(listing(), (L{"r0=r1"}));
}

/* The checks alone: the move check answers the two directions apart, the
 * deletion check refuses what the data flow does not see. */
TEST_F(Peephole, TheMoveCheckAnswersEachDirection)
{
    ILNode* f = copy(R3, R1);
    ILNode* m = add(R5, R3, R2); /* reads f's r3 */
    ILNode* s = copy(R4, R2);
    ILNode* a = copy(R5, R4);
    ILNode* p = binary(IL_LIL_ASSIGN, IL_NewNode(IL_REG), typed(unary(IL_INT_COPY, ref(false, R1))));
    Lil_SetField(IL_Op(p, 1), LF_RegNo, R4); /* a plain r4 */
    Lil_SetField(IL_Op(p, 1), LF_RegPart, 4);
    ILNode* b = copy(R3, R2);
    statements({f, m, s, a, p, b});
    auto head = [](ILNode* x) { return IL_GetStmtHead(x); };
    EXPECT_EQ(checkNodeMove(head(m), head(s), 1), 3) << "adjacent";
    EXPECT_EQ(checkNodeMove(head(f), head(s), 1), 1) << "f's r3 read in between: only s moves";
    EXPECT_EQ(nodeMoveFlags, (uint32_t)MOVE_F_DEF_MEETS_USE);
    EXPECT_EQ(checkNodeMove(head(s), head(f), 2), 1) << "the same, the later statement first";
    EXPECT_EQ(checkNodeMove(head(p), head(b), 1), 1) << "a plain destination: the first stays";
    EXPECT_EQ(checkNodeDelete(head(f), head(s)), -1) << "m defines nothing f or s name";
    EXPECT_EQ(checkNodeDelete(head(a), head(b)), 0) << "the plain r4 in between redefines a's operand";
    EXPECT_EQ(nodeDeleteFlags, (uint32_t)DELETE_F_USE);
    EXPECT_EQ(checkNodeDelete(head(p), head(b)), 0) << "a plain destination";
    EXPECT_EQ(nodeDeleteFlags, (uint32_t)(DELETE_F_DEF | DELETE_F_DEF_UNTRACKED));
    EXPECT_EXIT(checkNodeMove(head(IL_ListLast(block('A')->Stmt)), head(f), 1), ::testing::ExitedWithCode(11), "");
}

/* The index of the leaves outside the data flow answers every pair of a
 * block as the walk between them does: plain registers read and written
 * (one of them r0's number 0, which meets every register), a plain memory
 * place, a tracked place whose Object is unanalysed; and again once it is
 * forgotten after the Object's analysis changed. */
TEST_F(Peephole, ThePlainLeafIndexAnswersAsTheWalk)
{
    auto plain = [](int32_t reg, bool define, int32_t src) {
        ILNode* x = IL_NewNode(IL_REG);
        Lil_SetField(x, LF_RegNo, reg);
        Lil_SetField(x, LF_RegPart, 4);
        if (define)
            return binary(IL_LIL_ASSIGN, x, typed(unary(IL_INT_COPY, ref(false, src))));
        return binary(IL_LIL_ASSIGN, ref(true, src), typed(unary(IL_INT_COPY, x)));
    };
    ILNode* volatile_load = load(R5, R4, 8, 8);
    statements({copy(R3, R1), plain(R4, true, R1), add(R5, R3, R2), plain(R2, false, R3), load(R1, R4, 0),
                volatile_load, plain(0, false, R5), store(R4, 4, R3, 4), copy(R4, R2), plain(R3, true, R2),
                copy(R2, R3), add(R1, R4, R5)});
    std::vector<ILNode*> heads;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        heads.push_back(h);
    Object* o = RP(IL_Op(IL_Op(volatile_load, 2), 3))->Object;
    PlainLeafIndex index;
    for (int32_t level : {FULL_DEPENDENCE, UNOPTIMIZABLE}) {
        o->AnalysisLevel = level;
        index.forget();
        for (size_t i = 0; i < heads.size(); ++i)
            for (size_t j = i + 1; j < heads.size(); ++j) {
                plainLeafIndex = nullptr;
                const int32_t walked = checkNodeMove(heads[i], heads[j], 1);
                const uint32_t walked_flags = nodeMoveFlags;
                plainLeafIndex = &index;
                EXPECT_EQ(checkNodeMove(heads[i], heads[j], 1), walked) << i << " to " << j << ", level " << level;
                EXPECT_EQ(nodeMoveFlags, walked_flags) << i << " to " << j << ", level " << level;
            }
    }
    plainLeafIndex = nullptr;
    o->AnalysisLevel = FULL_DEPENDENCE;
}

/* A statement a rule deletes no longer stands between two others: the
 * plain leaf of number 0 (it meets every register) that the dead
 * r2 := plain reads keeps the copy of the second load from folding only
 * while it is there.  The first question (the copy of the first load, kept
 * by another such read after it) was asked before the deletion. */
TEST_F(Peephole, ADeletedStatementLeavesThePlainLeavesOfTheBlock)
{
    auto plain_read = [](int32_t dst) {
        ILNode* x = IL_NewNode(IL_REG);
        Lil_SetField(x, LF_RegNo, 0);
        Lil_SetField(x, LF_RegPart, 4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), typed(unary(IL_INT_COPY, x)));
    };
    L got = run({load(R1, R4, 0), plain_read(R5), copy(R3, R1), load(R1, R4, 4), plain_read(R2), copy(R2, R1),
                 add(R5, R5, R3), add(R0, R2, R5)});
    ASSERT_EQ(got.size(), 6u);
    got.erase(got.begin() + 1); /* the read of the plain leaf, which names no register of the listing */
    EXPECT_EQ(got, (L{"r1=load 0,r4", "r3=r1", "r2=load 4,r4", "r5=r5+r3", "r0=r2+r5"}));
}

TEST_F(Peephole, AnArrayReferenceTakesTheArrayMethodWhichAssumesEveryDependence)
{
    ILNode* f = load(R3, R4, 0);
    ILNode* s = store(R4, 0, R3);
    ILNode* f2 = load(R3, R4, 0);
    ILNode* between = add(R5, R1, R2);
    ILNode* s2 = store(R4, 0, R3);
    ILNode* f3 = load(R3, R4, 0);
    ILNode* s3 = store(R4, 8, R3, 8);
    statements({f, s, f2, between, s2, f3, s3});
    DictSymbol* array = symbol('Y');
    array->TypeInfo |= TI_IS_ARRAY;
    for (ILNode* x : {f, f2, f3})
        RP(IL_Op(IL_Op(x, 2), 3))->LilSymbol = reinterpret_cast<uintptr_t>(array);
    /* adjacent statements may still go together */
    EXPECT_EQ(checkNodeDelete(IL_GetStmtHead(f), IL_GetStmtHead(s)), -1);
    EXPECT_NE(nodeDeleteFlags & DELETE_ARRAY, 0u);
    /* an unanalysed (volatile) place is never deleted across, adjacent or not,
     * by either method */
    Object* o = RP(IL_Op(IL_Op(f, 2), 3))->Object;
    o->AnalysisLevel = UNOPTIMIZABLE;
    EXPECT_EQ(checkNodeDelete(IL_GetStmtHead(f), IL_GetStmtHead(s)), 0);
    o->AnalysisLevel = FULL_DEPENDENCE;
    Object* v = RP(IL_Op(IL_Op(s3, 1), 3))->Object;
    v->AnalysisLevel = UNOPTIMIZABLE;
    EXPECT_EQ(checkNodeDelete(IL_GetStmtHead(f3), IL_GetStmtHead(s3)), 0) << "the array method";
    EXPECT_NE(nodeDeleteFlags & DELETE_ARRAY, 0u);
    v->AnalysisLevel = FULL_DEPENDENCE;
    /* without array information an unrelated register in between may depend */
    EXPECT_EQ(checkNodeDelete(IL_GetStmtHead(f2), IL_GetStmtHead(s2)), 0);
    EXPECT_EQ(checkNodeMove(IL_GetStmtHead(f2), IL_GetStmtHead(s2), 1), 0);
}

TEST_F(Peephole, TheKindTablesKeepTheirStatementsNewestFirst)
{
    ILNode* s1 = copy(R3, R1);
    ILNode* s2 = copy(R4, R1);
    ILNode* s3 = copy(R5, R1);
    statements({s1, s2, s3});
    CreateMemSection(&kindTableSection, "&Section");
    resetKindTables();
    const int32_t t = kindTableOf("INT_COPY");
    auto order = [&] {
        std::vector<ILNode*> v;
        for (KindTableUnit* u = kindTableFirst[t]; u; u = u->next)
            v.push_back(IL_Op(u->item, 1));
        return v;
    };
    for (ILNode* s : {s3, s1, s2})
        insertIntoKindTable(IL_GetStmtHead(s), "INT_COPY", compareStmtOrderForTable);
    EXPECT_EQ(order(), (std::vector<ILNode*>{s3, s2, s1}));
    EXPECT_EQ(IL_Op(kindTableLast[t]->item, 1), s1);
    removeFromKindTable(kindTableFirst[t]->next, "INT_COPY");
    EXPECT_EQ(order(), (std::vector<ILNode*>{s3, s1}));
    removeFromKindTable(kindTableFirst[t], "INT_COPY");
    removeFromKindTable(kindTableFirst[t], "INT_COPY");
    EXPECT_EQ(kindTableFirst[t], nullptr);
    EXPECT_EQ(kindTableLast[t], nullptr);
    clearKindTables(2, "INT_COPY", "LOAD");
    EXPECT_EQ(kindTableNumber("INT_MPY"), -1);
    EXPECT_EXIT(insertIntoKindTable(IL_GetStmtHead(s1), "INT_MPY", compareStmtOrderForTable),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(clearKindTables(1, "INT_MPY"), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(removeFromKindTable(nullptr, "INT_COPY"), ::testing::ExitedWithCode(11), "");
    DeleteMemSection(kindTableSection);
    kindTableSection = nullptr;
}

} // namespace
