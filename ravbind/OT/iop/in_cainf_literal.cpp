// The literal readers of KX code.  A literal block describes each literal
// word, a call/jump block each call or jump through a register with the MOV
// that loads its target and the literal that MOV reads, a literal-MOV block
// each PC-relative load.  The blocks come in any order, so a reader that meets
// a MOV or a literal before its own block leaves a placeholder (INST_UNDEF)
// that the later block completes.  Each record hangs on the piece's offset
// record at its offset; the three lists of a piece are kept in ascending
// offset, newest first among equal offsets.
#include "OT/codec/oc_psdtbl.h"
#include "OT/iop/in_cainf_literal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_serch.h"

namespace {

// Inserts into a list kept in ascending offset with its tail and one hint.
template <class T, class Offset, class Next>
void insertSorted(void*& head, void*& tail, T* record, T*& hint, Offset offsetOf, Next nextOf) {
    T*& h = reinterpret_cast<T*&>(head);
    T*& t = reinterpret_cast<T*&>(tail);
    uint32_t offset = offsetOf(record);
    if (!h) {
        h = t = record;
        return;
    }
    if (offsetOf(t) < offset) {
        nextOf(t) = record;
        t = record;
        return;
    }
    T* previous = nullptr;
    T* at = h;
    // The hint may be of another piece's list: it counts only once found here.
    if (hint) {
        for (T* k = h; k; k = nextOf(k))
            if (k == hint) {
                if (offsetOf(hint) < offset) {
                    previous = hint;
                    at = nextOf(hint);
                }
                break;
            }
    }
    while (at && offsetOf(at) < offset) {
        oc_poll();
        previous = at;
        at = nextOf(at);
    }
    nextOf(record) = at;
    if (previous) {
        nextOf(previous) = record;
        hint = previous;
    } else {
        h = record;
    }
}

// Pushes a cell on a literal's or a load's cells and answers it, null when
// no memory is left.  It is made in the cells' pool the caller asked for
// once, inline: the reader pushes a cell per load and per call or jump, and
// a call cost as much as the two links' making.
[[gnu::always_inline]] inline OFFINF_CELL* pushCell(OCRecordRef<OFFINF_CELL>& head, OFFINF_KX* off,
                                                    OCRecordPool& cells) {
    OFFINF_CELL* c = oc_makeInPool<OFFINF_CELL>(cells);
    if (!c) return nullptr;
    c->offinfp = off;
    c->next = head;
    head = c;
    return c;
}

int cellCount(const OFFINF_CELL* c) {
    int n = 0;
    for (; c; c = c->next) ++n;
    return n;
}

// The loads counted of the literals the load reader met last.  A literal
// pooled for many loads is met by each of them, and a count walked from its
// cells each time grew with the square of its loads.  While the reader runs,
// a literal's cells only grow at the head, each by the reader itself: a
// count taken at a head holds for as long as the head is the same.  The
// heads are held and compared as links, with no read of a cell.
class CellCounts {
public:
    int of(const LITRINF* l) {
        Slot& s = m_slots[slotOf(l)];
        if (s.literal != l || !(s.head == l->litr_movoffp)) s = {l, l->litr_movoffp, cellCount(l->litr_movoffp)};
        return s.count;
    }
    // After the load's cell went on the literal's head.
    void pushed(const LITRINF* l, const OFFINF_CELL* cell) {
        Slot& s = m_slots[slotOf(l)];
        if (s.literal == l && s.head == cell->next) {
            s.head = l->litr_movoffp;
            ++s.count;
        }
    }

private:
    struct Slot {
        const LITRINF* literal = nullptr;
        OCRecordRef<OFFINF_CELL> head = nullptr;
        int count = 0;
    };
    static size_t slotOf(const LITRINF* l) { return (reinterpret_cast<uintptr_t>(l) / sizeof(LITRINF)) % kSlots; }
    static constexpr size_t kSlots = 16;
    Slot m_slots[kSlots];
};

// Whether the code at a load record is a load from the literal pool, with
// oc_movanalIfLoad's answer and what it writes.  The load reader asks it of
// every load of a piece: the piece's object code is looked up once per piece,
// and each load's word is read from the code's bytes in place, not through a
// look-up of the record's piece and a copy.  A record that does not hang on
// the piece it is asked of as the reader makes its records goes through the
// codec's own look-up.
class LoadWords {
public:
    bool isLoad(const OTPassContext& cx, const SCT_SUB_OPT* sub, CMPosition piecePos,
                const OBObjectSectionSub* piece, OFFINF_KX* record) {
        if (!piece || !sub->sub_opt_obsecsub_posp || !record->objfil_posp ||
            static_cast<CMPosition>(record->obsecsub_posp) != piecePos ||
            static_cast<CMPosition>(record->secsub_posp) != sub->sub_opt_obsecsub_posp)
            return oc_movanalIfLoad(cx.tables, record);
        if (sub != m_sub) {
            m_sub = sub;
            m_code = SUB_AT(sub->sub_opt_obsecsub_posp);
        }
        const OBObject* code = m_code ? m_code->m_object : nullptr;
        if (!code) return false;
        const uint8_t* bytes = code->data();
        const uint32_t at = piece->m_offset + record->secoffset, size = code->getSize();
        if (at > size || size - at < 2) return false;
        return oc_movanalIfLoadWord(cx.tables, record, bytes + at);
    }

private:
    const SCT_SUB_OPT* m_sub = nullptr;
    const OBSectionSub* m_code = nullptr;
};

// The offset record at an offset of the piece through its index; a new one of
// kind when there is none (made set).
OFFINF_KX* offinfAt(const OTPassContext& cx, OBObjectFile* unit, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                    uint16_t kind, bool& made) {
    made = false;
    INOffsetEntry* e = in_Offset_Find_Insert(sub, offset);
    if (!e) return nullptr;
    if (!e->value) {
        e->value = in_Make_Offtbl_KX(cx, unit, sub, piecePos, offset, kind);
        made = true;
    }
    return static_cast<OFFINF_KX*>(e->value);
}

// The record loop of the three readers: each record is read whole from the
// block and handed to f, which returns 1 to go on, 0 to stop the reader (a
// forbidden piece) and -1 after an internal error.
template <class F>
int forEachRecord(const OTPassContext& cx, const uint8_t* start, uint8_t kind, uint32_t width, const char* reader,
                  const char* endText, const char* name, F f) {
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    if (!b.m_size) return 0;
    in_dumpBlock(reader, start, b);
    for (uint32_t at = 0; at < b.m_size; at += width) {
        oc_poll();
        const uint8_t* c = start + b.m_offset + at;
        if (b.m_size - at < width) {
            const uint8_t* n = c;
            const char* section = b.m_size - at >= 4 ? in_stringAt(cx.reader, in_IOP_Get4(&n), endText) : "";
            in_internal(cx.reader, "8009", __LINE__, CMString(endText) + (section ? section : ""), name);
            return -1;
        }
        int r = f(c);
        if (r != 1) return -1;
    }
    return 0;
}

}  // namespace

