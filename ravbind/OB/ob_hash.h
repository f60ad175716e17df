// OBSymbolHash: symbol names to symbol-list positions, 293 chained buckets whose
// entries carry name offsets into a string table, never copies.  All symbols of one
// name hang below one head entry in the order they were entered, so the head is the
// symbol of that name from the earliest input.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

class OBString;

struct OBSymbolHashSub {
    uint32_t m_name = 0;
    CMPosition m_position = nullptr;
    OBSymbolHashSub* m_previous = nullptr;
    OBSymbolHashSub* m_next = nullptr;
    OBSymbolHashSub* m_nextSameName = nullptr;
    OBSymbolHashSub* m_lastSameName = nullptr;
};

class OBSymbolHash {
public:
    enum { BUCKETS = 293 };
    explicit OBSymbolHash(OBString* table) : m_table(table) {}
    ~OBSymbolHash();
    OBSymbolHash(const OBSymbolHash&) = delete;
    OBSymbolHash& operator=(const OBSymbolHash&) = delete;

    OBSymbolHashSub* setSymbol(uint32_t name, CMPosition position);
    // The name is read in the table's last block at blockOffset (the object being
    // loaded); the entry records name.
    OBSymbolHashSub* setSymbol(uint32_t name, uint32_t blockOffset, CMPosition position);
    OBSymbolHashSub* findSymbol(const char* name) const;
    static CMPosition findNext(OBSymbolHashSub*& entry);
    static uint32_t calcHash(const char* name);
    void dump() const;
    // The name groups of one bucket (heads chained by m_next) for walks in hash order.
    OBSymbolHashSub* getBucket(uint32_t index) const { return index < BUCKETS ? m_buckets[index] : nullptr; }
    bool isEmpty() const;
    // Takes the entry of a position out of its name group (a symbol leaving the hash).
    bool removeSymbol(const char* name, CMPosition position);

private:
    OBSymbolHashSub* enter(uint32_t name, const char* text, CMPosition position);
    OBString* m_table;
    OBSymbolHashSub* m_buckets[BUCKETS] = {};
};
