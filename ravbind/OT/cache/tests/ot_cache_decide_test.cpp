// The cache pass's decision on its own tables: the walk in arrangement
// order, the virtual offset table and the trial placement of a group next to
// another, and the literal steps of a move.  The tables are laid out here by
// hand: one section record, its piece records, and groups of records with
// their offsets, sizes and flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/cache/tests/ot_cache_model.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// A record of a fixture: its name, offset, size, flags and piece (by index),
// and the functions that load it when it is a literal record (by name).
struct Rec {
    const char* name;
    uint32_t offset, size, inf;
    int piece;
    std::vector<const char*> users = {};
};

class OTCacheDecideTest : public ::testing::Test {
protected:
    void SetUp() override {
        ot_testPassContext().cache.groups = nullptr;
        section.sct_addr = 0x1000;
        section.sct_aln = 4;
        section.sct_clp = reinterpret_cast<OBSection*>(&section);  // compared only
    }
    void TearDown() override {
        ca_voff_free(ot_testPassContext());
        // The groups and records that the steps left (they free those they
        // take out).
        for (RARNGMNGINF* g = ot_testPassContext().cache.groups; g;) {
            RARNGMNGINF* next = g->nexttblp;
            for (RARNGFNCINF* f = g->rarngfnctblp; f;) {
                RARNGFNCINF* n = f->next_tblp;
                ca_free_literal_links(ot_testPassContext(), f);
                std::free(f);
                f = n;
            }
            std::free(g);
            g = next;
        }
        ot_testPassContext().cache.groups = nullptr;
        ot_testPassContext().cache.sections = nullptr;
        ca_free_mov_links(ot_testPassContext());
        subs.clear();
        names.clear();
    }
    // Pieces of the section, each of a size and an alignment, one behind
    // the other.
    void pieces(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
        uint32_t at = 0;
        for (const auto& p : list) {
            RARNG_SUB r{};
            r.rang_sub_off = r.rang_sub_org_off = at;
            r.rang_sub_size = r.rang_sub_org_size = p.first;
            r.rang_sub_aln = p.second;
            r.sub_rarngsct = &section;
            subs.push_back(r);
            at += p.first;
        }
        for (size_t k = 0; k + 1 < subs.size(); ++k) subs[k].sub_nexttblp = &subs[k + 1];
        section.rangsub_tblp = &subs.front();
    }
    // The groups in arrangement order, each a list of records; each literal
    // record stands for an entry of its own.
    void layout(const std::vector<std::vector<Rec>>& list) {
        RARNGMNGINF* before = nullptr;
        for (const auto& members : list) {
            RARNGMNGINF* g = oc_make<RARNGMNGINF>();
            g->prevtblp = before;
            if (before) before->nexttblp = g;
            else
                ot_testPassContext().cache.groups = g;
            before = g;
            RARNGFNCINF* prev = nullptr;
            for (const Rec& r : members) {
                RARNGFNCINF* f = oc_make<RARNGFNCINF>();
                names[f] = r.name;
                f->inf = r.inf;
                f->rarngfnc_offset = r.offset;
                f->rarngfnc_org_offset = r.offset;
                f->rarngfnc_size = r.size;
                f->rarngfnc_org_size = (r.inf & RARNGFNC_LITRTBL) ? (r.size ? r.size : 4) : r.size;
                f->rarngfnc_rarngsub_tblp = &subs[r.piece];
                f->rarngfnc_mngp = g;
                if (r.inf & RARNGFNC_LITRTBL) {
                    entries.emplace_back();
                    f->litr_tblp = &entries.back();
                    entryNames[f->litr_tblp] = r.name;
                }
                f->prev_tblp = prev;
                if (prev) prev->next_tblp = f;
                else g->rarngfnctblp = f;
                prev = f;
            }
        }
        // The links of the literal records with the functions that load them.
        for (const auto& members : list)
            for (const Rec& r : members)
                for (const char* user : r.users) {
                    ca_add_ltrtofnc(at(r.name), newNode(at(user)));
                    ca_add_fnctoltr(at(user), newNode(at(r.name)));
                }
    }
    static CALinkNode* newNode(RARNGFNCINF* to) {
        CALinkNode* n = oc_make<CALinkNode>();
        n->function = to;
        return n;
    }
    // A record's name: a literal record by its entry, a copy marked "'".
    std::string nameOf(const RARNGFNCINF* f) {
        if (!f) return "-";
        if (!(f->inf & RARNGFNC_LITRTBL)) return names[f];
        return entryNames[f->litr_tblp] + ((f->inf & RARNGFNC_CPLITR) ? "'" : "");
    }
    // "l:f g" per literal record of a chain: the functions that load it.
    std::string users(const RARNGFNCINF* chain) {
        std::string out;
        for (const RARNGFNCINF* l = chain; l; l = l->next_tblp) {
            out += (out.empty() ? "" : " ") + nameOf(l) + ":";
            for (const CALinkNode* n = static_cast<const CALinkNode*>(l->ltrtofnc_tblp); n; n = n->next)
                out += nameOf(n->function) + (n->next ? "," : "");
        }
        return out;
    }
    // "f>l g" per function: the literal records it loads.
    std::string loads(std::initializer_list<const char*> functions) {
        std::string out;
        for (const char* name : functions) {
            out += (out.empty() ? "" : " ") + std::string(name) + ">";
            for (const CALinkNode* n = static_cast<const CALinkNode*>(at(name)->fnctoltr_tblp); n; n = n->next)
                out += nameOf(n->function) + (n->next ? "," : "");
        }
        return out;
    }
    RARNGFNCINF* at(const std::string& name) {
        for (const auto& n : names)
            if (n.second == name) return const_cast<RARNGFNCINF*>(n.first);
        ADD_FAILURE() << "no record " << name;
        return nullptr;
    }
    // "name@voffset" of every record that has an entry of the last trial, by
    // virtual offset.
    std::string trial() {
        std::vector<std::pair<uint32_t, std::string>> placed;
        for (RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp)
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                const auto* e = static_cast<const CAVOffEntry*>(f->rarngfnc_voffp);
                if (e && e->record == f) placed.push_back({e->offset, nameOf(f)});
            }
        std::sort(placed.begin(), placed.end());
        std::string out;
        char text[64];
        for (const auto& p : placed) {
            std::snprintf(text, sizeof text, "%s%s@%x", out.empty() ? "" : " ", p.second.c_str(), p.first);
            out += text;
        }
        return out;
    }
    // "[a b][c]": the groups in arrangement order with their members.
    std::string order() {
        std::string out;
        for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
            out += "[";
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
                out += nameOf(f) + (f->next_tblp ? " " : "");
            out += "]";
        }
        return out;
    }
    RARNG_SCT section{};
    std::deque<RARNG_SUB> subs;
    std::deque<OFFINF_KX> entries;
    std::map<const RARNGFNCINF*, std::string> names;
    std::map<const OFFINF_KX*, std::string> entryNames;
};

TEST_F(OTCacheDecideTest, TheWalkInArrangementOrderStepsOverEmptyGroups) {
    pieces({{0x10, 2}});
    layout({{{"a", 0, 4, 0, 0}, {"b", 4, 4, 0, 0}}, {}, {{"c", 8, 4, 0, 0}}});
    RARNGMNGINF* g = ot_testPassContext().cache.groups;
    RARNGFNCINF* f = nullptr;
    std::string walked;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        walked += names[f];
        EXPECT_EQ(f->rarngfnc_mngp, g) << names[f];
    }
    EXPECT_EQ(walked, "abc");
    EXPECT_EQ(g, nullptr);
    // From a group without records: the first record behind it.
    RARNGMNGINF* empty = ot_testPassContext().cache.groups->nexttblp;
    g = empty;
    f = nullptr;
    caStepFnc(g, f);
    EXPECT_EQ(f, at("c"));
    EXPECT_EQ(g, empty->nexttblp);
}

TEST_F(OTCacheDecideTest, TheVirtualOffsetTableIsReusedFromTrialToTrial) {
    pieces({{0x10, 2}});
    layout({{{"a", 0, 4, 0, 0}, {"b", 4, 4, 0, 0}, {"c", 8, 4, 0, 0}}});
    RARNGFNCINF *a = at("a"), *b = at("b"), *c = at("c");
    uint32_t running = 0x20;
    ca_voff_rewind(ot_testPassContext());
    ca_voff_place(ot_testPassContext(), a, running, 0);
    ca_voff_place(ot_testPassContext(), b, running, 0);
    ca_voff_place(ot_testPassContext(), c, running, 0);
    EXPECT_EQ(ca_voff_used(ot_testPassContext()), 3u);
    EXPECT_EQ(ca_voff_secured(ot_testPassContext()), 3u);
    EXPECT_EQ(ca_get_voff(c), 0x28u);
    // A second trial takes the entries again from the first, each cleared.
    ca_voff_rewind(ot_testPassContext());
    CAVOffEntry* e = ca_voff_alloc(ot_testPassContext());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->record, nullptr);
    EXPECT_EQ(e->offset, 0u);
    running = 0x40;
    ca_voff_place(ot_testPassContext(), c, running, 0);
    EXPECT_EQ(ca_voff_used(ot_testPassContext()), 2u);
    EXPECT_EQ(ca_voff_secured(ot_testPassContext()), 3u);
    EXPECT_EQ(ca_get_voff(c), 0x40u);
    // a's entry now belongs to no record, b's to c: both lie where they lie.
    EXPECT_EQ(ca_get_voff(a), 0u);
    EXPECT_EQ(ca_get_voff(b), 4u);
    ca_voff_free(ot_testPassContext());
    EXPECT_EQ(ca_voff_secured(ot_testPassContext()), 0u);
    EXPECT_EQ(c->rarngfnc_voffp, nullptr);
    EXPECT_EQ(ca_get_voff(c), 8u);
}

