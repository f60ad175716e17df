// The location lists: parsing, the links from the attributes, the size step,
// the relocation move and the output.
#include "DW/dw_loc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_loc", line, reason, routine);
}

// The address size and length width of the unit whose lists hold the offset;
// a list that no unit refers to keeps the sizes of the list before it.
bool sizesAt(uint32_t offset, const DWManager* info, uint8_t& addressSize, uint8_t& blockSize) {
    for (CMPosition p = dw_main().dwarf_unit.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWUnit* u = DWUnitList::at(p);
        if (u->piece != info) continue;
        bool owns = u->locLow <= offset && offset <= u->locHigh;
        if (!owns && addressSize) continue;
        if (u->addressSize != 2 && u->addressSize != 4) {
            internal("3570", __LINE__, "Address size error.", "(DWUnit::getAdrSize)");
            return false;
        }
        if (u->locBlockSize != 1 && u->locBlockSize != 2) {
            internal("3570", __LINE__, "Block size error.", "(DWUnit::getLocBlkSize)");
            return false;
        }
        addressSize = u->addressSize;
        blockSize = u->locBlockSize;
        if (owns) return true;
    }
    if (!addressSize) {
        internal("3570", __LINE__, "unit not found.", "(DWUnitList::getUnitForLoc)");
        return false;
    }
    return true;
}
// Whether the piece reads as whole lists with expression lengths of this
// width: every entry either two zero addresses or addresses, length and
// expression, the last one ending at the piece's end.
// A relocated entry counts as a range whatever its stored addresses.
bool layoutFits(const OBObject* o, uint32_t size, uint32_t addressSize, uint32_t width,
                const std::vector<uint32_t>& relocated) {
    uint32_t offset = 0;
    while (offset < size) {
        if (size - offset < 2 * addressSize) return false;
        uint32_t begin = dw_read(o, offset, addressSize), end = dw_read(o, offset + addressSize, addressSize);
        bool range = std::binary_search(relocated.begin(), relocated.end(), offset);
        offset += 2 * addressSize;
        if (!begin && !end && !range) continue;
        // The end of a list may carry relocations too: a length of 0 after
        // relocated addresses is one.
        if (range && size - offset >= width && dw_read(o, offset, width) == 0) continue;
        if (size - offset < width) return false;
        uint32_t n = dw_read(o, offset, width);
        if (n > size - offset - width) return false;
        offset += width + n;
    }
    return true;
}
}  // namespace

