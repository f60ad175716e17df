// The owners of local labels.  A label that lies inside a function belongs to
// that function.  A label at a function's first byte is ambiguous: the code
// may fall into it from the function before or be reached by a branch, so it
// belongs to the function that holds the first branch to it, or to the
// function it starts when nothing branches there.
#include "OT/setup/in_devtb_locallabel_vn.h"

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/in_devtb";
const uint32_t kVnFamily = 0x81F;
const uint8_t kDeleted = 0x09;      // deleted, or deleted by the optimizer
const uint32_t kExecutable = 0x4;   // the section sub holds code

// The symbol that holds the first live branch, call or jump of the label's
// object file in its section sub to the label, or null.
CMPosition firstBrancher(const OTPassContext& cx, CMPosition label, const OBSymbol* s, const SYM_OPT* o) {
    const OBSectionSub* sub = OBSectionSubList::at(s->m_piece.get());
    for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_objfil_posp != o->objfil_posp) continue;
        const auto* piece = r->sub_opt_obobsub_posp
                                ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data)
                                : nullptr;
        const uint32_t start = piece ? piece->m_offset : 0;
        for (auto* x = reinterpret_cast<OFFINF_VN*>(r->sub_opt_offinftopp); x; x = x->nexttblp) {
            oc_poll();
            if (x->off_inf & OFFVN_DEL_ON) continue;
            if (x->symtbl_posp == label) return oc_Search_Target_Symbol(cx, sub, start + x->secoffset);
        }
    }
    return nullptr;
}

}  // namespace

uint16_t in_isOptimizableSymbol(const OBSymbol* s) {
    if (!s || s->type() != 0 || s->m_size != 0 || (s->m_status & kDeleted)) return 0;
    const OBSectionSub* sub = s->m_piece.get() ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    if (!sub || !(sub->m_attribute & kExecutable)) return 0;
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || !o->objfil_posp) return 0;
    return OBF_AT(o->objfil_posp)->m_moduleInformation == 3 ? 0 : 1;
}

void in_LocalSym_Chain(const OTPassContext& cx) {
    if (!(cx.globals.m_cpuMode & kVnFamily)) {
        oc_internal("8104", kSource, __LINE__, " Illegal cpu type ", "in_LocalSym_Chain");
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* label = OBSymbolList::at(p);
        if (!in_isOptimizableSymbol(label)) continue;
        SYM_OPT* o = oc_findSymOpt(label);
        const OBSectionSub* sub = OBSectionSubList::at(label->m_piece.get());
        CMPosition owner = oc_Search_Target_Symbol(cx, sub, label->m_value);
        if (owner && OBSymbolList::at(owner)->m_value == label->m_value) {
            if (CMPosition brancher = firstBrancher(cx, p, label, o)) owner = brancher;
        }
        o->sym_opt_owner_posp = owner;
    }
}
