// The delay-slot exchange of the KX family: a delayed branch, call or return
// and the two-byte instruction of its slot trade places in the object code,
// and every record that names either instruction follows: offset records,
// branch, literal-load and literal records, stack accesses and basic blocks.
// Bytes and records move together or not at all: a pair that the code does
// not hold whole (the slot cut off by the end of the code, or not a two-byte
// instruction) leaves everything as it was.
#include <cstring>

#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_delay";

// The section offset at which the owner's object piece starts. Records count from there, so adding
// it gives the section offsets that callers pass in. It is 0 when no object piece is found, and
// also after a missing object file position has been reported.
uint32_t baseOf(const SCT_SUB_OPT* owner, const char* caller) {
    if (!owner->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    const OBObjectSectionSub* piece = oc_getObObSub(owner, caller);
    return piece ? piece->m_offset : 0;
}

bool delayed(uint16_t op) {
    switch (op) {
    case KXOP_BRA: case KXOP_BSR: case KXOP_JMP: case KXOP_JSR: case KXOP_RTE: case KXOP_RTS: case KXOP_BF_S:
    case KXOP_BT_S: case KXOP_BRAF: case KXOP_BSRF:
        return true;
    default:
        return false;
    }
}

// The length of the instruction at a section offset of the piece, 0xFFFF for
// none the codec knows.
uint16_t lengthAt(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition piecePos,
                  uint32_t offset, KXDecodeTable* t) {
    // At most 14 bytes are handed to the decoder, fewer near the end: a size of 0x20 and an offset
    // of 0x1C give 4. The offset must not lie beyond the size, or the unsigned subtraction wraps;
    // oc_update_delay checks that before it calls.
    uint8_t bytes[14] = {};
    uint32_t size = code->getSize();
    uint32_t have = size - offset < 14 ? size - offset : 14;
    if (!code->getAt(offset, bytes, have)) return 0xFFFF;
    *t = KXDecodeTable{};
    return oc_obtopse(cx, have, bytes, objFilePos, piecePos, offset, &t->table);
}

// A kind chain (JSRINF, MOVINF, LITRINF: object offset first, next last) in
// ascending offset: take one out, put one back behind those of its offset.
// A load's link is a four-byte one.
JSRINF*& nextOf(JSRINF* k) { return k->jsr_nexttblp; }
// These overloads return the link by reference, so the templates below can both follow a chain and
// rewrite it without knowing the field's name or its type.
OCRecordRef<MOVINF>& nextOf(MOVINF* k) { return k->mov_nexttblp; }
LITRINF*& nextOf(LITRINF* k) { return k->litr_nexttblp; }
// These offsets count from the object piece, not from the section; the base has to be added before
// they are compared with a section offset.
uint32_t offsetOf(const JSRINF* k) { return k->jsr_secoffset; }
uint32_t offsetOf(const MOVINF* k) { return k->mov_secoffset; }
uint32_t offsetOf(const LITRINF* k) { return k->litr_secoffset; }

// Finds the entry through the owner's offset records and then takes it off its own chain. The
// offset record must therefore be on the owner's list while this runs. Null comes back when no
// live record names such an entry.
template <class Kind>
Kind* unlinkKind(SCT_SUB_OPT* owner, void*& head, void*& tail, uint16_t instKind, uint32_t sectionOffset) {
    uint32_t base = baseOf(owner, "oc_unlink_kind");
    Kind* found = nullptr;
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r && !found; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & instKind) || !r->off_infptr) continue;
        auto* k = static_cast<Kind*>(r->off_infptr);
        // The entry's own offset is compared, not that of the offset record. During the exchange
        // the offset records have already moved when this is called, while the entries still hold
        // their old places.
        if (base + offsetOf(k) == sectionOffset) found = k;
    }
    if (!found) return nullptr;
    Kind* previous = nullptr;
    Kind* k = static_cast<Kind*>(head);
    for (; k && k != found; k = nextOf(k)) previous = k;
    if (!k) return nullptr;  // not on the chain its offset record names
    if (previous) nextOf(previous) = nextOf(found);
    else head = nextOf(found);
    // When the last entry goes, its predecessor becomes the tail, or null if the chain is now
    // empty. The link is then cleared, so the entry carries nothing of its old chain to its new
    // place.
    if (tail == found) tail = previous;
    nextOf(found) = nullptr;
    return found;
}

