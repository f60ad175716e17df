/*
 * Sizes and rewrites the code of edited symbol nodes, then corrects relocation addends that reach
 * across the edits. Edit records are filed in the tree, which keeps ownership of them; the first
 * phase reads each node's list to set its new size, adding gap changes where the node can be
 * described as a function, and later writes the new bytes from the same list. The addend phase
 * asks the tree for the shift at both ends of a symbol-plus-addend reference, so it needs the
 * finished sizes but the old symbol values. The setup at the end fixes that order and picks the
 * utilities of one family or the other.
 */
#include "OT/update/ot_udphase_wz.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_check.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_reloc.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_uddbgphase.h"

namespace {
const char kSource[] = "ot_udphase_wz.cpp";
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }
}  // namespace

namespace {
// A label made over assembler code has no function record: the piece
// record of its unit and the first offset record in its range stand for
// them.  False when no unit's piece or record lies there.
bool describeLabel(OTURUdTreeSymNode* n, const SYM_OPT* o) {
    if (!o || !o->objfil_posp || !n->subNode) return false;
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(*n->tables, o->objfil_posp, n->subNode->piece, n->oldOffset, 0,
                                              "OTUdPhase1WZ::onSymbolNode");
    const OBObjectSectionSub* piece =
        r && r->sub_opt_objfil_posp && r->sub_opt_obobsub_posp ? oc_getObObSub(r, "OTUdPhase1WZ::onSymbolNode") : nullptr;
    if (!piece) return false;
    // An offset record counts from its object piece while the node's offset counts from the
    // section piece, so the piece's offset is added before comparing: with a piece at 0x100, a
    // record at 0x10 stands at 0x110 and is passed over for a node starting at 0x120.
    OFFINF_WZ* first = in_WZ_Offinf_Head(r);
    while (first && first->secoffset + piece->m_offset < n->oldOffset) first = first->next;
    if (!first) return false;
    // The node is filled in only once every lookup has succeeded; on false it is untouched and the
    // caller sizes it from its records alone.
    n->subOpt = r;
    n->objectOffset = piece->m_offset;
    n->objectSize = piece->m_size;
    n->firstOffinf = first;
    return true;
}
}  // namespace

OTUdTreeWZ::~OTUdTreeWZ() {
    freeGapChanges();
    for (CODCH* c : m_owned) std::free(c);
}

OTTablePos OTUdTreeWZ::fileOwned(const OBSectionSub* piece, CODCH* record) {
    try {
        // The record is owned before it is filed, so a failure to grow the vector frees it while
        // no change list points to it yet.
        m_owned.push_back(record);
    } catch (const std::bad_alloc&) {
        std::free(record);
        throw CMBlockErr(3320);
    }
    OTTablePos at = addEdit(piece, record);
    if (!at) {
        // The record just pushed is still the last one, so taking it off here keeps the destructor
        // from freeing it a second time.
        m_owned.pop_back();
        std::free(record);
    }
    return at;
}

// Returns the address of a member, not of the list entry: the next call resets it, so a caller has
// to use the result before asking about another node.
CMPosition* OTCFUdPhase1UtilityWZ::getHeadChange(OTURUdTreeSymNode* node) {
    m_headChange = nullptr;
    for (CMPosition p = node && node->changeList ? node->changeList->getHeadPosition() : nullptr; p; p = p->m_next) {
        oc_poll();
        const auto* c = static_cast<const CODCH*>(p->m_data);
        // The list ascends by offset, so nothing behind this record can stand at the node's start.
        if (c->chg_ob_off > node->oldOffset) break;
        // Gap changes share the list and may stand at the same offset; they are passed over to
        // reach a change of the pass itself.
        if (c->chg_ob_off == node->oldOffset && !(c->chg_genflg & CHG_GEN_GAP)) {
            m_headChange = p;
            return &m_headChange;
        }
    }
    return nullptr;
}

void OTUdPhase1WZ::onSymbolNode(OTUdTree& tree, OTTablePos node) {
    OTURUdTreeSymNode* n = symAt(node);
    tree.updateNodeGap(node);
    if (n->flags & UDSYM_DELETED) return;
    // The gap update below files its changes into this list, so a node without edits needs one
    // too.
    if (!n->changeList) {
        n->changeList = new (std::nothrow) CMPoolList(50);
        if (!n->changeList) throw CMBlockErr(3320);
    }
    // The gaps of a described function, or of the unit's code a label made
    // over assembler code covers; the changes the gap update files are part
    // of the node's edits.
    const OBSymbol* s = n->symbol ? OBSymbolList::at(n->symbol) : nullptr;
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    const bool described = o && o->persymp && (o->sym_opt_attr & SYM_FUNCTION);
    if (described || describeLabel(n, o)) {
        n->newSize = m_utility->updateGapsOfFunction(node, n->changeList);
        // Gap changes alone also make the node an edited one, which turns on the order check when
        // its code is written.
        if (n->changeList->getCount()) n->flags |= VNUD_EDITS;
    } else {
        // Summed in 64 bits so that a negative result shows instead of wrapping: 10 old bytes with
        // a growth of -4 give 6, with -12 they give -2 and are refused.
        const int64_t size = int64_t(n->oldSize) + OTUdTreeVN::growthOf(n);
        if (size < 0) {
            oc_internal("8546", kSource, __LINE__, "Edits remove more than the symbol holds",
                        "OTUdPhase1WZ::onSymbolNode");
            return;
        }
        n->newSize = static_cast<uint32_t>(size);
    }
    tree.recalcSymbolNode(node);
}

