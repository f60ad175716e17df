// The debug piece in its DWARF role: position list, offset index, revision list
// and replacement blocks; and the value readers the tables share.
#include <cstdio>
#include <cstring>
#include <new>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "cmn/leb128.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_manager", line, reason, routine);
}
}  // namespace

// ---- readers ----

uint32_t dw_read(const OBObject* object, uint32_t offset, uint32_t width) {
    uint32_t value = 0;
    if (object) object->get(offset, width, value);
    return value;
}

// Decodes seven bits per byte, lowest group first, and moves offset behind the number. The bytes
// E5 8E 26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. A null or empty object takes the
// cut-off path: value 0 and offset 1.
uint32_t dw_readULEB128(const OBObject* object, uint32_t& offset) {
    uint32_t value = 0, shift = 0;
    uint32_t size = object ? object->getSize() : 0;
    const uint8_t* bytes = size ? object->data() : nullptr;
    while (offset < size) {
        uint8_t b = bytes[offset++];
        // Groups at shift 35 and above do not fit in 32 bits and are dropped, but their bytes are
        // still consumed, so offset ends behind an overlong number too.
        if (shift < 32) value |= static_cast<uint32_t>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) return value;
    }
    // A number cut off by the end of the code: the offset stands past the end.
    offset = size + 1;
    // A number ending on the last byte leaves offset at size, so size + 1 is the mark of a cut-off
    // one.
    return value;
}

int32_t dw_readSLEB128(const OBObject* object, uint32_t& offset) {
    uint32_t value = 0, shift = 0;
    uint32_t size = object ? object->getSize() : 0;
    const uint8_t* bytes = size ? object->data() : nullptr;
    while (offset < size) {
        uint8_t b = bytes[offset++];
        if (shift < 32) value |= static_cast<uint32_t>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) {
            // Bit 0x40 of the last byte is the sign and is spread over the bits above: the single
            // byte 7F gives 0x7F | (~0u << 7) = -1. After five bytes shift is 35, the word is
            // full, and a shift by that much would be undefined.
            if (shift < 32 && (b & 0x40)) value |= ~0u << shift;
            return static_cast<int32_t>(value);
        }
    }
    offset = size + 1;
    return static_cast<int32_t>(value);
}

// The result points into the object's own data and is not copied here. An offset at or beyond the
// end gives an empty string of length 0, the same as a stored empty string.
const char* dw_readString(const OBObject* object, uint32_t offset, uint32_t& length) {
    length = 0;
    uint32_t size = object ? object->getSize() : 0;
    if (offset >= size) return "";
    const char* s = reinterpret_cast<const char*>(object->data()) + offset;
    const void* end = memchr(s, 0, size - offset);
    if (!end) {
        // Without a terminating zero the text comes back empty but length holds the bytes left, so
        // the pair differs from a real empty string.
        length = size - offset;
        return "";
    }
    length = static_cast<uint32_t>(static_cast<const char*>(end) - s);
    return s;
}

// Encodes into a scratch buffer just to learn the length. Five bytes are enough for 32 bits at
// seven per byte; 300 takes two.
uint32_t sizeOfULEB128(uint32_t value) {
    uint8_t scratch[5];
    return static_cast<uint32_t>(EncodeULEB128(scratch, value));
}

uint32_t sizeOfSLEB128(int32_t value) {
    uint8_t scratch[5];
    return static_cast<uint32_t>(EncodeSLEB128(scratch, value));
}

uint32_t encodeULEB128(uint32_t value, uint8_t* buffer) { return static_cast<uint32_t>(EncodeULEB128(buffer, value)); }

// ---- replacement blocks ----

DWBlockRecord::DWBlockRecord(uint32_t key, uint32_t oldSize, uint32_t newSize, const uint8_t* bytes)
    : m_key(key), m_oldSize(oldSize) {
    // At least one byte is allocated, so a null m_bytes means a failed allocation and not an empty
    // new value.
    m_bytes = new (std::nothrow) uint8_t[newSize ? newSize : 1];
    if (!m_bytes) {
        m_oldSize = 0;
        CMMessage::instance().putMessage(3320);
        return;
    }
    m_newSize = newSize;
    if (newSize) memcpy(m_bytes, bytes, newSize);
}

// Replaces the new value only; m_oldSize stays as it was given when the record was made. The
// buffer is reused when the size is unchanged. Otherwise it is freed before the copy, so bytes
// must not point into it.
void DWBlockRecord::setBytes(uint32_t newSize, const uint8_t* bytes) {
    if (!m_bytes || m_newSize != newSize) {
        delete[] m_bytes;
        m_bytes = new (std::nothrow) uint8_t[newSize ? newSize : 1];
        if (!m_bytes) {
            m_newSize = 0;
            CMMessage::instance().putMessage(3320);
            return;
        }
    }
    m_newSize = newSize;
    if (newSize) memcpy(m_bytes, bytes, newSize);
}

