#include "OT/update/ot_udsymphase.h"

#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/iop/in_sni_pq.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udsymphase.cpp";

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

uint32_t moved(uint32_t value, int32_t direction, uint32_t magnitude) {
    return direction < 0 ? value - magnitude : direction > 0 ? value + magnitude : value;
}

// The piece node of a section piece.
OTTablePos pieceNode(OTUdTree& tree, CMPosition piecePos) {
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    if (!piece) return OTTablePos();
    OTTablePos sec = tree.findSectionNode(piece->m_owner);
    return sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
}
}  // namespace

int translateOffset(OTUdTree& tree, OTTablePos sub, uint32_t oldOffset, uint32_t& newOffset) {
    if (!sub) return 0;
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = sub;
    int result = tree.getShift(q, direction, magnitude, oldOffset);
    if (result == 1) newOffset = moved(oldOffset, direction, magnitude);
    return result;
}

void translateRelative(OTUdTree& tree, OTTablePos sub, uint32_t base, uint32_t newBase, uint32_t& offset) {
    uint32_t now = 0;
    if (translateOffset(tree, sub, offset + base, now) == 1) offset = now - newBase;
}

void updateForbidRange(OTUdTree& tree, OTTablePos sub, PFUNC_OPT* f, OBSymbol* s) {
    if (!f || !s) {
        oc_internal("8170", kSource, __LINE__, "Parameter is null", "updateForbidRange");
        return;
    }
    uint32_t base = s->m_value, newBase = base;
    translateOffset(tree, sub, base, newBase);
    for (auto* r = static_cast<FORBID_RANGE*>(f->forbid_rangetopp); r; r = r->next) {
        oc_poll();
        translateRelative(tree, sub, base, newBase, r->fbr_start);
    }
}

void updateJump_Table(OTUdTree& tree, OTTablePos& sub, PFUNC_OPT* f, OBSymbol* s) {
    if (!f || !s) {
        oc_internal("8170", kSource, __LINE__, "Parameter is null", "updateJump_Table");
        return;
    }
    CMPosition last = nullptr;
    for (auto* j = static_cast<JMPTBL_INF*>(f->jmptbl_topp); j; j = j->next) {
        oc_poll();
        CMPosition piecePos = j->sub ? j->sub->sub_opt_obsecsub_posp : nullptr;
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        if (piecePos != last) {
            sub = pieceNode(tree, piecePos);
            last = piecePos;
        }
        if (translateOffset(tree, sub, j->offset, j->offset) != 1) {
            oc_internal("8171", kSource, __LINE__, "JumpTable offset is wrong", "updateJump_Table");
            return;
        }
    }
}

namespace {
void updateArrays(OTUdTree& tree, OTTablePos sub, PFUNC_OPT* f, bool relative, uint32_t base, uint32_t newBase) {
    auto each = [&](void* array, uint32_t count) {
        auto* words = static_cast<uint32_t*>(array);
        for (uint32_t k = 0; words && k < count; ++k) {
            oc_poll();
            if (relative) translateRelative(tree, sub, base, newBase, words[k]);
            else translateOffset(tree, sub, words[k], words[k]);
        }
    };
    each(f->sv_offp, f->sv_no > 0 ? uint32_t(f->sv_no) : 0);
    each(f->rc_offp, f->rc_no);
}
}  // namespace

void OTUdSymPhaseUtilityKX::updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* s, PFUNC_OPT* f) {
    uint32_t base = s->m_value, newBase = base;
    translateOffset(tree, sub, base, newBase);
    translateRelative(tree, sub, base, newBase, f->sv_off);
    translateRelative(tree, sub, base, newBase, f->rc_off);
    updateArrays(tree, sub, f, false, base, newBase);
    updateForbidRange(tree, sub, f, s);
}

void OTUdSymPhaseUtilityVN::updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* s, PFUNC_OPT* f) {
    uint32_t base = s->m_value, newBase = base;
    translateOffset(tree, sub, base, newBase);
    translateRelative(tree, sub, base, newBase, f->sv_off);
    translateRelative(tree, sub, base, newBase, f->rc_off);
    updateArrays(tree, sub, f, true, base, newBase);
    updateForbidRange(tree, sub, f, s);
}