TEST_F(OTCacheDecideTest, ARecordsVirtualOffset) {
    // The section at 0x1000 aligned to 16, its piece to 4.
    section.sct_aln = 16;
    pieces({{0x90, 4}});
    layout({{{"f", 0x10, 0x0C, 0, 0}, {"in", 0x14, 0, RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL, 0}},
            {{"fixed", 0x80, 0x10, RARNGFNC_ABS | RARNGFNC_NOT_MOVE, 0}}});
    at("fixed")->rarngfnc_fwd_gap_size = 6;
    const struct {
        const char* name;
        const char* record;
        uint32_t running;
        int flag;
        uint32_t offset, gap, after;  // the entry's offset and gap, the running offset after it
    } cases[] = {
        {"on the piece's alignment", "f", 0x22, 0, 0x24, 0, 0x30},
        {"on the section's alignment", "f", 0x22, 1, 0x30, 0, 0x3C},
        {"a fixed record keeps its place, what follows goes behind it", "fixed", 0x22, 1, 0x80, 6, 0x90},
        {"a literal inside its function keeps its distance", "in", 0x40, 1, 0x28, 0, 0x40},
    };
    for (const auto& c : cases) {
        ca_voff_rewind(ot_testPassContext());
        uint32_t base = 0x24;
        if (std::string(c.record) == "in") ca_voff_place(ot_testPassContext(), at("f"), base, 0);  // f at 0x24
        uint32_t running = c.running;
        ca_voff_place(ot_testPassContext(), at(c.record), running, c.flag);
        const auto* e = static_cast<const CAVOffEntry*>(at(c.record)->rarngfnc_voffp);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->offset, c.offset) << c.name;
        EXPECT_EQ(e->gap, c.gap) << c.name;
        EXPECT_EQ(running, c.after) << c.name;
        // The records themselves do not move.
        EXPECT_EQ(at(c.record)->rarngfnc_offset, std::string(c.record) == "f" ? 0x10u
                                                 : std::string(c.record) == "in" ? 0x14u : 0x80u) << c.name;
    }
}
TEST_F(OTCacheDecideTest, ATrialPlacesTheMovedGroupAndGivesTheSectionsGrowth) {
    // a, b, c in one piece aligned to 4; c's group goes behind a's (mode 2) or
    // in front of it (mode 1); b is on the section's alignment either way, as
    // a record whose neighbour changed.
    const struct {
        const char* name;
        uint32_t sectionAlign, cSize;
        int mode;
        const char* placed;
        uint32_t growth;
    } cases[] = {
        {"behind, nothing grows", 4, 0x08, 2, "a@0 c@10 b@18", 0},
        {"in front, nothing grows", 4, 0x08, 1, "c@0 a@8 b@18", 0},
        {"behind, b on 8: the end is not rounded", 8, 0x06, 2, "a@0 c@10 b@18", 2},
        {"behind, b on 16: the end is rounded to 16", 16, 0x06, 2, "a@0 c@10 b@20", 0x0A},
    };
    for (const auto& c : cases) {
        TearDown();
        section.sct_aln = c.sectionAlign;
        section.sct_size = 0x30 + c.cSize;
        pieces({{0x40, 4}});
        layout({{{"a", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x20, 0, 0}}, {{"c", 0x30, c.cSize, 0, 0}}});
        EXPECT_EQ(ca_trial_arrange(ot_testPassContext(), at("a")->rarngfnc_mngp, at("c")->rarngfnc_mngp, c.mode),
                  c.growth)
            << c.name;
        EXPECT_EQ(trial(), c.placed) << c.name;
        // A trial changes no record.
        EXPECT_EQ(order(), "[a][b][c]") << c.name;
        EXPECT_EQ(at("b")->rarngfnc_offset, 0x10u) << c.name;
    }
}

TEST_F(OTCacheDecideTest, ATrialOverAFixedFunction) {
    // e's group goes behind b's: the fixed d keeps its place and the running
    // offset jumps to its end.
    section.sct_size = 0x58;
    pieces({{0x58, 4}});
    layout({{{"a", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x10, 0, 0}}, {{"d", 0x40, 0x10, RARNGFNC_ABS | RARNGFNC_NOT_MOVE, 0}},
            {{"e", 0x50, 0x08, 0, 0}}});
    EXPECT_EQ(ca_trial_arrange(ot_testPassContext(), at("b")->rarngfnc_mngp, at("e")->rarngfnc_mngp, 2), 0u);
    EXPECT_EQ(trial(), "a@0 b@10 e@20 d@40");
    // e's group in front of a's: e at the start, the rest behind it up to d.
    EXPECT_EQ(ca_trial_arrange(ot_testPassContext(), at("a")->rarngfnc_mngp, at("e")->rarngfnc_mngp, 1), 0u);
    EXPECT_EQ(trial(), "e@0 a@8 b@18 d@40");
    EXPECT_EQ(ca_voff_used(ot_testPassContext()), 4u);
    EXPECT_EQ(ca_voff_secured(ot_testPassContext()), 4u);
}

TEST_F(OTCacheDecideTest, ATrialMovesAGroupWithItsLiterals) {
    // a with its literal la, b with lb, then c, in one piece; b's group goes
    // behind c's.
    const struct {
        const char* name;
        std::vector<const char*> lbUsers;
        const char* placed;
        uint32_t growth;
    } cases[] = {
        {"the literal goes with its function", {"b"}, "a@0 la@10 c@14 b@1c lb@2c", 0},
        // lb stays for a, and b's group takes it along too: the section grows
        // by its size.
        {"a literal that a function in front loads stays too", {"a", "b"}, "a@0 la@10 c@18 b@20 lb@30", 4},
    };
    for (const auto& c : cases) {
        TearDown();
        section.sct_size = 0x30;
        pieces({{0x30, 4}});
        layout({{{"a", 0, 0x10, RARNGFNC_OBJ_C, 0}, {"la", 0x10, 4, RARNGFNC_LITRTBL, 0, {"a"}}},
                {{"b", 0x14, 0x10, RARNGFNC_OBJ_C, 0}, {"lb", 0x24, 4, RARNGFNC_LITRTBL, 0, c.lbUsers}},
                {{"c", 0x28, 0x08, RARNGFNC_OBJ_C, 0}}});
        EXPECT_EQ(ca_trial_arrange(ot_testPassContext(), at("c")->rarngfnc_mngp, at("b")->rarngfnc_mngp, 2), c.growth)
            << c.name;
        EXPECT_EQ(trial(), c.placed) << c.name;
    }
}
TEST_F(OTCacheDecideTest, TheMovedGroupsLiteralsThatOthersLoadStayBehind) {
    // b's group holds b and its literal lb (inside b's body: in-body literals
    // have no size of their own); a and c stand around it.
    const struct {
        const char* name;
        std::vector<const char*> lbUsers;
        const char* staying;  // the chain: each literal with its functions
        const char* moved;    // the groups after the step
        const char* loads;
    } cases[] = {
        {"only b loads it: it travels", {"b"}, "", "[a][b lb][c]", "a> b>lb c>"},
        {"b and a load it: a copy stays for a", {"b", "a"}, "lb':a", "[a][b lb][c]", "a>lb' b>lb c>"},
        {"only a and c load it: it stays", {"a", "c"}, "lb:a,c", "[a][b][c]", "a>lb b> c>lb"},
    };
    for (const auto& c : cases) {
        TearDown();
        pieces({{0x40, 4}});
        layout({{{"a", 0, 0x10, 0, 0}},
                {{"b", 0x10, 0x14, 0, 0}, {"lb", 0x20, 0, RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL, 0, c.lbUsers}},
                {{"c", 0x24, 0x10, 0, 0}}});
        RARNGFNCINF* chain = ca_split_moved_literals(ot_testPassContext(), at("b"));
        EXPECT_EQ(users(chain), c.staying) << c.name;
        EXPECT_EQ(order(), c.moved) << c.name;
        EXPECT_EQ(loads({"a", "b", "c"}), c.loads) << c.name;
        // A literal record that stays stands outside a function's body now.
        for (const RARNGFNCINF* l = chain; l; l = l->next_tblp) {
            EXPECT_EQ(l->inf & (RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT), RARNGFNC_EXTRACT) << c.name;
            EXPECT_EQ(l->rarngfnc_size, 4u) << c.name;
        }
        // The steps behind give the chain its place; here it joins a's group.
        if (chain) {
            RARNGFNCINF* a = at("a");
            a->next_tblp = chain;
            chain->prev_tblp = a;
            for (RARNGFNCINF* l = chain; l; l = l->next_tblp) l->rarngfnc_mngp = a->rarngfnc_mngp;
        }
    }
}

TEST_F(OTCacheDecideTest, FunctionsInFrontOfTheSeamKeepTheirLiteralsNearThem) {
    // x and a in front of the seam behind a's group, both loading l2 behind
    // c; b's group goes behind a's (mode 2).
    const struct {
        const char* name;
        std::vector<const char*> l2Users;
        const char* groups;
        const char* loads;
    } cases[] = {
        // x's load gets a copy behind a, a's joins it, and the copy takes the
        // place of l2, which no one loads any more.
        {"x and a", {"x", "a"}, "[x][a l2][c][b]", "x>l2 a>l2 c>"},
        {"x, a and c: c keeps its own", {"x", "a", "c"}, "[x][a l2'][c l2][b]", "x>l2' a>l2' c>l2"},
        {"a alone: l2 itself comes along", {"a"}, "[x][a l2][c][b]", "x> a>l2 c>"},
    };
    for (const auto& c : cases) {
        TearDown();
        pieces({{0x40, 4}});
        layout({{{"x", 0, 0x10, 0, 0}}, {{"a", 0x10, 0x10, 0, 0}},
                {{"c", 0x20, 0x08, 0, 0}, {"l2", 0x28, 4, RARNGFNC_LITRTBL, 0, c.l2Users}},
                {{"b", 0x2C, 0x10, 0, 0}}});
        ca_fix_target_literals(ot_testPassContext(), at("a"), 2);
        EXPECT_EQ(order(), c.groups) << c.name;
        EXPECT_EQ(loads({"x", "a", "c"}), c.loads) << c.name;
    }
    // A literal right at the end of a's group, heading c's group: the moved
    // group goes in front of it, so it comes behind a all the same.
    TearDown();
    pieces({{0x40, 4}});
    layout({{{"x", 0, 0x10, 0, 0}}, {{"a", 0x10, 0x10, 0, 0}},
            {{"l2", 0x20, 4, RARNGFNC_LITRTBL, 0, {"x", "a"}}, {"c", 0x24, 0x08, 0, 0}}, {{"b", 0x2C, 0x10, 0, 0}}});
    ca_fix_target_literals(ot_testPassContext(), at("a"), 2);
    EXPECT_EQ(order(), "[x][a l2][c][b]");
    EXPECT_EQ(loads({"x", "a", "c"}), "x>l2 a>l2 c>");
}

