// Jump records that passes make, the basic blocks of an object piece after an
// edit, and the no-operation filler of the KX family.
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "CM/cm_endian.h"
#include "DW/dw_main.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/dump/ex_dump.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_blk";

uint32_t baseOf(const SCT_SUB_OPT* owner, const char* caller) {
    const OBObjectSectionSub* piece = oc_getObObSub(owner, caller);
    return piece ? piece->m_offset : 0;
}
}  // namespace

OFFINF_KX* oc_CreateOff(const OCLinkTables& tables, CMPosition obf, CMPosition piecePos, uint32_t o, uint32_t kind,
                        uint16_t disp) {
    auto* r = oc_make<OFFINF_KX>(1);
    if (!r) return nullptr;
    auto* j = oc_make<JSRINF>(1);
    if (!j) {
        oc_freeRecord(r);
        return nullptr;
    }
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    if (!obf) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, obf, SUB_AT(piecePos), o, 1, "oc_CreateOff");
    if (!owner) return nullptr;
    const uint32_t base = baseOf(owner, "oc_CreateOff");
    r->objfil_posp = obf;
    r->obsecsub_posp = owner->sub_opt_obobsub_posp;
    r->secsub_posp = piecePos;
    r->secoffset = o - base;
    r->off_inst_kind = INST_JSR;
    r->off_inf = OFF_MAKE_ON;
    r->off_relflg = OFF_REL_NON;
    r->off_infptr = j;
    j->jsr_secoffset = o - base;
    j->jsr_kind = j->jsr_kindc = kind;
    j->jsr_disp = j->jsr_dispc = j->jsr_chdisp = static_cast<int16_t>(disp);
    // The jump chain in offset order, behind those of the same offset.
    JSRINF* previous = nullptr;
    for (auto* k = static_cast<JSRINF*>(owner->sub_opt_jsrtopp); k && k->jsr_secoffset <= j->jsr_secoffset;
         k = k->jsr_nexttblp)
        previous = k;
    JSRINF** jlink = previous ? &previous->jsr_nexttblp : reinterpret_cast<JSRINF**>(&owner->sub_opt_jsrtopp);
    j->jsr_nexttblp = *jlink;
    *jlink = j;
    if (!j->jsr_nexttblp) owner->sub_opt_jsrendp = j;
    // The offset record before the first live one above it.
    OFFINF_KX* before = nullptr;
    for (OFFINF_KX* k = owner->sub_opt_offinftopp; k; k = k->next) {
        oc_poll();
        if (!(k->off_inf & DEL_ON) && k->secoffset > r->secoffset) break;
        before = k;
    }
    OFFINF_KX** link = before ? &before->next : &owner->sub_opt_offinftopp;
    r->next = *link;
    *link = r;
    if (!r->next) owner->sub_opt_offinfendp = r;
    return r;
}

void oc_adjust_basic(const OCLinkTables& tables, CMPosition obf, OBSectionSub* piece, uint32_t p, uint16_t shrink,
                     uint32_t d) {
    if (!obf) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, obf, piece, p, 1, "oc_adjust_basic");
    if (!owner) return;
    const uint32_t base = baseOf(owner, "oc_adjust_basic");
    const uint32_t e = p + d - 1;
    for (BASEBLK** link = &owner->sub_opt_baseblktopp; *link;) {
        oc_poll();
        BASEBLK* b = *link;
        const uint32_t b0 = base + b->base_sta_off, b1 = base + b->base_end_off;
        if (shrink) {
            if (b1 - 1 < p) {
            } else if (e < b0) {
                b->base_sta_off -= d;
                b->base_end_off -= d;
            } else if (p <= b0) {
                if (e >= b1 - 1) {
                    // the whole block went with the deleted code
                    *link = b->base_nexttblp;
                    oc_freeRecord(b);
                    continue;
                }
                if (p < b0) b->base_sta_off = p - base;
                b->base_end_off -= d;
            } else if (e < b1 - 1) {
                b->base_end_off -= d;
            } else {
                b->base_end_off = p - base;
            }
        } else if (p <= b0) {
            b->base_sta_off += d;
            b->base_end_off += d;
        } else if (p <= b1 - 1) {
            b->base_end_off += d;
        }
        link = &b->base_nexttblp;
    }
}

