// The object pieces, the section piece and the section after an edit: the
// edited object piece and its section piece change size, the object pieces
// behind it move, a RAM twin changes with its ROM half, and an emptied object
// piece is marked deleted by optimization; the section takes its new size and
// the sections behind it in its start group are placed again.  On the KX
// family the edit's gaps follow as edits of their own.
#include <cstdio>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/oc_relayout.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_sub";

// The RAM twin of a ROM piece of a rom-option pair (its RAM link is the
// twin's 1-based place in the piece list), or null.
OBSectionSub* twinOf(const OTPassContext& cx, const OBSectionSub* piece) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink) return nullptr;
    return static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
}
}  // namespace

void oc_add_subaln(const OTPassContext& cx, const SCT_SUB_OPT* record) {
    uint32_t size = 0;
    if (!oc_layOutPieces(cx, record, size)) return;
    const OBSection* section = SUB_AT(record->sub_opt_obsecsub_posp)->m_owner;
    CODCH change{};
    change.chg_new_sz = size;
    change.chg_old_sz = section->m_size;
    change.obf_pos = record->sub_opt_objfil_posp;
    if (change.chg_new_sz == 0 && change.chg_old_sz >= change.chg_new_sz)
        change.chg_flg = COD_DEL;
    else if (change.chg_old_sz == 0 && change.chg_new_sz > change.chg_old_sz)
        change.chg_flg = COD_ADD;
    else
        change.chg_flg = COD_CHG;
    oc_update_secsct(cx, record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp, &change);
    oc_update_lc2(cx);
}

OBSectionSub* oc_update_secsub(const OTPassContext& cx, CMPosition obf, CMPosition piecePos, const CODCH* record) {
    if (!obf || !piecePos || !record) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_secsub()");
        return nullptr;
    }
    oc_unitsubposchk(obf, piecePos);
    OBSectionSub* piece = SUB_AT(piecePos);
    const bool kx = (oc_cpumod(cx) & CPUMOD_KX) != 0;
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    CODCH current = *record;
    uint16_t kind = oc_codetbl_check(&current);
    if (kind == CODE_CHG_EQ) return piece;
    for (bool first = true;; first = false) {
        if (kx && first && kind == CODE_DEL) {
            uint32_t opened = 0;
            while (gap && gap->Gap_update == GAP_ADD) {
                opened += uint32_t(int32_t(gap->Gap_Size));
                gap = gap->gap_next;
            }
            if (opened >= current.chg_old_sz) return piece;
            current.chg_old_sz -= opened;
        }
        SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, obf, piece, current.chg_ob_off, 1, "oc_update_secsub");
        if (!owner) return piece;
        if (!owner->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return piece;
        }
        if (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
            oc_internal("8996", kSource, __LINE__, "This Symbol is Absolute Area", "oc_update_secsub()");
            return piece;
        }
        uint32_t p = current.chg_ob_off, d = 0;
        uint16_t direction = oc_codetbl_range(kind, &p, &d, &current) == 1 ? 1 : 0;
        // The section constants see the edit before the gaps add to it.
        OCConstantEdit& edit = oc_updateContext(cx.tables).sectionConstantEdit;
        edit.piece = piecePos;
        edit.offset = p;
        edit.start = oc_offset_to_abs(cx, piecePos, p);
        edit.size = d;
        edit.kind = kind;
        edit.flags = current.chg_flg;
        edit.record = &current;
        oc_update_sc1(cx, piecePos);
        edit.record = nullptr;
        oc_add_or_al_gapsize(owner, &direction, &d);
        const bool shrink = direction == 1;
        auto by = [&](uint32_t v) { return shrink ? v - d : v + d; };
        OBObjectSectionSub* objectPiece = oc_getObObSub(owner, "oc_update_secsub");
        piece->m_size = by(piece->m_size);
        if (objectPiece) objectPiece->m_size = by(objectPiece->m_size);
        for (SCT_SUB_OPT* later = owner->sub_opt_nexttblp; later; later = later->sub_opt_nexttblp) {
            oc_poll();
            if (!later->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return piece;
            }
            if (OBObjectSectionSub* o = oc_getObObSub(later, "oc_update_secsub")) o->m_offset = by(o->m_offset);
        }
        if (objectPiece && objectPiece->m_size == 0) owner->sub_opt_inf |= SUBINF_DELETED;
        if (OBSectionSub* twin = twinOf(cx, piece)) twin->m_size = by(twin->m_size);
        // The pieces behind move on their alignment, the section takes its
        // new size, and literal constants follow the insertion.
        oc_add_subaln(cx, owner);
        if (cd_checkItem("OC_DUMP", 30007)) {
            printf("pSub->Size=%#x\n", static_cast<unsigned>(piece->m_size));
            if (piece->m_object && piece->m_object->getSize() != piece->m_size) {
                printf("Sub Size=%#x <->Obj Size=%#x\n", static_cast<unsigned>(piece->m_size),
                       static_cast<unsigned>(piece->m_object->getSize()));
                printf("Diff\n");
            }
        }
        uint32_t at = 0;
        if (!gap || !oc_GetGapCode(obf, piecePos, &at, &current, gap)) break;
        gap = gap->gap_next;
        kind = oc_codetbl_check(&current);
        if (kind == CODE_CHG_EQ) break;
    }
    return piece;
}