TEST_F(OTCacheDecideTest, TheMovedGroupsFunctionsTakeTheirLiteralsAlong) {
    // b and b2 move; both load lx behind n, which n loads too (or not).
    const struct {
        const char* name;
        std::vector<const char*> lxUsers;
        const char* groups;
        const char* loads;
    } cases[] = {
        {"n loads it too: one copy travels for both", {"b", "b2", "n"}, "[b b2 lx'][n lx]", "b>lx' b2>lx' n>lx"},
        {"only the moved ones: the record itself travels", {"b", "b2"}, "[b b2 lx][n]", "b>lx b2>lx n>"},
    };
    for (const auto& c : cases) {
        TearDown();
        pieces({{0x40, 4}});
        layout({{{"b", 0, 0x10, 0, 0}, {"b2", 0x10, 0x10, 0, 0}},
                {{"n", 0x20, 0x10, 0, 0}, {"lx", 0x30, 4, RARNGFNC_LITRTBL, 0, c.lxUsers}}});
        ca_fix_moved_literals(ot_testPassContext(), at("b"));
        EXPECT_EQ(order(), c.groups) << c.name;
        EXPECT_EQ(loads({"b", "b2", "n"}), c.loads) << c.name;
    }
    // The moved group ends with a copy of lx already: b2 joins it rather
    // than taking another.
    TearDown();
    pieces({{0x40, 4}});
    layout({{{"b", 0, 0x10, 0, 0}, {"b2", 0x10, 0x10, 0, 0}, {"lc", 0x20, 4, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0, {"b"}}},
            {{"n", 0x24, 0x10, 0, 0}, {"lx", 0x34, 4, RARNGFNC_LITRTBL, 0, {"b2", "n"}}}});
    at("lc")->litr_tblp = at("lx")->litr_tblp;
    ca_fix_moved_literals(ot_testPassContext(), at("b"));
    EXPECT_EQ(order(), "[b b2 lx'][n lx]");
    EXPECT_EQ(loads({"b", "b2", "n"}), "b>lx' b2>lx' n>lx");
}

TEST_F(OTCacheDecideTest, LiteralsBehindTheMovedGroupStayForTheFunctionsInFrontOfIt) {
    // s1 in front of b's group loads ln behind n, which begins b's piece's
    // rest; a's group elsewhere takes b (mode 2).
    pieces({{0x40, 4}, {0x10, 4}});
    layout({{{"s1", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x10, 0, 0}},
            {{"n", 0x20, 0x10, 0, 0}, {"ln", 0x30, 4, RARNGFNC_LITRTBL, 0, {"s1", "n"}}}, {{"a", 0x40, 0x10, 0, 1}}});
    RARNGFNCINF* chain = ca_fix_passed_literals(ot_testPassContext(), at("a"), at("b"), 2);
    EXPECT_EQ(users(chain), "ln':s1");
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->rarngfnc_mngp, at("s1")->rarngfnc_mngp);
    EXPECT_EQ(loads({"s1", "n"}), "s1>ln' n>ln");
    // Nothing to do when the group behind the moved one lies in another
    // piece, or nothing of the piece stands in front of it.
    EXPECT_EQ(ca_fix_passed_literals(ot_testPassContext(), at("b"), at("n"), 2), nullptr);
    EXPECT_EQ(ca_fix_passed_literals(ot_testPassContext(), at("a"), at("s1"), 2), nullptr);
    // The copy joins s1's group, as the relinking puts it there.
    RARNGFNCINF* s1 = at("s1");
    s1->next_tblp = chain;
    chain->prev_tblp = s1;
    // A literal that heads the group behind the moved one stays where it is,
    // in front of that group's functions: no copy.
    TearDown();
    pieces({{0x40, 4}, {0x10, 4}});
    layout({{{"s1", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x10, 0, 0}},
            {{"ln", 0x20, 4, RARNGFNC_LITRTBL, 0, {"s1", "n"}}, {"n", 0x24, 0x10, 0, 0}}, {{"a", 0x40, 0x10, 0, 1}}});
    EXPECT_EQ(ca_fix_passed_literals(ot_testPassContext(), at("a"), at("b"), 2), nullptr);
    EXPECT_EQ(loads({"s1", "n"}), "s1>ln n>ln");
}

// A literal of the moved group that stays for s1 in front of it is no
// literal of the functions passed over, whatever offset an earlier move
// left it (one beyond the group behind, here): copying it again would link
// it into the chain twice.
TEST_F(OTCacheDecideTest, ALiteralThatStaysIsNotPassedOverAgain) {
    pieces({{0x40, 4}, {0x10, 4}});
    layout({{{"s1", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x10, 0, 0}, {"lb", 0x38, 4, RARNGFNC_LITRTBL, 0, {"s1"}}},
            {{"n", 0x20, 0x10, 0, 0}}, {{"a", 0x40, 0x10, 0, 1}}});
    RARNGFNCINF* chain = ca_split_moved_literals(ot_testPassContext(), at("b"));
    EXPECT_EQ(users(chain), "lb:s1");
    EXPECT_EQ(ca_fix_passed_literals(ot_testPassContext(), at("a"), at("b"), 2), nullptr);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->next_tblp, nullptr);
    EXPECT_EQ(loads({"s1", "n"}), "s1>lb n>");
    // The chain joins s1's group, as the relinking puts it there.
    RARNGFNCINF* s1 = at("s1");
    s1->next_tblp = chain;
    chain->prev_tblp = s1;
    chain->rarngfnc_mngp = s1->rarngfnc_mngp;
}

TEST_F(OTCacheDecideTest, ACopyTakesOverTheLoadsOfItsFunctions) {
    // f loads l; a copy of l that f now uses heads a chain: f's link follows.
    pieces({{0x40, 4}});
    layout({{{"f", 0, 0x10, 0, 0}, {"l", 0x10, 4, RARNGFNC_LITRTBL, 0, {"f"}}}, {{"g", 0x14, 0x10, 0, 0}}});
    RARNGFNCINF* l = at("l");
    RARNGFNCINF* copy = oc_make<RARNGFNCINF>();
    *copy = *l;
    copy->prev_tblp = copy->next_tblp = nullptr;
    copy->ltrtofnc_tblp = newNode(at("f"));
    copy->inf |= RARNGFNC_CPLITR;
    ca_redirect_copies(copy);
    EXPECT_EQ(loads({"f"}), "f>l'");
    // The copy goes behind g, where the relinking would put it.
    RARNGFNCINF* g = at("g");
    g->next_tblp = copy;
    copy->prev_tblp = g;
    copy->rarngfnc_mngp = g->rarngfnc_mngp;
    // Another record of the entry taking over the last load of one: the one
    // left takes its flags and gap, the other is freed.
    l->rarngfnc_fwd_gap_size = 2;
    CALinkNode* n = static_cast<CALinkNode*>(at("f")->fnctoltr_tblp);
    n->function = l;
    static_cast<CALinkNode*>(copy->ltrtofnc_tblp)->function = at("g");
    ca_move_literal_ref(ot_testPassContext(), copy, at("f"), n);
    EXPECT_EQ(order(), "[f][g l]");
    EXPECT_EQ(copy->rarngfnc_fwd_gap_size, 2u);
    EXPECT_EQ(users(copy), "l:g,f");
}

TEST_F(OTCacheDecideTest, APiecesSizeAfterAMove) {
    // f, then g 8 bytes behind its end, heading the next piece of the section;
    // the first piece's alignment, f's kind and a literal inside f's body
    // vary.
    const struct {
        const char* name;
        uint32_t align, inf;
        bool literalInside;
        uint32_t size;
    } cases[] = {
        {"aligned to 4: it ends at its last record", 4, RARNGFNC_OBJ_C, false, 0x20},
        {"aligned to 16: the fill up to the next piece is its own", 16, RARNGFNC_OBJ_C, false, 0x28},
        {"a literal inside the function's body ends nothing", 4, RARNGFNC_OBJ_C, true, 0x20},
        {"assembly code keeps its size", 4, 0, false, 0x28},
    };
    for (const auto& c : cases) {
        TearDown();
        pieces({{0x28, c.align}, {0x10, 4}});
        std::vector<Rec> first{{"f", 0, 0x20, c.inf, 0}};
        if (c.literalInside) first.push_back({"lf", 0x18, 0, RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL, 0, {"f"}});
        layout({first, {{"g", 0x28, 0x10, RARNGFNC_OBJ_C, 1}}});
        caRecalcSubRange(at("f"));
        EXPECT_EQ(subs[0].rang_sub_off, 0u) << c.name;
        EXPECT_EQ(subs[0].rang_sub_size, c.size) << c.name;
    }
}

