// The forbid marks of code that must not move: the section that refers to
// the entry point, vector tables, jump_entries_for_pic sections, assembler
// blocks of rom pairs on PQ, and the blocks whose branches would lose their
// reach once alignment gaps are inserted.
#include <algorithm>

#include "CD/cd_access.h"
#include "CD/cd_command.h"
#include "CD/cd_linkopts.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_wz.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/in_devtb_branch.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

void forbidFirstRecords(const OBSection* section) {
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        if (SCT_SUB_OPT* r = oc_subOptHead(static_cast<const OBSectionSub*>(q->m_data))) r->sub_opt_inf |= SUBINF_FORBID;
    }
}

const char* sectionName(const OTPassContext& cx, const OBSectionBase* s) {
    const char* name = cx.tables.m_model->m_sectionNames.getStringPtr(s->m_name);
    return name ? name : "";
}

// The RAM twin of a ROM piece of a rom pair runs the code; the piece itself otherwise.
const OBSectionSub* runningPieceOf(const OTPassContext& cx, const OBSectionSub* piece) {
    if (!piece || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink) return piece;
    auto* twin =
        static_cast<const OBSectionSub*>(cx.tables.m_model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
    return twin ? twin : piece;
}
}  // namespace

void in_Forbid_Entry_Referrers(const OTPassContext& cx) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list) return;
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        for (uint32_t k = 0, terms = r.termCount(); k < terms; ++k) {
            OBRelocationTerm t = r.term(k);
            if (!t.m_symbol) continue;
            const OBSymbol* s = SYM_AT(t.m_symbol);
            if (s->m_link.get()) s = SYM_AT(s->m_link.get());
            const SYM_OPT* o = oc_findSymOpt(s);
            if (s->type() != STT_ENTRY_POINT && !(o && (o->sym_opt_inf & SYM_STATUP))) continue;
            const OBSectionSub* place = OBSectionSubList::at(r.piece());
            if (place && place->m_owner) forbidFirstRecords(place->m_owner);
            return;
        }
    }
}

void in_Forbid_Vector_Sections(const OTPassContext& cx) {
    uint16_t machine = cx.globals.m_machine;
    const char* wanted = machine == 117 || machine == 120 ? "vector" : machine == 173 ? "C$VECT" : nullptr;
    if (!wanted) return;
    for (CMPosition p = cx.tables.m_model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* section = OBSectionList::at(p);
        if (CMString(sectionName(cx, section)) != wanted) continue;
        forbidFirstRecords(section);
        return;
    }
}

void in_Forbid_Asm_Blocks_PQ(const OTPassContext& cx) {
    if (cx.globals.m_machine != EM_PQ) return;
    for (CMPosition p = cx.tables.m_model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* section = OBSectionList::at(p);
        if (section->m_romLink == 0xFFFFFFFFu) continue;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            for (SCT_SUB_OPT* r = oc_subOptHead(static_cast<const OBSectionSub*>(q->m_data)); r; r = r->sub_opt_nexttblp) {
                oc_poll();
                const OBObjectFile* f = r->sub_opt_objfil_posp ? OBF_AT(r->sub_opt_objfil_posp) : nullptr;
                const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
                if (in_fullInformation(r->sub_opt_objfil_posp) && !(m && (m->mdl_inf & OBJ_C)))
                    r->sub_opt_inf |= SUBINF_FORBID;
            }
        }
    }
}

void in_Jump_Entries_For_Pic_Sec_Check(const OTPassContext& cx) {
    CDJumpEntriesForPicCommand* option = cd_jumpEntriesForPicCommand();
    if (!option || option->m_stored != 1) return;
    OBSectionList& sections = cx.tables.m_model->m_sections;
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* section = OBSectionList::at(p);
        for (CMPosition v = option->m_values.getHeadPosition(); v; v = v->m_next) {
            const auto* item = static_cast<const CDTextItem*>(v->m_data);
            if (!item || !ob_matchSectionPattern(item->m_text.c_str(), sectionName(cx, section))) continue;
            in_FSYMBOL_Sym_Check(cx, section, 2, 0);
            break;
        }
    }
}

