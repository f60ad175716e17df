// The WZ family's base blocks.  The offset records of a piece mark the
// instructions the same-code pass must not copy (branches, MOVs of
// addresses, labels, marked instructions and ranges); what lies between two
// of them is straight code, a block when it is long enough.  A function
// whose code may not be shared gives no block; the data ranges a function
// declares are cut out of its blocks or mark them.
#include "OT/setup/in_devtb_basetbl_wz.h"

#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_wz.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const OBObjectSectionSub* objectPieceOf(const SCT_SUB_OPT* record) {
    CMPosition p = record->sub_opt_obobsub_posp;
    return p ? static_cast<const OBObjectSectionSub*>(p->m_data) : nullptr;
}

// A new block [start, end) of the record's section sub behind after (at the
// chain's end when after is its last block).
BASEBLK* newBlock(SCT_SUB_OPT* record, uint32_t start, uint32_t end) {
    auto* b = oc_make<BASEBLK>(1);
    if (!b) return nullptr;
    b->base_sct_sub_posp = record->sub_opt_obsecsub_posp;
    b->base_sta_off = start;
    b->base_end_off = end;
    BASEBLK** link = &record->sub_opt_baseblktopp;
    while (*link) link = &(*link)->base_nexttblp;
    *link = b;
    return b;
}

// Whether a unit's pieces take part: compiled, read with its information,
// and not renamed or deleted by command.
bool unitTakesPart(const OBObjectFile* file) {
    const MDL_OPT* m = file ? oc_getMdlOpt(file) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC) && (m->mdl_inf & OBJ_C) && !(m->mdl_inf & (MDL_DELCMDINC | MDL_RENCMDINC));
}
}  // namespace

void in_Clear_Covering_Data_Symbol(const OCLinkTables& tables) {
    INSetupAnswers& last = tables.m_setupAnswers;
    last.coveringFile = nullptr;
    last.coveringRecord = nullptr;
    last.coveringSymbol = nullptr;
    last.coveringForbidden = 0;
}

CMPosition in_Find_Covering_Data_Symbol(const OCLinkTables& tables, const OBObjectFile* file,
                                        const SCT_SUB_OPT* record, uint32_t offset, uint8_t* forbidden) {
    const OBObjectSectionSub* piece = objectPieceOf(record);
    const uint32_t at = (piece ? piece->m_offset : 0) + offset;
    INSetupAnswers& last = tables.m_setupAnswers;
    if (last.coveringSymbol && last.coveringFile == file && last.coveringRecord == record) {
        const OBSymbol* s = SYM_AT(last.coveringSymbol);
        if (s && s->m_value <= at && at <= s->m_value + s->m_size - 1) {
            *forbidden = last.coveringForbidden;
            return last.coveringSymbol;
        }
    }
    *forbidden = 0;
    CMPosition found = nullptr;
    const OBModule* module = file ? OBModuleList::at(file->m_module) : nullptr;
    CMPosition p = module ? module->m_firstSymbol : nullptr;
    for (uint32_t n = 0; p && n < module->m_symbolCount && !found; ++n, p = p->m_next) {
        oc_poll();
        const OBSymbol* s = SYM_AT(p);
        if (!s || !s->m_size || (s->type() <= 2 && s->m_sectionIndex == SHN_UNDEF)) continue;
        const SYM_OPT* o = oc_findSymOpt(s);
        if (!o || !(o->sym_opt_attr & SYM_FUNCTION) || s->m_piece.get() != record->sub_opt_obsecsub_posp) continue;
        if (at < s->m_value || at > s->m_value + s->m_size - 1) continue;
        if ((o->sym_opt_cmpl_option & 0x14) || (o->sym_opt_forbid & SYM_SAM_FORBID)) {
            *forbidden = 1;
            found = p;
        } else {
            const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
            found = f && f->forbid_rangetopp ? p : nullptr;
            break;
        }
    }
    last.coveringFile = file;
    last.coveringRecord = record;
    last.coveringSymbol = found;
    last.coveringForbidden = *forbidden;
    return found;
}

