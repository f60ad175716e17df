// Alignment gaps of KX code edits.  An edit whose size change is no multiple
// of the piece's alignment would move everything behind it off its
// alignment: the edit closes filler (no-operation runs, literal-pool gap
// slots, gaps of earlier edits) between the last fixed point before it and
// the next fixed point after it, or, when there is not enough, opens new
// filler behind it.  Each closed or opened stretch is a gap record of the
// edit, replayed later as a code change of its own.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "CM/cm_endian.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat";

// The most filler one record holds: the no-operation words a code-change
// record has room for.
constexpr uint32_t kMaxGap = 14;

// A pool entry that only fills the pool.
bool gapSlot(const OFFINF_KX* r) {
    return (r->off_inst_kind & INST_LITR) && r->off_infptr && (r->off_relflg & OFF_REL_GAP);
}
bool realLiteral(const OFFINF_KX* r) {
    return (r->off_inst_kind & INST_LITR) && r->off_infptr && !(r->off_relflg & OFF_REL_GAP);
}
uint32_t literalSize(const OFFINF_KX* r) { return static_cast<const LITRINF*>(r->off_infptr)->litr_size4 ? 4 : 2; }

struct Region {
    uint32_t start, size;
    uint8_t kind;
    bool gapRecord;  // an earlier edit's gap
};

// Appends gap records of [start, start + size) of at most kMaxGap bytes each.
void addGaps(std::vector<GAPINF*>& made, SCT_SUB_OPT* owner, uint32_t base, uint32_t start, uint32_t size,
             uint8_t kind, uint8_t update) {
    while (size) {
        uint32_t piece = std::min(size, kMaxGap);
        GAPINF* g = oc_make<GAPINF>(1);
        g->gap_owner = owner;
        g->Gap_OBSOffset = start - base;
        g->Gap_Size = static_cast<int8_t>(piece);
        g->Gap_kind = kind;
        g->Gap_update = update;
        made.push_back(g);
        start += piece;
        size -= piece;
    }
}
}  // namespace

uint8_t& oc_codeFillerAllowed(const OCLinkTables& tables) { return tables.m_codeFillerAllowed; }

uint32_t oc_codeEditUnit(const OBSectionSub* piece) {
    const uint32_t a = piece && piece->m_align ? piece->m_align : 1;
    return a == 1 ? 1 : std::max<uint32_t>(a, 4);
}

void oc_freeGapChain(CODCH* c) {
    if (!c) return;
    for (GAPINF* g = c->chg_gaptblp; g;) {
        GAPINF* next = g->gap_next;
        std::free(g);
        g = next;
    }
    c->chg_gaptblp = nullptr;
}

