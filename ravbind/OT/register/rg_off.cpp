// The reach checks of the register pass on KX code (branches, literal loads
// and stack displacements once the save code changed size) and the dump of
// a code-change record.
#include <algorithm>
#include <cinttypes>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/register/rg_main.h"

int32_t rg_align_growth(int32_t growth, uint32_t alignment, int32_t sign) {
    if (growth == 0) return 0;
    const int32_t a = alignment ? int32_t(alignment) : 1;
    // Pessimistic: a full step is added even when the growth is a multiple.
    growth += a - growth % a;
    return sign < 0 ? -growth : growth;
}

uint16_t rg_branch_fits_kx(uint8_t jsrKind, int16_t disp, int32_t growth) {
    if (growth == 0) return 1;
    const bool far = jsrKind & 0x30;  // BSR, BRA
    const int32_t lo = far ? -4096 : -256, hi = far ? 4094 : 254;
    const int32_t n = growth + 2 * int32_t(disp);
    return n >= lo && n <= hi;
}

uint16_t rg_literal_fits_kx(uint8_t movKind, uint32_t m, uint32_t l) {
    const int64_t lm = int64_t(l), mm = int64_t(m);
    const int64_t v = movKind == 0 ? (lm - mm - 4) / 2 : (lm - ((mm + 4) & ~int64_t(3))) / 4;
    return v >= 0 && v <= 255;
}

uint16_t rg_stack_disp_kx(uint8_t operandKind, int32_t field, uint32_t accessSize, int32_t delta, int32_t* out) {
    const int64_t s = accessSize == 4 ? 4 : accessSize == 2 ? 2 : 1;
    switch (operandKind) {
        case 6:  // @(disp:4,Rn)
        case 20: {  // @(disp:12,Rn)
            const int64_t n = int64_t(field) * s + delta;
            const int64_t reach = (operandKind == 6 ? 15 : 4095) * s;
            // A shrinking save area can take a displacement below the frame
            // base; that has no encoding either.
            if (n < 0 || n > reach || n % s) return 0;
            *out = int32_t(n / s);
            return 1;
        }
        case 5: {  // #imm8
            const int64_t n = int64_t(field) + delta;
            if (n < -128 || n > 127) return 0;
            *out = int32_t(n);
            return 1;
        }
        case 18: {  // #imm20
            const int64_t n = int64_t(field) + delta;
            if (n < -0x80000 || n > 0x7FFFF) return 0;
            *out = int32_t(n);
            return 1;
        }
        default:
            return 0;
    }
}

uint16_t rg_stack_litr16_kx(uint16_t value, int32_t delta, uint16_t* out) {
    const int32_t n = int32_t(int16_t(value)) + delta;
    if (n < INT16_MIN || n > INT16_MAX) return 0;
    *out = uint16_t(n);
    return 1;
}

void rg_dump_codch(const CODCH* c, FILE* out) {
    if (!c) return;
    auto word = [](const void* p) { return unsigned(uintptr_t(p) & 0xFFFFFFFFu); };
    std::fprintf(out, " CODCH Pointer=0x%08x", word(c));
    std::fprintf(out, " chg_code=0x%02x %02x %02x %02x %02x", c->chg_code[0], c->chg_code[1], c->chg_code[2],
                 c->chg_code[3], c->chg_code[4]);
    std::fprintf(out, " %02x %02x %02x %02x %02x\n", c->chg_code[5], c->chg_code[6], c->chg_code[7], c->chg_code[8],
                 c->chg_code[9]);
    std::fprintf(out, " chg_code_old=0x%02x %02x %02x %02x ", c->chg_code_old[0], c->chg_code_old[1],
                 c->chg_code_old[2], c->chg_code_old[3]);
    static const char* const kFlg[] = {" DEL", " CHG", " ADD", " FL_NOTMV", " PUSH", " POP", " DELAY", " SUMI"};
    static const char* const kRg[] = {" SAVE", " RECOVER", " NORMAL", " DELETE", " INSERT", " CHANGE", " CHGNOP",
                                      " LB_MV"};
    std::fprintf(out, " chg_flg=0x%02x", c->chg_flg);
    for (int b = 0; b < 8; ++b)
        if (c->chg_flg & (1 << b)) std::fputs(kFlg[b], out);
    std::fprintf(out, "  chg_rg_flg=0x%02x", c->chg_rg_flg);
    for (int b = 0; b < 8; ++b)
        if (c->chg_rg_flg & (1 << b)) std::fputs(kRg[b], out);
    std::fputs("\n", out);
    std::fprintf(out, " new_sz=0x%08x old_sz=0x%08x ob_off=0x%08x", unsigned(c->chg_new_sz), unsigned(c->chg_old_sz),
                 unsigned(c->chg_ob_off));
    std::fprintf(out, " rg_newstackoff=0x%08x rg_oldstackoff=0x%08x\n", unsigned(int32_t(c->rg_newstackoff)),
                 unsigned(int32_t(c->rg_oldstackoff)));
    std::fprintf(out, " obf_pos=0x%08x rel_pos=0x%08x sym_pos=0x%08x", word(c->obf_pos), unsigned(c->chg_rel_posp),
                 word(c->sym_pos));
    std::fprintf(out, " nexttblp=0x%08x gaptblp=0x%08x\n", word(c->chg_nexttblp), word(c->chg_gaptblp));
    std::fprintf(out, " ext_off =0x%08x \n", unsigned(c->ext_off));
}

