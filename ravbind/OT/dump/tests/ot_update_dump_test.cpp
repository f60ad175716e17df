// The trace dumps of code-change requests and of the units' object pieces,
// the listing rows of other families' offset records, and the profile's and
// the variable-access pass's records, over a small link model: the whole
// text of each where it is short, the lines that carry a decision otherwise,
// and the internal fault of a record without its unit, piece or symbol.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/va_records.h"
#include "OT/update/oc_updat.h"

namespace {
// Builds a small link model of one section, two pieces and two units, hangs change requests,
// offset records or profile data on it, and compares the text of the trace dumps. SetUp points the
// global link tables at this model and TearDown puts the saved tables back; the lookup caches are
// emptied after both switches. runCaptured returns the text and a flag for an internal fault, so
// tests can check a good dump and then spoil one input and look for the fault's number or message.
// Expected addresses are formatted at run time with hex.
const std::string kOpen = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const std::string kClose = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

// Formats an address as the dumps do, with eight digits as a minimum. The records lie at other
// addresses in each run, so expected texts are put together from this instead of being fixed
// strings.
std::string hex(const void* p, bool padded = true) {
    char b[32];
    std::snprintf(b, sizeof b, padded ? "%08lx" : "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return p ? b : (padded ? "00000000" : "0");
}

// Section P at 0x1000 holds pieces p0 [0, 0x20) and p1 [0x20, 0x30); unit
// "one" has code in p0 at 0x8 (0x18 bytes) and in p1, unit "two" in p0 at 0.
class ExUpdateDumpTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // Copied before m_model changes, so TearDown can return every table at once, including
        // those a test replaces itself, such as m_relocations.
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        // A cached lookup could still refer to the model of an earlier test, so the caches are
        // emptied as soon as the tables point to this one.
        oc_clearLookupCaches(ot_testTables());
        ot_testGlobals().m_cpuMode = 0x20;
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString("P"));
        info.m_address = 0x1000;
        info.m_size = 0x30;
        section = std::make_unique<OBSection>(info);
        model.m_sections.m_sections.addTail(section.get());
        for (int k = 0; k < 2; ++k) {
            // Copying info gives the pieces the section's name index, so their rows print 'P' too.
            // Address and size are replaced: the address becomes an offset within the section, and
            // the sizes 0x20 + 0x10 add up to its 0x30.
            OBSectionInfo p = info;
            p.m_address = k ? 0x20 : 0;
            p.m_size = k ? 0x10 : 0x20;
            piecePos[k] = model.m_pieces.create(p);
            piece[k] = OBSectionSubList::at(piecePos[k]);
            // The link is made in both directions: the piece names its section here, and the
            // section lists the piece in the next line.
            piece[k]->m_owner = section.get();
            section->m_pieces.addTail(piece[k]);
        }
        const char* names[2] = {"one", "two"};
        for (int u = 0; u < 2; ++u) {
            filePos[u] = model.m_objectFiles.add(0);
            file[u] = OBObjectFileList::at(filePos[u]);
            file[u]->m_module = model.m_modules.add(new OBModule(names[u]));
        }
        // The order fixes the indexes that tests use: records[0] is unit one in p0, records[1]
        // unit one in p1, records[2] unit two in p0. In p0 unit two fills [0, 8) and unit one [8,
        // 0x20), so the chain of p0 is not sorted by offset.
        unitRecord(0, 0, 0x8, 0x18);
        unitRecord(0, 1, 0, 0x10);
        unitRecord(1, 0, 0, 0x8);
        symF = model.m_symbols.insertBeforeSymbol(nullptr, "_f", 0x12, nullptr, piecePos[0], false);
        symG = model.m_symbols.insertBeforeSymbol(nullptr, "_g", 0x12, nullptr, piecePos[1], false);
    }
    void TearDown() override {
        // The pieces, the section and the model are taken apart before the tables go back, while
        // the records and the section that they point to still exist.
        for (OBSectionSub* p : piece) p->setOptimizeInfo(nullptr);
        section->m_pieces.removeAll();
        model.m_sections.m_sections.removeAll();  // the test's own
        model.clear();
        ot_testTables() = saved;
        // Lookups cached during the test refer to the model just cleared and must not be used with
        // the restored tables.
        oc_clearLookupCaches(ot_testTables());
        ot_testGlobals().m_cpuMode = 0;
        RBTest::TearDown();
    }
    // Registers size bytes at offset in piece k as code of unit u, and appends the record to the
    // piece's chain. The first record becomes the head and later ones go to the tail, so the chain
    // keeps the order of the calls.
    void unitRecord(int u, int k, uint32_t offset, uint32_t size) {
        records.emplace_back();
        SCT_SUB_OPT& r = records.back();
        r.sub_opt_objfil_posp = filePos[u];
        r.sub_opt_obobsub_posp = file[u]->setSectSub(piecePos[k], offset, size);
        r.sub_opt_obsecsub_posp = piecePos[k];
        SCT_SUB_OPT* head = oc_subOptHead(piece[k]);
        if (!head) {
            oc_setSubOptHead(piece[k], &r);
            return;
        }
        while (head->sub_opt_nexttblp) head = head->sub_opt_nexttblp;
        head->sub_opt_nexttblp = &r;
    }

    CMMainFrame frame;
    OCLinkTables saved;
    std::unique_ptr<OBSection> section;
    OBLinkModel model;
    CMPosition piecePos[2] = {};
    OBSectionSub* piece[2] = {};
    CMPosition filePos[2] = {};
    OBObjectFile* file[2] = {};
    // A deque, because the chains hold pointers to its elements: emplace_back leaves existing
    // elements where they are, whereas a growing vector would move them.
    std::deque<SCT_SUB_OPT> records;
    CMPosition symF = nullptr, symG = nullptr;
};

