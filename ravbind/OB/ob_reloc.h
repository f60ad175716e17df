// Relocation records.  A relocation is an expression: a run of consecutive ELF
// relocation entries of one section in postfix order, whose last entry (a type code
// below 0x80, or for PT outside 0x80-0x9F) names the field to write.  OBRelocation
// holds one run as terms; OBRelocationList holds the relocations of the program or
// the debug sections in load order.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"

class OBObject;
struct OBLoadSection;
class OBModule;

// One term of a relocation as its readers see it.  The list keeps terms in a
// smaller form; m_symbol2 (the second symbol of the KX forms whose addend carries a
// second symbol index) is rare and kept beside the records.
struct OBRelocationTerm {
    CMPosition m_symbol = nullptr;
    uint8_t m_type = 0;
    uint8_t m_more = 0;
    uint8_t m_spare[2] = {0, 0};
    int32_t m_addend = 0;
    uint32_t m_offset = 0;
    CMPosition m_symbol2 = nullptr;
};

class OBRelocationList;
struct OBKeptRelocations;

// How the list keeps a relocation: its piece and its first term, 32 bytes.  The
// further terms of a longer expression (REST) follow one another in the list's store
// from index m_rest on, the last of them marked.  Only the list and OBRelocation
// read it.
struct OBRelocationRecord {
    enum : uint8_t { DROPPED = 1, FLAG = 2, SECOND = 4, REST = 8 };
    CMPosition m_piece = nullptr;
    CMPosition m_symbol = nullptr;
    int32_t m_addend = 0;
    uint32_t m_offset = 0;
    uint32_t m_rest = 0;
    uint8_t m_type = 0;
    uint8_t m_more = 0;
    uint8_t m_bits = 0;  // DROPPED, FLAG, SECOND (the first term has a second symbol), REST
    uint8_t m_spare = 0;
};

// A term out of the record that keeps it (the list's record for the first term, a
// stored term for the others), without its second symbol, which is kept apart; and
// the fields that such a record takes from a term.
template <class Kept>
OBRelocationTerm ob_termOf(const Kept& kept) {
    OBRelocationTerm t;
    t.m_symbol = kept.m_symbol;
    t.m_type = kept.m_type;
    t.m_more = kept.m_more;
    t.m_addend = kept.m_addend;
    t.m_offset = kept.m_offset;
    return t;
}

template <class Kept>
void ob_keepTerm(Kept& kept, const OBRelocationTerm& term) {
    kept.m_symbol = term.m_symbol;
    kept.m_type = term.m_type;
    kept.m_more = term.m_more;
    kept.m_addend = term.m_addend;
    kept.m_offset = term.m_offset;
}

// A relocation of a list, seen through the list: a small read-only handle that is
// valid while the list keeps the relocation (the list's setters change it).  Its
// index is its position in the list's order when the handle was taken; an
// insertion before it moves that position, never the record.
class OBRelocation {
public:
    OBRelocation(const OBRelocationList* list, uint32_t index, const OBRelocationRecord* record)
        : OBRelocation(list, index, index, record) {}
    OBRelocation(const OBRelocationList* list, uint32_t index, uint32_t slot, const OBRelocationRecord* record)
        : m_list(list), m_record(record), m_index(index), m_slot(slot) {}
    uint32_t index() const { return m_index; }
    CMPosition piece() const { return m_record->m_piece; }
    // The module the relocation was read from: the module of its piece.
    CMPosition module() const;
    uint32_t termCount() const { return (m_record->m_bits & OBRelocationRecord::REST) ? restCount() : 1; }
    OBRelocationTerm term(uint32_t k) const {
        return k == 0 && !(m_record->m_bits & OBRelocationRecord::SECOND) ? ob_termOf(*m_record) : storedTerm(k);
    }
    // The offset of the field: that of the first term.
    uint32_t offset() const { return m_record->m_offset; }
    uint8_t flag() const { return (m_record->m_bits & OBRelocationRecord::FLAG) ? 1 : 0; }
    // Set when solving for a relocatable form takes the relocation out of the list.
    bool dropped() const { return m_record->m_bits & OBRelocationRecord::DROPPED; }

private:
    uint32_t restCount() const;
    OBRelocationTerm storedTerm(uint32_t k) const;
    const OBRelocationList* m_list;
    const OBRelocationRecord* m_record;
    uint32_t m_index;
    uint32_t m_slot;  // where the list stores it, which no insertion changes
};

