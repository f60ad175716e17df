// Symbol reference counts.  Every relocation that names a symbol with an
// optimizer record counts one reference to it, except a literal-pool word of
// KX code (the load that uses it is what refers) and a recursive call the
// function's own information lists; a reference from code without the
// compiler's information marks its target as referred to from assembler
// code.  The KX base tables add the PC-relative branches later.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OB/ob_vector.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

uint16_t in_Literal_At_Offset_KX(const SCT_SUB_OPT* record, uint32_t offset) {
    const auto* piece = record && record->sub_opt_obobsub_posp
                            ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
                            : nullptr;
    uint32_t at = offset - (piece ? piece->m_offset : 0);
    for (const OFFINF_KX* o = record ? record->sub_opt_offinftopp : nullptr; o; o = o->next) {
        oc_poll();
        if (o->secoffset == at && (o->off_inst_kind & INST_LITR)) return 1;
    }
    return 0;
}

void in_Setup_Sym_Reference_Counts(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!model || !list) return;
    const bool kx = (cx.globals.m_cpuMode & 0x60) != 0;
    INPieceIndex pieces(cx);
    // The literal offsets of each program piece, taken at its first
    // relocation (the records do not change here): a walk of the piece's
    // records per relocation made this quadratic in the piece's size.
    // In ascending order, as the chain mostly holds them already: a table of
    // a node per offset cost more than the searches.
    std::unordered_map<const SCT_SUB_OPT*, std::vector<uint32_t>> literals;
    auto literalAt = [&](const SCT_SUB_OPT* record, uint32_t offset) {
        auto [entry, made] = literals.try_emplace(record);
        std::vector<uint32_t>& at = entry->second;
        if (made) {
            for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next)
                if (o->off_inst_kind & INST_LITR) at.push_back(o->secoffset);
            if (!std::is_sorted(at.begin(), at.end())) std::sort(at.begin(), at.end());
        }
        const auto* piece = record->sub_opt_obobsub_posp
                                ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
                                : nullptr;
        return std::binary_search(at.begin(), at.end(), offset - (piece ? piece->m_offset : 0));
    };
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        CMPosition file = nullptr, piece = nullptr;
        in_Search_Piece_By_Offset(cx, r.piece(), &file, &piece, r.offset());
        const OBObjectFile* f = file ? OBF_AT(file) : nullptr;
        bool assembler = !f || f->m_optimizeKind == OB_NO_GOPTIMIZE || f->m_moduleInformation == 3;
        bool counted = true;
        if (kx && f && f->m_optimizeKind != OB_NO_GOPTIMIZE) {
            const SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(piece);
            if (record && (record->sub_opt_sctinf & SCTINF_PROGRAM)) counted = !literalAt(record, r.offset());
        }
        const uint32_t top = list->getInstructionTop(i);
        for (uint32_t k = 0, terms = r.termCount(); k < terms; ++k) {
            oc_poll();
            OBRelocationTerm t = r.term(k);
            if (!t.m_symbol) continue;
            const OBSymbol* s = SYM_AT(t.m_symbol);
            if (SYM_OPT* o = oc_findSymOpt(s)) {
                bool recursive = false;
                const auto* fn = (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
                if (fn && fn->recurinftopp && top != OBRelocationList::NO_INSTRUCTION_TOP) {
                    uint32_t start = in_Get_Sym_SecOffset(s);
                    for (const auto* e = static_cast<const RECURINF*>(fn->recurinftopp); e; e = e->next)
                        if (e->value == top - start) recursive = true;
                }
                if (!recursive && counted) ++o->ref_cnt;
            }
            if (assembler) {
                const OBSymbol* d = s->m_link.get() ? SYM_AT(s->m_link.get()) : s;
                if (SYM_OPT* o = oc_findSymOpt(d)) o->sym_opt_attr |= SYM_FATH_ASM;
            }
        }
    }
    if (OBVectorMng* vectors = OBVectorMng::current()) vectors->addVectorRefCounts();
}