void in_Check_Branch_Reach_KX(SCT_SUB_OPT* record) {
    const OBSectionSub* sub = SUB_AT(record->sub_opt_obsecsub_posp);
    uint32_t align = sub ? sub->m_align : 0;
    if (align < 4) return;
    int32_t m = static_cast<int32_t>((align - 2) / 2);
    for (const auto* j = static_cast<const JSRINF*>(record->sub_opt_jsrtopp); j; j = j->jsr_nexttblp) {
        oc_poll();
        int32_t d = j->jsr_disp;
        bool out = false;
        if (j->jsr_kind & 0x0F)
            out = d > 0x7F - m || d < m - 0x80;
        else if (j->jsr_kind & 0x30)
            out = d > 0x7FF - m || d < m - 0x800;
        if (out) {
            record->sub_opt_inf |= SUBINF_FORBID;
            return;
        }
    }
}

uint16_t in_Out_Of_Reach_WZ(int backward, uint32_t distance, uint8_t sizeCode, uint32_t align) {
    static const uint32_t kForward[] = {10, 127, 32767, 8388607};
    static const uint32_t kBackward[] = {0, 128, 32768, 8388608};
    if (align < 2 || sizeCode < 1 || sizeCode > 4) return 0;
    uint64_t reach = static_cast<uint64_t>(distance) + align - 1;
    return reach > (backward ? kBackward : kForward)[sizeCode - 1] ? 1 : 0;
}

uint16_t in_At_Reach_Limit_PQ(int backward, uint32_t distance, uint8_t sizeCode) {
    static const uint32_t kForward[] = {9, 127, 32767};
    static const uint32_t kBackward[] = {0, 128, 32768};
    // The size code comes from the $iop information unchecked: a code the
    // table has no row for is never at a limit.
    if (sizeCode < 1 || sizeCode > 3) return 0;
    return distance == (backward ? kBackward : kForward)[sizeCode - 1] ? 1 : 0;
}

int in_Get_Relocation_Target(const OTPassContext& cx, uint32_t relocation, uint32_t* address, CMPosition* sectionSub) {
    *address = 0;
    OBRelocationList* list = cx.tables.m_relocations;
    if (relocation == OC_NOREL || !list) return 0;
    uint32_t i = oc_relIndex(cx, relocation);
    if (i >= list->getCount()) return 0;
    OBRelocation r = list->get(i);
    OBRelocationTerm first = r.term(0);
    const OBSymbol* s = nullptr;
    for (uint32_t k = 0, n = r.termCount(); k < n && !s; ++k) {
        OBRelocationTerm t = r.term(k);
        if (t.m_symbol) s = SYM_AT(t.m_symbol);
    }
    if (!s) return 0;
    if (in_isUnresolvedSymbol(s) && s->m_linkStatus == 0) return 0;
    if (s->m_link.get()) s = SYM_AT(s->m_link.get());
    const OBSectionSub* own = OBSectionSubList::at(s->m_piece.get());
    if (!own) return 0;
    const OBSectionSub* piece = runningPieceOf(cx, own);
    CMPosition position = piece == own ? s->m_piece.get() : in_Get_OBSectionSub_Pos(cx, piece);
    uint32_t value = s->type() == STT_SECTION ? 0 : s->m_value;
    *address = value + piece->m_address + (piece->m_owner ? piece->m_owner->m_address : 0) + first.m_addend;
    if (sectionSub) *sectionSub = position;
    return 1;
}

namespace {
// The address of the piece a branch runs in: its section's address and its
// place there, the RAM partner's for a ROM side.
uint32_t runningAddress(const OTPassContext& cx, const OBSectionSub* piece) {
    const OBSectionSub* running = runningPieceOf(cx, piece);
    return running->m_address + (running->m_owner ? running->m_owner->m_address : 0);
}

bool sameRunningPiece(const OTPassContext& cx, const OBSectionSub* piece, CMPosition target) {
    return target && OBSectionSubList::at(target) == runningPieceOf(cx, piece);
}
}  // namespace

