// The cache pass's tables over a link model laid out here: the section and
// piece records of the start list's sections with the division of code pieces
// into one record per unit, and the groups of functions in arrangement order
// with their flags, the labels of compiled code, the walks and the merges.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OB/ob_hash.h"
#include "OB/ob_modul.h"
#include "OT/cache/tests/ot_cache_model.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/update/oc_symname.h"

namespace {
class OTCacheTest : public OTCacheModel {
protected:
    // The code of a unit in a piece under a name, appended to the piece's
    // chain.
    SCT_SUB_OPT* unit(CMPosition p, const char* name, bool compiledUnit, uint32_t offset, uint32_t size,
                      uint8_t inf = 0, uint32_t optflg = 0) {
        SCT_SUB_OPT* r = OTCacheModel::unit(p, offset, size, compiledUnit, inf, optflg);
        unitNames[r] = name;
        return r;
    }
    // A symbol of a piece (info: binding and type).
    CMPosition symbol(const char* name, uint8_t info, CMPosition p, uint32_t value, uint32_t size) {
        return OTCacheModel::symbol(name, p, value, size, info);
    }
    std::string unitName(const SCT_SUB_OPT* r) const {
        auto it = unitNames.find(r);
        return r ? (it == unitNames.end() ? "?" : it->second) : "-";
    }
    // "S<address>,<size>,<align>:" per section record, then
    // " <offset>+<size>/<inf>@<unit>" per piece record, in hex.
    std::string table() const {
        std::string out;
        char line[96];
        for (const RARNG_SCT* t = ot_testPassContext().cache.sections; t; t = t->sct_nexttblp) {
            std::snprintf(line, sizeof line, "%sS%x,%x,%x:", out.empty() ? "" : " ", t->sct_addr, t->sct_size,
                          t->sct_aln);
            out += line;
            for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
                std::snprintf(line, sizeof line, " %x+%x/%x@%s", r->rang_sub_off, r->rang_sub_size, r->rang_sub_inf,
                              unitName(r->sct_sub_opt).c_str());
                out += line;
            }
        }
        return out;
    }
    // "<name>:<inf>" per function record, groups between "[" and "]".
    std::string groups() const {
        std::string out;
        char line[64];
        for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
            out += "[";
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                EXPECT_EQ(f->rarngfnc_mngp, g);
                std::snprintf(line, sizeof line, "%s%s:%x", f == g->rarngfnctblp ? "" : " ",
                              symbolNames.at(f->symtbl_posp).c_str(), f->inf);
                out += line;
            }
            out += "]";
        }
        return out;
    }
    std::string nameOf(const RARNGFNCINF* f) const { return f ? symbolNames.at(f->symtbl_posp) : "-"; }

    std::map<const SCT_SUB_OPT*, std::string> unitNames;
};

