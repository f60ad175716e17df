// The range lists: parsing, the size step, the output and the new offsets of
// the lists.
#include "DW/dw_ranges.h"

#include <cstdio>
#include <new>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Turns .debug_ranges pieces into records and works out what remains after code is removed.
// createRanges appends one record per address pair. calculateSize then marks dropped pairs and
// assigns new offsets, so it has to run before reviseRelocation, writeRanges or
// getAfterEditOffset, which rely on those results. One list can hold the records of several
// pieces: each run starts at its piece's m_entryList and ends at the record whose Continue is 0.
// Dropped pairs stay in the list with bit 1 of Status set, so old offsets can still be looked up.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_ranges", line, reason, routine);
}

// The unit whose range lists hold the offset; without one the first unit of
// the module.
const DWUnit* unitAt(uint32_t offset, const DWManager* info) {
    const DWUnit* first = nullptr;
    for (CMPosition p = dw_main().dwarf_unit.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWUnit* u = DWUnitList::at(p);
        if (u->piece != info) continue;
        // Both bounds are inclusive: a unit with low 0 and high 24 still matches offset 24. The
        // result is null only when no unit belongs to the info piece.
        if (u->rangesLow <= offset && offset <= u->rangesHigh) return u;
        if (!first) first = u;
    }
    return first;
}
}  // namespace

// Walks the piece pair by pair and relies on relocations instead of the bytes to tell ranges from
// ends of lists. A position without a piece, a piece already parsed and an empty piece all count
// as success and add nothing.
uint16_t DWRangesList::createRanges(CMPosition piecePos) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece || piece->isParsed()) return 1;
    if (!piece->createPositionList()) return 0;
    uint32_t size = piece->size();
    if (!size) return 1;
    DWManager* info = piece->m_infoPiece ? piece->m_infoPiece->m_dwarf : nullptr;
    DWRelocationList& relocations = dw_main().m_relocations;
    DWRelPos cursor = relocations.findFirstRelocation(piecePos);
    uint32_t addressSize = 0;
    bool newList = true;
    const DWUnit* previous = nullptr;
    CMPosition first = nullptr, last = nullptr;
    uint32_t offset = 0;
    while (offset < size) {
        cm_pollInterrupt();
        DWRanges r;
        r.piece = piece;
        r.inputOffset = offset;
        // Only a relocation at the pair's first field makes it a range. A pair without one closes
        // the current list, so the next pair looks up its unit again.
        bool range = cursor && relocations.offsetOf(cursor) == offset;
        // The address size of a list comes from the unit that refers to it; a
        // piece may also begin with an end of list.
        if (newList || !addressSize) {
            const DWUnit* u = unitAt(offset, info);
            if (!u) {
                internal("3570", __LINE__, "unit not found.", "(DWUnitList::getUnitForRanges)");
                return 0;
            }
            if (u != previous || !addressSize) {
                // The step through the piece is twice this size, so a 0 would keep the loop at the
                // same offset forever.
                if (u->addressSize != 2 && u->addressSize != 4) {
                    internal("3570", __LINE__, "Address size error.", "(DWUnit::getAdrSize)");
                    return 0;
                }
                addressSize = u->addressSize;
            }
            previous = u;
        }
        r.addressSize = static_cast<uint8_t>(addressSize);
        uint32_t next = offset + 2 * addressSize;
        if (next > size) {
            internal("3110", __LINE__, "Illegal format (.debug_ranges)", "(DWRangesList::createRanges)");
            return 0;
        }
        if (range) {
            // Begin and end must both be relocated, one address apart. With 4-byte addresses, a
            // pair at offset 8 needs relocations at 8 and 12, and the next pair starts at 16.
            DWRelPos end = relocations.nextRelocationOfPiece(cursor);
            if (!end || relocations.offsetOf(end) != offset + addressSize) {
                internal("3090", __LINE__, "Cannot find relocation table", "bindRelaDebugLoc()");
                return 0;
            }
            r.begin = cursor;
            r.end = end;
            cursor = relocations.nextRelocationOfPiece(end);
            newList = false;
        } else {
            newList = true;
        }
        // A relocation still lying before the next pair belongs to neither field of this one, for
        // example at 10 in a pair from 8 to 16. The cursor would never match a later pair, so
        // parsing stops here.
        if (cursor && relocations.offsetOf(cursor) < next) {
            internal("3090", __LINE__, "Cannot find relocation table", "(DWRangesList::createRanges)");
            return 0;
        }
        offset = next;
        DWRanges* made = new (std::nothrow) DWRanges(r);
        CMPosition node = made ? addTail(made) : nullptr;
        if (!node) {
            delete made;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        if (!first) first = node;
        last = node;
    }
    // Closes the run of this piece. Without it, walks from this piece's first record would
    // continue into the records of the next piece. The size is not 0 here, so at least one record
    // exists.
    at(last)->Continue = 0;
    if (!piece->addPosition(first)) return 0;
    piece->m_entryList = first;
    return 1;
}

