// Placement of the variable-access candidates in the short areas: the 8-bit
// slots with their filler bytes and split tails, and the 16-bit areas with
// the list choice and the pairing of odd-sized variables.
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_symbl.h"
#include "OT/in_devtb.h"
#include "OT/oc_inopt.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"
#include "OT/va_acopt.h"

namespace {
// One candidate variable as a table row; the order of the rows becomes the order of the candidate
// list.
struct Var {
    const char* name;
    uint32_t size;
    char file;      // 'X' or 'Y'
    bool abs8;      // in the 8-bit list, else the 16-bit one
    uint8_t type;   // 1: counts from the profile
    uint32_t count;
    bool inPlace;   // already rewritten in place
};

class VAPlaceTest : public RBTest {
protected:
    void TearDown() override {
        // The option records are elements of opts, so the symbols let go of them here, before the
        // base class tears down.
        for (auto& s : symbols) oc_symOptOf(&s) = nullptr;
        // This frees the candidates that found no place. Those that were placed have left these
        // lists and hang on their area.
        va_free_refcnt(va_lists().ram8);
        va_free_refcnt(va_lists().ram16);
        // The empty heads make a second TearDown harmless; the table tests call it themselves
        // before each case, and the framework calls it once more at the end.
        va_lists() = VACandidateLists();
        RBTest::TearDown();
    }
    // The RAM candidate lists, in the given order.
    void candidates(const std::vector<Var>& vars) {
        // Building starts at the list heads and overwrites them, so both lists must be empty on
        // entry or their entries are lost.
        REFCNT** tail8 = &va_lists().ram8;
        REFCNT** tail16 = &va_lists().ram16;
        for (const Var& v : vars) {
            OBSymbol& s = symbols.emplace_back();
            s.m_size = v.size;
            CMListNode& node = nodes.emplace_back(CMListNode{nullptr, nullptr, &s});
            SYM_OPT& o = opts.emplace_back(SYM_OPT{});
            // The address of fileX or fileY is all that tells one file from the other; the nodes
            // themselves stay empty.
            o.objfil_posp = v.file == 'X' ? &fileX : &fileY;
            if (v.inPlace) o.sym_opt_forbid |= SYM_ACCS_OPT;
            oc_symOptOf(&s) = &o;
            auto* r = oc_make<REFCNT>();
            r->ref_symtbl_posp = &node;
            r->ref_type = v.type;
            r->ref_symcnt = v.count;
            // The kind starts as indirect, so describe can tell whether the placement has
            // rewritten it, while the class must stay as it is.
            r->ref_sctinf = REF_DSECT | REF_INDIRECT;
            names[r->ref_symtbl_posp] = v.name;
            // A reference to the chosen tail pointer, so that moving it on below changes tail8 or
            // tail16 itself. With a copy, each new candidate would replace the head of its list.
            REFCNT**& tail = v.abs8 ? tail8 : tail16;
            *tail = r;
            tail = &r->ref_nexttblp;
        }
    }
    // Both ends of a range belong to the area: FF00 to FF1F is 32 bytes, all free at first. The
    // areas are chained in the order given, and the caller frees the chain.
    static ASSINF2* areas(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
        ASSINF2* head = nullptr;
        ASSINF2** tail = &head;
        for (auto [s, e] : ranges) {
            auto* a = oc_make<ASSINF2>();
            a->ass2_stadr = s;
            a->ass2_endadr = e;
            a->ass2_size = e - s + 1;
            *tail = a;
            tail = &a->ass2_nxasstp;
        }
        return head;
    }
    // Each area as "start-end/free: name@address name+address ...;" (the free bytes in
    // decimal), and the names left in a list.
    std::string describe(const ASSINF2* list) {
        std::string out;
        char buf[64];
        for (const ASSINF2* a = list; a; a = a->ass2_nxasstp) {
            snprintf(buf, sizeof buf, "%X-%X/%u:", a->ass2_stadr, a->ass2_endadr, a->ass2_size);
            out += buf;
            for (const REFCNT* r = a->ass2_reftblp; r; r = r->ref_nexttblp) {
                out += " " + names[r->ref_symtbl_posp];
                // An entry with its start flag set prints as @address. One without the flag prints
                // +address when it has an address, as the followers in an 8-bit slot do, and the
                // bare name when the address is 0, as in the 16-bit areas.
                if (r->ref_st_flag) {
                    snprintf(buf, sizeof buf, "@%X", r->ref_stadr);
                    out += buf;
                } else if (r->ref_stadr) {
                    snprintf(buf, sizeof buf, "+%X", r->ref_stadr);
                    out += buf;
                }
                // A wrong kind or class adds a mark to the text, so the comparison with the
                // expected string fails without a check of its own.
                if ((r->ref_sctinf & 0x0F) != REF_ABS8 && (r->ref_sctinf & 0x0F) != REF_ABS16) out += "?kind";
                if ((r->ref_sctinf & 0xF0) != REF_DSECT) out += "?class";
            }
            out += "; ";
        }
        return out;
    }
    // A blank follows each name, the last one too, so a single leftover x reads as "x " in the
    // tables.
    std::string left(const REFCNT* r) {
        std::string out;
        for (; r; r = r->ref_nexttblp) out += names[r->ref_symtbl_posp] + " ";
        return out;
    }
    // The records hold pointers to elements of these containers. A deque leaves its elements where
    // they are when it grows at the end; a vector could move them and leave the pointers dangling.
    std::deque<OBSymbol> symbols;
    std::deque<CMListNode> nodes;
    std::deque<SYM_OPT> opts;
    // The key is the list node, which is new for each candidate, so the same name can come back in
    // a later case.
    std::map<CMPosition, std::string> names;
    CMListNode fileX{}, fileY{};
};
}  // namespace