TEST_F(OTCacheDecideTest, ALiteralRecordsWidthOutsideAFunctionsBody) {
    RARNGFNCINF l{};
    const struct {
        uint32_t inf, orgSize;
        uint32_t afterInf, size;
    } cases[] = {
        {RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL, 4, RARNGFNC_LITRTBL | RARNGFNC_EXTRACT, 4},
        {RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL, 2, RARNGFNC_LITRTBL | RARNGFNC_EXTRACT, 2},
        {RARNGFNC_LITRTBL, 4, RARNGFNC_LITRTBL, 4},
    };
    for (const auto& c : cases) {
        l.inf = c.inf;
        l.rarngfnc_org_size = c.orgSize;
        l.rarngfnc_size = 0;
        ca_set_literal_size(&l);
        EXPECT_EQ(l.inf, c.afterInf);
        EXPECT_EQ(l.rarngfnc_size, c.size);
    }
}
TEST_F(OTCacheDecideTest, EachLiteralLoadKnowsItsFunctionAndLiteral) {
    // a and b load la; a load at 0x30 lies in no function; a deleted load
    // is passed over.
    pieces({{0x40, 4}});
    SCT_SUB_OPT code{};
    subs[0].sct_sub_opt = &code;
    layout({{{"a", 0, 0x10, 0, 0}}, {{"b", 0x10, 0x10, 0, 0}, {"la", 0x20, 4, RARNGFNC_LITRTBL, 0, {"a", "b"}}}});
    ot_testPassContext().cache.sections = &section;
    const OFFINF_KX* entry = at("la")->litr_tblp;
    MOVINF loads[4] = {};
    OFFINF_KX records[4] = {};
    const uint32_t at_[4] = {0x04, 0x16, 0x30, 0x08};
    for (int k = 0; k < 4; ++k) {
        loads[k].mov_litroffp = const_cast<OFFINF_KX*>(entry);
        records[k].secoffset = at_[k];
        records[k].off_inst_kind = INST_MOV;
        records[k].off_infptr = &loads[k];
        records[k].next = k < 3 ? &records[k + 1] : nullptr;
    }
    records[3].off_inf = DEL_ON;
    code.sub_opt_offinftopp = &records[0];
    ca_recalc_mov_disp_section(ot_testPassContext(), section.sct_clp);
    const struct {
        const char* function;  // null: none
        uint32_t offset;
    } expected[3] = {{"a", 4}, {"b", 6}, {nullptr, 0}};
    for (int k = 0; k < 3; ++k) {
        const CAMovLink* link = ca_mov_link(ot_testPassContext(), &loads[k]);
        ASSERT_TRUE(link) << k;
        EXPECT_EQ(link->function, expected[k].function ? at(expected[k].function) : nullptr) << k;
        EXPECT_EQ(link->offset, expected[k].offset) << k;
        EXPECT_EQ(link->literal, at("la")) << k;
    }
    EXPECT_EQ(ca_mov_link(ot_testPassContext(), &loads[3]), nullptr);
    // The function is found once; the literal anew after each move: a's own
    // record of the entry now.
    RARNGFNCINF* copy = oc_make<RARNGFNCINF>();
    *copy = *at("la");
    copy->inf |= RARNGFNC_CPLITR;
    copy->prev_tblp = copy->next_tblp = nullptr;
    copy->ltrtofnc_tblp = newNode(at("a"));
    RARNGFNCINF* a = at("a");
    a->next_tblp = copy;
    copy->prev_tblp = a;
    copy->rarngfnc_mngp = a->rarngfnc_mngp;
    ca_redirect_copies(copy);
    a->rarngfnc_org_offset = 0x100;
    ca_recalc_mov_disp_section(ot_testPassContext(), section.sct_clp);
    EXPECT_EQ(ca_mov_link(ot_testPassContext(), &loads[0])->function, a);
    EXPECT_EQ(ca_mov_link(ot_testPassContext(), &loads[0])->literal, copy);
    EXPECT_EQ(ca_mov_link(ot_testPassContext(), &loads[1])->literal, at("la"));
    ca_free_mov_links(ot_testPassContext());
    EXPECT_EQ(ca_mov_link(ot_testPassContext(), &loads[0]), nullptr);
    ot_testPassContext().cache.sections = nullptr;
}

// The pair check over a link model laid out here: a start group with code
// sections, their pieces, compiled units and function symbols.
class OTCachePairTest : public OTCacheModel {
protected:
    // A code section of the start group at an address.
    OBSection* section(uint32_t address, uint32_t size) {
        if (!start) start = group(0x1000);
        return OTCacheModel::section(start, address, size);
    }
    // A piece of a compiled unit's code at an offset of a section.
    CMPosition piece(OBSection* s, uint32_t offset, uint32_t size) {
        CMPosition p = OTCacheModel::piece(s, offset, size, 4);
        unit(p, 0, size);
        return p;
    }
    // A function symbol of a piece.
    const OBSymbol* function(const char* name, CMPosition p, uint32_t value, uint32_t size) {
        return OBSymbolList::at(symbol(name, p, value, size));
    }
    // "[a b][c]": the groups with their members.
    std::string groups() {
        std::string out;
        for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
            out += "[";
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
                out += symbolNames[f->symtbl_posp] + (f->next_tblp ? " " : "");
            out += "]";
        }
        return out;
    }

    CMPosition start = nullptr;
};

TEST_F(OTCachePairTest, NeighboursBecomeOneGroupAndOtherPairsNeedATrial) {
    // Code section P with a, b, c each in a piece of its own, and Q with d.
    OBSection* p = section(0x1000, 0x30);
    OBSection* q = section(0x1030, 0x10);
    const OBSymbol* a = function("a", piece(p, 0, 0x10), 0, 0x10);
    const OBSymbol* b = function("b", piece(p, 0x10, 0x10), 0, 0x10);
    const OBSymbol* c = function("c", piece(p, 0x20, 0x10), 0, 0x10);
    const OBSymbol* d = function("d", piece(q, 0, 0x10), 0, 0x10);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ASSERT_EQ(groups(), "[a][b][c][d]");
    // Different sections, or one group: nothing.
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, d), 0);
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, a), 0);
    // c's group "Move NG": it is not moved next to a.
    RARNGMNGINF* gc = ot_testPassContext().cache.groups->nexttblp->nexttblp;
    gc->inf |= RARNGMNG_MOVE_NG;
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, c), 0);
    EXPECT_EQ(groups(), "[a][b][c][d]");
    gc->inf &= ~RARNGMNG_MOVE_NG;
    // b's group behind a's: appended to it; then c's group behind that one,
    // asked the other way round.
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, b), 0);
    EXPECT_EQ(groups(), "[a b][c][d]");
    EXPECT_EQ(ca_check_place(ot_testPassContext(), c, b), 0);
    EXPECT_EQ(groups(), "[a b c][d]");
    // The pair check: the caller and the callee in one group now.
    CALLCNTINF pair{};
    for (const auto& n : symbolNames)
        if (n.second == "a") pair.callcnt_own_posp = n.first;
        else if (n.second == "c") pair.callcnt_child_posp = n.first;
    EXPECT_EQ(ca_checkfnc(ot_testPassContext(), &pair), 0);
}

// A move opens the boundary behind the target's group or in front of it:
// never in front of a record of fixed address, nor between two unmoveable
// records of one piece.
TEST_F(OTCachePairTest, AMoveOpensOnlyABoundaryThatMayBeOpened) {
    ot_testGlobals().m_cpuMode = 0x20;  // KX
    struct Case {
        const char* name;
        uint32_t aFlags, bFlags;
        int code;
    } cases[] = {
        {"free", 0, 0, 2},
        {"b fixed in place", 0, RARNGFNC_ABS, 1},
        {"a and b unmoveable, each in a piece of its own", RARNGFNC_NOT_MOVE, RARNGFNC_NOT_MOVE, 2},
    };
    OBSection* p = section(0x1000, 0x30);
    const OBSymbol* a = function("a", piece(p, 0, 0x10), 0, 0x10);
    function("b", piece(p, 0x10, 0x10), 0, 0x10);
    const OBSymbol* x = function("x", piece(p, 0x20, 0x10), 0, 0x10);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    RARNGFNCINF* fa = ot_testPassContext().cache.groups->rarngfnctblp;
    RARNGFNCINF* fb = ot_testPassContext().cache.groups->nexttblp->rarngfnctblp;
    for (const Case& c : cases) {
        const uint32_t oldA = fa->inf, oldB = fb->inf;
        fa->inf |= c.aFlags;
        fb->inf |= c.bFlags;
        EXPECT_EQ(ca_check_place(ot_testPassContext(), a, x), c.code) << c.name;
        EXPECT_EQ(groups(), "[a][b][x]") << c.name;
        fa->inf = oldA;
        fb->inf = oldB;
    }
    ot_testGlobals().m_cpuMode = 0;
}

// The trial of the tables gives the growth a move brings to its section: a
// record whose neighbour changed goes on the section's alignment (16 here,
// the pieces on 4).  x behind a puts x at 0x20 and b at 0x40, and the end
// rounded to 16 is 0x60: 0x24 bytes more, which run P into a start group at
// 0x1040 but not into one at 0x2000.
TEST_F(OTCachePairTest, AMoveWhoseSectionWouldRunIntoTheNextGroupIsRefused) {
    ot_testGlobals().m_cpuMode = 0x20;  // KX
    start = group(0x1000);
    OBSection* p = OTCacheModel::section(start, 0x1000, 0x3C, 16);
    const OBSymbol* a = function("a", piece(p, 0, 0x14), 0, 0x14);
    function("b", piece(p, 0x14, 0x14), 0, 0x14);
    const OBSymbol* x = function("x", piece(p, 0x28, 0x14), 0, 0x14);
    CMPosition next = group(0x1040);
    OTCacheModel::section(next, 0x1040, 0x10);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    EXPECT_EQ(ca_trial_arrange(ot_testPassContext(), ot_testPassContext().cache.groups,
                               ot_testPassContext().cache.groups->nexttblp->nexttblp, 2),
              0x24u);
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, x), 0);
    EXPECT_EQ(groups(), "[a][b][x]");
    OBStartList::groupAt(next)->m_address = 0x2000;
    EXPECT_EQ(ca_check_place(ot_testPassContext(), a, x), 2);
    ot_testGlobals().m_cpuMode = 0;
}