// --- The section after an edit of one of its pieces.

namespace {
// The start of the absolute area a section with these bits keeps to: the
// upper 32 KB (0x08) or the upper 256 bytes (0x10, and the given sbr value
// on the families with a short base register) of the address space.
uint32_t areaStart(const OTPassContext& cx, uint8_t bits) {
    const uint32_t mask = cx.globals.m_spaceLimit;
    const bool known = mask == 0xFFFFFFu || mask == 0xFFFFFu || mask == 0xFFFFFFFu || mask == 0xFFFFFFFFu;
    if (bits & SCTOPT_KEEP_ABS8) {
        if (oc_cpumod(cx) & 0x800) {
            const CDSbrCommand* sbr = cd_sbrCommand();
            if (sbr && sbr->m_stored == 1 && !sbr->m_user) return sbr->m_address.m_low;
        }
        return known ? mask & ~0xFFu : 0xFF00u;
    }
    return known ? mask & ~0x7FFFu : 0xFF00u;
}

// KX: the alignment a later section takes from the most aligned function of
// the edited module in it, and that function's offset in the section.
void kxAlignment(const OTPassContext& cx, CMPosition obf, const OBSection* section, uint32_t& align, uint32_t& offset) {
    offset = 0;
    const OBObjectFile* file = OBF_AT(obf);
    OBLinkModel* model = cx.tables.m_model;
    if (!file || !model) return;
    bool inModule = false;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s) continue;
        if (s->m_module.get() != file->m_module) {
            if (inModule) break;
            continue;
        }
        inModule = true;
        if (!oc_CheckSymbol(s, 0x200) || oc_CheckSymbol(s, 0x40)) continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
        if (!piece || piece->m_owner != section) continue;
        const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_adjust_section");
        if (!o || uint32_t(o->aligndata) * 8 <= align) continue;
        align = uint32_t(o->aligndata) * 8;
        offset = piece->m_address + s->m_value;
    }
}
}  // namespace