// With a at FF00 and c of another file, FF01 is filler, c takes FF02 and FF03 is filler again: a
// slot of 4 bytes and a tail FF04-FF1F of 28. A slot cut from a larger area shows its own length
// as the number, while an area filled without a tail shows 0.
TEST_F(VAPlaceTest, EightBitSlots) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> areas;
        std::vector<Var> vars;
        const char* placed;
        const char* left;
    } cases[] = {
        {"one file's chars follow each other, a filler before the next file and at the end",
         {{0xFF00, 0xFF1F}},
         {{"a", 1, 'X', true, 0, 9, false}, {"b", 1, 'X', true, 0, 8, false}, {"c", 1, 'Y', true, 0, 7, false}},
         "FF00-FF03/4: a@FF00 b+FF01 c+FF02; FF04-FF1F/28:; ", ""},
        {"a char of another file starts even", {{0xFF00, 0xFF1F}},
         {{"a", 1, 'X', true, 0, 9, false}, {"c", 1, 'Y', true, 0, 7, false}},
         "FF00-FF03/4: a@FF00 c+FF02; FF04-FF1F/28:; ", ""},
        {"a char filling a one-byte area counts no filler", {{0xFF10, 0xFF10}}, {{"a", 1, 'X', true, 0, 9, false}},
         "FF10-FF10/0: a@FF10; ", ""},
        {"a candidate too big for the first area goes to the second, smaller ones stay first",
         {{0xFF00, 0xFF03}, {0xFF10, 0xFF1F}},
         {{"big", 8, 'X', true, 0, 9, false}, {"w", 2, 'X', true, 0, 8, false}},
         "FF00-FF01/2: w@FF00; FF02-FF03/2:; FF10-FF17/8: big@FF10; FF18-FF1F/8:; ", ""},
        {"what fits nowhere stays, unless it was rewritten in place", {{0xFF00, 0xFF01}},
         {{"w", 2, 'X', true, 0, 9, false}, {"x", 4, 'X', true, 0, 8, false}, {"y", 4, 'Y', true, 0, 7, true}},
         "FF00-FF01/0: w@FF00; ", "x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp, so each case first tears that state, or the
        // previous case's, down and starts with empty candidate lists.
        TearDown();
        SetUp();
        candidates(c.vars);
        ASSINF2* list = areas(c.areas);
        // The placement cuts areas in two but leaves the first record at the head, so list still
        // names the whole chain afterwards.
        va_set_abs8(list, 2);
        EXPECT_EQ(describe(list), c.placed);
        EXPECT_EQ(left(va_lists().ram8), c.left);
        va_free_assinf(list);
    }
}