// Keeps the chain ascending and puts a record behind those of equal offset: into 2, 6, 6, 8
// another 6 goes before the 8. A null record is ignored.
template <class Kind> void insertKind(SCT_SUB_OPT* owner, void*& head, void*& tail, Kind* record) {
    if (!record) return;
    // Called for its check of the object file position; the base itself is not needed, since the
    // entries of one chain count from the same start.
    baseOf(owner, "oc_insert_kind");
    Kind* previous = nullptr;
    for (Kind* k = static_cast<Kind*>(head); k && offsetOf(k) <= offsetOf(record); k = nextOf(k)) {
        oc_poll();
        previous = k;
    }
    const OCLinkAt<Kind> link = previous ? OCLinkAt<Kind>{nextOf(previous)} : OCLinkAt<Kind>::head(head);
    link.put(record, nextOf(record));
    // put has handed the record the former successor of its place. If there is none, the record is
    // the last one and the tail must follow.
    if (!nextOf(record)) tail = record;
}

// The symbol whose function holds a stack access at a section offset.
const OBSymbol* functionAt(CMPosition objFilePos, CMPosition piecePos, uint32_t offset, const char* caller) {
    const OBSymbol* s = oc_search_sym(objFilePos, piecePos, offset);
    if (!s) oc_internal("1711", kSource, __LINE__, "Illegal Parameter(NULL)", caller);
    return s;
}

// persymp is read as a function record only when the attribute says that the symbol is a function;
// for other symbols the result is null, and the stack services then do nothing.
PFUNC_OPT* functionRecord(const OBSymbol* s, const char* caller) {
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, caller);
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}
}  // namespace

// Takes the first live record at the offset off the list and returns it with an empty link.
// Deleted records are never returned, but they stay linked and still serve as the predecessor when
// the list is closed up.
OFFINF_KX* oc_unlink_offinf(SCT_SUB_OPT* owner, uint32_t sectionOffset) {
    OFFINF_KX* previous = nullptr;
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r; previous = r, r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || oc_obtoseoff(r) != sectionOffset) continue;
        (previous ? previous->next : owner->sub_opt_offinftopp) = r->next;
        if (owner->sub_opt_offinfendp == r) owner->sub_opt_offinfendp = previous;
        r->next = nullptr;
        return r;
    }
    return nullptr;
}

void oc_insert_offinf(SCT_SUB_OPT* owner, OFFINF_KX* record) {
    if (!record) return;
    uint32_t base = baseOf(owner, "oc_insert_offinf");
    uint32_t key = base + record->secoffset;
    OFFINF_KX* previous = nullptr;
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        // A deleted record does not end the search, whatever its offset. With 0x10 and a deleted
        // 0x14 on the list, a record for 0x12 goes behind both. Records of equal offset keep their
        // order, the new one last.
        if (!(r->off_inf & DEL_ON) && base + r->secoffset > key) break;
        previous = r;
    }
    OFFINF_KX*& link = previous ? previous->next : owner->sub_opt_offinftopp;
    record->next = link;
    link = record;
    if (!record->next) owner->sub_opt_offinfendp = record;
}

// The kind flag must fit the template type, because unlinkKind casts the pointer of any offset
// record with that flag to it. The same holds for the MOVINF and LITRINF versions below.
JSRINF* oc_unlink_jsrinf(SCT_SUB_OPT* owner, uint32_t sectionOffset) {
    return unlinkKind<JSRINF>(owner, owner->sub_opt_jsrtopp, owner->sub_opt_jsrendp, INST_JSR, sectionOffset);
}
void oc_insert_jsrinf(SCT_SUB_OPT* owner, JSRINF* record) {
    insertKind(owner, owner->sub_opt_jsrtopp, owner->sub_opt_jsrendp, record);
}
MOVINF* oc_unlink_movinf(SCT_SUB_OPT* owner, uint32_t sectionOffset) {
    return unlinkKind<MOVINF>(owner, owner->sub_opt_movtopp, owner->sub_opt_movendp, INST_MOV, sectionOffset);
}
void oc_insert_movinf(SCT_SUB_OPT* owner, MOVINF* record) {
    insertKind(owner, owner->sub_opt_movtopp, owner->sub_opt_movendp, record);
}
LITRINF* oc_unlink_litrinf(SCT_SUB_OPT* owner, uint32_t sectionOffset) {
    return unlinkKind<LITRINF>(owner, owner->sub_opt_litrtopp, owner->sub_opt_litrendp, INST_LITR, sectionOffset);
}
void oc_insert_litrinf(SCT_SUB_OPT* owner, LITRINF* record) {
    insertKind(owner, owner->sub_opt_litrtopp, owner->sub_opt_litrendp, record);
}