void in_Cut_Data_Range(uint32_t s, uint32_t e, BASEBLK* first, BASEBLK** last) {
    BASEBLK* stop = *last;
    BASEBLK* visited = first;
    for (BASEBLK* b = first; b; b = b->base_nexttblp) {
        oc_poll();
        visited = b;
        uint32_t start = 0, end = 0, size = 0;
        if (b->base_end_off > b->base_sta_off &&
            cm_intersectRange(b->base_sta_off, b->base_end_off - 1, s, e, start, end, size) == 0) {
            const uint32_t blockEnd = b->base_end_off;
            if (start == b->base_sta_off && end == blockEnd - 1) {
                b->base_noopt = 1;
            } else if (start == b->base_sta_off) {
                b->base_sta_off = e + 1;
            } else if (end == blockEnd - 1) {
                b->base_end_off = s;
            } else {
                auto* tail = oc_make<BASEBLK>(1);
                if (!tail) return;
                tail->base_sct_sub_posp = b->base_sct_sub_posp;
                tail->base_sta_off = e + 1;
                tail->base_end_off = blockEnd;
                tail->base_nexttblp = b->base_nexttblp;
                b->base_nexttblp = tail;
                b->base_end_off = s;
                if (b == stop) stop = tail;
                b = tail;
                visited = tail;
            }
        }
        if (b == stop) break;
    }
    *last = visited;
}

void in_Mark_Data_Ranges(const PFUNC_OPT* function, uint32_t functionStart, BASEBLK* block, BASEBLK** last) {
    for (auto* r = function ? static_cast<const FORBID_RANGE*>(function->forbid_rangetopp) : nullptr; r; r = r->next) {
        oc_poll();
        if (!r->fbr_size || !(r->fbr_flags & 0x02)) continue;
        const uint32_t s = functionStart + r->fbr_start, e = s + r->fbr_size - 1;
        if (e < block->base_sta_off || s > (*last)->base_end_off - 1) continue;
        in_Cut_Data_Range(s, e, block, last);
    }
}

void in_Make_Basictbl_Other_Record(const OCLinkTables& tables, SCT_SUB_OPT* record, uint32_t samesize) {
    const OBObjectFile* file = record->sub_opt_objfil_posp ? OBF_AT(record->sub_opt_objfil_posp) : nullptr;
    const OBObjectSectionSub* piece = objectPieceOf(record);
    uint32_t p = 0;
    for (const OFFINF_WZ* r = in_WZ_Offinf_Head(record); r; r = r->next) {
        oc_poll();
        const uint32_t end = r->secoffset + r->off_gapsize;
        // A record that starts before the position (the chain keeps block
        // order, not offset order) leaves no stretch behind it.
        if (r->secoffset <= p) {
            if (end > p) p = end;
            continue;
        }
        if (r->secoffset - p >= samesize) {
            uint8_t forbidden = 0;
            CMPosition function = in_Find_Covering_Data_Symbol(tables, file, record, p, &forbidden);
            if (!function || !forbidden) {
                BASEBLK* block = newBlock(record, p, r->secoffset);
                if (!block) return;
                if (function) {
                    const OBSymbol* s = SYM_AT(function);
                    const SYM_OPT* o = oc_findSymOpt(s);
                    BASEBLK* last = block;
                    in_Mark_Data_Ranges(o ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr,
                                        s->m_value - (piece ? piece->m_offset : 0), block, &last);
                }
            }
        }
        p = end;
    }
}

void in_Make_Basictbl_Other(const OTPassContext& cx) {
    const CDSameSizeCommand* command = cd_samesizeCommand();
    const uint32_t samesize = command && command->m_stored == 1 ? command->m_size : 0;
    in_Clear_Covering_Data_Symbol(cx.tables);
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition sp = model->m_pieces.m_pieces.getHeadPosition(); sp; sp = sp->m_next) {
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(sp)); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if ((r->sub_opt_sctinf & SCTINF_KIND_MASK) == 15 || !(r->sub_opt_sctinf & SCTINF_PROGRAM) ||
                (r->sub_opt_inf & (SUBINF_FORBID | 0x80)))
                continue;
            if (!r->sub_opt_objfil_posp || !unitTakesPart(OBF_AT(r->sub_opt_objfil_posp))) continue;
            in_Make_Basictbl_Other_Record(cx.tables, r, samesize);
        }
    }
    in_Clear_Covering_Data_Symbol(cx.tables);
}
