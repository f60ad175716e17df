// The link model that the cache pass's tests lay out by hand: start groups
// and their sections, the sections' pieces, the units whose code lies in the
// pieces (each with its object file, date and optimizer record) and the
// symbols.  The linker's tables point at the model while a test runs, the
// pass's tables are set up before it and released after it, and what the
// test built is handed back so that the next test starts from nothing.  The
// fixtures of the pass's steps derive from it and add their own views.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTCacheModel : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ob_startList().removeAllGroups();
        ca_init_tables(ot_testPassContext());
    }
    // Hands back what the test built: the symbols' optimizer records, the
    // pass's tables with the chains that it set aside, the start list, the
    // object files and the linker's own tables.
    void TearDown() override {
        for (auto& o : opts) oc_symOptOf(OBSymbolList::at(o.first)) = nullptr;
        CAState& st = ot_testPassContext().cache;
        st.piecesInPlace.clear();  // a record pipeline stopped by an internal error leaves it set
        st.revived.removeAll();
        ca_restore_sub_opts(ot_testPassContext());
        ca_free_tables(ot_testPassContext());
        st.labels.deleteAllObjects<CALabelSymbol>();
        st.divisions.removeAll();
        ob_startList().removeAllGroups();
        for (OBObjectFile* f : files) {
            f->m_moduleOpt = nullptr;
            delete f;
        }
        files.clear();
        opts.clear();
        relocations.deleteAll();
        model.m_objectFiles.m_files.removeAll();
        model.m_sections.m_sections.removeAll();  // the test's own
        model.clear();
        ot_testTables() = saved;
        ot_testGlobals().m_cpuMode = 0;
        RBTest::TearDown();
    }
    // A start group at an address.
    CMPosition group(uint32_t address) { return ob_startList().addTailData("", address, 0, 0); }
    // A section of the model that no start group holds (attribute 4: code).
    OBSection* modelSection(uint32_t address, uint32_t size, uint32_t align = 4, uint32_t attribute = 4) {
        OBSectionInfo info;
        info.m_address = address;
        info.m_size = size;
        info.m_align = align;
        info.m_attribute = attribute;
        sections.push_back(std::make_unique<OBSection>(info));
        OBSection* s = sections.back().get();
        if (sectionsHoldTheirCode) s->m_objectSize = size;
        model.m_sections.m_sections.addTail(s);
        return s;
    }
    // A section of a start group.
    OBSection* section(CMPosition group, uint32_t address, uint32_t size, uint32_t align = 4, uint32_t attribute = 4) {
        OBSection* s = modelSection(address, size, align, attribute);
        OBStartManage::at(OBStartList::groupAt(group)->addTailData("", address, size))->m_section = s;
        return s;
    }
    // A piece of a section at an offset from the section's start.
    CMPosition piece(OBSection* s, uint32_t offset, uint32_t size, uint32_t align = 2, uint32_t attribute = 0) {
        OBSectionInfo info;
        info.m_address = offset;
        info.m_size = size;
        info.m_align = align;
        info.m_attribute = attribute;
        CMPosition p = model.m_pieces.create(info);
        OBSectionSub* sub = OBSectionSubList::at(p);
        sub->m_owner = s;
        s->m_pieces.addTail(sub);
        return p;
    }
    // The code of a unit at an offset of a piece, its optimizer record
    // appended to the piece's chain; a compiled unit has its optimizer
    // information.
    SCT_SUB_OPT* unit(CMPosition p, uint32_t offset = 0, uint32_t size = 0x100, bool compiledUnit = true,
                      uint8_t inf = 0, uint32_t optflg = 0) {
        dates.push_back(std::make_unique<MDL_OPT>());
        MDL_OPT* m = dates.back().get();
        m->mdl_inf = compiledUnit ? (MDL_IOPINC | OBJ_C) : MDL_IOPINC;
        m->mdl_optflg = optflg;
        OBObjectFile* f = new OBObjectFile(0);
        f->m_moduleOpt = m;
        files.push_back(f);
        CMPosition filePos = model.m_objectFiles.m_files.addTail(f);
        codes.emplace_back(p, offset, size);
        nodes.push_back(CMListNode{nullptr, nullptr, &codes.back()});
        SCT_SUB_OPT* r = oc_make<SCT_SUB_OPT>();
        r->sub_opt_objfil_posp = filePos;
        r->sub_opt_obobsub_posp = &nodes.back();
        r->sub_opt_obsecsub_posp = p;
        r->sub_opt_inf = inf;
        OBSectionSub* sub = OBSectionSubList::at(p);
        SCT_SUB_OPT* head = oc_subOptHead(sub);
        if (!head) {
            oc_setSubOptHead(sub, r);
        } else {
            while (head->sub_opt_nexttblp) head = head->sub_opt_nexttblp;
            head->sub_opt_nexttblp = r;
        }
        return r;
    }
    // A symbol of a piece (info: binding and type, 0x12 a global function),
    // known by its name from then on.
    CMPosition symbol(const char* name, CMPosition p, uint32_t value, uint32_t size, uint8_t info = 0x12) {
        CMPosition s = model.m_symbols.insertBeforeSymbol(nullptr, name, info, nullptr, p, false);
        OBSymbol* sym = OBSymbolList::at(s);
        sym->m_value = value;
        sym->m_size = size;
        sym->m_sectionIndex = 1;
        names[name] = s;
        symbolNames[s] = name;
        return s;
    }
    // The function record of the symbol of a name, in arrangement order.
    RARNGFNCINF* record(const char* name) {
        for (RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp)
            for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                auto it = symbolNames.find(f->symtbl_posp);
                if (it != symbolNames.end() && it->second == name) return f;
            }
        ADD_FAILURE() << "no record " << name;
        return nullptr;
    }
    // Makes the groups' list the given order.
    void relink(const std::vector<RARNGMNGINF*>& order) {
        RARNGMNGINF* prev = nullptr;
        for (RARNGMNGINF* g : order) {
            g->prevtblp = prev;
            if (prev)
                prev->nexttblp = g;
            else
                ot_testPassContext().cache.groups = g;
            prev = g;
        }
        prev->nexttblp = nullptr;
    }
    // Gives the link's investigate option the items.
    void investigate(const char* items) {
        CDArgument a;
        a.m_value = items;
        a.m_fromSubcommand = 1;
        a.m_commandID = CD_CMD_INVESTIGATE;
        CMList added;
        ASSERT_EQ(getCommandByID(CD_CMD_INVESTIGATE)->onStore(a, added), 0);
    }

    CMMainFrame frame;
    OCLinkTables saved;
    OBLinkModel model;
    OBRelocationList relocations;  // the link's relocations where a fixture installs them
    std::vector<std::unique_ptr<OBSection>> sections;
    std::vector<std::unique_ptr<MDL_OPT>> dates;
    std::vector<OBObjectFile*> files;
    std::deque<OBObjectSectionSub> codes;
    std::deque<CMListNode> nodes;
    std::map<std::string, CMPosition> names;        // the symbols made here by name
    std::map<CMPosition, std::string> symbolNames;  // and their names
    std::map<CMPosition, SYM_OPT> opts;  // symbols' optimizer records given by a test
    bool sectionsHoldTheirCode = false;  // a section made here has object code of its size
};

// The model as the update step sees it: the link's relocations are the
// model's, a section holds object code of its size, and the piece records
// let go of the object code that they name before the tables are released
// (the test that gave a piece its code owns it).
class OTCacheUpdateModel : public OTCacheModel {
protected:
    void SetUp() override {
        OTCacheModel::SetUp();
        ot_testTables().m_relocations = &relocations;
        sectionsHoldTheirCode = true;
    }
    void TearDown() override {
        for (RARNG_SCT* t = ot_testPassContext().cache.sections; t; t = t->sct_nexttblp)
            for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) r->sub_object = nullptr;
        OTCacheModel::TearDown();
    }
};
}  // namespace