uint16_t rg_Overlap_STKACC_Check_Own(const STKACC* a, uint32_t start, uint32_t address) {
    for (; a; a = a->stkacc_nexttblp) {
        oc_poll();
        if (a->stkacc_chg == 0 && a->stkacc_reg != 0 && start + a->stkacc_offset == address) return 1;
    }
    return 0;
}

OFFINF_KX* rg_litr_at_kx(OFFINF_KX* e, uint32_t base, uint32_t a) {
    for (; e; e = e->next) {
        oc_poll();
        if (e->off_inf & DEL_ON) continue;
        if (base + e->secoffset != a) continue;
        if (e->off_inst_kind & INST_LITR) return e;
        if (!(e->off_inst_kind & INST_ALIGN)) return nullptr;
    }
    return nullptr;
}

void rg_skip_litr_kx(OFFINF_KX* e, uint32_t base, CMPosition piece, uint32_t* o, uint32_t* end) {
    bool pool = false;
    uint32_t c = *o;
    for (; e; e = e->next) {
        oc_poll();
        if (e->off_inf & DEL_ON) continue;
        const uint32_t a = base + e->secoffset;
        const auto* l = static_cast<const LITRINF*>(e->off_infptr);
        if (!e->next && (e->off_inst_kind & INST_ALIGN) && a < *o) *end = a;
        if (pool) {
            if (e->off_inst_kind != INST_LITR) {
                *o = a;
                return;
            }
            c = a + (l && l->litr_size4 ? 4 : 2);
        } else if (e->secsub_posp == piece && a == c && e->off_inst_kind == INST_LITR && l) {
            if (l->litr_size4) c += 4;
            else pool = true;
        }
    }
    *o = c;
}

uint16_t rg_update_litr_kx(uint8_t* b, uint32_t w, uint16_t bigEndian, int32_t delta, uint16_t mode) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < w; ++k) v |= uint32_t(b[bigEndian ? k : w - 1 - k]) << (8 * (w - 1 - k));
    if (w == 2) {
        const int32_t n = int32_t(int16_t(v)) + delta;
        if (mode == 1) return n >= INT16_MIN && n <= INT16_MAX;
        v = uint32_t(n) & 0xFFFF;
    } else {
        if (mode == 1) return 1;
        v += uint32_t(delta);
    }
    for (uint32_t k = 0; k < w; ++k) b[bigEndian ? k : w - 1 - k] = uint8_t(v >> (8 * (w - 1 - k)));
    return 1;
}

// --- The reach check over the recorded changes of the link.

namespace {
const char kOffSource[] = "OT/rg_off";
}  // namespace

int32_t rg_offdisp_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t a, uint32_t b) {
    const uint32_t lo = a <= b ? a : b, hi = a <= b ? b : a;
    const int32_t sign = a <= b ? 1 : -1;
    SCT_SUB_OPT* r = oc_getSymOpt_bySubPos(tables, nullptr, piecePos, lo, 0, "rg_offdisp_kx-1");
    if (!r || !r->sub_opt_codchgtopp) return 0;
    int32_t growth = 0;
    for (auto* c = static_cast<CODCH*>(r->sub_opt_codchgtopp); c; c = c->chg_nexttblp) {
        oc_poll();
        if (c->chg_ob_off < lo || c->chg_ob_off >= hi) continue;
        if (c->chg_flg & COD_ADD) growth += int32_t(c->chg_new_sz);
        oc_AdjustCode(tables, c->obf_pos, piecePos, c->chg_ob_off, c);
        for (const GAPINF* g = c->chg_gaptblp; g; g = g->gap_next) {
            const OBObjectSectionSub* ob = g->gap_owner ? oc_getObObSub(g->gap_owner, "rg_offdisp_kx") : nullptr;
            const uint32_t at = (ob ? ob->m_offset : 0) + g->Gap_OBSOffset;
            if (at < lo || g->Gap_kind != GAP_CODE) continue;
            if (c->chg_flg & COD_ADD) growth += g->Gap_Size;
            if (c->chg_flg & COD_DEL) growth += g->Gap_Size;
        }
        oc_freeGapChain(c);
    }
    const OBSectionSub* piece = SUB_AT(piecePos);
    return rg_align_growth(growth, piece ? piece->m_align : 1, sign);
}

