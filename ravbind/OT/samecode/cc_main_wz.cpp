// The WZ common-code search: the search blocks cut at instruction
// boundaries, the comparison of a block with its hash chain, the placement
// of masters at the ends of code pieces and their reach budgets, and the
// records of a master's calls.
#include "OT/samecode/cc_main_wz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_wz.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/cc_main";
const uint32_t kBackLimit = 0x7FFFFB, kForwardLimit = 0x800000;

bool nullPiece(CMPosition p) {
    if (p) return false;
    oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
    return true;
}
}  // namespace

uint32_t cc_blk_cmdszchk_wz(const uint8_t* code, uint32_t length) {
    if (!code) {
        oc_internal("8548", kSource, __LINE__, "Parameter is NULL", "cc_blk_cmdszchk_wz");
        return 0;
    }
    OTOCChangeObjWZ codec;
    uint32_t pos = 0;
    while (pos < length) {
        oc_poll();
        uint16_t size = codec.lookupPattern(code + pos, length - pos);
        if (size == 0xFFFF || size == 0) break;
        pos += size;
    }
    return pos;
}

void cc_make_srchblk_wz(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end) {
    if (!record || !record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    if (nullPiece(piecePos)) return;
    const OBSectionSub* piece = SUB_AT(piecePos);
    const OBObjectSectionSub* part = oc_getObObSub(record, "cc_make_srchblk");
    if (!piece || !part || !piece->m_object || end <= start) return;
    const uint32_t minimum = cx.sameCode.sameSize;
    uint32_t offset = start + part->m_offset, size = end - start;
    const uint32_t total = piece->m_object->getSize();
    if (offset >= total) {
        oc_internal("8540", kSource, __LINE__, "w is not Correct", "cc_make_srchblk");
        return;
    }
    // The scratch copy the instructions are decoded from.
    std::vector<uint8_t> code(total - offset);
    piece->m_object->getAt(offset, code.data(), uint32_t(code.size()));
    const uint32_t first = offset;
    CC_SRCHBLK* top = nullptr;
    CC_SRCHBLK* previous = nullptr;
    OTOCChangeObjWZ codec;
    while (size >= minimum) {
        oc_poll();
        if (!cc_file_srchblk(cx, piecePos, record, piece, offset, size, top, previous)) return;
        if (size == minimum) break;
        const uint8_t* at = code.data() + (offset - first);
        const uint16_t n = codec.lookupPattern(at, total - offset);
        if (n == 0xFFFF || n == 0) {
            oc_internal("8549", kSource, __LINE__, "OTOCChangeObjWZ::searchPattbl error", "cc_make_srchblk");
            return;
        }
        if (n > size) break;
        offset += n;
        size -= n;
    }
}

void cc_make_hashtbl_wz(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    const uint32_t minimum = cx.sameCode.sameSize;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSectionSub* piece = SUB_AT(p);
        if (nullPiece(p) || !piece) return;
        if (oc_CheckSub(piece, 15) || piece->m_excluded || !piece->m_object) continue;
        for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_FORBID)) continue;
            if (!r->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                continue;
            }
            const OBObjectFile* file = OBF_AT(r->sub_opt_objfil_posp);
            if (!file || oc_CheckObf(file, 1)) continue;
            if (!file->m_module) {
                oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
                continue;
            }
            if (oc_CheckMdlAt(file->m_module, 1)) continue;
            for (const BASEBLK* b = r->sub_opt_baseblktopp; b; b = b->base_nexttblp) {
                oc_poll();
                if (!b->base_noopt && b->base_end_off > b->base_sta_off &&
                    b->base_end_off - b->base_sta_off >= minimum)
                    cc_make_srchblk_wz(cx, p, r, b->base_sta_off, b->base_end_off);
            }
        }
    }
    cc_sort_tops(cx);
}

void cc_search_phase_wz(const OTPassContext& cx, CCWzReach& reach) {
    cc_search_phase_with(cx, [&reach](CC_SRCHBLK* e) { reach.cc_cmp_objcd_wz(e); });
}

