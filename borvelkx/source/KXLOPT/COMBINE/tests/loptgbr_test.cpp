/* GBR-relative memory logical operations on LIL built by hand before
 * allocation: t1 = LOAD.B @(GBR + 4); t2 = t1 | 0x10; STORE.B @(GBR + 4) = t2
 * becomes one memory-direct OR of 0x10; another displacement, a statement
 * between the load and the operation, or a volatile byte with the volatile
 * option off leave the three alone; entered after allocation the pass is an
 * internal error. */
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Checks how byte accesses and the logical operation or test between them fold into one
// GBR-relative memory operation, first on single pattern functions and then through the whole
// CombineForGBR pass. The fixture works on temporaries, not allocated registers: t1 carries the
// loaded byte, t2 the result, t3 a copy or an unrelated value, and gbr the base. A test builds its
// statements, lets statements() register them, binds bases to GBR where the pattern expects them
// bound already, and only then calls the code under test. The later fixture starts from ordinary
// address bases instead, where the pass itself has to turn the address into a GBR offset. Options
// and the common record are globals, saved and put back around the tests.
int32_t combineLoadOpStoreForGBR(ILNode* stmt, ILNode** next);
int32_t deleteZeroExtendBeforeTst(ILNode* stmt);

namespace {

// GBR is the register number that a temporary is bound to with setRequiredRegNo; it is not an
// operand value in itself.
constexpr int32_t GBR = 56, R0 = 1, R1 = 2;

// The temporaries are made afresh for each test, after the base SetUp. The three data temporaries
// are signed bytes like the accesses; the base is a four-byte integer.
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
    // A temporary is created from a type, not an attribute, so a throwaway node is given the
    // attribute, asked for its type and freed again.
    static Object* temp(int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        Object* o = Create_Temp_Object(IL_GetNodeType(n));
        IL_FreeNode(n);
        return o;
    }
    // The attribute defaults to the signed byte of t1, t2 and t3. A reference to an address or
    // another wider object has to pass its own, or the node would disagree with the object it
    // names.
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
            // A store is the left side of its assignment and a load the right side, so both
            // operands are looked at. Operand 1 of the access is its base.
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
        // The access, its symbol reference and the size field all say one byte, so the three
        // descriptions of the access agree.
        lilSetNodeAttr(m, ATTR_SIGNED_INT_1);
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        lilSetNodeAttr(p, ATTR_SIGNED_INT_1);
        IL_SetOp(m, 3, p);
        IL_SetParent(p, m);
        Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 1);
        return m;
    }
    // The three builders form a chain: the load defines t1, the OR reads t1 and defines t2, and
    // the store reads t2. Used in that order with equal displacements they make the complete
    // pattern.
    ILNode* load(int32_t disp) { return binary(IL_LIL_ASSIGN, r(t1, true), access(IL_LOAD, disp)); }
    ILNode* orop()
    {
        ILNode* o = binary(IL_OR, r(t1, false), imm(0x10));
        lilSetNodeAttr(o, ATTR_SIGNED_INT_1);
        return binary(IL_LIL_ASSIGN, r(t2, true), o);
    }
    ILNode* store(int32_t disp) { return binary(IL_LIL_ASSIGN, access(IL_STORE, disp), r(t2, false)); }
    // Counts the memory operations in block A and leaves the constant of the last one in *value,
    // which is not written when there is none; callers therefore start it at 0. Each operation
    // found must also carry code 1, the OR.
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
    // The function is given the OR, not the load or the store, and has to find both neighbours
    // from there.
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
    // Both cases go into the block one after the other and are analysed together, so one walk
    // covers them.
    for (const Case& c : cases) {
        ILNode* s = orop();
        ILNode* l = load(4);
        BBlock_InsertStmt(nullptr, l, block('A'), 0);
        if (c.between)
            BBlock_InsertStmt(nullptr, binary(IL_LIL_ASSIGN, r(t3, true), r(t3, false)), block('A'), 0);
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        BBlock_InsertStmt(nullptr, store(c.store_disp), block('A'), 0);
    }
    // The statements are already in the block. The call is still needed for the registration that
    // bind_bases relies on.
    statements({});
    bind_bases();
    int32_t formed = 0;
    // The walk moves by the statement handed back in next and ends when that is null. Every
    // statement reached is offered to the function, also those that are not a logical operation,
    // and none may be taken.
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
        // Empties the block between cases, the return included, because statements() adds a new
        // one. The list pointer becomes null with the last deletion, which ends the loop.
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        Object* x = temp(ATTR_SIGNED_INT_4);
        Object* y = temp(ATTR_UNSIGNED_INT_1);
        ILNode* ext = binary(IL_LIL_ASSIGN, r(x, true, ATTR_SIGNED_INT_4),
                             typed_copy(r(y, false, ATTR_UNSIGNED_INT_1)));
        ILNode* tst = binary(IL_INT_COMP, r(x, false, ATTR_SIGNED_INT_4), imm(c.mask));
        lilSetNodeAttr(tst, ATTR_SIGNED_INT_4);
        Lil_SetField(tst, LF_IntCompType, 8);
        // The comparison result goes into register 18, given by number and not as a temporary.
        ILNode* s = binary(IL_LIL_ASSIGN, ref(true, 18, 0), tst);
        statements({ext, s});
        EXPECT_EQ(deleteZeroExtendBeforeTst(s), c.removed) << c.mask;
        // The test must now read y itself. Checking only the return value would miss an operand
        // still naming x, whose definition has been removed.
        EXPECT_EQ(Get_Object_Of_Node(IL_Op(tst, 1)) == y, c.removed == 1) << c.mask;
    }
}