// Adds up the surviving pairs of each run and stores the total as the piece's size. With 4-byte
// addresses and the second of three pairs dropped, the new offsets are 0, 8 and 8 and the size is
// 16. A dropped pair thus gets the offset of whatever follows it.
uint16_t DWRangesList::calculateSize() {
    DWRelocationList& relocations = dw_main().m_relocations;
    uint32_t running = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWRanges* r = at(p);
        r->newOffset = running;
        if (!(r->Status & 1)) {
            const OBSymbol* s = r->begin ? OBSymbolList::at(relocations.symbolOf(r->begin)) : nullptr;
            // A symbol with a link is judged by the symbol it links to. Only the begin symbol is
            // examined, and an end of list has none, so it is kept unless already marked.
            const OBSymbol* d = s && s->m_link.get() ? OBSymbolList::at(s->m_link.get()) : s;
            // The code of a range whose symbol the optimizer deleted is gone.
            if (d && (d->m_status & 0x08)) r->Status |= 1;
            else running += 2u * r->addressSize;
        }
        if (!r->Continue) {
            r->piece->m_piece->m_size = running;
            running = 0;
        }
    }
    return 1;
}

// Moves both relocations of a kept pair to its new place: a new offset of 8 with 4-byte addresses
// gives 8 and 12. Ends of lists have no relocations and are skipped.
void DWRangesList::reviseRelocation() {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWRanges* r = at(p);
        if (!r->begin || !r->end) continue;
        if (r->Status & 1) {
            relocations.markDeleted(r->begin);
            relocations.markDeleted(r->end);
        } else {
            relocations.setOffset(r->begin, r->newOffset);
            relocations.setOffset(r->end, r->newOffset + r->addressSize);
        }
    }
}

// Appends the kept pairs of one run to out without clearing it. The bytes are read at the input
// offset, since the object's data still has the old layout; closing up the gaps comes from leaving
// dropped pairs out.
uint16_t DWRangesList::writeRanges(std::vector<uint8_t>& out, CMPosition first) const {
    try {
        for (CMPosition p = first; p; p = p->m_next) {
            cm_pollInterrupt();
            const DWRanges* r = at(p);
            if (!(r->Status & 1)) {
                const OBObject* o = r->piece->object();
                const uint8_t* bytes = o ? o->data() : nullptr;
                uint32_t pair = 2u * r->addressSize;
                if (!bytes || r->inputOffset + pair > o->getSize()) {
                    internal("3110", __LINE__, "Illegal format (.debug_ranges)", "(DWRangesList::writeRanges)");
                    return 0;
                }
                out.insert(out.end(), bytes + r->inputOffset, bytes + r->inputOffset + pair);
            }
            if (!r->Continue) break;
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

// Matches only the exact start of a pair within the run of first. Since 0 is also a valid new
// offset, callers must use ok to tell success from failure.
uint32_t DWRangesList::getAfterEditOffset(CMPosition first, uint32_t offset, bool& ok) const {
    ok = false;
    if (!first) {
        internal("3110", __LINE__, "p_posRanges is NULL.", "(DWRangesList::getAfterEditOffset)");
        return 0;
    }
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWRanges* r = at(p);
        if (r->inputOffset == offset) {
            ok = true;
            return r->newOffset;
        }
        if (!r->Continue) break;
    }
    internal("3110", __LINE__, "Offset is not found.", "(DWRangesList::getAfterEditOffset)");
    return 0;
}

void DWRangesList::dump() const {
    printf("\n//////// .debug_ranges Table\n\n");
    printf("Offset    NewOffset Status AddrSize\n");
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWRanges* r = at(p);
        printf("%#08x  %#08x  %#04x %d\n", r->inputOffset, r->newOffset, r->Status, r->addressSize);
    }
}

// The records were allocated one by one in createRanges and belong to this list, so they are
// deleted before the base class drops the nodes that point to them.
void DWRangesList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}