uint32_t CCWzReach::rounded(CMPosition piece, uint32_t size) {
    const uint32_t align = alignOf(piece);
    return align > 1 ? (size + align - 1) / align * align : size;
}

uint16_t CCWzReach::cc_wz_call_reach(CMPosition piece, uint32_t msize, const CC_SRCHBLK* block, uint32_t growth) {
    if (nullPiece(piece) || nullPiece(block->sub_pos)) return 0;
    msize = rounded(piece, msize);
    const uint32_t end = sizeOf(piece);
    const int64_t P = address(piece, end), c = int64_t{address(block->sub_pos, block->offset)} + 4;
    const bool romCopy = romWord(piece) == -2;
    const int64_t P2 = romCopy ? int64_t{ownAddress(piece, end)} : 0;
    const int64_t gap = calcInstAlignGapSize(end, block->offset, piece, block->sub_pos);
    if (P > c) {
        const int64_t extra = romCopy && c < P2 && P2 < P ? msize : 0;
        return extra - c + P + gap + growth + 3 <= 0x7FFFFB ? 1 : 0;
    }
    const int64_t extra = romCopy && P < P2 && P2 <= c ? 2 * int64_t{msize} : msize;
    return extra - P + c + gap + growth - 5 <= 0x800000 ? 1 : 0;
}

uint32_t CCWzReach::address(CMPosition piece, uint32_t offset) { return oc_offset_to_abs(m_cx, piece, offset); }

uint32_t CCWzReach::ownAddress(CMPosition piece, uint32_t offset) {
    return oc_offset_to_abs2(OBSectionSubList::at(piece), offset);
}

int32_t CCWzReach::romWord(CMPosition piece) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    return s ? static_cast<int32_t>(s->m_romLink) : -1;
}

void CCWzReach::overlayOf(CMPosition piece, uint32_t* group, uint32_t* number) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    *group = s ? s->m_overlayGroup : 0;
    *number = s ? s->m_overlayNumber : 0;
}

uint32_t CCWzReach::alignOf(CMPosition piece) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    return s ? s->m_align : 0;
}

uint32_t CCWzReach::sizeOf(CMPosition piece) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    return s ? s->m_size : 0;
}

bool CCWzReach::sameData(CMPosition piece1, CMPosition piece2) {
    const OBSectionSub* a = OBSectionSubList::at(piece1);
    const OBSectionSub* b = OBSectionSubList::at(piece2);
    return a && b && a->m_owner == b->m_owner;
}

uint32_t CCWzReach::calcInstAlignGapSize(uint32_t offset1, uint32_t offset2, CMPosition piece1, CMPosition piece2) {
    if (piece1 != piece2) return 0;
    const uint32_t low = offset1 < offset2 ? offset1 : offset2, high = offset1 < offset2 ? offset2 : offset1;
    uint32_t gap = 0;
    for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(piece1)); r; r = r->sub_opt_nexttblp)
        for (const OFFINF_WZ* o = in_WZ_Offinf_Head(r); o; o = o->next) {
            const auto* g = o->off_kind == OFFWZ_RANGE ? static_cast<const OR_A_GAP_INF*>(o->off_infptr) : nullptr;
            if (g && g->ubytOrAlKind == ORAL_INSTALIGN && !(o->off_flg & 0x01) && o->secoffset >= low &&
                o->secoffset < high)
                gap += o->off_gapsize;
        }
    return gap;
}

uint32_t CCWzReach::insertedSize(const MSTCODE* master) { return rounded(master->mst_sctsub_pos, master->mst_codsize + 1); }

