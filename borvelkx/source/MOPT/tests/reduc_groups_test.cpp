/* The array groups of the reduction on a hand-built loop of one block: which
 * access heads a group, which accesses share its pointer, the subsets of
 * their own, the register needs, an access after the index's update, and the
 * paired-access exchange. */
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_groups.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/REDUC/reduction.h"
#include "MOPT/tests/tree_builders.h"

namespace {

struct Access {
    int32_t displacement; /* bytes */
    bool store;
    bool after_update;  /* in a statement after the index's update */
    bool same_statement; /* in the statement of the access before it */
};

struct GroupCase {
    const char* title;
    int32_t code; /* the element type */
    std::vector<Access> accesses; /* in the order of the use list (newest first) */
    int32_t step;
    bool offset_is_positive;
    bool exchange;
    const char* bases; /* "displacement:need[member displacements]" per base */
    bool given_up;
};

const GroupCase kCases[] = {
    /* one pointer; the use listed first heads it, the other at +4 */
    {"neighbours", ATTR_SIGNED_INT_4, {{4, false, false, false}, {0, false, false, true}}, 1, false, false,
     "4:1[0]", false},
    {"neighbours, lowest first", ATTR_SIGNED_INT_4, {{4, false, false, false}, {0, false, false, true}}, 1, true,
     false, "0:1[4]", false},
    /* a char access reaches 15 bytes: c[i + 40] hosts a pointer of its own */
    {"far chars", ATTR_SIGNED_INT_1, {{40, false, false, false}, {0, false, false, false}}, 1, true, false,
     "40:1[] 0:1[]", false},
    /* an access after the update heads nothing: the index stays */
    {"load after the update", ATTR_SIGNED_INT_4, {{0, false, true, false}}, 1, false, false, "", true},
    /* an integer store there is reduced alone; the load keeps its index */
    {"store after the update", ATTR_SIGNED_INT_4, {{0, true, true, false}, {8, false, false, false}}, 1, false,
     false, "0:1[]", true},
    /* the second word of a pair hands its pointer to the first, four bytes
     * lower in its statement */
    {"paired words", ATTR_SIGNED_INT_4, {{4, false, false, false}, {0, false, false, true}}, 2, false, true,
     "0:1[4]", false},
    /* the exchange needs an even step */
    {"paired words, odd step", ATTR_SIGNED_INT_4, {{4, false, false, false}, {0, false, false, true}}, 1, false,
     true, "4:1[0]", false},
};

bool pair_of(const BasePoint* access, int32_t* first, int32_t* second)
{
    *first = 8;
    *second = (int32_t)access->A.Value == 4 ? 4 : 0;
    return true;
}

struct GroupsTest : CflowFixture, MoptTreeBuilders {
    int32_t saved_offset = 0, saved_exchange = 0;
    void SetUp() override
    {
        CflowFixture::SetUp();
        saved_offset = opt_mopt_offset_is_positive;
        saved_exchange = opt_mopt_exchange_base_for_load_store_twice;
    }
    void TearDown() override
    {
        ReducSetPairLookup(nullptr);
        opt_mopt_offset_is_positive = saved_offset;
        opt_mopt_exchange_base_for_load_store_twice = saved_exchange;
        CflowFixture::TearDown();
    }
    static ILNode* assign(ILNode* to, ILNode* value)
    {
        ILNode* s = IL_NewNode(IL_ASSIGN);
        IL_SetOp(s, 1, to);
        IL_SetParent(to, s);
        IL_SetOp(s, 2, value);
        IL_SetParent(value, s);
        return s;
    }
    static ILNode* temp(int number)
    {
        ILNode* n = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        IL_SetWord32(n, IL_WORD_TEMP, number);
        return n;
    }
    static ILNode* element(int32_t code, int32_t displacement)
    {
        ILNode* x = typed(IL_SCALE_INDEX, code);
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetOp(x, 1, base);
        IL_SetParent(base, x);
        ILNode* index = temp(1);
        IL_SetOp(x, 2, index);
        IL_SetParent(index, x);
        IL_SetWord32(x, 3, code == ATTR_SIGNED_INT_4 ? 4 : 1);
        IL_SetWord32(x, IL_WORD_BYTE, displacement);
        return x;
    }
};

std::string describe(const BasePoint* list)
{
    std::string s;
    for (const BasePoint* b = list; b; b = b->Next) {
        s += (s.empty() ? "" : " ") + std::to_string((int64_t)b->A.Value) + ":" +
             std::to_string(ReducRegisterNeed(b)) + "[";
        for (const BasePoint* m = b->Members; m; m = m->Members)
            s += (m == b->Members ? "" : ",") + std::to_string((int64_t)m->A.Value);
        s += "]";
    }
    return s;
}

} // namespace

