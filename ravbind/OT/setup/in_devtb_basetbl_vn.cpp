// The VN family's base tables.  The readers hang on every code piece the
// chain of its branches, calls and jumps (and data in code); this walk goes
// through it function by function.  It marks the calls of functions and the
// branches of a function to itself, takes the double-label mark from the
// relocations, and for compiled objects cuts each function into base blocks:
// a boundary behind every branch and at every target inside the function,
// every branch and every stack access a marked block of its own, which the
// same-code pass leaves out.  The function's blocks then join the piece's.
#include "OT/setup/in_devtb_basetbl_vn.h"

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_function.h"
#include "OT/setup/oc_records_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";
const uint32_t kVnq = 0x800;
const uint32_t kVnqForm = 0x1C00;
const uint16_t kAbsolute = 0xFFF1, kCommon = 0xFFF2;
const uint8_t kDefinedSymbol = 0x04;

bool plainType(uint8_t t) { return t == 0 || t == 1 || t == 2 || t == 14; }

const char* nameOf(const OBSymbol* s) {
    const char* n = s ? OBSymbolList::nameOf(&const_cast<OBSymbol*>(s)->m_links) : nullptr;
    return n ? n : "";
}

CMString unitAndSymbol(const OBObjectFile* file, const OBSymbol* s) {
    return CMString(in_unitName(file)) + " / " + nameOf(s);
}

const REL_OPT* relOptAt(const OTPassContext& cx, uint32_t place) {
    const OBRelocationList* list = cx.tables.m_relocations;
    return list && place ? static_cast<const REL_OPT*>(list->getOptimizeInfo(place - 1)) : nullptr;
}

// The last block of a list.
BASEBLK* lastOf(BASEBLK* list) {
    while (list && list->base_nexttblp) list = list->base_nexttblp;
    return list;
}
}  // namespace

uint16_t in_Branch_Size_VN(const OTPassContext& cx, const OFFINF_VN* r) {
    const uint32_t k = r->off_bra_kind;
    const bool call = k & (VNBRA_JSR | VNBRA_JMP);
    if (cx.globals.m_cpuMode & kVnq) {
        if (k & VNBRA_CHECKED_INDIRECT) return 2;
        uint32_t form = k & kVnqForm;
        if (form == 0x400) return 2;
        if (form) return static_cast<uint16_t>(4 + 2 * ((k >> 16) & 3));
        if (call) return (r->off_inf & OFFVN_INDREG) ? 2 : (k & VNBRA_VNQ_FORM) ? 6 : 4;
        return (k & VNBRA_D8) ? 2 : 4;
    }
    if (call) return (r->off_inf & OFFVN_INDREG) ? 2 : 4;
    return (k & VNBRA_D8) ? 2 : 4;
}

OFFINF_VN* in_First_OFFINF_VN_In(const SCT_SUB_OPT* record, uint32_t start, uint32_t end) {
    for (auto* r = reinterpret_cast<OFFINF_VN*>(record->sub_opt_offinftopp); r; r = r->nexttblp) {
        oc_poll();
        if (r->secoffset >= start) return r->secoffset > end ? nullptr : r;
    }
    return nullptr;
}

void in_Set_Funcall_VN(const OTPassContext& cx, CMPosition symbolPos, OBSymbol* symbol, uint32_t place, OFFINF_VN* r) {
    SYM_OPT* own = oc_findSymOpt(symbol);
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!own || !list || !place) return;
    OBRelocation rel = list->get(place - 1);
    const uint32_t kind = r->off_bra_kind;
    const bool callForm = (kind & (VNBRA_BSR | VNBRA_JSR | VNBRA_JMP)) || (kind & kVnqForm) ||
                          !(kind & (VNBRA_CONDITION | VNBRA_BSR | VNBRA_JSR | VNBRA_JMP));
    for (uint32_t k = 0, n = rel.termCount(); k < n; ++k) {
        oc_poll();
        OBRelocationTerm t = rel.term(k);
        if (!t.m_symbol) continue;
        if (t.m_symbol == symbolPos) own->sym_opt_attr |= SYM_TAIL_REC;
        const SYM_OPT* target = oc_findSymOpt(SYM_AT(t.m_symbol));
        if (target && (target->sym_opt_attr & SYM_FUNCTION) && t.m_addend == 0 && callForm) {
            r->off_bra_kind |= VNBRA_FUNCALL;
            r->off_bra_kindc |= VNBRA_FUNCALL;
        }
    }
}

void in_Separate_Branch_Blocks(BASEBLK* list, uint32_t size, uint32_t offset, uint32_t target, bool outside) {
    in_Split_Blocks_At(list, offset, size);
    if (!outside) in_Split_Blocks_At(list, target, 0);
}