uint32_t CCWzReach::cc_wz_masters_between(const MSTCODE* master, CMPosition piece, const CC_SRCHBLK* block) {
    if (nullPiece(block->sub_pos) || nullPiece(piece)) return 0;
    const uint32_t a = address(block->sub_pos, block->offset);
    const uint32_t e = address(piece, sizeOf(piece));
    const int32_t r = romWord(block->sub_pos);
    uint32_t g = 0, k = 0;
    overlayOf(block->sub_pos, &g, &k);
    auto between = [&](uint32_t m) { return (a < e && a <= m && m <= e) || (a > e && e < m && m <= a); };
    uint32_t sum = 0;
    for (const MSTCODE* M = masters(); M; M = M->mst_nextp) {
        oc_poll();
        const CMPosition s = M->mst_sctsub_pos;
        if (nullPiece(s)) return sum;
        if (M == master && romWord(s) == -1) continue;
        if (r == romWord(s)) {
            uint32_t g2 = 0, k2 = 0;
            overlayOf(s, &g2, &k2);
            if (g != g2 || k != k2) continue;
        }
        const uint32_t size = insertedSize(M);
        if (between(ownAddress(s, M->mst_secoffset))) sum += size;
        if (romWord(s) == -2 && M != master && between(address(s, M->mst_secoffset))) sum += size;
    }
    return sum;
}

void CCWzReach::cc_wz_note_reach(MSTCODE* master, COMCODE* comcode, uint32_t growth) {
    if (nullPiece(master->mst_sctsub_pos) || nullPiece(comcode->cmn_subtblno)) return;
    const uint32_t m = address(master->mst_sctsub_pos, master->mst_secoffset);
    const uint32_t c = address(comcode->cmn_subtblno, comcode->cmn_secoffset) + 4;
    if (m > c) {
        const uint32_t d = m - c + growth;
        if (d > master->mst_bsr_bk) master->mst_bsr_bk = d, master->mst_bkcmnp = comcode;
        return;
    }
    const uint32_t d = insertedSize(master) - m + c + growth;
    if (d > master->mst_bsr_fw) master->mst_bsr_fw = d, master->mst_fwcmnp = comcode;
}

uint16_t CCWzReach::checkAndUpdateCommonDispWz(CMPosition piece, uint32_t msize) {
    if (!piece) {
        oc_internal("8548", kSource, __LINE__, "Parameter(posNewMasterSub) is NULL", "checkAndUpdateCommonDispWz");
        return 0;
    }
    msize = rounded(piece, msize);
    const uint32_t end = sizeOf(piece);
    const uint32_t P = ownAddress(piece, end), P2 = address(piece, end);
    const bool romCopy = romWord(piece) == -2;
    struct Pending {
        uint32_t* budget;
        uint32_t increment;
    };
    std::vector<Pending> pending;
    for (MSTCODE* M = masters(); M; M = M->mst_nextp) {
        oc_poll();
        if (nullPiece(M->mst_sctsub_pos) || !sameData(M->mst_sctsub_pos, piece)) continue;
        const uint32_t m = address(M->mst_sctsub_pos, M->mst_secoffset);
        const COMCODE* back = M->mst_bsr_bk ? M->mst_bkcmnp : nullptr;
        const COMCODE* fore = M->mst_bsr_fw ? M->mst_fwcmnp : nullptr;
        if ((back && nullPiece(back->cmn_subtblno)) || (fore && nullPiece(fore->cmn_subtblno))) return 0;
        const uint32_t cb = back ? address(back->cmn_subtblno, back->cmn_secoffset) : 0;
        const uint32_t ca = fore ? address(fore->cmn_subtblno, fore->cmn_secoffset) : 0;
        uint32_t incB = 0, incF = 0;
        auto test = [&](uint32_t at) {
            if (back && cb < at && at < m) incB += msize;
            else if (fore && m <= at && at < ca) incF += msize;
        };
        test(P);
        if (romCopy) test(P2);
        if (incB) {
            uint32_t gap = calcInstAlignGapSize(back->cmn_secoffset, M->mst_secoffset, back->cmn_subtblno,
                                                M->mst_sctsub_pos);
            if (uint64_t{M->mst_bsr_bk} + gap + incB + 3 > kBackLimit) return 0;
            pending.push_back({&M->mst_bsr_bk, incB});
        }
        if (incF) {
            uint32_t gap = calcInstAlignGapSize(fore->cmn_secoffset, M->mst_secoffset, fore->cmn_subtblno,
                                                M->mst_sctsub_pos);
            if (uint64_t{M->mst_bsr_fw} + gap + incF > uint64_t{kForwardLimit} + 5) return 0;
            pending.push_back({&M->mst_bsr_fw, incF});
        }
    }
    for (const Pending& p : pending) *p.budget += p.increment;
    return 1;
}

