/*
 * The inliner's maps from callee-side objects (symbols, nodes, blocks) to
 * their caller-side counterparts, kept in the back end's hash tables.  A
 * pointer is keyed without its low two bits, which are always clear.
 */
#pragma once

#include <cstdint>
#include <cstdio>

#include "BackMain/hash_mgr.h"
#include "Option/kx_option.h"

inline HashWord InlineMapKey(const void* p) { return (HashWord)((uintptr_t)p >> 2); }

/* Registers key -> value; a key that already holds another value takes the new one. */
inline void InlineMapRegister(HashTable* map, const void* key, const void* value)
{
    HashEntry* pred = nullptr;
    if (HashEntry* e = HashLookupEntry(map, InlineMapKey(key), &pred)) {
        if (e->value != (HashWord)(uintptr_t)value) {
            if (opt_inline_check_duplicate_hash_registration)
                std::printf("hash re-enter: [%x -> %x] => [%x -> %x]\n", (unsigned)(uintptr_t)key,
                            (unsigned)e->value, (unsigned)(uintptr_t)key, (unsigned)(uintptr_t)value);
            e->value = (HashWord)(uintptr_t)value;
        }
        return;
    }
    HashInsert(map, InlineMapKey(key), (HashWord)(uintptr_t)value);
}
