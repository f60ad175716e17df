// The VN common-code pass: which instructions may go into a master and how
// a range is cut into search blocks, where a relocation's instruction starts,
// the call that replaces an occurrence; the comparison: how long the common
// code of a base and its first match is (the equal prefix, the distance of two blocks of one piece,
// whole instructions), which later blocks join the master, the piece that
// receives it with the relocations it copies, and the reference counts of a
// called symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_vn.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/samecode/cc_main_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {

// VN/3 code: MOV.W R1,R2 (2 bytes) and MOV.W #imm,R4 (4 bytes).
const std::vector<uint8_t> kMov = {0x0D, 0x12};
std::vector<uint8_t> imm(uint8_t a, uint8_t b) { return {0x79, 0x04, a, b}; }
std::vector<uint8_t> code(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
std::vector<uint8_t> movs(int n) {
    std::vector<uint8_t> v;
    for (int k = 0; k < n; ++k) v.insert(v.end(), kMov.begin(), kMov.end());
    return v;
}

class OTCCVNTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        savedCpu = ot_testTables().m_cpumod;
        ot_testTables().m_cpumod = CPUMOD_VN3;
        cc_clear_tables(ot_testPassContext());
        ot_testPassContext().sameCode.sameSize = 8;
    }
    void TearDown() override {
        for (CC_SRCHBLK* b : blocks) std::free(b);
        for (MSTCODE* m = ot_testPassContext().sameCode.mstHead; m;) {
            MSTCODE* next = m->mst_nextp;
            for (COMCODE* o = m->mst_cmntblp; o;) {
                COMCODE* on = o->cmn_nextp;
                cc_free_setrls(o->cmn_rlstblp);
                std::free(o);
                o = on;
            }
            cc_free_setrls(m->mst_rlstblp);
            std::free(m->mst_objbufptr);
            std::free(m);
            m = next;
        }
        cc_clear_tables(ot_testPassContext());
        for (auto& p : pieces) {
            OBSectionSub* s = OBSectionSubList::at(p.pos);
            s->setOptimizeInfo(nullptr);
            delete s->m_object;
            s->m_object = nullptr;
        }
        relocations.deleteAll();
        ot_testTables().m_cpumod = savedCpu;
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    // A section piece holding code, with the optimizer record of one unit.
    int piece(const std::vector<uint8_t>& bytes, uint8_t inf = 0) {
        Piece p;
        OBSectionInfo info;
        info.m_size = uint32_t(bytes.size());
        p.pos = model.m_pieces.create(info);
        OBSectionSub* s = OBSectionSubList::at(p.pos);
        s->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        p.record = std::make_unique<SCT_SUB_OPT>();
        p.record->sub_opt_objfil_posp = &unitNode;
        p.record->sub_opt_obsecsub_posp = p.pos;
        p.record->sub_opt_inf = inf;
        s->setOptimizeInfo(p.record.get());
        pieces.push_back(std::move(p));
        return int(pieces.size() - 1);
    }
    // A search block, chained behind the previous one.
    CC_SRCHBLK* block(int k, uint32_t offset, uint32_t size) {
        auto* b = static_cast<CC_SRCHBLK*>(std::calloc(1, sizeof(CC_SRCHBLK)));
        b->objfil_pos = &unitNode;
        b->sub_pos = pieces[size_t(k)].pos;
        b->offset = offset;
        b->size = size;
        b->owner = pieces[size_t(k)].record.get();
        b->base_top = b;
        if (!blocks.empty()) blocks.back()->hashnext = b;
        blocks.push_back(b);
        return b;
    }
    std::vector<CC_SRCHBLK*> occurrences(const MSTCODE* m) const {
        std::vector<CC_SRCHBLK*> v;
        for (const COMCODE* o = m ? m->mst_cmntblp : nullptr; o; o = o->cmn_nextp)
            for (CC_SRCHBLK* b : blocks)
                if (b->sub_pos == o->cmn_subtblno && b->offset == o->cmn_secoffset) v.push_back(b);
        return v;
    }
    struct Piece {
        CMPosition pos = nullptr;
        std::unique_ptr<SCT_SUB_OPT> record;
    };
    OCLinkTables saved;
    OBLinkModel model;
    OBRelocationList relocations;
    CMListNode unitNode{nullptr, nullptr, nullptr};
    std::vector<Piece> pieces;
    std::vector<CC_SRCHBLK*> blocks;
    uint32_t savedCpu = 0;
};