TEST_F(ExUpdateDumpTest, ChangeRequestsWithTheirGaps) {
    GAPINF gaps[2] = {};
    gaps[0].gap_next = &gaps[1];
    gaps[0].gap_owner = &records[0];
    gaps[0].Gap_OBSOffset = 0x10;
    gaps[0].Gap_Size = 2;
    gaps[0].Gap_kind = GAP_CODE;
    gaps[0].Gap_update = GAP_ADD;
    // Owner, kind and update stay zero, which prints as a missing SctSubOpt pointer, GAP_LITR and
    // GAP_DEL.
    gaps[1].Gap_OBSOffset = 0x14;
    gaps[1].Gap_Size = 6;
    CODCH second{};
    second.chg_flg = COD_DEL | COD_SUMI;
    // Offsets in a request count from the start of the piece; the dump also shows them from the
    // start of the unit's code at 0x8, so 0x1c becomes 0x14 and the 0xc of first becomes 0x4.
    second.chg_ob_off = 0x1c;
    second.chg_old_sz = 2;
    second.sym_pos = symG;
    CODCH first{};
    first.chg_flg = COD_CHG | COD_LABEL;
    first.chg_ob_off = 0xc;
    first.chg_old_sz = 4;
    first.chg_new_sz = 2;
    first.sym_pos = symF;
    first.chg_nexttblp = &second;
    first.chg_gaptblp = &gaps[0];
    auto r = runCaptured(
        [&] { ex_CodeChangeRequest_Dump(ot_testPassContext(), "cf_test", filePos[0], piecePos[0], symF, &first); });
    ASSERT_FALSE(r.second) << r.first;
    char other[64];
    // The second request names _g while the dump is called with _f, so it prints the address of
    // its own symbol. The # flag puts no 0x before a zero, which is why an empty New_Size reads
    // 00000000 among prefixed numbers.
    std::snprintf(other, sizeof other, "???? Not Same Symbol Pos???? [%#08lx]",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(symG)));
    // The GAP heading is printed before the end of the chain is noticed: two gaps give a bare
    // GAP[2] at the end, and a request without gaps gives a bare GAP[0].
    EXPECT_EQ(r.first, std::string("START==================================================\n"
                                   "cf_test:Request Information\n"
                                   "Target_MDL : 'one'\n"
                                   "<COD_CHG  ><COD_LABEL>\n"
                                   "\tOBS_TopOffset[0x000008] : OBS_in_Offset[0x000004]\n"
                                   "Change_Offset(SubinOffset)[0x00000c] Old_Size[0x000004] : New_Size[0x000002]\n"
                                   "'_f' <<< Same Symbol Pos !!!>>>\n"
                                   "\tGAP[0]----------------------------------------\n"
                                   "\tGap_update: <GAP_ADD> Gap_kind: <GAP_CODE>\n"
                                   "\tGap_OBSOffset[0x000010] Gap_Size[0x2]\n"
                                   "\tSctSubOpt Pointer : [YES]\n"
                                   "\tGAP[1]----------------------------------------\n"
                                   "\tGap_update: <GAP_DEL> Gap_kind: <GAP_LITR>\n"
                                   "\tGap_OBSOffset[0x000014] Gap_Size[0x6]\n"
                                   "\tSctSubOpt Pointer : [???NO???]\n"
                                   "\tGAP[2]----------------------------------------\n"
                                   "<COD_DEL  ><COD_SUMI >\n"
                                   "\tOBS_TopOffset[0x000008] : OBS_in_Offset[0x000014]\n"
                                   "Change_Offset(SubinOffset)[0x00001c] Old_Size[0x000002] : New_Size[00000000]\n"
                                   "'_f' ") +
                           other +
                           "\n"
                           "\tGAP[0]----------------------------------------\n"
                           "END   ==================================================\n");
    // Off KX the gap records are not shown; without records only the frame.
    ot_testGlobals().m_cpuMode = 0;
    r = runCaptured(
        [&] { ex_CodeChangeRequest_Dump(ot_testPassContext(), "x", filePos[1], piecePos[0], symF, nullptr); });
    EXPECT_EQ(r.first, "START==================================================\nx:Request Information\n"
                       "Target_MDL : 'two'\nEND   ==================================================\n");
    // second has no gaps, yet under mode 0x20 it printed a GAP[0] heading above, so a text without
    // GAP[ shows that the mode suppresses the whole part.
    r = runCaptured(
        [&] { ex_CodeChangeRequest_Dump(ot_testPassContext(), "x", filePos[0], piecePos[0], symF, &second); });
    EXPECT_EQ(r.first.find("GAP["), std::string::npos) << r.first;
    r = runCaptured([&] { ex_CodeChangeRequest_Dump(ot_testPassContext(), "x", nullptr, piecePos[0], symF, &first); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8870)"), std::string::npos) << r.first;
}

