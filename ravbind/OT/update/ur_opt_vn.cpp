/*
 * Deletes unreferenced symbols for the VN, PQ and WZ families. The run functions at the end give a
 * runner a tree, a selection and the update phases; the selection walks the symbol list and marks
 * nodes in the tree, which then answers offset queries with the deleted bytes taken out. The
 * reference counts in the SYM_OPT records are the shared state: a deletion lowers the counts of
 * what the symbol named and checks those symbols again at once, so a chain goes depth first,
 * whatever the list order. The OTUtility instance has to exist before the runner starts and is
 * released only after the runner is gone.
 */
#include "OT/update/ur_opt_vn.h"

#include "OB/ob_bmap.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OT/update/ur_uddbgphase.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_locallabel_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

// The symbol a term names, through an external reference to its definition.
const OBSymbol* definitionOf(const OBSymbol* s) {
    // In ELF terms, an untyped, object or function symbol in section 0 is undefined. One without a
    // link is returned as it is.
    if (s && s->type() <= 2 && s->m_sectionIndex == 0 && s->m_link.get()) return OBSymbolList::at(s->m_link.get());
    return s;
}
}  // namespace

// --- The trees.

template <class Base>
int OTURUdTreeOf<Base>::refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude,
                                            uint32_t offset, OTTablePos node) {
    const OTURUdTreeSymNode* n = symAt(node);
    if (!(n->flags & UDSYM_DELETED)) return Base::refineShiftInSymbol(sub, direction, magnitude, offset, node);
    // With oldOffset 0x100 and oldSize 0x20, offset 0x11F answers -1, while 0x120 lies behind the
    // node and moves back by 0x20, since markDeleted set newSize to 0.
    if (offset < n->oldOffset + n->oldSize) return -1;
    // Both sizes are widened before the subtraction; in unsigned 32 bits a shrinking node would
    // give a huge positive shift.
    OTUdTree::addSigned(direction, magnitude, int64_t(n->newSize) - int64_t(n->oldSize));
    return 1;
}

template <class Base>
OTTablePos OTURUdTreeOf<Base>::markDeleted(CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    // An existing node is reused, so a symbol that already has one is not entered in the tree
    // twice.
    OTTablePos n = piece ? OTUtility::findEntryForObject(*this, piece, symbol) : OTTablePos();
    if (!n) {
        n = this->addSymbolNode(symbol);
        if (!n || !symAt(n)->createEditLists()) return OTTablePos();
    }
    symAt(n)->flags |= UDSYM_DELETED;
    symAt(n)->newSize = 0;
    return n;
}

// The member bodies are visible only in this source, so the two trees the header names are
// instantiated here for other sources to link against.
template class OTURUdTreeOf<OTUdTreeVN>;
template class OTURUdTreeOf<OTUdTreeWZ>;

// --- Selection and cascade.

void OTUROptVN::optimize(OTUdTree& tree) {
    OBLinkModel* m = m_cx.tables.m_model;
    // A cross-cast from the runner's general tree to the deletion interface; a tree without that
    // interface leaves every symbol in place.
    auto* deletion = dynamic_cast<OTURDeletionTree*>(&tree);
    if (!m || !deletion) return;
    // Has to come before the first check, because removable() consults these referrers for every
    // symbol.
    m_referrers.build(m_cx);
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        checkRemovable(*deletion, p);
    }
}

bool OTUROptVN::removable(CMPosition symbolPos) { return ur_removable(m_cx, m_map, symbolPos, false, &m_referrers); }

void OTUROptVN::checkRemovable(OTURDeletionTree& tree, CMPosition symbolPos) {
    if (!removable(symbolPos)) return;
    OBSymbol* s = OBSymbolList::at(symbolPos);
    SYM_OPT* o = oc_findSymOpt(s);
    // Marking comes before recording and releasing: when no node can be made, the symbol stays,
    // and neither m_deleted nor any callee's count has changed.
    if (!tree.markDeleted(symbolPos)) return;
    ur_recordDeletion(s, o, m_deleted);
    if (o->sym_opt_attr & SYM_FUNCTION) {
        if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) {
            ur_releaseCallees(f, [&](CMPosition callee) { checkRemovable(tree, callee); });
            addJumpTableInDelFunc(tree, f);
        }
    }
    releaseReferences(tree, symbolPos);
}

