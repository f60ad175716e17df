/*
 * Keeps two lists of the run and works out which save and restore copies are worth sharing.
 * rg_svrcchg_vn appends a candidate for a stretch it accepts and calls rg_dec_spreg_vn for an old
 * call it removes. Repeated calls of rg_mksvrc_group_vn split the candidates into chains through
 * svrcptn_same_nx, and the judging and placing functions walk such a chain from its first member.
 * The grouped bit in svrcptn_svrc carries the progress from one call to the next, and the chains
 * borrow the list's records, so the list must outlive them.
 */
#include "OT/register/rg_svrcc_vn.h"

#include <cstdio>
#include <cstdlib>

#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_locallabel_vn.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/register/rg_main.h"

namespace {

bool advancedCpu(const OTPassContext& cx) { return cx.globals.m_cpuMode & 0x100; }

uint32_t bitCount(uint32_t v) {
    uint32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

void overlayOf(const OCLinkTables& tables, CMPosition piecePos, uint32_t& number, uint32_t& group) {
    // No piece or no owning section leaves both at 0, so such candidates compare equal to one
    // another when grouped.
    number = group = 0;
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (piece && piece->m_owner) oc_getOverLay_2(tables, piece->m_owner, &number, &group);
}

}  // namespace

RG_SVRCPTN* rg_svrcptn_append(const OTPassContext& cx) {
    auto* r = oc_make<RG_SVRCPTN>();
    if (!r) return nullptr;
    RGSvrcPtnList& list = cx.registers.candidates;
    (list.tail ? list.tail->svrcptn_nx : list.head) = r;
    list.tail = r;
    return r;
}

void rg_svrcptn_free_all(const OTPassContext& cx) {
    RGSvrcPtnList& list = cx.registers.candidates;
    for (RG_SVRCPTN* r = list.head; r;) {
        RG_SVRCPTN* next = r->svrcptn_nx;
        std::free(r);
        r = next;
    }
    // Clears the tail as well as the head; otherwise the next append would write through a freed
    // record.
    list = RGSvrcPtnList();
}

uint32_t rg_svrcptn_bytes(uint32_t mask) {
    // Rn and En cost 2 bytes each, ERn 4. Mask 0x300100 (E0, ER4, ER5) gives 2 + 4 + 4 = 10.
    const uint32_t nR = bitCount(mask & 0xFF), nE = bitCount(mask >> 8 & 0xFF), nL = bitCount(mask >> 16 & 0xFF);
    return 2 * nR + 4 * nL + 2 * nE;
}

uint32_t rg_svrcptn_first_width(uint32_t mask) {
    // The lowest register number decides, not the lowest bit: mask 0x200010 holds R4 and ER5, and
    // R4 is met first, so the width is 2.
    for (int n = 0; n < 8; ++n) {
        const bool r = mask & (1u << n), e = mask & (1u << (8 + n)), l = mask & (1u << (16 + n));
        if (r || e) return 2;
        if (l) return 4;
    }
    return 2;
}

RG_SVRCPTN* rg_mksvrc_group_vn(const OTPassContext& cx, uint8_t& mode) {
    RG_SVRCPTN* first = nullptr;
    RG_SVRCPTN* last = nullptr;
    uint32_t number = 0, group = 0;
    for (RG_SVRCPTN* r = cx.registers.candidates.head; r; r = r->svrcptn_nx) {
        oc_poll();
        // Set for a group of one too, so each call takes at least one record out of the search and
        // a loop over the groups ends.
        if (r->svrcptn_svrc & SVRCPTN_GROUPED) continue;
        if (!first) {
            first = last = r;
            // mode is written only when a group is found; on a null return the caller's value is
            // unchanged.
            mode = r->svrcptn_svrc & SVRCPTN_RESTORE;
            overlayOf(cx.tables, r->svrcptn_sub_posp, number, group);
            r->svrcptn_svrc = int8_t(r->svrcptn_svrc | SVRCPTN_GROUPED);
            continue;
        }
        if (r->svrcptn_ptn != first->svrcptn_ptn || (r->svrcptn_svrc & SVRCPTN_RESTORE) != mode) continue;
        uint32_t n = 0, g = 0;
        overlayOf(cx.tables, r->svrcptn_sub_posp, n, g);
        if (n != number || g != group) continue;
        last->svrcptn_same_nx = r;
        last = r;
        r->svrcptn_svrc = int8_t(r->svrcptn_svrc | SVRCPTN_GROUPED);
    }
    return first;
}

// Weighs the bytes the copies take against one routine plus 4 bytes per member for reaching it.
// Saving ER4 to ER6 (mask 0x700000) on an advanced CPU takes 12 bytes a copy and a routine of 12 +
// 14 = 26. Three members gain 36 against 38 and fail; four gain 48 against 42 and pass. The size
// is given back in both cases.
uint16_t rg_mksvrc_judge_vn(const OTPassContext& cx, const RG_SVRCPTN* first, uint8_t mode, uint32_t& size) {
    if (!first) return 0;
    const uint32_t mask = first->svrcptn_ptn;
    const uint32_t bytes = rg_svrcptn_bytes(mask);
    const bool adv = advancedCpu(cx);
    uint32_t routine;
    if (mode == 0) {
        if (adv) routine = bytes + ((mask >> 16 & 0xFF) ? 14 : 16);
        else routine = bytes + (rg_svrcptn_first_width(mask) == 4 ? 12 : 10);
    } else if (first->svrcptn_svrc & SVRCPTN_OPTIMIZE) {
        routine = bytes + 2;
    } else {
        routine = bytes + (adv ? 6 : 4);
    }
    uint32_t count = 0, gain = 0, threshold = 0;
    for (const RG_SVRCPTN* m = first; m; m = m->svrcptn_same_nx) {
        oc_poll();
        ++count;
        gain += bytes;
        if (mode == 1) {
            // A restore copy turned into a jump also makes the return after it needless, hence 2
            // bytes more per member.
            if (m->svrcptn_svrc & (SVRCPTN_RETURN | SVRCPTN_JUMP)) gain += 2;
            if (!(m->svrcptn_svrc & SVRCPTN_OPTIMIZE)) gain += adv ? 4 : 2;
        }
        threshold = routine + 4 * count;
    }
    size = routine;
    return count >= 2 && gain > threshold ? 1 : 0;
}

RG_SVRCPTN* rg_mksvrc_place_vn(RG_SVRCPTN* first) {
    RG_SVRCPTN* best = first;
    uint32_t bestCount = 0;
    for (RG_SVRCPTN* m = first; m; m = m->svrcptn_same_nx) {
        oc_poll();
        uint32_t c = 1;
        // Counting only later members is enough, because the first member of a piece sees all the
        // others of that piece. With pieces A, B, A, B, B the first B counts 3 and wins; on a tie
        // the earlier member stays.
        for (const RG_SVRCPTN* later = m->svrcptn_same_nx; later; later = later->svrcptn_same_nx)
            if (later->svrcptn_sub_posp == m->svrcptn_sub_posp) ++c;
        if (c > bestCount) {
            best = m;
            bestCount = c;
        }
    }
    return best;
}

void rg_dec_spreg_vn(const OTPassContext& cx, CMPosition q) {
    if (!q) return;
    SYM_OPT* o = oc_getSymOpt_bySymPos(q, 0, "rg_dec_spreg_vn-1");
    auto* f = o ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
    if (!f) return;
    // link ends up at the null field behind the last entry, so a new entry is stored there without
    // a special case for an empty list.
    RG_DELSPREG** link = &cx.registers.released;
    for (; *link; link = &(*link)->next) {
        oc_poll();
        if ((*link)->sym_pos == q) {
            --(*link)->ref_cnt;
            --(*link)->call_cnt;
            return;
        }
    }
    auto* n = oc_make<RG_DELSPREG>();
    if (!n) return;
    n->sym_pos = q;
    // The entry holds what is left, not what was removed: 5 references become 4 here, and a second
    // removed call makes it 3 in the loop above. The symbol's own record is not touched.
    n->ref_cnt = o->ref_cnt - 1;
    n->call_cnt = f->call_cnt - 1;
    *link = n;
}

void rg_free_released(const OTPassContext& cx) {
    for (RG_DELSPREG* n = cx.registers.released; n;) {
        RG_DELSPREG* next = n->next;
        std::free(n);
        n = next;
    }
    cx.registers.released = nullptr;
}

void rg_free_vn_lists(const OTPassContext& cx) {
    rg_free_released(cx);
    rg_svrcptn_free_all(cx);
}

uint16_t rg_chg_rtsl_vnq(const OTPassContext& cx, RG_SVRCOB* r, uint16_t interrupt) {
    if (!r || !(oc_cpumod(cx) & CPUMOD_VNQ)) return 0;
    const uint32_t length = (r->kind & 0x20) ? (r->kind & 0x0F) : r->obsize;
    uint8_t* b = r->recover;
    // A 16-bit pop has no combined return form; the mark 0x10 tells rg_svrcchg_vn to add an RTS if
    // the old return was a combined one.
    if (length == 2 && b[0] == 0x6D && (b[1] & 0xF0) == 0x70) {
        r->kind = 0x10;
        return 1;
    }
    const uint8_t m = b[1];
    if (length == 4 && b[0] == 0x01 && (m == 0x00 || m == 0x10 || m == 0x20 || m == 0x30) && b[2] == 0x6D &&
        (b[3] & 0xF0) == 0x70) {
        // Example: 01 20 6D 76 becomes 54 26, or 56 26 for an interrupt function. Kind 0x22 then
        // means a length of 2, so a second call for the next epilogue matches neither pattern and
        // leaves the record alone.
        b[0] = interrupt == 1 ? 0x56 : 0x54;
        b[1] = uint8_t(m | (b[3] & 7));
        r->kind = 0x22;
        return 2;
    }
    return 0;
}

uint16_t rg_Sym_Dest_Check(const OTPassContext& cx, CMPosition piecePos, uint32_t offset) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !piecePos) return 0;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (s && s->m_value == offset && s->m_piece.get() == piecePos && in_isOptimizableSymbol(s)) return 1;
    }
    return 0;
}

