// The WZ common-code pass as an update of the link: the masters and the
// calls that replace their occurrences are filed in the tree, the update
// phases write them and move what lies behind, and the pass then gives each
// master its place, its size and its label records.
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/samecode/cc_wz_state.h"
#include "OT/samecode/cc_main_vn.h"
#include "OT/samecode/cc_main_wz.h"
#include "OT/samecode/cc_udtree_wz.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_wz.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/iop/oc_sni.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/cc_main";
constexpr uint8_t kRts = 0x02;
// The three zero bytes are the field of the 24-bit displacement; the relocation made with each
// call covers them, so the edit itself never knows the distance.
constexpr uint8_t kBsrA[4] = {0x05, 0x00, 0x00, 0x00};
constexpr uint32_t kCallSize = 4;
// The provisional place of a copied relocation behind its piece's end.
constexpr uint32_t kCopyDistance = 6;

// The record of the master's unit in its piece: the last of that unit.
SCT_SUB_OPT* masterRecord(const MSTCODE* m) {
    // The walk goes on to the end of the chain, so a later live record of the same unit replaces
    // an earlier one; the result is null when the unit has no live record in the piece.
    SCT_SUB_OPT* found = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(m->mst_sctsub_pos)); r; r = r->sub_opt_nexttblp)
        if (r->sub_opt_objfil_posp == m->mst_objfil_pos && !(r->sub_opt_inf & SUBINF_DELETED)) found = r;
    return found;
}

// The offset of the record's object piece, 0 when the record is null or names none. Subtracting it
// turns a section offset into the record-relative offset that the offset records use: section
// offset 0x120 in an object piece at 0x100 becomes 0x20.
uint32_t objectOffsetOf(const SCT_SUB_OPT* r) {
    const OBObjectSectionSub* o =
        r && r->sub_opt_obobsub_posp ? oc_getObObSub(r, "OTCCOptWZ::createOffinf") : nullptr;
    return o ? o->m_offset : 0;
}

// The pass as the update's optimizer.
class OTCCOptWZStep : public OTOpt {
public:
    explicit OTCCOptWZStep(OTCCOptWZ* pass) : m_pass(pass) {}
    // The cast holds because run() hands the update an OTCCUdTreeWZ and no other tree.
    void optimize(OTUdTree& tree) override { m_pass->decideWZ(static_cast<OTCCUdTreeWZ&>(tree)); }

private:
    OTCCOptWZ* m_pass;
};

// The first phase: a master node is its records alone; every other node is
// sized and written as in the family's update.
class OTCCUdPhase1WZ : public OTUdPhase1WZ {
public:
    using OTUdPhase1WZ::OTUdPhase1WZ;
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override {
        OTURUdTreeSymNode* n = node.as<OTURUdTreeSymNode>();
        if (!(n->flags & CCUD_MASTER)) return OTUdPhase1WZ::onSymbolNode(tree, node);
        tree.updateNodeGap(node);
        // A master is filed with an old size of 0, so its growth is its whole size: 30 bytes of
        // code and the RTS give 31. A negative growth becomes 0, since the cast to unsigned would
        // turn it into a huge size.
        const int64_t size = OTUdTree::growthOf(n);
        n->newSize = size > 0 ? static_cast<uint32_t>(size) : 0;
        tree.recalcSymbolNode(node);
    }
};

// The section phase: a relocation the pass moved into a master keeps its
// place in the master's code, wherever the master now lies.
class OTCCUdSecPhaseWZ : public OTUdSecPhaseVN {
public:
    OTCCUdSecPhaseWZ(OTUdSecPhaseUtilityVN* utility, OTCCUdTreeWZ* tree, OBRelocationList* relocations)
        : OTUdSecPhaseVN(utility, tree), m_cc(tree), m_relocations(relocations) {}
    // Takes over only relocations that carry the 0x20 mark of moveRelocationWZ and whose offset
    // masterOffset can map to a place in a master. Everything else, also a marked relocation that
    // is not found there, goes the family's way.
    int updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) override {
        OBRelocationList* list = m_relocations;
        const REL_OPT* o = list ? static_cast<const REL_OPT*>(list->getOptimizeInfo(index)) : nullptr;
        uint32_t to = 0;
        if (o && (o->rel_opt_accinf & 0x20) && sub) {
            const uint32_t offset = list->get(index).offset();
            if (m_cc->masterOffset(sub, offset, to)) {
                list->setOffset(index, to);
                const uint32_t top = list->getInstructionTop(index);
                // The instruction start moves by the same distance as the field, which keeps the
                // field's place within the instruction. The unsigned difference also works
                // backwards: a field going from 0x206 to 0x1F6 takes a start of 0x205 to 0x1F5.
                if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(index, top + (to - offset));
                return 1;
            }
        }
        return OTUdSecPhaseVN::updateOBRelocationDepOnOpt3(tree, sub, index);
    }

