/* Memory references of the load/store deletion on allocated LIL built by
 * hand: which statements are entered, when two accesses name one location,
 * the index register loaded with one constant before each access (matched
 * only under lopt,delete_load_store_with_index_reg), the range checks that
 * pass over the statements the pass has dealt with, and the replacement copy
 * of a narrow access (an extension only when the register is wider). */
#include <map>
#include <string>
#include <vector>

#include "KXLOPT/PEEPHOLE/loptloadstore_keys.h"
#include "KXLOPT/PEEPHOLE/tests/memory_place_lil.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

struct LoadStoreKeys : MemoryPlaceLilFixture {
    void TearDown() override
    {
        opt_lopt_delete_load_store_with_index_reg = 0;
        LoptLoadStoreHandledNodes = nullptr;
        LoptLoadStoreCreatedStmts = nullptr;
        MemoryPlaceLilFixture::TearDown();
    }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        ILNode* op = binary(IL_INT_ADD, ref(false, a), ref(false, b));
        lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, reg), op);
    }
    static ILNode* mem(ILNode* s)
    {
        return IL_Kind(IL_Op(s, 2)) == IL_LOAD || IL_Kind(IL_Op(s, 2)) == IL_LOAD_CONSTANT ? IL_Op(s, 2) : IL_Op(s, 1);
    }
    static bool same(ILNode* a, ILNode* b)
    {
        return memRefEqual((HashWord)mem(a), (HashWord)mem(b)) && memRefHash((HashWord)mem(a)) == memRefHash((HashWord)mem(b));
    }
};

TEST_F(LoadStoreKeys, WhichStatementsAreMemoryReferences)
{
    ILNode* post = store(R4, 0, R1);
    Lil_SetField(IL_Op(post, 1), LF_IsPoststore, 1);
    ILNode* bank = load(R2, R4, 0);
    Lil_SetField(IL_Op(bank, 2), LF_LoadIsBankReg, 1);
    std::vector<ILNode*> s{load(R1, R4, 0), store(R4, 4, R1), post, bank, load_const(R3, 5), add(R5, R1, R2)};
    statements(s);
    struct Case {
        const char* name;
        int stmt;
        int32_t entered;
        int32_t is_store;
    } cases[] = {
        {"load", 0, 1, 0}, {"store", 1, 1, 1}, {"post-store", 2, 0, 0},
        {"load of the bank-register form", 3, 0, 0}, {"constant load without the option", 4, 0, 0},
        {"addition", 5, 0, 0},
    };
    for (const Case& c : cases) {
        ILNode* value = nullptr;
        ILNode* m = nullptr;
        int32_t st = -1;
        EXPECT_EQ(classifyMemRefStmt(s[(size_t)c.stmt], &value, &m, &st), c.entered) << c.name;
        if (c.entered) {
            EXPECT_EQ(st, c.is_store) << c.name;
            EXPECT_EQ(m, mem(s[(size_t)c.stmt])) << c.name;
        }
    }
    opt_lopt_delete_unnecessary_load_const = 1;
    ILNode* value = nullptr;
    ILNode* m = nullptr;
    int32_t st = -1;
    EXPECT_EQ(classifyMemRefStmt(s[4], &value, &m, &st), 1) << "constant load with the option";
    opt_lopt_delete_unnecessary_load_const = 0;
}