void OTUROptVN::addJumpTableInDelFunc(OTURDeletionTree& tree, const PFUNC_OPT* f) {
    for (const auto* j = static_cast<const JMPTBL_INF*>(f->jmptbl_topp); j; j = j->next) {
        oc_poll();
        if (!j->sub) {
            oc_internal("8761", "OT/ur_opt", __LINE__, "JUMP_TABLE is not correct", "addJumpTableInDelFunc");
            return;
        }
        const uint32_t size = OTUROpt::jumpTableSize(m_cx, j);
        // A size of 0 means there is no table to cover, and a forbidden piece is left alone; the
        // tables after it are still tried.
        if (!size || (j->sub->sub_opt_inf & SUBINF_FORBID)) continue;
        const CMPosition made = m_names.makeSymbolForEdit(j->sub, j->sub->sub_opt_objfil_posp, j->offset, size);
        if (!made) return;
        // Marked directly, without the removal check, since the table goes because its function
        // does.
        tree.markDeleted(made);
    }
}

// Every relocation of the symbol's bytes releases the symbols it names.
void OTUROptVN::releaseReferences(OTURDeletionTree& tree, CMPosition symbolPos) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    OBRelocationList* list = m_cx.tables.m_relocations;
    OTUtility* u = OTUtility::instance(m_cx);
    if (!s || !list || !u) return;
    const CMPosition piecePos = s->m_piece.get();
    const uint32_t from = s->m_value, to = s->m_value + s->m_size;
    const OCRelPos first = u->findFirstRelocation(piecePos);
    if (first == OC_NOREL) return;
    // Relies on a piece's relocations standing together in ascending offset order, so the first
    // one at or behind the end stops the scan. For a symbol at 0x40 of size 0x10, an entry at 0x3C
    // is skipped, those at 0x40 and 0x4C release their terms, and one at 0x50 ends the loop.
    for (uint32_t i = oc_relIndex(m_cx, first); i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        if (rel.piece() != piecePos || rel.offset() >= to) break;
        if (rel.offset() < from || rel.dropped()) continue;
        for (uint32_t k = 0; k < rel.termCount(); ++k) {
            OBRelocationTerm t = rel.term(k);
            if (t.m_symbol) releaseReference(tree, t.m_symbol);
        }
    }
}

void OTUROptVN::releaseReference(OTURDeletionTree& tree, CMPosition symbolPos) {
    OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s) return;
    OBSymbol* reference = nullptr;
    CMPosition used = symbolPos;
    if (s->type() <= 2 && s->m_sectionIndex == 0 && s->m_link.get()) {
        reference = s;
        used = s->m_link.get();
        s = OBSymbolList::at(used);
    }
    uint8_t type = s->type();
    // Other types leave before any count is touched. Type 14 is handled like a function, as in
    // updateOBRelocationDepOnOpt3.
    if (type != 1 && type != 2 && type != 14) return;
    SYM_OPT* o = oc_findSymOpt(s);
    // The test for zero keeps an unsigned count from wrapping round when more references are
    // released than were counted.
    if (o && o->ref_cnt) --o->ref_cnt;
    // A use through an external reference was found on two symbols, so both records give it up;
    // only the definition is then checked for removal.
    if (reference) {
        if (SYM_OPT* ro = oc_findSymOpt(reference)) {
            if (ro->ref_cnt) --ro->ref_cnt;
            if (!ro->ref_cnt) ro->sym_opt_attr |= SYM_NOREF;
        }
    }
    checkRemovable(tree, used);
}

void OTUROptVN::afterRun() {
    OBLinkModel* m = m_cx.tables.m_model;
    if (!m_vn || !m) return;
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSymbol* label = OBSymbolList::at(p);
        if (!label || !in_isOptimizableSymbol(label)) continue;
        const SYM_OPT* o = oc_findSymOpt(label);
        const OBSymbol* owner = o && o->sym_opt_owner_posp ? OBSymbolList::at(o->sym_opt_owner_posp) : nullptr;
        // Either of the bits 0x01 and 0x08 on the owner is enough, but the label receives only
        // 0x08.
        if (owner && (owner->m_status & 0x09)) label->m_status |= 0x08;
    }
}