TEST_F(GbrForming, ALoadedByteAndItsTestBecomeOneMemoryTest)
{
    const int32_t keep_user = opt_lopt_combine_for_gbr_user, keep_tst = opt_lopt_combine_for_gbr_for_tst;
    COMINF* keep_cominf = KX_Cominf;
    COMINF record{};
    KX_Cominf = &record;
    // Both switches stay on for all cases, so the setting in the record alone decides whether the
    // memory test is formed.
    opt_lopt_combine_for_gbr_user = 1;
    opt_lopt_combine_for_gbr_for_tst = 1;
    struct Case {
        const char* name;
        bool address_of_m, user_gbr, formed;
    } cases[] = {
        {"&M, -gbr=user", true, true, true},
        {"&M, -gbr=auto", true, false, false},
        {"a fixed address, -gbr=user", false, true, true},
        {"a fixed address, -gbr=auto", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        // A value of 1 stands for -gbr=user and 0 for -gbr=auto. It is set before the pass runs,
        // as the pass consults the record.
        record.gbr = c.user_gbr ? 1 : 0;
        Object* p = temp(ATTR_SIGNED_INT_4);
        // The base is either the address of M or the plain number 0x2000. The load below names M
        // as its variable in both cases, so the difference lies only in the definition of p.
        ILNode* lc = unary(IL_LOAD_CONSTANT, c.address_of_m ? lilMakeAddressConst(symbol('M'), 0, 0) : imm(0x2000));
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
        // Makes a GBR temporary known before the pass starts. The binding follows statements()
        // because the reference has to be registered first.
        setRequiredRegNo(IL_Op(g, 2), GBR, 1);
        CombineForGBR();
        // The statement s survives and still defines the same register; its comparison is what
        // gets replaced by the memory operation.
        ILNode* m = IL_Op(s, 2);
        ASSERT_EQ(IL_Kind(m) == IL_MEM_DIRECT, c.formed);
        if (!c.formed)
            continue;
        // Code 3 is the test, against 1 for the OR in the other tests. The constant 4 moves from
        // the comparison into the operation.
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), 3);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectValue) & 0xFF, 4);
        ILNode* k = IL_Op(m, 2);
        ASSERT_EQ(IL_Kind(k), IL_LIL_CONST);
        EXPECT_EQ(Lil_GetField(k, LF_LilConstIsOffsetFromGBR), 1);
        EXPECT_EQ(Lil_GetField(k, LF_LilConstIsGBRNoNameSymbol), c.address_of_m ? 0 : 1);
        // The displacement 3 is folded into the constant: M gives offset 3 on the symbol, and the
        // fixed address gives 0x2000 + 3 = 0x2003 on the nameless one.
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(k, LIL_WORD_CONST_CSYM)), c.address_of_m ? 3u : 0x2003u);
    }
    KX_Cominf = keep_cominf;
    opt_lopt_combine_for_gbr_user = keep_user;
    opt_lopt_combine_for_gbr_for_tst = keep_tst;
}

