// Jump records that passes make, the basic blocks of an object piece after an
// edit, and the no-operation filler of the KX family.
#include <cstdlib>

#include "CM/cm_endian.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_blk";

// Callers pass offsets from the start of the section sub, while the records count from the object
// piece. This is the difference between the two, or 0 when the piece is not found.
uint32_t baseOf(const SCT_SUB_OPT* owner, const char* caller) {
    const OBObjectSectionSub* piece = oc_getObObSub(owner, caller);
    return piece ? piece->m_offset : 0;
}
}  // namespace

// Makes an offset record and its jump record as a pair and links both into the piece that holds o.
// The chains own them afterwards; null means nothing was linked.
OFFINF_KX* oc_CreateOff(CMPosition obf, CMPosition piecePos, uint32_t o, uint32_t kind, uint16_t disp) {
    auto* r = static_cast<OFFINF_KX*>(oc_maketbl(sizeof(OFFINF_KX), 1));
    if (!r) return nullptr;
    auto* j = static_cast<JSRINF*>(oc_maketbl(sizeof(JSRINF), 1));
    if (!j) {
        std::free(r);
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
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(obf, SUB_AT(piecePos), o, 1, "oc_CreateOff");
    if (!owner) return nullptr;
    const uint32_t base = baseOf(owner, "oc_CreateOff");
    r->objfil_posp = obf;
    r->obsecsub_posp = owner->sub_opt_obobsub_posp;
    r->secsub_posp = piecePos;
    // With a piece starting at 0x100, o = 0x120 is stored as 0x20.
    r->secoffset = o - base;
    r->off_inst_kind = INST_JSR;
    r->off_inf = OFF_MAKE_ON;
    r->off_relflg = OFF_REL_NON;
    r->off_infptr = j;
    j->jsr_secoffset = o - base;
    j->jsr_kind = j->jsr_kindc = kind;
    // The displacement is kept signed, so 0xFFFE becomes -2.
    j->jsr_disp = j->jsr_dispc = j->jsr_chdisp = static_cast<int16_t>(disp);
    // The jump chain in offset order, behind those of the same offset.
    JSRINF* previous = nullptr;
    for (auto* k = static_cast<JSRINF*>(owner->sub_opt_jsrtopp); k && k->jsr_secoffset <= j->jsr_secoffset;
         k = k->jsr_nexttblp)
        previous = k;
    // Without a predecessor the head pointer itself is the link to change, so one insertion serves
    // both the front and the middle of the chain.
    JSRINF** jlink = previous ? &previous->jsr_nexttblp : reinterpret_cast<JSRINF**>(&owner->sub_opt_jsrtopp);
    j->jsr_nexttblp = *jlink;
    *jlink = j;
    if (!j->jsr_nexttblp) owner->sub_opt_jsrendp = j;
    // The offset record before the first live one above it.
    OFFINF_KX* before = nullptr;
    for (OFFINF_KX* k = owner->sub_opt_offinftopp; k; k = k->next) {
        oc_poll();
        // Deleted records do not stop the walk, even at a higher offset, so the new record goes
        // behind them and behind live ones at the same offset.
        if (!(k->off_inf & DEL_ON) && k->secoffset > r->secoffset) break;
        before = k;
    }
    OFFINF_KX** link = before ? &before->next : &owner->sub_opt_offinftopp;
    r->next = *link;
    *link = r;
    if (!r->next) owner->sub_opt_offinfendp = r;
    return r;
}

// Shifts, trims or removes the basic blocks around a change of d bytes at p. A block's end offset
// is one past its last byte, whereas e is the last byte changed.
void oc_adjust_basic(CMPosition obf, OBSectionSub* piece, uint32_t p, uint16_t shrink, uint32_t d) {
    if (!obf) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(obf, piece, p, 1, "oc_adjust_basic");
    if (!owner) return;
    const uint32_t base = baseOf(owner, "oc_adjust_basic");
    const uint32_t e = p + d - 1;
    // Walking by the link lets a block be taken out without a separate predecessor; after a
    // removal the same link already holds the next block.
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
                    std::free(b);
                    continue;
                }
                // The rest of the block moves down to where the deletion began. With base 0, block
                // 10 to 20 and 6 bytes deleted at 6, the start becomes 6 and the end 14.
                if (p < b0) b->base_sta_off = p - base;
                b->base_end_off -= d;
            } else if (e < b1 - 1) {
                b->base_end_off -= d;
            } else {
                // The deletion runs to the block's end or past it, so the block now stops where
                // the deletion starts.
                b->base_end_off = p - base;
            }
        } else if (p <= b0) {
            // An insertion exactly at a block's start moves the whole block. The block ending
            // there does not grow either, so the new bytes belong to neither.
            b->base_sta_off += d;
            b->base_end_off += d;
        } else if (p <= b1 - 1) {
            b->base_end_off += d;
        }
        link = &b->base_nexttblp;
    }
}

