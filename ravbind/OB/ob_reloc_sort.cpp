// The relocation list in address order within each start group.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"

// Sorts the list by address without letting a relocation leave the positions its start group
// already occupies. One pass files each relocation under the group of its piece's section, with
// its address and list position. Each group is then sorted alone and written into a permutation
// that starts as the identity, and reorderInMemory applies it. After that call a list kept on file
// holds its tables in memory.
uint32_t OBRelocationList::sortByAddress() { return sortByAddress(ob_startList()); }

uint32_t OBRelocationList::sortByAddress(const OBStartList& starts) {
    ++m_placeChanges;
    struct Place {
        uint32_t m_address;
        uint32_t m_index;
    };
    // The relocations of each group in list order, and the group of each section.
    std::unordered_map<CMPosition, std::vector<Place>> groups;
    std::unordered_map<const OBSection*, CMPosition> groupOf;
    try {
        for (uint32_t i = 0, n = getCount(); i < n; ++i) {
            if ((i & 0xFFF) == 0) cm_pollInterrupt();
            OBRelocation r = get(i);
            const OBSectionSub* piece = OBSectionSubList::at(r.piece());
            const OBSection* section = piece ? piece->m_owner : nullptr;
            if (!section) continue;
            auto known = groupOf.find(section);
            // A section is looked up in the start list once; a null group is remembered too, so
            // sections placed by no group are not searched again.
            if (known == groupOf.end()) {
                CMPosition group = nullptr, record = nullptr;
                if (!starts.findEntry(section, group, record)) group = nullptr;
                known = groupOf.emplace(section, group).first;
            }
            if (!known->second) continue;
            groups[known->second].push_back({section->m_address + piece->m_address + r.offset(), i});
        }
        if (groups.empty()) return 0;
        std::vector<uint32_t> order(getCount());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        for (auto& [group, places] : groups) {
            cm_pollInterrupt();
            // The group's positions are copied while still ascending, because the sort below
            // rearranges places.
            std::vector<uint32_t> slots;
            slots.reserve(places.size());
            for (const Place& p : places) slots.push_back(p.m_index);
            std::stable_sort(places.begin(), places.end(),
                             [](const Place& a, const Place& b) { return a.m_address < b.m_address; });
            // If positions 2, 5 and 7 hold addresses 0x30, 0x10 and 0x20, order[2] becomes 5,
            // order[5] becomes 7 and order[7] becomes 2.
            for (size_t k = 0; k < places.size(); ++k) order[slots[k]] = places[k].m_index;
        }
        groups.clear();
        return reorderInMemory(order);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 3320;
    }
}
