/*
 * Removes functions and variables that nothing refers to any more, with whatever only they kept in
 * use, and sets up the tree update that works the deletions into the link. ur_main chooses a
 * variant by CPU mode, then builds the tree, the optimizer and the phases and runs them. The
 * optimizer indexes all relocations first, then tests the symbols in turn; deleting one releases
 * the references it held, which leads back to the same test for their targets. Selection and
 * update share the reference counts and SYM_NOREF bits of the symbol records and the deleted flag
 * of the tree nodes, which the first phase reads. Symbols made for jump tables exist only as
 * handles for editing and are retired after the run.
 */
#include "OT/update/ur_opt.h"
#include "OT/update/ur_opt_vn.h"

#include <algorithm>
#include <string>

#include "CM/cm_message.h"
#include "OB/ob_bmap.h"
#include "OB/ob_link.h"
#include "OB/ob_hash.h"
#include "OB/ob_map.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ur_uddbgphase.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ur_opt.cpp";

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

// Null when the record is missing or has no object piece; the callers then take the piece's start
// as offset 0.
const OBObjectSectionSub* objectPieceOf(const SCT_SUB_OPT* r) {
    return r && r->sub_opt_obobsub_posp ? oc_getObObSub(r, "ur_opt") : nullptr;
}

// The unit's record of the object piece that holds a symbol.
SCT_SUB_OPT* recordOf(const OCLinkTables& tables, const OBSymbol* s, const SYM_OPT* o) {
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
    return piece && o ? oc_getSymOpt_bySubOffset(tables, o->objfil_posp, piece, s->m_value, 0, "checkRemovable")
                      : nullptr;
}
}  // namespace

// --- The tree.

void OTURUdTree::recalcSymbolNode(OTTablePos pos) {
    // The gap is updated for every node, but a deleted or kept-as-fill node has no code left to
    // recalculate. UDSYM_CREATED is set in either case.
    updateNodeGap(pos);
    OTURUdTreeSymNode* n = symAt(pos);
    if (!(n->flags & (UDSYM_DELETED | UDSYM_KEPT_PAD))) m_kx->recalcSymbolNode(*this, n);
    n->flags |= UDSYM_CREATED;
}

namespace {
// Whether an offset lies in the code of a deleted node, the room a deleted
// run leaves as fill (UDSYM_KEPT_PAD) included: that room holds none of the
// code that stood there, and the offsets behind its new size name the code
// that follows it.
bool inDeletedCode(const OTURUdTreeSymNode* n, uint32_t offset) {
    // Only the upper end is tested, so the node has to start at or before the offset. With
    // oldOffset 0x100 and oldSize 0x20, offset 0x11F is inside and 0x120 is not.
    return (n->flags & (UDSYM_DELETED | UDSYM_KEPT_PAD)) && offset < n->oldOffset + n->oldSize;
}
}  // namespace

// Returns -1 for an offset whose code is gone and leaves direction and magnitude as they were;
// otherwise the KX utility refines both.
int OTURUdTree::refineShiftInSymbol(OTTablePos&, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                    OTTablePos node) {
    OTURUdTreeSymNode* n = symAt(node);
    if (inDeletedCode(n, offset)) return -1;
    return m_kx->refineShift(n, direction, magnitude, offset);
}

// Finds the inclusive range of old offsets around one offset that can be handled as a single
// stretch. False means there is no such range, and the offset has to be looked up singly.
bool OTURUdTree::shiftStretch(OTTablePos subPos, uint32_t offset, uint32_t& from, uint32_t& to) {
    const OTUdTreeSubNode* sub = subPos.as<OTUdTreeSubNode>();
    if (utility()->m_endInclusive || offset > sub->oldSize) return false;
    const CMPagedTable* nodes = sub->symTable;
    OTTablePos q = nodes->findFloorPosition(offset);
    if (!q) return false;
    const uint32_t key = CMPagedTable::keyAt(q);
    OTTablePos prev = nodes->getPrevPosition(q), next = nodes->getNextPosition(q);
    // When two nodes start at the same offset, the floor search could return either of them, so no
    // stretch is given.
    if ((prev && CMPagedTable::keyAt(prev) == key) || (next && CMPagedTable::keyAt(next) == key)) return false;
    const OTURUdTreeSymNode* n = symAt(q);
    if (inDeletedCode(n, offset)) return false;
    if (!m_kx->shiftStretch(n, offset, from, to)) return false;
    // The utility's range is cut to this node and to the piece. With nodes at 0x40 and 0x80 and a
    // utility range of 0x30 to 0x90, the result is 0x40 to 0x7F.
    from = std::max(from, key);
    to = std::min({to, next ? CMPagedTable::keyAt(next) - 1 : UINT32_MAX, sub->oldSize});
    return true;
}

