// The DWARF tables of the linker: the debug piece in its DWARF role (DWManager)
// with its indexes, revision list and replacement blocks; the abbreviations
// (dwarf_abbrev); the debugging information entries and units (dwarf_info,
// dwarf_unit) with their parser, layout and writer; the type merge; and the
// public-name and public-type tables.  Records keep offsets into the pieces'
// object code, never copies of the bytes.  Results of 16 bits are 1 for success
// and 0 for failure; a failure has issued its message.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_pgtbl.h"
#include "DW/dw_reloc.h"

class OBObject;
class OBSectionSub;
class DWInformation;
class DWMain;

// ---- debug piece ----

// A replacement of bytes inside an attribute value of an entry.
struct DWBlockRecord {
    DWBlockRecord(uint32_t key, uint32_t oldSize, uint32_t newSize, const uint8_t* bytes);
    ~DWBlockRecord() { delete[] m_bytes; }
    void setBytes(uint32_t newSize, const uint8_t* bytes);
    DWBlockRecord* m_next = nullptr;
    uint32_t m_key;
    uint32_t m_oldSize;
    uint32_t m_newSize = 0;
    uint8_t* m_bytes = nullptr;
};

class DWManager;

struct DWBlockGroup {
    ~DWBlockGroup();
    DWBlockRecord* setBlock(uint32_t key, uint32_t oldSize, uint32_t newSize, const uint8_t* bytes);
    void removeBlock(uint32_t key);
    uint16_t findBlock(uint32_t key, uint32_t& newSize, const uint8_t*& bytes) const;
    // base: where the entry's values begin, the offset that the keys count from.
    int32_t addRevisions(DWManager& piece, uint32_t base, int32_t& running) const;
    DWBlockGroup* m_next = nullptr;
    const DWInformation* m_groupKey = nullptr;
    DWBlockRecord* m_first = nullptr;
};

// The DWARF extension of a debug piece: created with the piece's first DWARF
// use, freed with the piece.
class DWManager {
public:
    explicit DWManager(OBSectionSub* piece) : m_piece(piece), m_revise(50, 8) {}
    ~DWManager();
    DWManager(const DWManager&) = delete;
    DWManager& operator=(const DWManager&) = delete;
    OBObject* object() const;
    uint32_t size() const;
    bool isParsed() const { return m_entryList != nullptr; }
    uint16_t createPositionList();
    CMPosition addPosition(void* data);
    // The unit of a .debug_info piece whose header starts at the offset.
    CMPosition findUnit(uint32_t offset) const;
    uint32_t getProgramSize(uint32_t offset) const;
    uint16_t buildOffsetIndex(CMPosition first, uint32_t count);
    // The entry at exactly that offset; null (and 3312 when report) when none.
    CMPosition searchBlockEntry(uint32_t offset, bool report = true) const;
    uint16_t buildReviseList();
    uint16_t addRevise(uint32_t range, uint32_t value, CMPosition merge);
    uint32_t getShift(uint32_t offset) const;
    uint32_t reviseValue(uint32_t value, CMPosition& symbol, bool& changed) const;
    DWBlockRecord* setReplacementBlock(const DWInformation* entry, uint32_t key, uint32_t oldSize, uint32_t newSize,
                                       const uint8_t* bytes);
    void removeReplacementBlock(const DWInformation* entry, uint32_t key);
    uint16_t findReplacementBlock(const DWInformation* entry, uint32_t key, uint32_t& newSize,
                                  const uint8_t*& bytes) const;
    const DWBlockGroup* findGroup(const DWInformation* entry) const;
    void dumpReviseList() const;

    OBSectionSub* m_piece;
    CMPosition m_piecePos = nullptr;  // in the debug piece list
    CMPosition m_entryList = nullptr;
    uint32_t m_pad = 0;
    CMPagedTable m_revise;  // Range -> {Value, MergeInfoPos}
    CMPoolList* m_positionList = nullptr;
    struct IndexPair {
        uint32_t m_offset;
        CMPosition m_node;
    };
    std::vector<IndexPair> m_index;
    DWBlockGroup* m_blocks = nullptr;
    OBSectionSub* m_infoPiece = nullptr;
    bool m_reviseBuilt = false;
};

// The piece's extension, made on first use; null for no piece.
DWManager* dw_managerOf(OBSectionSub* piece);
DWManager* dw_managerAt(CMPosition piece);
// Called by the piece's destructor.
void dw_freeManager(DWManager* manager);