private:
    OTCCUdTreeWZ* m_cc;
    OBRelocationList* m_relocations;
};
}  // namespace

// --- The steps of a moved relocation.

void addSymbolReferences(OBRelocationList* list, OCRelPos relPos) {
    if (relPos == OC_NOREL || !list) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    const uint32_t i = oc_relIndex(list, relPos);
    OBRelocation rel = list->get(i);
    const REL_OPT* o = static_cast<const REL_OPT*>(list->getOptimizeInfo(i));
    for (uint32_t t = 0; t < rel.termCount(); ++t) {
        oc_poll();
        // The count goes to the definition, not to the external reference that the term names.
        // Terms without a symbol are passed over, and a symbol named by two terms is counted
        // twice.
        if (CMPosition s = rel.term(t).m_symbol) cc_symref_incdec_vn(oc_definitionOf(s), 1, o);
    }
}

// Appends a record for this relocation to the chain its optimizer words lead to. For a copied
// relocation those words came from the source, so the chain found here is the source's. A
// relocation without such a record needs none and is left as it is.
void OTCCOpt::makeSconst(OCRelPos relPos) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (relPos == OC_NOREL || !list) {
        oc_internal("8522", kSource, __LINE__, "Null Pointer", "(OTCCOpt::makeSconst)");
        return;
    }
    const uint32_t i = oc_relIndex(m_cx, relPos);
    auto* o = static_cast<REL_OPT*>(list->getOptimizeInfo(i));
    auto* last = o ? static_cast<SCONST*>(o->rel_opt_sconstptr) : nullptr;
    if (!last) return;
    while (last->sc_next) last = last->sc_next;
    OBRelocation rel = list->get(i);
    // The term count stands for "none found" and also keeps the loop running. With three terms and
    // symbols in terms 1 and 2, the value starts at 3, becomes 1 at the second step and ends the
    // loop.
    uint32_t term = rel.termCount();
    for (uint32_t t = 0; t < rel.termCount() && term == rel.termCount(); ++t)
        if (rel.term(t).m_symbol) term = t;
    if (term == rel.termCount()) return;
    if (!m_current || !oc_unitsubposchk(m_current->mst_objfil_pos, m_current->mst_sctsub_pos)) {
        oc_internal("8547", kSource, __LINE__, "MSTCODE table is not correct ", "(OTCCOpt::makeSconst)");
        return;
    }
    auto* made = oc_make<SCONST>();
    *made = *last;
    // The structure copy brings the old record's fields along; the link, the term and the
    // relocation are then set for the new record, which becomes the end of the chain.
    made->sc_next = nullptr;
    made->sc_termno = term;
    made->sc_relpos = relPos;
    last->sc_next = made;
    // From here the relocation points to its own record instead of the one inherited with the
    // source's words.
    o->rel_opt_sconstptr = made;
}

// --- The optimizer.

OCRelPos OTCCOptWZ::copyRelocation(OCRelPos source, uint32_t fieldInInstruction) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    const OBSectionSub* piece = SUB_AT(m_current->mst_sctsub_pos);
    const OBObjectFile* file = m_current->mst_objfil_pos ? OBF_AT(m_current->mst_objfil_pos) : nullptr;
    if (source == OC_NOREL || !list) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    if (!piece || !file) {
        oc_internal(!piece ? "8874" : "8870", kSource, __LINE__, "Position is NULL", !piece ? "SUB_AT" : "OBF_AT");
        return OC_NOREL;
    }
    const uint32_t s = oc_relIndex(m_cx, source);
    OBRelocation rel = list->get(s);
    // The terms and optimizer words are taken by value before the new relocation is added;
    // afterwards the pointer to the source's words serves only as a null test.
    std::vector<OBRelocationTerm> terms;
    for (uint32_t t = 0; t < rel.termCount(); ++t) terms.push_back(rel.term(t));
    // With a piece of 0x200 bytes the field goes to 0x206, and a field 1 byte into its instruction
    // gives an instruction start of 0x205. The start stays at or behind the piece's end as long as
    // the field lies at most 6 bytes into the instruction.
    const uint32_t at = piece->m_size + kCopyDistance;
    for (OBRelocationTerm& t : terms) t.m_offset = at;
    REL_OPT words{};
    const auto* so = static_cast<const REL_OPT*>(list->getOptimizeInfo(s));
    if (so) words = *so;
    const OCRelPos made = oc_make_reltbl(m_cx, file->m_module, m_current->mst_sctsub_pos, at, terms.data(),
                                         static_cast<uint32_t>(terms.size()), 1);
    if (made == OC_NOREL) {
        oc_internal("8541", kSource, __LINE__, "New OBRelocation can not Added", "cc_make_setrls");
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    const uint32_t i = oc_relIndex(m_cx, made);
    // moveRelocationWZ measures from this start. Without it the field itself would land on the
    // first byte of the moved instruction.
    list->setInstructionTop(i, at - fieldInInstruction);
    if (REL_OPT* o = oc_getRelOpt(*list, made)) *o = so ? words : REL_OPT{};
    // Lets moveRelocationWZ find the source again, whose literal-constant record it copies.
    m_cx.sameCodeWZ.copySource[made] = source;
    return made;
}

