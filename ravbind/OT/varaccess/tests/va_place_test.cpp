// Placement of the variable-access candidates in the short areas: the 8-bit
// slots with their filler bytes and split tails, and the 16-bit areas with
// the list choice and the pairing of odd-sized variables.
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"

namespace {
// One candidate as a table row. The row order is the list order, so rows are normally written with
// falling counts; the placement takes the lists as they come.
struct Var {
    const char* name;
    uint32_t size;
    char file;      // 'X' or 'Y'
    bool abs8;      // in the 8-bit list, else the 16-bit one
    uint8_t type;   // 1: counts from the profile
    uint32_t count;
    bool inPlace;   // already rewritten in place
};

// Fixture that builds candidate lists and area lists by hand, runs a placement and turns the
// result into a string. The symbols exist only to give the entries a size, a file and a flag;
// there is no model behind them.
class VAPlaceTest : public RBTest {
protected:
    void TearDown() override {
        // The symbols point to records in this fixture, so the links are cut first. Lists 1 to 8
        // are then freed and the whole structure is reset, because the tests also call this
        // between the cases of a table.
        for (auto& s : symbols) oc_symOptOf(&s) = nullptr;
        for (int k = 1; k <= 8; ++k) va_free_refcnt(va_refList(ot_testPassContext(), k));
        va_lists(ot_testPassContext()) = VACandidateLists();
        RBTest::TearDown();
    }
    // The RAM candidate lists, in the given order.
    void candidates(const std::vector<Var>& vars) {
        // The tails start at the list heads, so a second call overwrites the heads instead of
        // appending. The RAM lists must be empty by then, or their entries are lost.
        REFCNT** tail8 = &va_lists(ot_testPassContext()).ram8;
        REFCNT** tail16 = &va_lists(ot_testPassContext()).ram16;
        for (const Var& v : vars) {
            OBSymbol& s = symbols.emplace_back();
            s.m_size = v.size;
            CMListNode& node = nodes.emplace_back(CMListNode{nullptr, nullptr, &s});
            SYM_OPT& o = opts.emplace_back(SYM_OPT{});
            // The file is told apart by the address of its node alone, so variables of the same
            // letter count as belonging together.
            o.objfil_posp = v.file == 'X' ? &fileX : &fileY;
            // SYM_ACCS_OPT marks a variable whose accesses were already rewritten in place. One
            // that does not fit is then dropped from the list instead of being kept.
            if (v.inPlace) o.sym_opt_forbid |= SYM_ACCS_OPT;
            oc_symOptOf(&s) = &o;
            auto* r = oc_make<REFCNT>();
            r->ref_symtbl_posp = &node;
            r->ref_type = v.type;
            r->ref_symcnt = v.count;
            r->ref_sctinf = REF_DSECT | REF_INDIRECT;
            names[r->ref_symtbl_posp] = v.name;
            // A reference to the tail pointer: advancing it below moves the tail of the list
            // chosen here and leaves the other one alone.
            REFCNT**& tail = v.abs8 ? tail8 : tail16;
            *tail = r;
            tail = &r->ref_nexttblp;
        }
    }
    static ASSINF2* areas(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
        ASSINF2* head = nullptr;
        ASSINF2** tail = &head;
        for (auto [s, e] : ranges) {
            auto* a = oc_make<ASSINF2>();
            a->ass2_stadr = s;
            a->ass2_endadr = e;
            // Both ends belong to the area, hence the 1: 0x2000 to 0x2003 are 4 bytes.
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
                // An entry that starts a run shows as @address, one with an address but no flag as
                // +address, and one with neither as a bare name. The 8-bit placement gives the
                // followers addresses, the 16-bit placement does not.
                if (r->ref_st_flag) {
                    snprintf(buf, sizeof buf, "@%X", r->ref_stadr);
                    out += buf;
                } else if (r->ref_stadr) {
                    snprintf(buf, sizeof buf, "+%X", r->ref_stadr);
                    out += buf;
                }
                // A placed entry must have its kind changed from REF_INDIRECT to one of the short
                // areas and must keep the RAM class. If not, a mark is added to the string and the
                // comparison fails at that entry.
                if ((r->ref_sctinf & 0x0F) != REF_ABS8 && (r->ref_sctinf & 0x0F) != REF_ABS16) out += "?kind";
                if ((r->ref_sctinf & 0xF0) != REF_DSECT) out += "?class";
            }
            out += "; ";
        }
        return out;
    }
    std::string left(const REFCNT* r) {
        std::string out;
        for (; r; r = r->ref_nexttblp) out += names[r->ref_symtbl_posp] + " ";
        return out;
    }
    // Deques, not vectors: the entries hold addresses of these elements, and a deque keeps them
    // valid while it grows at the end.
    std::deque<OBSymbol> symbols;
    std::deque<CMListNode> nodes;
    std::deque<SYM_OPT> opts;
    std::map<CMPosition, std::string> names;
    CMListNode fileX{}, fileY{};
};
}  // namespace