// ---- value readers over a piece's object code ----
uint32_t dw_read(const OBObject* object, uint32_t offset, uint32_t width);
uint32_t dw_readULEB128(const OBObject* object, uint32_t& offset);
int32_t dw_readSLEB128(const OBObject* object, uint32_t& offset);
// The string stored at the offset (an empty text when it runs past the end);
// its length without the zero.
const char* dw_readString(const OBObject* object, uint32_t offset, uint32_t& length);
uint32_t sizeOfULEB128(uint32_t value);
uint32_t sizeOfSLEB128(int32_t value);
uint32_t encodeULEB128(uint32_t value, uint8_t* buffer);

// ---- abbreviations ----
struct DWAbbreviation {
    uint32_t AbbrevNo_B = 0;
    uint32_t AbbrevNo_A = 0;
    uint32_t Size = 0;
    uint32_t Contents = 0;
    uint32_t Offset = 0;
    DWManager* DWManagerPtr = nullptr;
    CMPosition MergePos = nullptr;
    uint16_t Delete = 0;
    uint16_t Continue = 0;
    uint32_t TagName = 0;
    uint16_t EndMdule = 0;
    // The bytes of the declaration after its code (tag, children, pairs).
    const uint8_t* body(uint32_t& length) const;
    uint16_t hasAttribute(uint32_t name) const;
    uint32_t findFormEntryType(uint32_t name) const;
};

class DWAbbreviationList : public CMPoolList {
public:
    DWAbbreviationList() : CMPoolList(50) {}
    ~DWAbbreviationList() override { deleteAll(); }
    static DWAbbreviation* at(CMPosition p) { return p ? static_cast<DWAbbreviation*>(p->m_data) : nullptr; }
    uint16_t createAbbrev(CMPosition piece);
    // From the first node of a unit's table on: the entry of that code, or null.
    static CMPosition find(CMPosition first, uint32_t code);
    static uint16_t sameAbbreviation(CMPosition a, CMPosition b);
    // Every declaration that an earlier table already holds is dropped and points
    // at the kept one; then the kept ones are numbered anew.
    void mergeAll(const std::vector<DWManager*>& pieces);
    void renumber();
    // Puts the kept declarations of all pieces into the first piece, the others
    // left empty.
    uint16_t buildMergedPiece(const std::vector<DWManager*>& pieces);
    void dump() const;
    void deleteAll();
};

// ---- entries and units ----
struct DWLocationLink {
    uint16_t loc_attr = 0;
    uint16_t loc_type = 0;
    uint32_t form = 0;
    uintptr_t loc_pos = 0;
};

struct DWRelocationLink {
    DWRelPos RelPos = 0;
    uint32_t Attribute = 0;
    uint16_t Revise = 0;
};

struct DWUnit {
    DWManager* piece = nullptr;
    uint16_t version = 0;
    uint8_t addressSize = 0;
    uint8_t locBlockSize = 0;
    CMPosition lineTable = nullptr;
    uint32_t stmtList = 0;
    uint32_t locLow = 0xFFFFFFFFu, locHigh = 0;
    uint32_t rangesLow = 0xFFFFFFFFu, rangesHigh = 0;
    void* rangesList = nullptr;
    // The module's .debug_str piece, for the strings of DW_FORM_strp values.
    DWManager* strPiece = nullptr;
    CMPosition compileUnit = nullptr;
    uint32_t getAdrSize() const;
    uint32_t getLocBlkSize() const;
};

class DWUnitList : public CMPoolList {
public:
    DWUnitList() : CMPoolList(2) {}
    ~DWUnitList() override { deleteAll(); }
    static DWUnit* at(CMPosition p) { return p ? static_cast<DWUnit*>(p->m_data) : nullptr; }
    CMPosition newUnit();
    CMPosition getUnitForLoc(uint32_t offset, const DWManager* piece) const;
    CMPosition getUnitForRanges(uint32_t offset, const DWManager* piece) const;
    uint32_t getLineAdrSize(uint32_t offset, const DWManager* piece) const;
    uint16_t setLineTable(uint32_t offset, const DWManager* piece, CMPosition table);
    void deleteAll();
};

enum {
    DWS_REMOVED = 0x01, DWS_P2 = 0x02, DWS_DECLARATION = 0x04, DWS_NOLOCATION = 0x08, DWS_CHILDREN = 0x10,
    DWS_NOEXTERNAL = 0x20, DWS_P40 = 0x40
};
enum { DWC_PIECE = 0x01, DWC_UNIT = 0x02 };