void OTCCOptWZ::moveRelocationWZ(OCRelPos relPos, uint32_t newOffset) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (relPos == OC_NOREL || !list) return;
    const uint32_t i = oc_relIndex(m_cx, relPos);
    const uint32_t offset = list->get(i).offset();
    const uint32_t top = list->getInstructionTop(i);
    // With the field at 0x206, the start at 0x205 and a newOffset of 0x300, the field moves to
    // 0x301 and the start to 0x300. When no start is recorded, the field itself is taken as the
    // start and lands on newOffset.
    const uint32_t from = top == OBRelocationList::NO_INSTRUCTION_TOP ? offset : top;
    list->setOffset(i, offset + (newOffset - from));
    list->setInstructionTop(i, newOffset);
    if (!m_current->mst_objfil_pos || !OBF_AT(m_current->mst_objfil_pos)) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    if (list->get(i).piece() != m_current->mst_sctsub_pos) list->setPiece(i, m_current->mst_sctsub_pos);
    addSymbolReferences(m_cx.tables.m_relocations, relPos);
    // The copy's record is the source relocation's (cc_copy_lconst, shared
    // with VN), with no work words of the source's update.
    const auto source = m_cx.sameCodeWZ.copySource.find(relPos);
    if (LCONST* lc = source == m_cx.sameCodeWZ.copySource.end() ? nullptr : cc_copy_lconst(m_cx, m_current, source->second)) {
        lc->lc_work[0] = lc->lc_work[1] = 0;
        lc->lc_relpos = relPos;
        lc->lc_termno = 0;
        // The record is filed under the definition of the symbol in term 0, in keeping with the
        // term number set above. Without a symbol there no list would hold the record, so it is
        // freed.
        if (CMPosition s = list->get(i).term(0).m_symbol) oc_newlconst_set(oc_definitionOf(s), lc);
        else std::free(lc);
    }
    // The mark by which the section phase recognizes a relocation that belongs to a master's code.
    if (REL_OPT* o = oc_getRelOpt(*list, relPos)) o->rel_opt_accinf |= 0x20;
    makeSconst(relPos);
}