// The trial of a move on the tables themselves, over a link model whose
// literal records and offset records are laid out here.
class OTCacheTrialTest : public OTCachePairTest {
protected:
    void SetUp() override {
        OTCachePairTest::SetUp();
        ot_testGlobals().m_cpuMode = 0x20;  // KX
    }
    void TearDown() override {
        // The placement's piece descriptions and orders, by record, which a
        // cut's preparation makes.
        ca_free_placement(ot_testPassContext());
        ca_free_mov_links(ot_testPassContext());
        ot_testGlobals().m_cpuMode = 0;
        OTCachePairTest::TearDown();
    }
    void makeTables() {
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
    }
    // A fresh link for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
        start = nullptr;
    }
    // a, x, b and c in one piece of 0x44 bytes, c behind b's pool, and the
    // pass's tables made of them; with elsewhere, y in a piece of a section
    // of its own (that piece's position there).
    CMPosition axbc(CMPosition* elsewhere = nullptr) {
        CMPosition code = piece(section(0x1000, 0x44), 0, 0x44);
        function("a", code, 0, 0x10);
        function("x", code, 0x10, 0x10);
        function("b", code, 0x20, 0x10);
        function("c", code, 0x34, 0x10);
        if (elsewhere) function("y", *elsewhere = piece(section(0x2000, 0x10), 0, 0x10), 0, 0x10);
        makeTables();
        return code;
    }
    static CALinkNode* node(RARNGFNCINF* to) {
        CALinkNode* n = oc_make<CALinkNode>();
        n->function = to;
        return n;
    }
    // A literal record of 4 bytes for an entry of its own, behind a record
    // in that record's group, loaded by the functions named.
    RARNGFNCINF* literal(const char* name, RARNGFNCINF* behind, uint32_t offset, std::vector<const char*> users) {
        entries.emplace_back();
        RARNGFNCINF* l = oc_make<RARNGFNCINF>();
        l->inf = RARNGFNC_LITRTBL | (behind->inf & RARNGFNC_OBJ_C);
        l->symtbl_posp = behind->symtbl_posp;
        l->rarngfnc_rarngsub_tblp = behind->rarngfnc_rarngsub_tblp;
        l->rarngfnc_offset = l->rarngfnc_org_offset = offset;
        l->rarngfnc_size = l->rarngfnc_org_size = 4;
        l->litr_tblp = &entries.back();
        l->rarngfnc_mngp = behind->rarngfnc_mngp;
        l->prev_tblp = behind;
        l->next_tblp = behind->next_tblp;
        if (behind->next_tblp) behind->next_tblp->prev_tblp = l;
        behind->next_tblp = l;
        for (const char* u : users) {
            ca_add_ltrtofnc(l, node(record(u)));
            ca_add_fnctoltr(record(u), node(l));
        }
        literalNames[l->litr_tblp] = name;
        return l;
    }
    // Every field of every record of the tables and where the record lies:
    // the groups, their records, the records' link nodes, the section and
    // piece records.
    std::vector<std::pair<const void*, std::vector<uint64_t>>> picture() {
        std::vector<std::pair<const void*, std::vector<uint64_t>>> out;
        auto v = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
        CAState& st = ot_testPassContext().cache;
        out.push_back({&st.groups, {v(st.groups)}});
        for (RARNGMNGINF* g = st.groups; g; g = g->nexttblp) {
            out.push_back({g, {g->inf, v(g->rarngfnctblp), v(g->prevtblp), v(g->nexttblp)}});
            for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                out.push_back({f,
                               {f->inf, v(f->symtbl_posp), v(f->rarngfnc_rarngsub_tblp), v(f->rarngfnc_mngp),
                                v(f->prev_tblp), v(f->next_tblp), v(f->fnctoltr_tblp), v(f->ltrtofnc_tblp),
                                f->cache_top_no, f->cache_end_no, f->rarngfnc_offset, f->rarngfnc_org_offset,
                                f->rarngfnc_size, f->rarngfnc_org_size, f->rarngfnc_fwd_gap_size, v(f->litr_tblp),
                                v(f->rarngfnc_stotblp), v(f->gapp), v(f->rarngfnc_voffp)}});
                for (auto* n = static_cast<CALinkNode*>(f->fnctoltr_tblp); n; n = n->next)
                    out.push_back({n, {v(n->function), v(n->next)}});
                for (auto* n = static_cast<CALinkNode*>(f->ltrtofnc_tblp); n; n = n->next)
                    out.push_back({n, {v(n->function), v(n->next)}});
            }
        }
        for (RARNG_SCT* t = st.sections; t; t = t->sct_nexttblp) {
            out.push_back({t, {t->sct_name, t->sct_addr, t->org_sct_addr, t->sct_size, t->org_sct_size, t->sct_aln,
                               t->sct_inf, v(t->sct_clp), v(t->sct_nexttblp), v(t->rangsub_tblp)}});
            for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp)
                out.push_back({r, {r->rang_sub_name, r->rang_sub_off, r->rang_sub_org_off, r->rang_sub_size,
                                   r->rang_sub_org_size, r->rang_sub_aln, r->rang_sub_inf, v(r->sub_pos),
                                   v(r->sub_newpos), v(r->sub_rarngsct), v(r->sub_nexttblp), v(r->sub_object),
                                   v(r->sct_sub_opt), r->rang_org_obs_off}});
        }
        return out;
    }
    // "[a b l'][c]": the groups with their members, a literal record by its
    // entry's name, a copy marked "'".
    std::string members() {
        std::string out;
        for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
            out += "[";
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                std::string name = ca_literal_table(f) ? literalNames[f->litr_tblp] : symbolNames[f->symtbl_posp];
                out += name + ((f->inf & RARNGFNC_CPLITR) ? "'" : "") + (f->next_tblp ? " " : "");
            }
            out += "]";
        }
        return out;
    }
    RARNGMNGINF* groupOf(const char* name) { return record(name)->rarngfnc_mngp; }

    std::deque<OFFINF_KX> entries;
    std::map<const OFFINF_KX*, std::string> literalNames;
};

TEST_F(OTCacheTrialTest, ATrialPutsEveryRecordBackAsItWas) {
    // a0, a, b with lb and ld behind it, c, in one piece; a0 and a load lb,
    // a and b load ld.  c behind a: a0's load gets a copy of lb behind a, a's
    // moves to that copy, which takes lb's place (lb, loaded by none, goes);
    // a's load of ld gets a copy of ld behind it; c's group goes too.
    OBSection* p = section(0x1000, 0x40);
    CMPosition code = piece(p, 0, 0x40);
    function("a0", code, 0, 0x10);
    function("a", code, 0x10, 0x10);
    function("b", code, 0x20, 0x08);
    function("c", code, 0x30, 0x10);
    makeTables();
    literal("ld", record("b"), 0x2C, {"a", "b"});
    literal("lb", record("b"), 0x28, {"a0", "a"});
    ASSERT_EQ(members(), "[a0][a][b lb ld][c]");
    // Every record, link node, section and piece record is the same, field
    // for field and at the same place, after the move's relinking is put
    // back, and after a trial.
    const auto before = picture();
    CATableSave save;
    ca_save_tables(ot_testPassContext(), save);
    ca_relink_group_with_literals(ot_testPassContext(), record("a"), record("c"), 2);
    EXPECT_EQ(members(), "[a0][a lb ld' c][b ld]");
    ca_restore_tables(ot_testPassContext(), save);
    EXPECT_TRUE(picture() == before);
    EXPECT_EQ(members(), "[a0][a][b lb ld][c]");
    // The trial, with the growth of the copy.
    uint32_t growth = 9;
    EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("a"), groupOf("c"), 2, growth), 1);
    EXPECT_EQ(growth, 4u);
    EXPECT_TRUE(picture() == before);
    EXPECT_EQ(members(), "[a0][a][b lb ld][c]");
    // The virtual offsets the placement gave the records before a trial are
    // theirs after it, though the trial lays its own in the same entries.
    ca_voff_rewind(ot_testPassContext());
    const char* const placed[] = {"a0", "a", "b", "c"};
    for (uint32_t k = 0; k < 4; ++k) {
        CAVOffEntry* e = ca_voff_alloc(ot_testPassContext());
        ASSERT_TRUE(e);
        *e = {record(placed[k]), 0x100 + 0x10 * k, 0};
        record(placed[k])->rarngfnc_voffp = e;
    }
    const auto placedPicture = picture();
    EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("a"), groupOf("c"), 2, growth), 1);
    EXPECT_TRUE(picture() == placedPicture);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(ca_get_voff(record(placed[k])), 0x100 + 0x10 * k) << placed[k];
    EXPECT_EQ(ca_voff_used(ot_testPassContext()), 4u);
    ca_voff_rewind(ot_testPassContext());
    for (const char* n : placed) record(n)->rarngfnc_voffp = nullptr;
    // The first group moved: the list's head changes in the trial.
    EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("a"), groupOf("a0"), 2, growth), 1);
    EXPECT_TRUE(picture() == before);
    // The pair check decides on the trial and leaves the tables alone.
    EXPECT_EQ(ca_check_trial(ot_testPassContext(), groupOf("a"), groupOf("c"), 2), 1);
    EXPECT_TRUE(picture() == before);
    // The first group moved, with a literal that a function behind it loads
    // too: the copy that stays keeps the moved group's record at the head.
    TearDown();
    SetUp();
    start = nullptr;
    code = piece(section(0x1000, 0x20), 0, 0x20);
    function("b", code, 0, 0x0C);
    function("c", code, 0x10, 0x10);
    makeTables();
    literal("lb", record("b"), 0x0C, {"b", "c"});
    const auto first = picture();
    ca_save_tables(ot_testPassContext(), save);
    ca_relink_group_with_literals(ot_testPassContext(), record("c"), record("b"), 2);
    EXPECT_EQ(members(), "[lb'][c b lb]");
    ca_restore_tables(ot_testPassContext(), save);
    EXPECT_TRUE(picture() == first);
    EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("c"), groupOf("b"), 2, growth), 1);
    EXPECT_TRUE(picture() == first);
}

