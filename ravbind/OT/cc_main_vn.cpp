/*
 * Finds identical code among search blocks, gathers the copies under one master, and prepares the
 * data for the calls that replace them. cc_cmp_objcd_vn drives the comparison through the shared
 * CCState, whose base buffers stay loaded while its next buffers are refilled for one candidate
 * after another. Once the candidates are done, cc_newinf_mkcced_vn reads the finished occurrence
 * list to pick the receiving piece, so it has to run after the last cc_make_common.
 * cc_cdchg_makeoff_vn works from a single occurrence and raises symbol counts through
 * cc_symref_incdec_vn.
 */
#include "OT/cc_main_vn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/in_cainf_vn.h"
#include "OT/in_devtb.h"
#include "OT/oc_check.h"
#include "OT/oc_chgob_vn.h"
#include "OT/oc_records.h"
#include "OT/oc_reltbl.h"
#include "OT/oc_serch.h"

namespace {

const char kSource[] = "OT/cc_main";

bool trace(uint32_t n) { return cd_checkItem("OPT_SAME_CODE", n) != 0; }
// Keeps the low 32 bits, so a position fits the eight-digit trace columns on 64-bit hosts too.
unsigned long p32(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

void overlayOf(CMPosition piecePos, uint32_t& group, uint32_t& number) {
    // Both results are cleared first: a null piece, or one without an owning section, compares as
    // group 0, number 0.
    group = number = 0;
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (piece && piece->m_owner) oc_getOverLay_2(piece->m_owner, &number, &group);
}

// c's range against the base's in one piece: its start inside the base's
// [start, start + L), or its end inside (start, start + L].
bool overlapsBase(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t L) {
    if (c->sub_pos != base->sub_pos) return false;
    // The end is summed in 64 bits so that it cannot wrap. Ranges that only touch do not overlap:
    // with the base at 0x100 and L = 0x10, candidates at 0xF0 and 0x110 pass, while 0xF8 and 0x108
    // are rejected.
    const uint64_t b = base->offset, s = c->offset, e = uint64_t(c->offset) + L;
    return (s >= b && s < b + L) || (e > b && e <= b + L);
}

void traceMatch(const char* what, const CC_SRCHBLK* block, uint32_t length) {
    if (!trace(4)) return;
    printf("%s  match{unit=0x%08lx,subno=0x%08lx,", what, p32(block->objfil_pos), p32(block->sub_pos));
    printf("offset=%08x,size=%08x(%08x)}\n", unsigned(block->offset), unsigned(length), unsigned(block->size));
}

// One piece can chain several records, so the unit selects among them; null means that the unit
// has no record in this piece.
SCT_SUB_OPT* recordOf(CMPosition unit, CMPosition piecePos) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_objfil_posp == unit) return r;
    }
    return nullptr;
}

}  // namespace

// Adds up instruction sizes from the start of the buffer, because a boundary can only be found by
// decoding forward. With sizes 4, 4 and 6 and a length of 10, pos goes to 4 and 8; the third
// instruction does not fit in the 2 bytes left, so the answer is 8.
uint32_t cc_blk_cmdszchk_vn(const uint8_t* buffer, uint32_t length, CMPosition) {
    if (!buffer) {
        oc_internal("8512", kSource, __LINE__, "buf is NULL", "cc_blk_cmdszchk_vn");
        return 0;
    }
    uint32_t pos = 0, rest = length;
    while (pos < length) {
        oc_poll();
        uint16_t n = oc_inst_size(buffer + pos, rest, 0);
        if (n == 0xFFFF || n < 2 || n > rest) {
            // With fewer than 14 bytes left, a bad size is taken as an instruction cut off by the
            // end of the range and is not reported. With more left it is reported as an error, but
            // the boundary reached so far is returned either way.
            if (rest < 14) return pos;
            oc_internal("8513", kSource, __LINE__, "cmdsize Less Than 2, OBJECT is not Correct", "cc_blk_cmdszchk_vn");
            return pos;
        }
        pos += n;
        rest -= n;
    }
    return pos;
}