// Applies one code change to the blocks, then each gap change that follows from it. Data pieces
// and absolute areas are refused with a message.
void oc_basicblupdate(CMPosition obf, CMPosition piecePos, uint32_t o, const CODCH* record) {
    if (!obf || !piecePos || !record) {
        oc_internal("8899", kSource, __LINE__, "Illgal Parameter(NULL)", "oc_basicblupdate()");
        return;
    }
    oc_unitsubposchk(obf, piecePos);
    OBSectionSub* piece = SUB_AT(piecePos);
    const SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(obf, piece, o, 1, "oc_basicblupdate");
    if (!owner) return;
    if (owner->sub_opt_sctinf & SCTINF_DATA_GROUP) {
        oc_internal("8992", kSource, __LINE__, "Illegal Update Section(Not P-Section)", "oc_basicblupdate()");
        return;
    }
    if (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
        oc_internal("8996", kSource, __LINE__, "This SCT_SUB_OPT is Absolute Area", "oc_basicblupdate()");
        return;
    }
    const bool kx = (cpumod & CPUMOD_KX) != 0;
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    // The loop changes the size and refills the record for each gap, so it works on a copy and
    // leaves the caller's record alone.
    CODCH current = *record;
    for (bool first = true;; first = false) {
        uint16_t kind = oc_codetbl_check(&current);
        if (kind == CODE_CHG_EQ) return;
        if (kx && first && kind == CODE_DEL) {
            uint32_t opened = 0;
            // Gaps added at the head of the list fill part of the deleted space. Deleting 6 bytes
            // with one added gap of 2 shrinks the blocks by 4; if the gaps cover the whole
            // deletion, no block changes.
            while (gap && gap->Gap_update == GAP_ADD) {
                opened += uint32_t(int32_t(gap->Gap_Size));
                gap = gap->gap_next;
            }
            if (opened >= current.chg_old_sz) return;
            current.chg_old_sz -= opened;
        }
        uint32_t p = current.chg_ob_off, d = 0;
        uint16_t shrink = oc_codetbl_range(kind, &p, &d, &current) == 1 ? 1 : 0;
        oc_adjust_basic(obf, piece, p, shrink, d);
        uint32_t at = 0;
        // Each remaining gap is turned into a change of its own and sent round the loop, until the
        // list ends or no code comes back.
        if (!gap || !oc_GetGapCode(obf, piecePos, &at, &current, gap)) return;
        gap = gap->gap_next;
    }
}

uint8_t* oc_make_nopcode(uint32_t n) {
    // A count of 0 still allocates one byte, so null always means failure. For an odd count the
    // last byte stays zero: 5 gives two instructions and one zero byte.
    auto* buffer = static_cast<uint8_t*>(oc_maketbl(n ? n : 1, 1));
    if (!buffer) return nullptr;
    // Any count: a counter of the units is as wide as the count itself.
    for (uint32_t k = 0; k + 2 <= n; k += 2) cm_set2WithDefaultEndian(buffer + k, 0x0009);
    return buffer;
}