class OBRelocationList {
public:
    explicit OBRelocationList(uint32_t mode = 0);
    virtual ~OBRelocationList();
    OBRelocationList(const OBRelocationList&) = delete;
    OBRelocationList& operator=(const OBRelocationList&) = delete;
    virtual bool isPaged() const { return false; }
    // Deletes the list's work file, if it has one (the abort path calls it, since
    // the run then ends without destroying its tables).
    virtual void removeWorkFile() {}
    // A store that a link brought into memory keeps its tables on file again
    // for the next link.
    void clear() {
        deleteAll();
        if (isPaged() && !m_kept) keepOnFile();
    }
    // Builds the relocations of one relocation section: count entries of entrySize
    // bytes at entries (byte order order); kind 2 with explicit addends, 3 without.
    // Status 0, 3320, 3112, or 4000 with the internal code in internalCode.
    uint32_t makeRelocationTable(const OBModule& moduleRecord, OBObject* target, CMPosition targetPiece,
                                 const uint8_t* entries, uint32_t entrySize, uint32_t count, uint8_t order, int kind,
                                 uint16_t machine, uint32_t flags);
    // A list kept on file (memory=low) registers the next table it is given by where
    // its entries lie in a numbered input file (OBObjectEx) instead of keeping it.
    void setNextTableSource(uint32_t fileNumber, uint32_t fileOffset);
    bool isKeptOnFile() const { return m_kept != nullptr; }
    // The addend of a REL entry, taken out of the object code at the field.
    static uint32_t getRelAddend(OBObject& code, uint32_t offset, uint8_t type, uint16_t machine, uint32_t flags,
                                 int32_t& addend);
    static const char* getTypeName(uint16_t machine, uint8_t type);
    // Appends a relocation of count terms (count >= 1) in piece: 0, or 3320 out of memory.
    uint32_t add(CMPosition piece, const OBRelocationTerm* terms, uint32_t count);
    // Puts a relocation of count terms (count >= 1) at position at (at most the
    // count), so that the relocations from there on come one later: 0, or 3320 out
    // of memory.  Records stay where they are stored, so handles and the
    // optimizer records hung on relocations stay valid.
    uint32_t insert(uint32_t at, CMPosition piece, const OBRelocationTerm* terms, uint32_t count);
    // Takes relocation i out of the list, so that the relocations after it come
    // one earlier.  Like an insertion it moves no record: the handles of the
    // others, their slots and the optimizer records hung on them stay valid
    // (the removed one's record is released with the list).
    void remove(uint32_t i);
    // The store slot of relocation i, and the position of the relocation a slot
    // holds (getCount() when the list no longer holds it).  A slot names its
    // relocation whatever is inserted or removed around it; in a list kept on
    // file the slot is the position.
    uint32_t slotAt(uint32_t i) const { return m_kept ? i : slotOf(i); }
    uint32_t indexOfSlot(uint32_t slot) const {
        // Asked for most relocations a pass meets: the answers that need no
        // index made or corrected are given here.
        if (!m_kept && !m_ordered) {
            uint32_t count = getCount();
            return slot < count ? slot : count;
        }
        if (!m_kept && !m_indexStale && !m_removedSinceIndex && slot < m_indexOfSlot.size() &&
            m_indexOfSlot[slot] < m_indexedCount)
            return m_indexOfSlot[slot];
        return indexOfSlotIndexed(slot);
    }
    // Whether the list holds a slot's relocation still (indexOfSlot gives a
    // position below the count), and that relocation, for a reader of its
    // terms and marks, not of its position: neither counts the relocations in
    // front of it, so the handle's index() is its slot.
    bool holdsSlot(uint32_t slot) const {
        if (!m_kept && !m_ordered) return slot < m_relocations.size();
        if (m_kept || m_indexStale) return indexOfSlot(slot) < getCount();
        return slot < m_indexOfSlot.size() && m_indexOfSlot[slot] < m_indexedCount;
    }
    OBRelocation getAtSlot(uint32_t slot) const {
        if (!m_kept) return OBRelocation(this, slot, slot, &m_relocations[slot]);
        return keptGet(slot);
    }
    // The optimizer's record of relocation i (null when it has none); the list
    // only keeps the pointer.
    void* getOptimizeInfo(uint32_t i) const;
    void setOptimizeInfo(uint32_t i, void* record);
    // Gives every record hung on the list's relocations back to free and
    // forgets it; the relocations stay.
    void freeOptimizeInfo();
    // The section offset of the first byte of the instruction that holds
    // relocation i's field, as the optimizer's readers record it; the other
    // families' searches find a relocation by it.  0xFFFFFFFF when none is
    // recorded.
    static constexpr uint32_t NO_INSTRUCTION_TOP = 0xFFFFFFFFu;
    uint32_t getInstructionTop(uint32_t i) const;
    void setInstructionTop(uint32_t i, uint32_t top);
    void removeAfter(uint32_t count);
    void deleteAll();
    // Once every input is loaded: the list gives back what its growth left unused.
    void shrinkToFit() {
        m_relocations.shrink_to_fit();
        m_rest.shrink_to_fit();
    }
    // Counts of the edits that change which relocations a piece has, or where
    // they stand (added, inserted, removed, reordered, moved to another piece),
    // and of the edits of their offsets and instruction offsets: an index built
    // over the list is true while the counts it was built at hold.
    uint64_t getPlaceChanges() const { return m_placeChanges; }
    uint64_t getOffsetChanges() const { return m_offsetChanges; }
    uint32_t getCount() const {
        return m_kept ? keptCount()
                      : static_cast<uint32_t>(m_ordered ? m_order.size() - m_gapSize : m_relocations.size());
    }
    // 1 short-form records (the debug list), 0 long-form.
    uint32_t getMode() const { return m_mode; }
    // A relocation of a list kept on file is read back into a scratch list: its
    // handle holds until a relocation of another table is read.
    OBRelocation get(uint32_t i) const {
        return m_kept ? keptGet(i) : OBRelocation(this, i, slotOf(i), &m_relocations[slotOf(i)]);
    }
    // Edits of a relocation kept on file keep its table in memory from then on.
    void setPiece(uint32_t i, CMPosition piece) {
        ++m_placeChanges;
        uint32_t k = i;
        edited(k).recordAt(k).m_piece = piece;
    }
    void setOffset(uint32_t i, uint32_t offset) {
        ++m_offsetChanges;
        uint32_t k = i;
        edited(k).recordAt(k).m_offset = offset;
    }
    void setTerm(uint32_t i, uint32_t k, const OBRelocationTerm& term);
    // Relocation i becomes an expression of count terms (count >= 1) in the same
    // piece: it keeps its position, its slot, its instruction offset and the
    // optimizer record hung on it.  0, or 3320 out of memory (unchanged).
    uint32_t replace(uint32_t i, const OBRelocationTerm* terms, uint32_t count);
    void drop(uint32_t i) {
        uint32_t k = i;
        edited(k).recordAt(k).m_bits |= OBRelocationRecord::DROPPED;
    }
    void dump(const char* heading) const;
    // Keeps every relocation in memory from now on, in the given order (the
    // positions of the list as it is, each once): a list kept on file reads its
    // tables back and stops keeping them there.  The list stays the same object,
    // since the loader and the writers hold it by reference.  0, or 3320 out of
    // memory (the list is then unchanged).
    uint32_t reorderInMemory(const std::vector<uint32_t>& order);
    // Re-links the list in ascending address order (section address + piece
    // address + offset), comparing relocations of one start group only: the
    // places the relocations of a group hold stay theirs, so relocations of
    // different groups, and those of pieces placed by no group, keep their
    // relative order.  Equal addresses keep theirs.  0, or 3320 out of memory.
    uint32_t sortByAddress();
    uint32_t sortByAddress(const class OBStartList& starts);
    // Relocation solving (ob_relocex.cpp): 1 done, 0 stopped after a message.
    uint16_t solveRelocationList(uint16_t debug);
    uint16_t solveForRelocatableForm();
    uint32_t getTotalTerms() const { return m_totalTerms; }

protected:
    // Makes the list one kept on file.
    void keepOnFile();

private:
    friend class OBRelocation;
    friend struct OBKeptRelocations;
    using Record = OBRelocationRecord;
    // Until the first insertion the store's order is the list's order; from then
    // on m_order gives the store slot of each position.
    // indexOfSlot, the index over the order made or corrected first.
    uint32_t indexOfSlotIndexed(uint32_t slot) const;
    uint32_t slotOf(uint32_t i) const { return m_ordered ? m_order[i < m_gapAt ? i : i + m_gapSize] : i; }
    // Closes the gap that removals leave in m_order, so that m_order holds the
    // order and nothing else (every edit but a removal starts with it).
    void closeGap();
    Record& recordAt(uint32_t i) { return m_relocations[slotOf(i)]; }
    uint32_t keptCount() const;
    OBRelocation keptGet(uint32_t i) const;
    // The in-memory list that holds relocation i, i made its index there.
    OBRelocationList& edited(uint32_t& i);
    uint32_t parseTable(const OBModule& moduleRecord, OBObject* target, CMPosition targetPiece,
                        const uint8_t* entries, uint32_t entrySize, uint32_t count, uint8_t order, int kind,
                        uint16_t machine, uint32_t flags);
    struct StoredTerm {
        CMPosition m_symbol = nullptr;
        int32_t m_addend = 0;
        uint32_t m_offset = 0;
        uint8_t m_type = 0;
        uint8_t m_more = 0;
        uint8_t m_second = 0;  // 1: its second symbol is in m_secondSymbols
        uint8_t m_last = 0;    // the last term of its relocation
        // Takes a term's fields; m_last stays as it is.
        void take(const OBRelocationTerm& term) {
            ob_keepTerm(*this, term);
            m_second = term.m_symbol2 ? 1 : 0;
        }
    };
    static uint64_t secondKey(uint32_t i, uint32_t k) { return (static_cast<uint64_t>(i) << 32) | k; }
    void setSecondSymbol(uint32_t i, uint32_t k, CMPosition symbol, bool had);

