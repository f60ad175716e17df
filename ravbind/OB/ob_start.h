// The start list: the placement plan of one link.  Start groups (OBStartManage) are
// runs of sections placed one after another from one address; the continue list
// links the groups that lie at one address as overlays ([OVER]) and the groups that
// follow a group directly (<CONT>).  The start option fills the list with named
// groups, address placement completes it with the absolute and the remaining
// sections and gives every group its address and size.
#pragma once
#include <cstdint>
#include <functional>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBSection;
class OBLinkModel;
class OBSectionList;
class OBElfHeader;
class OBLinkModel;
struct OBSymbol;

// Whether a section name matches a pattern of the options (`*` any run of characters).
bool ob_matchSectionPattern(const char* pattern, const char* name);

// One section of a start group.
struct OBStartSection {
    CMString m_name;
    uint32_t m_address = 0;
    uint32_t m_size = 0;
    OBSection* m_section = nullptr;
};

class OBStartManage {
public:
    OBStartManage() {}
    OBStartManage(const char* name, uint32_t address, uint32_t overlayGroup, uint32_t overlayNumber,
                  uint32_t continueGroup);
    ~OBStartManage();
    OBStartManage(const OBStartManage&) = delete;
    OBStartManage& operator=(const OBStartManage&) = delete;
    CMPosition addTailData(const char* name, uint32_t address, uint32_t size);
    static OBStartSection* at(CMPosition p) { return p ? static_cast<OBStartSection*>(p->m_data) : nullptr; }
    void removeRecord(CMPosition p);
    // The section of the group's last record (null when the group is empty or unplaced).
    OBSection* getLastSection() const;
    CMPoolList m_records{50};
    uint32_t m_address = 0;
    uint32_t m_size = 0;
    uint32_t m_overlayGroup = 0;
    uint32_t m_overlayNumber = 0;
    uint32_t m_continueGroup = 0;
};

// One record of a continue group; it owns the records on its next and overlay links.
struct OBStartContinue {
    explicit OBStartContinue(OBStartManage* group) : m_group(group) {}
    ~OBStartContinue();
    OBStartContinue(const OBStartContinue&) = delete;
    OBStartContinue& operator=(const OBStartContinue&) = delete;
    OBStartManage* m_group;
    OBStartContinue* m_next = nullptr;
    OBStartContinue* m_overlay = nullptr;
    uint16_t m_cpuType = 0xFFFF;
    OBStartContinue* m_origin = nullptr;
};

class OBStartList {
public:
    OBStartList() {}
    ~OBStartList();
    OBStartList(const OBStartList&) = delete;
    OBStartList& operator=(const OBStartList&) = delete;
    static OBStartManage* groupAt(CMPosition p) { return p ? static_cast<OBStartManage*>(p->m_data) : nullptr; }
    static OBStartContinue* continueAt(CMPosition p) {
        return p ? static_cast<OBStartContinue*>(p->m_data) : nullptr;
    }

    CMPosition addTailData(const char* name, uint32_t address, uint32_t overlayGroup, uint16_t sameAddress);
    CMPosition addTail(const char* name, uint32_t address, uint32_t overlayGroup, uint16_t sameAddress);
    CMPosition insertBeforeData(CMPosition before, const char* name, uint32_t address, uint32_t overlayGroup,
                                uint16_t sameAddress);
    CMPosition insertBefore(CMPosition before, const char* name, uint32_t address, uint32_t overlayGroup,
                            uint16_t sameAddress);
    void addContinue(CMPosition group);
    void deleteAt(CMPosition group);
    bool findEntry(const OBSection* section, CMPosition& group, CMPosition& record) const;
    void removeContinue(OBStartManage* group);
    void makeContinueList();
    void clearContinueList();
    void removeAllGroups();
    bool addrSort();
    void adjustContGrpNo();

    // Wildcard and overlay passes of the placement.
    bool expandAstriskSection(const OBSectionList& sections);
    bool checkOverlayGroup();
    bool setOverLaySection(const OBSectionList& sections);
    bool isSameOverlay(const char* name1, const char* name2) const;

    // WZ word mode of a big-endian WZ output (nothing for other outputs and forms):
    // the padding of code pieces to whole words, and the code byte-order change (0,
    // or -1 on code that is not made of whole words).
    int padStartGroups(const OBElfHeader& header, int form);
    int changeCodeEndian(const OBElfHeader& header, int form);
    int execChangeEndian(OBStartManage& group);

    void dumpStartList() const;
    void dumpContinueList() const;
    // The placed code, section by section in start-list order: each section's
    // pieces (as dumpSectionSubs) and the bytes of each at their addresses.
    void dumpObjectCode(const OBLinkModel& model) const;

    // Division of start groups across the gaps between memory spaces of one kind
    // (cpu=STRIDE), run once after address placement.
    bool avoidReservedArea(OBLinkModel& model, int form);
    bool sortContinue();
    static uint32_t getGroupStart(const OBStartContinue* head);
    static uint32_t getGroupEnd(const OBStartContinue* head);

    // The continue group (its head's position) whose records or overlay alternatives
    // hold the start group, and the record of that group whose alternatives hold it;
    // none and an internal error when no group holds it.
    CMPosition getGrpupPos(const OBStartManage* group) const;
    OBStartContinue* getOverlayTopContinue(const OBStartManage* group) const;

    // The WZ base symbols of the binary map (kind 1 __ROM_TOP, 2 __RAM_TOP, 3
    // __PID_TOP; null when not made) with the section that gave each its value;
    // `state` answers the map's placement state of a section (2: code or after code
    // in its chain).  checkMapDisableWithBase: 1 when a later link could move the
    // base in a way the map cannot describe, so the map must be written disabled.
    // adjustBaseMergine: lowers the symbol by the alignment margin the sections of
    // its continue group may put in front of the base section.
    using BaseMapState = std::function<uint8_t(const OBSection*)>;
    int checkMapDisableWithBase(uint8_t kind, const OBSection* base, const OBSymbol* symbol,
                                const BaseMapState& state) const;
    void adjustBaseMergine(uint8_t kind, const OBSection* base, OBSymbol* symbol, const BaseMapState& state) const;

    CMPoolList m_groups{50};
    CMPoolList m_continues{50};
    uint32_t m_overlayGroupMax = 0;
    uint32_t m_overlayMax = 0;
    uint32_t m_continueCounter = 0;

private:
    OBStartManage* makeGroup(const char* name, uint32_t address, uint32_t overlayGroup, uint16_t sameAddress,
                             const char* code);
};

// The start list of the run (created on first use, emptied by every placement).
OBStartList& ob_startList();

// "Dump OBSection \"name\"" and, per piece, its index, address and module.
void ob_dumpSectionSubs(const OBLinkModel& model, const OBSection& section);
