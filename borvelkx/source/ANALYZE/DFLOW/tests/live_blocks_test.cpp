/* The live sets of all blocks of a scope at once, made from the RefBlocks of
 * small hand-built scopes and compared with hand-worked answers, and with the
 * per-Object search that the liveness queries use. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/bit_set.h"
#include "Option/kx_option.h"

#include <cctype>
#include <cstring>
#include <random>
#include <set>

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
    static ILNode* leaf_of(DflowFixture& f, char c) { return std::isupper((unsigned char)c) ? f.id(c) : var(c); }
    void assign_with_global(char b, const std::string& s)
    {
        ILNode* value = leaf_of(*this, s[2]);
        if (s.size() > 4)
            value = binary(IL_ADD, value, leaf_of(*this, s[4]));
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, leaf_of(*this, s[0]), value), block(b), 0);
    }
    Object* object_of(char c) { return std::isupper((unsigned char)c) ? named_obj(c) : obj(c); }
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
    /* a fresh function for the next case of a table */
    void restart()
    {
        TearDown();
        named.clear();
        SetUp();
    }
    /* the blocks and their edges, each block's assignments written "x=y" */
    void lay_out(const char* edges, const std::vector<std::pair<char, const char*>>& code)
    {
        graph(edges);
        for (const auto& [b, text] : code) {
            std::istringstream in(text);
            std::string s;
            while (in >> s)
                assign_with_global(b, s);
        }
    }
    void build(const LiveCase& c)
    {
        lay_out(c.edges, c.code);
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
        restart();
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
        restart();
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

namespace {

/* Dead sets: the last block before the end names variables dead there, and
 * the boundary cells say which of them no way on from the cell reads.
 * Upper-case variables have a symbol: G is global, S a static of the
 * function, the others locals whose address is not taken. */
struct DeadCase {
    const char* title;
    const char* edges;
    std::vector<std::pair<char, const char*>> code;
    bool call_in_b;
    const char* dead_at_end; /* named dead by the last block */
    int32_t maxrefs; /* above 0: the function cut into scopes of this many references */
    const char* dead_at_start; /* of dead_at_end, those in the start's dead set */
    const char* live_at_end; /* of G, S, V and W, those in the end's live set */
    const char* dead_into_last; /* of dead_at_end, those dead at the exits into the end's scope */
};

const DeadCase kDeadCases[] = {
    /* written on every way and never read: dead from the start; W is read
     * at the join */
    {"written on every way", "A>B A>C B>D C>D D>X", {{'B', "V=a"}, {'C', "V=b"}, {'D', "y=W"}}, false, "VW", 0, "V",
     "", ""},
    /* read on one way only: not dead before the fork, though the other way
     * writes it first */
    {"read on one way", "A>B A>C B>D C>D D>X", {{'B', "y=V"}, {'C', "V=b"}}, false, "V", 0, "", "", ""},
    /* written on every way and read after the join: the dead set does not
     * look past a write */
    {"read after writes on every way", "A>B A>C B>D C>D D>X", {{'B', "V=a"}, {'C', "V=b"}, {'D', "y=V"}}, false, "V",
     0, "", "", ""},
    {"read after a call", "A>B B>C C>X", {{'A', "V=a W=a"}, {'C', "y=V"}}, true, "VW", 0, "W", "", ""},
    /* a global named dead stays live at the end; a static read at the start
     * is carried to the end unless named dead */
    {"global and static at the end", "A>B B>X", {{'A', "y=S G=a"}}, false, "GS", 0, "G", "G", ""},
    {"static not named dead", "A>B B>X", {{'A', "y=S G=a"}}, false, "G", 0, "G", "GS", ""},
    /* cut into scopes: a scope's entry keeps what its first solve finds,
     * when the exits after it know nothing yet, so the dead sets reach the
     * exits into the end's scope only */
    {"across scopes", "A>B B>C C>D D>X", {{'A', "V=a"}, {'B', "a=b"}, {'C', "b=a"}, {'D', "y=a"}}, false, "V", 2, "",
     "", "V"},
    {"across scopes, read at the last", "A>B B>C C>D D>X", {{'A', "V=a"}, {'B', "a=b"}, {'C', "b=a"}, {'D', "y=V"}},
     false, "V", 2, "", "", ""},
};

struct DeadSetsFixture : LiveBlocksFixture {
    void build(const DeadCase& c)
    {
        lay_out(c.edges, c.code);
        for (auto& [name, sym] : symbols)
            sym->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        Sym_SetClass(symbol('G'), CLASS_EXTERN_DEF);
        if (symbols.count('S')) {
            Sym_SetClass(symbol('S'), CLASS_STATIC);
            symbol('S')->FuncNo = func.FuncNo;
        }
        if (c.call_in_b)
            statement_tree('B', call('F'));
        for (const char* v = c.dead_at_end; *v; ++v) {
            ILNode* n = IL_NewNode(IL_INFO_LIST);
            IL_SetInfoKind(n, (uint32_t)INFO_KIND_DEAD_SYMBOL);
            IL_SetWordPtr(n, 3, symbol(*v));
            statement_tree('X', n);
        }
        opt_cflow_maxrefs = c.maxrefs;
    }
    static bool holds(const BitSet* set, const Object* o)
    {
        return set && o && (uint32_t)o->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)o->ObjectNo);
    }
    std::string in_set(const char* vars, const BitSet* set)
    {
        std::string s;
        for (const char* v = vars; *v; ++v)
            if (holds(set, named_obj(*v)))
                s += *v;
        return s;
    }
    /* the cell of block b among the entries (or the exits) of every scope */
    BBlockListNode* cell_of(const BBlock* b, bool exits)
    {
        for (Scope* sc = func.FirstScope; sc; sc = sc->NextScope)
            for (BBlockListNode* c = exits ? sc->ExitList : sc->EntryList; c; c = c->next)
                if (c->block == b)
                    return c;
        return nullptr;
    }
};

} // namespace

