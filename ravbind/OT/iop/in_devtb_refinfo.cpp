// What a reference knows of the symbol it names (the stack size it assumes,
// whether it takes the address, its register-parameter mode, near and
// even-address access) is moved onto the definition's record once the linker
// has resolved the references, so that the passes see one record per symbol.
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_table.h"
#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/setup/oc_records_function.h"
#include "OT/iop/in_devtb_refinfo.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_sni.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/iop/oc_sni.h"

// A reference whose definition could get no function record.
struct INUnmatchedReference {
    INUnmatchedReference* next;
    CMPosition symbol;
};

namespace {
const char kSource[] = "OT/in_devtb";


enum : uint16_t { STACK_OWN = 0x0001, STACK_GIVEN = 0x0002, STACK_REPORTED = 0x0004 };

PFUNC_OPT* functionOf(const SYM_OPT* r) { return r ? static_cast<PFUNC_OPT*>(r->persymp) : nullptr; }

bool compiledModule(const SYM_OPT* r) {
    const OBObjectFile* f = r && r->objfil_posp ? OBF_AT(r->objfil_posp) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & OBJ_C);
}

// The piece record of the definition's unit that holds its value.
SCT_SUB_OPT* pieceRecordOf(const OBSymbol* d, const SYM_OPT* r) {
    const OBSectionSub* sub = OBSectionSubList::at(d->m_piece.get());
    if (!sub || !r->objfil_posp) return nullptr;
    for (SCT_SUB_OPT* p = oc_subOptHead(sub); p; p = p->sub_opt_nexttblp) {
        oc_poll();
        if (p->sub_opt_objfil_posp != r->objfil_posp || !p->sub_opt_obobsub_posp) continue;
        const auto* obs = static_cast<const OBObjectSectionSub*>(p->sub_opt_obobsub_posp->m_data);
        if (obs && obs->m_offset <= d->m_value && d->m_value - obs->m_offset < obs->m_size) return p;
    }
    return nullptr;
}

void reportStack(PFUNC_OPT* f, const OBSymbol* d, int stack) {
    if (stack != 1 || (f->stack_flags & STACK_REPORTED)) return;
    f->stack_flags |= STACK_REPORTED;
    CMMessage::instance().putMessage(103, in_Decode_Symbol(in_Symbol_Name(d), nullptr));
}
}  // namespace

void in_Add_Unmatched_Reference(const OCLinkTables& tables, CMPosition symbol) {
    INUnmatchedReference*& unmatched = tables.m_unmatched;
    INUnmatchedReference*& unmatchedTail = tables.m_unmatchedTail;
    auto* r = oc_make<INUnmatchedReference>();
    if (!r) return;
    r->symbol = symbol;
    if (!unmatched) unmatchedTail = nullptr;
    (unmatchedTail ? unmatchedTail->next : unmatched) = r;
    unmatchedTail = r;
}

void in_Free_Unmatched_References(const OCLinkTables& tables) {
    INUnmatchedReference*& unmatched = tables.m_unmatched;
    INUnmatchedReference*& unmatchedTail = tables.m_unmatchedTail;
    while (unmatched) {
        INUnmatchedReference* next = unmatched->next;
        std::free(unmatched);
        unmatched = next;
    }
    unmatchedTail = nullptr;
}

void in_Free_Ref_Stack_Sizes(const OCLinkTables& tables) { in_SNI_Free_RefChains(tables); }

SNI_REFCHAIN* in_Merge_Ref_Stack_Size(const OCLinkTables& tables, CMPosition definition, uint32_t size) {
    return in_SNI_Add_RefChain(tables, definition, size);
}