// An area that is used in part is split: the front part keeps the entries, and the rest becomes a
// new area behind it. After a split the number behind the slash is the length of the front part, 4
// for FF00-FF03, while an area filled without a split shows 0.
TEST_F(VAPlaceTest, EightBitSlots) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> areas;
        std::vector<Var> vars;
        // First row: a and b share a file and take FF00 and FF01, c of the other file takes FF02,
        // and a filler rounds the slot up to FF03, which leaves 28 bytes from FF04. In the second
        // row a filler at FF01 also separates the two files.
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
        // Each case starts on a fresh base fixture and empty lists. The calls stay paired, because
        // the framework's own TearDown closes the last case.
        TearDown();
        SetUp();
        candidates(c.vars);
        ASSINF2* list = areas(c.areas);
        // The list is passed by its head, which stays the first area even when areas are split, so
        // the same pointer shows the result. The 2 selects the RAM candidates.
        va_set_abs8(ot_testPassContext(), list, 2);
        EXPECT_EQ(describe(list), c.placed);
        EXPECT_EQ(left(va_lists(ot_testPassContext()).ram8), c.left);
        va_free_assinf(list);
    }
}

// Here both lists compete for the same areas. The next entry comes from the list whose head has
// profile counts, then from the one with the larger count, and on a tie from the 8-bit list. Only
// the first entry of an area gets an address; the order of the chain gives the rest.
TEST_F(VAPlaceTest, SixteenBitAreas) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> areas;
        std::vector<Var> vars;
        // True as soon as one candidate found a place, even if others stay behind; false leaves
        // the areas and lists as they were.
        bool placed;
        // First row: b follows a before z, although z counts higher, since two odd-sized variables
        // of one file fill 2 bytes together. z is then rounded up to 2, and the 4 bytes are used
        // up. In the third row three words leave 256 - 6 = 250 bytes.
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
        EXPECT_EQ(va_set_abs16(ot_testPassContext(), list, 2), c.placed);
        EXPECT_EQ(describe(list), c.result);
        EXPECT_EQ(left(va_lists(ot_testPassContext()).ram8), c.left8);
        EXPECT_EQ(left(va_lists(ot_testPassContext()).ram16), c.left16);
        va_free_assinf(list);
    }
}

TEST_F(VAPlaceTest, AreasWithEntriesArePassedOver) {
    candidates({{"a", 2, 'X', false, 0, 9, false}, {"b", 2, 'X', false, 0, 8, false}});
    ASSINF2* list = areas({{0x2000, 0x2003}, {0x3000, 0x3003}});
    va_set_abs16(ot_testPassContext(), list, 2);
    EXPECT_EQ(describe(list), "2000-2003/0: a@2000 b; 3000-3003/4:; ");
    // The first call emptied the list, so the heads can be set again. The second placement leaves
    // the area at 0x2000 as it is and opens the one at 0x3000, where 2 of 4 bytes remain.
    candidates({{"c", 2, 'X', false, 0, 7, false}});
    va_set_abs16(ot_testPassContext(), list, 2);
    EXPECT_EQ(describe(list), "2000-2003/0: a@2000 b; 3000-3003/2: c@3000; ");
    va_free_assinf(list);
}

