// The owners of VN local labels: a label inside a function belongs to it; a
// label at a function's first byte belongs to the function of the first
// branch to it, or to that function when nothing branches there.  Which
// symbols count as tracked labels is a table of cases.
#include <gtest/gtest.h>

#include <memory>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records_vn.h"
#include "OT/register/rg_svrcc_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_locallabel_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {

// Code section P, one piece of size 0x60; the unit's object piece covers
// [0x10, 0x40).  Functions F [0x10, 0x20) and G [0x20, 0x30); labels L1 at
// 0x12, L2 and L3 at 0x20; F branches to L2 from 0x14.
class OTLocalLabelTest : public RBTest {
protected:
    enum { F, G, L1, L2, L3, COUNT };
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        saved = ot_testTables();
        savedCpu = ot_testGlobals().m_cpuMode;
        ot_testGlobals().m_cpuMode = 0x2;
        ot_testTables().m_model = &model;
        OBSectionInfo info;
        info.m_size = 0x60;
        info.m_attribute = 0x6;
        subPos = model.m_pieces.create(info);
        sub = OBSectionSubList::at(subPos);
        file = std::make_unique<OBObjectFile>(0);
        filePos = model.m_objectFiles.m_files.addTail(file.get());
        record.sub_opt_objfil_posp = filePos;
        record.sub_opt_obobsub_posp = file->setSectSub(subPos, 0x10, 0x30);
        record.sub_opt_obsecsub_posp = subPos;
        sub->setOptimizeInfo(&record);
        modulePos = modules.addTail(&module);
        file->m_module = modulePos;
        sub->m_module = modulePos;
        const struct {
            uint8_t info;
            uint32_t value, size;
        } rows[COUNT] = {{0x12, 0x10, 0x10}, {0x12, 0x20, 0x10}, {0x00, 0x12, 0}, {0x00, 0x20, 0}, {0x00, 0x20, 0}};
        for (int k = 0; k < COUNT; ++k) {
            OBSymbol& s = sym[k];
            s.m_info = rows[k].info;
            s.m_sectionIndex = 1;
            s.m_value = rows[k].value;
            s.m_size = rows[k].size;
            s.m_piece = subPos;
            s.m_module = modulePos;
            pos[k] = chain().addTail(&s);
            opt[k].objfil_posp = filePos;
            if (rows[k].size) opt[k].sym_opt_attr = SYM_FUNCTION;
            oc_symOptOf(&s) = &opt[k];
        }
        module.m_firstSymbol = pos[0];
        module.m_symbolCount = COUNT;
        branch.secoffset = 0x04;
        branch.symtbl_posp = pos[L2];
        record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&branch);
    }
    void TearDown() override {
        for (OBSymbol& s : sym) oc_symOptOf(&s) = nullptr;
        chain().removeAll();
        record.sub_opt_offinftopp = nullptr;
        sub->setOptimizeInfo(nullptr);
        sub->m_module = nullptr;
        file->m_module = nullptr;
        model.m_objectFiles.m_files.removeAt(filePos);
        ot_testTables() = saved;
        ot_testGlobals().m_cpuMode = savedCpu;
        oc_clearLookupCaches(ot_testTables());
        RBTest::TearDown();
    }
    // The link's symbol list, filled by hand.
    OBSymbolChain& chain() { return const_cast<OBSymbolChain&>(model.m_symbols.getList()); }

public:
    OCLinkTables saved;
    uint32_t savedCpu = 0;
    OBLinkModel model;
    CMPosition subPos = nullptr, filePos = nullptr, modulePos = nullptr;
    OBSectionSub* sub = nullptr;
    std::unique_ptr<OBObjectFile> file;
    SCT_SUB_OPT record{};
    OFFINF_VN branch{};
    OBModule module{"m"};
    CMList modules;
    OBSymbol sym[COUNT];
    CMPosition pos[COUNT] = {};
    SYM_OPT opt[COUNT] = {};
};

