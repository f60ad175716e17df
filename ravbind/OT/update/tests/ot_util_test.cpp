// The per-family optimizer utility over hand-built offset records: one
// instance per family and never another family's, the searches that skip
// deleted, made and empty alignment records and resume from their last
// answer, the chain edits, the KX literal pairs and the family rules of
// symbol alignment and gap sizes.
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
class OTUtilTest : public RBTest {
protected:
    void TearDown() override {
        OTUtility::release(ot_testPassContext());
        for (const auto& release : owned) release();
        RBTest::TearDown();
    }
    // A chain of records {offset, off_inf, kind, skip} on owner.
    std::vector<OFFINF_KX*> chain(std::initializer_list<std::vector<uint32_t>> rows) {
        std::vector<OFFINF_KX*> made;
        OFFINF_KX* last = nullptr;
        for (const auto& row : rows) {
            auto* r = keep(oc_make<OFFINF_KX>());
            r->secoffset = row[0];
            r->off_inf = static_cast<uint8_t>(row[1]);
            r->off_inst_kind = static_cast<uint16_t>(row[2]);
            r->off_skip = static_cast<uint8_t>(row[3]);
            (last ? last->next : owner.sub_opt_offinftopp) = r;
            owner.sub_opt_offinfendp = last = r;
            made.push_back(r);
        }
        return made;
    }
    // The records the test holds go back through their kind's release: the
    // utility's come from the kind's pool.
    template <class T> T* keep(T* p) {
        owned.push_back([p] { oc_freeRecord(p); });
        return p;
    }
    SCT_SUB_OPT owner{};
    std::vector<std::function<void()>> owned;
};

TEST_F(OTUtilTest, OneInstanceOfOneFamily) {
    OTUtility* kx = OTUtility::getInstanceKX(ot_testPassContext());
    ASSERT_TRUE(kx);
    EXPECT_EQ(OTUtility::getInstanceKX(ot_testPassContext()), kx);
    EXPECT_EQ(kx->family(), OTUtility::FAMILY_KX);
    // Another family's request never gets the KX rules.
    auto vn = runCaptured([] { OTUtility::getInstanceVN(ot_testPassContext()); });
    EXPECT_TRUE(vn.second);
    EXPECT_NE(vn.first.find("(8201)"), std::string::npos) << vn.first;
    EXPECT_NE(vn.first.find("getInstanceVN"), std::string::npos) << vn.first;
    OTUtility::release(ot_testPassContext());
    EXPECT_EQ(OTUtility::instance(ot_testPassContext()), nullptr);
    for (auto get : {&OTUtility::getInstanceVN, &OTUtility::getInstanceWZ, &OTUtility::getInstancePQ}) {
        OTUtility* u = get(ot_testPassContext());
        ASSERT_TRUE(u);
        EXPECT_EQ(OTUtility::instance(ot_testPassContext()), u);
        OTUtility::release(ot_testPassContext());
    }
}

// A search resumes from its last answer only while the records it stopped in
// are the ones it searched: a pass that asks for the utility again, and a
// caller that frees records, make it start from the owner's first record.
TEST_F(OTUtilTest, TheSearchMemoryGoesWhenAPassAsksAgainOrRecordsAreFreed) {
    const struct {
        const char* name;
        void (*forget)();
    } cases[] = {
        {"asked again", [] { OTUtility::getInstanceKX(ot_testPassContext()); }},
        {"records freed", [] { OTUtility::forgetSearches(ot_testPassContext()); }},
        {"look-ups cleared", [] { oc_clearLookupCaches(ot_testTables()); }},
        {"offset records freed with the tables", [] {
             SCT_SUB_OPT emptied{};
             oc_freeOffinf(&emptied, &ot_testTables());
         }},
    };
    for (const auto& c : cases) {
        OTUtility* u = OTUtility::getInstanceKX(ot_testPassContext());
        auto before = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
        EXPECT_EQ(u->findLiveOffinf(&owner, 4, nullptr), before[1]) << c.name;
        owner.sub_opt_offinftopp = nullptr;
        auto after = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
        c.forget();
        EXPECT_EQ(u->findLiveOffinf(&owner, 6, nullptr), after[2]) << c.name;
        owner.sub_opt_offinftopp = nullptr;
    }
}