TEST_F(OTCCVNTest, TheBoundaryOfWholeInstructions) {
    const std::vector<uint8_t> bytes = code({kMov, imm(1, 2), kMov, imm(3, 4)});
    struct Case {
        uint32_t length, boundary;
    } cases[] = {{12, 12}, {11, 8}, {8, 8}, {7, 6}, {3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(cc_blk_cmdszchk_vn(ot_testPassContext().tables, bytes.data(), c.length, nullptr), c.boundary)
            << c.length;
    auto bad = runCaptured([] { cc_blk_cmdszchk_vn(ot_testPassContext().tables, nullptr, 4, nullptr); });
    EXPECT_NE(bad.first.find("buf is NULL"), std::string::npos) << bad.first;
}

TEST_F(OTCCVNTest, TwoBlocksOfOnePieceShareNoMoreThanTheirDistance) {
    int p = piece(movs(0x50));
    CC_SRCHBLK* base = block(p, 0x00, 0x60);
    CC_SRCHBLK* other = block(p, 0x28, 0x60);
    cc_cmp_objcd_vn(ot_testPassContext(), base);
    const MSTCODE* m = ot_testPassContext().sameCode.mstHead;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mst_codsize, 0x28u);
    EXPECT_EQ(occurrences(m), (std::vector<CC_SRCHBLK*>{base, other}));
    EXPECT_EQ(m->mst_sctsub_pos, pieces[0].pos);
    EXPECT_EQ(base->state, 1);
    EXPECT_EQ(other->state, 1);
    EXPECT_EQ(ot_testPassContext().sameCode.cc_base_buffptr, nullptr);
}

TEST_F(OTCCVNTest, AFirstMatchCutBelowTheLeastLengthEndsTheBase) {
    // Equal over 8 bytes, but the fourth instruction straddles them: 6.
    int a = piece(code({movs(3), imm(1, 2), movs(4)}));
    int b = piece(code({movs(3), imm(9, 9), movs(4)}));
    int c = piece(code({movs(3), imm(1, 2), movs(4)}));
    CC_SRCHBLK* base = block(a, 0, 18);
    block(b, 0, 18);
    CC_SRCHBLK* later = block(c, 0, 18);
    cc_cmp_objcd_vn(ot_testPassContext(), base);
    EXPECT_EQ(ot_testPassContext().sameCode.mstHead, nullptr);
    EXPECT_EQ(later->state, 0);
    EXPECT_EQ(ot_testPassContext().sameCode.cc_base_buffptr, nullptr);
    EXPECT_EQ(ot_testPassContext().sameCode.cc_next_buffptr, nullptr);
}

TEST_F(OTCCVNTest, LaterBlocksJoinWithTheFirstMatchsLength) {
    const std::vector<uint8_t> all = code({movs(2), imm(1, 2), movs(2), imm(3, 4), movs(2)});  // 20 bytes
    int a = piece(all);
    int b = piece(code({movs(2), imm(1, 2), movs(2), imm(7, 7), movs(2)}));  // equal over 14: 12
    int c = piece(all);                                                      // equal over 20
    int d = piece(code({movs(2), imm(1, 2), imm(5, 5), movs(3)}));           // equal over 8
    int e = piece(all, SUBINF_FSYMBOL);                                      // other symbol information
    CC_SRCHBLK* base = block(a, 0, 20);
    CC_SRCHBLK* first = block(b, 0, 20);
    CC_SRCHBLK* longer = block(c, 0, 20);
    CC_SRCHBLK* shorter = block(d, 0, 20);
    CC_SRCHBLK* marked = block(e, 0, 20);
    cc_cmp_objcd_vn(ot_testPassContext(), base);
    const MSTCODE* m = ot_testPassContext().sameCode.mstHead;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mst_codsize, 12u);
    EXPECT_EQ(occurrences(m), (std::vector<CC_SRCHBLK*>{base, first, longer}));
    EXPECT_EQ(shorter->state, 0);
    EXPECT_EQ(marked->state, 0);
    EXPECT_EQ(m->mst_nextp, nullptr);
}

