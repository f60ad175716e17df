/* The evaluation order of two references of one statement, asked while the
 * trees keep their shape (through the kept ancestors of each node) and
 * asked with the plain climb to the statement head: the two answer alike
 * for every pair, on generated statements of every depth, deep spines
 * whose references lie at depths a power of two apart and beside, and
 * bushy trees whose climbs meet below the top. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"

#include <random>

namespace {

struct EvalOrder : DflowFixture {
    void restart()
    {
        TearDown();
        named.clear();
        SetUp();
    }
};

/* One generated operand tree: leaves are the variables a..f, inner nodes
 * the binary operators and loads through a pointer. */
struct TreeGen {
    std::mt19937 rng;
    explicit TreeGen(unsigned seed) : rng(seed) {}
    int pick(int n) { return (int)(rng() % (unsigned)n); }
    ILNode* leaf() { return DflowFixture::var((char)('a' + pick(6))); }
    static ILNode* load(ILNode* pointer)
    {
        ILNode* n = IL_NewNode(IL_INDIRECT);
        IL_SetOp(n, 1, pointer);
        IL_SetParent(pointer, n);
        return n;
    }
    ILNode* inner(ILNode* a, ILNode* b)
    {
        static const int kinds[] = {IL_ADD, IL_SUB, IL_MUL};
        return DflowFixture::binary(kinds[pick(3)], a, b);
    }
    /* a random tree of about n nodes */
    ILNode* bushy(int n)
    {
        if (n <= 1)
            return leaf();
        if (pick(6) == 0)
            return load(bushy(n - 1));
        const int left = 1 + pick(n - 1);
        return inner(bushy(left), bushy(n - left));
    }
    /* a spine of the given length, each level with a leaf or a small tree
     * beside it, on either side */
    ILNode* spine(int length)
    {
        ILNode* t = leaf();
        for (int i = 0; i < length; ++i) {
            ILNode* side = pick(4) ? leaf() : bushy(3);
            t = pick(5) == 0 ? load(t) : pick(2) ? inner(t, side) : inner(side, t);
        }
        return t;
    }
};

/* every reference of the block's one statement */
std::vector<ILNode*> refs_of_block(BBlock* b)
{
    std::vector<ILNode*> v;
    for (char c = 'a'; c <= 'y'; ++c)
        if (Object* o = DflowFixture::obj(c))
            if (RefBlock* rb = Get_RefBlock_In_BBlock(b, o))
                for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                    v.push_back(n);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind == OBJ_INDIRECT)
            if (RefBlock* rb = Get_RefBlock_In_BBlock(b, o))
                for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                    v.push_back(n);
    return v;
}

} // namespace

TEST_F(EvalOrder, KeptAncestorsAnswerAsTheClimb)
{
    const struct {
        const char* shape;
        int size;
        int seeds;
    } cases[] = {
        {"spine", 1, 3},   {"spine", 2, 3},    {"spine", 3, 3},  {"spine", 7, 3},   {"spine", 8, 3},
        {"spine", 9, 3},   {"spine", 31, 2},   {"spine", 64, 2}, {"spine", 65, 2},  {"spine", 130, 2},
        {"spine", 200, 1}, {"bushy", 5, 4},    {"bushy", 20, 4}, {"bushy", 60, 3},  {"store", 20, 3},
        {"store", 70, 2},  {"two spines", 40, 3},
    };
    for (const auto& c : cases)
        for (int seed = 1; seed <= c.seeds; ++seed) {
            SCOPED_TRACE(std::string(c.shape) + " of " + std::to_string(c.size) + ", seed " + std::to_string(seed));
            restart();
            TreeGen gen((unsigned)(c.size * 131 + seed));
            graph("A>X");
            const std::string shape = c.shape;
            ILNode* tree;
            if (shape == "spine")
                tree = binary(IL_ASSIGN, var('y'), gen.spine(c.size));
            else if (shape == "bushy")
                tree = binary(IL_ASSIGN, var('y'), gen.bushy(c.size));
            else if (shape == "store")
                tree = binary(IL_ASSIGN, indirect(gen.spine(c.size / 2)), gen.bushy(c.size));
            else
                tree = binary(IL_ASSIGN, var('y'), binary(IL_ADD, gen.spine(c.size), gen.spine(c.size + 3)));
            statement_tree('A', tree);
            analyse();
            const std::vector<ILNode*> refs = refs_of_block(block('A'));
            ASSERT_GE(refs.size(), (size_t)c.size / 2 + 1);
            /* every pair of a short statement; in a long one each reference
             * with a few others, near and far */
            std::vector<std::pair<ILNode*, ILNode*>> pairs;
            for (size_t a = 0; a < refs.size(); ++a)
                for (size_t b = 0; b < refs.size(); ++b)
                    if (refs.size() <= 40 || gen.pick((int)refs.size()) < 12)
                        pairs.emplace_back(refs[a], refs[b]);
            std::vector<int> climbed;
            for (auto [a, b] : pairs)
                climbed.push_back(Is_Evaluated_Before(a, b));
            const Dflow_StaticTreeScope kept;
            size_t i = 0, wrong = 0;
            for (auto [a, b] : pairs)
                wrong += Is_Evaluated_Before(a, b) != climbed[i++];
            EXPECT_EQ(wrong, 0u) << "of " << pairs.size() << " pairs";
        }
    named.clear();
}
