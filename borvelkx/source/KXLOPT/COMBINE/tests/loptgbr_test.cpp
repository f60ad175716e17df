/* GBR-relative memory logical operations on LIL built by hand before
 * allocation: t1 = LOAD.B @(GBR + 4); t2 = t1 | 0x10; STORE.B @(GBR + 4) = t2
 * becomes one memory-direct OR of 0x10; another displacement, a statement
 * between the load and the operation, or a volatile byte with the volatile
 * option off leave the three alone; entered after allocation the pass is an
 * internal error. */
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "BackMain/KXC_map.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

int32_t combineLoadOpStoreForGBR(ILNode* stmt, ILNode** next);
int32_t deleteZeroExtendBeforeTst(ILNode* stmt);

namespace {

constexpr int32_t GBR = 56, R0 = 1, R1 = 2;

struct GbrForming : AllocatedLilFixture {
    Object* gbr = nullptr;
    Object* t1 = nullptr;
    Object* t2 = nullptr;
    Object* t3 = nullptr;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        /* the pass runs before allocation; a driver run in an earlier test
         * of the process leaves the after-allocation mark of its last scope */
        Lopt_AfterGRA = 0;
        t1 = temp(ATTR_SIGNED_INT_1);
        t2 = temp(ATTR_SIGNED_INT_1);
        t3 = temp(ATTR_SIGNED_INT_1);
        gbr = temp(ATTR_SIGNED_INT_4);
    }
    static Object* temp(int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        Object* o = Create_Temp_Object(IL_GetNodeType(n));
        IL_FreeNode(n);
        return o;
    }
    static ILNode* r(Object* o, bool define, int32_t attr = ATTR_SIGNED_INT_1)
    {
        ILNode* n = Make_Ref_Node_Of_Object(o, define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, attr);
        return n;
    }
    ILNode* base() { return r(gbr, false, ATTR_SIGNED_INT_4); }
    /* the bases are bound to GBR once their references are registered */
    void bind_bases()
    {
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            for (ILNode* a : {IL_Op(s, 1), IL_Op(s, 2)})
                if (a && (IL_Kind(a) == IL_LOAD || IL_Kind(a) == IL_STORE))
                    setRequiredRegNo(IL_Op(a, 1), GBR, 1);
        }
    }
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, 0); }
    static ILNode* typed_copy(ILNode* x)
    {
        ILNode* c = unary(IL_INT_COPY, x);
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return c;
    }
    ILNode* access(int32_t kind, int32_t disp)
    {
        ILNode* m = binary(kind, base(), imm(disp));
        lilSetNodeAttr(m, ATTR_SIGNED_INT_1);
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        lilSetNodeAttr(p, ATTR_SIGNED_INT_1);
        IL_SetOp(m, 3, p);
        IL_SetParent(p, m);
        Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 1);
        return m;
    }
    ILNode* load(int32_t disp) { return binary(IL_LIL_ASSIGN, r(t1, true), access(IL_LOAD, disp)); }
    ILNode* orop()
    {
        ILNode* o = binary(IL_OR, r(t1, false), imm(0x10));
        lilSetNodeAttr(o, ATTR_SIGNED_INT_1);
        return binary(IL_LIL_ASSIGN, r(t2, true), o);
    }
    ILNode* store(int32_t disp) { return binary(IL_LIL_ASSIGN, access(IL_STORE, disp), r(t2, false)); }
    int32_t mem_directs(int32_t* value)
    {
        int32_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            if (IL_Kind(IL_Op(h, 1)) == IL_MEM_DIRECT) {
                ++n;
                *value = Lil_GetField(IL_Op(h, 1), LF_MemDirectValue) & 0xFF;
                EXPECT_EQ(Lil_GetField(IL_Op(h, 1), LF_MemDirectCode), 1);
            }
        return n;
    }
};

TEST_F(GbrForming, LoadOrStoreBecomesOneMemoryOr)
{
    ILNode* s = orop();
    statements({load(4), s, store(4)});
    bind_bases();
    ILNode* next = nullptr;
    EXPECT_EQ(combineLoadOpStoreForGBR(s, &next), 1);
    int32_t value = 0;
    EXPECT_EQ(mem_directs(&value), 1);
    EXPECT_EQ(value, 0x10);
}

TEST_F(GbrForming, OtherShapesStay)
{
    struct Case {
        const char* name;
        int32_t store_disp;
        bool between;
    } cases[] = {{"another displacement", 5, false}, {"a statement between", 4, true}};
    for (const Case& c : cases) {
        ILNode* s = orop();
        ILNode* l = load(4);
        BBlock_InsertStmt(nullptr, l, block('A'), 0);
        if (c.between)
            BBlock_InsertStmt(nullptr, binary(IL_LIL_ASSIGN, r(t3, true), r(t3, false)), block('A'), 0);
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        BBlock_InsertStmt(nullptr, store(c.store_disp), block('A'), 0);
    }
    statements({});
    bind_bases();
    int32_t formed = 0;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h;) {
        ILNode* next = nullptr;
        formed += combineLoadOpStoreForGBR(IL_Op(h, 1), &next);
        h = next ? IL_GetStmtHead(next) : nullptr;
    }
    EXPECT_EQ(formed, 0);
}

