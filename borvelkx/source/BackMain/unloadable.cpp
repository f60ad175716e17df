/*
 * The unloadable table: groups found by name in a chain, items by name within
 * their group, the bytes in blocks allocated from a section of the table's
 * own, so that emptying it is one deletion.
 */
#include "BackMain/unloadable.h"

#include <cstring>

#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Created by the first registration and null while the table is empty. Groups, items, names and
// blocks all live in it.
MemSection* unloadableMemSection;

struct UnloadableBlock {
    int32_t used;
    UnloadableBlock* next;
    uint8_t* bytes;
};
// count totals the bytes over all blocks of the chain, while each block's used counts its own.
struct UnloadableItem {
    int32_t count;
    UnloadableBlock* first;
    UnloadableItem* next;
    char* name;
};
struct UnloadableGroup {
    UnloadableItem* first;
    UnloadableGroup* next;
    uint32_t value;
    char* name;
};
UnloadableGroup* unloadable_groups;

// Bytes that one block holds: a page size of 4096 gives 4052, and 300 or less gives 256.
int32_t block_capacity() { return opt_back_min_page_size > 300 ? opt_back_min_page_size - 44 : 256; }

char* section_copy(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(AllocSectionMem(unloadableMemSection, (int32_t)n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Walks pointers to links rather than nodes, so a failed search ends on the null link where the
// new record is stored. Records therefore keep their order of registration. value matters only
// when the group is made here; an existing group keeps its first one.
UnloadableItem* find_item(const char* group, const char* item, bool create, uint32_t value)
{
    UnloadableGroup** g = &unloadable_groups;
    while (*g && std::strcmp((*g)->name, group) != 0)
        g = &(*g)->next;
    if (!*g) {
        if (!create)
            return nullptr;
        *g = static_cast<UnloadableGroup*>(AllocSectionMemZero(unloadableMemSection, sizeof(UnloadableGroup)));
        (*g)->value = value;
        (*g)->name = section_copy(group);
    }
    UnloadableItem** i = &(*g)->first;
    while (*i && std::strcmp((*i)->name, item) != 0)
        i = &(*i)->next;
    if (!*i) {
        if (!create)
            return nullptr;
        *i = static_cast<UnloadableItem*>(AllocSectionMemZero(unloadableMemSection, sizeof(UnloadableItem)));
        (*i)->name = section_copy(item);
    }
    return *i;
}

} // namespace

void orv_register_unloadable(const char* group, uint32_t value, const char* item, const char* bytes, int32_t count)
{
    if (!unloadableMemSection)
        CreateMemSection(&unloadableMemSection, "unloadableMemSection");
    UnloadableItem* it = find_item(group, item, true, value);
    // A count of zero or less still leaves the group and item registered, without bytes.
    if (count <= 0)
        return;
    // Ends on the link that holds the last block, or on the item's own null link when it has none.
    UnloadableBlock** last = &it->first;
    while (*last && (*last)->next)
        last = &(*last)->next;
    for (int32_t n = 0; n < count; ++n) {
        // A partly filled last block is topped up before a new one is chained. With a capacity of
        // 256, 300 bytes for a new item fill one block and put 44 in a second.
        if (!*last || (*last)->used >= block_capacity()) {
            UnloadableBlock* b =
                static_cast<UnloadableBlock*>(AllocSectionMemZero(unloadableMemSection, sizeof(UnloadableBlock)));
            b->bytes = static_cast<uint8_t*>(AllocSectionMem(unloadableMemSection, block_capacity()));
            if (*last)
                last = &(*last)->next;
            *last = b;
        }
        (*last)->bytes[(*last)->used++] = (uint8_t)bytes[n];
    }
    it->count += count;
}

void orv_reset_unloadable(void)
{
    if (unloadableMemSection)
        DeleteMemSection(unloadableMemSection);
    // Both pointers go null together, since the groups lay in the deleted section; the next
    // registration creates it anew.
    unloadableMemSection = nullptr;
    unloadable_groups = nullptr;
}

std::string orv_unloadable_bytes(const char* group, const char* item, uint32_t* value)
{
    if (!unloadableMemSection)
        return "";
    UnloadableItem* it = find_item(group, item, false, 0);
    if (!it)
        return "";
    // Reached only when the item exists, so otherwise the caller's value stays untouched. A null
    // value is allowed.
    for (UnloadableGroup* g = unloadable_groups; g; g = g->next)
        if (std::strcmp(g->name, group) == 0 && value)
            *value = g->value;
    std::string out;
    for (UnloadableBlock* b = it->first; b; b = b->next)
        out.append(reinterpret_cast<const char*>(b->bytes), (size_t)b->used);
    return out;
}