TEST_F(ExUpdateDumpTest, UpdateListMarksTheUnitAndPiece) {
    // Unit and piece are marked separately: unit one gets [Update] in its heading, but of its two
    // rows only that of p1 does. Unit two is listed as well, with dashes.
    auto r = runCaptured([&] { ex_UpdateList_Dump(ot_testPassContext(), filePos[0], piecePos[1]); });
    ASSERT_FALSE(r.second) << r.first;
    EXPECT_EQ(r.first, "=========='one'[Update]==========\n"
                       "'P' [      ] OBS_Off:[0x000008] Size[0x000018] Sub_Off[00000000] Sub_Size[0x000020]\n"
                       "'P' [Update] OBS_Off:[00000000] Size[0x000010] Sub_Off[0x000020] Sub_Size[0x000010]\n"
                       "=========='two'[------]==========\n"
                       "'P' [      ] OBS_Off:[00000000] Size[0x000008] Sub_Off[00000000] Sub_Size[0x000020]\n");
    r = runCaptured([&] { ex_UpdateList_Dump(ot_testPassContext(), filePos[0], nullptr); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8874)"), std::string::npos) << r.first;
}
TEST_F(ExUpdateDumpTest, ProfileCallPair) {
    // Supplies an address to print and nothing more: the dump shows one pair and does not follow
    // the chain.
    CALLCNTINF next{};
    CALLCNTINF pair{&next, symF, symG, 1234};
    auto r = runCaptured([&] { ex_CALLCNTINF_Dump(&pair); });
    ASSERT_FALSE(r.second) << r.first;
    EXPECT_EQ(r.first, kOpen + "ex_CALLCNTINF_Dump  table addr = 0x" + hex(&pair) + "\ncallcnt_own_posp(sym) = 0x" +
                           hex(symF) + " callcnt_child_posp(sym) = 0x" + hex(symG) +
                           "\nOwn('_f') Child('_g')\ncallcnt_call_cnt =       1234  callcnt_nextp = 0x" + hex(&next) +
                           "\n" + kClose);
    // Both symbols are needed for the Own and Child names, so a null child position ends in fault
    // 8878.
    pair.callcnt_child_posp = nullptr;
    r = runCaptured([&] { ex_CALLCNTINF_Dump(&pair); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8878)"), std::string::npos) << r.first;
}

// The listing of a piece's offset records on a link of another family: one
// row per live record with its branch, its flag and its relocation.
TEST_F(ExUpdateDumpTest, OffsetRecordRowsOfOtherFamilies) {
    ot_testGlobals().m_cpuMode = 0;
    OBRelocationList relocations;
    // The list is a local, so the table must stop pointing to it before the body returns. An
    // ASSERT that leaves early is covered by TearDown, which restores the saved tables.
    ot_testTables().m_relocations = &relocations;
    OBRelocationTerm one;
    one.m_symbol = symG;
    one.m_addend = 8;
    OBRelocationTerm two[2];
    two[0].m_symbol = symF;
    two[1].m_symbol = symG;
    ASSERT_EQ(relocations.add(piecePos[0], &one, 1), 0u);
    ASSERT_EQ(relocations.add(piecePos[0], two, 2), 0u);
    // Because places start at 1, a reltblp_posp of 0 can stand for a record without a relocation.
    // A group of one term prints its symbol and addend, the group of two a fixed text.
    const uint32_t single = 1, multi = 2;  // places in the list: index + 1
    // A row names one flag even if several bits are set: 0x24 contains the 0x04 that alone prints
    // INST-Deleted, but reads Indirect-Access. Bit 0x01 drops the row, while 0x02 keeps it with an
    // empty kind.
    struct Case {
        uint8_t inf;
        uint32_t kind;
        uint32_t relocation;
        const char* row;
    } cases[] = {
        {0xC0, 0x60, 0, "  00000000 | JMP   Kind:Double-Label  (No-Relocation)\n"},
        {0x24, 0x20, single, "  00000002 | JSR   Kind:Indirect-Access  (Symbol:_g  Addend:8)\n"},
        {0x00, 0x0C10, multi, "  00000004 | BRA/BS   Kind:  (Multi-StackRelocation)\n"},
        {0x08, 0x0013, 0, "  00000006 | BSR   Kind:OFF_UP_ON?  (No-Relocation)\n"},
        {0x01, 0x0000, 0, ""},  // deleted
        {0x04, 0x000F, 0, "  0000000a | BLE   Kind:INST-Deleted  (No-Relocation)\n"},
        {0x02, 0x0005, 0, "  0000000c | BCS(BLO)   Kind:  (No-Relocation)\n"},
    };
    std::deque<OFFINF_VN> rows;
    std::string want;
    for (const Case& c : cases) {
        rows.emplace_back();
        OFFINF_VN& r = rows.back();
        r.secsub_posp = piecePos[0];
        // Row k lies at 2 * k. The deleted record still takes offset 8, so the printed rows jump
        // from 6 to 0xa.
        r.secoffset = static_cast<uint32_t>(2 * (rows.size() - 1));
        r.off_inf = c.inf;
        r.off_bra_kind = c.kind;
        r.reltblp_posp = c.relocation;
        if (rows.size() > 1) rows[rows.size() - 2].nexttblp = &r;
        want += c.row;
    }
    // The head field is typed for KX records. The cast works because under mode 0 the dump reads
    // this chain as OFFINF_VN, so the mode has to be set before the call.
    records[0].sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&rows.front());
    auto r = runCaptured([&] { ex_dump_inOBS(ot_testPassContext(), piece[0], 0, 1); });
    ASSERT_FALSE(r.second) << r.first;
    // The blank lines on both sides are part of the match, so an extra row at either end of the
    // listing would fail it.
    EXPECT_NE(r.first.find(" \n" + want + " \n \n"), std::string::npos) << r.first;
    // The long form adds each record's address.
    r = runCaptured([&] { ex_dump_Offinf_Gen(ot_testPassContext(), &rows[1], 2); });
    EXPECT_EQ(r.first, "  00000002 (0x" + hex(&rows[1]) + ") | JSR   Kind:Indirect-Access  (Symbol:_g  Addend:8)\n");
    EXPECT_EQ(runCaptured([&] { ex_dump_Offinf_Gen(ot_testPassContext(), &rows[1], 0); }).first, "");
    // A record of another piece breaks the chain.
    rows[3].secsub_posp = piecePos[1];
    // Level 0 prints no rows but still walks the chain and compares each record's piece with the
    // one being dumped, until rows[3] ends the run.
    r = runCaptured([&] { ex_dump_inOBS(ot_testPassContext(), piece[0], 0, 0); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("Illegal OFFINF Sub"), std::string::npos) << r.first;
    // records outlives rows, so the head is cleared before the local chain goes away.
    records[0].sub_opt_offinftopp = nullptr;
    ot_testTables().m_relocations = saved.m_relocations;
}

// A candidate of the variable-access pass: one line per set class and access
// bit (bit 3 has one blank less), the reserved byte only when it is not 0;
// and a free area with its placed candidates.
TEST_F(ExUpdateDumpTest, VariableAccessRecords) {
    REFCNT next{};
    // The three flags give 0x2a, bits 5, 3 and 1, and so three lines. ref_dummy is 0 and leaves no
    // line; next appears as an address and is not dumped itself.
    REFCNT r{symF, 12, 3, REF_DSECT | REF_INDEXT | REF_ABS8, 1, 0, 0, 0xFFFF00, &next};
    std::string out = runCaptured([&] { ex_REFCNT_Dump(&r); }).first;
    EXPECT_EQ(out, kOpen + "ex_REFCNT_Dump(REFCNT *pRefCnt)\n"
                           "POSITION ref_symtbl_posp(POSITION to OBSymbol table) = 0x" +
                       hex(symF) +
                       "\nULONG ref_symcnt(Opt. can be Reference Count) =         12\n"
                       "ULONG ref_symprocnt(Opt. can be Reference Count.(Profile) =          3\n"
                       "UBYTE ref_sctinf(Section Information(Add-information)) = 0x2a\n"
                       "  bit5-ON: REF_DSECT\n bit3-ON: REF_INDEXT\n  bit1-ON: REF_ABS8\n"
                       "UBYTE ref_st_flag(Start Flag) = 0x01\n"
                       "UBYTE ref_type(Dynamic/Static Access Flag) = 0x00\n"
                       "ULONG ref_stadr(Start Address) = 0x00ffff00\n"
                       "struct REFCNT *ref_nexttblp(Pointer to next REFCNT table = 0x" +
                       hex(&next) + "\n" + kClose);
    // A signed byte of -1 must print as 0xff, not as a sign-extended number.
    r.ref_dummy = -1;
    r.ref_sctinf = 0;
    out = runCaptured([&] { ex_REFCNT_Dump(&r); }).first;
    // With no flag set the start-flag line follows the value directly, which shows that no class
    // or access line came between.
    EXPECT_NE(out.find("= 0x00\nUBYTE ref_st_flag"), std::string::npos) << out;
    EXPECT_NE(out.find("*** warning *** BYTE  ref_dummy(Reserved) = 0xff\n"), std::string::npos) << out;
    // The end address is inclusive: 0xFFFF - 0xFF00 + 1 = 0x100 bytes. The candidate r shows up in
    // the dump as an address, without its own fields.
    ASSINF2 area{0xFF00, 0xFFFF, 0x100, piecePos[0], &r, nullptr};
    EXPECT_EQ(runCaptured([&] { ex_ASSINF2_Dump(&area); }).first,
              kOpen + "ex_ASSINF2_Dump  table addr = 0x" + hex(&area) +
                  "\nass2_stadr(0x0000ff00)...ass2_endadr(0x0000ffff)\nass2_size(0x00000100)...ass2_mksct_sub_posp(0x" +
                  hex(piecePos[0]) + ")\nass2_reftblp(0x" + hex(&r) + ")...ass2_nxasstp(0x00000000)\n" + kClose);
}

}  // namespace