void oc_AdjustCode(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, CODCH* c) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_AdjustCode()");
        return;
    }
    oc_freeGapChain(c);
    uint16_t kind = oc_codetbl_check(c);
    if (kind == CODE_CHG_EQ || kind == CODE_NONE) return;
    uint32_t at = o, z = 0;
    const bool shrinking = oc_codetbl_range(kind, &at, &z, c) == 1;
    const OBSectionSub* piece = SUB_AT(q);
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubPos(tables, f, q, at, 1, "oc_AdjustCode()");
    const OBObjectSectionSub* objectPiece = owner ? oc_getObObSub(owner, "oc_AdjustCode()") : nullptr;
    if (!objectPiece) return;
    const uint32_t base = objectPiece->m_offset;
    const uint32_t a = oc_codeEditUnit(piece);
    const uint32_t m = z % a;
    if (m == 0) return;
    const uint32_t need = shrinking ? a - m : m;

    // The fixed points around the edit.
    uint32_t lastEnd = 0, nextFixed = UINT32_MAX;
    for (const OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        uint32_t s = base + r->secoffset, end;
        if (realLiteral(r)) end = s + literalSize(r);
        else if (r->off_inst_kind & INST_MVALBL) end = s + 4;
        else if (r->off_inst_kind & INST_ALIGN) end = s + 2u * r->off_skip;
        else continue;
        if (s < o) {
            lastEnd = end;
            continue;
        }
        if (shrinking && !(r->off_inst_kind & INST_ALIGN) && end < o + z) continue;  // inside the deleted code
        nextFixed = (r->off_inst_kind & INST_ALIGN) ? end : s;
        break;
    }
    // Symbols no pass may move are fixed points too.
    const OBModule* module = OBModuleList::at(piece->m_module);
    uint32_t left = module ? module->m_symbolCount : 0;
    for (CMPosition p = module ? module->m_firstSymbol : nullptr; p && left; p = p->m_next, --left) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (s->m_module.get() != piece->m_module) break;
        if (s->m_piece.get() != q || s->m_sectionIndex == 0) continue;
        const SYM_OPT* so = oc_getSymOpt_bySymbol(s, 0, "oc_AdjustCode()");
        if (!so || so->objfil_posp != f || !(so->sym_opt_forbid & 0xD3)) continue;
        uint32_t end = s->m_value + s->m_size;
        if (end < o) lastEnd = std::max(lastEnd, end);
        if (end >= o && s->m_value > o) {
            nextFixed = std::min(nextFixed, s->m_value);
            break;
        }
    }

    // The filler that can be closed, in order of offset; an earlier edit's
    // gap comes before an offset record at a higher offset.
    std::vector<Region> regions;
    for (const OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        uint32_t s = base + r->secoffset;
        if ((r->off_inst_kind & INST_ALIGN) && r->off_skip > 0) {
            regions.push_back({s, 2u * r->off_skip, GAP_CODE, false});
        } else if (gapSlot(r)) {
            const OBSymbol* cover = oc_search_sym(f, q, s);
            if (!cover) {
                oc_internal("1707", kSource, __LINE__, "Symbol range is not correct ", "oc_AdjustCode");
                return;
            }
            const SYM_OPT* so = oc_findSymOpt(cover);
            if (!so || !(so->sym_opt_forbid & 0x80)) regions.push_back({s, literalSize(r), GAP_LITR, false});
        }
    }
    for (const auto* g = static_cast<const GAPINF*>(owner->sub_opt_gaptopp); g; g = g->gap_next)
        regions.push_back({base + g->Gap_OBSOffset, static_cast<uint8_t>(g->Gap_Size), GAP_CODE, true});
    std::stable_sort(regions.begin(), regions.end(), [](const Region& x, const Region& y) {
        return x.start != y.start ? x.start < y.start : !x.gapRecord && y.gapRecord;
    });

    std::vector<GAPINF*> made;
    uint32_t total = 0;
    auto take = [&](uint32_t start, uint32_t end, uint8_t regionKind) {
        if (end <= start || total >= need) return;
        uint32_t size = std::min(end - start, need - total);
        addGaps(made, owner, base, start, size, regionKind, GAP_DEL);
        total += size;
    };
    for (const Region& r : regions) {
        oc_poll();
        uint32_t end = r.start + r.size;
        if (end <= lastEnd) continue;
        if (r.start >= nextFixed || total >= need) break;
        uint32_t cs = std::max(r.start, lastEnd), ce = std::min(end, nextFixed);
        if (!shrinking) {
            take(cs, ce, r.kind);
        } else {
            take(cs, std::min(ce, o), r.kind);
            take(std::max(cs, o + z), ce, r.kind);
        }
    }
    if (total >= need) {
        // The offsets as they are once the edit and the gaps before each
        // record have been applied.
        for (GAPINF* g : made)
            if (base + g->Gap_OBSOffset >= o) g->Gap_OBSOffset = shrinking ? g->Gap_OBSOffset - z : g->Gap_OBSOffset + z;
        uint32_t before = 0;
        for (GAPINF* g : made) {
            g->Gap_OBSOffset -= before;
            before += static_cast<uint8_t>(g->Gap_Size);
        }
    } else {
        for (GAPINF* g : made) std::free(g);
        made.clear();
        addGaps(made, owner, base, o + c->chg_new_sz, a - need, tables.m_codeFillerAllowed == 1 ? GAP_CODE : GAP_LITR,
                GAP_ADD);
    }
    GAPINF** link = &c->chg_gaptblp;
    for (GAPINF* g : made) {
        *link = g;
        link = &g->gap_next;
    }
}