uint16_t CCWzReach::branchRoom(uint8_t cls, uint32_t i, uint32_t t, CMPosition piece, uint32_t msize, uint32_t gap) {
    const uint32_t low = i < t ? i : t, high = i < t ? t : i;
    const uint32_t end = sizeOf(piece);
    auto inside = [&](uint32_t p) { return i < t ? (i < p && p <= t) : (t < p && p <= i); };
    const bool in1 = inside(ownAddress(piece, end));
    const bool in2 = romWord(piece) == -2 && inside(address(piece, end));
    if (!in1 && !in2) return 1;
    uint32_t limit = cls == 2 ? 0x7F : cls == 3 ? 0x7FFF : 0x7FFFFF;
    if (t < i) ++limit;
    if (high - low >= limit) return 0;
    const int64_t room = limit - (high - low);
    int64_t need = int64_t{gap} - 1 + (in1 && in2 ? 2 * int64_t{msize} : msize);
    if (room < need) return 0;
    for (const MSTCODE* M = masters(); M; M = M->mst_nextp) {
        oc_poll();
        const CMPosition s = M->mst_sctsub_pos;
        if (nullPiece(s)) return 0;
        const uint32_t mEnd = sizeOf(s);
        const uint32_t m = ownAddress(s, mEnd);
        if (low <= m && m <= high) need += M->mst_codsize + 1;
        if (romWord(s) == -2) {
            const uint32_t m2 = address(s, mEnd);
            if (low <= m2 && m2 <= high) need += M->mst_codsize + 1;
        }
        if (room < need) return 0;
    }
    return 1;
}

uint16_t CCWzReach::cc_wz_branch_room(CMPosition piece, uint32_t msize) {
    if (nullPiece(piece)) return 0;
    OBLinkModel* model = m_cx.tables.m_model;
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!model || !list) return 1;
    for (CMPosition x = model->m_pieces.m_pieces.getHeadPosition(); x; x = x->m_next) {
        const SCT_SUB_OPT* record = oc_subOptHead(OBSectionSubList::at(x));
        if (!record || !(record->sub_opt_sctinf & SCTINF_PROGRAM)) continue;
        CMPosition objPiece = record->sub_opt_obobsub_posp;
        const auto* op = objPiece ? static_cast<const OBObjectSectionSub*>(objPiece->m_data) : nullptr;
        const uint32_t base = op ? op->m_offset : 0;
        for (const OFFINF_WZ* e = in_WZ_Offinf_Head(record); e; e = e->next) {
            oc_poll();
            const auto* j = (e->off_kind & OFFWZ_BRANCH) ? static_cast<const JSRINF_WZ*>(e->off_infptr) : nullptr;
            if (!j || (j->jsr_code != 15 && j->jsr_code != 16) || j->jsr_size == 1 || j->jsr_size == 5 ||
                !j->jsr_reltbl_posp)
                continue;
            const uint32_t index = oc_relIndex(list, j->jsr_reltbl_posp);
            if (index >= list->getCount()) continue;
            OBRelocation rel = list->get(index);
            if (!rel.termCount() || !rel.term(0).m_symbol) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return 0;
            }
            OBRelocationTerm term = rel.term(0);
            const OBSymbol* s = SYM_AT(term.m_symbol);
            if (s && s->m_link.get()) s = SYM_AT(s->m_link.get());
            const CMPosition T = s ? s->m_piece.get() : nullptr;
            if (!T || T == x || !sameData(x, T)) continue;
            const uint32_t from = base + e->secoffset, to = s->m_value + static_cast<uint32_t>(term.m_addend);
            const uint32_t gap = calcInstAlignGapSize(from, to, x, T);
            if (!branchRoom(j->jsr_size, address(x, from), address(T, to), piece, msize, gap)) return 0;
        }
    }
    return 1;
}