void in_Clear_Literal_Hints(INReaderState& reader) {
    reader.m_litrHint = nullptr;
    reader.m_movHint = nullptr;
}

LITRINF* in_Make_LITRINF(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset, uint8_t flags,
                         uint16_t count) {
    if (!sub || !piecePos) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)",
                    in_unitName(cx.reader.m_unit));
        return nullptr;
    }
    LITRINF* l = oc_makeInPool<LITRINF>();
    if (!l) return nullptr;
    l->litr_secoffset = offset;
    l->litr_addrflag = (flags & 0x80) ? 1 : 0;
    l->litr_size4 = (flags & 0x40) ? 1 : 0;
    l->litr_refcnt = count;
    insertSorted(sub->sub_opt_litrtopp, sub->sub_opt_litrendp, l, cx.reader.m_litrHint,
                 [](LITRINF* r) { return r->litr_secoffset; }, [](LITRINF* r) -> LITRINF*& { return r->litr_nexttblp; });
    return l;
}

MOVINF* in_Make_MOVINF(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                       uint8_t stackAccess) {
    if (!sub || !piecePos) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)",
                    in_unitName(cx.reader.m_unit));
        return nullptr;
    }
    MOVINF* m = oc_makeInPool<MOVINF>();
    if (!m) return nullptr;
    m->mov_secoffset = offset;
    m->mov_stackacc = stackAccess;
    insertSorted(sub->sub_opt_movtopp, sub->sub_opt_movendp, m, cx.reader.m_movHint,
                 [](MOVINF* r) { return r->mov_secoffset; }, [](MOVINF* r) -> auto& { return r->mov_nexttblp; });
    return m;
}

