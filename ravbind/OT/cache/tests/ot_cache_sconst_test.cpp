// The cache pass's update of the section-relative constants: the constants
// that name a function's code by its old piece's section symbol go with the
// function to the piece that holds its code after the pass, and name that
// piece's symbol with their offsets from where its code began.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OT/cache/tests/ot_cache_model.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/ot_util.h"

namespace {
// Section P at 0x1000: piece p1 of 0x60 bytes with f at 0, g at 0x20 and h
// at 0x40, and the piece made for g's and h's code behind it; a data piece
// in section D holds the relocations that name p1's code.
class OTCacheSconstTest : public OTCacheUpdateModel {
protected:
    void SetUp() override {
        OTCacheUpdateModel::SetUp();
        ot_testGlobals().m_cpuMode = 0x20;
        OBSection* p = section(group(0x1000), 0x1000, 0x80);
        OBSection* d = section(group(0x8000), 0x8000, 0x10);
        p1 = piece(p, 0, 0x60, 4);
        data = piece(d, 0, 0x10, 4);
        o1 = unit(p1, 0, 0x60);
        symbol("f", p1, 0, 0x20, 0x12);
        symbol("g", p1, 0x20, 0x20, 0x12);
        symbol("h", p1, 0x40, 0x20, 0x12);
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
        // The piece made for the code of g and h; the section symbols hold
        // the pieces' addresses.
        made = piece(p, 0x60, 0x20, 4);
        o2 = unit(made, 0, 0x20);
        o2->sub_opt_secsym_posp = symbol("P2", made, 0x1060, 0, 0x03);
        o1->sub_opt_secsym_posp = symbol("P1", p1, 0x1000, 0, 0x03);
        // g's and h's piece record: p1's, naming the new piece.
        RARNG_SUB* r1 = record("f")->rarngfnc_rarngsub_tblp;
        r2 = oc_make<RARNG_SUB>();
        *r2 = *r1;
        r1->sub_nexttblp = r2;
        r2->sub_newpos = made;
        record("g")->rarngfnc_rarngsub_tblp = r2;
        record("h")->rarngfnc_rarngsub_tblp = r2;
    }
    // A relocation in a piece at an offset whose term names a symbol with an
    // addend, its optimizer record and its constant at the end of a chain
    // (from the pool the relocation scan takes its constants from).
    SCONST* constant(SCT_SUB_OPT* chain, CMPosition in, uint32_t at, const char* named, int32_t addend,
                     uint8_t flags = SC_MADE) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = at;
        t.m_symbol = names.at(named);
        t.m_addend = addend;
        const uint32_t i = relocations.getCount();
        EXPECT_EQ(relocations.add(in, &t, 1), 0u);
        auto* opt = oc_make<REL_OPT>();
        relocations.setOptimizeInfo(i, opt);
        auto* c = oc_makeInPool<SCONST>();
        c->sc_flg = flags;
        c->sc_addend = addend;
        c->sc_relpos = oc_relPosAt(ot_testPassContext(), i);
        c->sc_secsub_posp = chain->sub_opt_obsecsub_posp;
        c->sc_obsecsub_posp = chain->sub_opt_obobsub_posp;
        opt->rel_opt_sconstptr = c;
        auto** tail = reinterpret_cast<SCONST**>(&chain->sub_opt_sconstptr);
        while (*tail) tail = &(*tail)->sc_next;
        *tail = c;
        return c;
    }
    static std::vector<SCONST*> chainOf(const SCT_SUB_OPT* s) {
        std::vector<SCONST*> v;
        for (auto* c = static_cast<SCONST*>(s->sub_opt_sconstptr); c; c = c->sc_next) v.push_back(c);
        return v;
    }

    CMPosition p1 = nullptr, data = nullptr, made = nullptr;
    SCT_SUB_OPT *o1 = nullptr, *o2 = nullptr;
    RARNG_SUB* r2 = nullptr;
};

