// The forbid blocks.  A symbol of the optimize-forbid block keeps every
// forbid bit; one of the align-keeped block may still be deleted.  A piece
// with an .ORG or .ALIGN is left to no pass; its directives claim the gaps
// that they leave, so that a later phase that shifts code knows them.  A
// directive without a recorded gap leaves its piece forbidden and claims
// nothing: no gap records come for the KX family (its data-in-code block is
// not read), and nothing in a forbidden piece moves.
#include "OT/iop/in_cainf_forbid.h"

#include <cstdio>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kOverflow[] = ": Buffer Pointer Overflow!";


// Types 0, 1, 2 and 14 count as plain. The forbid reader follows the link of a plain symbol only
// where its section index is 0 or 0xFFF2; for a symbol of another type a link alone is enough.
bool plainType(const OBSymbol* s) {
    uint8_t t = s->type();
    return t == 0 || t == 1 || t == 2 || t == 14;
}

void dumpGap(const OR_AL_INF* g) {
    if (!cd_checkItem("OPT_SETUP", 2101)) return;
    printf("OR_AL_INF: info=%#x gap_secoffset=%#x gap_size=%#x secoffset=%#x align=%#x\n", g->or_al_info,
           g->or_al_gap_secoffset, g->or_al_gap_size, g->or_al_secoffset, g->or_al_align_value);
}
}  // namespace

int in_Cmplinfv3_OptForbidDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                              const uint8_t* start, const uint8_t*) {
    // The title and the mask below are two-way choices that take whatever is not IOP_SYMBOL_FORBID
    // as the align-keeped block, so another kind has to be turned away first.
    if (kind != IOP_SYMBOL_FORBID && kind != IOP_SYMBOL_ALIGN_KEEP) {
        in_internal(cx.reader, "8008", __LINE__, "IOP: Illegal ID", name);
        return -1;
    }
    const char* title = kind == IOP_SYMBOL_FORBID ? "IOP: Illegal Symbol Optimize Forbid" : "IOP: Illegal Symbol Align Keeped";
    CMString formatText = CMString(title) + " Addition Information :" + kOverflow;
    // The masks differ in bit 0 alone. They are only ever ORed into sym_opt_forbid, so a symbol
    // named by both blocks ends with 0x03FF whichever block is read first.
    uint16_t mask = kind == IOP_SYMBOL_FORBID ? 0x03FF : 0x03FE;
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock("in_Cmplinfv3_OptForbidDev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        // A record is 13 bytes: the section index, a word that is stepped over unread, the symbol
        // index and one code byte. A single test here covers all the reads that follow.
        if (!in_IOP_Fits(c, end, 13)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        c += 4;
        uint32_t symbolIndex = in_IOP_Get4(&c);
        // Only the top three bits of the byte count. 0x20 gives code 1 and search kind 2, 0x40
        // gives code 2 and search kind 4, and any other code searches with kind 1.
        uint8_t code = static_cast<uint8_t>(*c++ >> 5);
        int search = code == 1 ? 2 : code == 2 ? 4 : 1;
        const char* section = in_stringAt(cx.reader, sectionIndex, formatText.c_str());
        const char* symbol = section ? in_stringAt(cx.reader, symbolIndex, formatText.c_str()) : nullptr;
        if (!symbol) return -1;
        CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, symbol, search);
        // A symbol that is not found gives no message here; it raises m_forbidRequest in the
        // reader state and ends the block. Bits set by earlier records stay set.
        if (!p) {
            cx.reader.m_forbidRequest = 1;
            return -1;
        }
        // The section is looked up in this unit only for search kinds 1 and 2. A symbol searched
        // with kind 4 is taken without that test.
        if (search != 4 && !in_Search_OBJECTSecSub(cx, unit, section)) {
            in_internal(cx.reader, "8010", __LINE__, CMString("IOP: Section Not Found:") + section, name);
            return -1;
        }
        OBSymbol* s = SYM_AT(p);
        SYM_OPT* o = oc_findSymOpt(s);
        if (!o) {
            in_internal(cx.reader, "8043", __LINE__, CMString("IOP Forbid Symbol sym_opt table Not Found:") + symbol,
                        name);
            return -1;
        }
        o->sym_opt_forbid |= mask;
        // A reference stands for its definition: both keep the code.
        CMPosition linked = s->m_link.get();
        if (linked && (!plainType(s) || s->m_sectionIndex == 0 || s->m_sectionIndex == 0xFFF2))
            if (SYM_OPT* l = oc_findSymOpt(OBSymbolList::at(linked))) l->sym_opt_forbid |= mask;
    }
    return 0;
}