// Reuses the symbol's node or adds one with edit lists. An empty position means no usable node
// could be made, and checkRemovable then leaves the symbol alone. Only newSize becomes zero;
// oldSize stays, because inDeletedCode and releaseCode still need the old extent.
OTTablePos OTURUdTree::markDeleted(CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    OTTablePos n = piece ? OTUtility::findEntryForObject(*this, piece, symbol) : OTTablePos();
    if (!n) {
        n = addSymbolNode(symbol);
        if (!n || !symAt(n)->createEditLists()) return OTTablePos();
    }
    symAt(n)->flags |= UDSYM_DELETED;
    symAt(n)->newSize = 0;
    return n;
}

// --- Selection and cascade.

void OTUROpt::optimize(OTUdTree& tree) {
    OBLinkModel* m = m_cx.tables.m_model;
    if (!m) return;
    auto& t = static_cast<OTURUdTree&>(tree);
    // The index has to be built before the first test, since removable consults it. A symbol
    // already deleted through the cascade comes up again in this loop and is turned away by its
    // SYM_NOREF bit.
    m_referrers.build(m_cx);
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        checkRemovable(t, p);
    }
}

// The symbol a relocation's term names: an external reference stands for its
// definition.
static CMPosition ur_definitionOf(CMPosition position) {
    // An undefined symbol without a link stands for itself, so the result is a usable key in
    // either case.
    const OBSymbol* s = OBSymbolList::at(position);
    if (s && s->type() <= 2 && s->m_sectionIndex == 0 && s->m_link.get()) return s->m_link.get();
    return position;
}

// Fills two maps: from a definition to the places that name it, and from a section piece to the
// sized symbols lying in it. It is built once per run; later deletions show through the symbol
// records that dropped reads, not through a rebuild.
void URReferrers::build(const OTPassContext& cx) {
    m_places.clear();
    m_holders.clear();
    OBLinkModel* m = cx.tables.m_model;
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!m || !list) return;
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        if (rel.dropped()) continue;
        // Each term counts, so a relocation that combines several symbols keeps all of them
        // referred to.
        for (uint32_t k = 0; k < rel.termCount(); ++k) {
            OBRelocationTerm t = rel.term(k);
            if (t.m_symbol) m_places[ur_definitionOf(t.m_symbol)].push_back({rel.piece(), rel.offset()});
        }
    }
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        // Undefined symbols and those with a reserved section index hold no bytes of a piece, and
        // a symbol of size zero cannot cover a place.
        if (!s || !s->m_size || s->m_sectionIndex == 0 || s->m_sectionIndex >= 0xFF00 || !s->m_piece.get()) continue;
        m_holders[s->m_piece.get()].push_back({s->m_value, s->m_size, s});
    }
    // dropped stops at the first holder that starts behind the place, which is right only in this
    // order.
    for (auto& h : m_holders)
        std::sort(h.second.begin(), h.second.end(), [](const Holder& a, const Holder& b) { return a.value < b.value; });
}