std::vector<CMPosition> CCWzReach::pieceList() {
    std::vector<CMPosition> pieces;
    OBLinkModel* model = m_cx.tables.m_model;
    for (CMPosition p = model ? model->m_pieces.m_pieces.getHeadPosition() : nullptr; p; p = p->m_next)
        pieces.push_back(p);
    return pieces;
}

bool CCWzReach::pieceMayTakeMaster(CMPosition piece, const CC_SRCHBLK* block1, const CC_SRCHBLK* block2) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    if (!s || oc_CheckSub(s, 15) || s->m_absolute) return false;
    uint32_t g = 0, k = 0, g2 = 0, k2 = 0;
    overlayOf(piece, &g, &k);
    overlayOf(block2->sub_pos, &g2, &k2);
    if (g != g2 || k != k2 || !sameData(piece, block1->sub_pos)) return false;
    const SCT_SUB_OPT* r = oc_subOptHead(s);
    if (!r || (r->sub_opt_inf & (0x01 | SUBINF_FORBID)) || !(r->sub_opt_sctinf & SCTINF_PROGRAM) ||
        !(r->sub_opt_inf & SUBINF_COMPILER))
        return false;
    if (!r->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return false;
    }
    const MDL_OPT* m = oc_getMdlOpt(OBF_AT(r->sub_opt_objfil_posp));
    if (m && !(m->mdl_support_opt & 0x02)) return false;
    const SCT_SUB_OPT* other = block2->owner;
    return !other || (r->sub_opt_inf & 0x80) == (other->sub_opt_inf & 0x80);
}

MSTCODE* CCWzReach::newMaster(uint32_t size, CMPosition piece) {
    MSTCODE* m = cc_new_mstcode(m_cx, size);
    const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(piece));
    if (!m || !r) return m;
    m->mst_objfil_pos = r->sub_opt_objfil_posp;
    const OFFINF_WZ* last = in_WZ_Offinf_Head(r);
    while (last && last->next) last = last->next;
    m->mst_bfroffinf = reinterpret_cast<OFFINF_KX*>(const_cast<OFFINF_WZ*>(last));
    return m;
}

MSTCODE* CCWzReach::cc_newinf_mkcced_wz(CC_SRCHBLK* block1, CC_SRCHBLK* block2, uint32_t size) {
    const char* missing = !block1 ? "Parameter(ptSrchblk1) is NULL"
                          : !block2 ? "Parameter(ptSrchblk2) is NULL"
                          : !size   ? "Parameter(ulSize) is Zero"
                                    : nullptr;
    if (missing) {
        oc_internal("8548", kSource, __LINE__, missing, "cc_newinf_mkcced_wz");
        return nullptr;
    }
    if (nullPiece(block1->sub_pos) || nullPiece(block2->sub_pos)) return nullptr;
    const std::vector<CMPosition> pieces = pieceList();
    // The range: from the piece before the first block's piece to the other
    // block's piece (the one after it when both lie in one piece).
    size_t first = pieces.size();
    for (size_t i = 0; i < pieces.size() && first == pieces.size(); ++i)
        if (pieces[i] == block1->sub_pos || pieces[i] == block2->sub_pos) first = i;
    if (first == pieces.size()) {
        oc_internal("8875", kSource, __LINE__, "Position is NULL", "SUB_NEXT");
        return nullptr;
    }
    const CMPosition other = pieces[first] == block1->sub_pos ? block2->sub_pos : block1->sub_pos;
    const bool one = block1->sub_pos == block2->sub_pos;
    const size_t from = first ? first - 1 : 0;
    for (size_t i = from;; ++i) {
        oc_poll();
        if (i >= pieces.size()) {
            oc_internal("8875", kSource, __LINE__, "Position is NULL", "SUB_NEXT");
            return nullptr;
        }
        const CMPosition s = pieces[i];
        if (one ? i > first : (s == other && i > first)) break;
        if (!pieceMayTakeMaster(s, block1, block2)) continue;
        const uint32_t g1 = cc_wz_masters_between(nullptr, s, block1);
        const uint32_t g2 = cc_wz_masters_between(nullptr, s, block2);
        if (!cc_wz_call_reach(s, size + 1, block1, g1) || !cc_wz_call_reach(s, size + 1, block2, g2) ||
            !cc_wz_branch_room(s, size + 1) || !checkAndUpdateCommonDispWz(s, size + 1))
            continue;
        MSTCODE* m = newMaster(size, s);
        if (!m) return nullptr;
        m->mst_sctsub_pos = s;
        m->mst_secoffset = sizeOf(s);
        return m;
    }
    return nullptr;
}