void oc_adjust_section(const OTPassContext& cx, CMPosition obf, OBSection* section, uint16_t shrink, uint32_t n) {
    const SCT_OPT* opt = section ? oc_getSctOpt(section) : nullptr;
    if (!section || (shrink && n > section->m_size) || (opt && (opt->sct_opt_inf & ST_DEL_ON))) {
        oc_internal("8995", kSource, __LINE__, "Parameter Error(This section is wrong size or DEL_ON)",
                    "oc_adjust_section()");
        return;
    }
    const OBObjectFile* file = obf ? OBF_AT(obf) : nullptr;
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    if (!file->m_module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    // The section follows its pieces whether or not a start group places it:
    // only the sections behind it in its group move.
    auto by = [&](uint32_t v) { return shrink ? v - n : v + n; };
    section->m_size = by(section->m_size);
    if (section->m_size == 0) {
        section->m_type = 8;
        if (SCT_OPT* o = oc_getSctOpt(section)) o->sct_opt_inf |= ST_DEL_ON;
    }
    // A section without bytes of its own keeps an object size of 0.
    section->m_objectSize =
        section->m_type == 8 || (shrink && n > section->m_objectSize) ? 0 : by(section->m_objectSize);
    OBStartList& starts = ob_startList();
    OBStartManage* group = nullptr;
    CMPosition item = nullptr;
    for (CMPosition g = starts.m_groups.getHeadPosition(); g && !item; g = g->m_next) {
        oc_poll();
        OBStartManage* m = OBStartList::groupAt(g);
        for (CMPosition r = m ? m->m_records.getHeadPosition() : nullptr; r; r = r->m_next)
            if (OBStartManage::at(r)->m_section == section) {
                group = m;
                item = r;
                break;
            }
    }
    if (!item) return;
    OBStartSection* own = OBStartManage::at(item);
    own->m_size = by(own->m_size);
    group->m_size = by(group->m_size);
    const bool kx = (oc_cpumod(cx) & CPUMOD_KX) != 0;
    uint32_t addr = section->m_address + section->m_size;
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition r = item->m_next; r; r = r->m_next) {
        oc_poll();
        OBStartSection* later = OBStartManage::at(r);
        OBSection* s2 = later ? later->m_section : nullptr;
        if (!s2) continue;
        uint32_t a = s2->m_align ? s2->m_align : 1, k = 0;
        if (kx) kxAlignment(cx, obf, s2, a, k);
        if (const uint32_t rest = (addr + k) % a) addr += a - rest;
        if (!kx) {
            const OBSection* linked = s2;
            if (s2->m_romLink != 0xFFFFFFFFu && s2->m_romLink != 0xFFFFFFFEu && model)
                linked = static_cast<const OBSection*>(model->m_sections.m_sections.getAtIndex(s2->m_ramLink - 1));
            const SCT_OPT* o2 = linked ? oc_getSctOpt(linked) : nullptr;
            const uint8_t bits = o2 ? o2->sct_opt_inf & (SCTOPT_KEEP_ABS16 | SCTOPT_KEEP_ABS8) : 0;
            if (bits) {
                const uint32_t limit = areaStart(cx, bits);
                if ((oc_cpumod(cx) & 0x800) && (bits & SCTOPT_KEEP_ABS8)) {
                    if (addr < limit && limit <= s2->m_address) addr = limit;
                } else if (addr >= 0x8000 && addr < limit && limit <= s2->m_address) {
                    addr = limit;
                }
            }
        }
        s2->m_address = addr;
        later->m_address = addr;
        // The section symbols of its pieces follow.
        bool first = true;
        uint32_t end = addr;
        for (CMPosition q = s2->m_pieces.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            const auto* piece = static_cast<const OBSectionSub*>(q->m_data);
            CMPosition at = oc_search_vsub_pos(cx, s2, q);
            CMPosition symbol = at ? in_Search_OBSecSub_to_OBSymbol(cx, at, 0x10) : nullptr;
            if (!symbol) continue;
            uint32_t value = end;
            if (!first) {
                const uint32_t pa = piece->m_align ? piece->m_align : 1;
                if (const uint32_t rest = value % pa) value += pa - rest;
            }
            first = false;
            SYM_AT(symbol)->m_value = value;
            end = value + piece->m_size;
        }
        if (s2->m_romLink == 0xFFFFFFFFu || s2->m_romLink == 0xFFFFFFFEu) oc_add_sctaln(cx.tables, s2);
        addr = s2->m_address + s2->m_size;
    }
    group->m_size = addr - group->m_address;
    if (cd_checkItem("OC_DUMP", 30001)) printf("Change OBStartManage & OBStart Class (After)\n");
}

OBSection* oc_update_secsct(const OTPassContext& cx, CMPosition obf, CMPosition piecePos, const CODCH* record) {
    if (!obf || !piecePos || !record) {
        oc_internal("8996", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_secsct()");
        return nullptr;
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    OBSection* section = piece ? piece->m_owner : nullptr;
    if (!section) return nullptr;
    // The record describes the whole section from its first byte: the object
    // piece there, if the edited unit has one, must not be an absolute area.
    const SCT_SUB_OPT* owner =
        oc_getSymOpt_bySubOffset(cx.tables, obf, piece, record->chg_ob_off, 0, "oc_update_secsct");
    if (owner && (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) {
        oc_internal("8996", kSource, __LINE__, "This Symbol is Absolute Area", "oc_update_secsct()");
        return section;
    }
    CODCH c = *record;
    const uint16_t kind = oc_codetbl_check(&c);
    if (kind == CODE_CHG_EQ) return section;
    const uint16_t shrink = kind == CODE_DEL || kind == CODE_CHG_SUB ? 1 : 0;
    const uint32_t n = shrink ? record->chg_old_sz - record->chg_new_sz : record->chg_new_sz - record->chg_old_sz;
    oc_adjust_section(cx, obf, section, shrink, n);
    OBLinkModel* model = cx.tables.m_model;
    if (section->m_romLink != 0xFFFFFFFFu && model && section->m_ramLink)
        if (auto* ram = static_cast<OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_ramLink - 1)))
            oc_adjust_section(cx, obf, ram, shrink, n);
    return section;
}
