/*
 * What a phase makes once per dictionary and keeps: routines it calls, types
 * it declares, tables of compiler-made statics.  The dictionary section's
 * header is used again for the next unit, so a pointer kept from an earlier
 * dictionary would name freed symbols; the section's serial number (and, where
 * the phase keeps things per unit, the unit) tells a kept value from a stale
 * one.
 */
#pragma once

#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"

#include <cstdint>

/* The dictionary (and unit) a kept value was made for. */
class DictionaryMark {
public:
    /* True when the present dictionary or `unit` is not the one marked last;
     * the mark then moves to them.  A phase that keeps per dictionary only
     * passes no unit. */
    bool moved(const void* unit = nullptr)
    {
        const uint32_t dictionary = MemSectionSerial(DictMemSection);
        if (dictionary == dictionary_ && unit == unit_)
            return false;
        dictionary_ = dictionary;
        unit_ = unit;
        return true;
    }

private:
    uint32_t dictionary_ = 0;
    const void* unit_ = nullptr;
};

/* A value kept for one dictionary (and unit): it starts afresh, value
 * initialized, the first time it is asked for under another. */
template <class T>
class DictionaryBound {
public:
    T& of(const void* unit = nullptr)
    {
        if (mark_.moved(unit))
            value_ = T{};
        return value_;
    }

    /* Drops what was kept, as if no dictionary had been seen. */
    void forget() { *this = DictionaryBound{}; }

private:
    DictionaryMark mark_;
    T value_{};
};