void oc_basicblupdate(const OCLinkTables& tables, CMPosition obf, CMPosition piecePos, uint32_t o,
                      const CODCH* record) {
    if (!obf || !piecePos || !record) {
        oc_internal("8899", kSource, __LINE__, "Illgal Parameter(NULL)", "oc_basicblupdate()");
        return;
    }
    oc_unitsubposchk(obf, piecePos);
    OBSectionSub* piece = SUB_AT(piecePos);
    const SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, obf, piece, o, 1, "oc_basicblupdate");
    if (!owner) return;
    if (owner->sub_opt_sctinf & SCTINF_DATA_GROUP) {
        oc_internal("8992", kSource, __LINE__, "Illegal Update Section(Not P-Section)", "oc_basicblupdate()");
        return;
    }
    if (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
        oc_internal("8996", kSource, __LINE__, "This SCT_SUB_OPT is Absolute Area", "oc_basicblupdate()");
        return;
    }
    const bool kx = (oc_cpumod(tables) & CPUMOD_KX) != 0;
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    CODCH current = *record;
    for (bool first = true;; first = false) {
        uint16_t kind = oc_codetbl_check(&current);
        if (kind == CODE_CHG_EQ) return;
        if (kx && first && kind == CODE_DEL) {
            uint32_t opened = 0;
            while (gap && gap->Gap_update == GAP_ADD) {
                opened += uint32_t(int32_t(gap->Gap_Size));
                gap = gap->gap_next;
            }
            if (opened >= current.chg_old_sz) return;
            current.chg_old_sz -= opened;
        }
        uint32_t p = current.chg_ob_off, d = 0;
        uint16_t shrink = oc_codetbl_range(kind, &p, &d, &current) == 1 ? 1 : 0;
        oc_adjust_basic(tables, obf, piece, p, shrink, d);
        uint32_t at = 0;
        if (!gap || !oc_GetGapCode(obf, piecePos, &at, &current, gap)) return;
        gap = gap->gap_next;
    }
}

uint8_t* oc_make_nopcode(uint32_t n) {
    auto* buffer = static_cast<uint8_t*>(oc_maketbl(n ? n : 1, 1));
    if (!buffer) return nullptr;
    // Any count: a counter of the units is as wide as the count itself.
    for (uint32_t k = 0; k + 2 <= n; k += 2) cm_set2WithDefaultEndian(buffer + k, 0x0009);
    return buffer;
}

uint32_t oc_litr_bytes_inrange(const SCT_SUB_OPT* owner, uint32_t start, uint32_t end) {
    if (!owner) return 0;
    const uint32_t base = baseOf(owner, "oc_litr_bytes_inrange");
    uint32_t bytes = 0;
    bool constant = false;
    for (const OFFINF_KX* k = owner->sub_opt_offinftopp; k; k = k->next) {
        if ((k->off_inf & DEL_ON) || !(k->off_inst_kind & INST_LITR) || !k->off_infptr) continue;
        const uint32_t at = base + k->secoffset;
        if (at < start || at >= end) continue;
        bytes += static_cast<const LITRINF*>(k->off_infptr)->litr_size4 ? 4 : 2;
        if (!(k->off_relflg & OFF_REL_GAP)) constant = true;
    }
    return constant ? bytes : 0;
}

OFFINF_KX* oc_move_offinf(const OTPassContext& cx, OFFINF_KX* first, uint32_t n, uint32_t limit) {
    OFFINF_KX* answer = nullptr;
    OBRelocationList* relocations = cx.tables.m_relocations;
    for (OFFINF_KX* k = first; k; k = k->next) {
        oc_poll();
        if (k->off_inf & DEL_ON) {
            answer = k;
            continue;
        }
        const auto* objectPiece =
            k->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(k->obsecsub_posp->m_data) : nullptr;
        if ((objectPiece ? objectPiece->m_offset : 0) + k->secoffset >= limit) break;
        k->secoffset -= n;
        auto* entry = (k->off_inst_kind & INST_LITR) ? static_cast<LITRINF*>(k->off_infptr) : nullptr;
        if (entry) {
            entry->litr_secoffset -= n;
            if (entry->litr_reltbl_posp && relocations) {
                // The relocation of the entry moves with it and stays its own.
                const uint32_t index = oc_relIndex(cx, entry->litr_reltbl_posp);
                if (index < relocations->getCount()) {
                    const uint32_t top = relocations->getInstructionTop(index);
                    if (top != 0xFFFFFFFFu) relocations->setInstructionTop(index, top - n);
                    relocations->setOffset(index, relocations->get(index).offset() - n);
                }
                continue;
            }
        }
        answer = k;
    }
    return answer;
}

namespace {
// Takes a record out of the piece's chain; gives the record in front of it.
OFFINF_KX* unlinkRecord(SCT_SUB_OPT* owner, OFFINF_KX* record) {
    OFFINF_KX* before = nullptr;
    for (OFFINF_KX** link = &owner->sub_opt_offinftopp; *link; link = &(*link)->next) {
        if (*link != record) {
            before = *link;
            continue;
        }
        *link = record->next;
        if (owner->sub_opt_offinfendp == record) owner->sub_opt_offinfendp = before;
        record->next = nullptr;
        return before;
    }
    return nullptr;
}

void linkBehind(SCT_SUB_OPT* owner, OFFINF_KX* before, OFFINF_KX* record) {
    OFFINF_KX** link = before ? &before->next : &owner->sub_opt_offinftopp;
    record->next = *link;
    *link = record;
    if (!record->next) owner->sub_opt_offinfendp = record;
}

// n bytes of no-operation filler at a section offset of the code, appended
// when the offset is at or beyond its end.
void insertFiller(OBObject* code, uint32_t at, uint32_t n) {
    if (!code || !n) return;
    uint8_t* filler = oc_make_nopcode(n);
    if (!filler) return;
    code->insert(at < code->getSize() ? at : code->getSize(), filler, n);
    std::free(filler);
}
}  // namespace