void in_Check_Branch_Reach_WZ(const OTPassContext& cx, SCT_SUB_OPT* record) {
    const OBSectionSub* sub = SUB_AT(record->sub_opt_obsecsub_posp);
    const OBSection* section = sub ? sub->m_owner : nullptr;
    if (!sub || !section || section->m_type != 1 || (section->m_attribute & 0xFF) != 6 || sub->m_align < 2) return;
    if (!*in_WZ_JSR_List(record).head) return;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "in_Check_Branch_Reach_WZ");
    const uint32_t base = runningAddress(cx, sub) + (objectPiece ? objectPiece->m_offset : 0);
    for (const OFFINF_WZ* r = in_WZ_Offinf_Head(record); r; r = r->next) {
        oc_poll();
        if (r->off_kind != OFFWZ_BRANCH || !r->off_infptr) continue;
        const auto* j = static_cast<const JSRINF_WZ*>(r->off_infptr);
        if ((j->jsr_code >= 17 && j->jsr_code <= 20) || ((j->jsr_code == 15 || j->jsr_code == 16) && j->jsr_size == 5))
            continue;
        uint32_t target = 0;
        CMPosition targetPiece = nullptr;
        if (!in_Get_Relocation_Target(cx, j->jsr_reltbl_posp, &target, &targetPiece) ||
            !sameRunningPiece(cx, sub, targetPiece))
            continue;
        const uint32_t at = base + r->secoffset;
        const int backward = target <= at ? 1 : 0;
        const uint32_t distance = backward ? at - target : target - at;
        if (in_Out_Of_Reach_WZ(backward, distance, j->jsr_size, sub->m_align)) {
            record->sub_opt_inf |= SUBINF_FORBID;
            return;
        }
    }
}

void in_Check_Branch_Reach_PQ(const OTPassContext& cx, SCT_SUB_OPT* record) {
    const OBSectionSub* sub = SUB_AT(record->sub_opt_obsecsub_posp);
    OBRelocationList* list = cx.tables.m_relocations;
    if (!sub || sub->m_align == 1 || !list) return;
    const uint32_t base = runningAddress(cx, sub);
    for (const auto* j = static_cast<const JSRINF_QC*>(*in_PQ_JSR_List(record).head); j; j = j->next) {
        oc_poll();
        if (j->jsr_code == 18 || j->jsr_code == 19 || (j->jsr_code >= 21 && j->jsr_code <= 28)) continue;
        uint32_t target = 0;
        CMPosition targetPiece = nullptr;
        if (!in_Get_Relocation_Target(cx, j->jsr_reltbl_posp, &target, &targetPiece) ||
            !sameRunningPiece(cx, sub, targetPiece))
            continue;
        const uint32_t index = oc_relIndex(cx, j->jsr_reltbl_posp);
        if (index >= list->getCount()) continue;
        const uint32_t at = base + list->get(index).term(0).m_offset;
        const int backward = target <= at ? 1 : 0;
        const uint32_t distance = backward ? at - target : target - at;
        // the jump record keeps its size code in its attribute byte
        if (in_At_Reach_Limit_PQ(backward, distance, j->jsr_attribute)) {
            record->sub_opt_inf |= SUBINF_FORBID;
            return;
        }
    }
}

void in_Check_Branch_Reach_Control(const OTPassContext& cx) {
    uint16_t machine = cx.globals.m_machine;
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (r->sub_opt_inf & SUBINF_FORBID) continue;
            if (machine == 173)
                in_Check_Branch_Reach_WZ(cx, r);
            else if (machine == 117)
                in_Check_Branch_Reach_PQ(cx, r);
            else if (machine != 46 && machine != 47 && machine != 48 && machine != 88 && machine != 120)
                in_Check_Branch_Reach_KX(r);
        }
    }
}