int in_Cmplinfv3_LiteralDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t*) {
    const char* endText = "IOP: Illegal Literal Addition Information :";
    INPieceLookup lookup;
    // The literals of a piece come mostly in rising offset: each search of a
    // literal's relocation goes on from the last one's answer.  The reader
    // edits neither the relocation list, its index nor a piece's code, so a
    // literal of the section sub asked last asks without the cursor's checks.
    OCRelocationCursor relocationAt;
    return forEachRecord(cx, start, IOP_LITERAL, 15, "in_Cmplinfv3_LiteralDev", endText, name, [&](const uint8_t* c) {
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t offset = in_IOP_Get4(&c);
        uint32_t size = in_IOP_Get4(&c);
        uint8_t flags = *c++;
        uint16_t count = in_IOP_Get2(&c);
        const char* section;
        CMPosition piecePos;
        const OBObjectSectionSub* piece;
        SCT_SUB_OPT* sub;
        int found = in_pieceOfNameAt(cx, unit, name, nameIndex, endText, "IOP: Literal Addition Section Not Found:",
                                     "8011", lookup, section, piecePos, piece, sub);
        if (found != 1) return found;
        uint32_t relocation = relocationAt.inPieceUnedited(cx, piece->m_piece, piece->m_offset + offset);
        if (count != 0 && relocation) {
            OBRelocation r = cx.tables.m_relocations->get(relocation - 1);
            CMPosition symbol = nullptr;
            for (uint32_t k = 0, n = r.termCount(); k < n && !symbol; ++k) symbol = r.term(k).m_symbol;
            if (!symbol) {
                in_internal(cx.reader, "8878", __LINE__, "Position is NULL", "SYM_AT");
                return -1;
            }
            if (SYM_OPT* so = oc_findSymOpt(OBSymbolList::at(symbol)))
                so->ref_cnt += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(count)));
        }
        if ((flags & 0x40) ? size != 4 : size != 2) {
            in_internal(cx.reader, "8002", __LINE__,
                        CMString("IOP: Literal Addition Size Information:") + section + " Literal Size except (2 or 4)",
                        name);
            return -1;
        }
        bool made;
        OFFINF_KX* r = offinfAt(cx, unit, sub, piecePos, offset, INST_LITR, made);
        if (!r) return -1;
        if (made) {
            LITRINF* l = in_Make_LITRINF(cx, sub, piecePos, offset, flags, count);
            if (!l) return -1;
            l->litr_reltbl_posp = relocation;
            r->off_infptr = l;
        } else if (r->off_inst_kind == (INST_LITR | INST_UNDEF)) {
            r->off_inst_kind = INST_LITR;
            LITRINF* l = static_cast<LITRINF*>(r->off_infptr);
            l->litr_addrflag = (flags & 0x80) ? 1 : 0;
            l->litr_size4 = (flags & 0x40) ? 1 : 0;
            l->litr_reltbl_posp = relocation;
            if (cellCount(l->litr_movoffp) > static_cast<int16_t>(count)) {
                in_internal(
                    cx.reader, "8002", __LINE__,
                    CMString("IOP: Literal Addition Information:") + section + " Literal Reference Counter a few!",
                    name);
                return -1;
            }
            l->litr_refcnt = count;
        } else {
            in_internal(cx.reader, "8050", __LINE__,
                        CMString("IOP: Literal Addition Size Information:") + section +
                            "Literal Type Not (INST_UNDEF|INST_LITR)",
                        name);
            return -1;
        }
        r->off_skip = static_cast<uint8_t>(size);
        return 1;
    });
}