TEST_F(GroupsTest, HeadsSubsetsAndNeeds)
{
    for (const GroupCase& c : kCases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        opt_mopt_offset_is_positive = c.offset_is_positive;
        opt_mopt_exchange_base_for_load_store_twice = c.exchange;
        ReducSetPairLookup(c.exchange ? pair_of : nullptr);
        graph("A>B B>B B>X");
        BBlock* body = block('B');
        /* the accesses before the update, the update, the accesses after it */
        std::vector<ILNode*> nodes(c.accesses.size());
        ILNode* update = nullptr;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1) {
                update = assign(temp(1), op(IL_ADD, temp(1), k(c.step)));
                BBlock_InsertStmt(nullptr, update, body, 0);
                continue;
            }
            ILNode* open = nullptr;
            for (size_t i = c.accesses.size(); i-- > 0;) {
                const Access& a = c.accesses[i];
                if (a.after_update != (pass == 2))
                    continue;
                ILNode* x = element(c.code, a.displacement);
                nodes[i] = x;
                if (a.store) {
                    BBlock_InsertStmt(nullptr, assign(x, temp(98)), body, 0);
                    open = nullptr;
                } else if (open && c.accesses[i + 1].same_statement) {
                    /* t99 = x + y: the earlier load of the statement first */
                    ILNode* first = IL_Op(open, 2);
                    IL_DetachNode(first);
                    ILNode* sum = op(IL_ADD, x, first);
                    IL_SetOp(open, 2, sum);
                    IL_SetParent(sum, open);
                } else {
                    open = assign(temp(99), x);
                    BBlock_InsertStmt(nullptr, open, body, 0);
                }
            }
        }
        analyse();
        Loop* loop = current_scope->RootLoop->FirstChildLoop;
        ASSERT_NE(loop, nullptr);
        ReducCurrentLoop = loop;
        for (int32_t kind = 0; kind < MEM_KIND_COUNT; ++kind)
            CreateReducMemory(kind);
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        InductionVar iv{};
        BasePoint* u = ReducNewBasePoint(BP_UPDATE);
        u->Expression = update;
        u->Block = body;
        u->C = ReducTerm{1, 0, (intptr_t)c.step};
        iv.Updates = u;
        for (size_t i = c.accesses.size(); i-- > 0;) {
            BasePoint* b = ReducNewBasePoint(BP_ARRAY);
            b->Expression = nodes[i];
            b->Block = body;
            b->A = ReducTerm{1, 0, (intptr_t)c.accesses[i].displacement};
            b->B = ReducTerm{1, 0, (intptr_t)(c.code == ATTR_SIGNED_INT_4 ? 4 : 1)};
            b->C = ReducTerm{0, 1, reinterpret_cast<intptr_t>(base)};
            if (c.accesses[i].store)
                b->Flags |= 0x20;
            b->Next = iv.Uses;
            iv.Uses = b;
        }
        const BasePoint* bases = ReducFormBases(&iv, 0);
        EXPECT_EQ(describe(bases), c.bases);
        EXPECT_EQ(iv.GivenUp != 0, c.given_up);
        if (c.exchange && c.step % 2 == 0) {
            /* the new head (0) and the old (4), one statement */
            ASSERT_TRUE(bases && bases->Members);
            EXPECT_EQ(bases->Flags & 0x1C0u, 0x140u);
            EXPECT_EQ(bases->Members->Flags & 0x1C0u, 0x180u);
        }
        for (int32_t kind = 0; kind < MEM_KIND_COUNT; ++kind)
            DeleteReducMemory(kind);
        ReducCurrentLoop = nullptr;
    }
}