// Two links in one process: each context holds a utility of its own, of
// any family, which remembers only its own searches and ends with its link.
TEST_F(OTUtilTest, EachLinkHasAUtilityOfItsOwn) {
    OCLinkTables tables;
    INOptGlobals globals;
    INReaderState reader;
    OTPassStates passes;
    const OTPassContext first = ot_testPassContext();
    const OTPassContext second = ot_passContext(tables, globals, passes, reader);
    OTUtility* kx = OTUtility::getInstanceKX(first);
    auto vn = runCaptured([&] { OTUtility::getInstanceVN(second); });
    EXPECT_FALSE(vn.second) << vn.first;
    ASSERT_TRUE(kx && OTUtility::instance(second));
    EXPECT_NE(OTUtility::instance(second), kx);
    EXPECT_EQ(OTUtility::instance(first), kx);
    EXPECT_EQ(OTUtility::instance(second)->family(), OTUtility::FAMILY_VN);
    OTUtility::release(second);
    EXPECT_EQ(OTUtility::instance(second), nullptr);
    EXPECT_EQ(OTUtility::instance(first), kx);

    // The other link's KX utility starts from the owner's chain as it is,
    // not from where the first link's search stopped.
    OTUtility* other = OTUtility::getInstanceKX(second);
    ASSERT_TRUE(other);
    EXPECT_NE(other, kx);
    auto before = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
    EXPECT_EQ(kx->findLiveOffinf(&owner, 4, nullptr), before[1]);
    owner.sub_opt_offinftopp = nullptr;
    auto after = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
    EXPECT_EQ(other->findLiveOffinf(&owner, 6, nullptr), after[2]);
    // Forgetting the second link's searches leaves the first link's memory.
    EXPECT_EQ(other->findLiveOffinf(&owner, 4, nullptr), after[1]);
    OTUtility::forgetSearches(second);
    EXPECT_EQ(kx->findLiveOffinf(&owner, 6, nullptr), before[2]);
    owner.sub_opt_offinftopp = nullptr;

    // The look-ups of each link's tables, reset or freeing offset records,
    // forget that link's searches and not the other link's.
    const struct {
        const char* name;
        void (*forget)(const OCLinkTables&);
    } ways[] = {
        {"look-ups cleared", [](const OCLinkTables& t) { oc_clearLookupCaches(t); }},
        {"offset records freed", [](const OCLinkTables& t) {
             SCT_SUB_OPT emptied{};
             oc_freeOffinf(&emptied, &t);
         }},
    };
    for (const auto& w : ways) {
        auto was = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
        ASSERT_EQ(kx->findLiveOffinf(&owner, 4, nullptr), was[1]) << w.name;
        ASSERT_EQ(other->findLiveOffinf(&owner, 4, nullptr), was[1]) << w.name;
        owner.sub_opt_offinftopp = nullptr;
        auto now = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
        w.forget(tables);
        EXPECT_EQ(other->findLiveOffinf(&owner, 6, nullptr), now[2]) << w.name << ": the second link's forgotten";
        EXPECT_EQ(kx->findLiveOffinf(&owner, 6, nullptr), was[2]) << w.name << ": the first link's kept";
        w.forget(ot_testTables());
        EXPECT_EQ(kx->findLiveOffinf(&owner, 8, nullptr), now[2]) << w.name << ": the first link's forgotten";
        owner.sub_opt_offinftopp = nullptr;
    }
    // A copy of the first link's tables does not reach its utility.
    OCLinkTables copy = ot_testTables();
    auto was = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
    ASSERT_EQ(kx->findLiveOffinf(&owner, 4, nullptr), was[1]);
    owner.sub_opt_offinftopp = nullptr;
    auto now = chain({{0, 0, INST_LABEL, 0}, {4, 0, INST_LABEL, 0}, {8, 0, INST_LABEL, 0}});
    oc_clearLookupCaches(copy);
    EXPECT_EQ(kx->findLiveOffinf(&owner, 6, nullptr), was[2]);
    owner.sub_opt_offinftopp = nullptr;
}