void ex_RG_SVRCPTN_Dump(const OTPassContext& cx, const RG_SVRCPTN* record) {
    auto word = [](const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); };
    std::printf("<<< RG_SVRCPTN Table >>>\n");
    // A given record is printed alone; the step to null ends the loop after it.
    for (const RG_SVRCPTN* r = record ? record : cx.registers.candidates.head; r; r = record ? nullptr : r->svrcptn_nx) {
        oc_poll();
        std::printf("RG_SVRCPTN(0x%08lx)\n", word(r));
        std::printf("\tsvrcptn_ptn(0x%08lx)...svrcptn_svrc(0x%08lx)\n", static_cast<unsigned long>(r->svrcptn_ptn),
                    static_cast<unsigned long>(static_cast<uint32_t>(r->svrcptn_svrc)));
        std::printf("\tsvrcptn_obf_posp(0x%08lx)...svrcptn_obs_posp(0x%08lx)\n", word(r->svrcptn_obf_posp),
                    word(r->svrcptn_obs_posp));
        std::printf("\tsvrcptn_sub_posp(0x%08lx)...svrcptn_sym_posp(0x%08lx)\n", word(r->svrcptn_sub_posp),
                    word(r->svrcptn_sym_posp));
        std::printf("\tsvrcptn_same_nx(0x%08lx)...svrcptn_nx(0x%08lx)\n", word(r->svrcptn_same_nx),
                    word(r->svrcptn_nx));
    }
}