uint16_t oc_GetGapCode(CMPosition f, CMPosition q, uint32_t* offset, CODCH* c, const GAPINF* g) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_GetGapCode()");
        return 0;
    }
    if (!g) return 0;
    *c = CODCH{};
    uint32_t size = static_cast<uint32_t>(static_cast<int32_t>(g->Gap_Size));
    if (g->Gap_update == GAP_DEL) {
        c->chg_flg = COD_DEL;
        c->chg_old_sz = size;
    } else if (g->Gap_update == GAP_ADD) {
        c->chg_flg = COD_ADD;
        c->chg_new_sz = size;
    } else {
        c->chg_flg = COD_CHG;
        c->chg_old_sz = c->chg_new_sz = size;
    }
    if (g->Gap_update != GAP_DEL && g->Gap_kind == GAP_CODE && g->Gap_Size > 0) {
        // The filler must fit the record's code and filler space.
        if (size > kMaxGap) {
            oc_internal("8899", kSource, __LINE__, "Illegal Parameter(gap larger than its filler)", "oc_GetGapCode()");
            return 0;
        }
        // The no-operation words fill chg_code and the filler space behind it,
        // in the linker's byte order.
        static_assert(offsetof(CODCH, chg_code_fill) == sizeof(c->chg_code), "the filler follows the code");
        uint8_t* fill = reinterpret_cast<uint8_t*>(c);
        for (uint32_t k = 0; k < (size + 1) / 2; ++k) cm_set2WithDefaultEndian(fill + 2 * k, 0x0009);
    }
    if (!g->gap_owner || g->gap_owner->sub_opt_objfil_posp != f) {
        if (g->gap_owner && !g->gap_owner->sub_opt_objfil_posp)
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL or wrong obf_pos", "oc_GetGapCode()");
        return 0;
    }
    const OBObjectSectionSub* objectPiece = oc_getObObSub(g->gap_owner, "oc_GetGapCode()");
    *offset = (objectPiece ? objectPiece->m_offset : 0) + g->Gap_OBSOffset;
    c->chg_ob_off = *offset;
    c->obf_pos = f;
    return 1;
}

void oc_AdjustLitr(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, CODCH* c) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_AdjustLitr()");
        return;
    }
    const OBSectionSub* piece = SUB_AT(q);
    const uint32_t d = c->chg_old_sz > c->chg_new_sz ? c->chg_old_sz - c->chg_new_sz : c->chg_new_sz - c->chg_old_sz;
    const uint32_t a = oc_codeEditUnit(piece);
    if (d % a == 0) return;
    const uint32_t pad = a - d % a;
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubPos(tables, f, q, o, 1, "oc_AdjustLitr");
    const OBObjectSectionSub* objectPiece = owner ? oc_getObObSub(owner, "oc_AdjustLitr") : nullptr;
    if (!objectPiece) return;
    const uint32_t base = objectPiece->m_offset;
    auto literal = [](const OFFINF_KX* r) {
        return !(r->off_inf & DEL_ON) && (r->off_inst_kind & INST_LITR) && r->off_infptr;
    };
    // The run of gap slots that ends right before the entry.
    const OFFINF_KX* runFirst = nullptr;
    uint32_t runStart = 0, runEnd = 0;
    const OFFINF_KX* entry = nullptr;
    for (const OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (!literal(r)) continue;
        uint32_t s = base + r->secoffset;
        if (s >= o) {
            entry = r;
            break;
        }
        if (!gapSlot(r)) {
            runFirst = nullptr;
        } else if (runFirst && runEnd == s) {
            runEnd = s + literalSize(r);
        } else {
            runFirst = r;
            runStart = s;
            runEnd = s + literalSize(r);
        }
    }
    if (!entry) {
        oc_internal("1706", kSource, __LINE__, "Parameter Error(Current OFFINF NULL)", "oc_AdjustLitr()");
        return;
    }
    if (base + entry->secoffset != o) {
        oc_internal("1706", kSource, __LINE__, "Parameter Error(Difference, Parameter & Current Value)",
                    "oc_AdjustLitr()");
        return;
    }
    if (runFirst && runEnd != o) runFirst = nullptr;
    uint32_t before = runFirst ? runEnd - runStart : 0;
    // The slots that follow the entry without a hole.
    uint32_t next = o + literalSize(entry);
    for (const OFFINF_KX* r = entry->next; r && before < pad; r = r->next) {
        oc_poll();
        if (!literal(r)) continue;
        uint32_t s = base + r->secoffset;
        if (!gapSlot(r) || s != next) break;
        before += literalSize(r);
        next += literalSize(r);
    }
    if (before < pad) {
        // Not enough slots: the freed bytes become pool filler.
        std::vector<GAPINF*> made;
        addGaps(made, owner, base, o, d, GAP_LITR, GAP_ADD);
        GAPINF** link = &c->chg_gaptblp;
        while (*link) link = &(*link)->gap_next;
        for (GAPINF* g : made) {
            *link = g;
            link = &g->gap_next;
        }
        return;
    }
    c->chg_old_sz += pad;
    if (!runFirst) return;
    if (before <= pad) {
        c->chg_ob_off = runStart;
        return;
    }
    const OFFINF_KX* r = runFirst;
    for (; r && before > pad; r = r->next) {
        oc_poll();
        if (!literal(r)) continue;
        if (base + r->secoffset >= o) {
            oc_internal("1706", kSource, __LINE__, "Parameter Error(Difference, Parameter & Current Value)",
                        "oc_AdjustLitr()");
            return;
        }
        before -= literalSize(r);
    }
    while (r && (r->off_inf & DEL_ON)) r = r->next;
    if (r) c->chg_ob_off = base + r->secoffset;
}