// Moves a branch record by amount bytes and, where the field itself holds the distance, computes
// the displacement again so that the branch still reaches the same place. A missing piece position
// is reported before anything has moved.
void oc_update_jsroff(SCT_SUB_OPT* owner, JSRINF* j, int32_t amount) {
    if (!owner->sub_opt_obsecsub_posp) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    uint32_t base = baseOf(owner, "oc_update_jsroff");
    // Taken before the record moves, because the target can only be worked out from the old place
    // and the old displacement.
    uint32_t before = base + j->jsr_secoffset;
    j->jsr_secoffset += static_cast<uint32_t>(amount);
    // A register branch has no displacement to keep.
    if (j->jsr_kind & (JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP | JSR_JSRN)) return;
    if ((j->jsr_kind & (JSR_BSR | JSR_BRA)) && j->jsr_symtbl_posp) {
        // A branch to another object file or piece is resolved by its
        // relocation, not by the field.
        const OBSymbol* target = OBSymbolList::at(j->jsr_symtbl_posp);
        const SYM_OPT* o = target ? oc_getSymOpt_bySymbol(target, 0, "oc_update_jsroff") : nullptr;
        if (target && !target->m_piece.get()) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        if (!o || o->objfil_posp != owner->sub_opt_objfil_posp ||
            target->m_piece.get() != owner->sub_opt_obsecsub_posp)
            return;
    }
    // The displacement counts two-byte units from four bytes behind the branch. A branch at 0x100
    // with 8 reaches 0x114; moved to 0x102 it needs (0x114 - 0x102 - 4) / 2 = 7. The 64-bit
    // arithmetic keeps a backward branch from wrapping. The target itself is taken to stand still.
    int64_t to = int64_t(before) + 4 + 2 * int64_t(j->jsr_disp);
    int64_t now = int64_t(base) + j->jsr_secoffset;
    j->jsr_disp = static_cast<int16_t>((to - now - 4) / 2);
}

STKACC* oc_unlink_stk(CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset) {
    const OBSymbol* s = functionAt(objFilePos, piecePos, sectionOffset, "oc_unlink_stk()");
    PFUNC_OPT* f = s ? functionRecord(s, "oc_unlink_stk()") : nullptr;
    if (!f) return nullptr;
    // Stack accesses count from the start of their function, not from the piece: for a function at
    // 0x200, section offset 0x206 is looked up as 6.
    uint32_t r = sectionOffset - s->m_value;
    STKACC* previous = nullptr;
    for (auto* a = static_cast<STKACC*>(f->stkacctopp); a; previous = a, a = a->stkacc_nexttblp) {
        oc_poll();
        if (a->stkacc_offset != r) continue;
        if (previous) previous->stkacc_nexttblp = a->stkacc_nexttblp;
        else f->stkacctopp = a->stkacc_nexttblp;
        a->stkacc_nexttblp = nullptr;
        return a;
    }
    return nullptr;
}

// Writes the new offset into the item as well as linking it, so the caller passes the new section
// offset and does not adjust the item first. If no function record covers that offset, the item is
// neither changed nor linked.
void oc_insert_stk(CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset, STKACC* item) {
    const OBSymbol* s = functionAt(objFilePos, piecePos, sectionOffset, "oc_insert_stk()");
    PFUNC_OPT* f = s ? functionRecord(s, "oc_insert_stk()") : nullptr;
    if (!f || !item) return;
    uint32_t r = sectionOffset - s->m_value;
    item->stkacc_offset = r;
    STKACC* previous = nullptr;
    for (auto* a = static_cast<STKACC*>(f->stkacctopp); a && a->stkacc_offset <= r; a = a->stkacc_nexttblp) {
        oc_poll();
        previous = a;
    }
    STKACC** link = previous ? &previous->stkacc_nexttblp : reinterpret_cast<STKACC**>(&f->stkacctopp);
    item->stkacc_nexttblp = *link;
    *link = item;
}