    // Grown block by block, so that a long list is never copied to grow and never
    // holds room it does not use; records keep their addresses while the list grows.
    std::deque<Record> m_relocations;
    std::deque<StoredTerm> m_rest;
    std::unordered_map<uint64_t, CMPosition> m_secondSymbols;  // by store slot and term
    // A removal does not close m_order at once: it leaves a gap of
    // m_gapSize entries at the order's position m_gapAt, which the next
    // removal moves to its own position, so that a run of removals over the
    // list moves each entry about once rather than the list's tail each time.
    std::vector<uint32_t> m_order;
    uint32_t m_gapAt = 0;
    uint32_t m_gapSize = 0;
    // Set once m_order holds the order, which stays so when the order becomes
    // empty: a list whose every relocation was removed is empty.
    bool m_ordered = false;
    // The position of each slot as the table was made (m_indexedCount of
    // them, which marks a slot with none), made again after an insertion; a
    // removal since marks its slot and takes its position out of
    // m_livePositions, a Fenwick tree over the table's positions of those
    // still in the order, so that the optimizer's run of removals and
    // look-ups does not make the table again at each step.
    mutable std::vector<uint32_t> m_indexOfSlot;
    mutable std::vector<uint32_t> m_livePositions;
    mutable uint32_t m_indexedCount = 0;
    mutable uint32_t m_removedSinceIndex = 0;
    mutable bool m_indexStale = true;
    // The table's position of the order's position i (i < getCount()).
    uint32_t indexedPositionOf(uint32_t i) const;
    std::vector<void*> m_optimizeInfo;  // by store slot, grown when a record is hung
    std::vector<uint32_t> m_instructionTop;  // by store slot, grown when one is recorded
    uint32_t m_totalTerms = 0;
    uint64_t m_placeChanges = 0;
    uint64_t m_offsetChanges = 0;
    uint32_t m_mode;
    std::unique_ptr<OBKeptRelocations> m_kept;
};

// The relocation lists of memory=low: the relocation tables of the inputs stay in
// their files and are read back a table at a time when a relocation is asked for.
// Tables that are not in a file as read (an input rebuilt in memory, a REL table
// whose addends the relocated code no longer holds, relocations the link makes)
// and tables that a step edits are kept in memory.  The work file is made in the
// temporary directory (3310 when that fails).
class OBPagedRelocationStore : public OBRelocationList {
public:
    explicit OBPagedRelocationStore(uint32_t mode = 0);
    ~OBPagedRelocationStore() override;
    bool isPaged() const override { return true; }
    void removeWorkFile() override;
    const char* getFileName() const;

private:
    char* m_fileName = nullptr;
};