// Whether the bytes at a place go: a symbol that holds them is deleted.
bool URReferrers::dropped(const Place& place) const {
    auto it = m_holders.find(place.piece);
    if (it == m_holders.end()) return false;
    for (const Holder& h : it->second) {
        if (h.value > place.offset) break;
        // The subtraction cannot wrap, as the holder starts at or before the place. Value 0x100
        // with size 0x10 covers 0x10F but not 0x110. Holders may overlap, so the search goes on
        // past one that is still live.
        if (place.offset - h.value >= h.size) continue;
        const SYM_OPT* o = oc_findSymOpt(h.symbol);
        if ((h.symbol->m_status & 0x09) || (o && (o->sym_opt_attr & SYM_NOREF))) return true;
    }
    return false;
}

// The answer can change during the run: if B holds the only reference to A, A counts as referred
// until B gets SYM_NOREF. This is why a target is tested again after its referrer has gone.
bool URReferrers::referred(CMPosition symbol) const {
    auto it = m_places.find(symbol);
    if (it == m_places.end()) return false;
    const OBSymbol* s = OBSymbolList::at(symbol);
    for (const Place& place : it->second) {
        // A reference from its own bytes goes with them.
        if (s && place.piece == s->m_piece.get() && place.offset >= s->m_value && place.offset - s->m_value < s->m_size)
            continue;
        if (!dropped(place)) return true;
    }
    return false;
}

// Tests only and changes nothing. A null map or null referrers skips the test that needs it;
// kxRules adds the alignment and pool literal tests. A symbol that fails any test stays.
bool ur_removable(const OTPassContext& cx, OBMapManageBinary* map, CMPosition symbolPos, bool kxRules,
                  const URReferrers* referrers) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || (s->m_status & 0x0F)) return false;
    uint8_t type = s->type();
    if (type != 0 && type != 1 && type != 2 && type != 14) return false;
    // In ELF, index 0 is an undefined symbol and 0xFFF2 a common one; neither has bytes in a
    // section piece that could be cut.
    if (s->m_sectionIndex == 0 || s->m_sectionIndex == 0xFFF2) return false;
    const SYM_OPT* o = oc_findSymOpt(s);
    // The count has to be zero already. SYM_NOREF marks a symbol deleted earlier, and refusing it
    // here keeps it from being counted twice and ends the recursion of checkRemovable.
    if (!o || (o->sym_opt_inf & SYM_STATUP) || o->ref_cnt || !(o->sym_opt_inf & SYMINF_OBJ_C) ||
        (o->sym_opt_forbid & SYM_DEL_FORBID) || (o->sym_opt_attr & SYM_INTRUPT) ||
        !(o->sym_opt_attr & (SYM_FUNCTION | SYM_VARIABLE)) || (o->sym_opt_attr & SYM_NOREF))
        return false;
    const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
    const MDL_OPT* mdl = file ? oc_getMdlOpt(file) : nullptr;
    if (!mdl || !(mdl->mdl_inf & MDL_IOPINC)) return false;
    SCT_SUB_OPT* rec = recordOf(cx.tables, s, o);
    if (!rec || (rec->sub_opt_inf & 0x25)) return false;
    if (oc_check_entry(cx, rec, s->m_value)) return false;
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
    OBLinkModel* m = cx.tables.m_model;
    // The entry itself, wherever its object piece lies.
    if (m && m->m_elfHeader.m_entrySet && oc_offset_to_abs(cx, s->m_piece.get(), s->m_value) == m->m_elfHeader.m_entry)
        return false;
    const SCT_OPT* so = piece->m_owner ? oc_getSctOpt(piece->m_owner) : nullptr;
    if (so && (so->sct_opt_inf & 0x04)) return false;
    // Cutting a whole multiple of the alignment leaves the code behind it at the same position
    // within an aligned block. In a piece aligned to 32, size 0x40 passes and 0x30 does not; with
    // 16 both pass.
    if (kxRules && (piece->m_align == 16 || piece->m_align == 32) && (s->m_size == 0 || s->m_size % piece->m_align))
        return false;
    if (map && !map->mayRemoveMapSymbol(s->m_info, OBSymbolList::nameOfOffset(s->m_name))) return false;
    // A zero count is not enough: a relocation in bytes that stay still keeps the symbol.
    if (referrers && referrers->referred(symbolPos)) return false;
    if (o->sym_opt_attr & SYM_FUNCTION) {
        // A function goes only with everything of it that others use: (KX) a
        // pool literal that code elsewhere loads would be left pointing at
        // removed bytes.  Its jump tables outside it are read by its own code
        // alone: a table goes with it where its bytes are known and may be
        // cut, and otherwise stays behind, read by nothing (a relocated entry
        // that names the function keeps it through the referrers above).
        const OBObjectSectionSub* op = kxRules ? objectPieceOf(rec) : nullptr;
        uint32_t objOff = op ? op->m_offset : 0;
        if (!kxRules) return true;
        // Offset records count from the object piece, symbol values from the section piece. Value
        // 0x240 in an object piece at 0x200 with size 0x20 gives the range 0x40 up to, but not
        // including, 0x60.
        uint32_t from = s->m_value - objOff, to = from + s->m_size;
        for (const OFFINF_KX* r = rec->sub_opt_offinftopp; r; r = r->next) {
            oc_poll();
            if ((r->off_inf & DEL_ON) || r->secoffset < from) continue;
            // Leaving the loop here relies on the records being in ascending offset order, as do
            // the other walks over this list.
            if (r->secoffset >= to) break;
            const auto* lit = (r->off_inst_kind & INST_LITR) ? static_cast<const LITRINF*>(r->off_infptr) : nullptr;
            if (!lit || !lit->litr_refcnt) continue;
            // Counts the live loads of this literal within the function. If litr_refcnt is 3 and
            // two loads are inside, one load elsewhere still needs the entry and the function
            // stays.
            uint32_t inside = 0;
            for (const OFFINF_KX* q = rec->sub_opt_offinftopp; q; q = q->next) {
                if ((q->off_inf & DEL_ON) || q->secoffset < from) continue;
                if (q->secoffset >= to) break;
                const auto* mov = (q->off_inst_kind & INST_MOV) ? static_cast<const MOVINF*>(q->off_infptr) : nullptr;
                if (mov && mov->mov_litroffp == r) ++inside;
            }
            if (lit->litr_refcnt > inside) return false;
        }
    }
    return true;
}

