// The register pass's table dumps.
#include "OT/register/rg_main.h"
#include "OT/register/rg_pattern_vn.h"

#include <utility>
#include <vector>

void ex_RegSet_Print(uint32_t set, uint16_t kx, FILE* out) {
    std::fputs("[", out);
    if (set == 0 || (set & 0xFF000000u)) {
        std::fputs(" ???", out);
    } else if (kx) {
        for (int n = 0; n < 24; ++n)
            if (set & (1u << n)) std::fprintf(out, " R%d", n);
    } else {
        for (int n = 0; n < 8; ++n) {
            const int code = ((set >> n) & 1) | (((set >> (n + 8)) & 1) << 1) | (((set >> (n + 16)) & 1) << 2);
            switch (code) {
                case 1: std::fprintf(out, " R%dL", n); break;
                case 2: std::fprintf(out, " R%dH", n); break;
                case 3: std::fprintf(out, " R%d", n); break;
                case 4: std::fprintf(out, " E%d", n); break;
                case 7: std::fprintf(out, " ER%d", n); break;
                case 5:
                case 6: std::fputs(" ???", out); break;
                default: break;
            }
        }
    }
    std::fputs(" ]", out);
}

const char* ex_RegSize_Name(int code) {
    switch (code) {
        case 1: return "RnL";
        case 2: return "RnH";
        case 4: return "Rn";
        case 6: return "En";
        case 8: return "ERnL";
        case 9: return "ERNH";
        case 17: return "ERn";
        default: return "";
    }
}

void ex_INPUTINF_Dump(const INPUTINF* in, FILE* out) {
    std::fputs(" <<INPUTINF-TBL>>\n", out);
    if (!in) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fprintf(out, " <own_usereg> = 0x%x", unsigned(in->own[0]));
    std::fprintf(out, " <son_usereg> = 0x%x", unsigned(in->son[0]));
    std::fprintf(out, " <call_usereg> = 0x%x\n", unsigned(in->call[0]));
    std::fprintf(out, " <inp_crsct_sub_posp> = %p", static_cast<void*>(in->inp_crsct_sub_posp));
    std::fprintf(out, " <inp_optflg> = %d\n", int(in->inp_optflg));
}

void ex_RG_SVRCOB_Dump(const RG_SVRCOB* r, FILE* out) {
    std::fputs(" <<RG_SVRCOB-TBL>>\n", out);
    if (!r) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fputs("    <save>      = ", out);
    for (uint8_t b : r->save) std::fprintf(out, "%02x ", b);
    std::fputs("    <recover>   = ", out);
    for (uint8_t b : r->recover) std::fprintf(out, "%02x ", b);
    std::fprintf(out, "    <obsize>    = %d", int(int8_t(r->obsize)));
    std::fprintf(out, "    <nx_svrcob> = 0x%p\n", static_cast<void*>(r->nx_svrcob));
}

void ex_RG_RENEW_Dump(const RG_RENEW* r, FILE* out) {
    std::fputs(" <<<RG_RENEW-TBL>>>\n", out);
    if (!r) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fprintf(out, " ch_regsz:%d ", int(r->ch_regsz));
    std::fprintf(out, " old_regsz:%d\n ", int(r->old_regsz));
}

void ex_RG_PATINF_Dump(const RG_PATINF* p, FILE* out) {
    std::fputs(" <<<RG_PATINF-TBL>>>\n", out);
    if (!p) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fprintf(out, "  <pat_own_reg>      = 0x%x", unsigned(p->pat_own_reg));
    std::fprintf(out, "  <pat_parent_reg>   = 0x%x\n", unsigned(p->pat_parent_reg));
    std::fprintf(out, "  <pat_son_reg>      = 0x%x", unsigned(p->pat_son_reg));
    std::fprintf(out, "  <pat_free_reg>     = 0x%x\n", unsigned(p->pat_free_reg));
    std::fprintf(out, "  <pat_son_pare_reg> = 0x%x", unsigned(p->pat_son_pare_reg));
    std::fprintf(out, "  <pat_sour_reg>     = 0x%x\n", unsigned(p->pat_sour_reg));
    std::fprintf(out, "  <pat_dest_reg>     = 0x%x", unsigned(p->pat_dest_reg));
    std::fprintf(out, "  <pat_free_reg_num> = 0x%x\n", unsigned(p->pat_free_reg_num));
    std::fprintf(out, "  <pat_son_pare_num> = 0x%x", unsigned(p->pat_son_pare_num));
    std::fprintf(out, "  <pat_sour_reg_num> = 0x%x\n", unsigned(p->pat_sour_reg_num));
    std::fprintf(out, "  <pat_dest_reg_num> = 0x%x\n", unsigned(p->pat_dest_reg_num));
}