TEST_F(LoadStoreKeys, OneLocation)
{
    std::vector<ILNode*> s{
        load(R1, R4, 8),                 /* 0 */
        store(R4, 8, R2),                /* 1 same place, stored */
        load(R2, R4, 8, 'a', 4, true),   /* 2 */
        load(R3, R4, 12),                /* 3 other displacement */
        load(R3, R5, 8),                 /* 4 other base */
        load(R3, R4, 8, 'a', 2, true),   /* 5 other size */
        load(R3, R4, 8, 'a', 2, false),  /* 6 other extension */
        store(R4, 8, R2, 'a', 2),        /* 7 a 2-byte store */
    };
    statements(s);
    EXPECT_TRUE(same(s[0], s[1]));
    EXPECT_TRUE(same(s[0], s[2]));
    EXPECT_FALSE(same(s[0], s[3])) << "displacement";
    EXPECT_FALSE(memRefEqual((HashWord)mem(s[0]), (HashWord)mem(s[4]))) << "base";
    EXPECT_FALSE(memRefEqual((HashWord)mem(s[0]), (HashWord)mem(s[5]))) << "size";
    EXPECT_FALSE(memRefEqual((HashWord)mem(s[5]), (HashWord)mem(s[6]))) << "sign of two loads";
    EXPECT_TRUE(memRefEqual((HashWord)mem(s[6]), (HashWord)mem(s[7]))) << "a store has no extension";

    HashTable* table = HashCreate(16, DflowMemSectionForFunction);
    EXPECT_EQ(enterMemRefStmt(s[0], table), 1);
    EXPECT_EQ(HashLookupCustom(table, (HashWord)mem(s[2]), memRefHash, memRefEqual), (HashWord)s[0]);
    EXPECT_EQ(HashLookupCustom(table, (HashWord)mem(s[3]), memRefHash, memRefEqual), (HashWord)0);
}

/* r0 := #k before each indexed access: the redefinition of the index
 * between them changes the address unless both load one constant and the
 * option matches them. */
TEST_F(LoadStoreKeys, IndexRegisterLoadedWithOneConstant)
{
    std::vector<ILNode*> s{load_const(R0, 40), load_indexed(R1, R4, R0), load_const(R0, 40),
                           load_indexed(R2, R4, R0),  load_const(R0, 44), load_indexed(R3, R4, R0)};
    statements(s);
    ILNode* first = mem(s[1]);
    ILNode* again = mem(s[3]);
    ILNode* other = mem(s[5]);
    EXPECT_TRUE(same(s[1], s[3]));
    EXPECT_EQ(addressChangedBetween(first, again), 1) << "without the option";
    EXPECT_EQ(isSameConstantInIndexRegs(IL_Op(first, 2), IL_Op(again, 2)), 1);
    EXPECT_EQ(isSameConstantInIndexRegs(IL_Op(again, 2), IL_Op(other, 2)), 0);
    opt_lopt_delete_load_store_with_index_reg = 1;
    EXPECT_TRUE(same(s[1], s[3]));
    EXPECT_EQ(addressChangedBetween(first, again), 0) << "with the option";
    EXPECT_EQ(addressChangedBetween(again, other), 1) << "another constant";
    EXPECT_NE(memRefHash((HashWord)again), memRefHash((HashWord)other));
}

/* A definition of the base or of the place between two accesses, unless the
 * pass has dealt with its statement. */
TEST_F(LoadStoreKeys, ChangesBetweenTwoAccesses)
{
    std::vector<ILNode*> s{load(R1, R4, 0),       /* 0 */
                           add(R2, R1, R1),       /* 1 */
                           store(R5, 0, R2, 'a'), /* 2 writes the place */
                           add(R4, R4, R1),       /* 3 writes the base */
                           load(R3, R4, 0)};      /* 4 */
    statements(s);
    EXPECT_EQ(memObjectChangedBetween(mem(s[0]), mem(s[4])), 1);
    EXPECT_EQ(addressChangedBetween(mem(s[0]), mem(s[4])), 1);
    EXPECT_EQ(addressChangedBetween(mem(s[0]), mem(s[2])), 0) << "before the base's definition";
    EXPECT_EQ(useBetweenNotInTable(IL_Op(s[0], 1), s[4]), 1) << "r1 read by s1";
    EXPECT_EQ(defBetweenNotInTable(IL_Op(mem(s[4]), 1), s[0]), 1) << "backwards: r4 defined by s3";

    LoptLoadStoreHandledNodes = HashCreate(16, DflowMemSectionForFunction);
    HashInsert(LoptLoadStoreHandledNodes, (HashWord)mem(s[2]), 1);
    HashInsert(LoptLoadStoreHandledNodes, (HashWord)IL_Op(s[3], 2), 1);
    EXPECT_EQ(memObjectChangedBetween(mem(s[0]), mem(s[4])), 0) << "the store was dealt with";
    HashInsert(LoptLoadStoreHandledNodes, (HashWord)s[3], 1);
    EXPECT_EQ(addressChangedBetween(mem(s[0]), mem(s[4])), 0) << "the step was dealt with";
}