void OTUdSymPhaseUtilityWZ::updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* s, PFUNC_OPT* f) {
    uint32_t base = s->m_value, newBase = base;
    translateOffset(tree, sub, base, newBase);
    translateRelative(tree, sub, base, newBase, f->sv_off);
    translateRelative(tree, sub, base, newBase, f->rc_off);
    updateArrays(tree, sub, f, false, base, newBase);
    updateForbidRange(tree, sub, f, s);
    OTTablePos p = sub;
    updateJump_Table(tree, p, f, s);
}

void OTUdSymPhaseUtilityPQ::updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* s, PFUNC_OPT* f) {
    updateForbidRange(tree, sub, f, s);
    OTTablePos p = sub;
    updateJump_Table(tree, p, f, s);
}

// --- The phase.

void OTUdSymPhase::run(OTUdTree& tree) {
    OBLinkModel* model = tree.context().tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        if (s->m_status & 0x0D) continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
        if (piece && piece->m_debug) continue;
        uint8_t type = s->type();
        if (type <= 2 && s->m_sectionIndex == 0) {
            if (s->m_link.get()) updateUndefinedSymbol(tree, s);
            continue;
        }
        if (type == 3) {
            OTTablePos sub = pieceNode(tree, s->m_piece.get());
            if (sub) s->m_value = sub.as<OTUdTreeSubNode>()->secNode->newAddress + sub.as<OTUdTreeSubNode>()->newOffset;
            continue;
        }
        if (s->m_sectionIndex != 0xFFF1) updateDefinedSymbol(tree, s, p);
    }
}

void OTUdSymPhase::updateUndefinedSymbol(OTUdTree&, OBSymbol* s) {
    const OBSymbol* definition = OBSymbolList::at(s->m_link.get());
    const SYM_OPT* o = definition ? oc_findSymOpt(definition) : nullptr;
    if (o && (o->sym_opt_attr & SYM_NOREF)) s->m_status |= 0x08;
}

bool OTUdSymPhase::updateDeletedFunctionSymbol(OTUdTree&, OTTablePos e, SYM_OPT* o) {
    OTURUdTreeSymNode* n = symAt(e);
    // The last node of a deleted run can keep its room as fill: its code and
    // its symbol go all the same.
    if (!(n->flags & (UDSYM_DELETED | UDSYM_KEPT_PAD))) return false;
    OBSymbol* s = OBSymbolList::at(n->symbol);
    s->m_status |= 0x08;
    if (!(o->sym_opt_showinf & CRT_SYM)) {
        const OBModule* module = OBModuleList::at(s->m_module.get());
        const char* moduleName = module && module->m_name ? static_cast<const char*>(module->m_name) : "";
        const char* name = OBSymbolList::nameOfOffset(s->m_name);
        const char* shown = name ? name : "";
        if (name) demangleSymbolName(name, &shown);
        o->sym_opt_showinf |= SHOWINF_DEL_SYM;
        CMMessage::instance().putMessage(4, moduleName, shown);
    }
    s->m_value = n->newOffset;
    s->m_size = n->newSize;
    return true;
}

void OTUdSymPhase::setLconstValue(OTUdTree&, OTTablePos, OBSymbol*, LCONST* l, uint32_t newSymbol,
                                  uint32_t newTarget, int) {
    l->lc_offset = static_cast<int32_t>(newTarget - newSymbol);
}

void OTUdSymPhase::updateDefinedSymbol(OTUdTree& tree, OBSymbol* s, CMPosition listNode) {
    OTTablePos p = pieceNode(tree, s->m_piece.get());
    if (!p) return;
    OTTablePos e = OTUtility::findEntryByKey(p.as<OTUdTreeSubNode>(), listNode);
    // A defined symbol without an optimizer record moves with its code all
    // the same; only the records the optimizer keeps of it are passed over.
    if (SYM_OPT* o = oc_findSymOpt(s)) {
        if (e && updateDeletedFunctionSymbol(tree, e, o)) return;
        OTTablePos sec = tree.findSectionNode(OBSectionSubList::at(s->m_piece.get())->m_owner);
        updateLCONST(tree, sec, listNode, s, o, p);
        if (o->sym_opt_attr & SYM_FUNCTION) {
            auto* f = static_cast<PFUNC_OPT*>(o->persymp);
            if (f && p.as<OTUdTreeSubNode>()->symTable->getCount()) {
                updateCallSites(tree, p, s, f);
                updateStackAccess(tree, s, f, p);
            }
            if (e && symAt(e)->newSize != symAt(e)->oldSize) {
                o->sym_opt_inf |= SYM_UPDATE;
                o->sym_opt_showinf |= CHG_SYM;
            }
        }
        updateChildFunctionOffsets(o, p, tree);
    }
    if (e) {
        s->m_value = symAt(e)->newOffset;
        s->m_size = symAt(e)->newSize;
        return;
    }
    const SYM_OPT* o = oc_findSymOpt(s);
    tree.utility()->setCurrentRecord(o ? o->sym_lbl_offinfp : nullptr);
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = p;
    tree.getShift(q, direction, magnitude, s->m_value);
    s->m_value = moved(s->m_value, direction, magnitude);
    tree.utility()->clearCurrentRecord();
}

