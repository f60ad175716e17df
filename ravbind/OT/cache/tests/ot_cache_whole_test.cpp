// Moves of whole pieces whose literal steps leave literal records behind:
// the records keep their bytes at the old place, a piece of their own, and
// the rest of the moved pieces go where the move puts them.
#include "OT/cache/ca_place.h"
#include "OT/cache/tests/ot_cache_model.h"

namespace {
class OTCacheWholeTest : public OTCacheUpdateModel {
protected:
    void SetUp() override {
        OTCacheUpdateModel::SetUp();
        little = ot_testTables().m_cpulittle;
        ot_testGlobals().m_cpuMode = 0x20;
        ot_testTables().m_cpumod = 0x120;
        ot_testTables().m_cpulittle = 0;
    }
    void TearDown() override {
        ca_free_mov_links(ot_testPassContext());
        ca_free_placement(ot_testPassContext());
        for (OBSectionSub* p : coded) {
            delete p->m_object;
            p->m_object = nullptr;
        }
        coded.clear();
        ot_testTables().m_cpulittle = little;
        OTCacheUpdateModel::TearDown();
    }
    // Code of no-operation words ending in RTS and its slot, then the
    // literal words given, big-endian.
    void giveCode(CMPosition p, uint32_t codeSize, const std::vector<uint16_t>& pool) {
        std::vector<uint8_t> bytes;
        auto put = [&](uint16_t w) {
            bytes.push_back(static_cast<uint8_t>(w >> 8));
            bytes.push_back(static_cast<uint8_t>(w));
        };
        for (uint32_t k = 0; k + 4 < codeSize; k += 2) put(0x0009);
        put(0x000B);
        put(0x0009);
        for (uint16_t w : pool) put(w);
        OBSectionSub* sub = SUB_AT(p);
        sub->m_object = new OBObject(bytes.data(), static_cast<uint32_t>(bytes.size()));
        coded.push_back(sub);
    }
    // The entry records of a unit's pool: a 4-byte literal at each offset.
    std::vector<OFFINF_KX*> pool(SCT_SUB_OPT* u, const std::vector<uint32_t>& at) {
        std::vector<OFFINF_KX*> out;
        for (uint32_t a : at) {
            auto* q = oc_make<OFFINF_KX>();
            q->off_inst_kind = INST_LITR;
            q->secoffset = a;
            q->objfil_posp = u->sub_opt_objfil_posp;
            q->obsecsub_posp = u->sub_opt_obobsub_posp;
            q->secsub_posp = u->sub_opt_obsecsub_posp;
            auto* e = oc_makeInPool<LITRINF>();
            e->litr_secoffset = a;
            e->litr_size4 = 1;
            e->litr_refcnt = 1;
            q->off_infptr = e;
            if (!out.empty()) out.back()->next = q;
            out.push_back(q);
        }
        u->sub_opt_offinftopp = out.front();
        u->sub_opt_offinfendp = out.back();
        return out;
    }
    static CALinkNode* node(RARNGFNCINF* to) {
        CALinkNode* n = oc_make<CALinkNode>();
        n->function = to;
        return n;
    }
    // A literal record of an entry, behind a record in its group, loaded by
    // the functions named.
    RARNGFNCINF* literal(OFFINF_KX* entry, RARNGFNCINF* behind, std::vector<const char*> users) {
        RARNGFNCINF* l = oc_make<RARNGFNCINF>();
        l->inf = RARNGFNC_LITRTBL | (behind->inf & RARNGFNC_OBJ_C);
        l->symtbl_posp = behind->symtbl_posp;
        l->rarngfnc_rarngsub_tblp = behind->rarngfnc_rarngsub_tblp;
        l->rarngfnc_org_offset = entry->secoffset;
        l->rarngfnc_offset = behind->rarngfnc_rarngsub_tblp->rang_sub_org_off + entry->secoffset;
        l->rarngfnc_size = l->rarngfnc_org_size = 4;
        l->litr_tblp = entry;
        l->rarngfnc_mngp = behind->rarngfnc_mngp;
        l->prev_tblp = behind;
        l->next_tblp = behind->next_tblp;
        if (behind->next_tblp) behind->next_tblp->prev_tblp = l;
        behind->next_tblp = l;
        for (const char* u : users) {
            RARNGFNCINF* f = record(u);
            CALinkNode* back = node(f);
            back->next = static_cast<CALinkNode*>(l->ltrtofnc_tblp);
            l->ltrtofnc_tblp = back;
            CALinkNode* to = node(l);
            to->next = static_cast<CALinkNode*>(f->fnctoltr_tblp);
            f->fnctoltr_tblp = to;
        }
        literalNames[entry] = "l" + std::to_string(entry->secoffset);
        entryAt[entry] = entry->secoffset;
        return l;
    }
    // "[a x l16][b]": the groups with their members, a literal record by its
    // entry's offset.
    std::string members() {
        std::string out;
        for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
            out += "[";
            for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
                out += (ca_literal_table(f) ? literalNames[f->litr_tblp] : symbolNames[f->symtbl_posp]) +
                       (f->next_tblp ? " " : "");
            out += "]";
        }
        return out;
    }
    const OBSymbol* sym(const char* name) { return OBSymbolList::at(names.at(name)); }
    // k's piece at 0 and h's at 0x10, each of one unit's code, and at 0x20
    // a piece of A's code (a, 0..0x10) and B's (b, 0x10..0x20), its bytes
    // their offsets plus 0x40; the tables made.  k's piece and h's.
    std::pair<CMPosition, CMPosition> layDividedPiece() {
        OBSection* s = section(group(0x1000), 0x1000, 0x40, 4);
        CMPosition pk = piece(s, 0, 0x10, 4), ph = piece(s, 0x10, 0x10, 4), pd = piece(s, 0x20, 0x20, 4);
        unit(ph, 0, 0x10);
        unit(pk, 0, 0x10);
        unit(pd, 0, 0x10);
        unit(pd, 0x10, 0x10);
        giveCode(ph, 0x10, {});
        giveCode(pk, 0x10, {});
        std::vector<uint8_t> bytes(0x20);
        for (uint32_t k = 0; k < 0x20; ++k) bytes[k] = static_cast<uint8_t>(0x40 + k);
        SUB_AT(pd)->m_object = new OBObject(bytes.data(), 0x20);
        coded.push_back(SUB_AT(pd));
        symbol("h", ph, 0, 0x10);
        symbol("a", pd, 0, 0x10);
        symbol("b", pd, 0x10, 0x10);
        symbol("k", pk, 0, 0x10);
        for (CMPosition p : {ph, pd, pk}) symbol("P", p, 0x1000 + SUB_AT(p)->m_address, 0, STT_SECTION);
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
        return {pk, ph};
    }
    // After the update A's code and B's each in a piece of its own at its
    // place, h's piece at its own.
    void updateAndExpectUnits(CMPosition ph, uint32_t h, uint32_t a, uint32_t b) {
        auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
        ASSERT_FALSE(stopped) << printed;
        const OBSectionSub* pa = SUB_AT(sym("a")->m_piece.get());
        const OBSectionSub* pb = SUB_AT(sym("b")->m_piece.get());
        ASSERT_TRUE(pa && pb && pa != pb);
        EXPECT_EQ(SUB_AT(ph)->m_address, h);
        EXPECT_EQ(pa->m_address, a);
        EXPECT_EQ(pb->m_address, b);
        EXPECT_EQ(sym("a")->m_value, 0u);
        EXPECT_EQ(sym("b")->m_value, 0u);
        for (const auto& [p, first] : {std::pair<const OBSectionSub*, uint8_t>{pa, 0x40}, {pb, 0x50}}) {
            ASSERT_TRUE(p->m_object);
            ASSERT_EQ(p->m_object->getSize(), 0x10u);
            const uint8_t* got = p->m_object->data();
            for (uint32_t k = 0; k < 0x10; ++k) EXPECT_EQ(got[k], first + k) << k;
        }
    }