void CCWzReach::cc_cmp_objcd_wz(CC_SRCHBLK* base) {
    if (!base) {
        oc_internal("8548", kSource, __LINE__, "Parameter is NULL", "cc_cmp_objcd_wz");
        return;
    }
    compareChain(base);
}

bool CCWzReach::prepareBase(CC_SRCHBLK* base) {
    if (nullPiece(base->sub_pos)) return false;
    fillCopy(base, CC_SRCH_BASE);
    m_fsymbol = fsymbolOf(base);
    overlayOf(base->sub_pos, &m_group, &m_number);
    return true;
}

CCCompare::Admit CCWzReach::admit(const CC_SRCHBLK* base, const CC_SRCHBLK* c, const MSTCODE* master, uint32_t length) {
    if (nullPiece(c->sub_pos)) return Admit::Stop;
    const uint32_t at = address(c->sub_pos, c->offset);
    if (!master) {
        const uint32_t b = address(base->sub_pos, base->offset);
        if ((b > at ? b - at : at - b) > 0xFFFFFBu) return Admit::Skip;
    } else {
        if (nullPiece(master->mst_sctsub_pos)) return Admit::Stop;
        const uint32_t m = address(master->mst_sctsub_pos, master->mst_secoffset);
        if (m > at ? m - at > 0x7FFFFBu : uint64_t(at - m) + length > 0x7FFFFFu) return Admit::Skip;
    }
    if (!sameData(c->sub_pos, master ? master->mst_sctsub_pos : base->sub_pos)) return Admit::Skip;
    if (c->sub_pos == base->sub_pos) {
        const uint64_t b = base->offset, o = c->offset;
        if (o < b + length && b < o + length) return Admit::Skip;
    }
    if (fsymbolOf(c) != m_fsymbol) return Admit::Skip;
    uint32_t g = 0, n = 0;
    overlayOf(c->sub_pos, &g, &n);
    return g == m_group && n == m_number ? Admit::Take : Admit::Skip;
}

bool CCWzReach::fits(const CC_SRCHBLK*, const CC_SRCHBLK*, uint32_t length) {
    const CCState& st = m_cx.sameCode;
    return st.cc_next_size >= length && st.cc_base_size >= length &&
           std::memcmp(st.cc_base_buffptr, st.cc_next_buffptr, length) == 0;
}

uint32_t CCWzReach::cutToInstructions(const uint8_t* code, uint32_t length, const CC_SRCHBLK*) {
    return cc_blk_cmdszchk_wz(code, length);
}

MSTCODE* CCWzReach::placeMaster(CC_SRCHBLK* base, CC_SRCHBLK* c, uint32_t length) {
    return cc_newinf_mkcced_wz(base, c, length);
}

