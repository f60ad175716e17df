// The $iop information image as the linker reads it: a 16-byte header (magic
// 0x7F 'O' 'P' 'T', version, language, block-header entry size, table offset
// and count), a table of block headers {0xFF, kind, offset, size} and the
// blocks they point to, all numbers big-endian.  The checks here are the ones
// every reader stands on: a valid header, a table and blocks that lie inside
// the image, one of the 58 block kinds, and a string block that the readers'
// string offsets must stay inside.  The linker core's readers of the blocks it
// needs before the optimizer runs (reserved areas, ROM/RAM pairs, ID codes,
// vectors, return points, the map-file name) walk the same checked table
// (in_listIopBlocks).
#include "OT/iop/in_cainf.h"

#include <cstdlib>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "CM/cm_mainframe.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_cainf";

// The 58 valid block kinds.
bool validKind(uint8_t kind) {
    static const uint8_t kKinds[] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x20, 0x21, 0x30, 0x31, 0x32,
                                     0x33, 0x34, 0x35, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                                     0x49, 0x4A, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x60, 0x61, 0x70, 0x71,
                                     0x72, 0x73, 0x74, 0x75, 0x76, 0x78, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                     0xB0, 0xB1, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xD0, 0xE0, 0xE1};
    static_assert(sizeof kKinds == 58, "58 block kinds");
    return std::memchr(kKinds, kind, sizeof kKinds) != nullptr;
}

void internal(const INReaderState& reader, const char* code, unsigned long line, const char* reason,
              const OBObjectFile* unit) {
    in_internal(reader, code, line, reason, unit ? in_unitName(unit) : "");
}

// Whether [offset, offset + size) lies inside an image of imageSize bytes.
bool inside(uint64_t offset, uint64_t size, uint64_t imageSize) { return offset <= imageSize && size <= imageSize - offset; }
}  // namespace

INBlockLocation in_blockLocation(const INReaderState& reader, uint8_t kind) { return reader.m_blocks[kind]; }

int in_getBlockHeaderInfo(const uint8_t* entry, const OBObjectFile* unit, uint8_t* kind, uint32_t* offset,
                          uint32_t* size) {
    if (!entry || !unit || !kind || !offset || !size) {
        in_internal("8003", __LINE__, "Parameter is NULL", unit ? in_unitName(unit) : "");
        return -1;
    }
    const uint8_t* cursor = entry + 2;
    *kind = entry[1];
    *offset = in_IOP_Get4(&cursor);
    *size = in_IOP_Get4(&cursor);
    if (validKind(*kind)) return 0;
    CMMessage::instance().putMessage(3004, in_unitName(unit));
    return -1;
}

int in_Check_IOP_Header(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                        const uint8_t* end) {
    (void)name;
    if (end - start < 16) {
        internal(st, "8008", __LINE__, "Illegal: minimum size of addition information header", unit);
        return -1;
    }
    const uint8_t* cursor = start + 6;
    st.m_version = start[4];
    st.m_language = start[5];
    st.m_entrySize = in_IOP_Get2(&cursor);
    st.m_tableOffset = in_IOP_Get4(&cursor);
    st.m_entryCount = in_IOP_Get4(&cursor);
    static const uint8_t kMagic[4] = {0x7F, 'O', 'P', 'T'};
    if (std::memcmp(start, kMagic, 4) != 0) {
        internal(st, "8008", __LINE__, "Illegal IOP Format(Bad Magic Number)", unit);
        return -1;
    }
    if (st.m_version < 3) {
        internal(st, "8008", __LINE__, "version number in the IOP header part is unjust.", unit);
        return -1;
    }
    if (st.m_language < 1 || st.m_language > 3) {
        internal(st, "8008", __LINE__, "Illegal Language of IOP information header part.", unit);
        return -1;
    }
    unit->m_language = st.m_language;
    return 0;
}

namespace {
// Walks the block-header table of the current image after the checks that keep
// every entry and every block inside the image; visit(kind, offset, size)
// returns false to stop.  0, or -1 after the message.
template <class Visit>
int walkBlockTable(const INReaderState& st, const OBObjectFile* unit, const uint8_t* start, const uint8_t* end,
                   Visit visit) {
    uint64_t imageSize = static_cast<uint64_t>(end - start);
    // A stride under the 10 bytes that are read would read entries into each other.
    uint64_t stride = st.m_entrySize;
    bool fits = st.m_tableOffset <= imageSize;
    if (fits && st.m_entryCount)
        fits = stride >= 10 && (imageSize - st.m_tableOffset) / stride >= st.m_entryCount;
    if (!fits) {
        internal(st, "8009", __LINE__, "Illegal: termination position of the IOP information.", unit);
        return -1;
    }
    for (uint32_t i = 0; i < st.m_entryCount; ++i) {
        oc_poll();
        const uint8_t* entry = start + st.m_tableOffset + static_cast<uint64_t>(i) * stride;
        if (entry[0] != 0xFF) {
            internal(st, "8008", __LINE__, "IOP information block header value (0xFF) is unjust.", unit);
            return -1;
        }
        uint8_t kind;
        uint32_t offset, size;
        if (in_getBlockHeaderInfo(entry, unit, &kind, &offset, &size) != 0) return -1;
        if (size == 0 || !inside(offset, size, imageSize)) {
            internal(st, "8009", __LINE__,
                     "IOP information block head position and the termination position contradict.", unit);
            return -1;
        }
        if (!visit(kind, offset, size)) break;
    }
    return 0;
}
}  // namespace

