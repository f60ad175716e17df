// The function-call optimization's run: the tables of the chosen functions
// and the rewriting of their calls through them, inside one update run of the
// VN family.
#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/varaccess/fa_acopt.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_inopt.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/fa_acopt";
const char kItem[] = "function_call";

// Whether a start group lies above the address: the table section goes in
// front of the first one, and is not made without one.
bool groupAbove(uint32_t address) {
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        if (OBStartList::groupAt(g)->m_address > address) return true;
    }
    return false;
}

SYM_OPT* symOpt(CMPosition symbol, const char* caller) { return oc_getSymOpt_bySymPos(symbol, 1, caller); }
}  // namespace

// The tree is given a bare pointer, so the callers move the record into m_records once it is
// filed. When null comes back, no node was marked.
OTTablePos OTFAUdTree::addChange(const OBSectionSub* piece, CODCH* record, uint32_t flag) {
    OTTablePos at = addEdit(piece, record);
    if (at) at.as<OTURUdTreeSymNode>()->flags |= flag;
    return at;
}

bool OTFAUdTree::addTableNode(CMPosition piecePos) { return addTableNode(SUB_AT(piecePos)); }

// The node's size and its piece nodes are taken from the section as it stands, so every slot must
// be in the section before this call. A null piece or a section that already has a node also gives
// false.
bool OTFAUdTree::addTableNode(const OBSectionSub* piece) {
    OBSection* section = piece ? piece->m_owner : nullptr;
    if (!section || findSectionNode(section)) return false;
    OTTablePos above;
    for (OTTablePos s = m_sections.getHeadPosition(); s && !above; s = m_sections.getNextPosition(s)) {
        oc_poll();
        if (s.as<OTUdTreeSecNode>()->oldAddress > section->m_address) above = s;
    }
    if (!above) return false;
    OTUdTreeSecNode node{};
    node.newAddress = node.oldAddress = section->m_address;
    node.newSize = node.oldSize = section->m_size;
    node.section = section;
    OTTablePos at;
    if (!m_sections.insert(at, &node, CMPagedTable::keyAt(above))) throw CMBlockErr(3320);
    buildSubNodes(at);
    return true;
}

// Only the first byte of the code is looked at: 0x59 and 0x5A count as jumps, 0x5D and 0x5E as
// subroutine calls. A false result can leave some fields of form set, so its content counts only
// after true.
bool OTFAOpt::indirectForm(const OCLinkTables& tables, uint32_t cpuMode, bool lowArea, const uint8_t* code,
                           uint32_t available, FAIndirectForm& form) {
    form = FAIndirectForm{};
    if (!available) return false;
    uint16_t op = 0;
    if (code[0] == 0x59 || code[0] == 0x5A) op = VNOP_JMP;
    else if (code[0] == 0x5D || code[0] == 0x5E) op = VNOP_JSR;
    else return false;
    const bool vnq = (cpuMode & CPUMOD_VNQ) != 0;
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    t.psd_op = op;
    t.psd_eacnt = 1;
    t.psd_eatbl[0] = &ea[0];
    t.psd_eatbl[1] = &ea[1];
    if (vnq) {
        // The pattern codec holds no form of the operation: nothing to encode.
        if (!oc_nq_enclist(op, 0) || !tables.m_nqCodec) return false;
        // The operand form differs on the two sides of 0x100, and with it the relocation type;
        // above 0x100 the type also depends on the entry size.
        ea[0].ea_type = lowArea ? 0x0d : 0x14;
        ea[0].ea_cdisp = lowArea ? 6 : 5;
        form.relType = lowArea ? 0x19 : entrySize(cpuMode) == 4 ? 0x2b : 0x2a;
    } else {
        // lowArea plays no part here, because without VNQ makeAreaList keeps nothing from 0x100
        // on.
        ea[0].ea_type = VNEA_MEMIND;
        ea[0].ea_width = VNW_8;
        form.relType = 0x19;
    }
    OBJCODE out{};
    if (oc_psetoob(tables, &t, &out) != 0 || out.objlen <= 0 || out.objlen > static_cast<int32_t>(sizeof form.code)) {
        return false;
    }
    std::memcpy(form.code, out.objdata, static_cast<size_t>(out.objlen));
    form.newSize = static_cast<uint32_t>(out.objlen);
    form.oldSize = (cpuMode & CPUMOD_MAXIMUM) ? 6 : 4;
    form.operand = 1;
    // Only a shorter form is accepted: 2 bytes in place of 4 would pass, 4 in place of 4 would
    // not.
    return form.newSize < form.oldSize;
}