DWBlockGroup::~DWBlockGroup() {
    while (m_first) {
        DWBlockRecord* next = m_first->m_next;
        delete m_first;
        m_first = next;
    }
}

// Keeps the list sorted by rising key with one record per key. For a key already present only the
// bytes are replaced and oldSize is ignored. findBlock and addRevisions depend on the order.
DWBlockRecord* DWBlockGroup::setBlock(uint32_t key, uint32_t oldSize, uint32_t newSize, const uint8_t* bytes) {
    DWBlockRecord** link = &m_first;
    while (*link && (*link)->m_key < key) link = &(*link)->m_next;
    if (*link && (*link)->m_key == key) {
        (*link)->setBytes(newSize, bytes);
        return *link;
    }
    DWBlockRecord* r = new (std::nothrow) DWBlockRecord(key, oldSize, newSize, bytes);
    if (!r) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    r->m_next = *link;
    *link = r;
    return r;
}

void DWBlockGroup::removeBlock(uint32_t key) {
    DWBlockRecord** link = &m_first;
    while (*link && (*link)->m_key < key) link = &(*link)->m_next;
    if (!*link || (*link)->m_key != key) return;
    DWBlockRecord* r = *link;
    *link = r->m_next;
    delete r;
}

uint16_t DWBlockGroup::findBlock(uint32_t key, uint32_t& newSize, const uint8_t*& bytes) const {
    for (const DWBlockRecord* r = m_first; r && r->m_key <= key; r = r->m_next)
        if (r->m_key == key) {
            newSize = r->m_newSize;
            bytes = r->m_bytes;
            return 1;
        }
    return 0;
}

// Each block adds one leaf at the first byte behind its old value, carrying the sum of the changes
// so far. With base 100, key 3, sizes 4 to 2 and running 0, the leaf is 107 with shift 2, so old
// offset 107 becomes 105. A growth by one gives 0xFFFFFFFF, which subtracts as -1.
int32_t DWBlockGroup::addRevisions(DWManager& piece, uint32_t base, int32_t& running) const {
    int32_t total = 0;
    for (const DWBlockRecord* r = m_first; r; r = r->m_next) {
        // The shift is what the bytes behind move down: a longer value moves
        // them up.
        int32_t difference = static_cast<int32_t>(r->m_newSize) - static_cast<int32_t>(r->m_oldSize);
        running -= difference;
        total += difference;
        piece.addRevise(base + r->m_key + r->m_oldSize, static_cast<uint32_t>(running), nullptr);
    }
    return total;
}

// ---- the piece ----

DWManager* dw_managerOf(OBSectionSub* piece) {
    // The manager is made on first use and kept in the piece, so later calls return the same one.
    // Null comes back for a null piece or, after a message, when memory runs out.
    if (!piece) return nullptr;
    if (!piece->m_dwarf) {
        piece->m_dwarf = new (std::nothrow) DWManager(piece);
        if (!piece->m_dwarf) CMMessage::instance().putMessage(3320);
    }
    return piece->m_dwarf;
}

DWManager* dw_managerAt(CMPosition piece) {
    DWManager* m = dw_managerOf(OBSectionSubList::at(piece));
    // dw_managerOf does not know the position, but reviseValue needs m_piecePos to find the symbol
    // of a representative's piece.
    if (m && !m->m_piecePos) m->m_piecePos = piece;
    return m;
}

void dw_freeManager(DWManager* manager) { delete manager; }

DWManager::~DWManager() {
    m_entryList = nullptr;
    m_pad = 0;
    m_revise.freePages();
    delete m_positionList;
    while (m_blocks) {
        DWBlockGroup* next = m_blocks->m_next;
        delete m_blocks;
        m_blocks = next;
    }
    m_infoPiece = nullptr;
}

OBObject* DWManager::object() const { return m_piece ? m_piece->m_object : nullptr; }

uint32_t DWManager::size() const { return m_piece ? m_piece->m_size : 0; }