// Files one edit per instruction and a last one for the RTS, all under the master's symbol.
// mst_change is set only after the RTS is filed, so a return on an error leaves it unset, and
// makeFunctionCall then replaces no occurrence with a call to an incomplete master.
void OTCCOptWZ::makeFunction() {
    MSTCODE* m = m_current;
    const OBSectionSub* piece = SUB_AT(m->mst_sctsub_pos);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OTUdTreeSubNode* sub = OTCCUdTreeWZ::subNodeOf(*m_tree, piece);
    if (!sub) return;
    // The source relocations of the master's code: the first occurrence's,
    // by their field's offset in the code.
    const COMCODE* first = m->mst_cmntblp;
    OBRelocationList* list = m_cx.tables.m_relocations;
    std::vector<std::pair<uint32_t, OCRelPos>> sources;
    for (uint32_t k = 0; list && first && m->mst_rlstblp && k < m->mst_rlstblp->count; ++k) {
        const OCRelPos r = m->mst_rlstblp->entries[k].rel;
        // The field's section offset less the occurrence's start: a field at 0x1005 in an
        // occurrence at 0x1000 is kept as 5. This matches the offsets at which the loop below
        // walks the master's code.
        sources.emplace_back(list->get(oc_relIndex(m_cx, r)).offset() - first->cmn_secoffset, r);
    }
    OTTablePos node;
    OTOCChangeObjWZ codec;
    for (uint32_t offset = 0; offset < m->mst_codsize;) {
        oc_poll();
        const uint16_t n = codec.lookupPattern(m->mst_objbufptr + offset, m->mst_codsize - offset);
        // A length of 0 must be refused along with 0xFFFF, because the loop advances by n and
        // would never end.
        if (n == 0xFFFF || n == 0) {
            oc_internal("8549", kSource, __LINE__, "OTOCChangeObjWZ::searchPattbl error", "OTCCOptWZ::makeFunction");
            return;
        }
        auto* c = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
        if (!c) {
            CMMessage::instance().putMessage(3320);
            return;
        }
        m_edit = c;
        std::memcpy(c->chg_code, m->mst_objbufptr + offset, n);
        c->chg_flg = COD_ADD | COD_FUNCL;
        c->chg_new_sz = n;
        // Every edit of the master names the same old offset, the end of the piece's old code,
        // because the master has no old bytes of its own.
        c->chg_ob_off = piece->m_size;
        c->obf_pos = m->mst_objfil_pos;
        c->sym_pos = m->mst_sym_pos;
        // The place is needed before the edit is filed, since the relocations of this instruction
        // are moved to it first. The last argument singles out the master's first instruction.
        const uint32_t placed = m_tree->getPlacementOffset(sub, piece->m_size, piece->m_align, offset == 0);
        for (const auto& [at, source] : sources) {
            // Only fields within this instruction are taken: with offset 4 and n 3 these are 4, 5
            // and 6, and a field at 5 is passed on as 1 byte into the instruction.
            if (at < offset || at >= offset + n) continue;
            const OCRelPos copy = copyRelocation(source, at - offset);
            if (copy == OC_NOREL) {
                // The edit is not in the tree yet, so it is freed here.
                std::free(c);
                return;
            }
            // The edit names the first relocation of its instruction; further ones are copied and
            // moved all the same.
            if (!c->chg_rel_posp) c->chg_rel_posp = copy;
            moveRelocationWZ(copy, placed);
        }
        node = m_tree->addEdit(m->mst_sym_pos, sub, c, 0, CCUD_MASTER);
        if (!node) return;
        // The place of the first instruction is the place of the whole master, so it is recorded
        // once.
        if (offset == 0) m_tree->setPlacement(node.as<OTURUdTreeSymNode>(), placed);
        offset += n;
    }
    auto* r = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
    if (!r) {
        CMMessage::instance().putMessage(3320);
        return;
    }
    m_edit = r;
    r->chg_code[0] = kRts;
    r->chg_flg = COD_ADD;
    r->chg_new_sz = 1;
    r->chg_ob_off = piece->m_size;
    r->obf_pos = m->mst_objfil_pos;
    r->sym_pos = m->mst_sym_pos;
    node = m_tree->addEdit(m->mst_sym_pos, sub, r, 0, CCUD_MASTER);
    // The RTS edit doubles as the sign that the master is complete; makeFunctionCall, finish and
    // run all test it.
    if (node) m->mst_change = r;
}