// The 8-bit window is the last 256 bytes of the space, cut with the free ranges of the map. With a
// limit of 0xFFFF it starts at FF00: FE80-FF7F keeps its upper 128 bytes, FFA0-FFFF stays whole
// with 96, and 100-1FF drops out.
TEST_F(VAPlaceTest, TheEightBitWindowOfTheMapTable) {
    INOptGlobals saved = ot_testGlobals();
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
        // The mode has to fit the limit: one value for the 64 KB space, another for the 16 MB
        // space.
        ot_testGlobals().m_cpuMode = c.limit == 0xFFFF ? 0x02 : 0x102;
        ot_testGlobals().m_spaceLimit = c.limit;
        // The variable area list, because the call below asks for memory kind 2.
        oc_varAreaList(ot_testTables()) = areas(c.map);
        ASSINF2* window = va_mk_abs8_area(ot_testPassContext(), 2);
        EXPECT_EQ(describe(window), c.window);
        // The window is a list of its own, separate from the map, so both are freed; the map's
        // head is then cleared so the next case starts without it.
        va_free_assinf(window);
        oc_freeMapList(oc_varAreaList(ot_testTables()));
        oc_varAreaList(ot_testTables()) = nullptr;
    }
    ot_testGlobals() = saved;
}

// The settings are passed in as an argument, so neither the globals nor a fixture is needed. The
// copies matter: the settings made from m2 keep its 16 MB limit, while vnq64k starts from the
// defaults and therefore has a 64 KB space.
TEST(VAArea, WhereTheShortFormsReach) {
    OCMapSettings m0;  // a 64 KB space
    OCMapSettings m2;
    m2.cpuMode = 0x104;
    m2.spaceLimit = 0xFFFFFF;
    OCMapSettings vnqUser = m2;
    vnqUser.cpuMode = 0x900;
    vnqUser.sbrUser = true;
    OCMapSettings vnq1200 = m2;
    vnq1200.cpuMode = 0x900;
    vnq1200.sbr = 0x1200;
    OCMapSettings vnqHigh = vnq1200;
    vnqHigh.sbr = 0x12300;
    OCMapSettings vnq64k;
    vnq64k.cpuMode = 0x800;
    vnq64k.sbr = 0xFF00;
    struct Case {
        const char* name;
        const OCMapSettings* s;
        uint32_t address;
        // kind is 1 for an 8-bit area, 2 for a 16-bit area and 0 for none, with the 8-bit area
        // taking precedence. kind16 asks about the 16-bit reach alone, so 0xFFFF40 is 1 in the
        // first and 2 in the second. The last address of each 16-bit window, 0x7FFF and 0xFFFFFF,
        // is left out.
        int kind, kind16;
    } cases[] = {
        {"64 KB: the top page", &m0, 0xFF10, 1, 0},
        {"64 KB: no 16-bit area", &m0, 0x1000, 0, 0},
        {"24-bit: the top page", &m2, 0xFFFF40, 1, 2},
        {"24-bit: the upper window", &m2, 0xFF8000, 2, 2},
        {"24-bit: below 0x7FFF", &m2, 0x7FFE, 2, 2},
        {"24-bit: 0x7FFF is not counted", &m2, 0x7FFF, 0, 0},
        {"24-bit: between the windows", &m2, 0x100000, 0, 0},
        {"24-bit: the space's last address is in the top page", &m2, 0xFFFFFF, 1, 0},
        {"VNQ sbr=User: no 8-bit area", &vnqUser, 0xFFFF40, 2, 2},
        {"VNQ sbr=User: the last address", &vnqUser, 0xFFFFFF, 0, 0},
        {"VNQ: the page at sbr", &vnq1200, 0x12F0, 1, 2},
        {"VNQ: behind the page at sbr", &vnq1200, 0x1300, 2, 2},
        {"VNQ: the top page is no 8-bit area", &vnq1200, 0xFFFF40, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(va_area_kind(c.address, *c.s), c.kind);
        EXPECT_EQ(va_area16_kind(c.address, *c.s), c.kind16);
    }
    // The question is whether the 8-bit page itself can be reached with 16 bits. It can at 0x1200,
    // in the lower window; it cannot at 0x12300, which lies between the two windows.
    EXPECT_TRUE(va_sbr_in_abs16(m2));
    EXPECT_TRUE(va_sbr_in_abs16(vnqUser));
    EXPECT_TRUE(va_sbr_in_abs16(vnq1200));
    EXPECT_FALSE(va_sbr_in_abs16(vnqHigh));
    EXPECT_FALSE(va_sbr_in_abs16(vnq64k)) << "a 64 KB space has no 16-bit area";
}

TEST_F(VAPlaceTest, ListsAreOrderedByTheirCounts) {
    // Makes an entry with just a count. Its node carries no symbol and serves as the key for the
    // name.
    auto entry = [&](const char* name, uint32_t count) {
        auto* r = oc_make<REFCNT>();
        r->ref_symcnt = count;
        CMListNode& node = nodes.emplace_back(CMListNode{nullptr, nullptr, nullptr});
        r->ref_symtbl_posp = &node;
        names[&node] = name;
        return r;
    };
    // Filed one by one, the entries must end up with falling counts, and equal counts keep the
    // order of filing: b before f, a before c. 0xFFFFFFFF comes first, so the comparison has to be
    // unsigned.
    for (auto [name, count] : std::vector<std::pair<const char*, uint32_t>>{
             {"a", 3}, {"b", 7}, {"c", 3}, {"d", 0}, {"e", 0xFFFFFFFFu}, {"f", 7}})
        va_make_tbl(ot_testPassContext(), entry(name, count), 4);
    EXPECT_EQ(left(va_refList(ot_testPassContext(), 4)), "e b f a c d ");
    va_make_tbl(ot_testPassContext(), entry("p", 1), 8);
    va_make_tbl(ot_testPassContext(), entry("q", 9), 8);
    // The join puts the first list in front of the second and does not merge by count: p with 1
    // still stands before e with 0xFFFFFFFF.
    va_refList(ot_testPassContext(), 4) = va_join_tbl(va_refList(ot_testPassContext(), 8), va_refList(ot_testPassContext(), 4));
    EXPECT_EQ(left(va_refList(ot_testPassContext(), 4)), "q p e b f a c d ") << "profile entries before all static ones";
    // The entries of list 8 now hang in list 4 too. Without this line TearDown, which frees lists
    // 1 to 8, would free them twice.
    va_refList(ot_testPassContext(), 8) = nullptr;
    EXPECT_EQ(va_join_tbl(nullptr, nullptr), nullptr);
    REFCNT* only = entry("o", 1);
    EXPECT_EQ(va_join_tbl(only, nullptr), only);
    EXPECT_EQ(va_join_tbl(nullptr, only), only);
    std::free(only);
    // 9 lies outside the list numbers 1 to 8, so the call ends with internal error 8303 before the
    // entry is filed. The entry therefore still belongs to the test, which frees it.
    REFCNT* bad = entry("x", 1);
    auto [printed, ended] = runCaptured([&] { va_make_tbl(ot_testPassContext(), bad, 9); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8303"), std::string::npos) << printed;
    EXPECT_NE(printed.find("/ kind_flg(PROFILE ON/OFF,ABS16/8,RAM/ROM) is not Correct\" / \"va_make_tbl\""),
              std::string::npos)
        << "the reason in the position text, the routine as the tag: " << printed;
    std::free(bad);
}

namespace {
// A compiled unit with a BSS, a data, a constant and an ABS8 piece, and
// variables in them with their access counts.
class VASelTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        saved = ot_testTables();
        savedGlobals = ot_testGlobals();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        ot_testGlobals().m_cpuMode = 0x104;
        ot_testGlobals().m_spaceLimit = 0xFFFFFF;
        modulePos = model.m_modules.add(new OBModule("m"));
        filePos = model.m_objectFiles.add(0);
        OBObjectFile* file = OBObjectFileList::at(filePos);
        file->m_module = modulePos;
        file->m_optimizeKind = OB_GOPTIMIZE;
        auto* m = oc_make<MDL_OPT>();
        m->mdl_inf = OBJ_C | MDL_IOPINC;
        oc_setMdlOpt(file, m);
        // The order of these four values makes the piece numbers used in the tables: 0 BSS, 1
        // data, 2 constant, 3 ABS8. The last differs from the first only in its low bits, which
        // carry the ABS8 kind.
        for (uint16_t sctinf : {uint16_t(0x1000), uint16_t(0x2000), uint16_t(0x4000), uint16_t(0x1003)}) {
            OBSectionInfo info;
            info.m_size = 0x100;
            CMPosition p = model.m_pieces.create(info);
            static const uint8_t zeros[0x100] = {};
            // Every piece gets 0x100 zero bytes, the BSS ones included, so each variable in the
            // tables has contents behind it.
            SUB_AT(p)->m_object = new OBObject(zeros, sizeof zeros);
            auto* r = oc_make<SCT_SUB_OPT>();
            r->sub_opt_objfil_posp = filePos;
            r->sub_opt_obobsub_posp = file->setSectSub(p, 0, 0x100);
            r->sub_opt_obsecsub_posp = p;
            r->sub_opt_sctinf = sctinf;
            r->sub_opt_inf = SUBINF_COMPILER;
            oc_setSubOptHead(SUB_AT(p), r);
            pieces.push_back(p);
        }
    }
    void TearDown() override {
        for (auto& [s, o] : made) {
            // The access counts are freed before the record that points to them, and the symbol's
            // link is cleared last, while the model still exists.
            oc_freePerSymRecord(o->persymp);
            oc_releaseSymOptBlock(o);
            oc_symOptOf(s) = nullptr;
        }
        // Only lists 1 to 4 are freed. With a profile, va_mkreftbl joins the entries of the
        // profile lists into these, so going up to 8 would free some twice.
        for (int k = 1; k <= 4; ++k) va_free_refcnt(va_refList(ot_testPassContext(), k));
        va_lists(ot_testPassContext()) = VACandidateLists();
        relocations.deleteAll();
        ot_testTables() = saved;
        ot_testGlobals() = savedGlobals;
        oc_clearLookupCaches(ot_testTables());
        RBTest::TearDown();
    }
    struct Var {
        const char* name;
        int piece;  // 0 BSS, 1 data, 2 constant, 3 ABS8
        uint32_t value, size;
        uint16_t sizeinf;
        // Static counts come first, then the profile's. sabs and spro become the count of the
        // entry; abs8 and pro8 help to decide whether a char goes to the 8-bit list.
        uint32_t abs8, sabs, pro8, spro;
        uint16_t forbid;
    };
    void variables(const std::vector<Var>& vars) {
        for (const Var& v : vars) {
            CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, v.name, 0x11, modulePos, pieces[v.piece], true);
            OBSymbol* s = OBSymbolList::at(p);
            s->m_sectionIndex = 1;
            s->m_value = v.value;
            s->m_size = v.size;
            auto* o = oc_make<SYM_OPT>();
            auto* pv = oc_make<PVARI_OPT>();
            pv->abs8_cnt = v.abs8;
            pv->sabs_cnt = v.sabs;
            pv->pro8_cnt = v.pro8;
            pv->spro_cnt = v.spro;
            o->persymp = pv;
            o->objfil_posp = filePos;
            o->sym_opt_attr = SYM_VARIABLE;
            o->sym_opt_sizeinf = v.sizeinf;
            o->sym_opt_forbid = v.forbid;
            oc_symOptOf(s) = o;
            // Remembered for TearDown, because these records are on the heap and the symbols do
            // not release them here.
            made.push_back({s, o});
            names[p] = v.name;
        }
    }
    std::string list(const REFCNT* r) {
        std::string out;
        char buf[32];
        for (; r; r = r->ref_nexttblp) {
            // An entry reads name:count:class, with the class in hex and a trailing p for profile
            // counts, so dc:9:40 is a constant candidate with 9 accesses.
            snprintf(buf, sizeof buf, ":%u:%02X%s ", r->ref_symcnt, r->ref_sctinf, r->ref_type ? "p" : "");
            out += names[r->ref_symtbl_posp] + buf;
        }
        return out;
    }
    OCLinkTables saved;
    INOptGlobals savedGlobals;
    OBLinkModel model;
    OBRelocationList relocations;
    CMPosition modulePos = nullptr, filePos = nullptr;
    std::vector<CMPosition> pieces;
    std::vector<std::pair<const OBSymbol*, SYM_OPT*>> made;
    std::map<CMPosition, std::string> names;
};
}  // namespace

