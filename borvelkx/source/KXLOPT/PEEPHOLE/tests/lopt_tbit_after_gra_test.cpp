/* T-bit patterns after allocation on hand-made LIL (a compare sets T first):
 * NOTT; MOVT r and MOVT r; XOR #1 become MOVRT r, MOVT r; XOR #1 also
 * NOTT; MOVT, two NOTT in a row go, MOVT r; BLD #0,r goes and the branch
 * reads the compare's T.  MOVRT and NOTT are formed on the KX-M models only,
 * and never while T is read again before it is written. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

enum Pass { REVERSE, NOTT_MOVT, NOTT_PAIR, MOVT_BLD };

struct TbitCase {
    const char* name;
    Pass pass;
    int32_t cpu;
    std::vector<const char*> code; /* after the compare */
    std::vector<std::string> after;
};

struct TbitAfterGra : AllocatedLilFixture, testing::WithParamInterface<TbitCase> {
    int32_t saved_cpu = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        saved_cpu = opt_back_kx_cpu;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, 0); }
    static ILNode* t(bool define) { return ref(define, KXREG_SR, 0); }
    static ILNode* assign(ILNode* d, ILNode* s) { return binary(IL_LIL_ASSIGN, d, s); }
    static ILNode* make(const std::string& k)
    {
        if (k == "cmp") {
            ILNode* c = typed(binary(IL_INT_COMP, ref(false, R2), ref(false, R3)));
            Lil_SetField(c, LF_IntCompType, COND_EQ);
            return assign(t(true), c);
        }
        if (k == "nott")
            return assign(t(true), typed(unary(IL_NOT, t(false))));
        if (k == "movt")
            return assign(ref(true, R1), typed(unary(IL_SPECIAL_COPY, t(false))));
        if (k == "xor")
            return assign(ref(true, R2), typed(binary(IL_EXCLUSIVE_OR, ref(false, R1), imm(1))));
        if (k == "bld0" || k == "bld1") {
            ILNode* b = typed(binary(IL_BIT_OP, ref(false, R1), imm(k == "bld1" ? 1 : 0)));
            Lil_SetField(b, LF_BitOpCode, 7);
            return assign(t(true), b);
        }
        if (k == "bt") {
            ILNode* c = IL_NewNode(IL_CONDITIONAL);
            ILNode* u = t(false);
            IL_SetOp(c, 1, u);
            IL_SetParent(u, c);
            return c;
        }
        if (k == "add")
            return assign(ref(true, R4), typed(binary(IL_INT_ADD, ref(false, R5), ref(false, R5))));
        /* "use1": r0 := r1 + r1, "use": r0 := r2 + r2 */
        const int32_t r = k == "use1" ? R1 : R2;
        return assign(ref(true, R0), typed(binary(IL_INT_ADD, ref(false, r), ref(false, r))));
    }
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_CONDITIONAL) {
                v.push_back("bt");
                continue;
            }
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            ILNode* o = IL_Op(s, 2);
            switch (IL_Kind(o)) {
            case IL_INT_COMP: v.push_back("cmp"); break;
            case IL_NOT: v.push_back("nott"); break;
            case IL_SPECIAL_COPY: v.push_back(Lil_GetField(o, LF_SpecialCopyInvertsResult) ? "movrt" : "movt"); break;
            case IL_EXCLUSIVE_OR: v.push_back("xor"); break;
            case IL_INT_COPY: v.push_back("copy"); break;
            case IL_BIT_OP: v.push_back("bld"); break;
            default: v.push_back("op"); break;
            }
        }
        return v;
    }
};

TEST_P(TbitAfterGra, Rewrites)
{
    const TbitCase& c = GetParam();
    opt_back_kx_cpu = c.cpu;
    std::vector<ILNode*> s{make("cmp")};
    for (const char* k : c.code)
        s.push_back(make(k));
    statements(s);
    switch (c.pass) {
    case REVERSE: PatternMatchForReverseTbit(); break;
    case NOTT_MOVT: PatternMatchForCompForBitop(); break;
    case NOTT_PAIR: PatternMatchForDeleteNottNott(); break;
    case MOVT_BLD: PatternMatchForTbit(); break;
    }
    EXPECT_EQ(listing(), c.after);
    if (c.pass == MOVT_BLD && c.after.size() == 3) {
        /* the branch reads the compare's T */
        ILNode* v = IL_Op(s[3], 1);
        ILNode* d = nullptr;
        EXPECT_TRUE(Get_Flow_Dep_Chain(v, &d));
        EXPECT_EQ(d, IL_Op(s[0], 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    MatchQueries, TbitAfterGra,
    testing::Values(
        TbitCase{"NottMovtIsMovrt", REVERSE, 14, {"nott", "movt", "use1"}, {"cmp", "movrt", "op"}},
        TbitCase{"NottMovtWhileTIsRead", REVERSE, 14, {"nott", "movt", "bt", "use1"}, {"cmp", "nott", "movt", "bt", "op"}},
        TbitCase{"MovtXorIsMovrt", REVERSE, 14, {"movt", "xor", "use"}, {"cmp", "movrt", "copy", "op"}},
        TbitCase{"NoMovrtOffKxm", REVERSE, 1, {"movt", "xor", "use"}, {"cmp", "movt", "xor", "op"}},
        TbitCase{"MovtXorIsNottMovt", NOTT_MOVT, 15, {"movt", "xor", "use"}, {"cmp", "nott", "movt", "op"}},
        TbitCase{"NoNottWhileTIsReadAfter", NOTT_MOVT, 15, {"movt", "xor", "bt", "use"},
                 {"cmp", "movt", "xor", "bt", "op"}},
        TbitCase{"TwoNottGo", NOTT_PAIR, 1, {"nott", "nott", "bt", "use"}, {"cmp", "bt", "op"}},
        TbitCase{"TwoNottApartStay", NOTT_PAIR, 1, {"nott", "add", "nott", "bt", "use"},
                 {"cmp", "nott", "op", "nott", "bt", "op"}},
        TbitCase{"MovtBldZeroGoes", MOVT_BLD, 14, {"movt", "bld0", "bt", "use"}, {"cmp", "bt", "op"}},
        TbitCase{"BldOfBitOneStays", MOVT_BLD, 14, {"movt", "bld1", "bt", "use"}, {"cmp", "movt", "bld", "bt", "op"}}),
    [](const testing::TestParamInfo<TbitCase>& i) { return std::string(i.param.name); });

} // namespace