// Replaces each occurrence in turn. An error ends the walk, and the occurrences not reached keep
// cmn_change unset, so finish counts no reference for them.
void OTCCOptWZ::makeFunctionCall() {
    MSTCODE* m = m_current;
    if (!m->mst_change) return;
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        oc_poll();
        const OBSectionSub* piece = SUB_AT(c->cmn_subtblno);
        if (!piece) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        // The edit is filed under the function that contains the occurrence, not under the master,
        // because it is that function's code that shrinks.
        const CMPosition function = OTCCUdTreeWZ::getSymbolPosition(m_cx, c->cmn_subtblno, c->cmn_unitno, c->cmn_secoffset);
        if (!function) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const OCRelPos relPos = makeCallRelocationWZ(m_cx, c);
        if (relPos == OC_NOREL) return;
        auto* r = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
        if (!r) {
            CMMessage::instance().putMessage(3320);
            return;
        }
        m_edit = r;
        std::memcpy(r->chg_code, kBsrA, kCallSize);
        r->chg_flg = COD_CHG;
        r->chg_new_sz = kCallSize;
        // The whole occurrence gives way to 4 bytes. For 30 bytes of common code each call saves
        // 26; two calls save 52 against the 31 bytes of the master, a gain of 21 before any
        // alignment.
        r->chg_old_sz = m->mst_codsize;
        r->chg_ob_off = c->cmn_secoffset;
        r->obf_pos = c->cmn_unitno;
        r->chg_rel_posp = relPos;
        r->sym_pos = function;
        const OBSymbol* fs = OBSymbolList::at(function);
        OTUdTreeSubNode* sub = OTCCUdTreeWZ::subNodeOf(*m_tree, piece);
        // Unlike a master, the function already has bytes in the link, so its present size goes
        // along as the old size.
        if (!m_tree->addEdit(function, sub, r, fs ? fs->m_size : 0, CCUD_CALLS)) return;
        c->cmn_change = r;
        // The call's records, at its place in the unit's object piece.
        SCT_SUB_OPT* pr = oc_getSymOpt_bySubOffset(m_cx.tables, c->cmn_unitno, piece, c->cmn_secoffset, 0,
                                                   "OTCCOptWZ::makeFunctionCall");
        // The occurrence holds a section offset, while the records count from the start of their
        // object piece.
        if (pr) makeCallOffinfWZ(m_cx, pr, c->cmn_secoffset - objectOffsetOf(pr), relPos);
        if (SNI_CHILD* child = oc_SNI_Child_Add(c->cmn_unitno, c->cmn_subtblno, c->cmn_sym_pos, c->cmn_secoffset))
            child->sni_child_call_stack_size = 4;
    }
}

