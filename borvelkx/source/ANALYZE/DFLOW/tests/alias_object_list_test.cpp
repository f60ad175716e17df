/* Level 2's Object lists on Objects made by hand: their order by number
 * (or by address, or newest first), the set operations, sharing by
 * reference count, their print form, and the misuses that end the
 * compile.  (The texts are written in Shift-JIS.) */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_object_list.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

using namespace level2;

// Fixture that gives each test fresh list storage and owns the Objects. The lists hold plain
// pointers, and the unique_ptr in store keeps an Object's address fixed while the vector grows.
// TearDown runs before store is destroyed, so the lists end while their Objects still exist.
struct ObjectLists : ::testing::Test {
    std::vector<std::unique_ptr<Object>> store;
    void SetUp() override { begin_Object_Lists(); }
    void TearDown() override
    {
        end_Object_Lists();
        // The order options are globals shared by the tests of one process, so they are put back
        // even when a test stops early.
        opt_dflow_object_list_order_is_object_number = 1;
        opt_dflow_alias_chain_order_is_random = 0;
    }
    Object* make(int32_t number)
    {
        store.push_back(std::make_unique<Object>());
        store.back()->ObjectNo = number;
        return store.back().get();
    }
    // Adds in the order given; the position in the list is decided by the options in force at each
    // add.
    ObjectList* of(const std::vector<Object*>& objects)
    {
        ObjectList* l = new_Object_List();
        for (Object* o : objects)
            add_Object_To_List(l, o);
        return l;
    }
    // A null list and an empty one both give an empty vector, so a comparison of numbers cannot
    // tell them apart.
    static std::vector<int32_t> numbers(const ObjectList* l)
    {
        std::vector<int32_t> n;
        for (const ObjectListNode* x = l ? l->first : nullptr; x; x = x->next)
            n.push_back(x->object->ObjectNo);
        return n;
    }
};

using V = std::vector<int32_t>;

