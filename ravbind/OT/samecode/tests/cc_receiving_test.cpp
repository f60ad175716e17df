// The record of a piece that a master appended behind the piece's code
// belongs to, as the KX and the VN same-code passes both look for it.
#include <gtest/gtest.h>

#include "OT/samecode/cc_main.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class CCReceivingRecordTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        code();
        unitRecord.mdl_inf = MDL_IOPINC | OBJ_C;
        oc_setMdlOpt(file.get(), &unitRecord);
        file->m_optimizeKind = OB_GOPTIMIZE;
        record.sub_opt_sctinf = SCTINF_PROGRAM;
    }
    void TearDown() override {
        oc_setMdlOpt(file.get(), nullptr);
        OTUdTreeLinkTest::TearDown();
    }
    MDL_OPT unitRecord{};
};

// The fixture's record holds offset records; its object piece ends at 0x40
// of the 0x60 piece unless a case lets it run to the end.
TEST_F(CCReceivingRecordTest, OnlyALiveProgramRecordOfAnOptimizedUnitAtThePiecesEnd) {
    const CMPosition shortPiece = record.sub_opt_obobsub_posp;
    const CMPosition wholePiece = file->setSectSub(subPos, 0x10, 0x50);
    OFFINF_KX* const chain = record.sub_opt_offinftopp;
    const auto inf = record.sub_opt_inf;
    struct Case {
        const char* name;
        bool toTheEnd, offsetRecords, deleted, program, optimizedUnit;
        bool kx, vn;  // found with and without offset records asked for
    } cases[] = {
        {"a live program record at the end", true, true, false, true, true, true, true},
        {"no offset records", true, false, false, true, true, false, true},
        {"the object piece ends before the piece", false, true, false, true, true, false, false},
        {"a deleted record", true, true, true, true, true, false, false},
        {"a record of data", true, true, false, false, true, false, false},
        {"a unit without optimizer information", true, true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.sub_opt_obobsub_posp = c.toTheEnd ? wholePiece : shortPiece;
        record.sub_opt_offinftopp = c.offsetRecords ? chain : nullptr;
        record.sub_opt_inf = c.deleted ? (inf | SUBINF_DELETED) : inf;
        record.sub_opt_sctinf = c.program ? SCTINF_PROGRAM : SCTINF_CONST;
        unitRecord.mdl_inf = c.optimizedUnit ? (MDL_IOPINC | OBJ_C) : OBJ_C;
        EXPECT_EQ(cc_receivingRecord(sub, true), c.kx ? &record : nullptr);
        EXPECT_EQ(cc_receivingRecord(sub, false), c.vn ? &record : nullptr);
    }
    record.sub_opt_offinftopp = chain;
    record.sub_opt_obobsub_posp = shortPiece;
    record.sub_opt_inf = inf;
}
}  // namespace