void OTUdSymPhase::updateStackAccess(OTUdTree& tree, OBSymbol* s, PFUNC_OPT* f, OTTablePos p) {
    uint32_t base = s->m_value;
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = p;
    tree.getShift(q, direction, magnitude, base);
    uint32_t newBase = moved(base, direction, magnitude);
    for (auto* a = static_cast<STKACC*>(f->stkacctopp); a; a = a->stkacc_nexttblp) {
        oc_poll();
        uint32_t x = a->stkacc_offset + base;
        int32_t d = 0;
        uint32_t m = 0;
        OTTablePos r = p;
        tree.getShift(r, d, m, x);
        a->stkacc_offset = moved(x, d, m) - newBase;
    }
}

void OTUdSymPhase::updateCallSites(OTUdTree& tree, OTTablePos p, OBSymbol* s, PFUNC_OPT* f) {
    m_utility->updateFunctionRecord(tree, p, s, f);
    auto* own = static_cast<SNI_OWN*>(f->sni_own_p);
    if (!own || !own->sni_own_child_p) return;
    uint32_t base = s->m_value, newBase = base;
    if (translateOffset(tree, p, base, newBase) != 1) return;
    for (SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) {
        oc_poll();
        translateRelative(tree, p, base, newBase, c->sni_child_call_offset);
    }
}

void OTUdSymPhase::updateChildFunctionOffsets(SYM_OPT* o, OTTablePos p, OTUdTree& tree) {
    auto* parent = static_cast<PQ_OWN*>(o->pq_ownp);
    if (!parent || (parent->pq_own_flags & 0x80)) return;
    // A call's offset is a place of the caller's section piece.
    OTFunctionParent calls(parent);
    for (CMPosition c = calls.getFirstChildPosition(); c;) {
        oc_poll();
        if (PQ_CALL* call = calls.getNextChildFunction(c)) translateOffset(tree, p, call->pq_call_offset, call->pq_call_offset);
    }
}

void OTUdSymPhase::updateLCONST(OTUdTree& tree, OTTablePos sec, CMPosition listNode, OBSymbol* s, SYM_OPT* o,
                                OTTablePos p) {
    if (!o->lconstptr || skipLconstUpdate(tree, sec, listNode, s, o, p)) return;
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = p;
    if (tree.translateAddress(q, direction, magnitude, s->m_value, 0) != 1) {
        oc_internal("8152", kSource, __LINE__, "OBSymbol Information is not Coreect", "updateLCONST-1");
        return;
    }
    const OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
    uint32_t oldBase = sub->secNode->oldAddress + sub->oldOffset + s->m_value;
    uint32_t newSym = moved(oldBase, direction, magnitude);
    for (LCONST* l = o->lconstptr; l; l = l->lc_next) {
        oc_poll();
        if (l->lc_flg & 0x1D) continue;
        int32_t d = 0;
        uint32_t m = 0;
        OTTablePos r = p;
        int result = tree.translateAddress(r, d, m, s->m_value, l->lc_offset);
        if (result == 0 || result == -2) {
            l->lc_flg |= 0x04;
            continue;
        }
        if (d == direction && m == magnitude && result != -1) continue;
        int32_t before = l->lc_offset;
        oc_Put_LCONST_Message(tree.context(), l, before);
        setLconstValue(tree, p, s, l, newSym, moved(oldBase + l->lc_offset, d, m), result);
        if (l->lc_offset == before) continue;
        // The relocation keeps the constant's offset as its addend, and the
        // debugging information names the constant as the symbol plus it.
        l->lc_addend = l->lc_offset;
        oc_update_addend(tree.context(), 0, l);
        if (DWMain* dw = oc_getDwarfManager(tree.context())) dw->optUpdateEquRel(listNode, before, l->lc_offset);
    }
}