TEST_F(DeadSetsFixture, DeadSetsOfSmallFunctions)
{
    for (const DeadCase& c : kDeadCases) {
        SCOPED_TRACE(c.title);
        restart();
        build(c);
        analyse();
        if (c.maxrefs > 0) {
            ASSERT_NE(func.FirstScope->NextScope, nullptr);
        }
        const BBlockListNode* first = cell_of(start, false);
        const BBlockListNode* last = cell_of(end, true);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(in_set(c.dead_at_end, first->DeadSet), c.dead_at_start);
        EXPECT_EQ(in_set(c.dead_at_end, last->DeadSet), c.dead_at_end);
        EXPECT_EQ(in_set("GSVW", last->LiveSet), c.live_at_end);
        const Scope* end_scope = end->Ext->BelongingScope;
        /* what nothing reads from the start on is dead at every boundary;
         * an exit holds as live nothing it holds as dead, but a global */
        for (Scope* sc = func.FirstScope; sc; sc = sc->NextScope) {
            for (BBlockListNode* e = sc->EntryList; e; e = e->next)
                for (const char* v = c.dead_at_start; *v; ++v)
                    EXPECT_TRUE(holds(e->DeadSet, named_obj(*v))) << *v << " at entry " << name(e->block);
            for (BBlockListNode* e = sc->ExitList; e; e = e->next) {
                const BBlock* next = e->block->HeadSuccList ? e->block->HeadSuccList->BBlock_ : nullptr;
                if (e != last && next && next->Ext->BelongingScope == end_scope) {
                    EXPECT_EQ(in_set(c.dead_at_end, e->DeadSet), c.dead_into_last) << "exit " << name(e->block);
                }
                for (const char* v = c.dead_at_start; *v; ++v)
                    EXPECT_TRUE(holds(e->DeadSet, named_obj(*v))) << *v << " at exit " << name(e->block);
                for (const char* v = c.dead_at_end; *v; ++v)
                    if (*v != 'G' && holds(e->DeadSet, named_obj(*v))) {
                        EXPECT_FALSE(holds(e->LiveSet, named_obj(*v))) << *v << " at exit " << name(e->block);
                    }
            }
        }
    }
    named.clear();
}

