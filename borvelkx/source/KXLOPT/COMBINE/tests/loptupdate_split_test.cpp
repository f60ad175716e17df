/* Continuous loads split into post-increment steps on allocated LIL built by
 * hand: loads of R4 at 0, 4 and 8 and a later R4 = R4 + 12 become three
 * loads at offset 0 each followed by its step of 4; a sum that differs from
 * the step, a use of the base between, or a run that starts with a store
 * stays; a single load keeps its shape. */
#include <string>
#include <unordered_set>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"

// Builds runs of accesses through the base R4 in block A, calls the split on the first access and
// compares the block with a short text form. A run of loads at rising offsets followed by one
// matching step is taken apart into pairs of load and step. Runs that do not qualify must keep
// their text unchanged. The function also gets a set, whose size is checked once after a
// successful split.
int32_t splitContinuousLoads(ILNode* stmt, std::unordered_set<ILNode*>* done);

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5;

struct SplitLoads : AllocatedLilFixture {
    // Loads and stores share this builder: base R4, variable M, four bytes. The width equals the
    // spacing of the offsets 0, 4 and 8, which makes a run continuous.
    ILNode* access(int32_t kind, int32_t disp)
    {
        ILNode* m = typed(binary(kind, ref(false, R4), imm(disp)));
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        IL_SetOp(m, 3, typed(p));
        IL_SetParent(p, m);
        Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 4);
        return m;
    }
    ILNode* load(int32_t to, int32_t disp) { return binary(IL_LIL_ASSIGN, ref(true, to), access(IL_LOAD, disp)); }
    ILNode* store(int32_t from, int32_t disp) { return binary(IL_LIL_ASSIGN, access(IL_STORE, disp), ref(false, from)); }
    static ILNode* step(int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, R4), typed(binary(IL_INT_ADD, ref(false, R4), imm(k))));
    }
    /* "L0" a load at offset 0, "+4" a step, "S0" a store, "c" a copy */
    std::string shape()
    {
        std::string out;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_LIL_RETURN)
                break;
            if (!out.empty())
                out += ' ';
            ILNode* src = IL_Op(s, 2);
            // Stores are recognised first because their access is on the left; by the right side
            // alone, a plain register, they would come out as a copy.
            if (IL_Kind(IL_Op(s, 1)) == IL_STORE)
                out += "S" + std::to_string((int32_t)Lil_ImmediateValue(IL_Op(IL_Op(s, 1), 2)));
            else if (IL_Kind(src) == IL_LOAD)
                out += "L" + std::to_string((int32_t)Lil_ImmediateValue(IL_Op(src, 2)));
            else if (IL_Kind(src) == IL_INT_ADD)
                out += "+" + std::to_string((int32_t)Lil_ImmediateValue(IL_Op(src, 2)));
            else
                out += "c";
        }
        return out;
    }
    static ILNode* copy(int32_t to, int32_t from)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), typed(unary(IL_INT_COPY, ref(false, from))));
    }
};

TEST_F(SplitLoads, ARunOfLoadsBecomesLoadStepPairs)
{
    ILNode* first = load(R1, 0);
    // The first copy defines the base and the last one reads it after the step. The second load
    // finds offset 4 at 0 after one step of 4, the third finds offset 8 after two, and 4 + 4 + 4
    // gives the old step of 12.
    statements({copy(R4, R0), first, load(R2, 4), load(R3, 8), step(12), copy(R0, R4)});
    std::unordered_set<ILNode*> done;
    EXPECT_EQ(splitContinuousLoads(first, &done), 1);
    EXPECT_EQ(shape(), "c L0 +4 L0 +4 L0 +4 c");
    EXPECT_EQ(done.size(), 3u);
}

TEST_F(SplitLoads, RunsThatDoNotMatchStay)
{
    // after is the text of the untouched block, so a partial split would fail too. A run of three
    // needs a step of 12, not 16. The store at 20 overlaps none of the loaded bytes 0 to 11 and
    // still stops the split, because it uses the base.
    struct Case {
        const char* name;
        bool store_between, use_between, store_first;
        int32_t step;
        const char* after;
    } cases[] = {
        {"a step past more than the run", false, false, false, 16, "c L0 L4 L8 +16 c"},
        {"a store through the base between", true, false, false, 12, "c L0 S20 L4 L8 +12 c"},
        {"a use of the base between", false, true, false, 12, "c L0 c L4 L8 +12 c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        ILNode* first = load(R1, 0);
        // All three lists contain the same first node, but only the chosen one goes into the
        // block. As named variables they keep their arrays alive until statements() has read them.
        std::initializer_list<ILNode*> with_store = {copy(R4, R0), first, store(R0, 20), load(R2, 4), load(R3, 8), step(c.step),
                                                     copy(R0, R4)};
        std::initializer_list<ILNode*> with_use = {copy(R4, R0), first, copy(R0, R4), load(R2, 4), load(R3, 8), step(c.step),
                                                   copy(R0, R4)};
        std::initializer_list<ILNode*> plain = {copy(R4, R0), first, load(R2, 4), load(R3, 8), step(c.step), copy(R0, R4)};
        statements(c.store_between ? with_store : c.use_between ? with_use : plain);
        std::unordered_set<ILNode*> done;
        EXPECT_EQ(splitContinuousLoads(first, &done), 0);
        EXPECT_EQ(shape(), c.after);
    }
}

TEST_F(SplitLoads, ASingleLoadKeepsItsShape)
{
    ILNode* first = load(R1, 0);
    statements({copy(R4, R0), first, step(4), copy(R0, R4)});
    std::unordered_set<ILNode*> done;
    // The result is 1 although the text does not change: one load at 0 with a step of 4 already is
    // a pair.
    EXPECT_EQ(splitContinuousLoads(first, &done), 1);
    EXPECT_EQ(shape(), "c L0 +4 c");
}

TEST_F(SplitLoads, ARunThatStartsWithAStoreIsNeverSplit)
{
    ILNode* first = store(R0, 0);
    // The step of 8 matches two accesses of four bytes, so only the leading store stands in the
    // way.
    statements({copy(R4, R0), first, load(R2, 4), step(8), copy(R0, R4)});
    std::unordered_set<ILNode*> done;
    EXPECT_EQ(splitContinuousLoads(first, &done), 0);
    EXPECT_EQ(shape(), "c S0 L4 +8 c");
}

} // namespace
