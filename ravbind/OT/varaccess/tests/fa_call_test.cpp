// The calls of the function-call optimization: the VN codec's forms of JMP
// and JSR, and the memory-indirect form that replaces an absolute call or
// jump through a table entry.
#include <string>
#include <vector>

#include <memory>
#include "CM/tests/rb_test_util.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/ot_udtree_util.h"
#include "OT/varaccess/fa_acopt.h"

namespace {
class FACallTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables().m_cpumod;
    }
    void TearDown() override {
        ot_testTables().m_cpumod = saved;
        RBTest::TearDown();
    }
    uint32_t saved = 0;
};

std::vector<uint8_t> bytesOf(const OBJCODE& c) { return {c.objdata, c.objdata + (c.objlen > 0 ? c.objlen : 0)}; }
}  // namespace

TEST_F(FACallTest, JumpAndCallFormsEncodeAndDecode) {
    struct Case {
        const char* name;
        uint32_t cpu;
        uint16_t op;
        uint16_t kind;
        uint8_t width, reg;
        int32_t value;
        std::vector<uint8_t> code;
    } cases[] = {
        {"JSR @@aa:8", CPUMOD_VN3H, VNOP_JSR, VNEA_MEMIND, VNW_8, 0, 0x60, {0x5F, 0x60}},
        {"JMP @@aa:8", CPUMOD_VN3H, VNOP_JMP, VNEA_MEMIND, VNW_8, 0, 0x82, {0x5B, 0x82}},
        {"JMP @@aa:8 on VN/3", CPUMOD_VN3, VNOP_JMP, VNEA_MEMIND, VNW_8, 0, 0xFE, {0x5B, 0xFE}},
        {"JSR @ER2", CPUMOD_VN3H, VNOP_JSR, VNEA_IND, 0, VNR_L | 2, 0, {0x5D, 0x20}},
        {"JMP @R5 on VN/3", CPUMOD_VN3, VNOP_JMP, VNEA_IND, 0, VNR_W | 5, 0, {0x59, 0x50}},
        {"JSR @aa:24", CPUMOD_VN3H, VNOP_JSR, VNEA_ABS, VNW_24, 0, 0x123456, {0x5E, 0x12, 0x34, 0x56}},
        {"JMP @aa:24", CPUMOD_VNS2, VNOP_JMP, VNEA_ABS, VNW_24, 0, 0xABCDEF, {0x5A, 0xAB, 0xCD, 0xEF}},
        {"JSR @aa:16 on VN/3", CPUMOD_VN3, VNOP_JSR, VNEA_ABS, VNW_16, 0, 0x1234, {0x5E, 0x00, 0x12, 0x34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.cpu;
        PSDTBL t{};
        EA_TBL_VN ea[2]{};
        ea[0].ea_type = c.kind;
        ea[0].ea_width = c.width;
        ea[0].ea_reg = c.reg;
        ea[0].ea_value = c.value;
        t.psd_op = c.op;
        t.psd_eacnt = 1;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
        OBJCODE out{};
        ASSERT_EQ(oc_psetoob_vn(ot_testTables().m_cpumod, &t, &out), 0);
        EXPECT_EQ(bytesOf(out), c.code);
        PSDTBL back{};
        EA_TBL_VN bea[2]{};
        back.psd_eatbl[0] = &bea[0];
        back.psd_eatbl[1] = &bea[1];
        ASSERT_EQ(oc_obtopse_vn(ot_testTables(), uint32_t(c.code.size()), c.code.data(), &back), c.code.size());
        EXPECT_EQ(back.psd_op, c.op);
        EXPECT_EQ(bea[0].ea_type, c.kind);
        if (c.kind != VNEA_IND) {
            EXPECT_EQ(bea[0].ea_value, c.value);
        }
    }
}

TEST_F(FACallTest, AbsoluteCallsBecomeMemoryIndirectOnes) {
    struct Case {
        const char* name;
        uint32_t cpu;
        bool low;
        std::vector<uint8_t> code;
        bool made;
        std::vector<uint8_t> form;
        uint32_t oldSize;
        uint8_t relType;
    } cases[] = {
        {"JSR @aa:24", CPUMOD_VN3H | 0x100, true, {0x5E, 0x00, 0x12, 0x34}, true, {0x5F, 0x00}, 4, 0x19},
        {"JMP @aa:24", CPUMOD_VN3H | 0x100, true, {0x5A, 0x00, 0x12, 0x34}, true, {0x5B, 0x00}, 4, 0x19},
        {"JSR @aa:16 on VN/3", CPUMOD_VN3, true, {0x5E, 0x00, 0x12, 0x34}, true, {0x5F, 0x00}, 4, 0x19},
        {"a register call's first byte", CPUMOD_VN3H, true, {0x5D, 0x20}, true, {0x5F, 0x00}, 4, 0x19},
        {"a branch is no call", CPUMOD_VN3H, true, {0x55, 0x10}, false, {}, 0, 0},
        {"a return is no call", CPUMOD_VN3H, true, {0x54, 0x70}, false, {}, 0, 0},
        {"VNQ: the codec holds no memory-indirect call", CPUMOD_VNQ, true, {0x5E, 0, 0x12, 0x34}, false, {}, 0, 0},
        {"VNQ above 0x100 neither", CPUMOD_VNQ | 0x100, false, {0x5E, 0, 0x12, 0x34}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.cpu;
        FAIndirectForm form;
        EXPECT_EQ(OTFAOpt::indirectForm(ot_testPassContext().tables, c.cpu, c.low, c.code.data(),
                                        uint32_t(c.code.size()), form),
                  c.made);
        if (!c.made) continue;
        EXPECT_EQ(std::vector<uint8_t>(form.code, form.code + form.newSize), c.form);
        EXPECT_EQ(form.oldSize, c.oldSize);
        EXPECT_EQ(form.relType, c.relType);
        EXPECT_EQ(form.operand, 1u);
    }
}

namespace {
OBSectionInfo sectionInfo(uint32_t address, uint32_t size) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = 2;
    return i;
}

// Two placed sections, P at 0x1000 and Q at 0x2000, and a tree built over
// them; table sections with one piece each come later.
struct TableLink {
    OBSection P{sectionInfo(0x1000, 0x10)}, Q{sectionInfo(0x2000, 0x10)};
    OBSectionSub p{sectionInfo(0, 0x10)}, q{sectionInfo(0, 0x10)};
    OBStartList starts;
    OTUdTreeUtilityVN utility;
    std::unique_ptr<OTFAUdTree> tree;
    TableLink() {
        for (auto [s, piece] : {std::pair{&P, &p}, std::pair{&Q, &q}}) {
            piece->m_owner = s;
            s->m_pieces.addTail(piece);
            OBStartManage* g = OBStartList::groupAt(starts.addTail("G", s->m_address, 0, 0));
            OBStartManage::at(g->addTailData("S", s->m_address, s->m_size))->m_section = s;
        }
        tree = std::make_unique<OTFAUdTree>(ot_testPassContext(), &utility);
        tree->build(starts);
    }
    ~TableLink() {
        tree.reset();
        P.m_pieces.removeAll();
        Q.m_pieces.removeAll();
    }
    // The sections of the tree's top level in walking order, with their keys.
    std::vector<std::pair<const OBSection*, uint32_t>> order() const {
        std::vector<std::pair<const OBSection*, uint32_t>> v;
        const CMPagedTable& t = tree->sections();
        for (OTTablePos s = t.getHeadPosition(); s; s = t.getNextPosition(s))
            v.emplace_back(s.as<OTUdTreeSecNode>()->section, CMPagedTable::keyAt(s));
        return v;
    }
};
}  // namespace

TEST(FATableNodeTest, TheTableSectionGoesInFrontOfTheFirstSectionAboveIt) {
    struct Case {
        const char* name;
        uint32_t address;
        bool added;
        int before;  // index of the section it precedes: 0 P, 1 Q
    } cases[] = {
        {"between the sections", 0x1800, true, 1},
        {"below every section", 0x0, true, 0},
        {"above every section: no node", 0x3000, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableLink l;
        OBSection T{sectionInfo(c.address, 4)};
        OBSectionSub t{sectionInfo(0, 4)};
        t.m_owner = &T;
        T.m_pieces.addTail(&t);
        EXPECT_EQ(l.tree->addTableNode(&t), c.added);
        std::vector<std::pair<const OBSection*, uint32_t>> want = {{&l.P, 0}, {&l.Q, 1}};
        if (c.added) want.insert(want.begin() + c.before, {&T, uint32_t(c.before)});
        EXPECT_EQ(l.order(), want);
        if (c.added) {
            OTTablePos sec = l.tree->findSectionNode(&T);
            ASSERT_TRUE(sec);
            const OTUdTreeSecNode* n = sec.as<OTUdTreeSecNode>();
            EXPECT_EQ(n->oldAddress, c.address);
            EXPECT_EQ(n->newAddress, c.address);
            EXPECT_EQ(n->oldSize, 4u);
            EXPECT_EQ(n->newSize, 4u);
            OTTablePos sub = l.tree->findSubNode(n, &t);
            ASSERT_TRUE(sub);
            EXPECT_EQ(sub.as<OTUdTreeSubNode>()->oldSize, 4u);
            // A second call finds the node already there.
            EXPECT_FALSE(l.tree->addTableNode(&t));
        }
        T.m_pieces.removeAll();
    }
}