TEST_F(OTCacheTest, CodePiecesAreDividedIntoOneRecordPerUnit) {
    struct Unit {
        const char* name;
        bool compiled;
        uint32_t offset, size;
        uint8_t inf;
        uint32_t optflg;
    };
    // One code piece at offset 0x20 of 0x60 bytes; the units of its code.
    const struct {
        const char* name;
        std::vector<Unit> units;
        uint32_t attribute;  // of the piece
        const char* table;
        const char* restored;  // the piece's chain once cut at the division points
    } cases[] = {
        {"one unit from the start", {{"A", true, 0, 0x60, 0, 0}}, 4, "S1000,100,4: 20+60/0@A", "A"},
        {"three units, the first of assembler code",
         {{"A", false, 0, 0x20, 0, 0}, {"B", true, 0x20, 0x20, 0, 0}, {"C", true, 0x40, 0x20, 0, 0}},
         4,
         "S1000,100,4: 20+20/108@A 40+20/48@B 60+20/48@C",
         "A"},
        {"a gap in front of the first unit",
         {{"B", true, 0x10, 0x28, 0, 0}, {"C", true, 0x38, 0x28, 0, 0}},
         4,
         "S1000,100,4: 20+10/8@- 30+28/48@B 58+28/48@C",
         "B"},
        {"a unit set aside",
         {{"A", true, 0, 0x30, 0x01, 0}, {"B", true, 0x30, 0x30, 0, 0}},
         4,
         "S1000,100,4: 20+30/8@- 50+30/48@B",
         "AB"},
        {"the last unit may not be divided",
         {{"A", true, 0, 0x30, 0, 0}, {"B", true, 0x30, 0x30, 0x20, 0}},
         4,
         "S1000,100,4: 20+60/100@A",
         "AB"},
        {"the last unit keeps its place",
         {{"A", true, 0, 0x30, 0, 0}, {"B", true, 0x30, 0x30, 0, 0x100}},
         4,
         "S1000,100,4: 20+60/100@A",
         "AB"},
        {"the units do not reach the piece's end",
         {{"A", true, 0, 0x30, 0, 0}, {"B", true, 0x30, 0x20, 0, 0}},
         4,
         "S1000,100,4: 20+60/100@A",
         "AB"},
        {"a data piece", {{"A", true, 0, 0x30, 0, 0}, {"B", true, 0x30, 0x30, 0, 0}}, 0, "S1000,100,4: 20+60/0@A",
         "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMPosition g = group(0x1000);
        OBSection* s = section(g, 0x1000, 0x100, 4, 0);
        CMPosition p = piece(s, 0x20, 0x60, 2, c.attribute);
        std::vector<SCT_SUB_OPT*> made;
        for (const Unit& u : c.units) made.push_back(unit(p, u.name, u.compiled, u.offset, u.size, u.inf, u.optflg));
        ca_make_cache_tbl(ot_testPassContext());
        EXPECT_EQ(table(), c.table);
        // every record names the section piece it stands for
        for (const RARNG_SUB* r = ot_testPassContext().cache.sections->rangsub_tblp; r; r = r->sub_nexttblp) {
            EXPECT_EQ(r->sub_pos, p);
            EXPECT_EQ(r->rang_sub_org_off, 0x20u);
        }
        // the division points cut the chains; the units set aside come back
        ca_cut_divided_chains(ot_testPassContext());
        for (const RARNG_SUB* r = ot_testPassContext().cache.sections->rangsub_tblp; r; r = r->sub_nexttblp)
            if (r->sct_sub_opt && (r->rang_sub_inf & RANG_SUB_RELNEW)) {
                EXPECT_EQ(r->sct_sub_opt->sub_opt_nexttblp, nullptr);
            }
        ca_restore_sub_opts(ot_testPassContext());
        ot_testPassContext().cache.unlinked.deleteAllObjects<CAUnlinkedSubOpt>();
        std::string chain;
        for (const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp)
            chain += unitName(r);
        EXPECT_EQ(chain, c.restored);
        // the piece takes its records back whole, to release them
        for (size_t k = 0; k < made.size(); ++k) made[k]->sub_opt_nexttblp = k + 1 < made.size() ? made[k + 1] : nullptr;
        oc_setSubOptHead(OBSectionSubList::at(p), made.front());
        ca_free_tables(ot_testPassContext());
        ob_startList().removeAllGroups();
    }
}

TEST_F(OTCacheTest, SectionsOfTheStartListInOrderWithTheirPieces) {
    CMPosition g1 = group(0x1000), g2 = group(0x100);
    OBSection* a = section(g1, 0x1000, 0x40, 0, 4);
    OBSection* empty = section(g1, 0x1040, 0, 8, 0);
    OBSection* b = section(g2, 0x100, 0x20, 4, 0);
    piece(a, 0, 0x30, 0);
    piece(a, 0x30, 0x10, 4);
    piece(b, 0, 0x20, 4);
    (void)empty;
    ca_make_cache_tbl(ot_testPassContext());
    EXPECT_EQ(table(), "S1000,40,1: 0+30/0@- 30+10/0@- S1040,0,8: S100,20,4: 0+20/0@-");
    EXPECT_EQ(ot_testPassContext().cache.sections->rangsub_tblp->rang_sub_aln, 1u);
    EXPECT_EQ(ca_get_rarng_sctp(ot_testPassContext(), b),
              ot_testPassContext().cache.sections->sct_nexttblp->sct_nexttblp);
}

TEST_F(OTCacheTest, FunctionsAreGroupedInArrangementOrder) {
    // The later start group lies lower: its sections come first.
    CMPosition g1 = group(0x1000), g2 = group(0x100);
    OBSection* p = section(g1, 0x1000, 0x100, 4, 4);
    OBSection* d = section(g1, 0x1100, 0x40, 4, 0);
    OBSection* q = section(g2, 0x100, 0x40, 4, 4);
    CMPosition p1 = piece(p, 0, 0x40), p2 = piece(p, 0x40, 0x40), p3 = piece(p, 0x80, 0x20);
    CMPosition d1 = piece(d, 0, 0x40), q1 = piece(q, 0, 0x20), q2 = piece(q, 0x20, 0x20);
    OBSectionSubList::at(q2)->m_absolute = 1;
    unit(p1, "c1", true, 0, 0x40);
    unit(p2, "asm", false, 0, 0x10);
    unit(p2, "c2", true, 0x10, 0x30);
    unit(d1, "data", true, 0, 0x40);
    unit(q1, "asm2", false, 0, 0x20);
    unit(q2, "c3", true, 0, 0x20);
    // p1: f1 is filed after f0 and behind the size-0 z at its address; the
    // labels L1 and L2 in f1 and the label L0 that no function holds get no
    // record
    CMPosition f1 = symbol("f1", 0x12, p1, 0x20, 0x10);
    symbol("f0", 0x12, p1, 0, 0x20);
    symbol("z", 0x12, p1, 0x20, 0);
    CMPosition l1 = symbol("L1", 0x00, p1, 0x24, 0);
    CMPosition l0 = symbol("L0", 0x00, p1, 0x3C, 0);
    symbol("L2", 0x00, p1, 0x30, 0);  // f1's end: f1's too
    OBSymbolList::at(symbol("gone", 0x12, p1, 0x30, 4))->m_status = 0x08;
    OBSymbolList::at(symbol("undef", 0x12, p1, 0x30, 4))->m_sectionIndex = SHN_UNDEF;
    OBSymbolList::at(symbol("common", 0x12, p1, 0x30, 4))->m_sectionIndex = SHN_COMMON;
    symbol("file", 0x04, p1, 0, 0);
    // p2 is not divisible in front of c2: its label of assembler code is fixed
    symbol("la", 0x00, p2, 0x4, 0);
    symbol("c2f", 0x12, p2, 0x10, 0x30);
    symbol("asmf", 0x12, p3, 0, 0x20);  // a piece without records
    symbol("v", 0x11, d1, 0, 4);         // data: not a function, not a label
    symbol("df", 0x12, d1, 8, 4);        // a function in data: compiled
    symbol("g", 0x12, q1, 0, 0x10);  // a piece of assembler code alone is not divisible: fixed
    OBSymbolList::at(symbol("abs", 0x12, q1, 0x104, 0))->m_sectionIndex = SHN_ABS;
    symbol("h", 0x12, q2, 8, 8);         // a fixed piece
    // f1 has its function record
    SYM_OPT* o = oc_make<SYM_OPT>();
    o->sym_opt_attr = SYM_FUNCTION;
    o->persymp = oc_make<PFUNC_OPT>();
    oc_symOptOf(OBSymbolList::at(f1)) = o;

    ca_make_cache_tbl(ot_testPassContext());
    EXPECT_EQ(table(),
              "S1000,100,4: 0+40/0@c1 40+10/108@asm 50+30/48@c2 80+20/0@- S1100,40,4: 0+40/0@data "
              "S100,40,4: 0+20/100@asm2 20+20/0@c3");
    ca_make_mngtbl(ot_testPassContext());
    EXPECT_EQ(groups(),
              "[g:1][abs:51][h:53][f0:2][z:2][f1:2][la:41][c2f:2][asmf:0][df:2]");
    // the labels of compiled code wait for the functions that hold them
    ASSERT_EQ(ot_testPassContext().cache.labels.getCount(), 3u);
    ca_link_label_symbols(ot_testPassContext());
    std::map<std::string, std::string> linked;
    for (CMPosition e = ot_testPassContext().cache.labels.getHeadPosition(); e; e = e->m_next) {
        const CALabelSymbol* label = static_cast<const CALabelSymbol*>(e->m_data);
        linked[symbolNames.at(label->position)] = nameOf(label->function);
    }
    EXPECT_EQ(linked, (std::map<std::string, std::string>{{"L1", "f1"}, {"L2", "f1"}, {"L0", "-"}}));
    (void)l1;
    (void)l0;

    // offsets from the section's start, the sizes and the addresses
    RARNGMNGINF* group = nullptr;
    RARNGFNCINF* f = nullptr;
    ASSERT_TRUE(
        ca_find_fnc_by_symbol(ot_testPassContext(), OBSymbolList::at(f1), &group, &f));  // by its function record
    EXPECT_EQ(f->rarngfnc_offset, 0x20u);
    EXPECT_EQ(ca_fnc_address(f), 0x1020u);
    EXPECT_EQ(ca_fnc_extent(f), 0x20u);  // to the end of its piece
    RARNGFNCINF* c2f = nullptr;
    ASSERT_TRUE(ca_find_fnc_by_symbol(ot_testPassContext(),
                                      OBSymbolList::at(model.m_symbols.findSymbol(1, "c2f").position()), &group,
                                      &c2f));  // by the walk
    EXPECT_EQ(c2f->rarngfnc_offset, 0x50u);
    EXPECT_EQ(c2f->rarngfnc_org_offset, 0x10u);

    // the walks over the groups
    const char* order[] = {"g", "abs", "h", "f0", "z", "f1", "la", "c2f", "asmf", "df"};
    RARNGFNCINF* first = ot_testPassContext().cache.groups->rarngfnctblp;
    RARNGFNCINF* last = first;
    int n = 0;
    for (RARNGFNCINF* r = first; r; r = caGetNextFnc(r), ++n) {
        ASSERT_LT(n, 10);
        EXPECT_EQ(nameOf(r), order[n]);
        last = r;
    }
    EXPECT_EQ(n, 10);
    for (RARNGFNCINF* r = last; r; r = caGetPrevFnc(r)) EXPECT_EQ(nameOf(r), order[--n]);
    EXPECT_EQ(nameOf(caGetFirstFncOfSection(ot_testPassContext(), p)), "f0");
    EXPECT_EQ(nameOf(caGetFirstFncOfSection(ot_testPassContext(), d)), "df");

    // a merge appends the members; the tidying makes one group per section
    RARNGMNGINF* g0 = ot_testPassContext().cache.groups;
    ca_merge_mng(ot_testPassContext(), g0, g0->nexttblp);
    EXPECT_EQ(groups().substr(0, 17), "[g:1 abs:51][h:53");
    EXPECT_EQ(g0->inf, 0x51u);
    EXPECT_EQ(nameOf(caGetPrevFnc(g0->nexttblp->rarngfnctblp)), "abs");
    ca_arrange_mngtbl(ot_testPassContext());
    EXPECT_EQ(groups(), "[g:1 abs:51 h:53][f0:2 z:2 f1:2 la:41 c2f:2 asmf:0][df:2]");
    (void)q;
}
// Code in front of a piece's first function and a code piece without
// functions get a generated symbol and an unmoveable record each, in a group
// of their own in front of the function behind them (behind the last group
// when none follows); a piece that its first function starts, a piece of
// size 0 and a data section get none.  The pass's end marks the symbols
// deleted.
TEST_F(OTCacheTest, FillersForTheCodeInFrontOfAPiecesFunctions) {
    for (uint32_t& c : ot_testTables().m_nameCounters) c = 0;
    CMPosition g = group(0x1000);
    OBSection* p = section(g, 0x1000, 0x80, 4, 4);
    OBSection* d = section(g, 0x1080, 0x10, 4, 0);
    CMPosition a = piece(p, 0, 0x20), b = piece(p, 0x20, 0x10), c = piece(p, 0x30, 0x20), z = piece(p, 0x50, 0),
               t = piece(p, 0x50, 0x30), d1 = piece(d, 0, 0x10);
    for (auto [pos, name] : {std::pair{a, "ua"}, {b, "ub"}, {c, "uc"}, {t, "ut"}, {d1, "ud"}})
        unit(pos, name, true, 0, OBSectionSubList::at(pos)->m_size);
    (void)z;
    // The units share one module, so that symbols can be made in it.
    CMPosition module = model.m_modules.add(new OBModule("m"));
    for (OBObjectFile* f : files) f->m_module = module;
    CMPosition fa = symbol("fa", 0x12, a, 6, 0x1A);
    symbol("fc", 0x12, c, 0, 0x20);
    symbol("v", 0x11, d1, 0, 4);
    for (CMPosition s = fa; s; s = s->m_next) OBSymbolList::at(s)->m_module = module;
    OBModuleList::at(module)->m_firstSymbol = fa;
    OBModuleList::at(module)->m_symbolCount = 3;

    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ASSERT_EQ(groups(), "[fa:2][fc:2]");
    CAState& st = ot_testPassContext().cache;
    ca_make_filler_fncs(ot_testPassContext(), st.fillers, st.sections, st.groups);
    ASSERT_EQ(st.fillers.getCount(), 3u);
    std::vector<const OBSymbol*> made;
    for (CMPosition e = st.fillers.getHeadPosition(); e; e = e->m_next) {
        CMPosition s = static_cast<CMPosition>(e->m_data);
        symbolNames[s] = OBSymbolList::nameOf(s);
        made.push_back(OBSymbolList::at(s));
    }
    EXPECT_EQ(groups(), "[_cache_opt1:1][fa:2][_cache_opt2:1][fc:2][_cache_opt3:1]");
    // Each symbol covers its stretch: 6 bytes in front of fa, the whole of
    // the pieces without functions.
    const uint32_t sizes[] = {6, 0x10, 0x30};
    const CMPosition pieces[] = {a, b, t};
    for (size_t k = 0; k < made.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(made[k]->m_piece.get(), pieces[k]);
        EXPECT_EQ(made[k]->m_value, 0u);
        EXPECT_EQ(made[k]->m_size, sizes[k]);
    }
    const RARNGFNCINF* front = record("_cache_opt2");
    EXPECT_EQ(front->rarngfnc_offset, 0x20u);
    EXPECT_EQ(front->rarngfnc_size, 0x10u);
    EXPECT_EQ(front->rarngfnc_mngp->nexttblp, record("fc")->rarngfnc_mngp);
    // The walks see the fillers in their places.
    EXPECT_EQ(nameOf(caGetFirstFncOfSection(ot_testPassContext(), p)), "_cache_opt1");
    EXPECT_EQ(nameOf(caGetNextFnc(record("fc"))), "_cache_opt3");

    ca_drop_filler_symbols(st.fillers);
    EXPECT_EQ(st.fillers.getCount(), 0u);
    for (const OBSymbol* s : made) EXPECT_EQ(s->m_status & 0x1, 0x1);
}
// Each literal entry that a function loads becomes one literal record: two
// loads of one entry in one function give one record and one node, two
// functions loading it one record that lists both; an entry behind a gap
// literal has that gap in front of it.  The records wait in offset order
// and then go behind the function whose stretch holds them, in offset order.
TEST_F(OTCacheTest, LiteralRecordsOfTheLoadedEntries) {
    ot_testGlobals().m_cpuMode = 0x20;  // KX
    CMPosition g = group(0x1000);
    OBSection* p = section(g, 0x1000, 0x40, 4, 4);
    CMPosition p1 = piece(p, 0, 0x40, 4);
    SCT_SUB_OPT* code = unit(p1, "c", true, 0, 0x40);
    symbol("fa", 0x12, p1, 0, 0x10);
    symbol("fb", 0x12, p1, 0x10, 0x10);
    // fa loads e1 twice and e2 once, fb loads e1; the pool lies behind fb.
    LITRINF e1{}, gap{}, e2{};
    e1.litr_addrflag = 1;
    e1.litr_size4 = 1;
    e2.litr_addrflag = 1;
    std::vector<MOVINF> loads(4);
    std::vector<OFFINF_KX> records(7);
    struct Row {
        uint32_t at;
        uint16_t kind;
        void* info;
    };
    const Row rows[] = {{0x02, INST_MOV, &loads[0]}, {0x04, INST_MOV, &loads[1]}, {0x06, INST_MOV, &loads[2]},
                        {0x12, INST_MOV, &loads[3]}, {0x20, INST_LITR, &e1},      {0x24, INST_LITR, &gap},
                        {0x26, INST_LITR, &e2}};
    for (size_t k = 0; k < records.size(); ++k) {
        OFFINF_KX& r = records[k];
        r.next = k + 1 < records.size() ? &records[k + 1] : nullptr;
        r.objfil_posp = code->sub_opt_objfil_posp;
        r.obsecsub_posp = code->sub_opt_obobsub_posp;
        r.secsub_posp = p1;
        r.secoffset = rows[k].at;
        r.off_inst_kind = rows[k].kind;
        r.off_infptr = rows[k].info;
    }
    loads[0].mov_litroffp = loads[1].mov_litroffp = loads[3].mov_litroffp = &records[4];
    loads[2].mov_litroffp = &records[6];
    code->sub_opt_offinftopp = &records[0];
    code->sub_opt_offinfendp = &records[6];

    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ca_set_fnc_sizes(ot_testPassContext());
    ca_make_fnctoltr_all(ot_testPassContext());
    CAState& st = ot_testPassContext().cache;
    auto names = [&](const void* head) {
        std::string out;
        for (const CALinkNode* n = static_cast<const CALinkNode*>(head); n; n = n->next)
            out += (out.empty() ? "" : " ") + (n->function->inf & RARNGFNC_LITRTBL
                                                   ? "L" + std::to_string(n->function->rarngfnc_offset)
                                                   : nameOf(n->function));
        return out;
    };
    std::vector<RARNGFNCINF*> waiting;
    for (RARNGMNGINF* t = st.literals; t; t = t->nexttblp) waiting.push_back(t->rarngfnctblp);
    ASSERT_EQ(waiting.size(), 2u);
    const RARNGFNCINF* l1 = waiting[0];
    const RARNGFNCINF* l2 = waiting[1];
    EXPECT_EQ(l1->rarngfnc_offset, 0x20u);
    EXPECT_EQ(l1->rarngfnc_size, 4u);
    EXPECT_EQ(l1->litr_tblp, &records[4]);
    EXPECT_EQ(l1->gapp, nullptr);
    EXPECT_EQ(l2->rarngfnc_offset, 0x26u);
    EXPECT_EQ(l2->rarngfnc_size, 2u);
    EXPECT_EQ(l2->gapp, &records[5]);
    EXPECT_EQ(l2->rarngfnc_fwd_gap_size, 2u);
    EXPECT_EQ(names(l1->ltrtofnc_tblp), "fa fb");
    EXPECT_EQ(names(l2->ltrtofnc_tblp), "fa");
    EXPECT_EQ(names(record("fa")->fnctoltr_tblp), "L32 L38");
    EXPECT_EQ(names(record("fb")->fnctoltr_tblp), "L32");

    ca_link_func_litr(ot_testPassContext());
    EXPECT_EQ(st.literals, nullptr);
    EXPECT_EQ(groups(), "[fa:2][fb:2 fb:6 fb:6]");
    const RARNGFNCINF* fb = record("fb");
    EXPECT_EQ(fb->next_tblp, l1);
    EXPECT_EQ(l1->next_tblp, l2);
    EXPECT_EQ(l2->prev_tblp, l1);
    code->sub_opt_offinftopp = code->sub_opt_offinfendp = nullptr;  // the test's own
}
TEST_F(OTCacheTest, TheGapInFrontOfARecord) {
    // A section at 0x1000 aligned to 16, a piece aligned to 4 (16 for the
    // literal cases); a function followed by two literal entries.
    RARNG_SCT section{};
    section.sct_addr = 0x1000;
    section.sct_aln = 16;
    RARNG_SUB piece{};
    piece.sub_rarngsct = &section;
    RARNGMNGINF group{};
    RARNGFNCINF function{}, first{}, second{};
    group.rarngfnctblp = &function;
    function.next_tblp = &first;
    first.prev_tblp = &function;
    first.next_tblp = &second;
    second.prev_tblp = &first;
    for (RARNGFNCINF* f : {&function, &first, &second}) {
        f->rarngfnc_mngp = &group;
        f->rarngfnc_rarngsub_tblp = &piece;
        f->rarngfnc_size = 4;
    }
    first.inf = second.inf = RARNGFNC_LITRTBL;
    first.rarngfnc_org_size = second.rarngfnc_org_size = 4;
    const struct {
        const char* name;
        RARNGFNCINF* record;
        uint32_t inf;  // added to the record's
        uint32_t pieceAlign, offset;
        int recompute;
        uint32_t gap;
    } cases[] = {
        {"a function to the piece's alignment", &function, 0, 4, 2, 0, 2},
        {"a function already aligned", &function, 0, 4, 4, 0, 0},
        {"a new piece: the section's alignment", &function, 0, 4, 4, 1, 12},
        {"odd alignment on an aligned offset", &function, RARNGFNC_ODDALIGN, 4, 4, 0, 2},
        {"odd alignment two past it", &function, RARNGFNC_ODDALIGN, 4, 6, 0, 0},
        {"a kept gap", &function, RARNGFNC_ABS_GAP, 4, 2, 1, 6},
        {"inside its function", &function, RARNGFNC_LTR_MDL, 4, 2, 0, 0},
        {"a pool behind its function", &first, 0, 16, 6, 0, 10},
        {"an entry behind another, to its width", &second, 0, 16, 6, 0, 2},
    };
    for (const auto& c : cases) {
        RARNGFNCINF* r = c.record;
        uint32_t inf = r->inf;
        r->inf |= c.inf;
        r->rarngfnc_fwd_gap_size = 6;
        piece.rang_sub_aln = c.pieceAlign;
        EXPECT_EQ(caCalcFwdGap(r, c.offset, &section, c.recompute), c.gap) << c.name;
        r->inf = inf;
    }
    second.rarngfnc_size = 0;
    EXPECT_EQ(caCalcFwdGap(&second, 6, &section, 0), 0u) << "an empty entry";
}

TEST_F(OTCacheTest, OffsetsPiecesAndSectionsAfterAMove) {
    // One start group: code P (aligned to 4), data R (16, with its RAM copy W
    // in a second group, followed by X) and code Q (8).
    CMPosition g = group(0x1000), g2 = group(0x2000);
    OBSection* p = section(g, 0x1000, 0x90, 4, 4);
    OBSection* r = section(g, 0x10A0, 0x30, 16, 0);
    OBSection* q = section(g, 0x10D0, 0x20, 8, 4);
    OBSection* w = section(g2, 0x2000, 0x30, 4, 0);
    OBSection* x = section(g2, 0x2030, 0x10, 4, 0);
    r->m_romLink = 0xFFFFFFFEu;
    r->m_ramLink = 4;  // W, the fourth section of the list
    CMPosition p1 = piece(p, 0, 0x30, 4), p2 = piece(p, 0x30, 0x54, 16), q1 = piece(q, 0, 0x20, 4);
    piece(r, 0, 0x30, 16);
    piece(w, 0, 0x30, 4);
    piece(x, 0, 0x10, 4);
    unit(p1, "c1", true, 0, 0x30);
    unit(p2, "c2", true, 0, 0x54);
    unit(q1, "c3", true, 0, 0x20);
    symbol("a", 0x12, p1, 0, 0x12);
    symbol("b", 0x12, p1, 0x14, 0x1C);
    symbol("c", 0x12, p2, 0, 0x20);
    symbol("d", 0x12, p2, 0x20, 0x34);
    symbol("e", 0x12, q1, 0, 0x20);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ASSERT_EQ(groups(), "[a:2][b:2][c:2][d:2][e:2]");
    // P's second piece is moved in front of its first
    RARNGFNCINF *a = record("a"), *b = record("b"), *c = record("c"), *d = record("d"), *e = record("e");
    relink({c->rarngfnc_mngp, d->rarngfnc_mngp, a->rarngfnc_mngp, b->rarngfnc_mngp, e->rarngfnc_mngp});
    caRecalcFncOffsets(ot_testPassContext(), c->rarngfnc_mngp, a, c, nullptr, 1);
    const struct {
        RARNGFNCINF* f;
        uint32_t offset, gap;
    } offsets[] = {{c, 0, 0}, {d, 0x20, 0}, {a, 0x54, 0}, {b, 0x68, 2}, {e, 0, 0}};
    for (const auto& o : offsets) {
        EXPECT_EQ(o.f->rarngfnc_offset, o.offset) << nameOf(o.f);
        EXPECT_EQ(o.f->rarngfnc_fwd_gap_size, o.gap) << nameOf(o.f);
    }
    caRecalcRsub(ot_testPassContext(), c);
    // P ends at its last record; R follows on its alignment, and its RAM copy
    // moves with it and takes its size, with X behind it
    EXPECT_EQ(table(),
              "S1000,84,4: 54+30/0@c1 0+54/0@c2 S1090,30,10: 0+30/0@- S10c0,20,8: 0+20/0@c3 "
              "S1ff0,30,4: 0+30/0@- S2020,10,4: 0+10/0@-");
    (void)x;
}
TEST_F(OTCacheTest, SizesAndTheFunctionsThatMoveTogetherOrStay) {
    ot_testGlobals().m_cpuMode = 0x20;  // KX
    CMPosition g = group(0x1000);
    OBSection* p = section(g, 0x1000, 0xC0, 4, 4);
    CMPosition p1 = piece(p, 0, 0x40, 4), p2 = piece(p, 0x40, 0x40, 4), p3 = piece(p, 0x80, 0x40, 4);
    unit(p1, "asm", false, 0, 0x40);
    unit(p2, "c2", true, 0, 0x40);
    SCT_SUB_OPT* c3 = unit(p3, "c3", true, 0, 0x40);
    // p3's code: m1 ends in a literal pool and its fill, mA is a 2-byte
    // function and m2 lies 2 past its alignment
    OFFINF_KX** link = &c3->sub_opt_offinftopp;
    const struct {
        uint32_t offset;
        uint16_t kind;
        uint8_t inf;
    } kCode[] = {{0, 0, 0},          {4, INST_LITR, 0},  {8, 0, 0},           {0x10, INST_LITR, 0},
                 {0x12, 0, DEL_ON},  {0x14, INST_LITR, 0}, {0x1C, INST_ALIGN, 0}, {0x22, 0, 0},
                 {0x30, INST_LITR, 0}, {0x34, 0, 0}};
    for (const auto& c : kCode) {
        OFFINF_KX* o = oc_make<OFFINF_KX>();
        o->secoffset = c.offset;
        o->off_inst_kind = c.kind;
        o->off_inf = c.inf;
        *link = o;
        link = &o->next;
    }
    symbol("s1", 0x12, p1, 0, 0x8);
    symbol("s2", 0x12, p1, 0x10, 0x8);
    CMPosition k1 = symbol("k1", 0x12, p2, 0, 0x10), k2 = symbol("k2", 0x12, p2, 0x10, 0x10);
    symbol("k3", 0x12, p2, 0x20, 0x20);
    symbol("m1", 0x12, p3, 0, 0x20);
    symbol("mA", 0x12, p3, 0x20, 2);
    symbol("m2", 0x12, p3, 0x22, 0x1E);
    // k1's calls were deleted into k2; k2 keeps its own
    int marker = 0;
    for (CMPosition k : {k1, k2}) {
        SYM_OPT* o = oc_make<SYM_OPT>();
        o->sym_opt_attr = SYM_FUNCTION;
        PFUNC_OPT* f = oc_make<PFUNC_OPT>();
        o->persymp = f;
        if (k == k1) f->calldeltopp = &marker;
        oc_symOptOf(OBSymbolList::at(k)) = o;
    }
    model.m_elfHeader.m_entry = 0x1050;  // inside k2
    model.m_elfHeader.m_entrySet = 1;
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ASSERT_EQ(groups(), "[s1:1][s2:41][k1:2][k2:2][k3:2][m1:2][mA:2][m2:2]");
    ca_set_fnc_sizes(ot_testPassContext());
    const struct {
        const char* name;
        uint32_t size, orgSize;
    } sizes[] = {{"s1", 0x10, 0x10}, {"s2", 0x30, 0x30}, {"k3", 0x20, 0x20}, {"m1", 0x10, 0x20}, {"mA", 2, 2}, {"m2", 0x1E, 0x1E}};
    for (const auto& z : sizes) {
        EXPECT_EQ(record(z.name)->rarngfnc_size, z.size) << z.name;
        EXPECT_EQ(record(z.name)->rarngfnc_org_size, z.orgSize) << z.name;
    }
    ca_link_asm_calld_func(ot_testPassContext());
    EXPECT_EQ(groups(), "[s1:1 s2:41][k1:82 k2:c2][k3:2][m1:2][mA:2][m2:2]");
    ca_recalc_func_size(ot_testPassContext());
    EXPECT_EQ(record("mA")->rarngfnc_fwd_gap_size, 0x10u);  // behind m1's cut size
    EXPECT_EQ(record("m2")->rarngfnc_fwd_gap_size, 0u);
    EXPECT_EQ(record("s1")->rarngfnc_size, 0x10u);
    ca_fix_before_entry(ot_testPassContext());
    ca_merge_fixed(ot_testPassContext());
    ca_merge_misaligned(ot_testPassContext());
    // everything up to the entry point stays, in one group; m2 is 2 past its
    // alignment and goes with mA
    EXPECT_EQ(groups(), "[s1:51 s2:51 k1:d3 k2:d3][k3:2][m1:2][mA:2 m2:442]");
    EXPECT_EQ(ot_testPassContext().cache.groups->inf & RARNGMNG_MOVE_NG, RARNGMNG_MOVE_NG);
    EXPECT_EQ(ot_testPassContext().cache.groups->nexttblp->inf & RARNGMNG_MOVE_NG, 0u);
    static_cast<PFUNC_OPT*>(oc_findSymOpt(OBSymbolList::at(k1))->persymp)->calldeltopp = nullptr;
}
TEST_F(OTCacheTest, AGroupMoveSplitsThePiecesAtItsSeams) {
    // Code section P: piece 1 of a, b, c; an empty piece; piece 3 of d, e.
    CMPosition g = group(0x1000);
    OBSection* p = section(g, 0x1000, 0x60, 4, 4);
    CMPosition p1 = piece(p, 0, 0x30, 4), p2 = piece(p, 0x30, 0, 4), p3 = piece(p, 0x30, 0x30, 4);
    unit(p1, "c1", true, 0, 0x30);
    unit(p2, "c2", true, 0, 0);
    unit(p3, "c3", true, 0, 0x30);
    symbol("a", 0x12, p1, 0, 0x10);
    symbol("b", 0x12, p1, 0x10, 0x10);
    symbol("c", 0x12, p1, 0x20, 0x10);
    symbol("d", 0x12, p3, 0, 0x18);
    symbol("e", 0x12, p3, 0x18, 0x18);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    ASSERT_EQ(groups(), "[a:2][b:2][c:2][d:2][e:2]");
    ASSERT_EQ(table(), "S1000,60,4: 0+30/0@c1 30+0/0@c2 30+30/0@c3");
    // b goes behind d (mode 2), as the move's steps do it on the tables
    RARNGFNCINF *a = record("a"), *b = record("b"), *c = record("c"), *d = record("d"), *e = record("e");
    RARNGMNGINF* pb = a->rarngfnc_mngp;
    ca_relink_group(ot_testPassContext(), d, b, 2);
    EXPECT_EQ(groups(), "[a:2][c:2][d:2 b:2][e:2]");
    RARNG_SUB* empty = ca_take_empty_subs(ot_testPassContext().cache.sections);
    ASSERT_TRUE(empty);
    EXPECT_EQ(table(), "S1000,60,4: 0+30/0@c1 30+30/0@c3");
    caRecalcFncOffsets(ot_testPassContext(), pb, d, b, c, 2);
    ca_split_subs_at_seams(ot_testPassContext(), d, b, pb);
    caRecalcRsub(ot_testPassContext(), a);
    ca_put_back_empty_subs(empty);
    // piece 1 is split behind a and behind b, piece 3 behind d; the chain
    // follows the new order, the empty record in front with offset 0
    EXPECT_EQ(table(), "S1000,60,4: 0+0/0@c2 0+10/6@c1 10+10/7@c1 20+18/6@c3 38+10/7@c1 48+18/7@c3");
    const struct {
        RARNGFNCINF* f;
        uint32_t offset;
        int piece;  // in chain order
    } places[] = {{a, 0, 1}, {c, 0x10, 2}, {d, 0x20, 3}, {b, 0x38, 4}, {e, 0x48, 5}};
    for (const auto& at : places) {
        int k = 0;
        for (const RARNG_SUB* r = ot_testPassContext().cache.sections->rangsub_tblp;
             r && r != at.f->rarngfnc_rarngsub_tblp; r = r->sub_nexttblp)
            ++k;
        EXPECT_EQ(k, at.piece) << nameOf(at.f);
        EXPECT_EQ(at.f->rarngfnc_offset, at.offset) << nameOf(at.f);
    }
    // mode 1: e's group in front of a's records, no piece is cut
    ca_relink_group(ot_testPassContext(), a, e, 1);
    EXPECT_EQ(groups(), "[e:2 a:2][c:2][d:2 b:2]");
    (void)p2;
}
TEST_F(OTCacheTest, BoundariesThatOpenAndSectionsThatMayGrow) {
    RARNG_SUB one{}, other{};
    RARNGFNCINF fixed{}, fixed2{}, free{}, absolute{};
    fixed.inf = fixed2.inf = RARNGFNC_NOT_MOVE;
    absolute.inf = RARNGFNC_ABS;
    fixed.rarngfnc_rarngsub_tblp = fixed2.rarngfnc_rarngsub_tblp = free.rarngfnc_rarngsub_tblp = &one;
    absolute.rarngfnc_rarngsub_tblp = &other;
    const struct {
        const char* name;
        const RARNGFNCINF *front, *behind;
        int open;
    } splits[] = {
        {"at the end", &fixed, nullptr, 1},        {"in front of an absolute record", &free, &absolute, 0},
        {"at the start", nullptr, &fixed, 1},      {"between two fixed records of a piece", &fixed, &fixed2, 0},
        {"behind a fixed record", &fixed, &free, 1},
    };
    for (const auto& c : splits) EXPECT_EQ(ca_can_split(c.front, c.behind), c.open) << c.name;

    // A (16-aligned B behind it) in a group at 0x1000, the next group at 0x1200
    CMPosition g1 = group(0x1000);
    OBSection* a = section(g1, 0x1000, 0x100, 4, 4);
    section(g1, 0x1100, 0x20, 16, 0);
    group(0x1200);
    ca_make_cache_tbl(ot_testPassContext());
    const struct {
        int64_t growth;
        int fits;
    } growths[] = {{0, 1}, {0xE0, 1}, {0xE1, 0}, {-0x10, 1}};
    for (const auto& gr : growths)
        EXPECT_EQ(ca_check_section_growth(ot_testPassContext(), gr.growth, a), gr.fits) << gr.growth;
    ca_free_tables(ot_testPassContext());
    ob_startList().removeAllGroups();

    // A ROM section C (group at 0x1200, the next at 0x1220) and its RAM copy
    // (group at 0x2000, the next at the given address): the copy grows with C
    // and C with its copy.
    for (uint32_t next : {0x2018u, 0x2100u}) {
        SCOPED_TRACE(next);
        sections.clear();
        model.m_sections.m_sections.removeAll();
        OBSection* c = section(group(0x1200), 0x1200, 0x10, 4, 0);
        group(0x1220);
        OBSection* ram = section(group(0x2000), 0x2000, 0x10, 4, 0);
        group(next);
        c->m_romLink = 0xFFFFFFFEu;
        c->m_ramLink = 2;    // its RAM copy, the second section of the list
        ram->m_romLink = 1;  // the copy names its ROM section
        ca_make_cache_tbl(ot_testPassContext());
        EXPECT_EQ(ca_check_section_growth(ot_testPassContext(), 0x10, c),
                  next == 0x2100u ? 1 : 0);                                      // the copy runs into its next
        EXPECT_EQ(ca_check_section_growth(ot_testPassContext(), 0x18, ram), 0);  // C runs into 0x1220
        EXPECT_EQ(ca_check_section_growth(ot_testPassContext(), 0x10, ram), next == 0x2100u ? 1 : 0);
        ca_free_tables(ot_testPassContext());
        ob_startList().removeAllGroups();
    }
}

// The record ranges of the update step: a function's chain of offset
// records (made here, detached) and its literal records.
class OTCacheRangeTest : public OTCacheTest {
protected:
    void TearDown() override {
        for (RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp)
            for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) freeRanges(f);
        OTCacheTest::TearDown();
    }
    static void freeRanges(RARNGFNCINF* f) {
        auto* t = static_cast<CASTOINF*>(f->rarngfnc_stotblp);
        if (!t || freed.count(t)) return;
        freed.insert(t);
        f->rarngfnc_stotblp = nullptr;
    }
    // The function's flag byte of its symbol.
    void flag(const char* name, uint8_t align) {
        for (auto& s : symbolNames)
            if (s.second == name) {
                opts[s.first].aligndata = align;
                oc_symOptOf(OBSymbolList::at(s.first)) = &opts[s.first];
            }
    }
    // An offset record of a kind (a literal with its literal record).
    OFFINF_KX* off(uint16_t kind, uint32_t at, uint8_t skip = 0) {
        auto* q = oc_make<OFFINF_KX>();
        q->off_inst_kind = kind;
        q->secoffset = at;
        q->off_skip = skip;
        if (kind & INST_LITR) {
            auto* l = oc_make<LITRINF>();
            l->litr_secoffset = at;
            l->litr_addrflag = 1;
            q->off_infptr = l;
        }
        return q;
    }
    // A function's offset (in its new piece), size and offset records.
    void place(const char* name, uint32_t offset, uint32_t size, std::vector<OFFINF_KX*> records) {
        RARNGFNCINF* f = record(name);
        f->rarngfnc_offset = offset;
        f->rarngfnc_size = size;
        auto* t = oc_make<CASTOINF>();
        t->pOff = oc_make<CASTOSEINF>();
        t->pLtr = oc_make<CASTOSEINF>();
        t->pMov = oc_make<CASTOSEINF>();
        t->pJsr = oc_make<CASTOSEINF>();
        for (size_t k = 0; k < records.size(); ++k) records[k]->next = k + 1 < records.size() ? records[k + 1] : nullptr;
        LITRINF* lastLiteral = nullptr;
        for (OFFINF_KX* q : records)
            if (auto* l = (q->off_inst_kind & INST_LITR) ? static_cast<LITRINF*>(q->off_infptr) : nullptr) {
                (lastLiteral ? lastLiteral->litr_nexttblp : reinterpret_cast<LITRINF*&>(t->pLtr->pTop)) = l;
                lastLiteral = l;
            }
        t->pLtr->pEnd = lastLiteral;
        if (!records.empty()) {
            t->pOff->pTop = records.front();
            t->pOff->pEnd = records.back();
        }
        f->rarngfnc_stotblp = t;
    }
    // "<offset>:<kind>/<skip>" per offset record of a function's range.
    std::string offs(const char* name) {
        const auto* t = static_cast<const CASTOINF*>(record(name)->rarngfnc_stotblp);
        std::string out;
        char line[32];
        for (auto* q = t && t->pOff ? static_cast<const OFFINF_KX*>(t->pOff->pTop) : nullptr; q; q = q->next) {
            std::snprintf(line, sizeof line, "%s%x:%x/%x", out.empty() ? "" : " ", q->secoffset, q->off_inst_kind,
                          q->off_skip);
            out += line;
            if (q == t->pOff->pEnd) break;
        }
        return out;
    }
    std::string literals(const void* head, const void* end = nullptr) {
        std::string out;
        char line[16];
        for (auto* l = static_cast<const LITRINF*>(head); l; l = l->litr_nexttblp) {
            std::snprintf(line, sizeof line, "%s%x", out.empty() ? "" : " ", l->litr_secoffset);
            out += line;
            if (l == end) break;
        }
        return out;
    }
    static inline std::set<const void*> freed;
};

