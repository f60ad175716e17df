// Section re-layout with alignment gaps.  A piece starts on its own
// alignment, except on KX models, where a symbol of the piece that needs more
// (a function aligned by the compiler) decides: the piece is placed so that
// the symbol, not the piece's start, lands on the boundary.
#include "OT/setup/oc_relayout.h"

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// Places the pieces of one section one after another with alignment gaps and turns piece offsets
// into absolute addresses. Both layout walks get their gaps from gapBefore, which asks alignmentOf
// for the boundary: oc_layOutPieces writes the new piece offsets and hands the size back, while
// oc_add_sctaln writes the section's size alone. The conversions read the section and piece
// addresses as they stand, so an address asked for before a re-layout no longer holds after it.
const char kSource[] = "OT/oc_inopt";

// The alignment of a piece and the offset in it that must land on it.
struct Alignment {
    // At least 1, so gapBefore can use it as a divisor.
    uint32_t align;
    uint32_t offset;
};

// Starts from the piece's own alignment, with 0 taken as 1. On KX it then goes through the symbols
// of the modules that contribute to the piece and lets a stricter one replace both alignment and
// offset. A piece without records keeps its own alignment.
Alignment alignmentOf(const OCLinkTables& tables, const OBSectionSub* piece) {
    Alignment a{piece->m_align ? piece->m_align : 1, 0};
    if (!(oc_cpumod(tables) & CPUMOD_KX)) return a;
    for (const SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        // The position is tested first because OBF_AT reports a null one as an internal error.
        const OBObjectFile* file = r->sub_opt_objfil_posp ? OBF_AT(r->sub_opt_objfil_posp) : nullptr;
        const OBModule* module = file ? OBModuleList::at(file->m_module) : nullptr;
        if (!module) continue;
        CMPosition p = module->m_firstSymbol;
        // The count ends the module's run of symbols; the links alone could lead on past it.
        for (uint32_t n = 0; p && n < module->m_symbolCount; ++n, p = p->m_next) {
            oc_poll();
            const OBSymbol* s = SYM_AT(p);
            if (!oc_CheckSymbol(s, 0x200) || oc_CheckSymbol(s, 0x0F)) continue;
            const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "oc_add_subaln");
            // A module's symbols are spread over its pieces, so only those described for this
            // object file and lying in this very piece may decide.
            if (!o || o->objfil_posp != r->sub_opt_objfil_posp || s->m_piece.get() != r->sub_opt_obsecsub_posp)
                continue;
            // The first symbol of the largest alignment wins.
            uint32_t wanted = 8u * o->aligndata;
            // Strictly greater keeps the earlier symbol on a tie, and an aligndata of 0 never
            // wins. With aligndata 2 the symbol wants a multiple of 16.
            if (wanted > a.align) a = {wanted, s->m_value};
        }
    }
    return a;
}

// Bytes to leave free before the piece so that section address + piece offset + a.offset is a
// multiple of the alignment. With running 0x16, section 0x1000, offset 4 and alignment 16 the sum
// 0x101A leaves 10, so the gap is 6: the piece starts at 0x1C and the symbol lands on 0x1020. An
// empty piece takes no gap.
uint32_t gapBefore(const OCLinkTables& tables, const OBSectionSub* piece, uint32_t running, uint32_t sectionAddress) {
    Alignment a = alignmentOf(tables, piece);
    uint32_t r = (running + sectionAddress + a.offset) % a.align;
    return piece->m_size != 0 && r != 0 ? a.align - r : 0;
}

// The RAM piece that belongs to a ROM piece, or null. m_ramLink counts from 1 in the model's piece
// list, with 0 for no link, hence the subtraction.
OBSectionSub* twinOf(const OTPassContext& cx, const OBSectionSub* piece) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink) return nullptr;
    return static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
}

// The position of a piece's first contributing record, or of the piece itself.
CMPosition contributingPosition(const OTPassContext& cx, const OBSectionSub* piece) {
    if (const SCT_SUB_OPT* r = oc_subOptHead(piece)) return r->sub_opt_obsecsub_posp;
    return in_Get_OBSectionSub_Pos(cx, piece);
}
}  // namespace

