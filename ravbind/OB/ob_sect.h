// Sections and section pieces.  Every input section becomes a piece (OBSectionSub)
// that carries its object code; pieces of one name are gathered in one output
// section (OBSection), which keeps them in load order.  Both share the head that
// mirrors an ELF section header; names are offsets into the main frame's
// section-name table.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"

class OBObject;
class OBString;
class DWManager;

// What a creator is given: one input section header, or a record built by the caller.
struct OBSectionInfo {
    uint32_t m_name = 0;
    uint32_t m_type = 0;
    uint32_t m_attribute = 0;
    uint32_t m_address = 0;
    uint32_t m_size = 0;
    uint32_t m_align = 0;
    uint32_t m_romLink = 0xFFFFFFFFu;
    uint32_t m_ramLink = 0;
    int8_t m_status = 0;
    int8_t m_absolute = 0;
    uint32_t m_overlayGroup = 0;
    uint32_t m_overlayNumber = 0;
    uint8_t m_pieceKind = 0;  // 1 debug piece
};

struct OBSectionBase {
    OBSectionBase() {}
    explicit OBSectionBase(const OBSectionInfo& info);
    // The creator's record of this head: a section or piece made like this one.
    OBSectionInfo headInfo() const;
    uint32_t m_name = 0;
    uint32_t m_type = 0;
    uint32_t m_attribute = 0;
    uint32_t m_address = 0;
    uint32_t m_size = 0;
    uint32_t m_align = 0;
    uint32_t m_romLink = 0xFFFFFFFFu;
    uint32_t m_ramLink = 0;
    int8_t m_status = 0;
    int8_t m_absolute = 0;
    uint32_t m_overlayGroup = 0;
    uint32_t m_overlayNumber = 0;
    uint16_t m_excluded = 0;
    uint16_t m_pair = 0;
};

class OBSection;

class OBSectionSub : public OBSectionBase {
public:
    explicit OBSectionSub(const OBSectionInfo& info) : OBSectionBase(info), m_debug(info.m_pieceKind) {}
    ~OBSectionSub();
    OBSectionSub(const OBSectionSub&) = delete;
    OBSectionSub& operator=(const OBSectionSub&) = delete;
    OBObject* m_object = nullptr;
    CMPosition m_module = nullptr;
    OBSection* m_owner = nullptr;
    uint16_t m_notCode = 0;
    uint16_t m_nobitsAllowed = 0;
    uint8_t m_debug = 0;
    // 1 when a unit's information says the piece holds a jump table.
    uint16_t m_jumpTable = 0;
    // The ordering word: kOptimizerPiece for a piece the link-time optimizer made.
    static constexpr uint16_t kOptimizerPiece = 0x7FFF;
    uint16_t m_order = 0;
    // A debug piece in its DWARF role (its tables, indexes and revision list);
    // made when the linker first parses or revises it, owned here.
    DWManager* m_dwarf = nullptr;
    // The optimization-information records (OBObjectSectionSub) that describe bytes
    // of this piece; their object files own them.
    CMList m_objectRecords;
    // The head of the link-time optimizer's chain of records of this piece
    // (SCT_SUB_OPT), which the piece owns while the optimizer keeps it.
    void* getOptimizeInfo() const { return m_optimizeInfo; }
    void setOptimizeInfo(void* head) { m_optimizeInfo = head; }

private:
    void* m_optimizeInfo = nullptr;
};

