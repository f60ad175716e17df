// OBSymbolHash: symbol names to symbol-list positions, 293 chained buckets whose
// entries carry name offsets into a string table, never copies.  All symbols of one
// name hang below one head entry in the order they were entered, so the head is the
// symbol of that name from the earliest input.  The buckets keep the order of the
// dumps and walks; lookups go through an open-addressed index of the name-group
// heads by a 32-bit key of the name, so that a name is found without walking a
// bucket, and entries come from chunks owned by the hash, not one allocation each.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "CM/cm_list.h"

class OBString;

// The two 32-bit fields sit together so that an entry takes 48 bytes, not 56: every
// symbol has an entry.
struct OBSymbolHashSub {
    uint32_t m_name = 0;
    uint32_t m_key = 0;  // nameKey of the name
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
    static uint32_t nameKey(const char* name);
    void dump() const;
    // The name groups of one bucket (heads chained by m_next) for walks in hash order.
    OBSymbolHashSub* getBucket(uint32_t index) const { return index < BUCKETS ? m_buckets[index] : nullptr; }
    bool isEmpty() const;
    // Takes the entry of a position out of its name group (a symbol leaving the hash).
    bool removeSymbol(const char* name, CMPosition position);

private:
    OBSymbolHashSub* enter(uint32_t name, const char* text, CMPosition position);
    // The head of the name group of text in its bucket, or null.
    OBSymbolHashSub* findHead(const char* text, uint32_t key) const;
    // The index slot of a head, or of the first free slot for its key.
    size_t findSlot(const char* text, uint32_t key) const;
    bool indexHead(OBSymbolHashSub* head, const char* text);  // text: the head's name
    void replaceHead(OBSymbolHashSub* head, OBSymbolHashSub* heir);  // heir null: removed
    OBSymbolHashSub* allocate();
    void release(OBSymbolHashSub* entry);
    OBString* m_table;
    OBSymbolHashSub* m_buckets[BUCKETS] = {};
    OBSymbolHashSub* m_tails[BUCKETS] = {};
    std::vector<OBSymbolHashSub*> m_index;  // heads; null free, &s_removed a removed head
    size_t m_indexUsed = 0;                 // slots not free
    static OBSymbolHashSub s_removed;
    std::vector<std::unique_ptr<OBSymbolHashSub[]>> m_chunks;
    uint32_t m_chunkUsed = 0;
    OBSymbolHashSub* m_free = nullptr;  // released entries, chained by m_next
};