bool oc_layOutPieces(const OTPassContext& cx, const SCT_SUB_OPT* record, uint32_t& size) {
    if (!record) {
        oc_internal("8970", kSource, __LINE__, "pOptSub is NULL", "oc_add_subaln");
        return false;
    }
    OBSectionSub* first = SUB_AT(record->sub_opt_obsecsub_posp);
    OBSection* section = first ? first->m_owner : nullptr;
    if (!section) {
        oc_internal("8970", kSource, __LINE__, "pSct is NULL", "oc_add_subaln");
        return false;
    }
    // The section's address is only read here, so the gaps and the symbol values below rest on the
    // same base.
    const uint32_t base = section->m_address;
    uint32_t running = 0;
    bool head = true;
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        auto* piece = static_cast<OBSectionSub*>(q->m_data);
        if (head) {
            // The first piece stays where it is.
            running = piece->m_size;
            // Only the size of the first piece counts, so the later offsets are measured as if it
            // began at offset 0.
            head = false;
            continue;
        }
        // An absolute piece keeps its address and gets no gap; the pieces after it go on from its
        // end.
        if (piece->m_absolute) {
            running = piece->m_address;
        } else {
            running += gapBefore(cx.tables, piece, running, base);
            piece->m_address = running;
        }
        // The twin takes the same offset as its ROM piece, since oc_offset_to_abs_2 reads the
        // address from the twin.
        if (OBSectionSub* twin = twinOf(cx, piece)) twin->m_address = running;
        if (CMPosition at = contributingPosition(cx, piece)) {
            // The symbol found for the piece holds an absolute address, so the base is added. This
            // must come before the size is added below, while running is still the piece's start.
            if (CMPosition symbol = in_Search_OBSecSub_to_OBSymbol(cx, at, 16))
                SYM_AT(symbol)->m_value = running + base;
        }
        running += piece->m_size;
    }
    size = running;
    return true;
}

void oc_add_sctaln(const OCLinkTables& tables, OBSection* section) {
    if (!section) {
        oc_internal("8970", kSource, __LINE__, "pSct is NULL", "oc_add_sctaln");
        return;
    }
    if (section->m_absolute) return;
    uint32_t running = 0;
    bool head = true;
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBSectionSub*>(q->m_data);
        // The first piece gets no gap, as in oc_layOutPieces.
        if (!head) running += gapBefore(tables, piece, running, section->m_address);
        head = false;
        running += piece->m_size;
    }
    section->m_size = running;
}

uint32_t oc_offset_to_abs_2(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset) {
    if (!piece) {
        oc_internal("8971", kSource, __LINE__, "pSub is NULL", "oc_offset_to_abs()");
        return 0;
    }
    // A ROM piece without a twin falls back to its own address.
    if (piece->m_romLink == 0xFFFFFFFEu)
        if (const OBSectionSub* twin = twinOf(cx, piece)) piece = twin;
    return oc_offset_to_abs2(piece, offset);
}

uint32_t oc_offset_to_abs(const OTPassContext& cx, CMPosition piecePos, uint32_t offset) {
    if (!piecePos) {
        oc_internal("8971", kSource, __LINE__, "sub_pos is NULL", "oc_offset_to_abs()");
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    return oc_offset_to_abs_2(cx, SUB_AT(piecePos), offset);
}

uint32_t oc_offset_to_abs2(const OBSectionSub* piece, uint32_t offset) {
    if (!piece) {
        oc_internal("8971", kSource, __LINE__, "pSub is NULL", "oc_offset_to_abs2()");
        return 0;
    }
    // A piece without a section counts from 0. Section 0x8000, piece 0x120 and offset 0x10 give
    // 0x8130.
    return (piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address + offset;
}

uint32_t oc_offset_to_abs2_2(CMPosition piecePos, uint32_t offset) {
    if (!piecePos) {
        oc_internal("8971", kSource, __LINE__, "sub_pos is NULL", "oc_offset_to_abs2()");
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    return oc_offset_to_abs2(SUB_AT(piecePos), offset);
}