bool OTUROpt::removable(CMPosition symbolPos) { return ur_removable(m_cx, m_map, symbolPos, true, &m_referrers); }

// SYM_NOREF does double duty: ur_removable refuses the symbol from now on, and
// URReferrers::dropped treats references from its bytes as gone. The name also goes on the map's
// list of deleted symbols.
void ur_recordDeletion(const OBSymbol* s, SYM_OPT* o, uint32_t& deleted) {
    o->sym_opt_attr |= SYM_NOREF;
    ++deleted;
    const char* name = OBSymbolList::nameOfOffset(s->m_name);
    OBMapManageBinary::addDeleteSymbolInfo(s->m_info, name ? name : "");
}

// The order matters. Marking comes first, so a failure leaves the symbol untouched; the deletion
// is recorded before any reference is released, so a function that calls itself is refused when
// its own reference leads back here, and its targets no longer see it as a referrer.
void OTUROpt::checkRemovable(OTURUdTree& tree, CMPosition symbolPos) {
    if (!removable(symbolPos)) return;
    OBSymbol* s = OBSymbolList::at(symbolPos);
    SYM_OPT* o = oc_findSymOpt(s);
    if (!tree.markDeleted(symbolPos)) return;
    ur_recordDeletion(s, o, m_deleted);
    if (o->sym_opt_attr & SYM_FUNCTION) {
        if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) {
            ur_releaseCallees(f, [&](CMPosition callee) { checkRemovable(tree, callee); });
            addJumpTableInDelFunc(tree, f);
        }
    }
    releaseReferencesKX(tree, symbolPos);
}

