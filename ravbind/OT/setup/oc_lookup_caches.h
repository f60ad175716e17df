// What the look-ups from a section piece to the unit that gives an offset,
// to the symbol that a branch at an offset reaches and to an object code's
// relocation keep of the link's tables from one search to the next.  They are the tables' own
// (OCLinkTables::m_lookups), not a pass's: they hold positions in this link's
// model and are true only while its object files and symbols hold still, so
// a copy of the tables (a test's, the librarian's relink) starts with none,
// and each is forgotten where its tables change: the unit of the last piece
// by oc_clearLookupCaches, the two tables when their last scope ends (the
// place of the last relocation answer is checked before it is used).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"

class OBSectionSub;
struct OBObjectSectionSub;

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

    OCLookupCaches() = default;
    OCLookupCaches(const OCLookupCaches&) {}
    OCLookupCaches& operator=(const OCLookupCaches&) {
        firstOwner = {};
        fixedOwners = {};
        targetScope = {};
        lastRelocationAnswer = 0;
        return *this;
    }
};