class DWInformation {
public:
    DWInformation() {}
    ~DWInformation();
    DWInformation(const DWInformation&) = delete;
    DWInformation& operator=(const DWInformation&) = delete;
    DWUnit* unit() const { return DWUnitList::at(Unit_pos); }
    DWManager* manager() const;
    OBObject* object() const;
    DWAbbreviation* abbreviation() const { return DWAbbreviationList::at(AbbrevPos); }
    uint16_t createLocationList();
    uint16_t createLocation(uint32_t attribute, uint32_t form, uint32_t valueOffset);
    void addRelocationLink(const DWRelocationLink& link);
    // The relocation linked at a value offset; 0 when none.
    DWRelocationLink* relocationAt(uint32_t valueOffset) const;
    bool skipFormEntry(uint32_t form, uint32_t& offset) const;
    uint16_t isTypeTag() const;
    const char* getNameString() const;
    uint32_t getSizeOfBlockSize() const;
    uint32_t getBlockSize() const;
    void setRelocationValue(uint32_t value, uint32_t attribute);
    // Clears the stored DW_AT_external flag.
    void changeExternalFlag();
    uint32_t valueBytes() const { return Size - (SecondContents - Contents); }
    // 0 when DW_AT_name is the name, -1 or 1 when it differs or is missing.
    int compareName(const char* name) const;
    uint16_t deleteSymbol(uint16_t flag, const char* name);
    void deleteEntry(uint16_t flag, CMPosition self);
    void deleteLocations(uint16_t flag);
    void deletePubname(CMPosition self, CMPosition origin);
    uint16_t setLocal(CMPosition origin);
    // The code and locations of the entry follow an edit: kind 0 deletes size
    // bytes at the address, 1 inserts them.
    uint16_t updateObjectSize(int kind, CMPosition symbol, uint32_t address, uint32_t size, int32_t stackOffset,
                              uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode, DWRelPos relocation);
    uint16_t updateFuncSize(CMPosition symbol, uint32_t size);
    uint16_t changeRegister(uint32_t before, uint32_t after);
    uint16_t orderChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t first, uint32_t second);
    // DW_AT_name (an inline string) becomes the name.
    uint16_t rename(const char* name);
    // The relocation linked to the attribute, 0 when none.
    DWRelPos relocationOf(uint32_t attribute) const;
    void dump() const;
    void dumpAttributes() const;

    uint32_t TAGentry = 0;
    uint32_t Child = 0;
    uint32_t AbbrevNo = 0;
    uint32_t Size = 0;
    uint32_t FileOffset = 0xFFFFFFFFu;
    uint32_t Contents = 0xFFFFFFFFu;
    uint32_t SecondContents = 0xFFFFFFFFu;
    CMPosition AbbrevPos = nullptr;
    CMPosition Unit_pos = nullptr;
    std::vector<DWLocationLink>* m_locations = nullptr;
    std::vector<DWRelocationLink>* m_relocations = nullptr;
    uint32_t ATlocation = 0xFFFFFFFFu;
    CMPosition MergeEntry = nullptr;
    uint8_t Status = 0;
    uint8_t Continue = 0;
};

struct DWChildrenRecord {
    CMPosition InfoPosition;
    CMPosition ChildPosition;
    uint32_t Count;
};

struct DWWriteRecord {
    CMPosition entry;
    DWWriteRecord* next;
    uint32_t flags;
};

class DWInformationList : public CMPoolList {
public:
    DWInformationList() : CMPoolList(50) {}
    ~DWInformationList() override { deleteAll(); }
    static DWInformation* at(CMPosition p) { return p ? static_cast<DWInformation*>(p->m_data) : nullptr; }
    uint16_t createInfo(CMPosition piece, DWManager* abbrevPiece, DWManager* strPiece);
    uint16_t setDwarfVersion(uint32_t version);
    uint16_t checkDwarfVersion(uint32_t version) const;
    uint16_t createChildrenList();
    uint16_t createChildrenManager();
    CMPosition addChild(CMPosition entry);
    CMPosition addChildrenManager(const DWChildrenRecord& record);
    void buildWriteChain();
    void calculateInfoSize(bool merged);
    uint16_t writeInfo(std::vector<uint8_t>& out, CMPosition first, bool mergedCodes) const;
    void reviseLocReferences();
    void reviseRangesReferences();
    // The entry of the .debug_info piece whose bytes hold the offset.
    static CMPosition findEntryAt(CMPosition piece, uint32_t offset);
    // The compile-unit entry of the unit that holds the entry.
    static CMPosition getUnitEntry(CMPosition position);
    uint16_t editDeleteInfo(CMPosition position, uint16_t flag);
    uint16_t deleteInfo(uint16_t flag, CMPosition position, const char* name);
    uint16_t updateObjectSize(int kind, CMPosition position, CMPosition piece, CMPosition symbol, uint32_t address,
                              uint32_t size, int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset,
                              uint16_t stackMode, DWRelPos relocation);
    uint16_t updateFuncSize(CMPosition position, CMPosition symbol, uint32_t size);
    uint16_t changeRegister(CMPosition position, uint32_t before, uint32_t after);
    uint16_t orderChange(CMPosition position, CMPosition piece, CMPosition symbol, uint32_t subOffset,
                         uint32_t first, uint32_t second);
    // The merge pass over all units (the type equivalence and the type tables).
    uint16_t mergeTypes();
    void dump() const;
    void dumpChildren() const;
    void deleteAll();