// Shifts by two each block start and end that lies from o to o + 2 inclusive. With o=0x10, a
// boundary at 0x10 becomes 0x12 and one at 0x12 becomes 0x14, while one at 0x14 stays.
void oc_update_delay_blk(CMPosition objFilePos, CMPosition piecePos, uint32_t o) {
    OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) return;
    SCT_SUB_OPT* owner = oc_subOptHead(piece);
    while (owner && owner->sub_opt_objfil_posp != objFilePos) owner = owner->sub_opt_nexttblp;
    if (!owner || !owner->sub_opt_baseblktopp) return;
    uint32_t base = baseOf(owner, "oc_update_delay_blk");
    for (BASEBLK* b = owner->sub_opt_baseblktopp; b; b = b->base_nexttblp) {
        oc_poll();
        if (b->base_sct_sub_posp != piecePos) continue;
        if (base + b->base_sta_off >= o && base + b->base_sta_off <= o + 2) b->base_sta_off += 2;
        if (base + b->base_end_off >= o && base + b->base_end_off <= o + 2) b->base_end_off += 2;
    }
}

// Checks the pair completely before the first write, then exchanges the bytes and carries the
// records along kind by kind. The offset records go first, because the searches for branch, load
// and literal entries run through them.
void oc_update_delay(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, CMPosition, uint32_t o) {
    OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) return;
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubPos(cx.tables, objFilePos, piecePos, o, 1, "oc_update_delay()");
    OBObject* code = piece->m_object;
    // Besides dropping calls that have nothing to work on, this keeps o inside the code, which
    // lengthAt relies on.
    if (!owner || !code || code->getSize() <= o) return;
    KXDecodeTable t;
    if (lengthAt(cx, code, objFilePos, piecePos, o, &t) != 2 || !delayed(t.table.psd_op)) return;
    // The pair must be whole: the slot a two-byte instruction inside the code.
    if (code->getSize() < o + 4 || lengthAt(cx, code, objFilePos, piecePos, o + 2, &t) != 2) return;
    uint8_t pair[4];
    if (!code->getAt(o, pair, 4)) return;
    // The two halves trade places with their inner byte order kept: bytes 1 2 3 4 become 3 4 1 2.
    const uint8_t swapped[4] = {pair[2], pair[3], pair[0], pair[1]};
    code->setAt(o, swapped, 4);

    // Both records are taken out before either goes back. Otherwise, with no record on the slot,
    // the second search would find the first record at its new place and carry it back. The other
    // kinds below follow the same order.
    OFFINF_KX* a = oc_unlink_offinf(owner, o);
    OFFINF_KX* b = oc_unlink_offinf(owner, o + 2);
    if (a) {
        a->secoffset += 2;
        oc_insert_offinf(owner, a);
    }
    if (b) {
        b->secoffset -= 2;
        oc_insert_offinf(owner, b);
    }
    JSRINF* ja = oc_unlink_jsrinf(owner, o);
    JSRINF* jb = oc_unlink_jsrinf(owner, o + 2);
    if (ja) {
        // A branch needs more than a new offset: oc_update_jsroff also corrects its displacement.
        // The load and literal entries further down only have their offsets changed here.
        oc_update_jsroff(owner, ja, 2);
        oc_insert_jsrinf(owner, ja);
    }
    if (jb) {
        oc_update_jsroff(owner, jb, -2);
        oc_insert_jsrinf(owner, jb);
    }
    MOVINF* ma = oc_unlink_movinf(owner, o);
    MOVINF* mb = oc_unlink_movinf(owner, o + 2);
    if (ma) {
        ma->mov_secoffset += 2;
        oc_insert_movinf(owner, ma);
    }
    if (mb) {
        mb->mov_secoffset -= 2;
        oc_insert_movinf(owner, mb);
    }
    LITRINF* la = oc_unlink_litrinf(owner, o);
    LITRINF* lb = oc_unlink_litrinf(owner, o + 2);
    if (la) {
        la->litr_secoffset += 2;
        oc_insert_litrinf(owner, la);
    }
    if (lb) {
        lb->litr_secoffset -= 2;
        oc_insert_litrinf(owner, lb);
    }
    // The displacements are brought up to date at once only if no recheck is pending.
    if (!oc_updateContext(cx.tables).displacementRecheckPending) {
        oc_update_jsrdsp(cx);
        oc_update_movdsp(cx);
    }
    STKACC* s1 = oc_unlink_stk(objFilePos, piecePos, o);
    STKACC* s2 = oc_unlink_stk(objFilePos, piecePos, o + 2);
    if (s1) oc_insert_stk(objFilePos, piecePos, o + 2, s1);
    if (s2) oc_insert_stk(objFilePos, piecePos, o, s2);
    oc_update_delay_blk(objFilePos, piecePos, o);
}