void CCWzReach::keptBase(MSTCODE* master, CC_SRCHBLK* base, COMCODE* occurrence, uint32_t) {
    cc_wz_note_reach(master, occurrence, cc_wz_masters_between(master, master->mst_sctsub_pos, base));
}

void CCWzReach::keptCandidate(MSTCODE* master, CC_SRCHBLK* c, COMCODE* occurrence, uint32_t) {
    cc_wz_note_reach(master, occurrence, cc_wz_masters_between(master, master->mst_sctsub_pos, c));
}

void CCWzReach::adoptBase(MSTCODE* master) { master->mst_objbufptr = m_cx.sameCode.cc_base_buffptr; }

void CCWzReach::closed(MSTCODE* master) {
    // The relocations of the first occurrence within the code are the
    // master's.
    const CC_SETRLS* table = master->mst_cmntblp ? master->mst_cmntblp->cmn_rlstblp : nullptr;
    uint32_t k = 0;
    while (table && k < table->count && table->entries[k].offset < master->mst_codsize) ++k;
    if (!k) return;
    auto* copy = oc_make<CC_SETRLS>();
    copy->entries = static_cast<CC_SETRLS_ENTRY*>(oc_maketbl(k * sizeof(CC_SETRLS_ENTRY), 1));
    std::memcpy(copy->entries, table->entries, k * sizeof(CC_SETRLS_ENTRY));
    copy->count = copy->capacity = k;
    master->mst_rlstblp = copy;
}

OFFINF_WZ* OTCCOptWZ::makeCallOffinfWZ(const OTPassContext& cx, SCT_SUB_OPT* record, uint32_t offset,
                                       uint32_t relocation) {
    if (!record) return nullptr;
    OFFINF_WZ* off = in_Make_Offtbl_WZ(record, offset, OFFWZ_BRANCH, 4);
    JSRINF_WZ* j = off ? in_Make_Jsrtbl_WZ(cx, 1, 16, 4, relocation, nullptr) : nullptr;
    if (!j) {
        std::free(off);
        return nullptr;
    }
    off->off_infptr = j;
    // In front of the first live record behind the offset; deleted records
    // in front of that one stay in front of the call.
    OFFINF_WZ* previous = nullptr;
    OFFINF_WZ* r = in_WZ_Offinf_Head(record);
    JSRINF_WZ* branch = nullptr;
    for (; r; previous = r, r = r->next) {
        oc_poll();
        if (r->off_flg & 0x01) continue;
        if (r->secoffset > offset) break;
        if (r->off_kind & OFFWZ_BRANCH) branch = static_cast<JSRINF_WZ*>(r->off_infptr);
    }
    off->next = r;
    if (previous) previous->next = off;
    else record->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(off);
    const WZList jumps = in_WZ_JSR_List(record);
    if (branch) {
        j->next = branch->next;
        branch->next = j;
    } else {
        j->next = static_cast<JSRINF_WZ*>(*jumps.head);
        *jumps.head = j;
    }
    if (!j->next) *jumps.tail = j;
    return off;
}

OCRelPos OTCCOptWZ::makeCallRelocationWZ(const OTPassContext& cx, const COMCODE* comcode) {
    if (!comcode || !comcode->cmn_unitno) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return OC_NOREL;
    }
    const OBObjectFile* file = OBF_AT(comcode->cmn_unitno);
    OBRelocationList* list = cx.tables.m_relocations;
    if (!file || !list) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return OC_NOREL;
    }
    OBRelocationTerm term;
    term.m_symbol = comcode->cmn_sym_pos;
    term.m_type = R_WZ_DIR24S_PCREL;
    term.m_addend = 0;
    const OCRelPos made =
        oc_make_reltbl(cx, file->m_module, comcode->cmn_subtblno, comcode->cmn_secoffset + 1, &term, 1, 1);
    if (made == OC_NOREL) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    list->setInstructionTop(oc_relIndex(cx, made), comcode->cmn_secoffset);
    return made;
}