uint32_t oc_AdjustGap(const OCLinkTables& tables, const OBSymbol* s, CODCH* c) {
    if (!s || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_AdjustGap()");
        return 0;
    }
    CMPosition q = s->m_piece.get();
    const OBSectionSub* piece = SUB_AT(q);
    *c = CODCH{};
    c->chg_flg = COD_DEL;
    const SYM_OPT* own = oc_getSymOpt_bySymbol(s, 1, "oc_AdjustGap");
    if (!own) return 0;
    c->obf_pos = own->objfil_posp;
    if ((s->m_status & 0x08) || s->m_size == 0) return 0;
    const SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, c->obf_pos, piece, s->m_value, 1, "oc_AdjustGap()");
    if (owner && (owner->sub_opt_sctinf & SCTINF_PROGRAM)) {
        c->chg_ob_off = s->m_value;
        c->chg_old_sz = s->m_size;
        return 0;
    }
    uint32_t cut = s->m_value, length = s->m_size;
    const uint32_t end = s->m_value + s->m_size;
    const bool kx = oc_cpumod(tables) & CPUMOD_KX;
    OCRelocationRemovalRequest& request = oc_updateContext(tables).relocationRemovalRequest;
    if (kx) {
        const OBSymbol* previous = nullptr;
        const OBSymbol* next = nullptr;
        const OBModule* module = OBModuleList::at(s->m_module.get());
        uint32_t left = module ? module->m_symbolCount : 0;
        for (CMPosition p = module ? module->m_firstSymbol : nullptr; p && left; p = p->m_next, --left) {
            oc_poll();
            const OBSymbol* t = OBSymbolList::at(p);
            if (t->m_module.get() != s->m_module.get()) break;
            if (t == s || t->m_piece.get() != q || t->m_sectionIndex == 0 || (t->m_status & 0x08)) continue;
            const SYM_OPT* to = oc_getSymOpt_bySymbol(t, 0, "oc_AdjustGap()");
            if (!to || (to->sym_opt_attr & SYM_FUNCTION)) continue;
            uint32_t tEnd = t->m_value + t->m_size;
            if (t->m_size > 0 && tEnd == end) {
                oc_internal("8982", kSource, __LINE__, "Wrong Symbol Offset Value", "oc_AdjustGap()");
                return 0;
            }
            if (tEnd < end || (tEnd == end && t->m_size == 0)) {
                if (!previous) {
                    if (tEnd == s->m_value && t->m_size > 0) previous = t;
                } else if (t->m_size > 0 && tEnd == previous->m_value + previous->m_size) {
                    oc_internal("8982", kSource, __LINE__, "Wrong Prev Symbol Offset Value", "oc_AdjustGap()");
                    return 0;
                } else if (tEnd > previous->m_value + previous->m_size) {
                    previous = t;
                }
            } else {
                if (!next) {
                    if (t->m_value == end && t->m_size > 0) next = t;
                } else if (t->m_size > 0 && tEnd == next->m_value + next->m_size) {
                    oc_internal("8982", kSource, __LINE__, "Wrong Next Symbol Offset Value", "oc_AdjustGap()");
                    return 0;
                } else if (tEnd < next->m_value + next->m_size) {
                    next = t;
                }
            }
        }
        if (previous || next) {
            if (previous) {
                uint32_t previousEnd = previous->m_value + previous->m_size;
                cut = previousEnd;
                length = s->m_size + (s->m_value - previousEnd);
            }
            uint32_t unit = std::max<uint32_t>(piece->m_align, 8u * own->aligndata);
            if (unit == 0) unit = 1;
            if (unit % 2 == 1) unit *= 4;
            else if (unit % 4 == 2) unit *= 2;
            if (next) length += next->m_value - end;
            length -= length % unit;
        } else if (cut % 2) {
            --cut;
            ++length;
        }
    } else {
        bool odd = length % 2 == 1;
        if (odd) --length;
        request.active = 0;
        request.odd = 0;
        const SCT_SUB_OPT* first = oc_subOptHead(piece);
        if (s->m_size && (length != s->m_size || odd) && first &&
            (first->sub_opt_sctinf & (SCTINF_CONST | SCTINF_DATA)))
            request = {1, s->m_value, s->m_size, odd ? 1u : 0u};
    }
    c->chg_old_sz = length;
    c->chg_ob_off = cut;
    return 0;
}