TEST_F(OTCacheRangeTest, EachFunctionAndTheLiteralTablesBehindItEndWithOneAlignmentRecord) {
    // Piece 1 (alignment 8): a with fill, then literal table La without; b
    // without fill, then the function c; c with fill, then Lc with fill of its
    // own; d, whose flag byte is 0; e without fill, then Le at the piece's
    // end.  Piece 2: g with fill, then Lg, which stays with its module.
    ot_testGlobals().m_cpuMode = 0x20;
    CMPosition gr = group(0x1000);
    OBSection* p = section(gr, 0x1000, 0x80, 8, 4);
    CMPosition p1 = piece(p, 0, 0x60, 8), p2 = piece(p, 0x60, 0x20, 8);
    unit(p1, "c1", true, 0, 0x60);
    unit(p2, "c2", true, 0, 0x20);
    const struct {
        const char* name;
        CMPosition piece;
        uint32_t at;
    } symbols[] = {{"a", p1, 0},    {"La", p1, 0x10}, {"b", p1, 0x18}, {"c", p1, 0x28}, {"Lc", p1, 0x38},
                   {"d", p1, 0x40}, {"e", p1, 0x50},  {"Le", p1, 0x5c}, {"g", p2, 0},    {"Lg", p2, 0x10}};
    for (const auto& s : symbols) symbol(s.name, 0x12, s.piece, s.at, 4);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    for (const char* l : {"La", "Lc", "Le", "Lg"}) record(l)->inf |= RARNGFNC_LITRTBL;
    record("Lg")->inf |= RARNGFNC_LTR_MDL;
    for (const char* f : {"a", "b", "c", "e", "g"}) flag(f, 1);
    flag("d", 0);
    place("a", 0, 0xe, {off(INST_MOV, 2), off(INST_ALIGN, 0xe, 1)});
    place("La", 0x10, 4, {off(INST_LITR, 0x10)});
    place("b", 0x18, 0xc, {off(INST_MOV, 0x18)});
    place("c", 0x28, 0xe, {off(INST_MOV, 0x28), off(INST_ALIGN, 0x36, 1)});
    place("Lc", 0x38, 4, {off(INST_LITR, 0x38), off(INST_ALIGN, 0x3c, 2)});
    place("d", 0x40, 0xe, {off(INST_MOV, 0x40), off(INST_ALIGN, 0x4e, 1)});
    place("e", 0x50, 0xc, {off(INST_MOV, 0x50)});
    place("Le", 0x5c, 4, {off(INST_LITR, 0x5c)});
    place("g", 0, 0xe, {off(INST_MOV, 0), off(INST_ALIGN, 0xe, 1)});
    place("Lg", 0x10, 4, {off(INST_LITR, 0x10)});
    EXPECT_EQ(ca_check_following_ltr(record("a")), 3);
    EXPECT_EQ(ca_check_following_ltr(record("g")), 1);
    EXPECT_EQ(ca_check_following_ltr(record("Le")), 4);
    CDCommandExecutor exec;
    investigate("OPT_CACHE=505,OPT_CACHE=506,OPT_CACHE=507,OPT_CACHE=508");
    auto [printed, ended] = runCaptured([] { ca_update_INST_ALIGN_Move_Control(ot_testPassContext()); });
    ASSERT_FALSE(ended) << printed;
    const struct {
        const char* name;
        const char* records;
    } after[] = {
        {"a", "2:2/0"},      {"La", "10:1/0 14:20/2"},  // moved behind La, fill to 0x18
        {"b", "18:2/0 24:20/2"},                       // made at b's end
        {"c", "28:2/0"},     {"Lc", "38:1/0 3c:20/2"},  // c's dropped, Lc's stays
        {"d", "40:2/0 4e:20/1"},                       // not handled
        {"e", "50:2/0"},     {"Le", "5c:1/0 60:20/0"},  // made behind Le
        {"g", "0:2/0 e:20/1"}, {"Lg", "10:1/0"},        // kept: Lg stays with its module
    };
    for (const auto& c : after) EXPECT_EQ(offs(c.name), c.records) << c.name;
    // The new records belong to their new piece.
    const auto* made = static_cast<const OFFINF_KX*>(static_cast<const CASTOINF*>(record("b")->rarngfnc_stotblp)->pOff->pEnd);
    EXPECT_EQ(made->secsub_posp, p1);
    EXPECT_EQ(made->objfil_posp, oc_subOptHead(SUB_AT(p1))->sub_opt_objfil_posp);
    // The traces: the start and end conditions, each operation in order.
    size_t at = 0;
    for (const char* text : {"=== ca_update_INST_ALIGN_Move_Control ===(Start Condition)\n",
                             "Operation==>Before Move", "Operation==>After  Move", "Operation==>Create",
                             "Operation==>Delete", "Operation==>Create",
                             "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^====(End Condition: Setup INST_ALIGN)\n"}) {
        size_t found = printed.find(text, at);
        EXPECT_NE(found, std::string::npos) << text << "\n" << printed;
        if (found != std::string::npos) at = found + 1;
    }
    // The lookups of the update: the section's first record, the last of a
    // run in one piece record, the next of an old piece.
    ca_merge_mng(ot_testPassContext(), record("a")->rarngfnc_mngp, record("La")->rarngfnc_mngp);
    EXPECT_EQ(ca_get_sct_top_fnc(ot_testPassContext(), p), record("a"));
    EXPECT_EQ(ca_get_sub_last_fnc(record("a")), record("La"));
    EXPECT_EQ(ca_get_next_fnc_in_orgsub(SUB_AT(p1), record("a")), record("La"));
    EXPECT_EQ(ca_get_next_fnc_in_orgsub(SUB_AT(p2), record("a")), nullptr);
    // An alignment record inside the range but behind the function's end.
    place("b", 0x18, 0x4, {off(INST_ALIGN, 0x20, 1), off(INST_MOV, 0x22)});
    auto [text, stopped] = runCaptured([&] { ca_update_Own_examines_INST_ALIGN(record("b")); });
    EXPECT_TRUE(stopped);
    EXPECT_NE(text.find("8830"), std::string::npos) << text;
}

