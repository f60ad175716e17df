// What the look-ups from a section piece to the unit that gives an offset,
// to the symbol that a branch at an offset reaches and to an object code's
// relocation keep of the link's tables from one search to the next.  They are
// the tables' own (OCLinkTables::m_lookups), not a pass's: they hold positions
// in this link's model and are true only while its object files, symbols and
// relocations hold still, so a copy of the tables (a test's, the librarian's
// relink) starts with none, and each is forgotten where its tables change:
// the unit of the last piece and the last unit records by
// oc_clearLookupCaches, the two tables when
// their last scope ends, the relocation searches' starts and indexes by
// oc_clearRelocationCaches (the index by object code doubted by
// oc_forgetRelocationIndex and oc_clearRelocationAnswers), and the place of the last relocation answer is
// checked before it is used.  The searches that a layer above remembers over
// the tables' records (the optimizer utility's) are forgotten with them,
// through the one memory that layer hands the tables (OCSearchMemory).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"

class OBObject;
class OBRelocationList;
class OBSectionSub;
struct OBObjectSectionSub;
struct SCT_SUB_OPT;

// A relocation's place in the link's relocation list (oc_serch.h).
using OCRelPos = uint32_t;
constexpr OCRelPos OC_NOREL = 0;

// An object piece of a section piece with the place of its file in the list
// of files (OCFixedOwnersScope).
struct OCFixedOwner {
    uint32_t fileOrder;
    CMPosition file;
    const OBObjectSectionSub* part;
};

// The symbols that oc_Search_Target_Symbol weighs in one section piece, taken
// once while an OCTargetSymbolScope holds (the symbols do not change there):
// the functions that cover an address sorted by value, and for the other
// candidates the first of the smallest value.
struct OCTargetSymbol {
    CMPosition m_position;
    uint32_t m_value;
    uint64_t m_end;       // value + size, for covering
    uint32_t m_endWord;   // value + size in 32 bits, as the walk compares an end
    uint32_t m_order;
};
struct OCTargetPiece {
    std::vector<OCTargetSymbol> m_covering;    // functions of size > 0, by value then order
    bool m_disjoint = true;                    // no two of them overlap
    std::vector<OCTargetSymbol> m_ended;       // functions, by end then order
    std::vector<size_t> m_smallestEnded;       // per prefix of m_ended: its first of the smallest value
    bool m_hasOther = false;
    OCTargetSymbol m_other{};                  // the first non-function of the smallest value
};
// The object pieces that make up each section piece, by offset: the unit of
// an offset, which a walk over every unit's pieces finds otherwise (a walk
// per search, quadratic in the units of a link).  Taken for all pieces at
// once; a section piece whose object pieces overlap is left to the walk.
struct OCOffsetOwner {
    uint32_t m_offset;
    uint64_t m_end;
    CMPosition m_file;
};
struct OCOffsetOwners {
    std::vector<OCOffsetOwner> m_byOffset;
    bool m_disjoint = true;
};

// The relocations of one object code: their slots in list order (a slot stays
// a relocation's whatever is inserted or removed around it), and those that
// a search compares (on the KX family all, on the others those whose
// instruction is recorded) with the offsets it compares.  When those offsets
// ascend in list order, as the loader and the passes keep them, the walk's
// first relocation at or past an offset is found by a binary search; when
// not, the walk goes over the object code's own relocations only.
//
// A removal takes its slot out by moving the shorter side of the array, so
// that a run of removals from the front of a large object code's
// relocations (a table that the link deletes) does not move the rest of them
// each time: the array's first entries are left unused instead.
class OCSlots {
public:
    using iterator = std::vector<uint32_t>::iterator;
    using const_iterator = std::vector<uint32_t>::const_iterator;
    iterator begin() { return m_v.begin() + std::ptrdiff_t(m_head); }
    iterator end() { return m_v.end(); }
    const_iterator begin() const { return m_v.begin() + std::ptrdiff_t(m_head); }
    const_iterator end() const { return m_v.end(); }
    size_t size() const { return m_v.size() - m_head; }
    bool empty() const { return size() == 0; }
    uint32_t front() const { return m_v[m_head]; }
    uint32_t back() const { return m_v.back(); }
    uint32_t operator[](size_t i) const { return m_v[m_head + i]; }
    void push_back(uint32_t v) { m_v.push_back(v); }
    void clear() {
        m_v.clear();
        m_head = 0;
    }
    void erase(iterator at) {
        if (size_t(at - begin()) < size() / 2) {
            std::move_backward(begin(), at, at + 1);
            ++m_head;
        } else {
            m_v.erase(at);
        }
    }

private:
    std::vector<uint32_t> m_v;
    size_t m_head = 0;
};
struct OCCodeRelocations {
    OCSlots m_all;
    OCSlots m_compared;
    OCSlots m_at;
    std::vector<CMPosition> m_pieces;
    uint64_t m_offsetChanges = 0;
    bool m_ascending = false;
};
// The index of the relocations by object code.  True while the list's count
// of placing edits is the one it was built at, plus the removals that
// oc_forgetRelPos announced and the index followed.  Its count of builds
// (and forgettings) rises at each and never goes back, so that one who holds
// an entry knows the entry is still the index's own (OCRelocationCursor).
// Told that pieces may have been given other object code, the index doubts
// itself: while the list holds still, what it says of a relocation is
// decided by the relocation's piece's code alone, so the next question first
// asks each piece it knows for its code, and the index is built anew only
// when that does not name the entries again (codeless, the pieces whose
// relocations the build passed over for want of code).  Once it followed a
// removal, a piece it names may have gone with its last relocation: the next
// doubt builds it anew.
struct OCRelocationIndex {
    const OBRelocationList* list = nullptr;
    uint64_t placeChanges = 0;
    uint32_t count = 0;
    bool built = false;
    bool doubted = false;
    bool followed = false;
    uint64_t builds = 0;
    std::unordered_map<const OBObject*, OCCodeRelocations> byCode;
    std::vector<CMPosition> codeless;
    // The entry answered last, while the count of builds is the one it was
    // answered at.
    struct {
        const OBObject* code = nullptr;
        OCCodeRelocations* entry = nullptr;
        uint64_t builds = 0;
    } last;
};
// The relocations of each section piece in list order, for the search of a
// piece's first relocation from a cached one.  A relocation is known by its
// position when the index was built: removals keep the order of the others,
// so these keys compare as their positions do, and a position is its key less
// the removals before it (a Fenwick tree of removed keys).  True while the
// list's count of placing edits is the one it was built at plus the removals
// that oc_forgetRelPos announced.
struct OCPieceIndex {
    const OBRelocationList* list = nullptr;
    uint64_t placeChanges = 0;
    uint32_t count = 0;
    bool built = false;
    std::vector<uint32_t> keyOfSlot;
    std::vector<uint32_t> slotOfKey;
    std::vector<uint32_t> removed;  // Fenwick tree over the keys, 1-based
    std::unordered_map<CMPosition, OCSlots> keysOfPiece;
};

