/* The live sets of all blocks of a scope at once, made from the RefBlocks of
 * small hand-built scopes and compared with hand-worked answers, and with the
 * per-Object search that the liveness queries use. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/bit_set.h"
#include "Option/kx_option.h"

#include <random>

namespace {

struct LiveCase {
    const char* title;
    const char* edges;
    std::vector<std::pair<char, const char*>> code;
    bool call_in_b; /* block B also holds a call */
    /* variable, and the named blocks at whose end it is live */
    std::vector<std::pair<char, const char*>> live_out;
};

const LiveCase kCases[] = {
    /* the loop body reads i before redefining it: live round the back edge;
     * w is written at the top of the loop before anything reads it */
    {"loop", "A>B B>C B>D C>B D>X", {{'A', "i=z"}, {'B', "w=i"}, {'C', "i=i+z"}, {'D', "y=w"}}, false,
     {{'i', "ABC"}, {'z', "ABC"}, {'w', "B"}, {'y', ""}}},
    /* only the arm that does not define x carries the value from before */
    {"branch", "A>B A>C B>D C>D D>X", {{'B', "x=a"}, {'D', "y=x"}}, false, {{'x', "ABC"}, {'a', "A"}, {'y', ""}}},
    /* a block that kills before it reads hides its read from the blocks before */
    {"killed first", "A>B B>C C>X", {{'A', "x=a"}, {'B', "x=b y=x"}, {'C', "z=y"}}, false,
     {{'x', ""}, {'b', "A"}, {'y', "B"}}},
    /* a global is live at the scope's exit, so at every block's end after it */
    {"exit", "A>B B>X", {{'A', "G=a"}, {'B', "b=a"}}, false, {{'G', "AB"}, {'a', "A"}, {'b', ""}}},
    /* a temporary crosses the call untouched; the call reads the global */
    {"across a call", "A>B B>C C>X", {{'A', "x=a G=a"}, {'C', "y=x"}}, true, {{'x', "AB"}, {'G', "ABC"}, {'y', ""}}},
};

struct LiveBlocksFixture : DflowFixture {
    static ILNode* leaf_of(DflowFixture& f, char c) { return c == 'G' ? f.id('G') : var(c); }
    void assign_with_global(char b, const std::string& s)
    {
        ILNode* value = leaf_of(*this, s[2]);
        if (s.size() > 4)
            value = binary(IL_ADD, value, leaf_of(*this, s[4]));
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, leaf_of(*this, s[0]), value), block(b), 0);
    }
    Object* object_of(char c) { return c == 'G' ? named_obj('G') : obj(c); }
    /* the named blocks whose copied live-out set holds the variable */
    std::string block_live_out(char c, MemSection* section)
    {
        std::string s;
        const Object* o = object_of(c);
        for (const auto& [n, b] : named) {
            BitSet* out = Get_Live_Out_Of_BBlock(b, section);
            EXPECT_NE(out, nullptr) << n;
            if (out && (uint32_t)o->ObjectNo < BitSet_Size(out) && BitSet_Contains(out, (uint32_t)o->ObjectNo))
                s += n;
        }
        return s;
    }
    std::string searched_live_out(char c)
    {
        std::string s;
        for (const auto& [n, b] : named)
            if (Search_Live_Object_At_BBlock_Exit(b, object_of(c)))
                s += n;
        return s;
    }
    void build(const LiveCase& c)
    {
        graph(c.edges);
        for (const auto& [b, text] : c.code) {
            std::istringstream in(text);
            std::string s;
            while (in >> s)
                assign_with_global(b, s);
        }
        symbol('G')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        Sym_SetClass(symbol('G'), CLASS_EXTERN_DEF);
        if (c.call_in_b)
            statement_tree('B', call('F'));
    }
};

} // namespace

TEST_F(LiveBlocksFixture, SetsOfSmallScopes)
{
    for (const LiveCase& c : kCases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        build(c);
        analyse();
        EXPECT_EQ(Analyze_Live_Vars_Of_BBlocks(), 1);
        MemSection* section = nullptr;
        CreateMemSection(&section, "&live_blocks_test");
        for (const auto& [v, blocks] : c.live_out) {
            SCOPED_TRACE(std::string(1, v));
            ASSERT_NE(object_of(v), nullptr);
            EXPECT_EQ(block_live_out(v, section), blocks);
            EXPECT_EQ(searched_live_out(v), blocks);
        }
        Free_Live_Vars_Of_BBlocks();
        /* copies outlive the sets; the sets are gone */
        EXPECT_EQ(Get_Live_Out_Of_BBlock(block('A'), section), nullptr);
        DeleteMemSection(section);
    }
    named.clear();
}

/* The private test makes the sets and throws them away; a RefBlock whose
 * Object lies outside the table stops both forms. */
TEST_F(LiveBlocksFixture, PrivateTestAndBadObjectNumber)
{
    build(kCases[0]);
    analyse();
    Test_Live_Vars_Of_BBlocks();
    EXPECT_EQ(Get_Live_Out_Of_BBlock(block('A'), nullptr), nullptr);
    Object* i = obj('i');
    ASSERT_NE(i, nullptr);
    const int32_t saved = i->ObjectNo;
    i->ObjectNo = Dflow_NumOfObjects;
    const char* message = "\x95\xcf\x90\x94\x8f\xee\x95\xf1\x83"
                          "e\x81\\[\x83"
                          "u\x83\x8b\x94\xd4\x8d\x86\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2";
    EXPECT_DEATH(Analyze_Live_Vars_Of_BBlocks(), message);
    EXPECT_DEATH(Test_Live_Vars_Of_BBlocks(), message);
    i->ObjectNo = saved;
}

/* Seeded random scopes (a chain of blocks with forward and backward side
 * edges, a few statements over five temporaries and the global): every
 * block's set agrees with the per-Object search for every variable. */
TEST_F(LiveBlocksFixture, RandomScopesAgreeWithTheSearch)
{
    std::mt19937 rng(1603);
    const std::string vars = "abcdG";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        named.clear();
        SetUp();
        LiveCase c{"random", nullptr, {}, rng() % 4 == 0, {}};
        const int n = 2 + (int)(rng() % 5);
        std::string edges;
        std::vector<std::string> code;
        for (int i = 0; i < n; ++i) {
            const char b = (char)('A' + i);
            const char next = i + 1 < n ? (char)('A' + i + 1) : 'X';
            edges += std::string(edges.empty() ? "" : " ") + b + ">" + next;
            if (rng() % 2)
                edges += std::string(" ") + b + ">" + (char)('A' + rng() % (unsigned)n);
            std::string text;
            for (unsigned k = rng() % 4; k > 0; --k) {
                text += std::string(text.empty() ? "" : " ") + vars[rng() % vars.size()] + "=" + vars[rng() % vars.size()];
                if (rng() % 2)
                    text += std::string("+") + vars[rng() % vars.size()];
            }
            code.push_back(text);
        }
        for (int i = 0; i < n; ++i)
            c.code.push_back({(char)('A' + i), code[(size_t)i].c_str()});
        c.edges = edges.c_str();
        SCOPED_TRACE(edges);
        build(c);
        analyse();
        Analyze_Live_Vars_Of_BBlocks();
        MemSection* section = nullptr;
        CreateMemSection(&section, "&live_blocks_test");
        for (char v : vars) {
            if (object_of(v)) {
                EXPECT_EQ(block_live_out(v, section), searched_live_out(v)) << v;
            }
        }
        Free_Live_Vars_Of_BBlocks();
        DeleteMemSection(section);
    }
    named.clear();
}