// A trial whose steps leave a list that runs into itself is put back whole:
// the walk that finds what the trial made ends each list at its repeat and
// goes on with the lists behind it, where a record the trial made (behind
// c, with a link node) is let go of too.  a, x, b with lb behind it, c.
TEST_F(OTCacheTrialTest, ATrialThatLeavesAListRunningIntoItselfIsPutBackWhole) {
    const struct {
        const char* name;
        void (*loop)(RARNGFNCINF* b, RARNGFNCINF* lb, CAState& st);
    } loops[] = {
        {"b's records", [](RARNGFNCINF* b, RARNGFNCINF* lb, CAState&) { lb->next_tblp = b; }},
        {"lb's functions",
         [](RARNGFNCINF*, RARNGFNCINF* lb, CAState&) {
             auto* n = static_cast<CALinkNode*>(lb->ltrtofnc_tblp);
             n->next->next = n;
         }},
        {"the groups", [](RARNGFNCINF* b, RARNGFNCINF*, CAState& st) { b->rarngfnc_mngp->nexttblp = st.groups; }},
    };
    for (const auto& c : loops) {
        restart();
        axbc();
        RARNGFNCINF* lb = literal("lb", record("b"), 0x30, {"a", "b"});
        const auto before = picture();
        CATableSave save;
        ca_save_tables(ot_testPassContext(), save);
        RARNGFNCINF* made = oc_make<RARNGFNCINF>();
        made->rarngfnc_mngp = groupOf("c");
        made->ltrtofnc_tblp = node(record("c"));
        record("c")->next_tblp = made;
        c.loop(record("b"), lb, ot_testPassContext().cache);
        ca_restore_tables(ot_testPassContext(), save);
        EXPECT_TRUE(picture() == before) << c.name;
        EXPECT_EQ(members(), "[a][x][b lb][c]") << c.name;
    }
}

// The frees that a trial holds back are those of its own tables: a second
// pass state (another link's) frees at once while the trial runs, and once
// the trial has put its tables back, its own state frees at once too.
TEST_F(OTCacheTrialTest, ATrialHoldsBackTheFreesOfItsOwnStateOnly) {
    const OTPassContext cx = ot_testPassContext();
    CAState otherState;
    const OTPassContext other{cx.tables, cx.globals, otherState, cx.registers, cx.sameCode, cx.sameCodeVN,
                              cx.sameCodeWZ, cx.branch, cx.reader, cx.sameCodeKX, cx.descriptions,
                              cx.varAccess, cx.utility};
    CATableSave save;
    ca_save_tables(cx, save);
    // A record of the other state with a link node, as the literal steps let
    // them go.
    RARNGFNCINF* elsewhere = oc_make<RARNGFNCINF>();
    elsewhere->ltrtofnc_tblp = node(elsewhere);
    ca_free_literal_links(other, elsewhere);
    ca_release(other, elsewhere);
    EXPECT_TRUE(save.held.empty());
    // The trial's own: held until the trial ends, which lets it go.
    CALinkNode* own = node(nullptr);
    ca_release(cx, own);
    EXPECT_EQ(save.held, std::vector<void*>{own});
    ca_restore_tables(cx, save);
    ca_release(cx, node(nullptr));
    EXPECT_TRUE(save.held.empty());
    EXPECT_EQ(cx.cache.heldFrees, nullptr);
}

// A move is refused at its boundaries: the section that grows may end
// exactly at the next start group, not a byte past it; a BSR may reach 4096
// bytes back, not 4098; a MOV.L reaches 1020 bytes ahead of its base (the
// load's address + 4, rounded down to 4), not 1024.
TEST_F(OTCacheTrialTest, AMoveThatDoesNotFitIsRefusedAtItsBoundary) {
    // a, b with ld behind it (loaded by a and b), c: c behind a makes a copy
    // of ld behind a, and the section grows by its 4 bytes to 0x1044.
    const struct {
        const char* name;
        uint32_t next;
        int fits;
    } sizes[] = {{"the section ends at the next group", 0x1044, 1}, {"it runs 2 bytes into it", 0x1042, 0}};
    for (const auto& c : sizes) {
        restart();
        start = group(0x1000);
        OBSection* p = OTCacheModel::section(start, 0x1000, 0x40);
        OTCacheModel::section(group(c.next), c.next, 0x10);
        CMPosition code = piece(p, 0, 0x40);
        function("a", code, 0, 0x10);
        function("b", code, 0x10, 0x1C);
        function("c", code, 0x30, 0x10);
        makeTables();
        literal("ld", record("b"), 0x2C, {"a", "b"});
        uint32_t growth = 0;
        EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("a"), groupOf("c"), 2, growth), 1) << c.name;
        EXPECT_EQ(growth, 4u) << c.name;
        EXPECT_EQ(ca_check_trial(ot_testPassContext(), groupOf("a"), groupOf("c"), 2), c.fits) << c.name;
    }
    // A branch at an offset of b to a; x goes behind a (a BSR reaches
    // 4096 bytes back, a BT 256).
    const struct {
        const char* name;
        uint32_t kind, x, at;
        int fits;
    } calls[] = {{"a BSR 4096 bytes back", JSR_BSR, 0xFEC, 0, 1},
                 {"a BSR 4098 bytes back", JSR_BSR, 0xFEC, 2, 0},
                 {"a BT 256 bytes back", JSR_BT, 0xEC, 0, 1},
                 {"a BT 258 bytes back", JSR_BT, 0xEC, 2, 0}};
    for (const auto& c : calls) {
        restart();
        OBSection* p = section(0x1000, 0x20 + c.x);
        CMPosition code = piece(p, 0, 0x20 + c.x);
        function("a", code, 0, 0x10);
        function("b", code, 0x10, 0x10);
        function("x", code, 0x20, c.x);
        makeTables();
        JSRINF call{};
        call.jsr_symtbl_posp = names["a"];
        call.jsr_kind = c.kind;
        OFFINF_KX branch{};
        branch.secsub_posp = code;
        branch.secoffset = 0x10 + c.at;
        branch.off_inst_kind = INST_JSR;
        branch.off_infptr = &call;
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = &branch;
        uint32_t growth = 9;
        EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("a"), groupOf("x"), 2, growth), c.fits) << c.name;
        EXPECT_EQ(growth, 0u) << c.name;
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = nullptr;
    }
    // A load in a of its literal la behind it, at the records' own offsets.
    const struct {
        const char* name;
        uint8_t wide;
        uint32_t at, literal;
        int fits;
    } loads[] = {
        {"a MOV.L 1020 bytes ahead", 1, 0, 0x400, 1},
        {"a MOV.L 1024 bytes ahead", 1, 0, 0x404, 0},
        {"a MOV.L whose base is rounded down", 1, 2, 0x400, 1},
        {"a MOV.W 510 bytes ahead", 0, 0, 0x202, 1},
        {"a MOV.W 512 bytes ahead", 0, 0, 0x204, 0},
    };
    for (const auto& c : loads) {
        restart();
        OBSection* p = section(0x1000, c.literal + 4);
        CMPosition code = piece(p, 0, c.literal + 4);
        function("a", code, 0, c.literal);
        makeTables();
        RARNGFNCINF* la = literal("la", record("a"), c.literal, {"a"});
        MOVINF mov{};
        mov.mov_kind = c.wide;
        mov.mov_litroffp = la->litr_tblp;
        OFFINF_KX load{};
        load.secsub_posp = code;
        load.secoffset = c.at;
        load.off_inst_kind = INST_MOV;
        load.off_infptr = &mov;
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = &load;
        EXPECT_EQ(ca_check_disp_section(ot_testPassContext(), p), c.fits) << c.name;
        ca_free_mov_links(ot_testPassContext());
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = nullptr;
    }
}

// What a move's literal steps would do, told by a run of them that leaves
// the tables as they were: a, x, b with lb behind it, c in one piece; b's
// group goes behind c's.  A literal record that stays stands right behind x
// afterwards, where a's load must still reach it: a MOV.L at a's start
// reaches 1020 bytes ahead of its base (the load's address + 4), not 1024.
TEST_F(OTCacheTrialTest, ALiteralThatStaysBehindIsReachedWhereItStands) {
    const struct {
        const char* name;
        std::vector<const char*> users;
        int steps;
        const char* stays;
    } outcomes[] = {
        {"only b loads lb: the steps change nothing", {"b"}, CA_STEPS_IDLE, ""},
        {"only a loads it: it stays behind", {"a"}, CA_STEPS_STAY, "lb"},
        {"a and b load it: a copy would stay", {"a", "b"}, CA_STEPS_OTHER, ""},
    };
    for (const auto& c : outcomes) {
        restart();
        axbc();
        literal("lb", record("b"), 0x30, c.users);
        const auto before = picture();
        std::vector<RARNGFNCINF*> stay;
        EXPECT_EQ(ca_literal_steps_outcome(ot_testPassContext(), groupOf("c"), groupOf("b"), 2, &stay), c.steps)
            << c.name;
        std::string names;
        for (const RARNGFNCINF* f : stay) names += literalNames[f->litr_tblp];
        EXPECT_EQ(names, c.stays) << c.name;
        EXPECT_TRUE(picture() == before) << c.name;
    }
    // lb stays behind x: 0xC + x's size ahead of a's load's base.
    const struct {
        const char* name;
        uint32_t x;
        int fits;
    } reach[] = {{"1020 bytes ahead", 0x3F0, 1}, {"1024 bytes ahead", 0x3F4, 0}};
    for (const auto& c : reach) {
        restart();
        const uint32_t size = 0x44 + c.x - 0x10;
        OBSection* p = section(0x1000, size);
        CMPosition code = piece(p, 0, size);
        function("a", code, 0, 0x10);
        function("x", code, 0x10, c.x);
        function("b", code, 0x10 + c.x, 0x10);
        function("c", code, 0x24 + c.x, 0x10);
        makeTables();
        RARNGFNCINF* lb = literal("lb", record("b"), 0x20 + c.x, {"a"});
        MOVINF mov{};
        mov.mov_kind = 1;
        mov.mov_litroffp = lb->litr_tblp;
        OFFINF_KX load{};
        load.secsub_posp = code;
        load.secoffset = 0;
        load.off_inst_kind = INST_MOV;
        load.off_infptr = &mov;
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = &load;
        std::vector<RARNGFNCINF*> stay;
        EXPECT_EQ(ca_literal_steps_outcome(ot_testPassContext(), groupOf("c"), groupOf("b"), 2, &stay), CA_STEPS_STAY)
            << c.name;
        EXPECT_EQ(ca_check_trial(ot_testPassContext(), groupOf("c"), groupOf("b"), 2), c.fits) << c.name;
        // The move itself: lb behind x, b behind c.
        ca_relink_group_with_literals(ot_testPassContext(), record("c"), record("b"), 2);
        EXPECT_EQ(members(), "[a][x lb][c b]") << c.name;
        ca_free_mov_links(ot_testPassContext());
        oc_subOptHead(OBSectionSubList::at(code))->sub_opt_offinftopp = nullptr;
    }
}

