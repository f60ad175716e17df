// The access blocks: the absolute-access block marks the instructions that
// load an absolute address of a given width (an offset record of kind
// INST_MOVI20), the relocation-access block tells how a relocated field is
// used (the relocation's REL_OPT), and the accesses it names are counted on
// the symbols the relocation names.
#include "OT/iop/in_cainf_access.h"

#include <cstdlib>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_serch.h"

// The remembered hit holds a position and a place in the list, so it means nothing once either
// changes. After this, the next search starts at the top of the list.
void in_Clear_Reloc_Search(INReaderState& reader) { reader.m_relocHit = {}; }

uint32_t in_Search_Reloc_Pos(const OTPassContext& cx, CMPosition piece, uint32_t offset) {
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !piece) return 0;
    INRelocHit& lastHit = cx.reader.m_relocHit;
    uint32_t i = 0;
    // A place is index + 1, so resuming at place - 1 looks at the last hit again: after a hit at
    // place 5 the scan starts at index 4, and asking twice for one offset gives the same place.
    // Entries before the hit are not revisited, which relies on a section sub's relocations
    // standing in ascending offset. Another section sub or a smaller offset starts from index 0.
    if (lastHit.piece == piece && offset >= lastHit.offset && lastHit.place) i = lastHit.place - 1;
    else lastHit = {};
    for (uint32_t n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        if (!r.piece()) {
            in_internal(cx.reader, "8874", __LINE__, "Position is NULL", "SUB_AT");
            return 0;
        }
        if (r.piece() != piece || r.offset() != offset) continue;
        // Only a hit moves the resume point; a search that resumed and found nothing leaves the
        // earlier hit standing for the next offset.
        lastHit = {piece, i + 1, offset};
        return i + 1;
    }
    return 0;
}

// The flags come from the REL_OPT already hung on the relocation, so without one nothing is
// counted. The place must be at least 1, since place - 1 is the index.
void in_Count_Symbol_Access(const OTPassContext& cx, uint32_t place) {
    const OBRelocationList* list = cx.tables.m_relocations;
    const REL_OPT* opt = list ? static_cast<const REL_OPT*>(list->getOptimizeInfo(place - 1)) : nullptr;
    if (!opt) return;
    OBRelocation r = list->get(place - 1);
    bool function = opt->rel_opt_accinf & REL_CALL_CNT;
    for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
        CMPosition p = r.term(k).m_symbol;
        const OBSymbol* s = p ? OBSymbolList::at(p) : nullptr;
        if (!s) continue;
        const char* name = OBSymbolList::nameOf(p);
        uint8_t t = s->type();
        if (!name || !*name || !(t <= 2 || t == 14)) continue;
        SYM_OPT* so = oc_findSymOpt(s);
        if (!so) {
            // A symbol with a record keeps the kind its attributes give it, whatever the
            // relocation's flags say; the function bit is asked first and so wins over the
            // variable bit.
            if (!(so = in_makeSymOpt(s))) return;
        } else if (so->sym_opt_attr & SYM_FUNCTION) {
            function = true;
        } else if (so->sym_opt_attr & SYM_VARIABLE) {
            function = false;
        }
        // persymp is an untyped pointer, and the attribute bit set beside it is what tells a
        // PFUNC_OPT from a PVARI_OPT. Record and bit must be set together, because the casts below
        // go by the bit.
        if (!so->persymp) {
            if (function) {
                PFUNC_OPT* f = oc_make<PFUNC_OPT>();
                if (!f) return;
                f->stacksize = 0xFFFFFFFFu;
                so->persymp = f;
                so->sym_opt_attr |= SYM_FUNCTION;
            } else {
                if (!(so->persymp = oc_make<PVARI_OPT>())) return;
                so->sym_opt_attr |= SYM_VARIABLE;
            }
        }
        // Flags that do not fit the symbol's kind count nothing: a call flag on a variable, or an
        // absolute-access flag on a function.
        if ((so->sym_opt_attr & SYM_VARIABLE) && !(so->sym_opt_attr & SYM_FUNCTION)) {
            auto* v = static_cast<PVARI_OPT*>(so->persymp);
            if (opt->rel_opt_accinf & ABS8_CNT) ++v->abs8_cnt;
            if (opt->rel_opt_accinf & SABS_CNT) ++v->sabs_cnt;
        } else if (opt->rel_opt_accinf & REL_CALL_CNT) {
            ++static_cast<PFUNC_OPT*>(so->persymp)->call_cnt;
        }
    }
}