uint16_t DWLocationList::createLocation(CMPosition piecePos) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece || piece->isParsed()) return 1;
    if (!piece->createPositionList()) return 0;
    const OBObject* o = piece->object();
    uint32_t size = piece->size();
    if (!size) return 1;
    DWManager* info = piece->m_infoPiece ? piece->m_infoPiece->m_dwarf : nullptr;
    DWRelocationList& relocations = dw_main().m_relocations;
    DWRelPos first = relocations.findFirstRelocation(piecePos);
    // The relocations of the piece in order: the next one not yet bound.
    DWRelPos cursor = first;
    uint8_t addressSize = 0, blockSize = 0;
    if (!sizesAt(0, info, addressSize, blockSize)) return 0;
    // The compilers write the expression lengths of their lists in two bytes,
    // as the format has them, whatever the unit's version says; one byte is
    // taken only for a piece that does not read as whole lists with two.
    std::vector<uint32_t> relocated;
    try {
        for (DWRelPos r = first; r; r = relocations.nextRelocationOfPiece(r)) relocated.push_back(relocations.offsetOf(r));
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    std::sort(relocated.begin(), relocated.end());
    uint8_t width = layoutFits(o, size, addressSize, 2, relocated) ? 2 : blockSize;
    CMPosition firstNode = nullptr, last = nullptr;
    uint32_t offset = 0;
    bool listStart = false;
    while (offset < size) {
        cm_pollInterrupt();
        if (listStart && !sizesAt(offset, info, addressSize, blockSize)) return 0;
        if (width != blockSize) blockSize = width;
        listStart = false;
        DWLocation l;
        l.Manager_p = piece;
        l.Contents = offset;
        l.AddressSize = addressSize;
        l.BlockSize = blockSize;
        uint32_t pair = 2u * addressSize;
        if (size - offset < pair) {
            internal("3081", __LINE__, "Illegal format (.debug_loc)", "createLocation()");
            return 0;
        }
        l.BeginAddress = dw_read(o, offset, addressSize);
        l.EndAddress = dw_read(o, offset + addressSize, addressSize);
        bool relocated = cursor && relocations.offsetOf(cursor) == offset;
        offset += pair;
        l.EntrySize = pair;
        if (offset < size && (relocated || l.BeginAddress || l.EndAddress)) {
            uint32_t n = dw_read(o, offset, blockSize);
            if (relocated && n == 0) {
                // An end of list with relocated addresses: its relocations
                // are no range's.
                while (cursor && relocations.offsetOf(cursor) < offset) cursor = relocations.nextRelocationOfPiece(cursor);
                listStart = true;
            } else {
                if (relocated) {
                    DWRelPos end = relocations.nextRelocationOfPiece(cursor);
                    if (!end || relocations.offsetOf(end) != l.Contents + addressSize) {
                        internal("3090", __LINE__, "Cannot find relocation table", "bindRelaDebugLoc()");
                        return 0;
                    }
                    l.Relocation[0] = cursor;
                    l.Relocation[1] = end;
                    cursor = relocations.nextRelocationOfPiece(end);
                }
                if (n > size - offset - blockSize) {
                    internal("3081", __LINE__, "Illegal format (.debug_loc)", "createLocation()");
                    return 0;
                }
                l.OpcodeSize = n;
                l.OpcodeOffset = offset + blockSize;
                l.EntrySize = pair + blockSize + n;
                offset += blockSize + n;
            }
        } else if (offset < size) {
            listStart = true;
        }
        // A relocation left behind is a field that no entry holds.
        if (cursor && relocations.offsetOf(cursor) < offset) {
            internal("3090", __LINE__, "Cannot find relocation table", "createLocation()");
            return 0;
        }
        DWLocation* made = new (std::nothrow) DWLocation(l);
        CMPosition node = made ? addTail(made) : nullptr;
        if (!node) {
            delete made;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        if (!firstNode) firstNode = node;
        last = node;
    }
    at(last)->Continue = 0;
    if (!piece->addPosition(firstNode)) return 0;
    piece->m_entryList = firstNode;
    return 1;
}

CMPosition DWLocationList::searchLocation(uint32_t offset, CMPosition first) const {
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWLocation* l = at(p);
        if (l->Contents == offset) return p;
        if (!l->Continue) break;
    }
    return nullptr;
}

uint32_t DWLocationList::getNewAddend(CMPosition node) const {
    for (CMPosition p = node; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWLocation* l = at(p);
        if (!(l->Status & DWLOC_DELETED)) return l->FileOffset;
        if (l->isEndOfList() || !l->Continue) break;
    }
    internal("3072", __LINE__, "Illegal optimize", "DWLocationList::getNewAddend");
    return 0;
}

uint16_t DWLocationList::calculateSize() {
    uint32_t running = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        if (!(l->Status & DWLOC_DELETED)) {
            uint32_t size = 2u * l->AddressSize;
            if (l->OpcodeSize) size += l->BlockSize + l->OpcodeSize;
            l->FileOffset = running;
            l->EntrySize = size;
            running += size;
        } else {
            l->FileOffset = running;
        }
        if (!l->Continue) {
            l->Manager_p->m_piece->m_size = running;
            running = 0;
        }
    }
    return 1;
}

void DWLocationList::updateRelocationOffset() {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWLocation* l = at(p);
        if ((l->Status & DWLOC_DELETED) && l->Relocation[0]) {
            // The entry is no longer written: neither are its relocations.
            relocations.markDeleted(l->Relocation[0]);
            relocations.markDeleted(l->Relocation[1]);
        }
        if ((l->Status & DWLOC_DELETED) || !l->Relocation[0] || !l->Relocation[1]) continue;
        relocations.setOffset(l->Relocation[0], l->FileOffset);
        relocations.setOffset(l->Relocation[1], l->FileOffset + l->AddressSize);
    }
}

