// The entry-point marks: the start-up code at and before the program's entry
// must stay as it is, so the symbol at the entry becomes the start-up symbol,
// the symbols and pieces before it in units with full information are
// forbidden (in the entry's own section, those of the input that holds the
// entry: what the link order puts before that input is not start-up code),
// and a piece that holds the entry inside it is marked.
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_start.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

// A unit whose pieces the passes may change: one with full information.
bool in_fullInformation(CMPosition objectFile) {
    const OBObjectFile* f = objectFile ? OBF_AT(objectFile) : nullptr;
    return f && f->m_optimizeKind == OB_GOPTIMIZE;
}

// The section sub whose records and symbols stand for a piece: the ROM piece
// for a RAM copy, the piece itself otherwise.
const OBSectionSub* in_romTargetOf(const OTPassContext& cx, const OBSectionSub* piece) {
    if (!piece || piece->m_romLink == 0xFFFFFFFFu || piece->m_romLink == 0xFFFFFFFEu) return piece;
    const OBSectionSubList& pieces = cx.tables.m_model->m_pieces;
    uint32_t n = 1;
    for (CMPosition p = pieces.m_pieces.getHeadPosition(); p; p = p->m_next, ++n) {
        oc_poll();
        if (n == piece->m_romLink) return OBSectionSubList::at(p);
    }
    return piece;
}

namespace {
bool fullInformation(CMPosition objectFile) { return in_fullInformation(objectFile); }
const OBSectionSub* targetOf(const OTPassContext& cx, const OBSectionSub* piece) { return in_romTargetOf(cx, piece); }

const OBObjectSectionSub* objectPieceOf(const SCT_SUB_OPT* r) {
    return r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data)
                                   : nullptr;
}
}  // namespace

void in_Check_Entry_Point(const OTPassContext& cx, uint16_t) {
    OBLinkModel* model = cx.tables.m_model;
    if (model->m_elfHeader.m_entrySet != 1) return;
    uint32_t entry = model->m_elfHeader.m_entry;
    // Overlay sections may share the entry's address: every one is marked.
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* section = OBSectionList::at(p);
        if (!section || section->m_size == 0) continue;
        if (entry < section->m_address || entry - section->m_address >= section->m_size) continue;
        uint32_t offset = 0;
        CMPosition sub = in_Search_Entry_Sub(entry, section, offset);
        if (sub) {
            in_Mark_Entry_Symbol(cx, section, sub, offset, 2);
            in_Mark_Entry_Symbol(cx, section, sub, offset, 1);
        }
        in_Mark_Entry_Blocks(cx, section, entry, sub, offset);
    }
}

CMPosition in_Search_Entry_Sub(uint32_t address, const OBSection* section, uint32_t& offset) {
    offset = address - section->m_address;
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBSectionSub*>(q->m_data);
        if (!piece || piece->m_size == 0) continue;
        if (piece->m_address <= offset && offset - piece->m_address < piece->m_size) return q;
    }
    return nullptr;
}

int in_Mark_Entry_Symbol(const OTPassContext& cx, const OBSection*, CMPosition subPos, uint32_t offset, int hashKind) {
    const auto* piece = subPos ? static_cast<const OBSectionSub*>(subPos->m_data) : nullptr;
    if (!piece) return 0;
    uint32_t entryOffset = offset - piece->m_address;
    const OBSectionSub* target = targetOf(cx, piece);
    OBSymbolHash* hash = cx.tables.m_model->m_symbols.getHash(hashKind == 2 ? 1 : 2);
    if (!hash) return 0;
    int marked = 0;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            const OBSymbol* s = SYM_AT(e.position());
            if (!s) continue;
            uint8_t t = s->type();
            if (t != STT_NOTYPE && t != STT_OBJECT && t != STT_FUNC && t != STT_ENTRY_POINT) continue;
            if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON || s->m_sectionIndex == SHN_ABS)
                continue;
            if (OBSectionSubList::at(s->m_piece.get()) != target) continue;
            SYM_OPT* r = oc_findSymOpt(s);
            if (!r) continue;
            const OBSymbol* definition = s->m_link.get() ? OBSymbolList::at(s->m_link.get()) : nullptr;
            uint32_t value = definition ? definition->m_value : s->m_value;
            bool full = fullInformation(r->objfil_posp);
            if (value == entryOffset) {
                r->sym_opt_inf |= SYM_STATUP;
                if (full) r->sym_opt_forbid |= SYM_DEL_FORBID;
                r->sym_opt_attr &= static_cast<uint16_t>(~SYM_TAIL_REC);
                marked = 1;
            } else if (value < entryOffset && full) {
                r->sym_opt_forbid |= SYM_ALL_FORBID;
            }
        }
    });
    return marked;
}

void in_Mark_Entry_Blocks(const OTPassContext& cx, const OBSection*, uint32_t entry, CMPosition, uint32_t) {
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        if (!group || entry < group->m_address || entry - group->m_address >= group->m_size) continue;
        for (CMPosition q = group->m_records.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            const OBSection* section = OBStartManage::at(q)->m_section;
            if (!section) continue;
            uint32_t a = section->m_address;
            uint32_t e = a + section->m_size;
            bool before = e <= entry;
            bool holds = a <= entry && entry < e;
            if (!before && !holds) continue;
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                oc_poll();
                const auto* piece = static_cast<const OBSectionSub*>(p->m_data);
                const OBSectionSub* target = targetOf(cx, piece);
                if (!target) continue;
                // In the entry's section the start-up code before the entry is
                // that of the input that holds it; the inputs that the link
                // order puts in front of it are ordinary code, optimized as
                // they would be behind it.
                uint32_t pieceStart = a + piece->m_address;
                bool holdsEntry = pieceStart <= entry && entry - pieceStart < piece->m_size;
                for (SCT_SUB_OPT* r = oc_subOptHead(target); r; r = r->sub_opt_nexttblp) {
                    oc_poll();
                    bool full = fullInformation(r->sub_opt_objfil_posp);
                    if (before) {
                        if (full) r->sub_opt_inf |= SUBINF_FORBID;
                        continue;
                    }
                    const OBObjectSectionSub* obs = objectPieceOf(r);
                    uint32_t s = pieceStart + (obs ? obs->m_offset : 0);
                    uint32_t t = s + (obs ? obs->m_size : 0);
                    if (full && holdsEntry && t <= entry) r->sub_opt_inf |= SUBINF_FORBID;
                    if (s < entry && entry < t) r->sub_opt_inf |= SUBINF_ENTRY_INSIDE;
                }
            }
        }
    }
}