void ex_CHREGNO_Dump(const CHREGNO* first, FILE* out) {
    std::fputs(" <<<CHREGNO-TBL>>>\n", out);
    if (!first) std::fputs(" Not Maked\n", out);
    for (const CHREGNO* c = first; c; c = c->nx_chregno) {
        std::fprintf(out, "  <sour_reg_no> = %d", int(c->sour_reg_no));
        std::fprintf(out, "  <dest_reg_no> = %d", int(c->dest_reg_no));
        std::fprintf(out, "  <nx_chregno>  = %p\n", static_cast<const void*>(c->nx_chregno));
    }
}

void ex_RG_NUM_Dump(const RG_NUM* num, FILE* out) {
    std::fputs(" <<<RG_NUM-TBL>>>\n", out);
    if (!num) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    // The save groups the pattern proposes; another kind has no name.
    static const char* const kKinds[4] = {"STM_23", "STM_45", "STM_456", "PUSH"};
    const int kind = num->sav_rec_kind;
    std::fprintf(out, "  <CHREGNO-TBL pointer> = %p\n", static_cast<const void*>(num->chregno));
    std::fprintf(out, "  <sav_rec_kind> = %s\n", kind >= 3 && kind <= 6 ? kKinds[kind - 3] : "");
    ex_CHREGNO_Dump(num->chregno, out);
}

void ex_RG_SOUR_Dump(const RG_SOUR* first, FILE* out) {
    std::fputs(" <<<RG_SOUR-TBL>>>\n", out);
    if (!first) std::fputs(" Not Maked\n", out);
    for (const RG_SOUR* r = first; r; r = r->nx_sour) {
        std::fprintf(out, "  <sour_sz> = %s\n", ex_RegSize_Name(r->sour_sz));
        std::fprintf(out, "  <sour_no> = %d\n", int(r->sour_no));
        std::fprintf(out, "  <nx_sour> = %p\n", static_cast<void*>(r->nx_sour));
    }
}

void ex_RG_DEST_Dump(const RG_DEST* first, FILE* out) {
    std::fputs(" <<<RG_DEST-TBL>>>\n", out);
    if (!first) std::fputs(" Not Maked\n", out);
    for (const RG_DEST* r = first; r; r = r->nx_dest) {
        std::fprintf(out, "  <dest_sz> = %s\n", ex_RegSize_Name(r->dest_sz));
        std::fprintf(out, "  <dest_no> = %d\n", int(r->dest_no));
        std::fprintf(out, "  <nx_dest> = %p\n", static_cast<void*>(r->nx_dest));
    }
}

void ex_RG_SourDest_Dump(const std::vector<std::pair<uint8_t, int8_t>>& sources,
                         const std::vector<std::pair<uint8_t, int8_t>>& destinations, FILE* out) {
    // The lists as the renaming knows them, linked for the two dumps.
    std::vector<RG_SOUR> s(sources.size());
    std::vector<RG_DEST> d(destinations.size());
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = RG_SOUR{k + 1 < s.size() ? &s[k + 1] : nullptr, sources[k].first, sources[k].second};
    for (size_t k = 0; k < d.size(); ++k)
        d[k] = RG_DEST{k + 1 < d.size() ? &d[k + 1] : nullptr, destinations[k].first, destinations[k].second};
    ex_RG_SOUR_Dump(s.empty() ? nullptr : s.data(), out);
    ex_RG_DEST_Dump(d.empty() ? nullptr : d.data(), out);
}

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kRegInfoSource[] = "OT/ex_dump2";

