// The services of a symbol's deletion: the symbol's place in the list, the
// symbols a deletion takes with it, the functions an edit touches, and the
// literal entries and alignment gaps of a range of a piece.
#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/in_cainf_function.h"
#include "OT/oc_check.h"
#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat";

// Calls visit for each symbol of the module, from its first one and at most
// its number of symbols; stops when visit answers false.
template <class Visit> void eachModuleSymbol(CMPosition modulePos, Visit visit) {
    const OBModule* module = OBModuleList::at(modulePos);
    if (!module) return;
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != modulePos) break;
        if (!visit(p, s)) return;
    }
}

bool sameFile(CMPosition a, CMPosition b) { return a && b && OBObjectFileList::at(a) == OBObjectFileList::at(b); }
}  // namespace

CMPosition oc_getSymPos(const OBSymbol* symbol) {
    if (!symbol) return nullptr;
    CMPosition modulePos = symbol->m_module.get();
    if (!modulePos) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return nullptr;
    }
    CMPosition found = nullptr;
    eachModuleSymbol(modulePos, [&](CMPosition p, const OBSymbol* s) {
        if (s != symbol) return true;
        found = p;
        return false;
    });
    return found;
}

void oc_MarkDelSym(OBSymbol* symbol) {
    if (!symbol) return;
    const SYM_OPT* own = oc_getSymOpt_bySymbol(symbol, 1, "oc_MarkDelSym");
    if (!own) return;
    const OBObjectFile* file = OBObjectFileList::at(own->objfil_posp);
    if (!file || !file->m_module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    // The range as it is now: the marks below shrink the symbol itself.
    const uint32_t value = symbol->m_value, size = symbol->m_size;
    const CMPosition piece = symbol->m_piece.get();
    const bool kx = (cpumod & CPUMOD_KX) != 0;
    eachModuleSymbol(file->m_module, [&](CMPosition p, OBSymbol* t) {
        if (oc_CheckSymbol(t, 8) || !oc_CheckSymbol(t, 0x200)) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(t, 0, "oc_MarkDelSym");
        if (!o || !sameFile(o->objfil_posp, own->objfil_posp) || t->m_piece.get() != piece) return true;
        if (t->m_value < value || uint64_t(t->m_value) + t->m_size > uint64_t(value) + size || o->ref_cnt) return true;
        bool mark = true;
        if (kx) {
            mark = (size && t->m_size) || (t == symbol && !size && !t->m_size);
        } else if (o->sym_opt_attr & SYM_FUNCTION) {
            // A function that still has deleted calls to follow is not marked.
            const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
            if (f && f->calldeltopp) mark = false;
        }
        if (!mark && kx) return true;
        if (mark) t->m_status |= 0x08;
        t->m_size = 0;
        oc_symbolBeingDeleted() = p;
        oc_containingFunction() = p;
        return true;
    });
}

void oc_MarkAdjustSym(CMPosition objFilePos, CMPosition piecePos, uint32_t offset) {
    if (!objFilePos || !piecePos) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_MarkAdjustSym()");
        return;
    }
    oc_unitsubposchk(objFilePos, piecePos);
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece || !piece->m_module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    eachModuleSymbol(piece->m_module, [&](CMPosition, OBSymbol* s) {
        if (!oc_CheckSymbol(s, 0x200) || oc_CheckSymbol(s, 8) || s->m_piece.get() != piecePos) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_MarkAdjustSym");
        if (!o || !sameFile(o->objfil_posp, objFilePos) || !(o->sym_opt_attr & SYM_FUNCTION)) return true;
        if (s->m_value <= offset && offset - s->m_value < s->m_size) {
            o->sym_opt_inf |= SYM_UPDATE;
            o->sym_opt_showinf |= CHG_SYM;
        }
        return true;
    });
}

OFFINF_KX* oc_countLitrGap(const SCT_SUB_OPT* record, uint32_t start, uint32_t end, uint32_t* gapKinds,
                           uint32_t* literalKinds, uint32_t* size) {
    *gapKinds = *literalKinds = *size = 0;
    if (!record) return nullptr;
    // The records count from their object piece's start; the range is given
    // in section offsets.
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "oc_countLitrGap");
    const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
    OFFINF_KX* first = nullptr;
    for (OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        const uint32_t at = base + r->secoffset;
        if (at < start) continue;
        if (at >= end) break;
        if ((r->off_inst_kind & INST_LITR) && r->off_infptr) {
            const auto* l = static_cast<const LITRINF*>(r->off_infptr);
            if (r->off_relflg & OFF_REL_GAP) {
                *gapKinds |= 0x01;
                *size += 2;
            } else {
                *literalKinds |= 0x01;
                *size += l->litr_size4 ? 4 : 2;
            }
        } else if (r->off_inst_kind & INST_ALIGN) {
            *gapKinds |= 0x02;
            *size += 2u * r->off_skip;
        } else {
            continue;
        }
        if (!first) first = r;
    }
    return first;
}

void oc_DelLiteral(OFFINF_KX* literal, uint32_t debugMode) {
    if (!literal) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_DelLiteral()");
        return;
    }
    if ((literal->off_inf & DEL_ON) || !(literal->off_inst_kind & INST_LITR) || !literal->off_infptr) return;
    auto* entry = static_cast<LITRINF*>(literal->off_infptr);
    const CMPosition q = literal->secsub_posp, f = literal->objfil_posp;
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (!f) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(q);
    const auto* objectPiece =
        literal->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(literal->obsecsub_posp->m_data) : nullptr;
    const uint32_t o = (objectPiece ? objectPiece->m_offset : 0) + literal->secoffset;
    if (!oc_getSymOpt_bySubOffset(f, piece, o, 1, "oc_DelLiteral()")) return;
    CODCH d{};
    d.chg_flg = COD_DEL;
    d.chg_old_sz = entry->litr_size4 ? 4 : 2;
    d.chg_ob_off = o;
    d.obf_pos = f;
    // The pool keeps its alignment: the deletion takes gap slots with it, or
    // leaves pool filler in the entry's place.
    oc_AdjustLitr(f, q, o, &d);
    const uint32_t p = d.chg_ob_off;
    const bool deletes = d.chg_old_sz > d.chg_new_sz;
    if (deletes) oc_update_symoff(f, q, p, &d);
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(f, piece, p, 1, "oc_DelLiteral()");
    if (!r) {
        oc_freeGapChain(&d);
        return;
    }
    const bool bss = r->sub_opt_sctinf & SCTINF_BSS, program = r->sub_opt_sctinf & SCTINF_PROGRAM;
    if (!bss) {
        oc_update_objtbl(f, q, p, &d);
        if (deletes && program) oc_basicblupdate(f, q, p, &d);
    }
    if (deletes) {
        oc_update_secsub(f, q, &d);
        if (!bss && program) oc_update_debug(f, q, p, &d, static_cast<uint8_t>(debugMode));
    }
    if (program) oc_update_offset(f, q, p, &d);
    if (const OBObjectSectionSub* now = oc_getObObSub(r, "oc_DelLiteral()"); now && now->m_size == 0)
        r->sub_opt_inf |= SUBINF_DELETED;
    oc_freeGapChain(&d);
    entry->litr_reltbl_posp = 0;
}