// Measures a table by its unbroken run of relocated 4-byte entries; 0 means the size is not known
// or the table may not be cut. For a table at 0x100 with relocations at 0x100, 0x104, 0x108 and
// 0x110 the result is 12, or 8 if another symbol starts at 0x108.
uint32_t OTUROpt::jumpTableSize(const OTPassContext& cx, const JMPTBL_INF* table) {
    const OBRelocationList* list = cx.tables.m_relocations;
    OTUtility* u = OTUtility::instance(cx);
    if (!table || !table->sub || !list || !u) return 0;
    const CMPosition piecePos = table->sub->sub_opt_obsecsub_posp;
    // The table ends where another symbol of the piece starts.
    uint32_t limit = 0xFFFFFFFFu;
    const OBObjectFile* unit =
        table->sub->sub_opt_objfil_posp ? OBObjectFileList::at(table->sub->sub_opt_objfil_posp) : nullptr;
    if (unit && unit->m_module) {
        const OBModule* module = OBModuleList::at(unit->m_module);
        uint32_t left = module ? module->m_symbolCount : 0;
        // The list is walked by m_next, so the module's symbol count is what ends the walk at its
        // last symbol.
        for (CMPosition p = module ? module->m_firstSymbol : nullptr; p && left; p = p->m_next, --left) {
            const OBSymbol* t = OBSymbolList::at(p);
            if (!t || t->m_piece.get() != piecePos || !oc_CheckSymbol(t, 0x200)) continue;
            // a table inside another symbol's bytes cannot go without them
            if (t->m_value <= table->offset && table->offset - t->m_value < t->m_size) return 0;
            if (t->m_value > table->offset && t->m_value < limit) limit = t->m_value;
        }
    }
    const OCRelPos first = u->findFirstRelocation(piecePos);
    if (first == OC_NOREL) return 0;
    uint32_t next = table->offset;
    for (uint32_t i = oc_relIndex(list, first); i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        // An offset beyond the expected entry is a gap and ends the table. One below it, such as a
        // second relocation on an entry already counted, is passed over. This depends on the
        // piece's relocations lying together in offset order.
        if (rel.piece() != piecePos || rel.offset() > next) break;
        if (rel.dropped() || rel.offset() < next) continue;
        if (next + 4 > limit) break;
        next += 4;
    }
    return next - table->offset;
}

// Gives each table of the deleted function a symbol of its own, because markDeleted works on
// symbols. These deletions bypass ur_recordDeletion, so they enter neither the count nor the map's
// list.
void OTUROpt::addJumpTableInDelFunc(OTURUdTree& tree, const PFUNC_OPT* f) {
    if (!f) {
        oc_internal("8760", "OT/ur_opt", __LINE__, "Parameter is null", "addJumpTableInDelFunc");
        return;
    }
    for (const auto* j = static_cast<const JMPTBL_INF*>(f->jmptbl_topp); j; j = j->next) {
        oc_poll();
        if (!j->sub) {
            oc_internal("8761", "OT/ur_opt", __LINE__, "JUMP_TABLE is not correct", "addJumpTableInDelFunc");
            return;
        }
        const uint32_t size = jumpTableSize(m_cx, j);
        // A table of unknown size or in a forbidden piece stays in place; the remaining tables are
        // still tried.
        if (!size || (j->sub->sub_opt_inf & SUBINF_FORBID)) continue;
        const CMPosition made = makeSymbolForEdit(j->sub, j->sub->sub_opt_objfil_posp, j->offset, size);
        if (!made) return;
        tree.markDeleted(made);
    }
}