TEST_F(OTCacheRangeTest, ALiteralEntrysRecordsLeaveItsFunctionAndComeBackWhenTheRangesAreRelinked) {
    // Piece 1: f, with the literals at 0xc, 0xe, 0x10 and 0x14 in its
    // ranges; L, the entry of the literal at 0x10, which stays with its
    // module; M, an entry whose literal f's ranges do not hold.  Piece 2: g.
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* p = section(group(0x1000), 0x1000, 0x40, 4, 4);
    CMPosition p1 = piece(p, 0, 0x20, 4), p2 = piece(p, 0x20, 0x20, 4);
    unit(p1, "c1", true, 0, 0x20);
    unit(p2, "c2", true, 0, 0x20);
    symbol("f", 0x12, p1, 0, 0x10);
    symbol("L", 0x12, p1, 0x10, 4);
    symbol("M", 0x12, p1, 0x18, 4);
    symbol("g", 0x12, p2, 0, 0x20);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    for (const char* l : {"L", "M"}) {
        record(l)->inf |= RARNGFNC_LITRTBL | RARNGFNC_LTR_MDL;
        ca_merge_mng(ot_testPassContext(), record("f")->rarngfnc_mngp,
                     record(l)->rarngfnc_mngp);  // behind the function that uses it
    }
    OFFINF_KX* entry = off(INST_LITR, 0x10);
    place("f", 0, 0x18, {off(INST_MOV, 2), off(INST_LITR, 0xc), off(INST_LITR, 0xe), entry, off(INST_LITR, 0x14)});
    place("L", 0x10, 4, {});
    place("M", 0x18, 4, {});
    place("g", 0, 0x20, {off(INST_MOV, 0), off(INST_MOV, 8)});
    record("L")->litr_tblp = entry;
    record("M")->litr_tblp = off(INST_LITR, 0x30);
    auto ranges = [&](const char* name) {
        const auto* t = static_cast<const CASTOINF*>(record(name)->rarngfnc_stotblp);
        return offs(name) + " | " + literals(t->pLtr->pTop, t->pLtr->pEnd);
    };
    ca_search_fncinltr(ot_testPassContext());
    // the literal and the one 2 bytes in front of it go to L; 0xc stays
    EXPECT_EQ(ranges("f"), "2:2/0 c:1/0 14:1/0 | c 14");
    EXPECT_EQ(ranges("L"), "e:1/0 10:1/0 | e 10");
    EXPECT_EQ(ranges("M"), " | ");
    ca_change_tbllink(ot_testPassContext());
    EXPECT_EQ(ranges("f"), "2:2/0 c:1/0 e:1/0 10:1/0 14:1/0 | c e 10 14");
    // each piece's chains hold its functions' ranges, L's once
    const SCT_SUB_OPT* s1 = oc_subOptHead(SUB_AT(p1));
    const SCT_SUB_OPT* s2 = oc_subOptHead(SUB_AT(p2));
    std::string chain;
    for (const OFFINF_KX* q = s1->sub_opt_offinftopp; q; q = q->next) chain += std::to_string(q->secoffset) + " ";
    EXPECT_EQ(chain, "2 12 14 16 20 ");
    EXPECT_EQ(s1->sub_opt_offinfendp->secoffset, 0x14u);
    EXPECT_EQ(literals(s1->sub_opt_litrtopp), "c e 10 14");
    EXPECT_EQ(s2->sub_opt_offinftopp->secoffset, 0u);
    EXPECT_EQ(s2->sub_opt_offinfendp->secoffset, 8u);
    EXPECT_EQ(s2->sub_opt_litrtopp, nullptr);  // g has no literals
    EXPECT_EQ(s1->sub_opt_movtopp, nullptr);   // nor has any function load records here
    // A missing function is refused.
    auto [text, stopped] = runCaptured([&] { ca_set_ltrinfnc(nullptr, record("L")); });
    EXPECT_TRUE(stopped);
    EXPECT_NE(text.find("8826"), std::string::npos) << text;
}