namespace {
// PC-relative loads that the records do not describe (their displacement
// would not follow the changes): 1 when one of them in the piece part no
// longer reaches its literal once the recorded changes are applied.
uint16_t untrackedLoadMoves(const OTPassContext& cx, CMPosition q, const SCT_SUB_OPT* r, uint32_t base, uint32_t size) {
    const OBSectionSub* piece = SUB_AT(q);
    const OBObject* code = piece ? piece->m_object : nullptr;
    if (!code) return 0;
    uint32_t at = base, end = std::min<uint32_t>(base + size, code->getSize());
    while (at < end) {
        oc_poll();
        rg_skip_litr_kx(r->sub_opt_offinftopp, base, q, &at, &end);
        if (at >= end) break;
        uint8_t bytes[14] = {};
        const uint32_t n = std::min<uint32_t>(14, code->getSize() - at);
        KXDecodeTable decoded;
        auto& [t, ea] = decoded;
        const uint16_t k =
            code->getAt(at, bytes, n) ? oc_obtopse(cx, n, bytes, r->sub_opt_objfil_posp, q, at, &t) : 0xFFFF;
        if (k == 0xFFFF || k < 2) {
            at += 2;
            continue;
        }
        if (ea[0].ea_type == KXEA_DISPPC) {
            const OFFINF_KX* e = r->sub_opt_offinftopp;
            while (e && !(base + e->secoffset == at && !(e->off_inf & DEL_ON) && (e->off_inst_kind & INST_MOV)))
                e = e->next;
            if (!e) {
                const uint32_t disp = uint8_t(ea[0].ea_const);
                const uint32_t target = (t.psd_size & 0x02) ? at + 4 + 2 * disp : ((at + 4) & ~3u) + 4 * disp;
                if (rg_offdisp_kx(cx.tables, q, at, target) != 0) return 1;
            }
        }
        at += k;
    }
    return 0;
}
}  // namespace

void rg_off_check_kx(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    for (CMPosition q = m->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        for (const SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(q)); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) continue;
            if (!r->sub_opt_objfil_posp) {
                oc_internal("8870", kOffSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const OBObjectSectionSub* ob = oc_getObObSub(r, "rg_off_check_kx");
            const uint32_t base = ob ? ob->m_offset : 0;
            if (r->sub_opt_codchgtopp && untrackedLoadMoves(cx, q, r, base, ob ? ob->m_size : 0)) {
                cx.registers.go = 0;
                return;
            }
            for (const OFFINF_KX* o = r->sub_opt_offinftopp; o; o = o->next) {
                oc_poll();
                if (o->off_inf & DEL_ON) continue;
                const uint32_t at = base + o->secoffset;
                if (o->off_inst_kind & INST_JSR) {
                    const auto* j = static_cast<const JSRINF*>(o->off_infptr);
                    if (j && (j->jsr_kind & 0x3F)) {
                        const int32_t growth =
                            rg_offdisp_kx(cx.tables, q, at, uint32_t(int64_t(at) + 4 + 2 * int64_t(j->jsr_disp)));
                        if (!rg_branch_fits_kx(uint8_t(j->jsr_kind), j->jsr_disp, growth)) {
                            cx.registers.go = 0;
                            return;
                        }
                    }
                }
                if (o->off_inst_kind & INST_MOV) {
                    const auto* mv = static_cast<const MOVINF*>(o->off_infptr);
                    const OFFINF_KX* lit = mv ? mv->mov_litroffp : nullptr;
                    if (lit && (lit->off_inst_kind & INST_LITR) && lit->off_infptr) {
                        const uint32_t l = base + lit->secoffset;
                        const uint32_t moved = uint32_t(int64_t(l) + rg_offdisp_kx(cx.tables, q, at, l));
                        if (!rg_literal_fits_kx(mv->mov_kind, at, moved)) {
                            cx.registers.go = 0;
                            return;
                        }
                    }
                }
            }
        }
    }
}