TEST_F(VASelTest, CandidatesAreFiledByMemoryAndAccessSize) {
    // A pointer inside the initial bytes of arr and of ld.
    for (uint32_t at : {0x12u, 0x22u}) {
        OBRelocationTerm t;
        // The two offsets fall inside arr (0x10 to 0x13) and ld (0x20 to 0x23). A pointer in its
        // initial bytes rules out the char array, while the long stays a candidate.
        t.m_symbol = nullptr;
        t.m_type = 0x41;
        t.m_offset = at;
        relocations.add(pieces[2], &t, 1);
    }
    variables({
        {"c", 0, 0x00, 1, SYM_CHAR, 2, 5, 0, 0, 0},
        {"c0", 0, 0x02, 1, SYM_CHAR, 0, 4, 0, 0, 0},
        {"l", 0, 0x04, 4, SYM_LONG, 3, 0, 0, 0, 0},
        {"s1", 0, 0x08, 2, SYM_SHORT, 0, 4, 0, 0, 0},
        {"d", 1, 0x00, 2, SYM_SHORT, 0, 2, 0, 0, 0},
        {"dc", 1, 0x02, 1, SYM_CHAR, 1, 9, 0, 0, 0},
        {"arr", 2, 0x10, 4, SYM_ARRY | SYM_CHAR, 0, 3, 0, 0, 0},
        {"ld", 2, 0x20, 4, SYM_LONG, 0, 3, 0, 0, 0},
        {"none", 0, 0x10, 2, SYM_SHORT, 0, 0, 0, 0, 0},
        {"forbidden", 0, 0x12, 2, SYM_SHORT, 0, 7, 0, 0, SYM_VAR_FORBID},
        {"struct", 0, 0x14, 8, SYM_STRUCT, 0, 7, 0, 0, 0},
        {"in_abs8", 3, 0x00, 2, SYM_SHORT, 0, 7, 0, 0, 0},
        {"s2", 0, 0x0A, 2, SYM_SHORT, 0, 4, 0, 0, 0},
    });
    // Odd numbers are the constant lists and even ones RAM, 1 and 2 for 8-bit candidates, 3 and 4
    // for 16-bit ones. A char needs a nonzero abs8 count for an 8-bit list: c has one and goes to
    // list 2, c0 has none and goes to list 4. l has abs8 accesses but is no char, so it joins list
    // 4 with a count of 0.
    va_mkreftbl(ot_testPassContext());
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 1)), "dc:9:40 ");
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 2)), "c:5:10 ");
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 3)), "ld:3:40 d:2:40 ") << "data counts as constant; arr keeps its pointer";
    // s1, s2 and c0 tie at 4 and keep the order of their symbols. Missing are none, which has no
    // accesses, forbidden, the struct, and the variable that is already in the ABS8 piece.
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 4)), "c0:4:10 s1:4:10 s2:4:10 l:0:10 ");
    EXPECT_EQ(va_lists(ot_testPassContext()).count8Rom, 1u);
    EXPECT_EQ(va_lists(ot_testPassContext()).count8Ram, 1u);
}