void in_Chain_OR_AL_INF(const OTPassContext& cx, OBObjectFile*, const char* name, CMPosition piecePos, uint32_t offset,
                        OR_AL_INF* record) {
    SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
    if (!sub) {
        in_internal(cx.reader, "8011", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)", name);
        return;
    }
    // The walk holds the address of the link, not of the node, so that an insertion at the head
    // needs no case of its own. With gaps at 0x10, 0x20 and 0x20, a new offset 0x20 goes last and
    // 0x18 goes second. Only the parameter is compared, so the record's own or_al_gap_secoffset
    // must already hold the same value for the order to last.
    OR_AL_INF** link = reinterpret_cast<OR_AL_INF**>(&sub->sub_opt_or_al_topp);
    while (*link && (*link)->or_al_gap_secoffset <= offset) link = &(*link)->or_al_nextp;
    record->or_al_nextp = *link;
    *link = record;
}

OR_AL_INF* in_Search_OR_AL_INF(const OTPassContext& cx, OBObjectFile*, const char* name, CMPosition piecePos,
                               uint32_t offset, int mode) {
    SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
    if (!sub) {
        in_internal(cx.reader, "8011", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)", name);
        return nullptr;
    }
    for (auto* g = static_cast<OR_AL_INF*>(sub->sub_opt_or_al_topp); g; g = g->or_al_nextp) {
        oc_poll();
        // A claimed gap has had its size taken from or_al_gap_secoffset already, so the mode 0 key
        // would subtract it twice. Skipping it also keeps two directives at one offset from
        // claiming the same gap.
        if (g->or_al_info & (OR_AL_ORG_ON | OR_AL_ALIGN_ON)) continue;
        // An unclaimed gap holds its end in or_al_gap_secoffset: with 0x40 there and a size of 8,
        // mode 0 matches offset 0x38. Mode 1 compares or_al_secoffset as it stands.
        uint32_t key = mode == 1 ? g->or_al_secoffset : g->or_al_gap_secoffset - g->or_al_gap_size;
        if (key == offset) return g;
    }
    return nullptr;
}

int in_Cmplinfv3_OrignAlignDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* formatText = "IOP: Illegal ORG/ALIGN Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_ORG_ALIGN);
    in_dumpBlock("in_Cmplinfv3_OrignAlignDev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 12)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + kOverflow, name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        uint32_t origins = in_IOP_Get4(&c);
        uint32_t aligns = in_IOP_Get4(&c);
        const char* section = in_stringAt(cx.reader, sectionIndex, formatText);
        if (!section) return -1;
        // The sum is made in 64 bits because the counts come straight from the block. 0x40000000
        // origins need 0x100000000 bytes, which 32 bits would turn into 0 and let through.
        if (!in_IOP_Fits(c, end, 4ull * origins + 8ull * aligns)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + section + kOverflow, name);
            return -1;
        }
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            in_internal(cx.reader, "8011", __LINE__, CMString("IOP: ORG/ALIGN Addition Section Not Found:") + section,
                        name);
            return -1;
        }
        if (!OBSectionSubList::at(piece->m_piece)) {
            in_internal(cx.reader, "8012", __LINE__, CMString("IOP: Section Not Found:") + section, name);
            return -1;
        }
        SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
        // A piece that is already forbidden ends the block with -1 and no message, so a second
        // record for the same piece is not accepted.
        if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return -1;
        // The bits are set before the directives are read, so the piece stays forbidden when a
        // missing gap makes the loop below return early.
        sub->sub_opt_inf |= SUBINF_FORBID;
        if (origins) sub->sub_opt_inf |= SUBINF_ORIGIN;
        if (aligns) sub->sub_opt_inf |= SUBINF_ALIGN;
        bool program = sub->sub_opt_sctinf & SCTINF_PROGRAM;
        for (uint32_t i = 0; i < origins + aligns; ++i) {
            oc_poll();
            bool origin = i < origins;
            // The words are read before the program test, so that the cursor reaches the next
            // record even for a piece whose directives are not used. Two origins and one align
            // take 2 * 4 + 8 = 16 bytes, the origins first.
            uint32_t target = in_IOP_Get4(&c);
            uint32_t alignment = origin ? 0 : in_IOP_Get4(&c);
            if (!program) continue;
            // A directive needs the gap the unit recorded for it: without
            // one its code cannot be told from the fill.
            OR_AL_INF* g = in_Search_OR_AL_INF(cx, unit, name, piecePos, target, 1);
            if (!g) {
                in_internal(cx.reader, "8046", __LINE__,
                            origin ? "Not Found .ORG Information(Gap)" : "Not Found .ALIGN Information(Gap)", name);
                return -1;
            }
            g->or_al_secoffset = target;
            g->or_al_info |= origin ? OR_AL_ORG_ON : OR_AL_ALIGN_ON;
            // From here on the field holds the start of the gap instead of its end: 0x100 with a
            // size of 0x10 becomes 0xF0. The info bit set just before tells the two meanings
            // apart.
            g->or_al_gap_secoffset -= g->or_al_gap_size;
            if (!origin) g->or_al_align_value = alignment;
            dumpGap(g);
        }
    }
    return 0;
}