// Where a layer above the look-ups remembers searches over one link's offset
// records: the owner hands it to that link's tables while it lives, and the
// look-ups forget it with their caches and whenever offset records are freed,
// without knowing the layer.
class OCSearchMemory {
public:
    virtual void forgetRememberedSearches() = 0;

protected:
    ~OCSearchMemory() = default;
};

struct OCLookupCaches {
    // The section piece oc_getObfPos_bySubOffset searched last and the first
    // unit, in file order, with a piece of it: the next search of that piece
    // starts there.
    struct {
        const OBSectionSub* piece = nullptr;
        CMPosition objFile = nullptr;
    } firstOwner;
    // Every unit's object pieces per section piece, in file and piece order,
    // while an OCFixedOwnersScope lives.
    struct {
        int depth = 0;
        std::unordered_map<const OBSectionSub*, std::vector<OCFixedOwner>> owners;
        std::unordered_map<CMPosition, uint32_t> fileOrder;
    } fixedOwners;
    // The symbols of each section piece searched, and with units the object
    // pieces by offset, while an OCTargetSymbolScope lives.
    struct {
        int depth = 0;
        std::unordered_map<const OBSectionSub*, OCTargetPiece> pieces;
        bool units = false;
        bool ownersTaken = false;
        std::unordered_map<const OBSectionSub*, OCOffsetOwners> owners;
    } targetScope;
    // The place in an object code's compared offsets where the search by
    // object code last ended (any object code's: it is checked before it is
    // used, so any value is a sound start).
    size_t lastRelocationAnswer = 0;
    // The first relocation that the search by object code and the search by
    // section piece last found, with the object code or piece it was found
    // for: the next walk for the same one starts there.
    struct {
        const OBObject* code = nullptr;
        OCRelPos first = OC_NOREL;
    } byObject;
    struct {
        CMPosition piece = nullptr;
        OCRelPos first = OC_NOREL;
    } byPiece;
    OCRelocationIndex relocationIndex;
    OCPieceIndex pieceIndex;
    // The unit record that oc_getSymOpt_bySubOffset found last for a unit of
    // a section piece, and the one it found last by offset, with the piece
    // (and unit) it was found for: the next search of the same one starts
    // with it.
    struct {
        const OBSectionSub* piece = nullptr;
        CMPosition objFile = nullptr;
        SCT_SUB_OPT* record = nullptr;
    } unitByFile;
    struct {
        const OBSectionSub* piece = nullptr;
        SCT_SUB_OPT* record = nullptr;
    } unitByOffset;
    // The remembered searches of the utility made for these tables, null
    // while none lives.  A copy of the tables has none: the utility searches
    // the tables it was made for.
    OCSearchMemory* searches = nullptr;

    OCLookupCaches() = default;
    OCLookupCaches(const OCLookupCaches&) {}
    OCLookupCaches& operator=(const OCLookupCaches&) {
        firstOwner = {};
        fixedOwners = {};
        targetScope = {};
        lastRelocationAnswer = 0;
        byObject = {};
        byPiece = {};
        // A cursor that held an entry of the index before sees a new one.
        relocationIndex = OCRelocationIndex{nullptr, 0, 0, false, false, false, relocationIndex.builds + 1, {}, {}, {}};
        pieceIndex = {};
        unitByFile = {};
        unitByOffset = {};
        // The utility stays these tables'; what it remembered of them goes.
        if (searches) searches->forgetRememberedSearches();
        return *this;
    }
};