/* The copy of the held value for a narrow access: an extension only when the
 * register that takes it is wider than the access (all cases in one block). */
TEST_F(LoadStoreKeys, ReplacementCopyOfTheHeldValue)
{
    struct Case {
        const char* name;
        int32_t size;      /* bytes of the current access */
        bool sign;         /* it extends by sign */
        int32_t held_attr; /* type of the register that takes the value */
        bool extend;
        int32_t kind; /* the conversion built */
        int32_t position, length;
    } cases[] = {
        {"signed byte into a word", 1, true, ATTR_SIGNED_INT_4, true, IL_SIGN_EXTEND, 0, 0},
        {"unsigned byte into a word", 1, false, ATTR_UNSIGNED_INT_4, true, IL_BITFIELD_GET, 24, 8},
        {"byte into a byte register", 1, true, ATTR_SIGNED_INT_1, true, IL_INT_COPY, 0, 0},
        {"without extension", 1, true, ATTR_SIGNED_INT_4, false, IL_INT_COPY, 0, 0},
        {"word", 4, true, ATTR_SIGNED_INT_4, true, IL_INT_COPY, 0, 0},
    };
    std::vector<ILNode*> earlier, current, all;
    const char places_of[] = "abcde";
    for (size_t i = 0; i < 5; ++i) {
        earlier.push_back(load(R1, R4, 4 * (int32_t)i, places_of[i]));
        current.push_back(load(R2, R4, 4 * (int32_t)i, places_of[i], cases[i].size, cases[i].sign));
        lilSetNodeAttr(IL_Op(current.back(), 1), cases[i].held_attr);
        all.push_back(earlier.back());
        all.push_back(current.back());
    }
    statements(all);
    std::vector<ILNode*> created;
    LoptLoadStoreCreatedStmts = &created;
    for (size_t i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        ILNode* s = makeReplacementCopy(IL_Op(earlier[i], 1), IL_Op(current[i], 1), mem(current[i]), c.extend ? 1 : 0);
        ASSERT_EQ(IL_Kind(s), IL_LIL_ASSIGN) << c.name;
        EXPECT_EQ(IL_NextElement(IL_GetStmtHead(s)), IL_GetStmtHead(current[i])) << c.name << ": before the access";
        EXPECT_EQ(Lil_OptRegNo(IL_Op(s, 1)), R2) << c.name;
        ILNode* conv = IL_Op(s, 2);
        EXPECT_EQ(IL_Kind(conv), c.kind) << c.name;
        EXPECT_EQ(Lil_OptRegNo(IL_Op(conv, 1)), R1) << c.name;
        if (c.kind == IL_SIGN_EXTEND) {
            EXPECT_EQ(Lil_GetField(conv, LF_SourceByteSize), c.size) << c.name;
        }
        if (c.kind == IL_BITFIELD_GET) {
            EXPECT_EQ(Lil_GetField(conv, LF_BitfieldGetBitPosition), c.position) << c.name;
            EXPECT_EQ(Lil_GetField(conv, LF_BitfieldGetBitLength), c.length) << c.name;
        }
        EXPECT_EQ(created.size(), i + 1) << c.name;
    }
    LoptLoadStoreCreatedStmts = nullptr;
    Reanalyze_Registered_Objects();
}

} // namespace
