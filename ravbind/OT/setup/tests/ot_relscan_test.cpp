// The relocation scan before the passes walks the list once per phase and
// asks, per relocation, for the object piece its offset lies in, that
// piece's unit and its record.  These cases hold the scan's answers against
// the plain questions asked afresh of every relocation: which relocations
// it scans (each gets its REL_OPT, naming it), over a list that goes back
// and forth between pieces, units and section subs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTRelocationScanTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &list;
    }
    void TearDown() override {
        for (uint32_t i = 0; i < list.getCount(); ++i) {
            std::free(list.getOptimizeInfo(i));
            list.setOptimizeInfo(i, nullptr);
        }
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    OBLinkModel model;
    OBRelocationList list;
    OCLinkTables saved;
};

// Two section subs: the first holds the pieces of three units, [0, 0x20) of
// an optimized unit, [0x20, 0x40) of another whose record is forbidden, and
// [0x40, 0x60) of a unit without optimizer information, nothing past 0x60;
// the second one piece of that last unit.  Each relocation is scanned when
// its piece's unit is optimized and its record not forbidden (phase 0).
TEST_F(OTRelocationScanTest, ScansTheRelocationsAFreshLookAtEachPieceFinds) {
    OBSectionInfo info;
    info.m_size = 0x80;
    const CMPosition a = model.m_pieces.create(info);
    const CMPosition b = model.m_pieces.create(info);
    CMPosition files[3];
    MDL_OPT units[3] = {};
    for (int u = 0; u < 3; ++u) {
        files[u] = model.m_objectFiles.add(uint32_t(u));
        if (u < 2) {
            units[u].mdl_inf = MDL_IOPINC;
            oc_setMdlOpt(OBObjectFileList::at(files[u]), &units[u]);
        }
    }
    const CMPosition pieces[4] = {OBObjectFileList::at(files[0])->setSectSub(a, 0x00, 0x20),
                                  OBObjectFileList::at(files[1])->setSectSub(a, 0x20, 0x20),
                                  OBObjectFileList::at(files[2])->setSectSub(a, 0x40, 0x20),
                                  OBObjectFileList::at(files[2])->setSectSub(b, 0x00, 0x20)};
    SCT_SUB_OPT records[4] = {};
    for (int p = 0; p < 4; ++p) records[p].sub_opt_obobsub_posp = pieces[p];
    records[0].sub_opt_nexttblp = &records[1];
    records[1].sub_opt_nexttblp = &records[2];
    records[1].sub_opt_inf = SUBINF_FORBID;
    oc_setSubOptHead(OBSectionSubList::at(a), &records[0]);
    oc_setSubOptHead(OBSectionSubList::at(b), &records[3]);
    // Runs within a piece, a step to the next piece at its first byte and
    // back, the last byte of a piece, a unit without information between
    // two of one piece, an offset in no piece, the other section sub at an
    // offset the first piece holds.
    struct Relocation {
        CMPosition sectionSub;
        uint32_t offset;
    };
    const std::vector<Relocation> relocations = {
        {a, 0x04}, {a, 0x08}, {a, 0x20}, {a, 0x1F}, {a, 0x24}, {a, 0x3F}, {a, 0x40}, {a, 0x0C}, {a, 0x44},
        {a, 0x10}, {a, 0x70}, {a, 0x14}, {b, 0x04}, {a, 0x18}, {b, 0x08}, {a, 0x00}, {a, 0x60}, {a, 0x1C},
    };
    for (const Relocation& r : relocations) {
        OBRelocationTerm t;
        t.m_offset = r.offset;
        ASSERT_EQ(list.add(r.sectionSub, &t, 1), 0u);
    }
    // The questions asked afresh of each relocation.
    std::vector<bool> scanned;
    for (const Relocation& r : relocations) {
        const OBObjectFile* unit = nullptr;
        const SCT_SUB_OPT* record = nullptr;
        for (int p = 0; p < 4; ++p) {
            const auto* piece = static_cast<const OBObjectSectionSub*>(pieces[p]->m_data);
            if (piece->m_piece != r.sectionSub || r.offset < piece->m_offset ||
                r.offset - piece->m_offset >= piece->m_size)
                continue;
            unit = OBObjectFileList::at(p < 2 ? files[p] : files[2]);
            record = in_Find_SCT_SUB_OPT(pieces[p]);
        }
        const MDL_OPT* m = unit ? oc_getMdlOpt(unit) : nullptr;
        scanned.push_back(m && (m->mdl_inf & MDL_IOPINC) && record && !(record->sub_opt_inf & SUBINF_FORBID));
    }
    ASSERT_EQ(std::count(scanned.begin(), scanned.end(), true), 9);
    in_Relocation_L_S(ot_testPassContext(), 0);
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const auto* opt = static_cast<const REL_OPT*>(list.getOptimizeInfo(i));
        EXPECT_EQ(opt != nullptr, scanned[i]) << "relocation " << i << " at " << relocations[i].offset;
        if (opt) {
            EXPECT_EQ(opt->rel_srchtbl_posp, list.slotAt(i) + 1) << "relocation " << i;
        }
    }
    oc_setSubOptHead(OBSectionSubList::at(a), nullptr);
    oc_setSubOptHead(OBSectionSubList::at(b), nullptr);
    for (int u = 0; u < 2; ++u) oc_setMdlOpt(OBObjectFileList::at(files[u]), nullptr);
}
// Phase 0 forbids the piece of a relocation whose term has an addend and
// neither a label nor a section symbol, when the term's type is a place's;
// which types are depends on the processor.  For each processor family and
// every term type, one such relocation in a piece of its own: the piece is
// forbidden exactly when in_isPlaceRelocation takes the type.
TEST_F(OTRelocationScanTest, AnAddendWithoutALabelForbidsItsPieceForEveryPlaceTypeOfTheProcessor) {
    const INOptGlobals savedGlobals = ot_testGlobals();
    struct Processor {
        const char* name;
        uint32_t cpuMode;
    } processors[] = {{"KX", 0x20}, {"KX, the other mode bit", 0x40}, {"WZ", 0x8000},
                      {"PQ", 0x1000}, {"VN", 0x0}};
    constexpr uint32_t kTypes = 256;
    OBSectionInfo info;
    info.m_size = 4 * kTypes;
    const CMPosition a = model.m_pieces.create(info);
    const CMPosition file = model.m_objectFiles.add(0u);
    MDL_OPT unit = {};
    unit.mdl_inf = MDL_IOPINC;
    oc_setMdlOpt(OBObjectFileList::at(file), &unit);
    std::vector<SCT_SUB_OPT> records(kTypes);
    for (uint32_t t = 0; t < kTypes; ++t) {
        records[t].sub_opt_obobsub_posp = OBObjectFileList::at(file)->setSectSub(a, 4 * t, 4);
        if (t + 1 < kTypes) records[t].sub_opt_nexttblp = &records[t + 1];
    }
    oc_setSubOptHead(OBSectionSubList::at(a), &records[0]);
    for (const Processor& p : processors) {
        SCOPED_TRACE(p.name);
        ot_testGlobals().m_cpuMode = p.cpuMode;
        for (uint32_t i = 0; i < list.getCount(); ++i) {
            std::free(list.getOptimizeInfo(i));
            list.setOptimizeInfo(i, nullptr);
        }
        list.deleteAll();
        for (uint32_t t = 0; t < kTypes; ++t) {
            // Already reported, so that the scan only forbids.
            records[t].sub_opt_inf = 0;
            records[t].sub_opt_inf2 = 0x40;
            OBRelocationTerm term;
            term.m_type = static_cast<uint8_t>(t);
            term.m_offset = 4 * t;
            term.m_addend = 4;
            ASSERT_EQ(list.add(a, &term, 1), 0u);
        }
        in_Relocation_L_S(ot_testPassContext(), 0);
        uint32_t forbidden = 0;
        for (uint32_t t = 0; t < kTypes; ++t) {
            OBRelocationTerm term;
            term.m_type = static_cast<uint8_t>(t);
            const bool place = in_isPlaceRelocation(ot_testPassContext(), term) != 0;
            EXPECT_EQ((records[t].sub_opt_inf & SUBINF_FORBID) != 0, place) << "type " << t;
            forbidden += place;
        }
        // Each family has place types and others.
        EXPECT_GT(forbidden, 3u);
        EXPECT_LT(forbidden, kTypes - 3);
    }
    oc_setSubOptHead(OBSectionSubList::at(a), nullptr);
    oc_setMdlOpt(OBObjectFileList::at(file), nullptr);
    ot_testGlobals() = savedGlobals;
}