TEST_F(OTCacheSconstTest, AConstantNamingAMovedFunctionGoesWithItToTheNewPiece) {
    SCONST* kept = constant(o2, data, 0, "P2", 0x10);      // the new piece's own
    SCONST* inG = constant(o1, data, 4, "P1", 0x24);       // g's code: moves
    SCONST* inF = constant(o1, p1, 0x28, "P1", 0x08);      // f's, its field in g: stays
    SCONST* atEnd = constant(o1, data, 8, "P1", 0x40);     // h's first byte: moves with h
    SCONST* behind = constant(o1, data, 12, "P1", 0x60);   // behind p1's code: stays
    // g and h move together: one run of the piece record.
    ca_merge_mng(ot_testPassContext(), record("g")->rarngfnc_mngp, record("h")->rarngfnc_mngp);
    investigate("OPT_CACHE=224,LOG=1");
    auto [text, stopped] = runCaptured([] { ca_update_SCONST(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << text;
    EXPECT_EQ(chainOf(o1), (std::vector<SCONST*>{inF, behind}));
    EXPECT_EQ(chainOf(o2), (std::vector<SCONST*>{kept, inG, atEnd}));
    // Offsets from the new piece's start, which was g's place in p1 (the
    // base of the run of g and h is g's offset, also for h).
    const struct {
        SCONST* c;
        uint32_t rel;
        int32_t addend;
        const char* symbol;
    } cases[] = {{inG, 1, 0x04, "P2"}, {atEnd, 3, 0x20, "P2"}, {inF, 2, 0x08, "P1"}, {behind, 4, 0x60, "P1"}};
    for (const auto& k : cases) {
        EXPECT_EQ(k.c->sc_addend, k.addend) << k.rel;
        EXPECT_EQ(relocations.get(k.rel).term(0).m_addend, k.addend) << k.rel;
        EXPECT_EQ(relocations.get(k.rel).term(0).m_symbol, names.at(k.symbol)) << k.rel;
        const bool moved = k.symbol[1] == '2';
        EXPECT_EQ(k.c->sc_secsub_posp, moved ? made : p1) << k.rel;
        EXPECT_EQ(k.c->sc_obsecsub_posp, (moved ? o2 : o1)->sub_opt_obobsub_posp) << k.rel;
    }
    // Each function's own range of the constants it took.
    auto rangeOf = [](const RARNGFNCINF* f) {
        const auto* t = static_cast<const CASTOINF*>(f->rarngfnc_stotblp);
        return t && t->pSconst ? std::vector<void*>{t->pSconst->pTop, t->pSconst->pEnd} : std::vector<void*>{};
    };
    EXPECT_EQ(rangeOf(record("g")), (std::vector<void*>{inG, inG}));
    EXPECT_EQ(rangeOf(record("h")), (std::vector<void*>{atEnd, atEnd}));
    EXPECT_EQ(record("f")->rarngfnc_stotblp, nullptr);  // its piece kept its code
    // The four lines of each moved constant.
    EXPECT_NE(text.find("      SCONST [0x00000024] -> [0x00000004]  ADDEND [0x00000024] -> [0x00000004]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      SCONST [0x00000040] -> [0x00000020]  ADDEND [0x00000040] -> [0x00000020]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      sc_sub_posp[0xXXXXXXXX]->[0xXXXXXXXX]\n      sc_obobjsub_posp[0xXXXXXXXX]->[0xXXXXXXXX]\n"),
              std::string::npos)
        << text;
}

TEST_F(OTCacheSconstTest, TheConstantsOfRemovedRelocationsAreReleasedFirst) {
    SCONST* gone = constant(o1, data, 0, "P1", 0x24, static_cast<uint8_t>(SC_MADE | SC_DONE));
    SCONST* live = constant(o1, data, 4, "P1", 0x28);
    auto* opt = static_cast<REL_OPT*>(relocations.getOptimizeInfo(0));
    ASSERT_EQ(opt->rel_opt_sconstptr, gone);
    const uint32_t pooled = oc_poolOf<SCONST>().live();
    ca_update_SCONST_all(ot_testPassContext(), record("g"), 0x20);
    EXPECT_EQ(opt->rel_opt_sconstptr, nullptr);  // no record names the released one
    EXPECT_EQ(oc_poolOf<SCONST>().live(), pooled - 1);  // and its pool has it back
    EXPECT_TRUE(chainOf(o1).empty());
    EXPECT_EQ(chainOf(o2), (std::vector<SCONST*>{live}));
    EXPECT_EQ(live->sc_addend, 0x08);
}

TEST_F(OTCacheSconstTest, ABiasedFieldsTermKeepsItsBias) {
    // The term of a 20-bit shifted field holds its constant plus 0x80 while
    // the passes run.
    SCONST* c = constant(o1, data, 0, "P1", 0x24 + 0x80, static_cast<uint8_t>(SC_MADE | SC_BIASED));
    c->sc_addend = 0x24;
    ca_update_SCONST_all(ot_testPassContext(), record("g"), 0x20);
    EXPECT_EQ(chainOf(o2), (std::vector<SCONST*>{c}));
    EXPECT_EQ(c->sc_addend, 0x04);
    EXPECT_EQ(relocations.get(0).term(0).m_addend, 0x84);
    EXPECT_EQ(relocations.get(0).term(0).m_symbol, names.at("P2"));
}

TEST_F(OTCacheSconstTest, PiecesWrittenInPlaceKeepTheirConstants) {
    // A piece moved or resized as a whole or left unchanged keeps its code
    // and its constants; so does one whose record names its own piece.
    SCONST* c = constant(o1, data, 0, "P1", 0x24);
    for (uint32_t marks : {RANG_SUB_RESIZED, uint32_t{RANG_SUB_SC_CHG}, uint32_t{RANG_SUB_NO_ALL}, 0u}) {
        r2->rang_sub_inf = marks | RANG_SUB_UPDATE;
        r2->sub_newpos = marks ? made : p1;
        ca_update_SCONST(ot_testPassContext());
        EXPECT_EQ(chainOf(o1), (std::vector<SCONST*>{c})) << marks;
        EXPECT_EQ(c->sc_addend, 0x24) << marks;
        EXPECT_EQ(record("g")->rarngfnc_stotblp, nullptr) << marks;
    }
}

TEST_F(OTCacheSconstTest, MissingRecordsEndTheLinkWithTheirInternalErrors) {
    const struct {
        const char* code;
        int what;  // 0 no record, 1 no new piece, 2 no relocation, 3 no symbol
    } cases[] = {{"8826", 0}, {"8874", 1}, {"8876", 2}, {"8878", 3}};
    for (const auto& k : cases) {
        SCONST* c = constant(o1, data, 0, "P1", 0x24);
        if (k.what == 1) r2->sub_newpos = nullptr;
        if (k.what == 2) c->sc_relpos = OC_NOREL;
        if (k.what == 3) {
            OBRelocationTerm t = relocations.get(relocations.getCount() - 1).term(0);
            t.m_symbol = nullptr;
            relocations.setTerm(relocations.getCount() - 1, 0, t);
        }
        auto [text, stopped] = runCaptured([&] {
            if (k.what == 0)
                ca_update_SCONST_all(ot_testPassContext(), nullptr, 0);
            else
                ca_update_SCONST(ot_testPassContext());
        });
        EXPECT_TRUE(stopped) << k.code;
        EXPECT_NE(text.find(k.code), std::string::npos) << text;
        o1->sub_opt_sconstptr = nullptr;
        oc_freeRecord(c);
        r2->sub_newpos = made;
    }
}
}  // namespace