int in_Cmplinfv3_JSRGroupDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                             const uint8_t* start, const uint8_t*) {
    const char* endText = "IOP: Illegal JSR Group Addition Information :";
    const char* groupText = "IOP: JSR Group Addition Information:";
    INPieceLookup lookup;
    OCRecordPool& cells = oc_poolOf<OFFINF_CELL>();
    return forEachRecord(cx, start, kind, 17, "in_Cmplinfv3_JSRGroupDev", endText, name, [&](const uint8_t* c) {
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t offset = in_IOP_Get4(&c);
        uint32_t literalOffset = in_IOP_Get4(&c);
        uint32_t movOffset = in_IOP_Get4(&c);
        uint8_t code = *c;
        const char* section = in_sectionNameAt(cx, lookup, nameIndex, endText);
        if (!section) return -1;
        static const uint32_t kKinds[] = {JSR_JSR, JSR_JMP, JSR_BSRF, JSR_BRAF, JSR_JSRN};
        if (code > 4) {
            in_internal(cx.reader, "8002", __LINE__, CMString(groupText) + "[Illegal Branch Kind!=(JSR/JMP/BSRF/BRAF)]",
                        name);
            return -1;
        }
        CMPosition piecePos;
        const OBObjectSectionSub* piece;
        SCT_SUB_OPT* sub;
        int found = in_pieceOf(cx, unit, name, section, "IOP: OBObjectSectionSub Not Found:", "8002", lookup, piecePos,
                            piece, sub);
        if (found != 1) return found;
        bool made;
        OFFINF_KX* jsr = offinfAt(cx, unit, sub, piecePos, offset, INST_JSR, made);
        if (!jsr) return -1;
        if (!made && jsr->off_inst_kind != INST_LABEL) {
            in_internal(cx.reader, "8002", __LINE__, CMString(groupText) + "[Illegal OFFINF_KX != (JSRINF)]", name);
            return -1;
        }
        // The codec decodes the call or jump once: the check that it is the
        // reported kind reads the field the branch record takes.
        uint32_t field;
        if (!oc_isBranchKindAt(cx, jsr, kKinds[code], field)) {
            in_Leave_Undescribed_Piece(unit, sub);
            return 1;
        }
        jsr->off_inst_kind |= INST_JSR;
        JSRINF* j = in_Make_JSRINF(cx, unit, sub, piecePos, offset, kKinds[code]);
        if (!j) return -1;
        jsr->off_infptr = j;
        oc_jsranalOfField(cx, jsr, kKinds[code], field);
        jsr->off_skip = code == 4 ? 2 : 4;
        if (movOffset == 0xFFFFFFFFu) return 1;
        OFFINF_KX* mov = offinfAt(cx, unit, sub, piecePos, movOffset, INST_MOV | INST_UNDEF, made);
        if (!mov) return -1;
        uint16_t k = mov->off_inst_kind;
        if (made) {
            if (!(mov->off_infptr = in_Make_MOVINF(cx, sub, piecePos, movOffset, 0))) return -1;
        } else if (k == INST_LABEL) {
            if (!(mov->off_infptr = in_Make_MOVINF(cx, sub, piecePos, movOffset, 0))) return -1;
            mov->off_inst_kind = INST_MOV | INST_LABEL | INST_UNDEF;
        } else if ((k & ~(INST_LABEL | INST_UNDEF)) != INST_MOV) {
            in_internal(cx.reader, "8002", __LINE__, CMString(groupText) + "[Illegal OFFINF_KX != (MOVINF)]", name);
            return -1;
        }
        j->jsr_movoffp = mov;
        MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
        if (!pushCell(m->mov_jmpoffp, jsr, cells)) return -1;
        if (m->mov_jmprefcnt == 0xFFFFFFFFu) {
            in_internal(cx.reader, "8002", __LINE__, CMString(groupText) + "MOVINF.mov_jmprefcnt Overflow", name);
            return -1;
        }
        ++m->mov_jmprefcnt;
        if (literalOffset == 0xFFFFFFFFu) {
            in_internal(cx.reader, "8002", __LINE__,
                        CMString(groupText) + "[Illegal OFFINF_KX != (LITINF:offset or disp)]", name);
            return -1;
        }
        OFFINF_KX* literal = offinfAt(cx, unit, sub, piecePos, literalOffset, INST_LITR | INST_UNDEF, made);
        if (!literal) return -1;
        k = literal->off_inst_kind;
        if (made) {
            if (!(literal->off_infptr = in_Make_LITRINF(cx, sub, piecePos, literalOffset, 1, 0))) return -1;
        } else if (k != INST_LITR && k != (INST_LITR | INST_LABEL) && k != (INST_LITR | INST_UNDEF)) {
            in_internal(cx.reader, "8002", __LINE__, CMString(groupText) + "[Illegal OFFINF_KX != (LITRINF)]", name);
            return -1;
        }
        m->mov_litroffp = literal;
        return 1;
    });
}

