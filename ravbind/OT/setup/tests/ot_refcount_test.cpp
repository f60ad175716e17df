// The symbol reference counts walk the relocation list once and ask, per
// relocation, for the object piece its offset lies in, that piece's unit and
// record, whether a literal of the record stands at the offset and, for a
// call of a function with recursive calls listed, the instruction's top.
// These cases hold the counts against the plain questions asked afresh of
// every relocation (the literal asked of the record's chain), over a list
// that goes back and forth between pieces, units and section subs, up and
// down in offset and with offsets repeated.
#include <cstdint>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records_function.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTReferenceCountTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        savedMode = ot_testGlobals().m_cpuMode;
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &list;
        ot_testGlobals().m_cpuMode = 0x20;
    }
    void TearDown() override {
        ot_testTables() = saved;
        ot_testGlobals().m_cpuMode = savedMode;
        RBTest::TearDown();
    }
    OBLinkModel model;
    OBRelocationList list;
    OCLinkTables saved;
    uint32_t savedMode = 0;
};

// Two section subs.  The first holds [0, 0x40) of an optimized unit, whose
// program record has literals at 0x08, 0x0C, 0x10, 0x30 and 0x3E (its chain
// out of order), [0x40, 0x60) of a unit without optimizer information, and
// [0x60, 0x80) of the optimized unit, whose record is not a program's (a
// literal at 0x68 all the same); nothing lies past 0x80.  The second holds
// two pieces of the optimized unit: at 0x10 one whose record has literals at
// 0x00 and 0x04 (0x10 and 0x14 of the section sub), at 0x00 one whose record
// is not a program's (a literal at 0x08).  Each relocation names a symbol of its own; a literal word of
// a program piece counts no reference, a relocation of the unit without
// information marks its symbol as referred to from assembler code, and so
// does one in no piece.  Three name a function whose information lists a
// recursive call at 0x20 of it (the function starts at 0x100): its top there
// counts none, another top or none counts one.
TEST_F(OTReferenceCountTest, CountsWhatTheQuestionsAskedAfreshOfEachRelocationGive) {
    OBSectionInfo info;
    info.m_size = 0x100;
    const CMPosition a = model.m_pieces.create(info);
    const CMPosition b = model.m_pieces.create(info);
    const CMPosition optimized = model.m_objectFiles.add(0), plain = model.m_objectFiles.add(1);
    OBObjectFileList::at(optimized)->m_optimizeKind = OB_GOPTIMIZE;
    const CMPosition pieces[5] = {OBObjectFileList::at(optimized)->setSectSub(a, 0x00, 0x40),
                                  OBObjectFileList::at(plain)->setSectSub(a, 0x40, 0x20),
                                  OBObjectFileList::at(optimized)->setSectSub(a, 0x60, 0x20),
                                  OBObjectFileList::at(optimized)->setSectSub(b, 0x10, 0x10),
                                  OBObjectFileList::at(optimized)->setSectSub(b, 0x00, 0x10)};
    SCT_SUB_OPT records[5] = {};
    for (int p = 0; p < 5; ++p) records[p].sub_opt_obobsub_posp = pieces[p];
    records[0].sub_opt_sctinf = records[3].sub_opt_sctinf = SCTINF_PROGRAM;
    records[0].sub_opt_nexttblp = &records[1];
    records[1].sub_opt_nexttblp = &records[2];
    records[3].sub_opt_nexttblp = &records[4];
    oc_setSubOptHead(OBSectionSubList::at(a), &records[0]);
    oc_setSubOptHead(OBSectionSubList::at(b), &records[3]);
    // The chains: a literal at each offset named, a load and a label between.
    struct Chained {
        int record;
        uint32_t offset;
        uint16_t kind;
    };
    const Chained chained[] = {{0, 0x04, INST_MOV},  {0, 0x08, INST_LITR}, {0, 0x30, INST_LITR},
                               {0, 0x0C, INST_LITR}, {0, 0x10, INST_LITR | INST_LABEL},
                               {0, 0x20, INST_LABEL}, {0, 0x3E, INST_LITR}, {2, 0x08, INST_LITR},
                               {3, 0x00, INST_LITR}, {3, 0x02, INST_MOV},  {3, 0x04, INST_LITR},
                               {4, 0x08, INST_LITR}};
    std::vector<OFFINF_KX> offsets(std::size(chained));
    OFFINF_KX* tails[5] = {};
    for (size_t k = 0; k < std::size(chained); ++k) {
        OFFINF_KX& o = offsets[k];
        o.secoffset = chained[k].offset;
        o.off_inst_kind = chained[k].kind;
        SCT_SUB_OPT& r = records[chained[k].record];
        if (tails[chained[k].record])
            tails[chained[k].record]->next = &o;
        else
            r.sub_opt_offinftopp = &o;
        tails[chained[k].record] = &o;
    }
    // A run in rising offset over literals and code, an offset repeated, a
    // step down, the first and the last byte of a piece, a step to the next
    // piece's first byte and back, the other section sub at an offset the
    // first piece holds, the unit without information between two of one
    // piece, an offset in no piece, the recursive function's calls, and the
    // last three steps from the end of one piece to the next, a literal's
    // offset in a program piece and then in one that is none.
    struct Relocation {
        CMPosition sectionSub;
        uint32_t offset;
        uint32_t top;  // the instruction's top, or none
        bool callsRecursive;
    };
    constexpr uint32_t none = OBRelocationList::NO_INSTRUCTION_TOP;
    const std::vector<Relocation> relocations = {
        {a, 0x00, none, false}, {a, 0x08, none, false}, {a, 0x0C, none, false}, {a, 0x0C, none, false},
        {a, 0x0E, none, false}, {a, 0x10, none, false}, {a, 0x08, none, false}, {a, 0x30, none, false},
        {a, 0x3E, none, false}, {a, 0x40, none, false}, {a, 0x3F, none, false}, {b, 0x10, none, false},
        {a, 0x30, none, false}, {b, 0x14, none, false}, {b, 0x12, none, false}, {a, 0x64, none, false},
        {a, 0x10, none, false}, {a, 0x90, none, false}, {a, 0x22, 0x120, true}, {a, 0x24, 0x118, true},
        {a, 0x26, none, true},  {a, 0x30, 0x120, true}, {a, 0x7F, none, false}, {a, 0x00, none, false},
        {a, 0x5F, none, false}, {a, 0x60, none, false}, {a, 0x68, none, false}, {a, 0x08, none, false},
        {b, 0x08, none, false},
    };
    std::vector<OBSymbol> symbols(relocations.size() + 1);
    for (OBSymbol& s : symbols) s.m_links.m_data = &s;
    std::vector<SYM_OPT> opts(symbols.size());
    for (size_t k = 0; k < symbols.size(); ++k) oc_symOptOf(&symbols[k]) = &opts[k];
    // The function every recursive call names, at 0x100.
    OBSymbol& function = symbols.back();
    function.m_value = 0x100;
    RECURINF recursion{nullptr, 0x20};
    PFUNC_OPT calls = {};
    calls.recurinftopp = &recursion;
    opts.back().sym_opt_attr = SYM_FUNCTION;
    opts.back().persymp = &calls;
    for (size_t k = 0; k < relocations.size(); ++k) {
        OBRelocationTerm t;
        t.m_offset = relocations[k].offset;
        t.m_symbol = relocations[k].callsRecursive ? &function.m_links : &symbols[k].m_links;
        ASSERT_EQ(list.add(relocations[k].sectionSub, &t, 1), 0u);
        if (relocations[k].top != none) list.setInstructionTop(uint32_t(k), relocations[k].top);
    }
    // The questions asked afresh of each relocation.
    std::vector<int> wantCount(symbols.size(), 0);
    std::vector<bool> wantAssembler(symbols.size(), false);
    for (size_t k = 0; k < relocations.size(); ++k) {
        const Relocation& r = relocations[k];
        const OBObjectFile* unit = nullptr;
        const SCT_SUB_OPT* record = nullptr;
        for (int p = 0; p < 5; ++p) {
            const auto* piece = static_cast<const OBObjectSectionSub*>(pieces[p]->m_data);
            if (piece->m_piece != r.sectionSub || r.offset < piece->m_offset ||
                r.offset - piece->m_offset >= piece->m_size)
                continue;
            unit = OBObjectFileList::at(p == 1 ? plain : optimized);
            record = in_Find_SCT_SUB_OPT(pieces[p]);
        }
        const bool literal = unit && unit->m_optimizeKind != OB_NO_GOPTIMIZE && record &&
                             (record->sub_opt_sctinf & SCTINF_PROGRAM) && in_Literal_At_Offset_KX(record, r.offset);
        const bool recursive = r.callsRecursive && r.top != none && r.top - function.m_value == recursion.value;
        const size_t named = r.callsRecursive ? symbols.size() - 1 : k;
        if (!literal && !recursive) ++wantCount[named];
        if (!unit || unit->m_optimizeKind == OB_NO_GOPTIMIZE) wantAssembler[named] = true;
    }
    ASSERT_EQ(wantCount.back(), 2);
    in_Setup_Sym_Reference_Counts(ot_testPassContext());
    int counted = 0, fromAssembler = 0;
    for (size_t k = 0; k < symbols.size(); ++k) {
        EXPECT_EQ(opts[k].ref_cnt, uint32_t(wantCount[k])) << "symbol " << k;
        EXPECT_EQ((opts[k].sym_opt_attr & SYM_FATH_ASM) != 0, wantAssembler[k]) << "symbol " << k;
        counted += wantCount[k];
        fromAssembler += wantAssembler[k];
    }
    // The table holds both answers of each question.
    EXPECT_EQ(counted, 15);
    EXPECT_EQ(fromAssembler, 3);
    for (OBSymbol& s : symbols) oc_symOptOf(&s) = nullptr;
    oc_setSubOptHead(OBSectionSubList::at(a), nullptr);
    oc_setSubOptHead(OBSectionSubList::at(b), nullptr);
}
}  // namespace
