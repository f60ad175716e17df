/* Aggressive local copy propagation on reference points, on allocated LIL
 * built by hand: r5 := r1 + r2; r6 := r5 makes the addition define r6 and
 * every later use of r5 read r6; a use of r6 between the two keeps the code. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/PEEPHOLE/loptcopy_refs.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R5 = 6, R6 = 7;

struct CopyOnRefs : AllocatedLilFixture {
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, a), ref(false, b)));
    }
    static ILNode* copy(int32_t dst, int32_t src)
    {
        ILNode* c = unary(IL_INT_COPY, ref(false, src));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    /* the statements, then the return that reads R0 */
    void code(std::initializer_list<ILNode*> stmts)
    {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        std::vector<ILNode*> all(stmts);
        all.push_back(ret);
        for (ILNode* s : all) {
            BBlock_InsertStmt(nullptr, s, block('A'), 0);
            Register_RefPoints_Of_Tree(s);
        }
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    /* block A's assignments as "dst=kind(operand registers)" */
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        BBlock* a = block('A');
        if (!a->Stmt)
            return v;
        for (ILNode* h = IL_ListFirst(a->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            std::string t = std::to_string(Lil_OptRegNo(IL_Op(s, 1))) + "=";
            ILNode* src = IL_Op(s, 2);
            t += IL_Kind(src) == IL_INT_COPY ? "copy(" : IL_Kind(src) == IL_INT_ADD ? "add(" : "op(";
            t += std::to_string(Lil_OptRegNo(IL_Op(src, 1)));
            if (IL_Kind(src) != IL_INT_COPY)
                t += "," + std::to_string(Lil_OptRegNo(IL_Op(src, 2)));
            v.push_back(t + ")");
        }
        return v;
    }
    static std::string s(int32_t dst, const char* kind, int32_t a, int32_t b = -1)
    {
        std::string t = std::to_string(dst) + "=" + kind + "(" + std::to_string(a);
        if (b >= 0)
            t += "," + std::to_string(b);
        return t + ")";
    }
};

/* A copy whose destination nothing reads goes as it stands. */
TEST_F(CopyOnRefs, TheDefinitionTakesTheCopysRegisterAndItsUsesReadIt)
{
    code({add(R5, R1, R2), copy(R6, R5), add(R0, R5, R6)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R6, "add", R1, R2), s(R0, "add", R6, R6)}));
}

TEST_F(CopyOnRefs, AUseOfTheCopysDestinationBeforeTheCopyKeepsTheCode)
{
    code({add(R5, R1, R2), add(R0, R6, R1), copy(R6, R5), add(R0, R5, R6)});
    const std::vector<std::string> before = listing();
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), before);
}

TEST_F(CopyOnRefs, ACopyNothingReadsGoes)
{
    code({add(R5, R1, R2), copy(R6, R5), add(R0, R5, R1)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R5, "add", R1, R2), s(R0, "add", R5, R1)}));
}

TEST_F(CopyOnRefs, ACopyOfARegisterIntoItselfGoes)
{
    code({add(R5, R1, R2), copy(R5, R5), add(R0, R5, R1)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R5, "add", R1, R2), s(R0, "add", R5, R1)}));
}

} // namespace