// Needs the final layout, since the label is taken from the node's newOffset; finish therefore
// calls it after the update has run.
void OTCCOptWZ::createOffinf(const OTURUdTreeSymNode* node) {
    MSTCODE* m = m_current;
    if (!m->mst_sctsub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (!m->mst_sym_pos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    SCT_SUB_OPT* pr = masterRecord(m);
    if (!pr || !node) return;
    auto* a = oc_make<OFFINF_WZ>();
    auto* b = oc_make<OFFINF_WZ>();
    OFFINF_WZ* last = in_WZ_Offinf_Head(pr);
    while (last && last->next) last = last->next;
    const uint32_t start = node->newOffset - objectOffsetOf(pr);
    // The last record serves as a pattern for the fields not set below. The fields common to both
    // new records are set before the second is copied from the first.
    if (last) *a = *last;
    a->objfil_posp = pr->sub_opt_objfil_posp;
    a->obsecsub_posp = pr->sub_opt_obobsub_posp;
    a->secsub_posp = pr->sub_opt_obsecsub_posp;
    a->off_flg = 0;
    *b = *a;
    a->secoffset = start;
    a->off_kind = OFFWZ_LABEL;
    a->off_gapsize = 0;
    a->off_flg = OFF_MAKE_ON;
    // The second record marks the RTS right behind the code: with a start of 0x200 and 30 bytes of
    // code it lies at 0x21E and spans 1 byte.
    b->secoffset = start + m->mst_codsize;
    b->off_kind = OFFWZ_MARKED;
    b->off_gapsize = 1;
    b->off_infptr = nullptr;
    b->off_flg = 0;
    // Both records go in as a pair at the end of the chain, or become the whole chain when it is
    // empty. The end pointer must follow, or it would still name the old last record.
    if (last) {
        b->next = last->next;
        last->next = a;
    } else {
        b->next = nullptr;
        pr->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(a);
    }
    a->next = b;
    if (!b->next) pr->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(b);
    if (SYM_OPT* o = oc_getSymOpt_bySymPos(m->mst_sym_pos, 0, "OTCCOptWZ::createOffinf")) o->sym_lbl_offinfp = a;
    VALUEINF_WZ* v = in_Make_Value_Record(m->mst_sym_pos);
    if (!v) return;
    // The list is given by pointers to its head and tail, so an empty list needs the head set as
    // well, while the tail changes in both cases.
    WZList labels = in_WZ_LBL_List(pr);
    if (*labels.tail) static_cast<VALUEINF_WZ*>(*labels.tail)->next = v;
    else *labels.head = v;
    *labels.tail = v;
    a->off_infptr = v;
}

// Runs inside the update, as its optimizer step. The search must be complete before the first edit
// is filed, because it compares the code as it stands and fills the master list that the loop
// below walks.
void OTCCOptWZ::decideWZ(OTCCUdTreeWZ& tree) {
    m_tree = &tree;
    cc_clear_tables(m_cx);
    CCState& st = m_cx.sameCode;
    const INOptGlobals& g = m_cx.globals;
    // A minimum of 0 in the options means that none was given, and 30 bytes are used.
    st.sameSize = g.m_sameCodeMinimum ? g.m_sameCodeMinimum : 30;
    st.cc_same_section_only = 0;
    oc_clearRelocationCaches(m_cx.tables);
    cc_make_hashtbl_wz(m_cx);
    {
        CCWzReach reach(m_cx);
        cc_search_phase_wz(m_cx, reach);
    }
    cc_free_srchblks(m_cx);
    oc_clearRelocationCaches(m_cx.tables);
    for (m_current = st.mstHead; m_current; m_current = m_current->mst_nextp) {
        oc_poll();
        // A master already made or refused by the overlay check is passed over, and its
        // occurrences stay as they are.
        if (m_current->mst_made || !cc_overlay_check(m_cx, m_current->mst_sctsub_pos, m_current->mst_cmntblp)) continue;
        // Set before the symbol is made, so this alone does not prove a usable master; later steps
        // also ask for mst_sym_pos and mst_change.
        m_current->mst_made = 1;
        makeFunctionSymbol();
        if (!m_current->mst_sym_pos) continue;
        makeFunction();
        makeFunctionCall();
    }
    oc_clearLookupCaches(m_cx.tables);
    m_tree = nullptr;
}

// Reads the places the update has settled, so m_tree must be set again after decideWZ has cleared
// it; without a tree no node is found and the fault below is reported.
void OTCCOptWZ::finish() {
    for (m_current = m_cx.sameCode.mstHead; m_current; m_current = m_current->mst_nextp) {
        oc_poll();
        MSTCODE* m = m_current;
        if (!m->mst_made || !m->mst_sym_pos || !m->mst_change) continue;
        OBSymbol* s = SYM_AT(m->mst_sym_pos);
        const OBSectionSub* piece = SUB_AT(m->mst_sctsub_pos);
        const OTURUdTreeSymNode* node = nullptr;
        if (m_tree && piece)
            if (OTUdTreeSubNode* sub = OTCCUdTreeWZ::subNodeOf(*m_tree, piece))
                if (OTTablePos q = OTUtility::findEntryByKey(sub, m->mst_sym_pos)) node = q.as<OTURUdTreeSymNode>();
        if (!s || !node) {
            oc_internal("8546", kSource, __LINE__, "Master code is not at its place", "OTCCOptWZ::finish");
            return;
        }
        s->m_value = node->newOffset;
        // The symbol covers the RTS too: 30 bytes of code give a size of 31.
        s->m_size = m->mst_codsize + 1;
        m->mst_secoffset = node->newOffset;
        createOffinf(node);
        // Every call refers to the master once.
        for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp)
            if (c->cmn_change)
                if (SYM_OPT* so = oc_findSymOpt(s)) ++so->ref_cnt;
    }
    m_current = nullptr;
    oc_clearLookupCaches(m_cx.tables);
}

void OTCCOptWZ::run() {
    // The map is keyed by relocation positions of one run, so it starts empty and is emptied again
    // at the end.
    m_cx.sameCodeWZ.copySource.clear();
    {
        OTWZUpdate update(m_pq);
        OTOptRunner runner;
        auto* tree = new OTCCUdTreeWZ(m_cx, update.treeUtility());
        // WZ and PQ differ here only in the utilities handed to the phases; the tree, the
        // optimizer step and the phases themselves are the same.
        OTUdPhase1Utility* phase1 = m_pq ? static_cast<OTUdPhase1Utility*>(&update.phase1PQ) : &update.phase1WZ;
        OTUdSecPhaseUtilityVN* sections = m_pq ? static_cast<OTUdSecPhaseUtilityVN*>(&update.secPQ) : &update.secWZ;
        update.prepare(runner, tree, new OTCCOptWZStep(this), new OTCCUdPhase1WZ(m_cx.tables, phase1),
                       new OTCCUdSecPhaseWZ(sections, tree, m_cx.tables.m_relocations));
        runner.run();
        m_tree = tree;
        // Called while the update and its runner still exist, because it reads the tree's nodes.
        finish();
        m_tree = nullptr;
    }
    CCState& st = m_cx.sameCode;
    // The messages need the masters with their final places, so they come after finish and before
    // the list is freed.
    for (m_current = st.mstHead; m_current; m_current = m_current->mst_nextp)
        if (m_current->mst_made && m_current->mst_sym_pos && m_current->mst_change) outputInformationMessages();
    cc_free_masters(st);
    m_current = nullptr;
    m_cx.sameCodeWZ.copySource.clear();
}