TEST_F(VASelTest, ProfileCountsGoFirst) {
    ot_testGlobals().m_profileLoaded = 1;
    variables({
        {"a", 0, 0x00, 2, SYM_SHORT, 0, 50, 0, 0, 0},
        {"p", 0, 0x02, 2, SYM_SHORT, 0, 1, 0, 3, 0},
        {"q", 0, 0x04, 2, SYM_SHORT, 0, 1, 0, 8, 0},
        {"pc", 0, 0x06, 1, SYM_CHAR, 1, 1, 4, 2, 0},
    });
    va_mkreftbl(ot_testPassContext());
    // q and p come from the profile with 8 and 3 and stand before a, although a has 50 static
    // accesses. Without profile counts a variable falls back on its static ones and is filed
    // behind.
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 4)), "q:8:10p p:3:10p a:50:10 ");
    EXPECT_EQ(list(va_refList(ot_testPassContext(), 2)), "pc:2:10p ");
    // After the join the old profile heads point into lists 2 and 4, so they are cleared and each
    // entry stays reachable through one list.
    va_refList(ot_testPassContext(), 6) = va_refList(ot_testPassContext(), 8) = nullptr;  // heads inside the joined lists
}

TEST_F(VASelTest, TheSelectionRule) {
    variables({
        {"ok", 0, 0x00, 2, SYM_SHORT, 0, 5, 0, 0, 0},
        {"rewritten_no8", 0, 0x02, 2, SYM_SHORT, 0, 5, 0, 0, SYM_ACCS_OPT},
        {"rewritten_8", 0, 0x04, 1, SYM_CHAR, 2, 5, 0, 0, SYM_ACCS_OPT},
        {"located8", 0, 0x06, 1, SYM_CHAR, 2, 5, 0, 0, SYM_LOCAT_ABS8},
        {"float", 0, 0x08, 4, SYM_FLOAT, 0, 1, 0, 0, 0},
        {"untyped", 0, 0x0C, 4, 0, 0, 1, 0, 0, 0},
        {"in_abs8", 3, 0x00, 2, SYM_SHORT, 0, 7, 0, 0, 0},
    });
    struct Case {
        const char* name;
        // The two modes differ for in_abs8 alone: mode 1 leaves out a variable that already lies
        // in an ABS8 piece, mode 0 takes it. A variable rewritten in place is still selected if it
        // has abs8 accesses, and refused if it has none.
        bool mode0, mode1;
    } cases[] = {{"ok", true, true},           {"rewritten_no8", false, false}, {"rewritten_8", true, true},
                 {"located8", false, false},  {"float", true, true},          {"untyped", false, false},
                 {"in_abs8", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMPosition p = nullptr;
        // The map runs from position to name, so the symbol is found by going through it; the
        // check below catches a name missing from the table.
        for (auto& [pos, n] : names)
            if (n == c.name) p = pos;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(va_sym_sel(ot_testPassContext(), p, 0), c.mode0);
        EXPECT_EQ(va_sym_sel(ot_testPassContext(), p, 1), c.mode1);
    }
    // The ABS8 piece's variable is taken when the unit forbids nothing; a unit
    // that forbids the pass gives none.
    oc_getMdlOpt(OBObjectFileList::at(filePos))->mdl_optflg = 0x4;
    // Mode 0 accepted four of these variables above, so a refusal of all of them now can only come
    // from the flag in the unit record.
    for (auto& [pos, n] : names) EXPECT_FALSE(va_sym_sel(ot_testPassContext(), pos, 0)) << n;
}