// --- The VN section phase.

int OTURUdSecPhaseVN::updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) {
    // The base class decides first, and its answer is returned unchanged on every path; only a
    // negative one, a relocation that goes, touches the counts below.
    const int fate = OTUdSecPhaseVN::updateOBRelocationDepOnOpt3(tree, sub, index);
    OBRelocationList* list = m_relocations;
    if (fate >= 0 || !list || index >= list->getCount()) return fate;
    OBRelocation rel = list->get(index);
    if (!rel.termCount() || !rel.term(0).m_symbol) return fate;
    const OBSymbol* s = definitionOf(OBSymbolList::at(rel.term(0).m_symbol));
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    if (!o || !o->persymp) return fate;
    const REL_OPT* r = oc_getRelOpt(*list, oc_relPosAt(list, index));
    if (!r) {
        oc_internal("8151", "OT/ur_udsecphase", __LINE__, "Parameter Error(REL_OPT pointer is NULL)",
                    "updateOBRelocationDepOnOpt2()");
        return fate;
    }
    if (s->type() == 1 && (o->sym_opt_attr & SYM_VARIABLE)) {
        auto* v = static_cast<PVARI_OPT*>(o->persymp);
        // The access bits are independent: a value of 0x03 lowers both counts of the variable.
        if ((r->rel_opt_accinf & 0x02) && v->abs8_cnt) --v->abs8_cnt;
        if ((r->rel_opt_accinf & 0x01) && v->sabs_cnt) --v->sabs_cnt;
    } else if ((s->type() == 2 || s->type() == 14) && (o->sym_opt_attr & SYM_FUNCTION)) {
        auto* f = static_cast<PFUNC_OPT*>(o->persymp);
        if ((r->rel_opt_accinf & 0x04) && f->call_cnt) --f->call_cnt;
    }
    return fate;
}

// --- The runs.

void ur_mainVN(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    // The list is static and would otherwise still hold the names of an earlier run.
    OBMapManageBinary::deletedSymbolInfo().clear();
    OBMapManageBinary map(*m);
    OTVNUpdate vn;
    OTUtility::getInstanceVN(cx);
    {
        // The inner block ends the runner's life before OTUtility::release, yet keeps it alive
        // while the optimizer is still used after run().
        OTOptRunner runner;
        auto* optimizer = new OTUROptVN(cx, &map, true);
        auto* tree = new OTURUdTreeVN(cx, &vn.treeUtility);
        vn.prepare(runner, tree, optimizer, nullptr,
                   new OTURUdSecPhaseVN(&vn.secUtility, tree, cx.tables.m_relocations), new OTURUdDbgPhase,
                   new OTURUdSymPhase(&vn.symUtility));
        runner.run();
        optimizer->afterRun();
        optimizer->deleteTemporarySymbols();
    }
    OTUtility::release(cx);
    ca_check_DEL_ON_tbl(cx);
}

void ur_mainWZ(const OTPassContext& cx, bool pq) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    OBMapManageBinary::deletedSymbolInfo().clear();
    OBMapManageBinary map(*m);
    OTWZUpdate wz(pq);
    // The same flag configures the update object above, so the utility instance and the update
    // always belong to the same family.
    if (pq)
        OTUtility::getInstancePQ(cx);
    else
        OTUtility::getInstanceWZ(cx);
    {
        OTOptRunner runner;
        // With false, afterRun returns at once and labels are not flagged.
        auto* optimizer = new OTUROptVN(cx, &map, false);
        wz.prepare(runner, new OTURUdTreeWZ(cx, wz.treeUtility()), optimizer, nullptr, nullptr, new OTURUdDbgPhase,
                   new OTURUdSymPhase(wz.symUtility()));
        runner.run();
        optimizer->afterRun();
        optimizer->deleteTemporarySymbols();
    }
    OTUtility::release(cx);
    ca_check_DEL_ON_tbl(cx);
}