uint16_t DWManager::createPositionList() {
    if (m_positionList) return 1;
    m_positionList = new (std::nothrow) CMPoolList(10);
    if (!m_positionList) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

CMPosition DWManager::addPosition(void* data) {
    if (!data || !createPositionList()) return nullptr;
    CMPosition p = m_positionList->addTail(data);
    if (!p) CMMessage::instance().putMessage(3320);
    return p;
}

CMPosition DWManager::findUnit(uint32_t offset) const {
    if (!m_positionList) return nullptr;
    for (CMPosition p = m_positionList->getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        CMPosition entry = static_cast<CMPosition>(p->m_data);
        const DWInformation* e = DWInformationList::at(entry);
        // Contents is compared with offset + 11: offset 0x20 finds the entry whose Contents is
        // 0x2B.
        if (e && e->Contents == offset + 11) return entry;
    }
    return nullptr;
}

uint32_t DWManager::getProgramSize(uint32_t offset) const {
    const DWLine* program = DWLineList::programAt(this, offset);
    return program ? program->NewSize : 0;
}

// searchBlockEntry halves this index, so the nodes from first on must come in rising FileOffset
// order. The memory is taken by reserve before the first element goes in, so a failed allocation
// leaves the index empty.
uint16_t DWManager::buildOffsetIndex(CMPosition first, uint32_t count) {
    try {
        m_index.clear();
        m_index.reserve(count);
        CMPosition p = first;
        for (uint32_t i = 0; i < count && p; ++i, p = p->m_next)
            m_index.push_back(IndexPair{DWInformationList::at(p)->FileOffset, p});
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

CMPosition DWManager::searchBlockEntry(uint32_t offset, bool report) const {
    // Signed 64-bit bounds let high drop to -1, for an empty index or an offset below the first
    // entry. Only an exact start offset is found; one inside an entry gives null.
    int64_t low = 0, high = static_cast<int64_t>(m_index.size()) - 1;
    while (low <= high) {
        cm_pollInterrupt();
        int64_t middle = (low + high) / 2;
        uint32_t at = m_index[static_cast<size_t>(middle)].m_offset;
        if (at == offset) return m_index[static_cast<size_t>(middle)].m_node;
        if (at > offset) high = middle - 1;
        else low = middle + 1;
    }
    if (report) internal("3312", __LINE__, "Cannot find .debug_info entry", "searchBlockEntry()");
    return nullptr;
}

// The leaf holds for offsets from range up to the next leaf. merge travels as an integer in the
// second data word, and reviseValue turns it back into a position.
uint16_t DWManager::addRevise(uint32_t range, uint32_t value, CMPosition merge) {
    if (!m_revise.insert(range, value, reinterpret_cast<uintptr_t>(merge))) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

// The bytes that fall away in front of offset. With leaves 100 (shift 8) and 140 (shift 20),
// offset 139 gives 8 and 140 gives 20; below the first leaf it is 0.
uint32_t DWManager::getShift(uint32_t offset) const {
    const CMPagedTable::Leaf* l = m_revise.findFloor(offset);
    return l ? static_cast<uint32_t>(l->m_data[0]) : 0;
}

// Null entries are not stored: the ones that follow an entry are counted from
// the depths of the entry and of the next one.
static uint32_t nullEntriesAfter(CMPosition p, bool& end) {
    end = false;
    const DWInformation* e = DWInformationList::at(p);
    // own is the null that closes the entry's own list of children.
    uint32_t own = (e->Status & DWS_CHILDREN) ? 1 : 0;
    // The last entry of its unit: the nulls that close the levels above the
    // previous surviving entry stay with that entry.
    if (!(e->Continue & DWC_UNIT)) return (e->Child ? e->Child - 1 : 0) + own;
    const DWInformation* next = DWInformationList::at(p->m_next);
    if (!next) {
        end = true;
        return 0;
    }
    // Going from depth 3 back to depth 1 closes two levels, so two nulls, plus own for a list that
    // has no entries left. If the next entry is deeper the result is 0, because the closing null
    // is counted with an entry further down.
    if (next->Child < e->Child) return e->Child - next->Child + own;
    if (next->Child == e->Child && own) return 1;
    return 0;
}

uint16_t DWManager::buildReviseList() {
    if (m_reviseBuilt) return 1;
    // Set ahead of the work, so the walk runs once. Removals, replacement blocks and dropped
    // locations must be in place before the first call to get into the list.
    m_reviseBuilt = true;
    uint32_t shift = 0;
    for (CMPosition p = m_entryList; p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = DWInformationList::at(p);
        bool end = false;
        uint32_t nulls = nullEntriesAfter(p, end);
        if (const DWBlockGroup* g = findGroup(e)) {
            int32_t running = static_cast<int32_t>(shift);
            g->addRevisions(*this, e->SecondContents, running);
            shift = static_cast<uint32_t>(running);
        }
        if (e->Status & DWS_REMOVED) {
            // The entry goes together with the nulls it leaves behind. An entry at 0x40 with Size
            // 12 and one null gives the leaf 0x40 with shift 13, if nothing was dropped before,
            // and the byte at 0x4D moves to 0x40.
            shift += e->Size + nulls;
            if (!addRevise(e->FileOffset, shift, e->MergeEntry)) return 0;
        }
        if ((e->Status & DWS_NOLOCATION) && e->ATlocation != 0xFFFFFFFFu) {
            // The leaf starts behind the length field of the location, so that field keeps the
            // shift of the bytes before it.
            uint32_t width = e->getSizeOfBlockSize();
            shift += e->getBlockSize();
            if (!addRevise(e->ATlocation + width, shift, nullptr)) return 0;
        }
        if (end || !(e->Continue & DWC_PIECE)) break;
    }
    return 1;
}

// There are three outcomes. A value before the first leaf is unchanged; the exact start of a
// merged entry becomes the revised offset of its representative, with that piece's symbol and
// changed set; other values move down by the shift.
uint32_t DWManager::reviseValue(uint32_t value, CMPosition& symbol, bool& changed) const {
    symbol = nullptr;
    changed = false;
    const CMPagedTable::Leaf* l = m_revise.findFloor(value);
    if (!l) return value;
    CMPosition merge = reinterpret_cast<CMPosition>(l->m_data[1]);
    // The leaf also covers the bytes behind the merged entry, up to the next leaf. Those must only
    // be shifted, hence the test for the exact key.
    if (merge && l->m_key == value) {
        const DWInformation* rep = DWInformationList::at(merge);
        // A representative that went itself stands for the one it went into.
        for (int hops = 0; rep->Status & DWS_REMOVED && rep->MergeEntry && hops < 64; ++hops)
            rep = DWInformationList::at(rep->MergeEntry);
        DWManager* repPiece = rep->manager();
        // The representative may lie in another piece, whose own list gives the shift. That list
        // must be built by then: an empty one yields 0 and so the unrevised offset.
        uint32_t result = rep->FileOffset - (repPiece ? repPiece->getShift(rep->FileOffset) : 0);
        symbol = CMMainFrame::instance()->m_model->m_symbols.findSectionSubName(repPiece ? repPiece->m_piecePos
                                                                                           : nullptr);
        if (!symbol) {
            internal("7630", __LINE__, "NULL pointer", "reviseValue(ULONG,POSITION&,BOOL&)");
            return value;
        }
        changed = true;
        return result;
    }
    return value - static_cast<uint32_t>(l->m_data[0]);
}

const DWBlockGroup* DWManager::findGroup(const DWInformation* entry) const {
    for (const DWBlockGroup* g = m_blocks; g; g = g->m_next)
        if (g->m_groupKey == entry) return g;
    return nullptr;
}

DWBlockRecord* DWManager::setReplacementBlock(const DWInformation* entry, uint32_t key, uint32_t oldSize,
                                              uint32_t newSize, const uint8_t* bytes) {
    DWBlockGroup* g = const_cast<DWBlockGroup*>(findGroup(entry));
    if (!g) {
        g = new (std::nothrow) DWBlockGroup;
        if (!g) {
            CMMessage::instance().putMessage(3320);
            return nullptr;
        }
        g->m_groupKey = entry;
        DWBlockGroup** link = &m_blocks;
        while (*link) link = &(*link)->m_next;
        *link = g;
    }
    return g->setBlock(key, oldSize, newSize, bytes);
}

void DWManager::removeReplacementBlock(const DWInformation* entry, uint32_t key) {
    if (DWBlockGroup* g = const_cast<DWBlockGroup*>(findGroup(entry))) g->removeBlock(key);
}

uint16_t DWManager::findReplacementBlock(const DWInformation* entry, uint32_t key, uint32_t& newSize,
                                         const uint8_t*& bytes) const {
    const DWBlockGroup* g = findGroup(entry);
    return g ? g->findBlock(key, newSize, bytes) : 0;
}

void DWManager::dumpReviseList() const {
    printf("###### REVISE_LIST ######\n");
    printf("DWManager : %s\n", dw_formatPosition(this));
    printf("  No.    Range        Value        MergeInfoPos\n");
    int n = 1;
    for (const CMPagedTable::Leaf* l = m_revise.first(); l; l = m_revise.next(l)) {
        cm_pollInterrupt();
        printf("  %04d   %#010x   %#010x   %s\n", n++, l->m_key, static_cast<uint32_t>(l->m_data[0]),
               dw_formatPosition(reinterpret_cast<const void*>(l->m_data[1])));
    }
}