void in_make_funcblks_Control(const OTPassContext& cx, BASEBLK* list, uint32_t start, uint32_t end, uint32_t place,
                              const OFFINF_VN* r, const SCT_SUB_OPT* record) {
    const OBRelocationList* relocations = cx.tables.m_relocations;
    if (!relocations || !place) return;
    const uint32_t offset = r->secoffset;
    const uint16_t size = in_Branch_Size_VN(cx, r);
    OBRelocation rel = relocations->get(place - 1);
    OBRelocationTerm term;
    for (uint32_t k = 0, n = rel.termCount(); k < n && !term.m_symbol; ++k) term = rel.term(k);
    bool outside = true;
    uint32_t target = 0;
    const OBSymbol* s = term.m_symbol ? SYM_AT(term.m_symbol) : nullptr;
    const bool section = s && s->type() == 3;
    const bool candidate = s && (section || (plainType(s->type()) && s->m_sectionIndex != 0 &&
                                             s->m_sectionIndex != kCommon && !(s->m_status & kDefinedSymbol)));
    const OBSectionSub* targetSub = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    if (candidate && !targetSub && s->m_sectionIndex != kAbsolute) {
        oc_internal("8010", kSource, __LINE__, "Illegal OBSymbol->OBSectionSub Position is NULL!",
                    "in_make_funcblks_Control");
        return;
    }
    if (candidate && targetSub && (!section || s->m_piece.get() == r->secsub_posp)) {
        uint32_t at = section ? static_cast<uint32_t>(term.m_addend) : s->m_value + term.m_addend;
        const SCT_SUB_OPT* targetRecord =
            oc_getSymOpt_bySubOffset(cx.tables, r->objfil_posp, targetSub, at, 0, "in_make_funcblks_Control");
        const auto* piece = static_cast<const OBObjectSectionSub*>(r->obsecsub_posp->m_data);
        if (targetRecord == record && piece) {
            target = (section ? static_cast<uint32_t>(term.m_addend) : s->m_value) - piece->m_offset;
            outside = target < start || target >= end;
        }
    }
    in_Separate_Branch_Blocks(list, size, offset, target, outside);
}

void in_Mark_Next_Block_VNQ(const OTPassContext& cx, BASEBLK* list, uint32_t offset, uint16_t size,
                            const OFFINF_VN* r) {
    if (size != 2 || !(cx.globals.m_cpuMode & kVnq) || (r->off_bra_kind & kVnqForm) != 0x400) return;
    for (BASEBLK* b = list; b; b = b->base_nexttblp)
        if (b->base_sta_off == offset) {
            if (b->base_nexttblp) b->base_nexttblp->base_noopt = 1;
            return;
        }
}

void in_Separate_Inst_Block_VN(const OTPassContext& cx, const SCT_SUB_OPT*, BASEBLK* list, const OFFINF_VN* r) {
    if (!list) return;
    uint16_t size = in_Branch_Size_VN(cx, r);
    in_Isolate_Inst_Block(list, r->secoffset, size);
    in_Mark_Next_Block_VNQ(cx, list, r->secoffset, size, r);
}