class OBSection : public OBSectionBase {
public:
    explicit OBSection(const OBSectionInfo& info);
    // False when the size would reach 0xFFFFFFFF.
    bool addSize(uint32_t n);
    bool subSize(uint32_t n);
    CMList m_pieces;
    uint16_t m_alignReported = 0;
    uint16_t m_attributeReported = 0;
    uint32_t m_objectSize = 0;
    uint16_t m_placed = 0;
    uint16_t m_binaryInput = 0;
    uint32_t m_baseName = 0;
    uint8_t m_dataKind = 0;
    uint16_t m_mixedCode = 0;
    // 1 when one of its pieces holds a jump table.
    uint16_t m_jumpTable = 0;
    // The byte orders that the units' information gives the section (1 little,
    // 2 big, 0 none yet): of its sized areas, of its whole pieces, and the one
    // that results.
    uint8_t m_sizedOrder = 0;
    uint8_t m_wholeOrder = 0;
    uint8_t m_resultOrder = 0;
    // Under the padding option: the alignment the section had before placement;
    // its end is padded to a multiple of it, and what follows it starts on one.
    uint32_t m_paddingUnit = 0;
    // Whether the section holds read-only data (type 1, allocated only) or
    // uninitialized data (type 8, writable); both 0 for an excluded section.
    void getDataKind(uint16_t& readOnly, uint16_t& uninitialized) const;

    // Set for the sections that contiguous_section names: cpu=STRIDE moves them
    // whole and never splits them between memory spaces.
    uint16_t m_contiguous = 0;
    ~OBSection();
    OBSection(const OBSection&) = delete;
    OBSection& operator=(const OBSection&) = delete;
    // The link-time optimizer's record of the section (SCT_OPT), owned here.
    void* getOptimizeInfo() const { return m_optimizeInfo; }
    void setOptimizeInfo(void* record) { m_optimizeInfo = record; }

private:
    void* m_optimizeInfo = nullptr;
};

class OBSectionList {
public:
    explicit OBSectionList(OBString* names) : m_names(names) {}
    ~OBSectionList() { deleteAll(); }
    CMPosition create(const OBSectionInfo& info, OBSectionSub* first);
    CMPosition findListNoAster(const char* name) const;
    // The first section whose name matches a pattern of an option (`*` any run of
    // characters, case counts); null when none.
    CMPosition findList(const char* pattern) const;
    static OBSection* at(CMPosition p) { return p ? static_cast<OBSection*>(p->m_data) : nullptr; }
    // Takes a piece out of its section; a section left without pieces is destroyed.
    void removeSectionSub(OBSectionSub* piece);
    void deleteAll();
    uint32_t getCount() const { return m_sections.getCount(); }
    void dump(const char* heading) const;
    // The count and the memory the section records take.
    void dumpSize() const;
    // Gives every non-executable section its data kind (1 read-only data, 2
    // uninitialized data) and sets the given flags that a section of the kind
    // exists: readOnly and pid for kind 1, uninitialized for kind 2.  A ROM
    // section of the rom option whose RAM side is missing or empty counts as
    // uninitialized data (ob_symbl_rtop.cpp).
    void markDataKind(uint16_t* readOnly, uint16_t* uninitialized, uint16_t* pid);
    CMList m_sections;
    OBString* m_names;
    // The uninitialized-data sections whose start and end the table C$BSEC holds.
    std::vector<OBSection*> m_initialBss;
};

class OBSectionSubList {
public:
    OBSectionSubList(OBString* names, uint16_t debug) : m_names(names), m_debug(debug) {}
    ~OBSectionSubList() { deleteAll(); }
    CMPosition create(const OBSectionInfo& info);
    static OBSectionSub* at(CMPosition p) { return p ? static_cast<OBSectionSub*>(p->m_data) : nullptr; }
    // The module a piece was loaded from; null for no piece.
    static CMPosition moduleOf(CMPosition p) {
        const OBSectionSub* piece = at(p);
        return piece ? piece->m_module : nullptr;
    }
    // Removes and destroys the pieces after a position (all when it is null), each
    // first taken out of its section.
    void removeAfter(CMPosition last, OBSectionList& sections);
    void deleteAll();
    uint32_t getCount() const { return m_pieces.getCount(); }
    // Before the relocatable output with link information is built: every piece
    // of a relocatable section stands at its module's address 0, as in the module
    // it came from; an absolute piece keeps its address.
    void prepareSectionSubsForRel();
    void dump(const char* heading) const;
    // The count, the memory the piece records take and their object code's bytes.
    void dumpSize() const;
    uint32_t objectSize() const;
    CMList m_pieces;
    OBString* m_names;
    uint16_t m_debug;
};