    CMPoolList* m_children = nullptr;
    CMPoolList* m_childrenManager = nullptr;
    DWWriteRecord* m_writeChain = nullptr;
    uint16_t m_version2 = 0;
    uint16_t m_version3 = 0;
};

// Calls f(name, form, value offset) for each attribute of an entry in the order
// of its abbreviation, until f gives false; false when a value could not be
// passed over.
bool dw_forEachAttribute(const DWInformation& e, const std::function<bool(uint32_t, uint32_t, uint32_t)>& f);
uint32_t getRelocatableOffset(const OBObject* object, uint32_t offset, uint32_t form);
uint16_t getProducerKind(const OBObject* object, uint32_t offset);
uint32_t depthDrop(uint32_t previous, uint32_t depth);
// Ties the location-list references of a .debug_info piece's entries (from
// its first one) to the parsed lists of its module's .debug_loc piece.
uint16_t chainInfo_Loc(CMPosition first, DWManager* loc);

// ---- public names and public types ----
struct DWNameSet {
    uint32_t Length = 0;
    uint32_t Offset = 0;
    uint32_t InfoSize = 0;
    CMPosition firstEntry = nullptr;
    DWManager* Manager_p = nullptr;
    CMPosition Info_pos = nullptr;
    uint16_t Version = 0;
    uint16_t continueFlag = 1;
    DWRelPos relocation = 0;
    uint32_t newOffset = 0xFFFFFFFFu;
    uint32_t inputOffset = 0;
    // The input held the zero word that ends the pairs.
    uint16_t hasTerminator = 0;
};

struct DWNamePair {
    uint32_t Offset = 0;
    std::string Name;
    uint32_t Size = 0;
    CMPosition Pubname_pos = nullptr;
    uint16_t Continue = 1;
    uint8_t Status = 0;
    CMPosition Info_pos = nullptr;
    uint32_t Contents = 0;
};

// dwarf_pubnames (types 0) and dwarf_pubtypes (types 1): the sets; the pairs
// stand in their own list.
class DWPubnameList : public CMPoolList {
public:
    explicit DWPubnameList(bool types) : CMPoolList(50), m_types(types) {}
    ~DWPubnameList() override { deleteAll(); }
    static DWNameSet* at(CMPosition p) { return p ? static_cast<DWNameSet*>(p->m_data) : nullptr; }
    static DWNamePair* pairAt(CMPosition p) { return p ? static_cast<DWNamePair*>(p->m_data) : nullptr; }
    uint16_t createPubname(CMPosition piece);
    void removeDeclarations();
    // The first pair of the name that designates the entry leaves the table.
    uint16_t deletePubnames1(const char* name, CMPosition entry);
    // Every pair of the name in a set of the module leaves, with its entry.
    uint16_t deletePubnames2(const char* name, CMPosition module);
    // The pairs that designate the entry take the new name: the new symbol
    // name where they had the old one, else the new source name.
    uint16_t renamePubnames(CMPosition entry, const char* oldSymbol, const char* newSymbol, const char* sourceName);
    uint16_t calculateAfterSize(DWManager* piece);
    uint16_t writePubnames(std::vector<uint8_t>& out, CMPosition firstSet) const;
    void reviseRelocation(int flag);
    void dump() const;
    void deleteAll();
    CMPoolList m_pairs{50};
    bool m_types;
    // The pairs of each name, in reading order.
    std::unordered_map<std::string, std::vector<CMPosition>> m_hash;
    std::vector<std::string> m_names;  // the distinct names, in reading order
};