// Makes a symbol that covers the given bytes so that the tree can edit them. Returns null when the
// numbers run out, the record has no piece or the symbol cannot be created.
CMPosition OTUROpt::makeSymbolForEdit(const SCT_SUB_OPT* record, CMPosition objFilePos, uint32_t offset,
                                      uint32_t size) {
    OBLinkModel* m = m_cx.tables.m_model;
    if (!m || !record) return nullptr;
    if (m_counter == 0xFFFFFFFFu) return nullptr;
    std::string name;
    // m_counter is the last number tried. A name the link already has is skipped: if number 7 is
    // taken, 8 is used. deleteTemporarySymbols counts back over the same numbers.
    do {
        ++m_counter;
        name = std::string(namePrefix()) + std::to_string(m_counter);
    } while (m->m_symbols.findSymbol(1, name.c_str()) && m_counter != 0xFFFFFFFFu);
    const CMPosition piecePos = record->sub_opt_obsecsub_posp;
    if (!piecePos) {
        oc_internal("8874", "OT/ur_opt", __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    const CMPosition made = oc_make_sym(m_cx.tables, objFilePos, piecePos, name.c_str(), 0x11, 1);
    if (!made) {
        oc_internal("8761", "OT/ur_opt", __LINE__, "Cannot create symbol ", "makeSymbolForEdit");
        return nullptr;
    }
    OBSymbol* s = OBSymbolList::at(made);
    s->m_value = offset;
    s->m_size = size;
    // This mark tells a made symbol from one of the link that happens to bear the same kind of
    // name.
    if (SYM_OPT* o = oc_findSymOpt(s)) o->sym_opt_showinf = CRT_SYM;
    return made;
}

// Runs after the update, because until then the tree has nodes for these symbols. It looks up
// every number down to 1 and retires only those marked CRT_SYM, so the link's own symbols with
// skipped numbers are kept. The counter ends at 0 after a full pass.
void OTUROpt::deleteTemporarySymbols() {
    OBLinkModel* m = m_cx.tables.m_model;
    if (!m) return;
    for (; m_counter > 0; --m_counter) {
        oc_poll();
        const std::string name = std::string(namePrefix()) + std::to_string(m_counter);
        OBSymbolHashSub e = m->m_symbols.findSymbol(1, name.c_str());
        if (!e) continue;
        if (!e.position()) {
            oc_internal("8878", "OT/ur_opt", __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        OBSymbol* s = OBSymbolList::at(e.position());
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        if (o && (o->sym_opt_showinf & CRT_SYM)) s->m_status |= 0x01;
    }
}

// An index outside the list, or a missing list, releases nothing.
void OTUROpt::releaseRelocationTerms(OTURUdTree& tree, uint32_t index) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!list || index >= list->getCount()) return;
    OBRelocation rel = list->get(index);
    for (uint32_t k = 0; k < rel.termCount(); ++k) {
        OBRelocationTerm t = rel.term(k);
        if (t.m_symbol) releaseReference(tree, t.m_symbol);
    }
}

// Gives back what a deleted symbol used. For a variable these are the relocations in its bytes;
// for a function its offset records are followed, since a pool literal's relocation lies at the
// pool entry and not at the load.
void OTUROpt::releaseReferencesKX(OTURUdTree& tree, CMPosition symbolPos) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    const SYM_OPT* o = oc_findSymOpt(s);
    SCT_SUB_OPT* rec = recordOf(m_cx.tables, s, o);
    OBRelocationList* list = m_cx.tables.m_relocations;
    OTUtility* u = OTUtility::instance(m_cx);
    if (!rec || !u) return;
    CMPosition piecePos = rec->sub_opt_obsecsub_posp;
    // Visits the live relocations of the piece from one section offset up to, but not including,
    // another. It starts at the piece's first relocation and stops at the first one past the
    // range, so it needs them in offset order.
    auto relocationsIn = [&](uint32_t from, uint32_t to, auto each) {
        OCRelPos first = list ? u->findFirstRelocation(piecePos) : OC_NOREL;
        if (first == OC_NOREL) return;
        for (uint32_t i = oc_relIndex(list, first); i < list->getCount(); ++i) {
            oc_poll();
            OBRelocation rel = list->get(i);
            if (rel.piece() != piecePos || rel.offset() >= to) break;
            if (rel.offset() >= from && !rel.dropped()) each(i);
        }
    };
    if (!(o->sym_opt_attr & SYM_FUNCTION)) {
        relocationsIn(s->m_value, s->m_value + s->m_size, [&](uint32_t i) { releaseRelocationTerms(tree, i); });
        return;
    }
    const OBObjectSectionSub* op = objectPieceOf(rec);
    uint32_t objOff = op ? op->m_offset : 0;
    uint32_t from = s->m_value - objOff, to = from + s->m_size;
    for (OFFINF_KX* r = rec->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || r->secoffset < from) continue;
        if (r->secoffset >= to) break;
        if ((r->off_inst_kind & INST_JSR) && r->off_infptr) {
            const auto* j = static_cast<const JSRINF*>(r->off_infptr);
            if ((j->jsr_kind & 0x3F) && j->jsr_symtbl_posp) releaseReference(tree, j->jsr_symtbl_posp);
        } else if ((r->off_inst_kind & INST_MOV) && r->off_infptr) {
            // The release is made for each load, so a literal loaded twice by the function gives
            // back two references.
            const OFFINF_KX* literal = static_cast<const MOVINF*>(r->off_infptr)->mov_litroffp;
            const auto* entry = literal && (literal->off_inst_kind & INST_LITR)
                                    ? static_cast<const LITRINF*>(literal->off_infptr)
                                    : nullptr;
            if (entry && entry->litr_reltbl_posp)
                releaseRelocationTerms(tree, oc_relIndex(m_cx, entry->litr_reltbl_posp));
        } else if (r->off_inst_kind & INST_MOVI20) {
            // Here the relocation is on the instruction itself, so the record's offset is turned
            // back into a section offset. A record at 0x40 in an object piece at 0x200 looks at
            // 0x240 alone.
            uint32_t at = objOff + r->secoffset;
            relocationsIn(at, at + 1, [&](uint32_t i) { releaseRelocationTerms(tree, i); });
        }
    }
}