void in_Make_Rel_Opt(const OTPassContext& cx, uint32_t place, uint8_t flags, uint32_t instructionTop) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !place) return;
    // The new record is made before the old one is freed, so when memory runs out the relocation
    // keeps what it had.
    REL_OPT* opt = oc_make<REL_OPT>();
    if (!opt) return;
    opt->rel_srchtbl_posp = place;
    // The top three bits are independent: flags 0xA0 give ABS8_CNT and REL_CALL_CNT together.
    if (flags & 0x80) opt->rel_opt_accinf |= ABS8_CNT;
    if (flags & 0x40) opt->rel_opt_accinf |= SABS_CNT;
    if (flags & 0x20) opt->rel_opt_accinf |= REL_CALL_CNT;
    // A record the relocation had before is replaced.
    std::free(list->getOptimizeInfo(place - 1));
    list->setOptimizeInfo(place - 1, opt);
    if (instructionTop != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(place - 1, instructionTop);
    // Counting reads the record back from the list, so it must follow setOptimizeInfo. With none
    // of the top three bits set the record still stands, but no symbol is touched.
    if (flags & 0xE0) in_Count_Symbol_Access(cx, place);
}

int in_Cmplinfv3_ABS_AccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* formatText = "IOP: Illegal Abs Access Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_ABS_ACCESS);
    in_dumpBlock("in_Cmplinfv3_ABS_AccessDev", start, b);
    INPieceLookup lookup;
    for (uint32_t at = 0; at < b.m_size; at += 12) {
        oc_poll();
        const uint8_t* c = start + b.m_offset + at;
        // A block of 30 bytes has records at 0 and 12; at 24 only 6 bytes remain, so the block is
        // refused, though the first two records have already taken effect.
        if (b.m_size - at < 12) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t offset = in_IOP_Get4(&c);
        uint8_t access = *c;
        c += 2;
        in_IOP_Get2(&c);  // the access's word: no pass reads it
        // The top three bits of the access byte are the class: 0x80 gives 4, which is passed over
        // before its name is even looked up, and 0x20 gives 1.
        uint8_t widthClass = access >> 5;
        if (widthClass == 4) continue;
        const char* section = in_stringAt(cx.reader, nameIndex, formatText);
        if (!section) return -1;
        CMPosition piecePos = nullptr;
        const OBObjectSectionSub* piece = nullptr;
        SCT_SUB_OPT* sub = nullptr;
        // A piece no pass may touch ends the block, as an error does.
        if (in_pieceOf(cx, unit, name, section, "IOP: ABS-Access Addition Section Not Found:", "8011", lookup, piecePos,
                       piece, sub) <= 0)
            return -1;
        // A newly inserted entry has a null value until its record is made, which is how a new
        // offset is told from a known one.
        INOffsetEntry* e = in_Offset_Find_Insert(sub, offset);
        if (!e) return -1;
        auto* r = static_cast<OFFINF_KX*>(e->value);
        if (!r) {
            if (!(r = in_Make_Offtbl_KX(cx, unit, sub, piecePos, offset, INST_MOVI20))) return -1;
            e->value = r;
        } else if (widthClass == 1) {
            continue;
        }
        r->off_inst_kind |= INST_MOVI20;
        // Needed for new records as well, since in_Make_Offtbl_KX sets OFF_REL_NON on each record
        // it makes.
        r->off_relflg = static_cast<uint8_t>(r->off_relflg & ~OFF_REL_NON);
        r->off_skip = 4;
    }
    return 0;
}

// Every path returns 0, even after an internal error, so the caller cannot tell from the result
// that the rest of the block was left unread. Records handled before the error keep their effect.
int in_Cmplinfv3_RelAccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    const char* formatText = "IOP: Illegal Relocation Access Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_REL_ACCESS);
    in_dumpBlock("in_Cmplinfv3_RelAccessDev", start, b);
    for (uint32_t at = 0; at < b.m_size; at += 10) {
        oc_poll();
        const uint8_t* c = start + b.m_offset + at;
        if (b.m_size - at < 10) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return 0;
        }
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t offset = in_IOP_Get4(&c);
        uint8_t distance = c[0], flags = c[1];
        const char* section = in_stringAt(cx.reader, nameIndex, formatText);
        if (!section) return 0;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            in_internal(cx.reader, "8011", __LINE__, CMString("IOP: OBObjectSectionSub Not Found:") + section, name);
            return 0;
        }
        // The record's offset is that of the instruction within the unit's piece, while
        // relocations are kept by offset in the linker's section sub. With the piece at 0x100,
        // offset 0x20 and distance 2, the relocation is sought at 0x122 and the instruction top
        // below becomes 0x120.
        uint32_t place = in_Search_Reloc_Pos(cx, piece->m_piece, piece->m_offset + offset + distance);
        if (!place) {
            in_internal(cx.reader, "8071", __LINE__, "Not Found Target Relocation List!", name);
            return 0;
        }
        in_Make_Rel_Opt(cx, place, flags, piece->m_offset + offset);
    }
    return 0;
}