// L starts as the least common size and is settled by the first accepted candidate; from then on
// it is the length that later candidates are tested against. A master is created only at that
// first acceptance, so a base without a match leaves none behind and its buffers are released at
// the end.
void cc_cmp_objcd_vn(CC_SRCHBLK* base) {
    if (!base || !base->hashnext) return;
    CCState& st = cc_state();
    if (!base->sub_pos || !base->owner) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    cc_extract_objcd(base, CC_SRCH_BASE);
    uint32_t L = st.sameSize;
    bool first = true;
    MSTCODE* master = nullptr;
    st.cmnTail = nullptr;
    uint32_t group = 0, number = 0;
    overlayOf(base->sub_pos, group, number);
    const uint8_t fsymbol = base->owner->sub_opt_inf & SUBINF_FSYMBOL;
    for (CC_SRCHBLK* c = base->hashnext; c; c = c->hashnext) {
        oc_poll();
        // Only blocks in state 0 take part; others in the chain are passed over before any code is
        // extracted.
        if (c->state != 0) continue;
        if (!c->sub_pos || !c->owner) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            break;
        }
        cc_extract_objcd(c, CC_SRCH_NEXT);
        uint32_t g = 0, n = 0;
        overlayOf(c->sub_pos, g, n);
        // The size tests must come before memcmp, which reads L bytes from both buffers. Equal
        // bytes are not enough: both blocks must also agree in the SUBINF_FSYMBOL flag and in
        // overlay group and number.
        if (st.cc_next_size < L || st.cc_base_size < L || overlapsBase(base, c, L) ||
            std::memcmp(st.cc_base_buffptr, st.cc_next_buffptr, L) != 0 ||
            (c->owner->sub_opt_inf & SUBINF_FSYMBOL) != fsymbol || g != group || n != number) {
            cc_srch_blk_free(CC_SRCH_NEXT);
            continue;
        }
        if (first) {
            uint32_t limit = std::min(st.cc_base_size, st.cc_next_size);
            if (c->sub_pos == base->sub_pos) {
                // Two blocks in one piece may grow only as far as their distance, or the first
                // copy would run into the second. Starts at 0x40 and 0x60 limit the common code to
                // 0x20 bytes.
                const uint32_t apart = c->offset > base->offset ? c->offset - base->offset : base->offset - c->offset;
                limit = std::min(limit, apart);
            }
            // The first L bytes are already known to be equal, so the scan goes on from there. If
            // the bytes first differ at 27 and instructions end at 24 and 28, L becomes 24.
            uint32_t i = L;
            while (i < limit && st.cc_base_buffptr[i] == st.cc_next_buffptr[i]) ++i;
            L = cc_blk_cmdszchk_vn(st.cc_base_buffptr, i, c->objfil_pos);
            if (L < st.sameSize) {
                // Shorter than the least common code: this base gives up.
                cc_srch_blk_free(CC_SRCH_NEXT);
                break;
            }
        }
        uint32_t length = L;
        if (!cc_cmp_reltbl(&length, first ? 1 : 0)) {
            cc_srch_blk_free(CC_SRCH_NEXT);
            // The longer L was measured against this rejected candidate, so the next one starts
            // again from the least size. Once a master exists, L belongs to it and stays.
            if (first) L = st.sameSize;
            continue;
        }
        L = length;
        if (first) {
            master = cc_new_mstcode(L);
            cc_make_common(master, base, st.cc_base_rls);
            cc_optblk_check(base, L);
            first = false;
            traceMatch("CC MAST:", base, L);
        }
        cc_make_common(master, c, st.cc_next_rls);
        cc_optblk_check(c, L);
        traceMatch("CC NEXT:", c, L);
        // The candidate's relocation table stays with its occurrence.
        st.cc_next_rls = nullptr;
        std::free(st.cc_next_buffptr);
        st.cc_next_buffptr = nullptr;
        st.cc_next_size = 0;
    }
    if (!master) {
        cc_srch_blk_free(CC_SRCH_BASE);
        return;
    }
    // Also reached when the loop stopped on a null position, so a master gathered before that is
    // still completed.
    cc_newinf_mkcced_vn(master);
    // The base copy is the master's image; its relocations its occurrence's.
    st.cc_base_buffptr = nullptr;
    st.cc_base_rls = nullptr;
    st.cc_base_size = 0;
    ++st.masterCount;
}

// Chooses the piece with the most occurrences, then copies the relocations that the master needs
// from the winning occurrence.
void cc_newinf_mkcced_vn(MSTCODE* m) {
    if (!m) {
        oc_internal("8505", kSource, __LINE__, "masterp(MSTCODE TBL PTR) is NULL", "cc_newinf_mkcced_vn");
        return;
    }
    if (!m->mst_cmntblp) {
        oc_internal("8505", kSource, __LINE__, "mst_cmntblp(COMMON CODE TBL PTR) is NULL", "cc_newinf_mkcced_vn");
        return;
    }
    const COMCODE* winner = nullptr;
    uint32_t best = 0;
    for (const COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp) {
        oc_poll();
        uint32_t count = 0;
        // Counting runs from o to the end of the list, so the first occurrence of a piece gets its
        // full count and later ones get less. For pieces A, B, B, A the counts are 2, 2, 1, 1; the
        // strict comparison below keeps the earlier piece on a tie, here A.
        for (const COMCODE* q = o; q; q = q->cmn_nextp)
            if (q->cmn_subtblno == o->cmn_subtblno) ++count;
        if (count > best) {
            best = count;
            winner = o;
        }
    }
    m->mst_sctsub_pos = winner->cmn_subtblno;
    if (!m->mst_sctsub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const SCT_SUB_OPT* last = nullptr;
    for (const SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(m->mst_sctsub_pos)); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        last = r;
    }
    // The unit comes from the last record in the receiving piece's chain, which need not be the
    // winning occurrence's unit.
    if (last) m->mst_objfil_pos = last->sub_opt_objfil_posp;
    m->mst_rlstblp = nullptr;
    const CC_SETRLS* table = winner->cmn_rlstblp;
    // k counts the leading entries inside the common code and stops at the first one beyond it,
    // which relies on ascending offsets. With a code size of 8 and offsets 2, 6 and 10, k is 2.
    uint32_t k = 0;
    while (table && k < table->count && table->entries[k].offset < m->mst_codsize) ++k;
    if (!k) return;
    // A copy of the winner's relocations within the common code.
    auto* copy = oc_make<CC_SETRLS>();
    if (!copy) return;
    // The entries get an array of their own, so the master's table does not share storage with the
    // occurrence's.
    copy->entries = static_cast<CC_SETRLS_ENTRY*>(oc_maketbl(k * sizeof(CC_SETRLS_ENTRY), 1));
    if (!copy->entries) {
        std::free(copy);
        return;
    }
    std::memcpy(copy->entries, table->entries, k * sizeof(CC_SETRLS_ENTRY));
    copy->count = copy->capacity = k;
    m->mst_rlstblp = copy;
}