/* An element-address base of a loop whose record keeps its addresses indexed
 * is folded back (permit_to_suspend_reduction_for_array, on by default): a
 * byte index of the base, of its members and of its records of equal terms
 * takes the sum of base and index as its base and leaves the loop's indexed
 * addresses; a scaled one keeps its form.  Another kind of base, the record
 * without the mark and the option off leave it to the reduction. */
TEST_F(GroupsTest, ASuspendedArrayBaseIsFoldedBack)
{
    ExtendedLoopHopt record{};
    Loop loop{};
    loop.ExtendedLoopHopt = &record;
    BasePoint array{}, linear{};
    array.Kind = BP_ARRAY;
    linear.Kind = BP_LINEAR;
    const int32_t saved = opt_mopt_permit_to_suspend_reduction_for_array;
    const struct {
        const char* what;
        const BasePoint* base;
        int32_t mark, option;
        bool suspended;
    } cases[] = {
        {"marked, option on", &array, 1, 1, true},
        {"marked, option off", &array, 1, 0, false},
        {"not marked", &array, 0, 1, false},
        {"not an element address", &linear, 1, 1, false},
    };
    for (const auto& c : cases) {
        record.ArrayReductionSuspended = c.mark;
        opt_mopt_permit_to_suspend_reduction_for_array = c.option;
        EXPECT_EQ(ReducArrayReductionSuspended(c.base, &loop), c.suspended) << c.what;
    }
    opt_mopt_permit_to_suspend_reduction_for_array = saved;
    EXPECT_FALSE(ReducArrayReductionSuspended(&array, nullptr));

    /* the base (a byte index), its member (a scaled one) and an equal record */
    auto byte_element = [](int32_t displacement) {
        ILNode* x = element(ATTR_SIGNED_INT_1, displacement);
        ILNode* y = typed(IL_BYTE_INDEX, ATTR_SIGNED_INT_1);
        IL_SwapNodes(x, y);
        IL_SetOp(y, 1, IL_Op(x, 1));
        IL_SetParent(IL_Op(x, 1), y);
        IL_SetOp(y, 2, IL_Op(x, 2));
        IL_SetParent(IL_Op(x, 2), y);
        IL_SetWord32(y, IL_WORD_BYTE, displacement);
        return y;
    };
    BasePoint head{}, member{}, same{};
    head.Kind = member.Kind = same.Kind = BP_ARRAY;
    head.Expression = byte_element(0);
    same.Expression = byte_element(8);
    member.Expression = element(ATTR_SIGNED_INT_4, 4);
    head.Members = &member;
    head.SameValue = &same;
    ReducListCell cells[3] = {};
    ReducListCell* const saved_list = IndexedAddressList;
    IndexedAddressList = nullptr;
    int k = 0;
    for (BasePoint* b : {&head, &member, &same}) {
        cells[k].Item = b->Expression;
        cells[k].Next = IndexedAddressList;
        IndexedAddressList = &cells[k++];
    }
    ReducFoldBackArrayBase(&head);
    for (const BasePoint* b : {&head, &same}) {
        const ILNode* x = b->Expression;
        ASSERT_EQ(IL_Kind(x), IL_BYTE_INDEX);
        EXPECT_EQ(IL_Op(x, 2), nullptr);
        ASSERT_EQ(IL_Kind(IL_Op(x, 1)), IL_ADD);
        EXPECT_EQ(IL_Kind(IL_Op(IL_Op(x, 1), 1)), IL_ARRAY_BASE);
        EXPECT_EQ(IL_Kind(IL_Op(IL_Op(x, 1), 2)), IL_TEMP);
        EXPECT_EQ(NodeAttrCode(IL_Op(x, 1)), ATTR_POINTER);
    }
    EXPECT_EQ(IL_Kind(member.Expression), IL_SCALE_INDEX);
    EXPECT_EQ(IL_Kind(IL_Op(member.Expression, 2)), IL_TEMP);
    int n = 0;
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        ++n;
    EXPECT_EQ(n, 1) << "the scaled access stays an indexed address";
    IndexedAddressList = saved_list;
}