TEST_F(OTCacheRangeTest, PieceRecordsThatNoPieceMatchesGetNewPieces) {
    // Code section P: the ROM piece 1, whose RAM copy is the piece of R;
    // piece 2 made by a division; piece 3, which keeps its place.
    OBSection* p = section(group(0x1000), 0x1000, 0x60, 4, 4);
    CMPosition p1 = piece(p, 0, 0x20, 4), p2 = piece(p, 0x20, 0x20, 4), p3 = piece(p, 0x40, 0x20, 4);
    OBSection* ram = section(group(0x8000), 0x8000, 0x20, 4, 0);
    CMPosition r1 = piece(ram, 0, 0x20, 4);
    SCT_SUB_OPT* o1 = unit(p1, "c1", true, 0, 0x20);
    SCT_SUB_OPT* o2 = unit(p2, "c2", true, 0, 0x20);
    SCT_SUB_OPT* o3 = unit(p3, "c3", true, 0, 0x20);
    SUB_AT(p1)->m_romLink = 0xFFFFFFFEu;
    SUB_AT(p1)->m_ramLink = 4;  // the fourth piece of the list
    SUB_AT(r1)->m_romLink = 1;
    SUB_AT(p3)->m_ramLink = 4;  // a link that the new pieces must not shift
    ca_make_cache_tbl(ot_testPassContext());
    auto recordOf = [&](CMPosition at) -> RARNG_SUB* {
        for (RARNG_SCT* t = ot_testPassContext().cache.sections; t; t = t->sct_nexttblp)
            for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp)
                if (r->sub_pos == at) return r;
        return nullptr;
    };
    RARNG_SUB *rec1 = recordOf(p1), *rec2 = recordOf(p2), *rec3 = recordOf(p3);
    ASSERT_TRUE(rec1 && rec2 && rec3);
    rec1->rang_sub_size = rec2->rang_sub_size = 0;
    rec1->rang_sub_inf = RANG_SUB_DIVIDE;
    rec2->rang_sub_inf = RANG_SUB_RELNEW;
    rec3->rang_sub_size = 0x18;
    ca_check_unmakesub(ot_testPassContext());
    ASSERT_TRUE(rec1->sub_newpos && rec1->sub_newpos != p1);
    const OBSectionSub* n = SUB_AT(rec1->sub_newpos);
    const CMList& pieces = model.m_pieces.m_pieces;
    const OBSectionSub* n2 = static_cast<const OBSectionSub*>(pieces.getAtIndex(n->m_ramLink - 1));
    ASSERT_TRUE(n2);
    EXPECT_EQ(n->m_romLink, 0xFFFFFFFEu);
    EXPECT_EQ(n2->m_ramLink, 0xFFFFFFFFu);
    EXPECT_EQ(pieces.getAtIndex(n2->m_romLink - 1), n);
    EXPECT_EQ(n->m_owner, p);
    EXPECT_EQ(n2->m_owner, ram);
    EXPECT_EQ(n->m_order, OBSectionSub::kOptimizerPiece);
    EXPECT_EQ(p1->m_next->m_data, n);  // right behind the old piece
    // a fresh record and object piece for the ROM piece's new piece
    const SCT_SUB_OPT* fresh = oc_subOptHead(n);
    ASSERT_TRUE(fresh && fresh != o1);
    EXPECT_EQ(fresh->sub_opt_objfil_posp, o1->sub_opt_objfil_posp);
    EXPECT_EQ(static_cast<OBObjectSectionSub*>(fresh->sub_opt_obobsub_posp->m_data)->m_piece, rec1->sub_newpos);
    // the division's new piece keeps its record and object piece, at 0
    ASSERT_TRUE(rec2->sub_newpos && rec2->sub_newpos != p2);
    EXPECT_EQ(oc_subOptHead(SUB_AT(rec2->sub_newpos)), o2);
    const auto* kept = static_cast<OBObjectSectionSub*>(o2->sub_opt_obobsub_posp->m_data);
    EXPECT_EQ(kept->m_piece, rec2->sub_newpos);
    EXPECT_EQ(kept->m_offset, 0u);
    EXPECT_EQ(rec3->sub_newpos, p3);
    EXPECT_EQ(pieces.getAtIndex(SUB_AT(p3)->m_ramLink - 1), SUB_AT(r1));
    EXPECT_EQ(pieces.getAtIndex(SUB_AT(r1)->m_romLink - 1), SUB_AT(p1));
    EXPECT_NE(oc_subOptHead(SUB_AT(p2)), o2);  // the old piece gave up the record
    // its offset records name the new piece
    OFFINF_KX* q = off(INST_MOV, 4);
    o2->sub_opt_offinftopp = o2->sub_opt_offinfendp = q;
    ca_set_offinf_subpos(rec2);
    EXPECT_EQ(q->secsub_posp, rec2->sub_newpos);
    // the object piece of a piece that keeps its place takes its new size
    ca_cal_org_obobsub(ot_testPassContext());
    EXPECT_EQ(static_cast<OBObjectSectionSub*>(o3->sub_opt_obobsub_posp->m_data)->m_size, 0x18u);
    EXPECT_EQ(static_cast<OBObjectSectionSub*>(o1->sub_opt_obobsub_posp->m_data)->m_size, 0x20u);
}
}  // namespace