TEST_F(OTCCVNTest, TheMasterGoesToThePieceOfMostOccurrences) {
    int p[3] = {piece(movs(8)), piece(movs(8)), piece(movs(8))};
    struct Case {
        std::vector<int> pieces;
        int chosen;
    } cases[] = {{{0, 1, 1, 0}, 0}, {{0, 1, 1}, 1}, {{2}, 2}, {{0, 1, 2, 2, 1, 2}, 2}};
    for (const Case& c : cases) {
        MSTCODE m{};
        m.mst_codsize = 8;
        std::vector<COMCODE> o(c.pieces.size());
        for (size_t k = 0; k < o.size(); ++k) {
            o[k].cmn_subtblno = pieces[size_t(p[c.pieces[k]])].pos;
            if (k + 1 < o.size()) o[k].cmn_nextp = &o[k + 1];
        }
        m.mst_cmntblp = &o[0];
        cc_newinf_mkcced_vn(&m);
        EXPECT_EQ(m.mst_sctsub_pos, pieces[size_t(p[c.chosen])].pos) << c.chosen;
        EXPECT_EQ(m.mst_objfil_pos, &unitNode);
        EXPECT_EQ(m.mst_rlstblp, nullptr);
    }
    auto none = runCaptured([] { cc_newinf_mkcced_vn(nullptr); });
    EXPECT_NE(none.first.find("(8505)"), std::string::npos) << none.first;
}

TEST_F(OTCCVNTest, TheMasterCopiesTheRelocationsWithinItsCode) {
    piece(movs(8));
    struct Case {
        std::vector<uint32_t> offsets;
        uint32_t copied;
    } cases[] = {{{2, 6, 8, 12}, 2}, {{8, 12}, 0}, {{0}, 1}};
    for (const Case& c : cases) {
        CC_SETRLS table{};
        std::vector<CC_SETRLS_ENTRY> e;
        for (uint32_t off : c.offsets) e.push_back({off + 100, off});
        table.count = table.capacity = uint32_t(e.size());
        table.entries = e.data();
        COMCODE o{};
        o.cmn_subtblno = pieces[0].pos;
        o.cmn_rlstblp = &table;
        MSTCODE m{};
        m.mst_codsize = 8;
        m.mst_cmntblp = &o;
        cc_newinf_mkcced_vn(&m);
        if (!c.copied) {
            EXPECT_EQ(m.mst_rlstblp, nullptr);
            continue;
        }
        ASSERT_NE(m.mst_rlstblp, nullptr);
        ASSERT_EQ(m.mst_rlstblp->count, c.copied);
        EXPECT_NE(m.mst_rlstblp->entries, table.entries);
        for (uint32_t k = 0; k < c.copied; ++k) {
            EXPECT_EQ(m.mst_rlstblp->entries[k].rel, e[k].rel);
            EXPECT_EQ(m.mst_rlstblp->entries[k].offset, e[k].offset);
        }
        cc_free_setrls(m.mst_rlstblp);
    }
}