TEST_F(OTUtilTest, OffsetRecordSearches) {
    OTUtility* u = OTUtility::getInstanceKX(ot_testPassContext());
    auto r = chain({{0, DEL_ON, INST_LABEL, 0},
                    {4, 0, INST_LABEL, 0},
                    {8, OFF_MAKE_ON, INST_LABEL, 0},
                    {8, 0, INST_JSR, 4},
                    {12, 0, INST_LABEL, 0},
                    {16, 0, INST_ALIGN, 0},
                    {16, 0, INST_LABEL, 0},
                    {20, DEL_ON, INST_LABEL, 0}});
    EXPECT_EQ(u->findOffinf(&owner, 8, nullptr), r[3]);      // the made one is passed over
    EXPECT_EQ(u->findLiveOffinf(&owner, 8, nullptr), r[2]);  // an offset below the last answer restarts
    EXPECT_EQ(u->findLiveOffinf(&owner, 0, nullptr), r[1]);
    EXPECT_EQ(u->findLiveOffinf(&owner, 13, nullptr), r[5]);
    EXPECT_EQ(u->findLiveOffinf(&owner, 16, nullptr), r[6]);  // the empty alignment at the offset is no answer
    EXPECT_EQ(u->findLiveOffinf(&owner, 17, nullptr), nullptr);
    EXPECT_EQ(u->findOffinf(&owner, 0, r[4]), r[4]);
    EXPECT_EQ(u->getLastOffinfBefore(12, r[0]), r[3]);
    EXPECT_EQ(u->getLastOffinfBefore(16, r[0]), r[5]);  // the alignment at the offset
    EXPECT_EQ(u->getLastOffinfBefore(2, r[0]), r[0]);   // none live before: the first
    EXPECT_EQ(u->getNextLiveOffinf(r[6]), nullptr);
    EXPECT_EQ(u->compareOffinfWithChain(r[1], r[4]), -1);
    EXPECT_EQ(u->compareOffinfWithChain(r[4], r[1]), 1);
    EXPECT_EQ(u->compareOffinfWithChain(r[1], r[7]), 1);  // b deleted
    EXPECT_EQ(u->compareOffinfWithChain(r[1], r[1]), 0);
    auto bad = runCaptured([&] { u->compareOffinfWithChain(r[1], nullptr); });
    EXPECT_TRUE(bad.second);
    EXPECT_NE(bad.first.find("(8200)"), std::string::npos);
}

TEST_F(OTUtilTest, MadeRecordsAndLiteralEntries) {
    OTUtility* u = OTUtility::getInstanceKX(ot_testPassContext());
    auto r = chain({{4, 0, INST_LABEL, 0}, {10, 0, INST_LABEL, 0}});
    OFFINF_KX* align = keep(u->makeAlignOffinf(r[1], &owner));
    EXPECT_EQ(r[1]->next, align);
    EXPECT_EQ(owner.sub_opt_offinfendp, align);
    EXPECT_EQ(align->secoffset, 10u);
    EXPECT_EQ(align->off_inf, OFF_MAKE_ON);
    EXPECT_EQ(align->off_inst_kind, INST_ALIGN);
    // Literal entries in offset order whatever the order they are made in.
    OFFINF_KX* second = keep(u->makeLiteralOffinf(r[1], &owner));
    OFFINF_KX* first = keep(u->makeLiteralOffinf(r[0], &owner));
    EXPECT_EQ(first->off_skip, 2);
    std::vector<uint32_t> offsets;
    for (auto* l = static_cast<LITRINF*>(owner.sub_opt_litrtopp); l; l = l->litr_nexttblp)
        offsets.push_back(l->litr_secoffset);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{4, 10}));
    EXPECT_EQ(owner.sub_opt_litrendp, second->off_infptr);
    keep(static_cast<LITRINF*>(first->off_infptr));
    keep(static_cast<LITRINF*>(second->off_infptr));
}