TEST_F(OTCacheTrialTest, ACopyRecordOfTheStepsIsTiedToTheCopyTheCutLaysForItsLoad) {
    // a and b load lb, the last entry of b's pool; b moves behind c.  The
    // steps leave a copy lb' for a behind x; the cut at 0x20 and 0x34 lays a
    // copy of the entry at 0x30 for a's load at 4 behind a and x.
    const CMPosition code = axbc();
    RARNGFNCINF* a = record("a");
    RARNGFNCINF* x = record("x");
    RARNGFNCINF* b = record("b");
    RARNGFNCINF* lb = literal("lb", b, 0x30, {"a", "b"});
    RARNG_SUB* r = x->rarngfnc_rarngsub_tblp;
    ca_relink_group_with_literals(ot_testPassContext(), record("c"), b, 2);
    ASSERT_EQ(members(), "[a][x lb'][c b lb]");
    RARNGFNCINF* copy = x->next_tblp;
    ASSERT_NE(copy, lb);
    const OBSectionSub* p = OBSectionSubList::at(code);
    const caplace::CALiteralCopy laid{p, 0, 4, 0x30, 4, 0x20, false};
    const struct {
        const char* name;
        caplace::CALiteralCopy planned;
        const RARNGFNCINF* host;
        bool tied;
    } plans[] = {
        {"a's load, the literal, x's stretch", laid, x, true},
        {"another literal", {p, 0, 4, 0x2E, 4, 0x20, false}, x, false},
        {"a load of x, which does not load lb", {p, 0, 0x10, 0x30, 4, 0x20, false}, x, false},
        {"a load at a's end", {p, 0, 0x10, 0x30, 4, 0x20, false}, a, false},
        {"a copy behind another stretch", {p, 0x20, 4, 0x30, 4, 0x14, false}, x, false},
        {"a host at the cut, in the stretch behind it", laid, b, false},
    };
    for (const auto& c : plans) {
        caplace::CACutPlan plan;
        plan.cuts[p] = {0x20, 0x34};
        plan.copies = {c.planned};
        EXPECT_EQ(caplace::plannedCopyFor(plan, copy, c.host) != nullptr, c.tied) << c.name;
    }
    // Once laid, the copy record takes the copy's place: in the piece of a's
    // stretch, in reach of a's load.
    OFFINF_KX other{};
    EXPECT_FALSE(caplace::tieCopyRecord(copy, {{r, &other, 0x20}}));
    EXPECT_FALSE(caplace::tieCopyRecord(copy, {{nullptr, copy->litr_tblp, 0x20}}));
    EXPECT_EQ(copy->rarngfnc_org_offset, 0x30u);
    r->rang_sub_off = 0x40;
    ASSERT_TRUE(caplace::tieCopyRecord(copy, {{r, &other, 0x1C}, {r, copy->litr_tblp, 0x20}}));
    EXPECT_EQ(copy->rarngfnc_rarngsub_tblp, r);
    EXPECT_EQ(copy->rarngfnc_org_offset, 0x20u);
    EXPECT_EQ(copy->rarngfnc_offset, 0x60u);
    EXPECT_TRUE(caplace::literalReaches(laid.load - laid.lo, copy->rarngfnc_org_offset, 4));
}

// The cut's copies and the literal steps: a, x, b with lb behind it, c in
// one piece, a and b loading lb; b moves behind c, and the steps leave a
// copy of lb for a behind x.  They run only where the cut plans a copy of
// lb for a's load in a's and x's stretch; a trial of them puts every
// record back, taken or not, and the move itself keeps what they did.  The
// move prepares its cut before the steps run: a cut that cannot be
// prepared (one of its pieces is no piece of the section) refuses the move
// with every record as it was.
TEST_F(OTCacheTrialTest, TheLiteralStepsOfACutRunOnlyWhereItsCopiesHoldTheirRecords) {
    const struct {
        const char* name;
        uint32_t literal;
        bool keep, prepared, follows;
        const char* after;
    } cases[] = {
        {"a trial where the cut copies lb for a", 0x30, false, true, true, "[a][x][b lb][c][y]"},
        {"a trial where it copies another literal", 0x2C, false, true, false, "[a][x][b lb][c][y]"},
        {"a trial of a cut that cannot be prepared", 0x30, false, false, true, "[a][x][b lb][c][y]"},
        {"the move where it copies lb for a", 0x30, true, true, true, "[a][x lb'][c b lb][y]"},
        {"the move where it copies another literal", 0x2C, true, true, false, "[a][x][b lb][c][y]"},
        {"the move of a cut that cannot be prepared", 0x30, true, false, false, "[a][x][b lb][c][y]"},
    };
    for (const auto& c : cases) {
        restart();
        CMPosition elsewhere = nullptr;
        const CMPosition code = axbc(&elsewhere);
        literal("lb", record("b"), 0x30, {"a", "b"});
        const OBSectionSub* p = OBSectionSubList::at(code);
        caplace::CACutPlan plan;
        plan.cuts[p] = {0x20, 0x34};
        if (!c.prepared) plan.cuts[OBSectionSubList::at(elsewhere)] = {0x08};
        plan.copies = {{p, 0, 4, c.literal, 4, 0x20, false}};
        const auto before = picture();
        std::vector<RARNGFNCINF*> copies;
        caplace::CACutMove move{record("x")->rarngfnc_rarngsub_tblp->sub_rarngsct, &plan, {}, {}, {}, 0, 0, {}};
        EXPECT_EQ(caplace::stepsFollowCut(ot_testPassContext(), plan, groupOf("c"), groupOf("b"), record("c"),
                                          record("b"), 2, copies, c.keep ? &move : nullptr),
                  c.follows)
            << c.name;
        EXPECT_EQ(move.planned, c.keep && c.prepared ? 2u : 0u) << c.name;
        EXPECT_EQ(members(), c.after) << c.name;
        if (c.keep && c.follows) {
            // The copy stands at x's place until the cut lays it.
            ASSERT_EQ(copies.size(), 1u) << c.name;
            EXPECT_EQ(copies[0], record("x")->next_tblp) << c.name;
            EXPECT_EQ(copies[0]->rarngfnc_org_offset, record("x")->rarngfnc_org_offset) << c.name;
        } else {
            EXPECT_TRUE(copies.empty()) << c.name;
            EXPECT_TRUE(picture() == before) << c.name;
        }
    }
}

// The literal steps compare the records' offsets, which an earlier move
// may have left as its placement laid them out: every trial and the move
// itself run the steps on the offsets of the present order.  a, x, b, c in
// one piece, a literal that a and c load; b goes behind c.  Lying behind
// c, the literal is passed over by the moved group, and a gets a copy in
// front of it; lying behind a, it is not.  The offset it was left with
// (stale) changes neither the trial's answer nor the move, which keeps the
// offsets as they stood for the placement.
TEST_F(OTCacheTrialTest, TheStepsOfATrialAndOfTheMoveRunOnTheOffsetsOfThePresentOrder) {
    const struct {
        const char* name;
        const char* behind;
        uint32_t stale;
        int steps;
        const char* moved;
    } cases[] = {
        {"behind c, as it stands", "c", 0x44, CA_STEPS_OTHER, "[a][x l'][c l b]"},
        {"behind c, left in front of it", "c", 0x20, CA_STEPS_OTHER, "[a][x l'][c l b]"},
        {"behind a, as it stands", "a", 0x10, CA_STEPS_IDLE, "[a l][x][c b]"},
        {"behind a, left behind c", "a", 0x48, CA_STEPS_IDLE, "[a l][x][c b]"},
    };
    for (const auto& c : cases) {
        restart();
        axbc();
        RARNGFNCINF* l = literal("l", record(c.behind), c.stale, {"a", "c"});
        const auto before = picture();
        EXPECT_EQ(ca_literal_steps_outcome(ot_testPassContext(), groupOf("c"), groupOf("b"), 2, nullptr), c.steps)
            << c.name;
        EXPECT_TRUE(picture() == before) << c.name;
        uint32_t growth = 0;
        EXPECT_EQ(ca_trial_move(ot_testPassContext(), groupOf("c"), groupOf("b"), 2, growth), 1) << c.name;
        EXPECT_EQ(growth, c.steps == CA_STEPS_OTHER ? 4u : 0u) << c.name;
        EXPECT_TRUE(picture() == before) << c.name;
        std::map<const RARNGFNCINF*, uint32_t> offsets;
        for (const char* n : {"a", "x", "b", "c"}) offsets[record(n)] = record(n)->rarngfnc_offset;
        const uint32_t size = record("a")->rarngfnc_rarngsub_tblp->sub_rarngsct->sct_size;
        ca_move_steps(ot_testPassContext(), record("c"), record("b"), 2);
        EXPECT_EQ(members(), c.moved) << c.name;
        for (const auto& o : offsets) EXPECT_EQ(o.first->rarngfnc_offset, o.second) << c.name;
        EXPECT_EQ(l->rarngfnc_offset, c.stale) << c.name;
        EXPECT_EQ(record("a")->rarngfnc_rarngsub_tblp->sub_rarngsct->sct_size, size) << c.name;
    }
}

