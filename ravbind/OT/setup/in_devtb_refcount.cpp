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
#include "OT/setup/oc_records_function.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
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
    // a node per offset cost more than the searches.  A piece's relocations
    // come mostly in rising offset, so each search goes on from the place of
    // the piece's last answer.
    struct Literals {
        std::vector<uint32_t> offsets;
        size_t hint = 0;
    };
    std::unordered_map<const SCT_SUB_OPT*, Literals> literals;
    auto literalsOf = [&](const SCT_SUB_OPT* record) -> Literals& {
        auto [entry, made] = literals.try_emplace(record);
        std::vector<uint32_t>& at = entry->second.offsets;
        if (made) {
            for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next)
                if (o->off_inst_kind & INST_LITR) at.push_back(o->secoffset);
            if (!std::is_sorted(at.begin(), at.end())) std::sort(at.begin(), at.end());
        }
        return entry->second;
    };
    auto literalAt = [](Literals& at, uint32_t offset) {
        at.hint = in_lowerBoundFrom(at.offsets, at.hint, offset, [](uint32_t o) { return o; });
        return at.hint < at.offsets.size() && at.offsets[at.hint] == offset;
    };
    // What the piece of the relocation before gives: the scan makes and
    // removes no piece, record or unit, so a relocation in that piece's range
    // (the one the piece search keeps as its last answer, so the piece is the
    // one it gives) takes the piece's unit, its literals and its start, and
    // the search is asked again only where the section sub changes or the
    // offset leaves the range.
    CMPosition placeOf = nullptr;  // the section sub of the carried place
    INPiecePlace place;
    bool assembler = true;
    Literals* pieceLiterals = nullptr;  // null where no literal is looked for
    uint32_t pieceStart = 0;
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        const uint32_t offset = r.offset();
        // (An offset below the place's start leaves a difference past its size.)
        if (!placeOf || r.piece() != placeOf || offset - place.start >= place.size) {
            CMPosition file = nullptr, piece = nullptr;
            in_Search_Piece_By_Offset(cx, r.piece(), &file, &piece, offset);
            // The search's answer, with the range it holds for (none but the
            // offset asked where the search kept another, or found none).
            place = cx.tables.m_setupAnswers.piece;
            if (!file || place.file != file || place.piece != piece) place = INPiecePlace{file, piece, 0, 0};
            placeOf = r.piece();
            const OBObjectFile* f = file ? OBF_AT(file) : nullptr;
            assembler = !f || f->m_optimizeKind == OB_NO_GOPTIMIZE || f->m_moduleInformation == 3;
            pieceLiterals = nullptr;
            if (kx && f && f->m_optimizeKind != OB_NO_GOPTIMIZE) {
                const SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(piece);
                if (record && (record->sub_opt_sctinf & SCTINF_PROGRAM)) {
                    pieceLiterals = &literalsOf(record);
                    const auto* own = record->sub_opt_obobsub_posp
                                          ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
                                          : nullptr;
                    pieceStart = own ? own->m_offset : 0;
                }
            }
        }
        const bool counted = !pieceLiterals || !literalAt(*pieceLiterals, offset - pieceStart);
        // The instruction's top only matters to a call of a function whose
        // information lists recursive calls.
        bool topAsked = false;
        uint32_t top = OBRelocationList::NO_INSTRUCTION_TOP;
        for (uint32_t k = 0, terms = r.termCount(); k < terms; ++k) {
            oc_poll();
            OBRelocationTerm t = r.term(k);
            if (!t.m_symbol) continue;
            const OBSymbol* s = SYM_AT(t.m_symbol);
            if (SYM_OPT* o = oc_findSymOpt(s)) {
                bool recursive = false;
                const auto* fn = (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
                if (fn && fn->recurinftopp && !topAsked) {
                    top = list->getInstructionTop(i);
                    topAsked = true;
                }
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