// Phase 1 hangs a shared constant on the record of the relocation's own
// unit's piece of the section its section symbol names.  Two units hold a
// piece each of sections P and D; the relocations lie in D and name P, D and
// C (which no unit holds): runs of one unit and one name, a change of name
// and back, the other unit with the same name, a name no unit holds between
// two of the same, the first and the last relocation.  Each constant is held
// against the piece a fresh search of its unit by name finds.
TEST_F(OTRelocationScanTest, SharedConstantsTakeThePieceAFreshSearchOfTheirUnitFinds) {
    const char* const names[3] = {"P", "D", "C"};
    OBSectionInfo info;
    info.m_size = 0x40;
    std::vector<std::unique_ptr<OBSection>> sections;
    CMPosition subs[3];
    for (int k = 0; k < 3; ++k) {
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(names[k]));
        sections.push_back(std::make_unique<OBSection>(info));
    }
    for (int k = 0; k < 3; ++k) {
        subs[k] = model.m_pieces.create(sections[k]->headInfo());
        OBSectionSubList::at(subs[k])->m_owner = sections[k].get();
    }
    CMPosition files[2];
    MDL_OPT units[2] = {};
    CMPosition pieces[2][2];  // [unit][P, D]
    SCT_SUB_OPT records[2][2] = {};
    for (int u = 0; u < 2; ++u) {
        files[u] = model.m_objectFiles.add(uint32_t(u));
        units[u].mdl_inf = MDL_IOPINC;
        oc_setMdlOpt(OBObjectFileList::at(files[u]), &units[u]);
        for (int k = 0; k < 2; ++k) {
            pieces[u][k] = OBObjectFileList::at(files[u])->setSectSub(subs[k], 0x20 * u, 0x20);
            records[u][k].sub_opt_obobsub_posp = pieces[u][k];
        }
    }
    for (int k = 0; k < 2; ++k) {
        records[0][k].sub_opt_nexttblp = &records[1][k];
        oc_setSubOptHead(OBSectionSubList::at(subs[k]), &records[0][k]);
    }
    OBSymbol symbols[3];
    for (int k = 0; k < 3; ++k) {
        symbols[k].m_info = STT_SECTION;
        symbols[k].m_sectionIndex = 1;
        symbols[k].m_piece = subs[k];
        model.m_symbols.symbols().addTail(&symbols[k]);
    }
    struct Relocation {
        int unit;
        int name;  // 0 P, 1 D, 2 C
    };
    const std::vector<Relocation> relocations = {
        {0, 0}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {1, 1}, {1, 2}, {1, 1}, {0, 1}, {0, 0},
    };
    CMPosition symbolAt[3] = {};
    for (CMPosition q = model.m_symbols.getList().getHeadPosition(); q; q = q->m_next)
        for (int k = 0; k < 3; ++k)
            if (SYM_AT(q) == &symbols[k]) symbolAt[k] = q;
    for (size_t i = 0; i < relocations.size(); ++i) {
        OBRelocationTerm t;
        t.m_offset = 0x20 * relocations[i].unit + static_cast<uint32_t>(i);
        t.m_type = 1;
        t.m_symbol = symbolAt[relocations[i].name];
        t.m_addend = 4;
        ASSERT_EQ(list.add(subs[1], &t, 1), 0u);
    }
    in_Relocation_L_S(ot_testPassContext(), 0);
    in_Relocation_L_S(ot_testPassContext(), 1);
    for (size_t i = 0; i < relocations.size(); ++i) {
        SCOPED_TRACE(i);
        const Relocation& r = relocations[i];
        const auto* opt = static_cast<const REL_OPT*>(list.getOptimizeInfo(static_cast<uint32_t>(i)));
        ASSERT_NE(opt, nullptr);
        const auto* c = static_cast<const SCONST*>(opt->rel_opt_sconstptr);
        const CMPosition found =
            in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(files[r.unit]), names[r.name]);
        if (!found) {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->sc_obsecsub_posp, found);
        EXPECT_EQ(c->sc_secsub_posp, subs[r.name]);
        bool held = false;
        for (auto* h = static_cast<const SCONST*>(in_Find_SCT_SUB_OPT(found)->sub_opt_sconstptr); h; h = h->sc_next)
            held = held || h == c;
        EXPECT_TRUE(held) << "on the record of the piece found";
    }
    for (int k = 0; k < 2; ++k) in_Delete_Shared_Consts(ot_testPassContext(), files[0], pieces[0][k]);
    model.m_symbols.symbols().removeAll();
    for (int k = 0; k < 2; ++k) oc_setSubOptHead(OBSectionSubList::at(subs[k]), nullptr);
    for (int u = 0; u < 2; ++u) oc_setMdlOpt(OBObjectFileList::at(files[u]), nullptr);
}
}  // namespace