uint16_t DWLocationList::outLocation(std::vector<uint8_t>& out, CMPosition first) const {
    try {
        for (CMPosition p = first; p; p = p->m_next) {
            cm_pollInterrupt();
            const DWLocation* l = at(p);
            if (!(l->Status & DWLOC_DELETED)) {
                const OBObject* o = l->Manager_p->object();
                const uint8_t* bytes = o ? o->data() : nullptr;
                uint32_t pair = 2u * l->AddressSize;
                if (!bytes || l->Contents + pair > o->getSize() ||
                    (l->OpcodeSize && l->OpcodeOffset + l->OpcodeSize > o->getSize())) {
                    internal("3081", __LINE__, "Illegal format (.debug_loc)", "outLocation()");
                    return 0;
                }
                // The addresses as the debug relocations left them, the length
                // and the expression from where they stand (a changed one was
                // put after the piece's bytes).
                out.insert(out.end(), bytes + l->Contents, bytes + l->Contents + pair);
                if (l->OpcodeSize) {
                    for (uint32_t k = 0; k < l->BlockSize; ++k)
                        out.push_back(static_cast<uint8_t>(
                            l->OpcodeSize >> (8 * (o->getMode() == OBObject::ORDER_LITTLE ? k : l->BlockSize - 1 - k))));
                    out.insert(out.end(), bytes + l->OpcodeOffset, bytes + l->OpcodeOffset + l->OpcodeSize);
                }
            }
            if (!l->Continue) break;
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

void DWLocationList::deleteLocation(CMPosition node) {
    for (CMPosition p = node; p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        l->Status |= DWLOC_DELETED;
        bool end = l->isEndOfList() || !l->Continue;
        if (end) break;
    }
}

void DWLocationList::dump() const {
    printf("\n//////// .debug_loc Table\n\n");
    const DWRelocationList& relocations = dw_main().m_relocations;
    // An address that a relocation carries is shown as it will be relocated.
    auto address = [&](const DWLocation* l, int k) {
        return l->Relocation[k] ? relocations.getTargetAddress(l->Relocation[k]) : k ? l->EndAddress : l->BeginAddress;
    };
    if (cd_checkItem("DW_LOC1", 1)) {
        // Each row stays out while DW_LOC 0 is given too.
        const bool rows = !cd_checkItem("DW_LOC", 0);
        printf("  POSITION BeginAddr EndAddr  Size     Contents Manager_p C Stat OpSiz OpPtr\n");
        for (CMPosition p = getHeadPosition(); rows && p; p = p->m_next) {
            cm_pollInterrupt();
            const DWLocation* l = at(p);
            printf("%s ", dw_formatPosition(p));
            // dw_formatPosition keeps one text: each is printed before the next is made.
            printf("%#08x  %#08x %#08x %#08x ", address(l, 0), address(l, 1), l->EntrySize, l->Contents);
            printf("%s  ", dw_formatPosition(l->Manager_p));
            printf("%d %#04x %#04x  ", l->Continue, l->Status, l->OpcodeSize);
            printf("%s\n", l->OpcodeSize ? dw_formatPosition(reinterpret_cast<const void*>(uintptr_t{l->OpcodeOffset}))
                                         : dw_formatPosition(nullptr));
            printf("         AddrSize=%#04x, Relo_pos[0-1]=", l->AddressSize);
            printf("%s,", dw_formatPosition(reinterpret_cast<const void*>(uintptr_t{l->Relocation[0]})));
            printf("%s\n", dw_formatPosition(reinterpret_cast<const void*>(uintptr_t{l->Relocation[1]})));
            if (l->isEndOfList()) printf("         Terminate data\n");
            else printf("         %s\n", l->expressionText());
        }
        return;
    }
    printf("Offset    BeginAddr EndAddr  Status\n");
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWLocation* l = at(p);
        printf("%#08x  %#08x  %#08x %#04x\n", l->Contents, address(l, 0), address(l, 1), l->Status);
    }
}

void DWLocationList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}