void OTUdPhase1WZ::updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                                     OTUdTree&) {
    // The records are written in order, each from where the one before it
    // left off: one that starts inside bytes already written would write
    // them twice and lose the code behind them.
    const OTURUdTreeSymNode* n = symAt(node);
    // The whole list is checked before anything is written, so a refused node leaves the output
    // position where it was.
    if ((n->flags & VNUD_EDITS) && n->changeList) {
        uint32_t written = n->oldOffset;
        for (CMPosition p = n->changeList->getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const auto* r = static_cast<const CODCH*>(p->m_data);
            if (r->chg_ob_off < written) {
                oc_internal("8210", "ur_udphase1.cpp", __LINE__, "CODCH Address is already object writed",
                            "OTURUdPhase1WZ::updateObjDepOnOpt");
                return;
            }
            // A record of 4 old bytes at 0x10 moves this to 0x14, so a next record at 0x12 is
            // refused and one at 0x14 passes. An insertion has old size 0 and moves nothing, which
            // lets several records share an offset.
            written = r->chg_ob_off + r->chg_old_sz;
        }
    }
    if (!OTUdTreeVN::writeNodeCode(n, out, oldCode, newCode))
        oc_internal("8546", kSource, __LINE__, "Rebuilt code differs from the node's size",
                    "OTUdPhase1WZ::updateObjDepOnOpt");
}

void OTUdAddendPhaseWZ::run(OTUdTree& tree) {
    OBRelocationList* list = tree.context().tables.m_relocations;
    if (!list) return;
    // The new offset of an old offset of the piece node; false when the tree
    // cannot tell it.
    auto newOffset = [&tree](OTTablePos node, uint32_t offset, uint32_t* out) {
        int32_t direction = 0;
        uint32_t magnitude = 0;
        OTTablePos q = node;
        if (tree.getShift(q, direction, magnitude, offset) != 1) return false;
        *out = direction < 0 ? offset - magnitude : direction > 0 ? offset + magnitude : offset;
        return true;
    };
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        oc_poll();
        const OBRelocation rel = list->get(i);
        if (rel.dropped()) continue;
        for (uint32_t t = 0; t < rel.termCount(); ++t) {
            OBRelocationTerm term = rel.term(t);
            // With no addend the reference names the symbol itself and there is no distance to
            // correct.
            if (!term.m_symbol || term.m_addend == 0) continue;
            const OBSymbol* s = OBSymbolList::at(term.m_symbol);
            if (s && oc_CheckSymbol(s, 256)) s = s->m_link.get() ? OBSymbolList::at(s->m_link.get()) : nullptr;
            if (!s || s->type() == 3 || !s->m_piece.get()) continue;
            const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
            OTTablePos sec = piece ? tree.findSectionNode(piece->m_owner) : OTTablePos();
            OTTablePos node = sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
            if (!node) continue;
            // Both ends are old offsets of the piece. For a symbol at 0x10 with addend 0x20 and 4
            // bytes inserted at 0x18, 0x10 stays, 0x30 becomes 0x34 and the addend becomes 0x24.
            const int64_t from = s->m_value, to = from + term.m_addend;
            // The end of the piece itself is accepted, since a reference may name the place just
            // behind the last byte; anything beyond belongs to no offset of this piece.
            if (to < 0 || to > node.as<OTUdTreeSubNode>()->oldSize) continue;
            uint32_t newFrom = 0, newTo = 0;
            if (!newOffset(node, static_cast<uint32_t>(from), &newFrom) ||
                !newOffset(node, static_cast<uint32_t>(to), &newTo))
                continue;
            // The unsigned difference turned signed also serves a place in front of the symbol,
            // whose addend is negative.
            const int32_t addend = static_cast<int32_t>(newTo - newFrom);
            if (addend == term.m_addend) continue;
            term.m_addend = addend;
            // The term is a local copy, so the new addend takes effect only when it is stored back
            // in the list.
            list->setTerm(i, t, term);
        }
    }
}

// The phases built here keep pointers to this object's utilities, so it has to outlive the run.
// The addend phase stands behind the first phase and before the symbol phase, because it reads old
// symbol values against the new layout.
void OTWZUpdate::prepare(OTOptRunner& runner, OTUdTreeWZ* tree, OTOpt* optimizer, OTUdPhase1* phase1,
                         OTUdSecPhase* sections, OTUdDwarfPhase* dwarf, OTUdSymPhase* symbols) {
    if (!phase1)
        phase1 =
            new OTUdPhase1WZ(tree->context().tables, m_pq ? static_cast<OTUdPhase1Utility*>(&phase1PQ) : &phase1WZ);
    if (!dwarf) dwarf = new OTUdDwarfPhase;
    if (!symbols) symbols = new OTUdSymPhase(symUtility());
    if (!sections) sections = new OTUdSecPhaseVN(m_pq ? static_cast<OTUdSecPhaseUtilityVN*>(&secPQ) : &secWZ, tree);
    treeUtility()->init();
    tree->initialize();
    runner.prepare(tree, optimizer, {phase1, new OTUdAddendPhaseWZ, dwarf, symbols, sections});
}