TEST_F(GbrForming, AZeroExtensionThatOnlyFeedsATestGoes)
{
    struct Case {
        int32_t mask, removed;
    } cases[] = {{0x80, 1}, {0x100, 0}};
    for (const Case& c : cases) {
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        Object* x = temp(ATTR_SIGNED_INT_4);
        Object* y = temp(ATTR_UNSIGNED_INT_1);
        ILNode* ext = binary(IL_LIL_ASSIGN, r(x, true, ATTR_SIGNED_INT_4),
                             typed_copy(r(y, false, ATTR_UNSIGNED_INT_1)));
        ILNode* tst = binary(IL_INT_COMP, r(x, false, ATTR_SIGNED_INT_4), imm(c.mask));
        lilSetNodeAttr(tst, ATTR_SIGNED_INT_4);
        Lil_SetField(tst, LF_IntCompType, 8);
        ILNode* s = binary(IL_LIL_ASSIGN, ref(true, 18, 0), tst);
        statements({ext, s});
        EXPECT_EQ(deleteZeroExtendBeforeTst(s), c.removed) << c.mask;
        EXPECT_EQ(Get_Object_Of_Node(IL_Op(tst, 1)) == y, c.removed == 1) << c.mask;
    }
}

TEST_F(GbrForming, ALoadedByteAndItsTestBecomeOneMemoryTest)
{
    const int32_t keep_user = opt_lopt_combine_for_gbr_user, keep_tst = opt_lopt_combine_for_gbr_for_tst;
    opt_lopt_combine_for_gbr_user = 1;
    opt_lopt_combine_for_gbr_for_tst = 1;
    Object* p = temp(ATTR_SIGNED_INT_4);
    ILNode* lc = unary(IL_LOAD_CONSTANT, lilMakeAddressConst(symbol('M'), 0, 0));
    lilSetNodeAttr(lc, ATTR_POINTER);
    ILNode* address = binary(IL_LIL_ASSIGN, r(p, true, ATTR_SIGNED_INT_4), lc);
    ILNode* ld = binary(IL_LOAD, r(p, false, ATTR_SIGNED_INT_4), imm(3));
    lilSetNodeAttr(ld, ATTR_UNSIGNED_INT_1);
    ILNode* var = IL_NewNode(IL_LIL_ID);
    IL_SetWordPtr(var, IL_WORD_SYMBOL, symbol('M'));
    lilSetNodeAttr(var, ATTR_UNSIGNED_INT_1);
    IL_SetOp(ld, 3, var);
    IL_SetParent(var, ld);
    Lil_SetField(ld, LF_LoadByteSize, 1);
    ILNode* load = binary(IL_LIL_ASSIGN, r(t1, true, ATTR_UNSIGNED_INT_1), ld);
    ILNode* tst = binary(IL_INT_COMP, r(t1, false, ATTR_UNSIGNED_INT_1), imm(4));
    lilSetNodeAttr(tst, ATTR_UNSIGNED_INT_1);
    Lil_SetField(tst, LF_IntCompType, 8);
    ILNode* s = binary(IL_LIL_ASSIGN, ref(true, 18, 0), tst);
    /* a statement that names the function's GBR temporary */
    ILNode* g = binary(IL_LIL_ASSIGN, r(t3, true), r(gbr, false, ATTR_SIGNED_INT_4));
    statements({g, address, load, s});
    setRequiredRegNo(IL_Op(g, 2), GBR, 1);
    CombineForGBR();
    ILNode* m = IL_Op(s, 2);
    EXPECT_EQ(IL_Kind(m), IL_MEM_DIRECT);
    EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), 3);
    EXPECT_EQ(Lil_GetField(m, LF_MemDirectValue) & 0xFF, 4);
    opt_lopt_combine_for_gbr_user = keep_user;
    opt_lopt_combine_for_gbr_for_tst = keep_tst;
}