int in_Make_Block_Table(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                        const uint8_t* end) {
    (void)name;
    return walkBlockTable(st, unit, start, end, [&](uint8_t kind, uint32_t offset, uint32_t size) {
        if (kind != 0x11 && kind != IOP_RESERVE_AREA && kind != IOP_INIT_DATA) st.m_blocks[kind] = {offset, size};
        return true;
    });
}

int in_Cmplinfv3_StringDev(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end) {
    (void)unit;
    (void)name;
    (void)end;
    INBlockLocation b = st.m_blocks[IOP_STRING];
    in_dumpBlock("in_Cmplinfv3_StringDev", start, b);
    st.m_strings = start + b.m_offset;
    st.m_stringSize = b.m_size;
    if (b.m_size >= 2) return 0;
    // Without strings a unit is one the passes know nothing of, unless it
    // has a module block: that names its module by a string, and the unit
    // is damaged.
    if (st.m_blocks[IOP_MODULE].m_size)
        internal(st, "8009", __LINE__, "Illegal $IOP String Index Overflow(Module Name Index)", unit);
    return -1;
}

char* in_Name_Allocate(const INReaderState& reader, const uint8_t* base, uint32_t index, uint32_t size) {
    if (index >= size) {
        in_internal(reader, "8009", __LINE__, "Illegal $IOP String Index Overflow(Module Name Index)",
                    in_unitName(reader.m_unit));
        return nullptr;
    }
    if (!base || base[index] == 0) return nullptr;
    const void* nul = std::memchr(base + index, 0, size - index);
    if (!nul) {
        in_internal(reader, "8009", __LINE__, "Illegal $IOP String Index Overflow(Module Name Index)",
                    in_unitName(reader.m_unit));
        return nullptr;
    }
    size_t length = static_cast<const uint8_t*>(nul) - (base + index);
    char* copy = static_cast<char*>(oc_maketbl(static_cast<uint32_t>(length + 1), 1));
    if (copy) std::memcpy(copy, base + index, length);
    return copy;
}

const char* in_stringAt(const INReaderState& st, uint32_t index, const char* reason) {
    const void* nul = index < st.m_stringSize ? std::memchr(st.m_strings + index, 0, st.m_stringSize - index) : nullptr;
    if (!nul) {
        internal(st, "8009", __LINE__, reason, st.m_unit);
        return nullptr;
    }
    return reinterpret_cast<const char*>(st.m_strings + index);
}

bool in_listIopBlocks(const uint8_t* start, uint64_t size, std::vector<INBlockEntry>& blocks) {
    blocks.clear();
    static const uint8_t kMagic[4] = {0x7F, 'O', 'P', 'T'};
    if (size < 16 || std::memcmp(start, kMagic, 4) != 0) return false;
    const uint8_t* cursor = start + 6;
    uint64_t stride = in_IOP_Get2(&cursor);
    uint64_t table = in_IOP_Get4(&cursor);
    uint64_t count = in_IOP_Get4(&cursor);
    if (table > size || (count && (stride < 10 || (size - table) / stride < count))) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = start + table + i * stride;
        cursor = entry + 2;
        uint32_t offset = in_IOP_Get4(&cursor), length = in_IOP_Get4(&cursor);
        if (length == 0 || !inside(offset, length, size)) return false;
        blocks.push_back({entry[1], offset, length});
    }
    return true;
}

int in_Cmplinf_Map_Exist_Control(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return -1;
    for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBObjectFile* unit = OBObjectFileList::at(p);
        if (unit->m_information.empty()) continue;
        const uint8_t* start = unit->m_information.data();
        const uint8_t* end = start + unit->m_information.size();
        in_Clear_Block_Table(cx.reader);
        if (in_Check_IOP_Header(cx.reader, unit, in_unitName(unit), start, end) != 0) return -1;
        bool found = false;
        if (walkBlockTable(cx.reader, unit, start, end, [&](uint8_t kind, uint32_t, uint32_t) {
                found = kind == IOP_MAP_INFORMATION;
                return !found;
            }) != 0)
            return -1;
        if (found) return 0;
    }
    return -1;
}