// Here an area keeps its bounds and only its free count falls. In the pairing case b, with count
// 7, moves ahead of z, with count 8, because it fills the odd byte behind a; z then takes two
// bytes and nothing is free. In the profile case three 2-byte variables leave 256 - 6 = 250.
TEST_F(VAPlaceTest, SixteenBitAreas) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> areas;
        std::vector<Var> vars;
        bool placed;
        const char* result;
        const char* left8;
        const char* left16;
    } cases[] = {
        {"two odd chars of one file make a pair", {{0x2000, 0x2003}},
         {{"a", 1, 'X', true, 0, 9, false}, {"z", 1, 'Y', true, 0, 8, false}, {"b", 1, 'X', true, 0, 7, false}}, true,
         "2000-2003/0: a@2000 b z; ", "", ""},
        {"a three-byte variable takes four", {{0x2000, 0x2003}}, {{"t", 3, 'X', false, 0, 9, false}}, true,
         "2000-2003/0: t@2000; ", "", ""},
        {"profile counts go first, then the larger count", {{0x2000, 0x20FF}},
         {{"s", 2, 'X', true, 0, 100, false}, {"p", 2, 'X', false, 1, 5, false}, {"q", 2, 'X', false, 0, 1, false}},
         true, "2000-20FF/250: p@2000 s q; ", "", ""},
        {"a tie takes the 8-bit list", {{0x2000, 0x20FF}},
         {{"s", 2, 'X', true, 0, 5, false}, {"p", 2, 'X', false, 0, 5, false}}, true, "2000-20FF/252: s@2000 p; ", "",
         ""},
        {"what does not fit stays in its list", {{0x2000, 0x2003}},
         {{"big", 6, 'X', false, 0, 9, false}, {"w", 4, 'X', false, 0, 8, false}, {"c", 5, 'X', true, 0, 1, false}},
         true, "2000-2003/0: w@2000; ", "c ", "big "},
        {"nothing fits", {{0x2000, 0x2001}}, {{"big", 6, 'X', false, 0, 9, false}}, false, "2000-2001/2:; ", "",
         "big "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        candidates(c.vars);
        ASSINF2* list = areas(c.areas);
        // The result is true as soon as one candidate finds a place, even when others stay in
        // their lists.
        EXPECT_EQ(va_set_abs16(list, 2), c.placed);
        EXPECT_EQ(describe(list), c.result);
        EXPECT_EQ(left(va_lists().ram8), c.left8);
        EXPECT_EQ(left(va_lists().ram16), c.left16);
        va_free_assinf(list);
    }
}

// The second run must leave the first area's entries and count as they are and start c at 3000.
TEST_F(VAPlaceTest, AreasWithEntriesArePassedOver) {
    candidates({{"a", 2, 'X', false, 0, 9, false}, {"b", 2, 'X', false, 0, 8, false}});
    ASSINF2* list = areas({{0x2000, 0x2003}, {0x3000, 0x3003}});
    va_set_abs16(list, 2);
    EXPECT_EQ(describe(list), "2000-2003/0: a@2000 b; 3000-3003/4:; ");
    // The first run has placed both a and b, so the 16-bit list is empty again and can be built
    // anew.
    candidates({{"c", 2, 'X', false, 0, 7, false}});
    va_set_abs16(list, 2);
    EXPECT_EQ(describe(list), "2000-2003/0: a@2000 b; 3000-3003/2: c@3000; ");
    va_free_assinf(list);
}

// The window is the top 256 bytes below the space limit, cut to the areas of the map. With limit
// FFFF, the area FE80-FF7F keeps FF00-FF7F, 128 bytes, and FFA0-FFFF stays whole with 96. A map
// that ends at FF8FFF does not reach FFFF00, so the window is empty.
TEST_F(VAPlaceTest, TheEightBitWindowOfTheMapTable) {
    // The settings are global and go back at the end of the test. The checks are EXPECT, which
    // does not leave the function, so the restore is reached after a failed case too.
    INOptGlobals saved = in_globals();
    struct Case {
        uint32_t limit;
        std::vector<std::pair<uint32_t, uint32_t>> map;
        const char* window;
    } cases[] = {
        {0xFFFF, {{0x100, 0x1FF}, {0xFE80, 0xFF7F}, {0xFFA0, 0xFFFF}}, "FF00-FF7F/128:; FFA0-FFFF/96:; "},
        {0xFFFFFF, {{0x6000, 0x7FFF}, {0xFF8000, 0xFFFFFF}}, "FFFF00-FFFFFF/256:; "},
        {0xFFFFFF, {{0x6000, 0x7FFF}, {0xFF8000, 0xFF8FFF}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        in_globals().m_cpuMode = c.limit == 0xFFFF ? 0x02 : 0x102;
        in_globals().m_spaceLimit = c.limit;
        oc_varAreaList() = areas(c.map);
        ASSINF2* window = va_mk_abs8_area(2);
        EXPECT_EQ(describe(window), c.window);
        va_free_assinf(window);
        // The window is a list of its own, freed separately. The map list goes here, and its
        // global head is cleared so that nothing later reads the freed records.
        oc_freeMapList(oc_varAreaList());
        oc_varAreaList() = nullptr;
    }
    in_globals() = saved;
}