TEST_F(GbrForming, CopiesBetweenTheLoadAndTheOperationGoWithIt)
{
    struct Case {
        const char* name;
        bool copy_read_again;
        // A copy that feeds only the OR can disappear together with the load. When t3 is read once
        // more after the store, removing the copy would leave that read without its value, so
        // nothing is formed.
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
        // Rebinding is needed in each case, since the accesses were built anew.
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

/* p = &M (or a fixed address); t1 = LOAD.B @(p + 3); t2 = t1 | 0x10;
 * STORE.B @(p + 3) = t2, under -gbr=user (GBR holds the start of $G0) or
 * -gbr=auto (nothing the compiler makes sets GBR) */
struct GbrBaseConversion : GbrForming {
    int32_t keep_user = 0, keep_auto = 0, keep_count = 0, keep_message = 0;
    // The record is a member, so KX_Cominf points into the fixture during a test and has to be put
    // back before the fixture goes away.
    COMINF record{};
    COMINF* keep_cominf = nullptr;
    ILNode* op = nullptr;
    void SetUp() override
    {
        GbrForming::SetUp();
        keep_user = opt_lopt_combine_for_gbr_user;
        keep_auto = opt_lopt_combine_for_gbr_auto;
        // The number of candidates is a global counter that the tests overwrite to steer the
        // automatic choice.
        keep_count = lilGbrLogicCount;
        keep_message = opt_back_logical_message;
        keep_cominf = KX_Cominf;
        KX_Cominf = &record;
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
        opt_back_logical_message = keep_message;
        KX_Cominf = keep_cominf;
        GbrForming::TearDown();
    }
    /* base: 'M' the address of M, 'I' the fixed address 0x2000 as an
     * immediate, 'C' as an integer constant */
    void build(char base)
    {
        Object* p = temp(ATTR_SIGNED_INT_4);
        ILNode* k = base == 'M'   ? lilMakeAddressConst(symbol('M'), 0, 0)
                    : base == 'I' ? imm(0x2000)
                                  : lilMakeLilConst(0x2000, 0, ATTR_UNSIGNED_INT_4);
        ILNode* lc = unary(IL_LOAD_CONSTANT, k);
        lilSetNodeAttr(lc, base == 'M' ? ATTR_POINTER : ATTR_UNSIGNED_INT_4);
        ILNode* address = binary(IL_LIL_ASSIGN, r(p, true, ATTR_SIGNED_INT_4), lc);
        // Each call builds a new access with its own reference to p and its own symbol node,
        // because the load and the store are separate trees.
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
        // With the return that statements() adds, this makes five statements in the block.
        statements({address, binary(IL_LIL_ASSIGN, r(t1, true), through_p(IL_LOAD)), op,
                    binary(IL_LIL_ASSIGN, through_p(IL_STORE), r(t2, false))});
    }
};

TEST_F(GbrBaseConversion, AnAddressBaseBecomesAGbrOffsetOnAGbrTemporaryOfItsOwn)
{
    struct Case {
        const char* name;
        char base;
        // user_gbr is the setting in the record, user and automatic are the two optimisation
        // switches. In this table an operation is formed exactly when user_gbr and user are both
        // true, whatever the form of the address.
        bool user_gbr, user, automatic;
        int32_t candidates, formed;
    } cases[] = {
        {"neither option", 'M', true, false, false, 2, 0},
        {"&M, -gbr=user", 'M', true, true, false, 0, 1},
        {"&M, the user option under -gbr=auto", 'M', false, true, false, 0, 0},
        /* the automatic choice needs a prologue that sets GBR to 0 */
        {"&M, -gbr=auto with two candidates", 'M', false, false, true, 2, 0},
        {"&M, -gbr=auto with one", 'M', false, false, true, 1, 0},
        {"an immediate address, -gbr=user", 'I', true, true, false, 0, 1},
        {"a constant address, -gbr=user", 'C', true, true, false, 0, 1},
        {"an immediate address, the user option under -gbr=auto", 'I', false, true, false, 0, 0},
        {"an immediate address without the user option", 'I', true, false, false, 2, 0},
        {"an immediate address, the automatic choice", 'I', false, false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        record.gbr = c.user_gbr ? 1 : 0;
        opt_lopt_combine_for_gbr_user = c.user;
        opt_lopt_combine_for_gbr_auto = c.automatic;
        // The count is set again for each case, since it is shared state and the pass runs once
        // per case.
        lilGbrLogicCount = c.candidates;
        build(c.base);
        /* the function names no GBR yet: the first conversion makes the
         * temporary */
        CombineForGBR();
        ILNode* m = nullptr;
        for (ILNode* h : IL_Stmts(a))
            if (IL_Kind(IL_Op(h, 1)) == IL_MEM_DIRECT)
                m = IL_Op(h, 1);
        EXPECT_EQ(m != nullptr, c.formed == 1);
        /* the address load stays for the dead-code removal */
        EXPECT_EQ(IL_ListLength(a->Stmt), c.formed ? 3 : 5);
        if (!m)
            continue;
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), 1);
        ILNode* g = IL_Op(m, 1);
        // With zeros as arguments the call only reports the register the temporary is bound to.
        // Here the pass made that binding itself, as the test does not call bind_bases.
        EXPECT_EQ(setRequiredRegNo(g, 0, 0), GBR);
        EXPECT_EQ(lilGetNodeAttr(g), ATTR_SIGNED_INT_4);
        /* the offset from GBR of M plus the displacement, or of the fixed
         * address plus the displacement as a constant of the anonymous GBR
         * symbol */
        ILNode* k = IL_Op(m, 2);
        ASSERT_EQ(IL_Kind(k), IL_LIL_CONST);
        const Csym* value = IL_WordPtr<Csym>(k, LIL_WORD_CONST_CSYM);
        const uint32_t marks = (uint32_t)IL_Word(k, LIL_WORD_CONST_MARKS);
        EXPECT_TRUE(marks & CONST_FROM_GBR);
        if (c.base == 'M') {
            EXPECT_EQ(lilGetConstDictField(k), symbol('M'));
            EXPECT_EQ((int32_t)Csym_Low(value), 3);
            EXPECT_FALSE(marks & CONST_GBR_NONAME);
        } else {
            ASSERT_NE(lilGetConstDictField(k), nullptr);
            // A fixed address must not be tied to M, although the load and the store both name M
            // as their variable.
            EXPECT_NE(lilGetConstDictField(k), symbol('M'));
            EXPECT_EQ(Csym_Low(value), 0x2003u);
            EXPECT_TRUE(marks & CONST_GBR_NONAME);
        }
    }
}

/* The anonymous symbol: one for the unit, nameless, a compiler-made TOC
 * symbol (no data is placed for it), announced once under logical_message. */
TEST_F(GbrBaseConversion, FixedAddressesOfAUnitShareOneNamelessSymbol)
{
    opt_back_logical_message = 1;
    // Both streams are captured before the first call and joined afterwards, so the count does not
    // depend on which one the message goes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ILNode* first = lilMakeGbrAnonSymbol(0x2000, 0);
    ILNode* second = lilMakeGbrAnonSymbol(0xFFFF8600u, 0);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    opt_back_logical_message = 0;
    DictSymbol* s = lilGetConstDictField(first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lilGetConstDictField(second), s);
    // The symbol is shared, so the address has to be kept in each constant node. The second value
    // has its top bit set and must come back unchanged as an unsigned number.
    EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(second, LIL_WORD_CONST_CSYM)), 0xFFFF8600u);
    EXPECT_EQ(s->Ident, nullptr);
    EXPECT_EQ(Sym_Kind(s), KIND_OBJECT);
    EXPECT_EQ(Sym_Class(s), CLASS_STATIC);
    EXPECT_TRUE(s->StorageFlags & SYM_IS_TOC_SYMBOL);
    EXPECT_TRUE(Sym_Is(s, TI_IS_COMPILER_GENERATED));
    EXPECT_EQ(s->Location, 0);
    for (ILNode* k : {first, second}) {
        EXPECT_EQ(Lil_GetField(k, LF_LilConstIsOffsetFromGBR), 1);
        EXPECT_EQ(Lil_GetField(k, LF_LilConstIsGBRNoNameSymbol), 1);
    }
    size_t n = 0;
    // Two constants were made, yet the message number may appear only once; the search resumes one
    // character after each hit.
    for (size_t at = out.find("06.63"); at != std::string::npos; at = out.find("06.63", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << out;
    // The two nodes were never put into a block, so the test frees them itself.
    IL_FreeTree(first);
    IL_FreeTree(second);
}

TEST_F(GbrForming, AfterAllocationItIsAnInternalError)
{
    const int32_t keep = Lopt_AfterGRA;
    // SetUp cleared the mark, so it is raised here by hand. The call dies in a child process, and
    // the parent goes on to restore the mark.
    Lopt_AfterGRA = 1;
    EXPECT_DEATH(CombineForGBR(), "");
    Lopt_AfterGRA = keep;
}

} // namespace