unsigned long word(const void* p) { return static_cast<unsigned long>(uintptr_t(p) & 0xFFFFFFFFu); }

void regSetLine(const char* label, uint32_t set, FILE* out) {
    std::fprintf(out, "%s(0x%08lx)", label, static_cast<unsigned long>(set));
    ex_RegSet_Print(set, 1, out);
    std::fputs("\n", out);
}
}  // namespace

void ex_RegInfo_Dump(const OTPassContext& cx, const REGINF* r, FILE* out) {
    if (!r) return;
    std::fprintf(out, "\treg_sym_pos(0x%08lx) reg_regchgp(0x%08lx) reg_renewtp(0x%08lx)\n", word(r->reg_sym_pos),
                 word(r->reg_regchgp), word(r->reg_renewtp));
    regSetLine("\treg_svrc_reg   ", r->reg_svrc_reg[0], out);
    regSetLine("\treg_own_usereg ", r->reg_own_usereg[0], out);
    regSetLine("\treg_son_usereg ", r->reg_son_usereg[0], out);
    std::fprintf(out, "\treg_fathctp(0x%08lx) reg_nxregtp(0x%08lx)\n", word(r->reg_fathctp), word(r->reg_nxregtp));
    OBLinkModel* m = cx.tables.m_model;
    unsigned long n = 0;
    for (const FATHFUNC* p = r->reg_fathctp; p; p = p->fath_nexttblp, ++n) {
        oc_poll();
        std::fprintf(out, "\tFATHFUNC(%lu)=>Address(0x%lx)\n", n, word(p));
        const OBSymbol* s = p->fath_sym_pos ? OBSymbolList::at(p->fath_sym_pos) : nullptr;
        if (!s) {
            oc_internal("8878", kRegInfoSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const SYM_OPT* o = oc_findSymOpt(s);
        const OBObjectFile* f = o && o->objfil_posp ? OBObjectFileList::at(o->objfil_posp) : nullptr;
        if (!f) {
            oc_internal("8870", kRegInfoSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBSectionSub* piece = s->m_piece.get() ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
        if (!piece) {
            oc_internal("8874", kRegInfoSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const OBModule* mod = OBModuleList::at(f->m_module);
        const char* moduleName = mod && mod->m_name ? static_cast<const char*>(mod->m_name) : "";
        const char* pieceName =
            m ? m->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name : piece->m_name) : nullptr;
        const char* name = OBSymbolList::nameOf(p->fath_sym_pos);
        std::fprintf(out, "\t\tSym_pos : 0x%08x %s.%s.%s\n", unsigned(word(p->fath_sym_pos)), moduleName,
                     pieceName ? pieceName : "", name ? name : "");
        std::fprintf(out, "\t\tcall_usereg(0x%08lx) ", static_cast<unsigned long>(p->call_usereg[0]));
        ex_RegSet_Print(p->call_usereg[0], 1, out);
        std::fputs("\n", out);
        std::fprintf(out, "\t\tfath_reginfp(0x%08lx) fath_nexttblp(0x%08lx)\n", word(p->fath_reginfp),
                     word(p->fath_nexttblp));
    }
    n = 0;
    for (const REGCHG* c = r->reg_regchgp; c; c = c->regc_nexttblp, ++n) {
        oc_poll();
        std::fprintf(out, "\tREGCHG(%lu)=>Address(0x%lx)\n", n, word(c));
        std::fprintf(out, "\t\tsour_reg(0x%08lx) dest_reg(0x%08lx)\n", static_cast<unsigned long>(c->sour_reg),
                     static_cast<unsigned long>(c->dest_reg));
        std::fprintf(out, "\t\tregc_nexttblp(0x%08lx)\n", word(c->regc_nexttblp));
    }
}