BASEBLK* in_make_stkblks(const OCLinkTables& tables, const OBSymbol* symbol, BASEBLK* list) {
    const SYM_OPT* o = oc_findSymOpt(symbol);
    if (!o) {
        oc_internal("8043", kSource, __LINE__, "OBSymbol Table->sym_opt Table Un-Set!", "in_make_stkblks");
        return lastOf(list);
    }
    const OBSectionSub* sub = OBSectionSubList::at(symbol->m_piece.get());
    const SCT_SUB_OPT* record =
        sub ? oc_getSymOpt_bySubOffset(tables, o->objfil_posp, sub, symbol->m_value, 1, "in_make_stkblks") : nullptr;
    const OBObjectSectionSub* piece = record ? oc_getObObSub(record, "in_make_stkblks") : nullptr;
    const uint32_t start = symbol->m_value - (piece ? piece->m_offset : 0);
    const auto* f = (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
    for (auto* a = f ? static_cast<const STKACC*>(f->stkacctopp) : nullptr; a; a = a->stkacc_nexttblp) {
        oc_poll();
        in_Mark_Range_Blocks(list, start + a->stkacc_offset, a->stkacc_cmdsize);
    }
    return lastOf(list);
}

void in_Merge_Funcblks(const OTPassContext& cx, const SYM_OPT* o, SCT_SUB_OPT* record, BASEBLK* list, BASEBLK* last) {
    if (!list) return;
    const OBObjectSectionSub* piece = oc_getObObSub(record, "in_Merge_Funcblks");
    const bool protect = (o->sym_opt_forbid & SYM_SAM_FORBID) ||
                         (o->sym_opt_cmpl_option & (SYM_CMPL_INLN_ON | SYM_CMPL_LOOP_ON)) ||
                         (record->sub_opt_inf & SUBINF_FORBID) ||
                         (piece && oc_check_entry(cx, record, piece->m_offset + list->base_sta_off) == 1);
    if (protect)
        for (BASEBLK* b = list; b; b = b->base_nexttblp) {
            oc_poll();
            b->base_noopt = 1;
        }
    BASEBLK** link = &record->sub_opt_baseblktopp;
    while (*link && (*link)->base_sta_off <= list->base_sta_off) link = &(*link)->base_nexttblp;
    last->base_nexttblp = *link;
    *link = list;
}

void in_Make_Basictbl_VN(const OTPassContext& cx, CMPosition objFilePos, OBObjectFile* file) {
    if (!file || file->m_optimizeKind == OB_NO_GOPTIMIZE || file->m_optimizeKind == OB_OPTIMIZE_DELETE) return;
    const MDL_OPT* m = oc_getMdlOpt(file);
    if (!m || !(m->mdl_inf & MDL_IOPINC)) return;
    const bool compiled = m->mdl_inf & OBJ_C;
    const OBModule* module = file->m_module ? OBModuleList::at(file->m_module) : nullptr;
    if (!module) return;
    for (CMPosition p = file->m_records.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBObjectSectionSub*>(p->m_data);
        const OBSectionSub* sectionSub = OBSectionSubList::at(piece->m_piece);
        SCT_SUB_OPT* record = sectionSub ? oc_getSymOpt_bySubOffset(cx.tables, objFilePos, sectionSub, piece->m_offset,
                                                                    0, "in_Make_Basictbl_VN")
                                         : nullptr;
        if (!record || (record->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_ABSOLUTE ||
            !(record->sub_opt_sctinf & SCTINF_PROGRAM) || (record->sub_opt_inf & SUBINF_FORBID))
            continue;
        CMPosition sp = module->m_firstSymbol;
        for (uint32_t i = 0; i < module->m_symbolCount; ++i, sp = sp->m_next) {
            oc_poll();
            if (!sp) {
                oc_internal("8045", kSource, __LINE__,
                            "Illegal Chain to Position (OBSymbol)/ OBModule->[getSymbolPos() or getSymbolNum()]",
                            "in_Make_Basictbl_VN");
                return;
            }
            OBSymbol* s = SYM_AT(sp);
            if (!s || s->m_sectionIndex == kAbsolute || s->m_sectionIndex == 0 || s->m_sectionIndex == kCommon ||
                !plainType(s->type()) || s->m_size == 0)
                continue;
            SYM_OPT* o = oc_findSymOpt(s);
            if (!o) {
                oc_internal("8043", kSource, __LINE__, "Not Setting Symbol Addition Information",
                            unitAndSymbol(file, s).c_str());
                return;
            }
            if (o->objfil_posp != objFilePos || s->m_piece.get() != piece->m_piece) continue;
            if (s->m_value < piece->m_offset || s->m_value - piece->m_offset >= piece->m_size) continue;
            const uint32_t start = s->m_value - piece->m_offset, end = start + s->m_size;
            BASEBLK* list = nullptr;
            if (compiled) {
                list = oc_make<BASEBLK>(1);
                if (!list) return;
                list->base_sct_sub_posp = record->sub_opt_obsecsub_posp;
                list->base_sta_off = start;
                list->base_end_off = end;
            }
            for (OFFINF_VN* x = in_First_OFFINF_VN_In(record, start, end); x && x->secoffset < end; x = x->nexttblp) {
                oc_poll();
                if (uint32_t place = x->reltblp_posp) {
                    const REL_OPT* ro = relOptAt(cx, place);
                    if (!ro || !(x->off_bra_kind & VNBRA_REL)) {
                        CMString reason = ro ? CMString("OFFINF_VN->off_bra_kind Not:") + "(OFF_REL_ON) "
                                             : CMString("Not Setup rel_opt Table ");
                        oc_internal("8044", kSource, __LINE__, reason.c_str(), unitAndSymbol(file, s).c_str());
                        return;
                    }
                    if (ro->rel_opt_accinf & DBL_LABEL) x->off_inf |= OFFVN_DBL_LABEL;
                    in_Set_Funcall_VN(cx, sp, s, place, x);
                    if (compiled) in_make_funcblks_Control(cx, list, start, end, place, x, record);
                }
                in_Separate_Inst_Block_VN(cx, record, list, x);
            }
            if (compiled) in_Merge_Funcblks(cx, o, record, list, in_make_stkblks(cx.tables, s, list));
        }
    }
}
