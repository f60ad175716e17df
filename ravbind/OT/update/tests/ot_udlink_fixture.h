// A linked unit for the update-frame tests: a module whose functions A, B
// and C lie in one object piece at 0x10 of a section piece, with their
// optimizer records, offset records and a start list over the section.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase1.h"
#include "OT/update/ot_udtree.h"
#include "OT/update/ot_udtree_util.h"
#include "OT/update/ot_util.h"

namespace {
// A KX tree as the passes make it: a node's offset from the one before, then
// its size from its edits; shifts inside a node from its edit items.
class KxTree : public OTUdTree {
public:
    explicit KxTree(OTUdTreeUtilityKX* u) : OTUdTree(ot_testPassContext(), u), m_kx(u) {}
    void recalcSymbolNode(OTTablePos node) override {
        updateNodeGap(node);
        m_kx->recalcSymbolNode(*this, node.as<OTURUdTreeSymNode>());
    }
    int refineShiftInSymbol(OTTablePos&, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override {
        return m_kx->refineShift(node.as<OTURUdTreeSymNode>(), direction, magnitude, offset);
    }
    OTUdTreeUtilityKX* m_kx;
};

// Section P at 0x1000 of size 0x60 holds one piece; the unit's object piece
// covers [0x10, 0x40) of it.  A [0x10, 0x20), B [0x20, 0x30), C [0x30, 0x40).
class OTUdTreeLinkTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        OBSectionInfo info;
        info.m_size = 0x60;
        info.m_align = 16;
        subPos = model.m_pieces.create(info);
        sub = OBSectionSubList::at(subPos);
        section = std::make_unique<OBSection>(info);
        section->m_address = 0x1000;
        sub->m_owner = section.get();
        section->m_pieces.addTail(sub);
        file = std::make_unique<OBObjectFile>(0);
        unitNode.m_data = file.get();
        record.sub_opt_objfil_posp = &unitNode;
        record.sub_opt_obobsub_posp = file->setSectSub(subPos, 0x10, 0x30);
        record.sub_opt_obsecsub_posp = subPos;
        sub->setOptimizeInfo(&record);
        modulePos = modules.addTail(&module);
        file->m_module = modulePos;
        const uint32_t values[3] = {0x10, 0x20, 0x30};
        for (int k = 0; k < 3; ++k) {
            OBSymbol& s = sym[k];
            s.m_info = 0x12;
            s.m_sectionIndex = 1;
            s.m_value = values[k];
            s.m_size = 0x10;
            s.m_piece = subPos;
            s.m_module = modulePos;
            pos[k] = symbols.addTail(&s);
            opt[k].objfil_posp = &unitNode;
            opt[k].sym_opt_attr = SYM_FUNCTION;
            opt[k].persymp = &fn[k];
            oc_symOptOf(&s) = &opt[k];
        }
        module.m_firstSymbol = pos[0];
        module.m_symbolCount = 3;
        // Offset records, relative to the object piece: code of A, an
        // optimizer-made record and code at B's start, B's end alignment, C.
        standardChain();
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
        OBStartManage::at(g->addTailData("P", 0x1000, 0x60))->m_section = section.get();
        util = OTUtility::getInstanceKX(ot_testPassContext());
        tree = std::make_unique<OTUdTree>(ot_testPassContext(), &treeUtility);
        tree->build(starts);
    }
    void TearDown() override {
        tree.reset();
        delete sub->m_object;
        sub->m_object = nullptr;
        relocations.deleteAll();
        OTUtility::release(ot_testPassContext());
        for (OBSymbol& s : sym) oc_symOptOf(&s) = nullptr;
        freeChain();
        file->m_module = nullptr;
        sub->setOptimizeInfo(nullptr);
        section->m_pieces.removeAll();
        ot_testTables() = saved;
        oc_clearLookupCaches(ot_testTables());
        ot_testPassContext().reader.m_cpuKind = 0;
        RBTest::TearDown();
    }
    void standardChain() {
        chain({{0x00, 0, INST_LABEL, 0},
               {0x08, 0, INST_LABEL, 0},
               {0x10, OFF_MAKE_ON, INST_LABEL, 0},
               {0x10, 0, INST_LABEL, 0},
               {0x1C, 0, INST_ALIGN, 2},
               {0x20, 0, INST_LABEL, 0},
               {0x2C, 0, INST_ALIGN, 2}});
    }
    // Every record of the unit's chain, made ones too, with literal entries.
    void freeChain() {
        for (OFFINF_KX* r = record.sub_opt_offinftopp; r;) {
            OFFINF_KX* next = r->next;
            if (r->off_inst_kind & INST_LITR) oc_freeRecord(static_cast<LITRINF*>(r->off_infptr));
            oc_freeRecord(r);
            r = next;
        }
        record.sub_opt_offinftopp = record.sub_opt_offinfendp = nullptr;
        record.sub_opt_litrtopp = record.sub_opt_litrendp = nullptr;
        rec.clear();
        oc_clearLookupCaches(ot_testTables());
    }
    // Literals of the records: an address literal of 4 or 2 bytes that code
    // loads, or a pool filler.
    enum Lit : uint32_t { NONE, ADDR4, ADDR2, FILL };
    // Records {offset, off_inf, kind, skip[, literal]} appended to the unit's chain.
    void chain(std::initializer_list<std::vector<uint32_t>> rows) {
        for (const auto& row : rows) {
            auto* r = static_cast<OFFINF_KX*>(std::calloc(1, sizeof(OFFINF_KX)));
            r->secoffset = row[0];
            r->off_inf = static_cast<uint8_t>(row[1]);
            r->off_inst_kind = static_cast<uint16_t>(row[2]);
            r->off_skip = static_cast<uint8_t>(row[3]);
            if (row.size() > 4 && row[4] != NONE) {
                auto* e = static_cast<LITRINF*>(std::calloc(1, sizeof(LITRINF)));
                e->litr_secoffset = r->secoffset;
                e->litr_addrflag = row[4] != FILL;
                e->litr_size4 = row[4] == ADDR4;
                e->litr_refcnt = row[4] != FILL;
                r->off_inst_kind = INST_LITR;
                r->off_infptr = e;
            }
            (rec.empty() ? record.sub_opt_offinftopp : rec.back()->next) = r;
            record.sub_opt_offinfendp = r;
            rec.push_back(r);
        }
    }
    // The piece's code: byte k is k.
    void code() {
        delete sub->m_object;
        uint8_t bytes[0x60];
        for (int k = 0; k < 0x60; ++k) bytes[k] = uint8_t(k);
        sub->m_object = new OBObject(bytes, sizeof bytes);
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> v(sub->m_object->getSize());
        sub->m_object->getAt(0, v.data(), uint32_t(v.size()));
        return v;
    }
    OTUdTreeSubNode* subNode() {
        return tree->findSubNode(tree->findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub)
            .as<OTUdTreeSubNode>();
    }
    OTTablePos node(int k) {
        OTTablePos n = tree->addSymbolNode(pos[k]);
        EXPECT_EQ(n.as<OTURUdTreeSymNode>()->createEditLists(), 1);
        return n;
    }
    static OTURUdTreeSymNode* at(OTTablePos p) { return p.as<OTURUdTreeSymNode>(); }

    OCLinkTables saved;
    OBLinkModel model;
    CMPosition subPos = nullptr;
    OBSectionSub* sub = nullptr;
    std::unique_ptr<OBSection> section;
    std::unique_ptr<OBObjectFile> file;
    CMListNode unitNode{nullptr, nullptr, nullptr};
    SCT_SUB_OPT record{};
    OBModule module{"m"};
    CMList modules, symbols;
    CMPosition modulePos = nullptr, pos[3] = {};
    OBSymbol sym[3];
    SYM_OPT opt[3] = {};
    PFUNC_OPT fn[3] = {};
    std::vector<OFFINF_KX*> rec;
    OBStartList starts;
    OBRelocationList relocations;
    OTUdTreeUtility treeUtility;
    OTUtility* util = nullptr;
    std::unique_ptr<OTUdTree> tree;
};

}  // namespace