void oc_Adjust_Ltr_in_delfnc(const OTPassContext& cx, SCT_SUB_OPT* rec, OBSymbol* f, uint32_t end, OFFINF_KX* lit) {
    if (!rec || !f) return;
    const bool trace = cd_checkItem("OC_DUMP", 30016);
    if (trace) {
        printf("==== oc_Adjust_Ltr_in_delfnc Before ====\n");
        ex_sct_sub_opt_Dump(rec);
    }
    const CMPosition piecePos = f->m_piece.get();
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSymbol* prev = oc_search_before_sym(piecePos, f->m_value);
    if (!prev || !lit) return;
    const uint32_t base = baseOf(rec, "oc_Adjust_Ltr_in_delfnc");
    const uint32_t value = f->m_value;
    // The alignment filler between the two functions.  It leaves the chain
    // only when it moves, so a pool that stays as it is keeps it.
    OFFINF_KX* al = nullptr;
    for (OFFINF_KX* k = rec->sub_opt_offinftopp; k; k = k->next) {
        if ((k->off_inf & DEL_ON) || !(k->off_inst_kind & INST_ALIGN)) continue;
        const uint32_t q = base + k->secoffset;
        if (q >= prev->m_value + prev->m_size && q < value) {
            al = k;
            break;
        }
    }
    uint32_t r = oc_litr_bytes_inrange(rec, value, end);
    uint32_t gapBytes = 0;
    bool gapSeen = false, constantSeen = false;
    if (r == 0) {
        if (value == end) return;
        for (const OFFINF_KX* k = lit; k && base + k->secoffset < end; k = k->next) {
            if ((k->off_inf & DEL_ON) || !(k->off_inst_kind & INST_LITR) || !k->off_infptr) continue;
            if (base + k->secoffset < value) continue;
            if (k->off_relflg & OFF_REL_GAP) {
                gapBytes += 2;
                gapSeen = true;
            } else {
                constantSeen = true;
            }
        }
    }
    const CMPosition prevKey = oc_getSymPos(prev);
    if (!rec->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    DWMain* dwarf = oc_getDwarfManager(cx);
    if (!al) {
        if (base + lit->secoffset != value) return;
        if (gapSeen && !constantSeen && end - value == gapBytes) r = gapBytes;
        prev->m_size += r;
        if (dwarf) dwarf->optInsert(piecePos, prevKey, base, value, r);
        return;
    }
    OBObject* code = SUB_AT(piecePos)->m_object;
    const uint32_t n = 2u * al->off_skip;
    const uint32_t q = base + al->secoffset;
    OFFINF_KX* follower = al->next;
    OFFINF_KX* before = unlinkRecord(rec, al);
    if (code && n) code->remove(q, n);
    OFFINF_KX* last = oc_move_offinf(cx, follower, n, value + r);
    al->secoffset += r;
    linkBehind(rec, last ? last : before, al);
    const uint32_t moved = base + al->secoffset;
    insertFiller(code, moved, n);
    if (lit->off_infptr && (lit->off_inst_kind & INST_LITR)) {
        auto* entry = static_cast<LITRINF*>(lit->off_infptr);
        const uint32_t z = entry->litr_size4 ? 4 : 2;
        // A pool entry that no load reads and that ends off the pool's
        // alignment goes to the filler's end.
        const bool spare = (lit->off_relflg & OFF_REL_GAP) || (!entry->litr_addrflag && entry->litr_refcnt == 0);
        if ((lit->secoffset + z) % 4 != 0 && spare) {
            const uint32_t at = base + lit->secoffset;
            lit->off_inf |= DEL_ON;
            oc_move_offinf(cx, lit->next, z, moved);
            if (code) code->remove(at, z);
            insertFiller(code, moved, z);
            // the filler's record covers the bytes it now holds
            al->secoffset -= z;
            al->off_skip = static_cast<uint8_t>(al->off_skip + z / 2);
        }
    }
    prev->m_size += r;
    if (trace) {
        printf("==== oc_Adjust_Ltr_in_delfnc After ====\n");
        ex_sct_sub_opt_Dump(rec);
    }
    if (dwarf) dwarf->optInsert(piecePos, prevKey, base, moved, r);
}