void in_RefInfo_to_DefInfo_Sub(const OCLinkTables& tables, INReaderState& reader, CMPosition position,
                               int stack) {
    OBSymbol* r = SYM_AT(position);
    if (!r || !in_isUnresolvedSymbol(r) || r->m_linkStatus == 0) return;
    if (!r->m_link.get()) {
        oc_internal("8001", kSource, __LINE__, "Illgal Symbol(Ref)->ED POSITION NULL ?", "in_RefInfo_to_DefInfo_Sub");
        return;
    }
    OBSymbol* d = SYM_AT(r->m_link.get());
    SYM_OPT* ro = oc_findSymOpt(r);
    SYM_OPT* dopt = nullptr;
    if (ro && d) {
        SYM_OPT*& field = oc_symOptOf(d);
        if (!field) field = oc_make<SYM_OPT>();
        dopt = field;
    }
    if (dopt && !(dopt->sym_opt_rgpar_seen & SYM_MODULE_UNDONE)) {
        bool dIsC = compiledModule(dopt);
        if (!(dopt->sym_opt_attr & SYM_VARIABLE)) {
            PFUNC_OPT* rp = functionOf(ro);
            PFUNC_OPT* dp = functionOf(dopt);
            const OBSectionSub* sub = OBSectionSubList::at(d->m_piece.get());
            if (!dp && !dIsC && d->m_sectionIndex != SHN_ABS && sub && (sub->m_attribute & 0x4)) {
                if (pieceRecordOf(d, dopt)) {
                    dp = oc_make<PFUNC_OPT>();
                    if (dp) {
                        dp->stacksize = 0xFFFFFFFFu;
                        dopt->sym_opt_attr |= SYM_FUNCTION;
                        dopt->persymp = dp;
                        uint8_t t = d->type();
                        bool local = d->binding() == STB_LOCAL && (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC);
                        auto* own = oc_SNI_Own_Add(reader, dopt->objfil_posp, d->m_piece.get(), r->m_link.get(),
                                                   local ? 0x10 : 0);
                        dp->sni_own_p = own;
                        if (own) own->sni_own_attribute2 |= 0x80;
                    }
                } else {
                    in_Add_Unmatched_Reference(tables, position);
                }
            }
            if (rp && dp && (rp->stack_flags & STACK_GIVEN) && !(ro->sym_opt_attr & SYM_VARIABLE)) {
                bool conflict = false;
                if (dp->stack_flags & STACK_OWN) {
                    conflict = rp->stacksize != dp->stacksize;
                } else if (dp->stacksize == 0xFFFFFFFFu) {
                    dp->stacksize = rp->stacksize;
                } else if (rp->stacksize != dp->stacksize) {
                    conflict = true;
                    if (!dIsC && rp->stacksize > dp->stacksize) dp->stacksize = rp->stacksize;
                }
                if (conflict) reportStack(dp, d, stack);
            }
        }
        dopt->sym_opt_attr |= ro->sym_opt_attr & SYM_ADR_REF;
        if (ro->objfil_posp) {
            bool rHas = ro->sym_opt_attr & SYM_OWN_RGPAR3, dHas = dopt->sym_opt_attr & SYM_OWN_RGPAR3;
            if (rHas && !dHas && !dIsC) {
                dopt->sym_opt_attr |= SYM_OWN_RGPAR3;
            } else if (rHas != dHas && !(dopt->sym_opt_forbid & SYM_RGPARMIX)) {
                dopt->sym_opt_forbid |= SYM_RGPARMIX;
                if (!(dopt->sym_opt_attr & SYM_VARIABLE))
                    CMMessage::instance().putMessage(2402, in_Decode_Symbol(in_Symbol_Name(r), nullptr));
            }
        }
        dopt->sym_opt_attr2 |= ro->sym_opt_attr2 & (SYM_NEARKEY_16 | SYM_NEARKEY_8 | SYM_PRG_ABS16 | SYM_EVENACCESS);
        if (ro->sym_opt_attr2 & SYM_EVENACCESS) dopt->sym_opt_forbid |= SYM_VAR_FORBID;
    }
    in_Set_Ref_Counts(r, d);
}

void in_RefInfo_to_DefInfo(const OTPassContext& cx) {
    int stack = in_optionGiven(CD_CMD_STACK) ? 1 : 0;
    OBSymbolHash* hash = cx.tables.m_model->m_symbols.getHash(1);
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            in_RefInfo_to_DefInfo_Sub(cx.tables, cx.reader, e.position(), stack);
        }
    });
    if (stack != 1) return;
    // The callees of OS parameter calls are OS parameter functions in the
    // stack information.
    for (OS_PARAM_FUNC* r = in_OSParam_Functions(cx.reader); r; r = r->next) {
        oc_poll();
        const OBSymbol* s = r->symbol ? SYM_AT(r->symbol) : nullptr;
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        PFUNC_OPT* f = functionOf(o);
        if (f && f->sni_own_p) static_cast<SNI_OWN*>(f->sni_own_p)->sni_own_rtos_info = 7;
    }
    in_Free_OSParam_List(cx.reader);
}

void in_Check_Ref_Stack_Sizes(const OCLinkTables& tables) {
    // Each reference is compared with the later ones of the same definition:
    // the references of a definition, in list order, so that the comparisons
    // (and their messages) come in the order of a walk over the whole list.
    struct Reference {
        CMPosition definition;
        PFUNC_OPT* function;
    };
    std::vector<Reference> refs;
    std::unordered_map<CMPosition, std::vector<uint32_t>> byDefinition;
    for (const INUnmatchedReference* u = tables.m_unmatched; u; u = u->next) {
        oc_poll();
        const OBSymbol* s = SYM_AT(u->symbol);
        const SYM_OPT* r = s ? oc_findSymOpt(s) : nullptr;
        PFUNC_OPT* f = r && (r->sym_opt_attr & SYM_FUNCTION) ? functionOf(r) : nullptr;
        CMPosition d = f ? s->m_link.get() : nullptr;
        if (d) byDefinition[d].push_back(static_cast<uint32_t>(refs.size()));
        refs.push_back({d, f});
    }
    std::unordered_map<CMPosition, size_t> seen;  // references of a definition done
    for (const Reference& u : refs) {
        oc_poll();
        if (!u.definition) continue;
        CMPosition d = u.definition;
        PFUNC_OPT* p1 = u.function;
        in_Merge_Ref_Stack_Size(tables, d, p1->stacksize);
        const std::vector<uint32_t>& group = byDefinition[d];
        for (size_t k = ++seen[d]; k < group.size(); ++k) {
            oc_poll();
            PFUNC_OPT* p2 = refs[group[k]].function;
            if (p1->stacksize == p2->stacksize) continue;
            if (!((p1->stack_flags | p2->stack_flags) & STACK_REPORTED) && p1->stacksize != 0xFFFFFFFFu &&
                p2->stacksize != 0xFFFFFFFFu)
                CMMessage::instance().putMessage(103, in_Decode_Symbol(in_Symbol_Name(SYM_AT(d)), nullptr));
            p1->stack_flags |= STACK_REPORTED;
            p2->stack_flags |= STACK_REPORTED;
            in_Merge_Ref_Stack_Size(tables, d, p2->stacksize);
        }
    }
}