TEST_F(ObjectLists, OrderAndSetOperations)
{
    Object* o[6];
    for (int32_t i = 0; i < 6; ++i)
        o[i] = make(i);
    ObjectList* a = of({o[2], o[4], o[1]});
    EXPECT_EQ(numbers(a), (V{4, 2, 1}));
    EXPECT_EQ(a->length, 3);
    // The result tells whether the list grew: 0 for an Object already in it, 1 for one added.
    EXPECT_EQ(add_Object_To_List(a, o[2]), 0);
    EXPECT_EQ(add_Object_To_List(a, o[0]), 1);
    EXPECT_EQ(numbers(a), (V{4, 2, 1, 0}));
    EXPECT_TRUE(is_In_List(a, o[0]));
    EXPECT_FALSE(is_In_List(a, o[3]));
    EXPECT_FALSE(is_In_List(nullptr, o[0]));
    ObjectList* b = of({o[3], o[2], o[5]});
    EXPECT_FALSE(is_Disjoint_List(a, b));
    EXPECT_TRUE(is_Disjoint_List(a, of({o[5], o[3]})));
    EXPECT_TRUE(is_Disjoint_List(a, nullptr));
    EXPECT_EQ(numbers(intersect_List(a, b)), (V{2}));
    EXPECT_EQ(numbers(intersect_List(a, nullptr)), V{});
    EXPECT_EQ(numbers(diff_List(a, b)), (V{4, 1, 0}));
    EXPECT_EQ(numbers(diff_List(a, nullptr)), (V{4, 2, 1, 0}));
    // The union with null is a list apart from b: u grows to six Objects below, yet sub_List(a, b)
    // still takes only 2 out of a.
    ObjectList* u = union_List(nullptr, b);
    EXPECT_EQ(numbers(u), (V{5, 3, 2}));
    EXPECT_EQ(union_List(u, nullptr), u);
    EXPECT_EQ(numbers(union_List(u, a)), (V{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(u->length, 6);
    // The items start with the lowest number, although the list itself starts with 5.
    std::vector<Object*> items = Object_List_Items(u);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items.front(), o[0]);
    /* a − an empty list keeps it; a − none empties it */
    sub_List(a, of({}));
    EXPECT_EQ(a->length, 4);
    sub_List(a, b);
    EXPECT_EQ(numbers(a), (V{4, 1, 0}));
    EXPECT_EQ(a->length, 3);
    // Null means the opposite in diff_List, which keeps all of a.
    sub_List(a, nullptr);
    EXPECT_EQ(numbers(a), V{});
    EXPECT_EQ(a->length, 0);
}

TEST_F(ObjectLists, OtherOrders)
{
    Object* o[3];
    for (int32_t i = 0; i < 3; ++i)
        o[i] = make(i);
    // This option wins over order by number, which is still on here: adding 0, 2, 1 gives 1, 2, 0.
    opt_dflow_alias_chain_order_is_random = 1;
    ObjectList* r = of({o[0], o[2], o[1]});
    EXPECT_EQ(numbers(r), (V{1, 2, 0}));
    EXPECT_EQ(add_Object_To_List(r, o[0]), 0); /* found out of order too */
    EXPECT_TRUE(is_In_List(r, o[0]));
    // Must be off again, or the newest would still come first and the addresses would not count.
    opt_dflow_alias_chain_order_is_random = 0;
    opt_dflow_object_list_order_is_object_number = 0;
    ObjectList* by_address = of({o[0], o[1], o[2]});
    // Heap addresses are not known beforehand, so only neighbours are compared, as integers
    // because ordering pointers to separate objects is unspecified.
    for (const ObjectListNode* n = by_address->first; n && n->next; n = n->next)
        EXPECT_GT((uintptr_t)n->object, (uintptr_t)n->next->object);
}

/* Shared lists: each sharer adds one; the last release recycles the list's
 * records, which the next lists take first. */
TEST_F(ObjectLists, SharingPrintingAndRecycling)
{
    std::string out;
    print_Object_List(out, nullptr);
    ObjectList* empty = new_Object_List();
    print_Object_List(out, empty);
    EXPECT_EQ(out, "{ }\n{  } (R1:L0)\n");
    Object* x = make(7);
    Object* y = make(9);
    x->Kind = y->Kind = OBJ_SCALAR;
    ObjectList* l = of({x, y});
    // A second sharer is imitated by hand, so the first release only lowers the count from 2 to 1
    // and leaves both nodes.
    ++l->refs;
    release_List(l);
    EXPECT_EQ(l->refs, 1);
    EXPECT_EQ(l->length, 2);
    // Taken before the last release, after which the nodes may no longer be reached through l. It
    // is the node of 7, since 9 stands first.
    ObjectListNode* second = l->first->next;
    release_List(l);
    release_List(nullptr);
    /* the last node freed and the header are the next ones taken */
    ObjectList* again = new_Object_List();
    EXPECT_EQ(again, l);
    EXPECT_EQ(again->length, 0);
    add_Object_To_List(again, make(20));
    EXPECT_EQ(again->first, second);
}

TEST_F(ObjectLists, MisusesEndTheCompile)
{
    Object* x = make(1);
    ObjectList* l = of({x});
    // Each death statement runs in a child process, so l stays usable for the next one.
    EXPECT_DEATH(add_Object_To_List(nullptr, x), "\x88\xf8\x90\x94\x82\xaaNULL");
    EXPECT_DEATH(add_Object_To_List(l, nullptr), "\x88\xf8\x90\x94\x82\xaaNULL");
    EXPECT_DEATH(sub_List(nullptr, l), "\x88\xf8\x90\x94\x82\xaaNULL");
    EXPECT_DEATH(union_List(nullptr, nullptr), "\x88\xf8\x90\x94\x82\xaa\x93\xf1\x82\xc2\x82\xc6\x82\xe0NULL");
    ObjectList* broken = of({x});
    broken->first = nullptr;
    // The pattern is a regular expression: the byte 0x5B inside a two-byte character reads as an
    // opening bracket and needs the backslash.
    EXPECT_DEATH(release_List(broken), "length>0\x82\xc8\x82\xcc\x82\xc9\x83m\x81\\[\x83h\x82\xaa\x82\xc8\x82\xa2");
    std::string out;
    ObjectList* short_count = of({x});
    // One node against a length of 2: printing checks the count against the nodes it walks.
    short_count->length = 2;
    EXPECT_DEATH(print_Object_List(out, short_count), "\x83\x8a\x83X\x83g\x82\xcc\x83m\x81\\[\x83h\x90\x94");
    ObjectList* hole = of({x});
    hole->first->object = nullptr;
    EXPECT_DEATH(print_Object_List(out, hole), "NULL pointer");
}

} // namespace