TEST_F(OTUtilTest, LiteralPairsAndDoubleHalves) {
    OTUtility* u = OTUtility::getInstanceKX(ot_testPassContext());
    auto r = chain({{0, 0, INST_LITR, 2}, {2, 0, INST_LITR, 2}, {4, 0, INST_LITR, 4}, {8, 0, INST_LITR, 4}});
    LITRINF* e[4];
    for (int k = 0; k < 4; ++k) r[k]->off_infptr = e[k] = keep(oc_make<LITRINF>());
    e[2]->litr_size4 = e[3]->litr_size4 = 1;
    EXPECT_EQ(u->checkPairedCode(r[0]), r[1]);
    e[1]->litr_addrflag = 1;
    EXPECT_EQ(u->checkPairedCode(r[0]), nullptr);
    EXPECT_EQ(u->checkPairedCode(r[2]), nullptr);  // a 4-byte literal pairs with nothing
    r[3]->off_relflg = OFFKX_DBL_LOW;
    EXPECT_EQ(u->getDoubleLiteralHalf(r[2]), 1);
    EXPECT_EQ(u->getDoubleLiteralHalf(r[3]), 2);
    EXPECT_EQ(u->getDoubleLiteralHalf(r[1]), 0);
    auto* mov = keep(oc_make<OFFINF_KX>());
    mov->off_inst_kind = INST_MOV;
    auto* m = keep(oc_make<MOVINF>());
    mov->off_infptr = m;
    m->mov_litroffp = r[3];
    EXPECT_EQ(oc_isDelaySlotCode(mov), 1);
    r[3]->off_inf = DEL_ON;
    EXPECT_EQ(oc_isDelaySlotCode(mov), 0);
}

TEST_F(OTUtilTest, FamilyRules) {
    OBSymbol s;
    SYM_OPT o{};
    oc_symOptOf(&s) = &o;
    struct Case {
        uint32_t size;
        uint32_t kx, vn, wz;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 4, 2, 1}, {4, 4, 2, 4}, {8, 4, 2, 1}};
    for (const Case& c : cases) {
        s.m_size = c.size;
        OTUtilityKX kx(ot_testTables());
        OTUtilityVN vn(ot_testTables());
        OTUtilityWZ wz(ot_testTables());
        OTUtilityPQ pq(ot_testTables());
        EXPECT_EQ(kx.getSymbolAlignSize(&s), c.kx) << c.size;
        EXPECT_EQ(vn.getSymbolAlignSize(&s), c.vn) << c.size;
        EXPECT_EQ(wz.getSymbolAlignSize(&s), c.wz) << c.size;
        EXPECT_EQ(pq.getSymbolAlignSize(&s), 0u) << c.size;
    }
    o.aligndata = 2;
    OTUtilityKX kx(ot_testTables());
    EXPECT_EQ(kx.getSymbolAlignSize(&s), 16u);
    oc_symOptOf(&s) = nullptr;
    // Gap sizes: the KX skip count is one byte and is never cut short.
    OFFINF_KX k{};
    kx.setGapSize(&k, 0xFF);
    EXPECT_EQ(kx.getGapSize(&k), 0xFFu);
    auto big = runCaptured([&] { kx.setGapSize(&k, 0x100); });
    EXPECT_TRUE(big.second);
    EXPECT_EQ(k.off_skip, 0xFF);
    OTUtilityWZ wz(ot_testTables());
    OFFINF_WZ w{};
    OR_A_GAP_INF gap{};
    w.off_kind = OFFWZ_GAP;
    w.off_infptr = &gap;
    wz.setGapSize(&w, 0x12345);
    EXPECT_EQ(wz.getGapSize(&w), 0x12345u);
    wz.markGapAtFunctionEnd(&w);
    EXPECT_EQ(wz.isGapAtFunctionEnd(&w), 1);
    wz.clearGapAtFunctionEnd(&w);
    EXPECT_EQ(wz.isGapAtFunctionEnd(&w), 0);
    EXPECT_EQ(kx.getGapInfo(&k), nullptr);
    // The section phase asks a family's records for gap records only where
    // the family has them: every family's answer for a gap-shaped record.
    OTUtilityVN vn(ot_testTables());
    OTUtilityPQ pq(ot_testTables());
    for (OTUtility* u : {static_cast<OTUtility*>(&kx), static_cast<OTUtility*>(&vn), static_cast<OTUtility*>(&wz),
                         static_cast<OTUtility*>(&pq)})
        EXPECT_EQ(u->hasGapRecords(), u->getGapInfo(&w) != nullptr) << int(u->family());
    // Gaps in a range, and the end of a function's gaps.
    OFFINF_WZ head{}, g1{}, g2{};
    head.secoffset = 0, g1.secoffset = 4, g2.secoffset = 12;
    head.next = &g1, g1.next = &g2;
    g1.off_kind = g2.off_kind = OFFWZ_GAP;
    g1.off_infptr = g2.off_infptr = &gap;
    head.off_kind = OFFWZ_FUNCTION_HEAD;
    EXPECT_EQ(wz.getNextGap(5, 20, &head), &g2);
    EXPECT_EQ(wz.getNextGap(5, 10, &head), nullptr);
    g1.off_flg = 1;
    EXPECT_EQ(wz.getNextGap(0, 20, &head), &g2);
}