// Takes one use off a symbol and then tests whether it can go too. For an external reference both
// its own count and that of its definition drop, and the test is made on the definition. A count
// already at zero stays there.
void OTUROpt::releaseReference(OTURUdTree& tree, CMPosition symbolPos) {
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
    if (type != 1 && type != 2 && type != 14) return;
    SYM_OPT* o = oc_findSymOpt(s);
    if (o && o->ref_cnt) --o->ref_cnt;
    if (reference) {
        if (SYM_OPT* ro = oc_findSymOpt(reference)) {
            if (ro->ref_cnt) --ro->ref_cnt;
            // Once its last use is gone, the external reference is itself marked as unreferenced.
            if (!ro->ref_cnt) ro->sym_opt_attr |= SYM_NOREF;
        }
    }
    // The test is made whatever the count is now; ur_removable refuses the symbol while other uses
    // remain.
    checkRemovable(tree, used);
}

// --- The first phase.

void OTURUdPhase1KX::releaseCode(OTURUdTreeSymNode* n) {
    // Lowers the count of each live pool literal once for every load in the deleted code. Without
    // it, a literal that other code shares would still seem used by loads that are gone. The
    // literal itself is not deleted here.
    SCT_SUB_OPT* rec = n->getSubOpt();
    if (!rec) return;
    uint32_t from = n->oldOffset - n->getObjectOffset(), to = from + n->oldSize;
    for (OFFINF_KX* r = static_cast<OFFINF_KX*>(n->getFirstOffinf()); r; r = r->next) {
        oc_poll();
        if (r->off_inf & (DEL_ON | OFF_MAKE_ON)) continue;
        if (r->secoffset >= to) break;
        if (r->secoffset < from || !(r->off_inst_kind & INST_MOV) || !r->off_infptr) continue;
        OFFINF_KX* literal = static_cast<MOVINF*>(r->off_infptr)->mov_litroffp;
        auto* entry =
            literal && (literal->off_inst_kind & INST_LITR) ? static_cast<LITRINF*>(literal->off_infptr) : nullptr;
        if (entry && !(literal->off_inf & DEL_ON) && entry->litr_refcnt) --entry->litr_refcnt;
    }
}

void OTURUdPhase1KX::onSymbolNode(OTUdTree& tree, OTTablePos pos) {
    OTURUdTreeSymNode* n = symAt(pos);
    m_tree->padBeforeNode(tree, pos);
    if (n->flags & UDSYM_DELETED) {
        // The literal counts are released before the run is deleted and the symbol's record freed,
        // while the loads can still be read from the node's records.
        releaseCode(n);
        deleteDeletedRun(tree, pos);
        freeSymOpt(pos);
    }
    tree.recalcSymbolNode(pos);
    m_kx->keepLiteralAlignment(tree, pos);
    if (!(n->flags & 0x4000)) m_tree->padAfterNode(tree, pos);
}