// One trial of a move's literal steps tells the decision all it asks of
// them: what they do, the records that stay, the records they put
// elsewhere (against which a cut's plan is checked once the records are
// back), and where only records stay, the reach and growth of the section
// so.  a, x, b with lb behind it, c in one piece; b goes behind c.
TEST_F(OTCacheTrialTest, OneTrialOfTheStepsTellsWhatTheyDoAndWhatTheyPutElsewhere) {
    const struct {
        const char* name;
        std::vector<const char*> users;
        int steps;
        const char* stays;
        size_t elsewhere;
        bool follows;
    } cases[] = {
        {"only b loads lb: nothing", {"b"}, CA_STEPS_IDLE, "", 0, false},
        {"only a loads it: it stays behind x", {"a"}, CA_STEPS_STAY, "lb", 1, true},
        {"a and b load it: a copy for a behind x", {"a", "b"}, CA_STEPS_OTHER, "", 1, true},
    };
    for (const auto& c : cases) {
        restart();
        const CMPosition code = axbc();
        literal("lb", record("b"), 0x30, c.users);
        const auto before = picture();
        const caplace::CAStepsOutcome o = caplace::stepsOutcome(ot_testPassContext(), groupOf("c"), groupOf("b"), 2);
        EXPECT_TRUE(picture() == before) << c.name;
        EXPECT_EQ(o.steps, c.steps) << c.name;
        std::string names;
        for (const RARNGFNCINF* f : o.stay) names += literalNames[f->litr_tblp];
        EXPECT_EQ(names, c.stays) << c.name;
        ASSERT_EQ(o.elsewhere.size(), c.elsewhere) << c.name;
        EXPECT_TRUE(o.copiesOnly) << c.name;
        // Each stands behind x, for a's load, whether made or carried off.
        for (const caplace::CAStepCopy& e : o.elsewhere) {
            EXPECT_EQ(e.hostPiece, record("x")->rarngfnc_rarngsub_tblp) << c.name;
            EXPECT_EQ(e.host, record("x")->rarngfnc_org_offset) << c.name;
            EXPECT_EQ(e.literal, 0x30u) << c.name;
            EXPECT_EQ(e.loads, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x10}})) << c.name;
        }
        // The reach of the records that stay is the trial's of the move.
        EXPECT_EQ(o.reach, c.steps == CA_STEPS_STAY ? 1 : 0) << c.name;
        if (c.steps == CA_STEPS_STAY) {
            EXPECT_EQ(o.reach, ca_check_trial(ot_testPassContext(), groupOf("c"), groupOf("b"), 2)) << c.name;
        }
        // A cut that copies lb for a's load behind a and x: the steps follow
        // it where they put lb or a copy of it there, as the move's own run
        // of them finds.
        const OBSectionSub* p = OBSectionSubList::at(code);
        caplace::CACutPlan plan;
        plan.cuts[p] = {0x20, 0x34};
        plan.copies = {{p, 0, 4, 0x30, 4, 0x20, false}};
        EXPECT_EQ(caplace::stepsFollowPlan(plan, o), c.follows) << c.name;
        std::vector<RARNGFNCINF*> copies;
        caplace::CACutMove move{record("x")->rarngfnc_rarngsub_tblp->sub_rarngsct, &plan, {}, {}, {}, 0, 0, {}};
        EXPECT_EQ(caplace::stepsFollowCut(ot_testPassContext(), plan, groupOf("c"), groupOf("b"), record("c"),
                                          record("b"), 2, copies, &move),
                  c.follows)
            << c.name;
        EXPECT_EQ(copies.size(), c.follows ? o.elsewhere.size() : 0u) << c.name;
    }
}

// A move that leaves records behind ends the run's function whose pool held
// them where they begin, each record as it lies now: a, x, b with lb behind
// it (only a loads it), c; b goes in front of c, lb stays behind x.  Only
// the run's functions are cut short, not the target's behind it.
TEST_F(OTCacheTrialTest, TheRunsFunctionWhosePoolHeldTheRecordsThatStayEndsWhereTheyBegin) {
    const struct {
        const char* name;
        uint32_t bAt, bSize, cAt, bAfter;
        uint32_t bOrg = 0;  // b's offset before the pass, where not its own
    } cases[] = {
        {"b's pool held lb", 0x20, 0x14, 0x34, 0x10},
        {"b ends where lb begins", 0x24, 0x0C, 0x34, 0x0C},
        {"b lies behind lb now", 0x40, 0x14, 0x34, 0x14},
        {"c, the target, lies over lb now", 0x20, 0x10, 0x28, 0x10},
        {"b lies over lb now but lay behind it before the pass", 0x20, 0x14, 0x34, 0x14, 0x38},
    };
    for (const auto& c : cases) {
        restart();
        axbc();
        RARNGFNCINF* b = record("b");
        RARNGFNCINF* target = record("c");
        RARNGFNCINF* lb = literal("lb", b, 0x30, {"a"});
        ca_relink_group_with_literals(ot_testPassContext(), target, b, 1);
        ASSERT_EQ(members(), "[a][x lb][b c]") << c.name;
        b->rarngfnc_offset = c.bAt;
        b->rarngfnc_size = c.bSize;
        if (c.bOrg) b->rarngfnc_org_offset = c.bOrg;
        target->rarngfnc_offset = c.cAt;
        caplace::endAtStayingTail(b, target, lb);
        EXPECT_EQ(b->rarngfnc_size, c.bAfter) << c.name;
        EXPECT_EQ(b->rarngfnc_org_size, 0x10u) << c.name;
        EXPECT_EQ(target->rarngfnc_size, 0x10u) << c.name;
    }
}

// A move of whole pieces keeps each literal in its piece, so it is made only
// where the move's literal steps change nothing: a, b, x each in a piece of
// its own, lx behind x; x goes behind a.  Where the steps would copy lx or
// leave it behind for b, the move is not made so (and no cut here keeps the
// records that the steps put elsewhere).
TEST_F(OTCacheTrialTest, AMoveOfWholePiecesIsMadeOnlyWhereItsLiteralStepsChangeNothing) {
    const struct {
        const char* name;
        std::vector<const char*> users;
        int steps, code;
    } cases[] = {
        {"only x loads lx", {"x"}, CA_STEPS_IDLE, 2},
        {"x and b load it: the steps copy it", {"x", "b"}, CA_STEPS_OTHER, 0},
        {"only b loads it: it stays behind", {"b"}, CA_STEPS_STAY, 0},
    };
    for (const auto& c : cases) {
        restart();
        OBSection* p = section(0x1000, 0x34);
        const OBSymbol* a = function("a", piece(p, 0, 0x10), 0, 0x10);
        function("b", piece(p, 0x10, 0x10), 0, 0x10);
        const OBSymbol* x = function("x", piece(p, 0x20, 0x14), 0, 0x10);
        makeTables();
        literal("lx", record("x"), 0x30, c.users);
        EXPECT_EQ(ca_literal_steps_outcome(ot_testPassContext(), groupOf("a"), groupOf("x"), 2, nullptr), c.steps)
            << c.name;
        EXPECT_EQ(ca_check_place(ot_testPassContext(), a, x), c.code) << c.name;
        EXPECT_EQ(members(), "[a][b][x lx]") << c.name;
    }
}

TEST_F(OTCachePairTest, APairOutsideTheKXFamilyIsNotMoved) {
    // The trials lay out KX code only: on another family no pair moves.
    OBSection* p = section(0x1000, 0x30);
    function("a", piece(p, 0, 0x10), 0, 0x10);
    function("b", piece(p, 0x10, 0x10), 0, 0x10);
    function("c", piece(p, 0x20, 0x10), 0, 0x10);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    CALLCNTINF pair{};
    for (const auto& n : symbolNames)
        if (n.second == "a") pair.callcnt_own_posp = n.first;
        else if (n.second == "c") pair.callcnt_child_posp = n.first;
    EXPECT_EQ(ca_checkfnc(ot_testPassContext(), &pair), 0);
    EXPECT_EQ(groups(), "[a][b][c]");
}
}  // namespace

namespace {
TEST(OTCacheLiteralTest, AGapLiteralInFrontOfAnEntryIsItsForwardGap) {
    // An entry e behind the literal in front of it: a gap, a 2-byte constant
    // that a load reads, or an address constant; a deleted record between
    // them does not count.
    const struct {
        const char* name;
        uint8_t addrflag, size4;
        uint16_t refcnt;
        bool gap;
    } cases[] = {
        {"a gap literal", 0, 0, 0, true},
        {"a constant that a load reads", 0, 0, 1, false},
        {"an address constant", 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        LITRINF front{}, entry{};
        front.litr_addrflag = c.addrflag;
        front.litr_size4 = c.size4;
        front.litr_refcnt = c.refcnt;
        entry.litr_size4 = 1;
        entry.litr_refcnt = 1;
        OFFINF_KX records[3] = {};
        records[0].off_inst_kind = INST_LITR;
        records[0].off_infptr = &front;
        records[0].next = &records[1];
        records[1].off_inf = DEL_ON;
        records[1].next = &records[2];
        records[2].off_inst_kind = INST_LITR;
        records[2].off_infptr = &entry;
        SCT_SUB_OPT s{};
        s.sub_opt_offinftopp = &records[0];
        uint32_t gap = 9;
        const OFFINF_KX* found = ca_find_pad_literal(&s, &entry, gap);
        EXPECT_EQ(found, c.gap ? &records[0] : nullptr) << c.name;
        EXPECT_EQ(gap, c.gap ? 2u : 0u) << c.name;
    }
}
}  // namespace