int in_Cmplinfv3_LiteralMOVDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* endText = "IOP: Illegal Literal Reference MOV Addition Information :";
    INPieceLookup lookup;
    CellCounts counts;
    LoadWords words;
    OCRecordPool& cells = oc_poolOf<OFFINF_CELL>();
    return forEachRecord(
        cx, start, IOP_LITERAL_MOV, 9, "in_Cmplinfv3_LiteralMOVDev", endText, name, [&](const uint8_t* c) {
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint32_t movOffset = in_IOP_Get4(&c);
            uint8_t flags = *c;
            const char* section;
            CMPosition piecePos;
            const OBObjectSectionSub* piece;
            SCT_SUB_OPT* sub;
            int found = in_pieceOfNameAt(cx, unit, name, nameIndex, endText, "IOP: OBObjectSectionSub Not Found:",
                                         "8002", lookup, section, piecePos, piece, sub);
            if (found != 1) return found;
            bool made;
            OFFINF_KX* mov = offinfAt(cx, unit, sub, piecePos, movOffset, INST_MOV, made);
            if (!mov) return -1;
            uint16_t k = mov->off_inst_kind;
            uint8_t stack = (flags & 0x80) ? 1 : 0;
            if (made) {
                if (!(mov->off_infptr = in_Make_MOVINF(cx, sub, piecePos, movOffset, stack))) return -1;
            } else if (k == INST_LABEL) {
                if (!(mov->off_infptr = in_Make_MOVINF(cx, sub, piecePos, movOffset, stack))) return -1;
                mov->off_inst_kind = INST_MOV | INST_LABEL;
            } else if (k == (INST_MOV | INST_UNDEF) || k == (INST_MOV | INST_LABEL | INST_UNDEF)) {
                mov->off_inst_kind = static_cast<uint16_t>(k & ~INST_UNDEF);
            } else {
                // What is there already was made from where another load's
                // displacement reaches: the code is not what the information says.
                in_Leave_Undescribed_Piece(unit, sub);
                return 1;
            }
            mov->off_skip = 2;
            MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
            if (!words.isLoad(cx, sub, piecePos, piece, mov)) {
                in_Leave_Undescribed_Piece(unit, sub);
                return 1;
            }
            // The literal is where the load's displacement reaches: a load whose
            // literal the information does not name (or names with fewer loads)
            // is code the information does not describe.
            uint32_t literalOffset =
                m->mov_kind ? ((movOffset + 4) & ~3u) + 4u * m->mov_disp : movOffset + 4 + 2u * m->mov_disp;
            if (literalOffset & 1) {
                in_Leave_Undescribed_Piece(unit, sub);
                return 1;
            }
            OFFINF_KX* literal = offinfAt(cx, unit, sub, piecePos, literalOffset, INST_LITR | INST_UNDEF, made);
            if (!literal) return -1;
            k = literal->off_inst_kind;
            bool final = false;
            if (made) {
                if (!(literal->off_infptr =
                          in_Make_LITRINF(cx, sub, piecePos, literalOffset, m->mov_kind ? 0xC0 : 0x80, 0)))
                    return -1;
            } else if (k == INST_LITR || k == (INST_LITR | INST_LABEL)) {
                final = true;
            } else if (k != (INST_LITR | INST_UNDEF)) {
                in_Leave_Undescribed_Piece(unit, sub);
                return 1;
            }
            LITRINF* l = static_cast<LITRINF*>(literal->off_infptr);
            if (final && counts.of(l) >= l->litr_refcnt) {
                in_Leave_Undescribed_Piece(unit, sub);
                return 1;
            }
            m->mov_litroffp = literal;
            const OFFINF_CELL* cell = pushCell(l->litr_movoffp, mov, cells);
            if (!cell) return -1;
            counts.pushed(l, cell);
            return 1;
        });
}

