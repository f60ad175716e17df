// The lifetime of a unit's information.  Its per-instruction blocks (the
// literals, the literal loads, the branch groups and the base blocks) are
// read once, by the set-up's reader, which makes the records the passes work
// on; nothing after it reads them, and in a large function they are nearly
// all of the information, which the unit holds to the end of the link.  Once
// read, they leave the block table, and the whole pages between the blocks
// that stay go back to the host.  The buffer itself stays where it is: the
// records keep pointers into its string block.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "CM/cm_endian.h"
#include "OB/ob_iop.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf.h"
#include "OT/setup/oc_serch.h"
#include "platform/memory.h"

namespace {

// The kinds that only the reader's walks over a unit's blocks read.
bool readOnceByTheReader(uint8_t kind) {
    switch (kind) {
    case IOP_LITERAL:
    case IOP_JSR_GROUP:
    case IOP_LITERAL_MOV:
    case IOP_JSR_GROUP2:
    case IOP_LITERAL2:
    case IOP_BRANCH_SRC_DEST:
    case IOP_KX_BLOCK:
    case IOP_KX_BLOCK2:
        return true;
    default:
        return false;
    }
}

using Range = std::pair<uint64_t, uint64_t>;  // [first, end)

}  // namespace

uint32_t in_Release_Reader_Blocks(OBObjectFile& unit) {
    std::vector<uint8_t>& image = unit.m_information;
    std::vector<INBlockEntry> blocks;
    if (image.empty() || !in_listIopBlocks(image.data(), image.size(), blocks)) return 0;
    uint8_t* start = image.data();
    const uint32_t stride = uint32_t(start[6]) << 8 | start[7];
    const uint32_t table = cm_get4(start + 8, CM_BIG_ENDIAN), count = cm_get4(start + 12, CM_BIG_ENDIAN);
    // What stays: the header, the table and every other block, wherever
    // they lie (a table may name overlapping blocks).
    std::vector<Range> live{{0, 16}, {table, table + uint64_t(count) * stride}}, dead;
    for (const INBlockEntry& b : blocks)
        (readOnceByTheReader(b.m_kind) ? dead : live).push_back({b.m_offset, uint64_t(b.m_offset) + b.m_size});
    if (dead.empty()) return 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = start + table + uint64_t(i) * stride;
        if (readOnceByTheReader(entry[1])) continue;
        if (kept != i) std::memmove(start + table + uint64_t(kept) * stride, entry, stride);
        ++kept;
    }
    std::memset(start + table + uint64_t(kept) * stride, 0, uint64_t(count - kept) * stride);
    cm_set4(start + 12, kept, CM_BIG_ENDIAN);
    std::sort(live.begin(), live.end());
    for (const Range& d : dead) {
        uint64_t from = d.first;
        for (const Range& l : live) {
            if (l.second <= from || l.first >= d.second) continue;
            if (l.first > from) Plat_ReleasePages(start + from, l.first - from);
            from = std::max(from, l.second);
        }
        if (from < d.second) Plat_ReleasePages(start + from, d.second - from);
    }
    return count - kept;
}

void in_Release_Reader_Blocks_All(OBLinkModel& model) {
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (OBObjectFile* unit = OBObjectFileList::at(p)) in_Release_Reader_Blocks(*unit);
    }
}