/* Seeded random functions (a chain of blocks with side edges forward and
 * back, statements over four locals and two temporaries, sometimes cut into
 * scopes), all four locals named dead at the end: no boundary holds as dead
 * a local that a block reachable from it reads before writing, and a
 * function of one scope has at its start exactly the locals no reachable
 * block reads. */
TEST_F(DeadSetsFixture, RandomFunctionsDeadSetsHoldNothingRead)
{
    std::mt19937 rng(1606);
    const std::string vars = "VWYZab", locals = "VWYZ";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        restart();
        const int n = 2 + (int)(rng() % 5);
        std::string edges;
        std::vector<std::string> code;
        for (int i = 0; i < n; ++i) {
            const char b = (char)('A' + i);
            edges += std::string(edges.empty() ? "" : " ") + b + ">" + (i + 1 < n ? (char)('A' + i + 1) : 'X');
            if (rng() % 2)
                edges += std::string(" ") + b + ">" + (char)('A' + rng() % (unsigned)n);
            std::string text;
            for (unsigned k = rng() % 4; k > 0; --k)
                text += std::string(text.empty() ? "" : " ") + vars[rng() % vars.size()] + "=" +
                        vars[rng() % vars.size()];
            code.push_back(text);
        }
        DeadCase c{"random", edges.c_str(), {}, false, "VWYZ", rng() % 2 ? 0 : 2 + (int32_t)(rng() % 3), "", "", ""};
        for (int i = 0; i < n; ++i)
            c.code.push_back({(char)('A' + i), code[(size_t)i].c_str()});
        SCOPED_TRACE(edges);
        build(c);
        analyse();
        /* the locals each block reads before it writes them */
        std::map<const BBlock*, std::string> reads;
        for (int i = 0; i < n; ++i) {
            std::string written, &r = reads[block((char)('A' + i))];
            std::istringstream in(code[(size_t)i]);
            for (std::string s; in >> s;) {
                if (written.find(s[2]) == std::string::npos && r.find(s[2]) == std::string::npos)
                    r += s[2];
                written += s[0];
            }
        }
        /* the locals read on some way from the given blocks on */
        const auto read_from = [&](std::vector<const BBlock*> work) {
            std::set<const BBlock*> seen(work.begin(), work.end());
            std::string r;
            while (!work.empty()) {
                const BBlock* b = work.back();
                work.pop_back();
                r += reads[b];
                for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                    if (seen.insert(e->BBlock_).second)
                        work.push_back(e->BBlock_);
            }
            std::string dead;
            for (char v : locals)
                if (named_obj(v) && r.find(v) == std::string::npos)
                    dead += v;
            return dead;
        };
        const auto subset = [](const std::string& a, const std::string& b) {
            return std::all_of(a.begin(), a.end(), [&](char x) { return b.find(x) != std::string::npos; });
        };
        for (Scope* sc = func.FirstScope; sc; sc = sc->NextScope) {
            for (BBlockListNode* e = sc->EntryList; e; e = e->next) {
                const std::string dead = in_set(locals.c_str(), e->DeadSet), truth = read_from({e->block});
                EXPECT_TRUE(subset(dead, truth)) << "entry " << name(e->block) << ": " << dead << " of " << truth;
                if (e->block == start && !func.FirstScope->NextScope) {
                    EXPECT_EQ(dead, truth);
                }
            }
            for (BBlockListNode* e = sc->ExitList; e; e = e->next) {
                std::vector<const BBlock*> next;
                for (BBlockEdge* x = e->block->HeadSuccList; x; x = x->Next)
                    next.push_back(x->BBlock_);
                const std::string dead = in_set(locals.c_str(), e->DeadSet);
                const std::string truth = e->block == end ? in_set(locals.c_str(), e->DeadSet) : read_from(next);
                EXPECT_TRUE(subset(dead, truth)) << "exit " << name(e->block) << ": " << dead << " of " << truth;
                EXPECT_EQ(in_set(dead.c_str(), e->LiveSet), "") << "exit " << name(e->block);
            }
        }
    }
    named.clear();
}