void in_Make_Dummy_MOVINF(const OTPassContext& cx, OBObjectFile* unit, const char* name, SCT_SUB_OPT* sub,
                          LITRINF* literal, uint32_t movOffset, bool literal2) {
    in_clearCurrentFunction(cx.reader);
    CMPosition piecePos = sub->sub_opt_obobsub_posp;
    OFFINF_KX* mov = in_Make_Offtbl_KX(cx, unit, sub, piecePos, literal2 ? movOffset + 1 : movOffset, INST_MOV);
    if (!mov) return;
    if (literal2) mov->secoffset = movOffset;
    MOVINF* m = in_Make_MOVINF(cx, sub, piecePos, movOffset, 0);
    if (!m) return;
    OFFINF_KX* owner = nullptr;
    for (OFFINF_KX* r = sub->sub_opt_offinftopp; r; r = r->next)
        if (r->off_infptr == literal) {
            owner = r;
            break;
        }
    if (!owner) {
        in_internal(cx.reader, "8054", __LINE__, "Not found OFFINF_KX(LITRINF)", in_unitName(unit));
        return;
    }
    (void)name;
    owner->off_relflg |= OFFKX_DBL_LOW;
    m->mov_litroffp = owner;
    m->mov_kind = 1;
    mov->off_inf |= DEL_ON;
    mov->off_infptr = m;
    pushCell(literal->litr_movoffp, mov, oc_poolOf<OFFINF_CELL>());
}

void in_Cmplinfv3_MakeDummyMOVINFDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit,
                                     const char* name) {
    for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(r);
        if (!sub) continue;
        if (sub->sub_opt_obobsub_posp != r || sub->sub_opt_objfil_posp != position) {
            in_internal(cx.reader, "8053", __LINE__,
                        "OBS is in the contradicting condition when judging from the offset value.", name);
            return;
        }
        LITRINF* p = nullptr;
        for (LITRINF* e = static_cast<LITRINF*>(sub->sub_opt_litrtopp); e; p = e, e = e->litr_nexttblp) {
            oc_poll();
            if (e->litr_refcnt != 0 || e->litr_reltbl_posp || !e->litr_addrflag || !e->litr_size4) continue;
            if (!p || p->litr_secoffset + 4 != e->litr_secoffset) {
                sub->sub_opt_inf |= SUBINF_FORBID;
                break;
            }
            if (p->litr_reltbl_posp || !p->litr_addrflag || !p->litr_size4) continue;
            if (p->litr_refcnt == 0) {
                sub->sub_opt_inf |= SUBINF_FORBID;
                break;
            }
            for (OFFINF_CELL* cell = p->litr_movoffp; cell && !e->litr_movoffp; cell = cell->next) {
                uint32_t at = cell->offinfp->secoffset + 2;
                MOVINF* following = static_cast<MOVINF*>(sub->sub_opt_movtopp);
                while (following && following->mov_secoffset <= cell->offinfp->secoffset)
                    following = following->mov_nexttblp;
                for (;;) {
                    oc_poll();
                    if (following && following->mov_secoffset < at) {
                        in_internal(cx.reader, "8052", __LINE__, "The condition of MOVINF(offset value) contradicts.",
                                    name);
                        return;
                    }
                    bool taken = (following && following->mov_secoffset == at) || in_Offset_Find(sub, at);
                    if (!taken) break;
                    if (following && following->mov_secoffset == at) following = following->mov_nexttblp;
                    at += 2;
                }
                in_Make_Dummy_MOVINF(cx, unit, name, sub, e, at, false);
            }
        }
    }
}