// --- The symbol phase.

void OTURUdSymPhase::setLconstValue(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, LCONST* l, uint32_t newSymbol,
                                    uint32_t newTarget, int result) {
    // With result -1 or -3 the constant gets no new value: it is marked LC_RESET with offset 0.
    // Other results go to the base class.
    if (result != -1 && result != -3)
        return OTUdSymPhase::setLconstValue(tree, sub, symbol, l, newSymbol, newTarget, result);
    l->lc_flg |= LC_RESET;
    l->lc_offset = 0;
}

// --- The section phase.

void OTURUdSecPhase::updateLabelRecord(OTTablePos node, void* record, uint32_t base) {
    // Without a tree or a node the record is left as it is. prepare sets the tree only on the
    // section phase it makes itself.
    if (m_treeForLabels && node) m_treeForLabels->walkNodes(node, static_cast<OFFINF_KX*>(record), base);
}

// --- The pass.

void OTURKXUpdate::prepare(OTOptRunner& runner, OTUdTree* tree, OTOpt* optimizer, OTUdPhase1* phase1,
                           OTUdSecPhase* sections, OTUdDwarfPhase* dwarf, OTUdSymPhase* symbols) {
    // A null phase stands for the default one, so a caller passes only what it wants to differ.
    // The phases go to the runner in the order first phase, debug information, symbols, sections.
    if (!phase1) phase1 = new OTURUdPhase1KX(tree->context().tables, &phase1Utility, &treeUtility);
    if (!dwarf) dwarf = new OTUdDwarfPhase;
    if (!symbols) symbols = new OTUdSymPhase(&symUtility);
    if (!sections) {
        auto* deletion = new OTURUdSecPhase(&secUtility);
        deletion->m_treeForLabels = tree;
        sections = deletion;
    }
    // The utility is initialized before the tree, which in ur_main was constructed with a pointer
    // to it.
    treeUtility.init();
    tree->initialize();
    runner.prepare(tree, optimizer, {phase1, dwarf, symbols, sections});
}

void ur_main(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    uint32_t cpu = cx.globals.m_cpuMode;
    // The masks are tried in order and the first match decides: mode 0x1800 matches 0x1000 before
    // 0x81F and takes the WZ path with true. Modes with a bit of 0x60 continue below.
    if (!(cpu & 0x60)) {
        if (cpu & 0x18000) return ur_mainWZ(cx, false);
        if (cpu & 0x1000) return ur_mainWZ(cx, true);
        if (cpu & 0x81F) return ur_mainVN(cx);
        oc_internal("8103", kSource, __LINE__, "Illegal Cpu Type", "ur_main");
        return;
    }
    // The list is shared by all maps, so names left from an earlier run have to go first.
    OBMapManageBinary::deletedSymbolInfo().clear();
    OBMapManageBinary map(*m);
    // Declared outside the inner block because the tree and the phases hold pointers to its
    // utilities; it has to outlive the runner.
    OTURKXUpdate kx;
    OTUtility::getInstanceKX(cx);
    OTUROpt* optimizer = nullptr;
    {
        OTOptRunner runner;
        optimizer = new OTUROpt(cx, &map);
        kx.prepare(runner, new OTURUdTree(cx, &kx.treeUtility), optimizer, nullptr, nullptr, new OTURUdDbgPhase,
                   new OTURUdSymPhase(&kx.symUtility));
        runner.run();
        // Both calls stay inside the block, while the runner still exists.
        optimizer->afterRun();
        optimizer->deleteTemporarySymbols();
    }
    // The instance obtained above has to last through the run, as jumpTableSize and
    // releaseReferencesKX fetch it again; without it they do nothing.
    OTUtility::release(cx);
    // The records of the removed code go for good now.  The clean-up in front
    // of the next pass keeps a deleted literal load or label move, whose code
    // other passes leave in place; left to it, a record of removed code would
    // keep its place before the re-layout and name whatever code moved there.
    ca_check_DEL_ON_tbl(cx);
}