TEST_F(GbrForming, CopiesBetweenTheLoadAndTheOperationGoWithIt)
{
    struct Case {
        const char* name;
        bool copy_read_again;
        int32_t formed;
    } cases[] = {{"t3 = t1; t2 = t3 | 0x10", false, 1}, {"the copy read once more", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        ILNode* cp = unary(IL_INT_COPY, r(t1, false));
        lilSetNodeAttr(cp, ATTR_SIGNED_INT_1);
        ILNode* copy = binary(IL_LIL_ASSIGN, r(t3, true), cp);
        ILNode* o = binary(IL_OR, r(t3, false), imm(0x10));
        lilSetNodeAttr(o, ATTR_SIGNED_INT_1);
        ILNode* s = binary(IL_LIL_ASSIGN, r(t2, true), o);
        if (c.copy_read_again)
            statements({load(4), copy, s, store(4), binary(IL_LIL_ASSIGN, ref(true, R1), typed_copy(r(t3, false)))});
        else
            statements({load(4), copy, s, store(4)});
        bind_bases();
        ILNode* next = nullptr;
        EXPECT_EQ(combineLoadOpStoreForGBR(s, &next), c.formed);
        int32_t value = 0;
        EXPECT_EQ(mem_directs(&value), c.formed);
        /* formed: the memory operation and the return alone */
        if (c.formed) {
            EXPECT_EQ(IL_ListLength(a->Stmt), 2);
        }
    }
}

/* p = &M; t1 = LOAD.B @(p + 3); t2 = t1 | 0x10; STORE.B @(p + 3) = t2 */
struct GbrBaseConversion : GbrForming {
    int32_t keep_user = 0, keep_auto = 0, keep_count = 0;
    ILNode* op = nullptr;
    void SetUp() override
    {
        GbrForming::SetUp();
        keep_user = opt_lopt_combine_for_gbr_user;
        keep_auto = opt_lopt_combine_for_gbr_auto;
        keep_count = lilGbrLogicCount;
        /* no map, so no GBR base chosen (an earlier test of the process may
         * have chosen one) */
        Map_Close(nullptr);
        Map_ReadFile(nullptr);
        Map_Close(nullptr);
    }
    void TearDown() override
    {
        opt_lopt_combine_for_gbr_user = keep_user;
        opt_lopt_combine_for_gbr_auto = keep_auto;
        lilGbrLogicCount = keep_count;
        GbrForming::TearDown();
    }
    void build()
    {
        Object* p = temp(ATTR_SIGNED_INT_4);
        ILNode* lc = unary(IL_LOAD_CONSTANT, lilMakeAddressConst(symbol('M'), 0, 0));
        lilSetNodeAttr(lc, ATTR_POINTER);
        ILNode* address = binary(IL_LIL_ASSIGN, r(p, true, ATTR_SIGNED_INT_4), lc);
        auto through_p = [&](int32_t kind) {
            ILNode* m = binary(kind, r(p, false, ATTR_SIGNED_INT_4), imm(3));
            lilSetNodeAttr(m, ATTR_SIGNED_INT_1);
            ILNode* v = IL_NewNode(IL_LIL_ID);
            IL_SetWordPtr(v, IL_WORD_SYMBOL, symbol('M'));
            lilSetNodeAttr(v, ATTR_SIGNED_INT_1);
            IL_SetOp(m, 3, v);
            IL_SetParent(v, m);
            Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 1);
            return m;
        };
        op = orop();
        statements({address, binary(IL_LIL_ASSIGN, r(t1, true), through_p(IL_LOAD)), op,
                    binary(IL_LIL_ASSIGN, through_p(IL_STORE), r(t2, false))});
    }
};

TEST_F(GbrBaseConversion, AnAddressBaseBecomesAGbrOffsetOnAGbrTemporaryOfItsOwn)
{
    struct Case {
        const char* name;
        bool user, automatic;
        int32_t candidates, formed;
    } cases[] = {
        {"neither option", false, false, 2, 0},
        {"-gbr=user", true, false, 0, 1},
        {"-gbr=auto with two candidates", false, true, 2, 1},
        {"-gbr=auto with one", false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        opt_lopt_combine_for_gbr_user = c.user;
        opt_lopt_combine_for_gbr_auto = c.automatic;
        lilGbrLogicCount = c.candidates;
        build();
        /* the function names no GBR yet: the first conversion makes the
         * temporary */
        CombineForGBR();
        ILNode* m = nullptr;
        for (ILNode* h = IL_ListFirst(a->Stmt); h; h = IL_NextElement(h))
            if (IL_Kind(IL_Op(h, 1)) == IL_MEM_DIRECT)
                m = IL_Op(h, 1);
        EXPECT_EQ(m != nullptr, c.formed == 1);
        if (!m)
            continue;
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), 1);
        ILNode* g = IL_Op(m, 1);
        EXPECT_EQ(setRequiredRegNo(g, 0, 0), GBR);
        EXPECT_EQ(lilGetNodeAttr(g), ATTR_SIGNED_INT_4);
        /* the offset of M plus the displacement, from GBR unless the
         * automatic choice made it */
        ILNode* k = IL_Op(m, 2);
        ASSERT_EQ(IL_Kind(k), IL_LIL_CONST);
        EXPECT_EQ(lilGetConstDictField(k), symbol('M'));
        EXPECT_EQ((int32_t)Csym_Low(IL_WordPtr<Csym>(k, LIL_WORD_CONST_CSYM)), 3);
        EXPECT_EQ((IL_Word(k, LIL_WORD_CONST_MARKS) & CONST_FROM_GBR) != 0, !c.automatic);
    }
}

TEST_F(GbrForming, AfterAllocationItIsAnInternalError)
{
    const int32_t keep = Lopt_AfterGRA;
    Lopt_AfterGRA = 1;
    EXPECT_DEATH(CombineForGBR(), "");
    Lopt_AfterGRA = keep;
}

} // namespace