// The relocation's flags decide which detailed counts move: calls for a function, the two
// address-width counts for a variable. The total in ref_cnt moves in either case, even when the
// symbol has no detail record.
void cc_symref_incdec_vn(CMPosition s, uint16_t mode, const REL_OPT* ro) {
    if (!s || !ro) return;
    const OBSymbol* symbol = OBSymbolList::at(s);
    if (!symbol || oc_CheckSymbol(symbol, 15)) return;
    SYM_OPT* o = oc_findSymOpt(symbol);
    if (!o) return;
    const int d = mode == 1 ? 1 : -1;
    auto step = [d](uint32_t& count) { count = static_cast<uint32_t>(static_cast<int64_t>(count) + d); };
    if (o->sym_opt_attr & SYM_FUNCTION) {
        if ((ro->rel_opt_accinf & REL_CALL_CNT) && o->persymp) step(static_cast<PFUNC_OPT*>(o->persymp)->call_cnt);
    } else if (auto* v = static_cast<PVARI_OPT*>(o->persymp)) {
        if (ro->rel_opt_accinf & ABS8_CNT) step(v->abs8_cnt);
        if (ro->rel_opt_accinf & SABS_CNT) step(v->sabs_cnt);
    }
    step(o->ref_cnt);
}

OFFINF_VN* cc_cdchg_makeoff_vn(const COMCODE* o, uint32_t offset, OCRelPos r) {
    if (!o) {
        oc_internal("8522", kSource, __LINE__, "COMCODE TBL PTR is NULL", "cc_cdchg_makeoff_vn");
        return nullptr;
    }
    if (r == OC_NOREL) {
        oc_internal("8522", kSource, __LINE__, "RELINF TBL PTR is NULL", "cc_cdchg_makeoff_vn");
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return nullptr;
    }
    OBRelocationList* list = oc_linkTables().m_relocations;
    const REL_OPT* ro = list ? oc_getRelOpt(*list, r) : nullptr;
    cc_symref_incdec_vn(o->cmn_sym_pos, 1, ro);
    const OBSymbol* symbol = o->cmn_sym_pos ? OBSymbolList::at(o->cmn_sym_pos) : nullptr;
    // A symbol that passes this check refers to a second one through its link, and the call counts
    // as a reference to both.
    if (symbol && oc_CheckSymbol(symbol, 0x100)) {
        CMPosition second = symbol->m_link.get();
        if (!second) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return nullptr;
        }
        cc_symref_incdec_vn(second, 1, ro);
    }
    auto* rec = oc_make<OFFINF_VN>();
    if (!rec) return nullptr;
    rec->objfil_posp = o->cmn_unitno;
    const SCT_SUB_OPT* s = recordOf(o->cmn_unitno, o->cmn_subtblno);
    rec->obsecsub_posp = s ? s->sub_opt_obobsub_posp : nullptr;
    rec->secsub_posp = o->cmn_subtblno;
    if (!rec->objfil_posp || !s || !s->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        std::free(rec);
        return nullptr;
    }
    const auto* objectPiece =
        rec->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(rec->obsecsub_posp->m_data) : nullptr;
    // The record's offset is relative to the object piece, whereas the argument is relative to the
    // section piece: offset 0x120 with an object piece at 0x100 gives 0x20. Without object piece
    // data the offset is kept unchanged.
    rec->secoffset = offset - (objectPiece ? objectPiece->m_offset : 0);
    rec->reltblp_posp = r;
    // Both cpumod flags must be set for the wide branch kind; either one alone gives 0x220.
    const bool wide = (cpumod & CPUMOD_VNQ) && (cpumod & CPUMOD_MAXIMUM);
    rec->off_bra_kind = rec->off_bra_kindc = wide ? 0x4220 : 0x220;
    return rec;
}