// Each step reads what earlier ones left: the slot total limits the ranking, call sites can be
// handed out only to existing candidates, and the tables must be there before calls are pointed at
// their entries. Without a slot the tree is not touched.
void OTFAOpt::optimize(OTUdTree& tree) {
    resetGlobals(m_cx.tables);
    makeAreaList();
    if (!m_totalSlots) return;
    makeSymbolList();
    collectCallSites();
    assignCallSites();
    rankFunctions();
    distributeFunctions();
    makeTables(tree);
    makeInstructionList(tree);
}

// Goes over an area's functions three times: for the slots and entry symbols, for each entry's
// relocation and change record, and for the references that the calls will use. The tree node is
// added between the first two, because it needs the finished section and the change records need
// the node.
void OTFAOpt::makeTables(OTUdTree& tree) {
    auto* faTree = dynamic_cast<OTFAUdTree*>(&tree);
    const uint32_t size = entrySize(m_cpuMode);
    const uint8_t entryType = size == 4 ? 0x01 : 0x11;
    for (CMPosition ap = m_areas.getHeadPosition(); ap; ap = ap->m_next) {
        oc_poll();
        auto* area = static_cast<FA_AREA*>(ap->m_data);
        // distributeFunctions fills the areas in order, so the first empty one means that the
        // later ones are empty too.
        if (!area->fa_functions.getCount()) break;
        // A table no start group follows would have no place in the output:
        // its functions keep their absolute calls.
        if (!groupAbove(area->fa_stadr)) continue;
        // Nor is a table made whose calls the codec cannot write.
        static const uint8_t kCall[4] = {0x5E, 0, 0, 0};
        FAIndirectForm probe;
        // indirectForm reads only the opcode, so one call with a zero operand can stand for the
        // area; makeInstructionList still asks again at each site.
        if (!indirectForm(m_cx.tables, m_cpuMode, area->fa_stadr < 0x100, kCall, sizeof kCall, probe)) continue;
        const char* made = oc_mksctname(m_cx, 0x41);
        if (!made) return;
        std::strncpy(area->fa_name, made, sizeof area->fa_name - 1);
        // strncpy writes no terminator when the name fills the field, so at most 17 characters are
        // kept.
        area->fa_name[sizeof area->fa_name - 1] = 0;
        OBSection* section = makeTableSection(m_cx, area->fa_name, area->fa_stadr);
        if (!section) return;
        placeTableSection(section, area->fa_name, area->fa_stadr);
        CMPosition lastPiece = nullptr;
        for (CMPosition fp = area->fa_functions.getHeadPosition(); fp; fp = fp->m_next) {
            oc_poll();
            auto* c = static_cast<FA_CAND*>(fp->m_data);
            CMPosition piecePos = addTableSlot(m_cx, section, c->fa_objfil_posp, area->fa_name, size, area->fa_kind);
            if (!piecePos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            lastPiece = piecePos;
            const std::string name = oc_mk_symname(m_cx, 0x04);
            // The entry symbol takes the last slot of the piece, so it must be made before another
            // function of the same object file adds its slot.
            c->fa_table_posp = makeSymbol(c->fa_objfil_posp, c->fa_func_posp, piecePos, name.c_str(), 0x11, 1);
            if (!c->fa_table_posp) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            const uint32_t calls = c->fa_calls.getCount();
            if (SYM_OPT* f = symOpt(c->fa_func_posp, "OTFAOpt::makeTables")) {
                // The calls move from the function's count to the entry's: 5 references with 3
                // calls leave 2. The test keeps the unsigned count from wrapping below 0.
                f->ref_cnt = f->ref_cnt > calls ? f->ref_cnt - calls : 0;
                f->sym_opt_showinf |= IND_INF;
            }
            if (SYM_OPT* e = symOpt(c->fa_table_posp, "OTFAOpt::makeTables")) e->ref_cnt += calls;
        }
        // The table's pieces are nodes of the tree: the first phase writes
        // each entry from its change record.
        if (!faTree || !faTree->addTableNode(lastPiece)) {
            oc_internal("8872", kSource, __LINE__, "Position is NULL", "SCT_AT");
            return;
        }
        for (CMPosition fp = area->fa_functions.getHeadPosition(); fp; fp = fp->m_next) {
            oc_poll();
            auto* c = static_cast<FA_CAND*>(fp->m_data);
            const OBSymbol* entry = SYM_AT(c->fa_table_posp);
            const OBObjectFile* file = OBF_AT(c->fa_objfil_posp);
            if (!entry || !file) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            OBRelocationTerm term;
            term.m_symbol = c->fa_func_posp;
            term.m_type = entryType;
            term.m_offset = entry->m_value;
            OCRelPos rel = oc_make_reltbl(m_cx, file->m_module, entry->m_piece.get(), entry->m_value, &term, 1, 1);
            if (rel == OC_NOREL) {
                oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                return;
            }
            // An entry has no opcode in front of its address, so the instruction top equals the
            // relocation's offset.
            m_cx.tables.m_relocations->setInstructionTop(oc_relIndex(m_cx, rel), entry->m_value);
            // The entry is entry-size zero bytes that its relocation fills
            // with the function's address.
            auto record = std::make_unique<CODCH>();
            record->chg_flg = COD_ADD;
            record->chg_new_sz = record->chg_old_sz = size;
            record->chg_ob_off = entry->m_value;
            record->obf_pos = c->fa_objfil_posp;
            record->chg_rel_posp = rel;
            if (!faTree->addChange(SUB_AT(entry->m_piece.get()), record.get(), OTFAUdTree::FA_ENTRIES)) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            m_current = record.get();
            // Moving the unique_ptr leaves the record at its address, so the pointers given to the
            // tree and to m_current still hold.
            m_records.push_back(std::move(record));
            CMMessage::instance().putMessage(2, OBSymbolList::nameOf(c->fa_table_posp), kItem);
        }
        CMMessage::instance().putMessage(1, area->fa_name, kItem);
        for (CMPosition fp = area->fa_functions.getHeadPosition(); fp; fp = fp->m_next) {
            auto* c = static_cast<FA_CAND*>(fp->m_data);
            const char* entryText = OBSymbolList::nameOf(c->fa_table_posp);
            const std::string entryName = entryText ? entryText : "";
            const uint32_t calls = c->fa_calls.getCount();
            for (CMPosition rp = c->fa_calls.getHeadPosition(); rp; rp = rp->m_next) {
                oc_poll();
                auto* r = static_cast<OFFINF_VN*>(rp->m_data);
                const OBSymbol* named = SYM_AT(r->symtbl_posp);
                // The inner loop below has already redirected this site together with an earlier
                // one from the same object file.
                if (named && named->m_link.get() == c->fa_table_posp) continue;
                CMPosition ref = makeSymbol(r->objfil_posp, c->fa_table_posp, nullptr, entryName.c_str(), 0x12, 0);
                if (!ref) {
                    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                    return;
                }
                addCallCount(ref, calls);
                // One reference serves all sites of an object file. With sites in files A, B and
                // A, the first turn redirects the first and third, the second turn the one in B,
                // and the third turn is skipped. The relocations go on naming the function until
                // makeInstructionList replaces them.
                for (CMPosition q = rp; q; q = q->m_next) {
                    auto* later = static_cast<OFFINF_VN*>(q->m_data);
                    if (later->objfil_posp == r->objfil_posp) later->symtbl_posp = ref;
                }
            }
        }
    }
}

// For each call this reads the code from the piece, encodes the shorter form, files the change and
// then retypes the relocation. A call that cannot be changed goes back to naming its function and
// the loop continues; an invalid piece or relocation ends the method, with the calls before it
// already rewritten.
void OTFAOpt::makeInstructionList(OTUdTree& tree) {
    auto* faTree = dynamic_cast<OTFAUdTree*>(&tree);
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!faTree || !list) return;
    for (CMPosition ap = m_areas.getHeadPosition(); ap; ap = ap->m_next) {
        oc_poll();
        auto* area = static_cast<FA_AREA*>(ap->m_data);
        // An area without a table keeps its functions' calls.
        if (!area->fa_name[0]) continue;
        const bool low = area->fa_stadr < 0x100;
        for (CMPosition fp = area->fa_functions.getHeadPosition(); fp; fp = fp->m_next) {
            oc_poll();
            auto* c = static_cast<FA_CAND*>(fp->m_data);
            for (CMPosition rp = c->fa_calls.getHeadPosition(); rp; rp = rp->m_next) {
                oc_poll();
                auto* r = static_cast<OFFINF_VN*>(rp->m_data);
                OBSectionSub* piece = SUB_AT(r->secsub_posp);
                if (!piece || !piece->m_object) {
                    oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                    return;
                }
                if (r->reltblp_posp == OC_NOREL || oc_relIndex(list, r->reltblp_posp) >= list->getCount()) {
                    oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                    return;
                }
                const uint32_t index = oc_relIndex(list, r->reltblp_posp);
                // The call's place: the record's, in the unit's part of the piece.
                const auto* part =
                    r->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(r->obsecsub_posp->m_data) : nullptr;
                // A part at 0x40 with the call at 0x12 in it gives 0x52 in the piece.
                const uint32_t top = (part ? part->m_offset : 0) + r->secoffset;
                const uint32_t size = piece->m_object->getSize();
                if (top >= size) {
                    oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                    return;
                }
                uint8_t code[14] = {};
                // The read must not run past the end of the piece: with size 0x20 and top 0x1C
                // only 4 bytes are fetched, and the rest of code stays zero.
                const uint32_t available = size - top < sizeof code ? size - top : uint32_t(sizeof code);
                piece->m_object->getAt(top, code, available);
                // A call that stays absolute names its function again, as its
                // relocation still does.
                auto keep = [&] { r->symtbl_posp = list->get(index).term(0).m_symbol; };
                FAIndirectForm form;
                if (!indirectForm(m_cx.tables, m_cpuMode, low, code, available, form)) {
                    // The false result has two meanings. An unknown opcode shows that the record
                    // does not point at a call, which is an internal error; a known one merely has
                    // no shorter form.
                    if (code[0] != 0x59 && code[0] != 0x5A && code[0] != 0x5D && code[0] != 0x5E) {
                        oc_internal("8605", kSource, __LINE__, "Op-Code is not JSR & JMP",
                                    "OTFAOpt::makeInstructionList");
                        return;
                    }
                    keep();  // the codec has no such form here
                    continue;
                }
                auto change = std::make_unique<CODCH>();
                std::memcpy(change->chg_code, form.code, form.newSize < sizeof change->chg_code ? form.newSize
                                                                                                : sizeof change->chg_code);
                change->chg_flg = COD_CHG;
                change->chg_new_sz = form.newSize;
                change->chg_old_sz = form.oldSize;
                change->chg_ob_off = top;
                change->obf_pos = r->objfil_posp;
                change->chg_rel_posp = r->reltblp_posp;
                // The relocation changes only with the code it describes.
                if (!faTree->addChange(piece, change.get())) {
                    keep();
                    continue;
                }
                // This is a copy, so the list changes only at replace. It takes over the reference
                // that makeTables put into the call's record, and the addend becomes 0 because the
                // operand must name the entry itself.
                OBRelocationTerm term = list->get(index).term(0);
                term.m_symbol = r->symtbl_posp;
                term.m_type = form.relType;
                term.m_addend = 0;
                term.m_offset = top + form.operand;
                if (list->replace(index, &term, 1) != 0) {
                    CMMessage::instance().putMessage(3320);
                    return;
                }
                // For a call at 0x20 the relocation moves to 0x21, where the operand starts, while
                // the instruction top stays on the opcode at 0x20.
                list->setOffset(index, top + form.operand);
                list->setInstructionTop(index, top);
                // collectCallSites passes over records with DEL_ON, so a rewritten call does not
                // count as a call site again.
                r->off_inf |= DEL_ON;
                m_current = change.get();
                m_records.push_back(std::move(change));
            }
        }
    }
}

// m_chosen points at candidates, so it is emptied before they are deleted. The change records in
// m_records are not released here; they last as long as the optimizer.
void OTFAOpt::releaseLists() {
    m_callSites.removeAll();
    m_chosen.removeAll();
    m_candidates.deleteAllObjects<FA_CAND>();
    freeAreas();
    deleteLabelSymbols();
}

void fa_main(const OTPassContext& cx) {
    // Declared outside the block because the tree is given a pointer to its treeUtility, so it has
    // to outlive the runner.
    OTVNUpdate vn;
    OTUtility::getInstanceVN(cx);
    {
        OTOptRunner runner;
        auto* optimizer = new OTFAOpt(cx);
        vn.prepare(runner, new OTFAUdTree(cx, &vn.treeUtility), optimizer);
        runner.run();
        // The optimizer was handed over in prepare and is not deleted here, so this call stays in
        // the block where the runner still exists.
        optimizer->releaseLists();
    }
    OTUtility::release(cx);
}