TEST_F(OTLocalLabelTest, EveryLabelGetsTheFunctionThatHoldsIt) {
    in_LocalSym_Chain(ot_testPassContext());
    EXPECT_EQ(opt[L1].sym_opt_owner_posp, pos[F]);  // inside F
    EXPECT_EQ(opt[L2].sym_opt_owner_posp, pos[F]);  // at G's start, reached from F
    EXPECT_EQ(opt[L3].sym_opt_owner_posp, pos[G]);  // at G's start, no branch to it
    EXPECT_EQ(opt[F].sym_opt_owner_posp, nullptr);
    EXPECT_EQ(opt[G].sym_opt_owner_posp, nullptr);
    // A deleted branch does not count.
    opt[L2].sym_opt_owner_posp = nullptr;
    branch.off_inf = OFFVN_DEL_ON;
    in_LocalSym_Chain(ot_testPassContext());
    EXPECT_EQ(opt[L2].sym_opt_owner_posp, pos[G]);
}

TEST_F(OTLocalLabelTest, OnlyCodeLabelsWithRecordsAreTracked) {
    struct Case {
        const char* name;
        void (*change)(OTLocalLabelTest&);
        uint16_t tracked;
    } cases[] = {
        {"a label in code", [](OTLocalLabelTest&) {}, 1},
        {"a function", [](OTLocalLabelTest& t) { t.sym[L1].m_info = 0x02; }, 0},
        {"a label with a size", [](OTLocalLabelTest& t) { t.sym[L1].m_size = 2; }, 0},
        {"a deleted label", [](OTLocalLabelTest& t) { t.sym[L1].m_status = 0x01; }, 0},
        {"a label the optimizer deleted", [](OTLocalLabelTest& t) { t.sym[L1].m_status = 0x08; }, 0},
        {"a label in data", [](OTLocalLabelTest& t) { t.sub->m_attribute = 0x2; }, 0},
        {"a label without a record", [](OTLocalLabelTest& t) { oc_symOptOf(&t.sym[L1]) = nullptr; }, 0},
        {"a record without its object file", [](OTLocalLabelTest& t) { t.opt[L1].objfil_posp = nullptr; }, 0},
        {"an object of module information 3", [](OTLocalLabelTest& t) { t.file->m_moduleInformation = 3; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSymbol kept = sym[L1];
        SYM_OPT keptOpt = opt[L1];
        c.change(*this);
        EXPECT_EQ(in_isOptimizableSymbol(&sym[L1]), c.tracked);
        sym[L1].m_info = kept.m_info;
        sym[L1].m_size = kept.m_size;
        sym[L1].m_status = kept.m_status;
        opt[L1] = keptOpt;
        oc_symOptOf(&sym[L1]) = &opt[L1];
        sub->m_attribute = 0x6;
        file->m_moduleInformation = 0;
    }
}

TEST_F(OTLocalLabelTest, AnotherFamilyIsAnInternalError) {
    ot_testGlobals().m_cpuMode = 0x20;
    auto [printed, ended] = runCaptured([] { in_LocalSym_Chain(ot_testPassContext()); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("(8104)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Illegal cpu type"), std::string::npos) << printed;
}

// A tracked label at an offset of the piece is a branch destination of the
// register pass; a function there, another piece or no symbol is not.
TEST_F(OTLocalLabelTest, ATrackedLabelMarksItsOffset) {
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), subPos, 0x12), 1);  // L1
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), subPos, 0x20), 1);  // L2 and L3 at G's start
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), subPos, 0x10), 0);  // F alone
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), subPos, 0x14), 0);
    sym[L1].m_status = 0x01;
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), subPos, 0x12), 0);
    sym[L1].m_status = 0;
    CMListNode other{nullptr, nullptr, nullptr};
    EXPECT_EQ(rg_Sym_Dest_Check(ot_testPassContext(), &other, 0x12), 0);
}

}  // namespace