    std::vector<OBSectionSub*> coded;
    std::map<const OFFINF_KX*, std::string> literalNames;
    std::map<const OFFINF_KX*, uint32_t> entryAt;  // each entry's offset in its piece before the pass
    uint8_t little = 0;
};

// a, b and x each in a piece of their own at 0x1000; x's piece holds x
// (0x10 bytes) and its pool behind it, two entries at 0x10 and 0x14.  x
// goes behind a.  The literal steps leave the entries that only b loads
// behind, behind b; where they are the pool's tail, that tail stays where
// it lies, a piece of its own, and x's code moves in front of b.  An entry
// that stays in front of one x loads is no tail: no move.
TEST_F(OTCacheWholeTest, AMoveOfWholePiecesLeavesTheLiteralsItsStepsLeaveBehindAtTheOldPlace) {
    const struct {
        const char* name;
        std::vector<const char*> first, second;  // the functions loading each entry
        int code;
        const char* moved;
        uint32_t b;  // b's offset behind the move
    } cases[] = {
        {"both entries stay behind", {"b"}, {"b"}, 2, "[a x][b l16 l20]", 0x20},
        {"the last entry stays behind", {"x"}, {"b"}, 2, "[a x l16][b l20]", 0x24},
        {"the first entry stays behind", {"b"}, {"x"}, 0, nullptr, 0},
        {"the steps change nothing", {"x"}, {"x"}, 2, "[a x l16 l20][b]", 0x28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OBSection* s = section(group(0x1000), 0x1000, 0x38, 4);
        CMPosition pa = piece(s, 0, 0x10, 4), pb = piece(s, 0x10, 0x10, 4), px = piece(s, 0x20, 0x18, 4);
        unit(pa, 0, 0x10);
        unit(pb, 0, 0x10);
        SCT_SUB_OPT* ux = unit(px, 0, 0x18);
        giveCode(pa, 0x10, {});
        giveCode(pb, 0x10, {});
        giveCode(px, 0x10, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
        symbol("a", pa, 0, 0x10);
        symbol("b", pb, 0, 0x10);
        symbol("x", px, 0, 0x10);
        for (CMPosition p : {pa, pb, px}) symbol("P", p, 0x1000 + SUB_AT(p)->m_address, 0, STT_SECTION);
        const std::vector<OFFINF_KX*> entries = pool(ux, {0x10, 0x14});
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
        RARNGFNCINF* x = record("x");
        RARNGFNCINF* l16 = literal(entries[0], x, c.first);
        literal(entries[1], l16, c.second);
        ASSERT_EQ(members(), "[a][b][x l16 l20]");
        caplace::CAStepsOutcome taken;
        EXPECT_EQ(ca_check_place(ot_testPassContext(), sym("a"), sym("x"), &taken), c.code);
        EXPECT_EQ(members(), "[a][b][x l16 l20]");
        if (!c.code) continue;
        ASSERT_EQ(ca_move_func(ot_testPassContext(), sym("a"), sym("x"), 2, &taken), 1);
        EXPECT_EQ(members(), c.moved);
        // x right behind a, b behind x; the records that stayed where they
        // lay, in a piece of their own behind b.
        EXPECT_EQ(record("a")->rarngfnc_offset, 0u);
        EXPECT_EQ(x->rarngfnc_offset, 0x10u);
        EXPECT_EQ(x->rarngfnc_rarngsub_tblp->sub_pos, px);
        EXPECT_EQ(record("b")->rarngfnc_offset, c.b);
        for (RARNGFNCINF* l = record("b")->next_tblp; l; l = l->next_tblp) {
            EXPECT_EQ(l->rarngfnc_offset, 0x20 + entryAt[l->litr_tblp]);
            EXPECT_NE(l->rarngfnc_rarngsub_tblp, x->rarngfnc_rarngsub_tblp);
            EXPECT_TRUE(l->rarngfnc_rarngsub_tblp->rang_sub_inf & RANG_SUB_NEWTBL);
            // Its piece of the link holds the entry's bytes.
            const RARNG_SUB* r = l->rarngfnc_rarngsub_tblp;
            const OBSectionSub* kept = SUB_AT(r->sub_pos);
            uint8_t word[2] = {};
            ASSERT_TRUE(kept && kept->m_object && kept->m_object->getAt(l->rarngfnc_org_offset, word, 2));
            EXPECT_EQ(word[0], entryAt[l->litr_tblp] == 0x10 ? 0x12 : 0x9A);
        }
    }
}
}  // namespace

namespace {
// The other way round: b's piece holds b (0x10 bytes) and its pool, one
// entry at 0x10; x, alone in its piece behind it, goes behind a.  Where x
// loads b's entry the steps carry it off (x alone) or copy it (x and b)
// behind x, which a move of whole pieces does not lay: no move, and the
// tables stay as they were.  Where b alone loads it, x's piece moves whole.
TEST_F(OTCacheWholeTest, AMoveOfWholePiecesIsNotMadeWhereItsStepsCarryOffOrCopyAnEntryOfAPieceThatStays) {
    const struct {
        const char* name;
        std::vector<const char*> users;
        int code;
    } cases[] = {
        {"x alone loads the entry", {"x"}, 0},
        {"x and b load the entry", {"x", "b"}, 0},
        {"b alone loads the entry", {"b"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OBSection* s = section(group(0x1000), 0x1000, 0x38, 4);
        CMPosition pa = piece(s, 0, 0x10, 4), pb = piece(s, 0x10, 0x18, 4), px = piece(s, 0x28, 0x10, 4);
        unit(pa, 0, 0x10);
        SCT_SUB_OPT* ub = unit(pb, 0, 0x18);
        unit(px, 0, 0x10);
        giveCode(pa, 0x10, {});
        giveCode(pb, 0x10, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
        giveCode(px, 0x10, {});
        symbol("a", pa, 0, 0x10);
        symbol("b", pb, 0, 0x10);
        symbol("x", px, 0, 0x10);
        for (CMPosition p : {pa, pb, px}) symbol("P", p, 0x1000 + SUB_AT(p)->m_address, 0, STT_SECTION);
        const std::vector<OFFINF_KX*> entries = pool(ub, {0x10});
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
        literal(entries[0], record("b"), c.users);
        ASSERT_EQ(members(), "[a][b l16][x]");
        caplace::CAStepsOutcome taken;
        ASSERT_EQ(ca_check_place(ot_testPassContext(), sym("a"), sym("x"), &taken), c.code);
        EXPECT_EQ(members(), "[a][b l16][x]");
        if (!c.code) continue;
        ASSERT_EQ(ca_move_func(ot_testPassContext(), sym("a"), sym("x"), 2, &taken), 1);
        EXPECT_EQ(members(), "[a x][b l16]");
        EXPECT_EQ(record("x")->rarngfnc_offset, 0x10u);
        EXPECT_EQ(record("b")->rarngfnc_offset, 0x20u);
        EXPECT_EQ(record("b")->next_tblp->rarngfnc_offset, 0x30u);
    }
}
}  // namespace

namespace {
// A run of two whole pieces, x's (x and its pool, two entries at 0x10 and
// 0x14) and y's behind it, one group; the run goes behind a.  b alone loads
// the entry at 0x14: that tail of x's piece stays behind b, and y follows x
// as the run had it.
TEST_F(OTCacheWholeTest, TheTailThatStaysMayEndAPieceInsideTheRun) {
    OBSection* s = section(group(0x1000), 0x1000, 0x48, 4);
    CMPosition pa = piece(s, 0, 0x10, 4), pb = piece(s, 0x10, 0x10, 4), px = piece(s, 0x20, 0x18, 4),
               py = piece(s, 0x38, 0x10, 4);
    for (CMPosition p : {pa, pb, py}) {
        unit(p, 0, 0x10);
        giveCode(p, 0x10, {});
    }
    SCT_SUB_OPT* ux = unit(px, 0, 0x18);
    giveCode(px, 0x10, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
    symbol("a", pa, 0, 0x10);
    symbol("b", pb, 0, 0x10);
    symbol("x", px, 0, 0x10);
    symbol("y", py, 0, 0x10);
    for (CMPosition p : {pa, pb, px, py}) symbol("P", p, 0x1000 + SUB_AT(p)->m_address, 0, STT_SECTION);
    const std::vector<OFFINF_KX*> entries = pool(ux, {0x10, 0x14});
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    RARNGFNCINF* x = record("x");
    RARNGFNCINF* l16 = literal(entries[0], x, {"x"});
    literal(entries[1], l16, {"b"});
    ca_merge_mng(ot_testPassContext(), x->rarngfnc_mngp, record("y")->rarngfnc_mngp);
    ASSERT_EQ(members(), "[a][b][x l16 l20 y]");
    caplace::CAStepsOutcome taken;
    ASSERT_EQ(ca_check_place(ot_testPassContext(), sym("a"), sym("x"), &taken), 2);
    ASSERT_EQ(ca_move_func(ot_testPassContext(), sym("a"), sym("x"), 2, &taken), 1);
    EXPECT_EQ(members(), "[a x l16 y][b l20]");
    EXPECT_EQ(x->rarngfnc_offset, 0x10u);
    EXPECT_EQ(record("y")->rarngfnc_offset, 0x24u);
    EXPECT_EQ(record("b")->rarngfnc_offset, 0x34u);
    const RARNGFNCINF* l20 = record("b")->next_tblp;
    ASSERT_TRUE(l20);
    EXPECT_EQ(l20->rarngfnc_offset, 0x44u);
    EXPECT_TRUE(l20->rarngfnc_rarngsub_tblp->rang_sub_inf & RANG_SUB_NEWTBL);
    EXPECT_EQ(SUB_AT(px)->m_size, 0x14u);
}
}  // namespace

namespace {
// A piece of two compiled units' code, A (a, 0..0x10) and B (b, 0x10..0x20),
// at 0x20 of its section, behind k's piece and h's; its code is each byte's
// offset plus 0x40.  The tables give each unit a record of its own.  With a
// and b in one group, the two go behind k, the piece whole; with b alone in
// its group, B's code goes behind k and A's stays behind h.  The update
// makes a piece of each unit's code at its new place.
TEST_F(OTCacheWholeTest, APieceOfSeveralUnitsCodeMovesWholeOrUnitByUnitAndEachUnitGetsAPieceOfItsOwn) {
    const struct {
        const char* name;
        bool together;
        const char* moved;
        uint32_t a, b, h;  // the places behind the move
    } cases[] = {
        {"a and b in one group", true, "[k a b][h]", 0x10, 0x20, 0x30},
        {"b alone", false, "[k b][h][a]", 0x30, 0x10, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto [pk, ph] = layDividedPiece();
        RARNGFNCINF *a = record("a"), *b = record("b");
        ASSERT_NE(a->rarngfnc_rarngsub_tblp, b->rarngfnc_rarngsub_tblp);
        ASSERT_TRUE(b->rarngfnc_rarngsub_tblp->rang_sub_inf & RANG_SUB_RELNEW);
        if (c.together) ca_merge_mng(ot_testPassContext(), a->rarngfnc_mngp, b->rarngfnc_mngp);
        const char* run = c.together ? "a" : "b";
        caplace::CAStepsOutcome taken;
        ASSERT_EQ(ca_check_place(ot_testPassContext(), sym("k"), sym(run), &taken), 2);
        ASSERT_EQ(ca_move_func(ot_testPassContext(), sym("k"), sym(run), 2, &taken), 1);
        EXPECT_EQ(members(), c.moved);
        EXPECT_EQ(a->rarngfnc_offset, c.a);
        EXPECT_EQ(b->rarngfnc_offset, c.b);
        EXPECT_EQ(record("h")->rarngfnc_offset, c.h);
        updateAndExpectUnits(ph, c.h, c.a, c.b);
    }
}
}  // namespace

namespace {
// The same piece of A's and B's code at 0x20, k at 0 and h at 0x10, m
// behind it at 0x40; m goes behind k, and the piece of two units moves on
// by m's size, each unit's record where its code lies in it.
TEST_F(OTCacheWholeTest, APieceOfSeveralUnitsCodeThatAnotherMovePassesKeepsEachUnitsPlaceInIt) {
    OBSection* s = section(group(0x1000), 0x1000, 0x50, 4);
    CMPosition pk = piece(s, 0, 0x10, 4), ph = piece(s, 0x10, 0x10, 4), pd = piece(s, 0x20, 0x20, 4),
               pm = piece(s, 0x40, 0x10, 4);
    for (CMPosition p : {pk, ph, pm}) {
        unit(p, 0, 0x10);
        giveCode(p, 0x10, {});
    }
    unit(pd, 0, 0x10);
    unit(pd, 0x10, 0x10);
    giveCode(pd, 0x20, {});
    symbol("k", pk, 0, 0x10);
    symbol("h", ph, 0, 0x10);
    symbol("a", pd, 0, 0x10);
    symbol("b", pd, 0x10, 0x10);
    symbol("m", pm, 0, 0x10);
    for (CMPosition p : {pk, ph, pd, pm}) symbol("P", p, 0x1000 + SUB_AT(p)->m_address, 0, STT_SECTION);
    ca_make_cache_tbl(ot_testPassContext());
    ca_make_mngtbl(ot_testPassContext());
    caplace::CAStepsOutcome taken;
    ASSERT_EQ(ca_check_place(ot_testPassContext(), sym("k"), sym("m"), &taken), 2);
    ASSERT_EQ(ca_move_func(ot_testPassContext(), sym("k"), sym("m"), 2, &taken), 1);
    EXPECT_EQ(members(), "[k m][h][a][b]");
    EXPECT_EQ(record("a")->rarngfnc_offset, 0x30u);
    EXPECT_EQ(record("b")->rarngfnc_offset, 0x40u);
    EXPECT_EQ(record("a")->rarngfnc_rarngsub_tblp->rang_sub_off, 0x30u);
    EXPECT_EQ(record("b")->rarngfnc_rarngsub_tblp->rang_sub_off, 0x40u);
}
}  // namespace

namespace {
// A piece of A's code (a, 0..0x10) and B's (b, 0x10..0x20) at 0x20, its
// bytes their offsets plus 0x40, behind k's piece at 0 and h's at 0x10; a
// group that ends one unit's code takes another group behind it: k's piece
// behind a (between the two units' code) or behind b, or B's code in front
// of A's behind h, and after that move k's piece behind a or A's code behind k.  The update
// gives each unit's code a piece of its own at its new place, and k's piece
// its bytes and symbol there.
TEST_F(OTCacheWholeTest, OneUnitsCodeOfAPieceOfSeveralUnitsCodeTakesAnotherGroupBehindIt) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> moves;  // caller, callee
        const char* moved;
        uint32_t h, a, b, k;  // the places behind the move
    } cases[] = {
        {"k behind a", {{"a", "k"}}, "[h][a k][b]", 0x00, 0x10, 0x30, 0x20},
        {"k behind b", {{"b", "k"}}, "[h][a][b k]", 0x00, 0x10, 0x20, 0x30},
        {"b behind h", {{"h", "b"}}, "[k][h b][a]", 0x10, 0x30, 0x20, 0x00},
        {"b behind h, then k behind a", {{"h", "b"}, {"a", "k"}}, "[h b][a k]", 0x00, 0x20, 0x10, 0x30},
        {"b behind h, then a behind k", {{"h", "b"}, {"k", "a"}}, "[k a][h b]", 0x20, 0x10, 0x30, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto [pk, ph] = layDividedPiece();
        for (const auto& [caller, callee] : c.moves) {
            caplace::CAStepsOutcome taken;
            ASSERT_EQ(ca_check_place(ot_testPassContext(), sym(caller), sym(callee), &taken), 2) << callee;
            ASSERT_EQ(ca_move_func(ot_testPassContext(), sym(caller), sym(callee), 2, &taken), 1) << callee;
        }
        EXPECT_EQ(members(), c.moved);
        EXPECT_EQ(record("h")->rarngfnc_offset, c.h);
        EXPECT_EQ(record("a")->rarngfnc_offset, c.a);
        EXPECT_EQ(record("b")->rarngfnc_offset, c.b);
        EXPECT_EQ(record("k")->rarngfnc_offset, c.k);
        updateAndExpectUnits(ph, c.h, c.a, c.b);
        EXPECT_EQ(SUB_AT(pk)->m_address, c.k);
        EXPECT_EQ(SUB_AT(sym("k")->m_piece.get()), SUB_AT(pk));
        for (const char* n : {"h", "k"}) EXPECT_EQ(sym(n)->m_value, 0u) << n;
        // k's code: no-operation words, RTS and its slot.
        ASSERT_TRUE(SUB_AT(pk)->m_object && SUB_AT(pk)->m_object->getSize() == 0x10u);
        EXPECT_EQ(SUB_AT(pk)->m_object->data()[0xC], 0x00);
        EXPECT_EQ(SUB_AT(pk)->m_object->data()[0xD], 0x0B);
    }
}
}  // namespace