TEST_F(OTUtilTest, RealTimeSystemFunctions) {
    struct Case {
        const char* name;
        bool record, function, stackInformation;
        uint8_t rtos;
        int expected;
    } cases[] = {
        {"marked function", true, true, true, 1, 1},
        {"unmarked function", true, true, true, 0, 0},
        {"other mark", true, true, true, 2, 0},
        {"no stack information", true, true, false, 1, 0},
        {"a variable", true, false, true, 1, 0},
        {"no optimizer record", false, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSymbol s;
        CMListNode node{nullptr, nullptr, &s};
        SNI_OWN own{};
        own.sni_own_rtos_info = c.rtos;
        PFUNC_OPT function{};
        function.sni_own_p = c.stackInformation ? &own : nullptr;
        SYM_OPT o{};
        o.sym_opt_attr = c.function ? SYM_FUNCTION : SYM_VARIABLE;
        o.persymp = &function;
        oc_symOptOf(&s) = c.record ? &o : nullptr;
        EXPECT_EQ(OTUtility::isRtosFunction(&node), c.expected);
        oc_symOptOf(&s) = nullptr;
    }
    EXPECT_EQ(OTUtility::isRtosFunction(nullptr), 0);
}

// The RAM half of a ROM/RAM pair keeps the code's gaps by its ROM half.
TEST_F(OTUtilTest, TheRamHalfOfAPairAlignsAsItsRomHalf) {
    OBLinkModel model;
    OBSectionInfo info;
    info.m_align = 8;
    CMPosition romPos = model.m_pieces.create(info);
    info.m_align = 2;
    CMPosition ramPos = model.m_pieces.create(info);
    CMPosition alonePos = model.m_pieces.create(info);
    ASSERT_TRUE(romPos && ramPos && alonePos);
    OBSectionSub* rom = OBSectionSubList::at(romPos);
    OBSectionSub* ram = OBSectionSubList::at(ramPos);
    rom->m_romLink = 0xFFFFFFFEu;
    rom->m_ramLink = 2;
    ram->m_romLink = 1;
    OCLinkTables saved = ot_testTables();
    ot_testTables().m_model = &model;
    OTUtilityWZ wz(ot_testTables());
    EXPECT_EQ(wz.getBetweenAlignSub(0, 4, ram), 8u);
    EXPECT_EQ(wz.getBetweenAlignSub(0, 4, rom), 8u);
    EXPECT_EQ(wz.getBetweenAlignSub(0, 4, OBSectionSubList::at(alonePos)), 2u);
    ot_testTables() = saved;
}

TEST_F(OTUtilTest, ForbiddenRanges) {
    OTUtilityKX u(ot_testTables());
    FORBID_RANGE second{nullptr, 0x20, 0x10, 0x04};
    FORBID_RANGE first{&second, 0x00, 0x08, 0x01};
    PFUNC_OPT function{};
    function.forbid_rangetopp = &first;
    SYM_OPT o{};
    o.sym_opt_attr = SYM_FUNCTION;
    o.persymp = &function;
    EXPECT_EQ(u.checkForbidRange(&o, 0x07, 0x01), 1);
    EXPECT_EQ(u.checkForbidRange(&o, 0x08, 0x01), 0);
    EXPECT_EQ(u.checkForbidRange(&o, 0x2F, 0x04), 1);
    EXPECT_EQ(u.checkForbidRange(&o, 0x2F, 0x01), 0);
    o.sym_opt_attr = SYM_VARIABLE;
    EXPECT_EQ(u.checkForbidRange(&o, 0x07, 0x01), 0);
    auto null = runCaptured([&] { u.checkForbidRange(nullptr, 0, 1); });
    EXPECT_TRUE(null.second);
    EXPECT_NE(null.first.find("Parameter is Null"), std::string::npos);
}
}  // namespace