TEST_F(OTCCVNTest, AConstantIsCopiedOnlyForARelocationOfTheMaster) {
    CC_SETRLS table{};
    CC_SETRLS_ENTRY entry{105, 2};
    table.count = table.capacity = 1;
    table.entries = &entry;
    MSTCODE m{};
    m.mst_rlstblp = &table;
    auto [none, noneEnded] =
        runCaptured([&] { EXPECT_EQ(cc_copy_lconst(ot_testPassContext(), &m, OC_NOREL), nullptr); });
    EXPECT_FALSE(noneEnded);
    EXPECT_EQ(none, "");
    // Another piece's relocation would leave the master's copy without it.
    auto [printed, ended] = runCaptured([&] { EXPECT_EQ(cc_copy_lconst(ot_testPassContext(), &m, 106), nullptr); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8547"), std::string::npos) << printed;
}

TEST_F(OTCCVNTest, ReferenceCountsOfACalledSymbol) {
    OBSymbol function, variable;
    function.m_info = 0x12;
    variable.m_info = 0x11;
    function.m_sectionIndex = variable.m_sectionIndex = 1;
    CMList symbols;
    CMPosition f = symbols.addTail(&function), v = symbols.addTail(&variable);
    SYM_OPT fo{}, vo{};
    PFUNC_OPT fn{};
    PVARI_OPT vn{};
    fo.sym_opt_attr = SYM_FUNCTION;
    fo.persymp = &fn;
    vo.persymp = &vn;
    oc_symOptOf(&function) = &fo;
    oc_symOptOf(&variable) = &vo;
    struct Case {
        const char* name;
        CMPosition symbol;
        uint16_t mode;
        uint32_t accinf;
        int ref, call, abs8, sabs;
    } cases[] = {
        {"a call of a function", f, 1, REL_CALL_CNT, 1, 1, 0, 0},
        {"a reference of a function", f, 1, 0, 1, 0, 0, 0},
        {"a call less", f, 0, REL_CALL_CNT, -1, -1, 0, 0},
        {"mode 2 counts down too", f, 2, REL_CALL_CNT, -1, -1, 0, 0},
        {"an 8-bit absolute access", v, 1, ABS8_CNT, 1, 0, 1, 0},
        {"a short absolute access less", v, 0, SABS_CNT, -1, 0, 0, -1},
        {"a plain reference of a variable", v, 1, REL_CALL_CNT, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fo.ref_cnt = vo.ref_cnt = 5;
        fn.call_cnt = 5;
        vn.abs8_cnt = vn.sabs_cnt = 5;
        REL_OPT ro{};
        ro.rel_opt_accinf = c.accinf;
        cc_symref_incdec_vn(c.symbol, c.mode, &ro);
        const SYM_OPT& o = c.symbol == f ? fo : vo;
        EXPECT_EQ(int(o.ref_cnt) - 5, c.ref);
        EXPECT_EQ(int(fn.call_cnt) - 5, c.call);
        EXPECT_EQ(int(vn.abs8_cnt) - 5, c.abs8);
        EXPECT_EQ(int(vn.sabs_cnt) - 5, c.sabs);
    }
    // No relocation record, or a symbol the checks pass over: no change.
    fo.ref_cnt = 5;
    cc_symref_incdec_vn(f, 1, nullptr);
    function.m_status = 0x01;
    REL_OPT ro{};
    cc_symref_incdec_vn(f, 1, &ro);
    EXPECT_EQ(fo.ref_cnt, 5u);
    oc_symOptOf(&function) = nullptr;
    oc_symOptOf(&variable) = nullptr;
}


TEST_F(OTCCVNTest, WhatMayRunAsACalledFunction) {
    ot_testTables().m_cpumod = CPUMOD_VN3H;
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t length;
    } cases[] = {
        {"MOV.W R1,R2", {0x0D, 0x12}, 2},
        {"MOV.W #imm,R4", {0x79, 0x04, 0x12, 0x34}, 4},
        {"MOV.W @aa:16,R0", {0x6B, 0x00, 0x12, 0x34}, 4},
        {"RTS", {0x54, 0x70}, 0},
        {"JSR @aa:24", {0x5E, 0x00, 0x10, 0x00}, 0},
        {"JMP @aa:24", {0x5A, 0x00, 0x10, 0x00}, 0},
        {"BNE d:8", {0x46, 0x04}, 0},
        {"BEQ d:16", {0x58, 0x70, 0x00, 0x10}, 0},
        {"MOV.W R4,@-R7 (a push)", {0x6D, 0xF4}, 0},
        {"MOV.W @R7,R0", {0x69, 0x70}, 0},
        {"MOV.W R7,R1", {0x0D, 0x71}, 0},
        {"MOV.W E7,R1", {0x0D, 0xF1}, 0},
        {"a word the codec cannot read", {0x09, 0x51}, 0},
        {"an instruction cut by the end", {0x79, 0x04, 0x12}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cc_movable_inst_vn(ot_testPassContext().tables, c.code.data(), uint32_t(c.code.size())), c.length)
            << c.name;
}

TEST_F(OTCCVNTest, ARangeIsCutInStretchesOfMovableCode) {
    ot_testTables().m_cpumod = CPUMOD_VN3H;
    ot_testPassContext().sameCode.sameSize = 8;
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        std::vector<std::pair<uint32_t, uint32_t>> blocks;  // offset, size
    } cases[] = {
        {"exactly the least size: one block", movs(4), {{0, 8}}},
        {"least size + 4: a block at each boundary of the first 5 bytes", code({imm(1, 2), movs(4)}),
         {{0, 12}, {4, 8}}},
        {"a return splits the range", code({movs(4), {0x54, 0x70}, movs(5)}), {{0, 8}, {10, 10}, {12, 8}}},
        {"a push splits it, a short stretch gives none", code({movs(3), {0x6D, 0xF4}, movs(4)}), {{8, 8}}},
        {"code the codec cannot read splits it", code({movs(4), {0x09, 0x51}, movs(4)}), {{0, 8}, {10, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int k = piece(c.code);
        OBObjectSectionSub own(pieces[size_t(k)].pos, 0, uint32_t(c.code.size()));
        CMListNode ownNode{nullptr, nullptr, &own};
        pieces[size_t(k)].record->sub_opt_obobsub_posp = &ownNode;
        cc_make_srchblk_vn(ot_testPassContext(), pieces[size_t(k)].pos, pieces[size_t(k)].record.get(), 0,
                           uint32_t(c.code.size()));
        std::vector<CC_SRCHBLK*> made;
        for (CC_SRCHBLK* b : ot_testPassContext().sameCode.hashtop)
            for (; b; b = b->hashnext) made.push_back(b);
        std::sort(made.begin(), made.end(), [](const CC_SRCHBLK* a, const CC_SRCHBLK* b) { return a->offset < b->offset; });
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const CC_SRCHBLK* b : made) got.emplace_back(b->offset, b->size);
        EXPECT_EQ(got, c.blocks);
        // The blocks of one stretch share their first, in offset order.
        for (size_t i = 1; i < made.size(); ++i)
            if (made[i]->base_top == made[i - 1]->base_top) {
                EXPECT_EQ(made[i - 1]->basenext, made[i]);
            }
        for (CC_SRCHBLK* b : made) std::free(b);
        std::memset(ot_testPassContext().sameCode.hashtop, 0, sizeof ot_testPassContext().sameCode.hashtop);
        pieces[size_t(k)].record->sub_opt_obobsub_posp = nullptr;
    }
}

TEST_F(OTCCVNTest, TheInstructionThatHoldsARelocatedField) {
    ot_testTables().m_cpumod = CPUMOD_VN3H;
    const std::vector<uint8_t> bytes = code({kMov, imm(0, 0), kMov});
    struct Case {
        uint32_t field;
        bool found;
        uint32_t top;
    } cases[] = {{0, true, 0}, {3, true, 2}, {5, true, 2}, {6, true, 6}, {8, false, 0}};
    for (const Case& c : cases) {
        uint32_t top = 99;
        EXPECT_EQ(cc_inst_top_vn(ot_testPassContext().tables, bytes.data(), uint32_t(bytes.size()), c.field, top),
                  c.found)
            << c.field;
        if (c.found) {
            EXPECT_EQ(top, c.top) << c.field;
        }
    }
    // An instruction cut by the end of the code holds nothing.
    const std::vector<uint8_t> cut = {0x0D, 0x12, 0x79, 0x04, 0x12};
    uint32_t top = 0;
    EXPECT_FALSE(cc_inst_top_vn(ot_testPassContext().tables, cut.data(), uint32_t(cut.size()), 4, top));
}

TEST_F(OTCCVNTest, TheCallOfAMasterOnEachModel) {
    struct Case {
        const char* name;
        uint32_t cpu;
        std::vector<uint8_t> code;
        uint32_t field, stack;
    } cases[] = {
        {"VN/3L: JSR @aa:16", 0x01, {0x5E, 0, 0, 0}, 2, 2},
        {"VN/3: JSR @aa:16", 0x02, {0x5E, 0, 0, 0}, 2, 2},
        {"VN/3H: JSR @aa:24", 0x04, {0x5E, 0, 0, 0}, 1, 2},
        {"VNS/6 advanced: JSR @aa:24", 0x108, {0x5E, 0, 0, 0}, 1, 4},
        {"VNQ normal: JSR @aa:24", 0x808, {0x5E, 0, 0, 0}, 1, 2},
        {"VNQ maximum: JSR @aa:32", 0xC08, {0x5D, 0x08, 0, 0, 0, 0}, 2, 4},
    };
    for (const Case& c : cases) {
        const CCCallVN f = cc_call_form_vn(c.cpu);
        EXPECT_EQ(std::vector<uint8_t>(f.code, f.code + f.size), c.code) << c.name;
        EXPECT_EQ(f.field, c.field) << c.name;
        EXPECT_EQ(cc_master_stack_vn(c.cpu), c.stack) << c.name;
    }
}

TEST_F(OTCCVNTest, ANewRelocationBehindAGivenOne) {
    int k = piece(movs(8));
    CMPosition module = &unitNode;
    OBSymbol target;
    CMList symbols;
    CMPosition s = symbols.addTail(&target);
    OBRelocationTerm t[2];
    t[0].m_symbol = s;
    t[0].m_type = 14;
    t[0].m_addend = 6;
    t[1].m_type = 3;
    t[1].m_addend = 2;
    const CMPosition p = pieces[size_t(k)].pos;
    OCRelPos a = oc_make_reltbl(ot_testPassContext(), module, p, 2, t, 1, 1);
    OCRelPos b = oc_make_reltbl(ot_testPassContext(), module, p, 12, t, 1, 1);
    ASSERT_NE(a, OC_NOREL);
    ASSERT_NE(b, OC_NOREL);
    OCRelPos made = cf_makeRelocation(ot_testPassContext(), a, module, p, 8, t, 2);
    ASSERT_NE(made, OC_NOREL);
    EXPECT_EQ(oc_relIndex(ot_testPassContext(), made), oc_relIndex(ot_testPassContext(), a) + 1);
    EXPECT_EQ(oc_relIndex(ot_testPassContext(), b), oc_relIndex(ot_testPassContext(), made) + 1);
    const OBRelocation r = relocations.get(oc_relIndex(ot_testPassContext(), made));
    ASSERT_EQ(r.termCount(), 2u);
    EXPECT_EQ(r.offset(), 8u);
    EXPECT_EQ(r.piece(), p);
    EXPECT_EQ(r.term(0).m_symbol, s);
    EXPECT_EQ(r.term(0).m_addend, 6);
    EXPECT_EQ(r.term(0).m_more, 1);
    EXPECT_EQ(r.term(1).m_type, 3);
    EXPECT_EQ(r.term(1).m_more, 0);
    const REL_OPT* ro = oc_getRelOpt(relocations, made);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->rel_opt_accinf, 0u);
    // Without one to follow it takes its place by offset.
    OCRelPos first = cf_makeRelocation(ot_testPassContext(), OC_NOREL, module, p, 0, t, 1);
    EXPECT_EQ(oc_relIndex(ot_testPassContext(), first), 0u);
    auto bad = runCaptured([&] { cf_makeRelocation(ot_testPassContext(), a, module, nullptr, 0, t, 1); });
    EXPECT_NE(bad.first.find("8876"), std::string::npos) << bad.first;
}


TEST_F(OTCCVNTest, ARelocationEntryNamesItsInstruction) {
    ot_testTables().m_cpumod = CPUMOD_VN3H;
    const uint32_t savedMode = ot_testGlobals().m_cpuMode;
    ot_testGlobals().m_cpuMode = CPUMOD_VN3H;
    // MOV.W R1,R2; MOV.W #sym,R4 (its field at 4); MOV.W R1,R2; MOV.W #sym,R4
    // whose field (at 10) the comparison reads from a block starting at 8.
    int k = piece(code({kMov, imm(0, 0), kMov, imm(0, 0), kMov}));
    OBSymbol target;
    CMList symbols;
    OBRelocationTerm t;
    t.m_symbol = symbols.addTail(&target);
    t.m_type = 14;
    const CMPosition p = pieces[size_t(k)].pos;
    OCRelPos first = oc_make_reltbl(ot_testPassContext(), &unitNode, p, 4, &t, 1, 1);
    OCRelPos second = oc_make_reltbl(ot_testPassContext(), &unitNode, p, 10, &t, 1, 1);
    ASSERT_NE(first, OC_NOREL);
    ASSERT_NE(second, OC_NOREL);
    oc_clearRelocationCaches(ot_testTables());
    struct Case {
        const char* name;
        uint32_t offset, size;
        std::vector<std::pair<OCRelPos, uint32_t>> entries;
    } cases[] = {
        {"the whole code", 0, 14, {{first, 2}, {second, 8}}},
        {"from the second MOV.W R1,R2", 6, 8, {{second, 2}}},
        {"up to the second field", 0, 10, {{first, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CC_SETRLS* table = highspeed_cc_extract_objrl(ot_testPassContext(), p, c.size, c.offset);
        std::vector<std::pair<OCRelPos, uint32_t>> got;
        for (uint32_t e = 0; table && e < table->count; ++e) got.emplace_back(table->entries[e].rel, table->entries[e].offset);
        EXPECT_EQ(got, c.entries);
        cc_free_setrls(table);
    }
    // The instruction starts found are kept in the relocations.
    EXPECT_EQ(relocations.getInstructionTop(oc_relIndex(ot_testPassContext(), first)), 2u);
    EXPECT_EQ(relocations.getInstructionTop(oc_relIndex(ot_testPassContext(), second)), 8u);
    ot_testGlobals().m_cpuMode = savedMode;
}

}  // namespace
