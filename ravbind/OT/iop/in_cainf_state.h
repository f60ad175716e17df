// The $iop reader's record of one link, shared by the reader's source files:
// the current image's header fields, where each kind's last block lies in it,
// its string block, and the link-wide values that the readers merge over all
// units.  The link makes it before its inputs load and the optimizer's
// context refers to it; nothing else holds one.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_picpid.h"
#include "OT/iop/in_cainf_regassign.h"

struct GREG_INF;
struct REGSAVE_INF;
struct RTSINF;
struct SNI_VAR;
struct SNINameEntry;

// A module of the stack information file: its object file and module,
// whether a function or variable of it is written (used), and its name.
struct SNIModuleEntry {
    uint32_t used;
    CMPosition objFile;
    CMPosition module;
    uint32_t name;
};

struct INReaderState {
    // The current image.
    OBObjectFile* m_unit = nullptr;
    uint8_t m_version = 0;
    uint8_t m_language = 0;
    uint16_t m_entrySize = 0;
    uint32_t m_tableOffset = 0;
    uint32_t m_entryCount = 0;
    INBlockLocation m_blocks[256];
    const uint8_t* m_strings = nullptr;
    uint32_t m_stringSize = 0;
    // The pass.
    CMPosition m_current = nullptr;
    uint16_t m_restart = 0;
    uint16_t m_forbidRequest = 0;
    uint16_t m_duplicateSection = 0;
    uint16_t m_utlMissing = 0;
    uint16_t m_warned1502 = 0;
    uint16_t m_warned1510 = 0;
    uint32_t m_featureMask = 0;
    uint32_t m_cpuKind = 0;
    uint16_t m_firstUnitDone = 0;
    uint8_t m_byteOrder = 0;
    // The settings merged over the link's units: PIC and PID, the fixed and
    // base registers, and the pointer sizes of the block-start section.
    PICPID_INF m_picPid{};
    LINK_REGINF m_linkRegisters{};
    uint8_t m_pointerSizes = 0;
    // The register-save records of the link's functions in reading order,
    // and the record of each function symbol (the list holds one at most).
    REGSAVE_INF* m_regSaveHead = nullptr;
    REGSAVE_INF* m_regSaveTail = nullptr;
    std::unordered_map<CMPosition, REGSAVE_INF*> m_regSaveBySymbol;
    // The symbols of the current unit's module by their offset in their
    // section piece.
    INIndex* m_moduleIndex = nullptr;
    // The link-wide lists of the readers of modules and global registers;
    // each list's free routine empties it.
    GREG_INF* m_globalRegisters = nullptr;
    STKSCT_ENTRY* m_stackSections = nullptr;
    // The return points read for the rts file, and the units they were read from.
    RTSINF* m_rtsHead = nullptr;
    RTSINF* m_rtsTail = nullptr;
    std::vector<CMPosition> m_rtsUnits;
    // The variables of the stack information, in reading order.
    SNI_VAR* m_varHead = nullptr;
    SNI_VAR* m_varTail = nullptr;

    // The stack information file's edit (in_sni): its table of names with
    // their hash (1021 buckets of the names' byte sums), made when the edit
    // starts; the table of the link's modules; the time of the edit; and the
    // file made, held until the module is written (in_SNI_Write_File), so
    // that a link that fails on the way leaves none.
    SNINameEntry* m_sniBuckets[1021] = {};
    std::vector<char> m_sniNames;
    bool m_sniNamesMade = false;
    std::vector<SNIModuleEntry> m_sniModules;
    char m_sniStamp[14] = {};
    std::string m_sniFileName;
    std::vector<uint8_t> m_sniFile;
    bool m_sniFileHeld = false;
};

// Empties the block-location table and the current image's header state.
void in_Clear_Block_Table(INReaderState& st);
// Under OPT_SETUP: a reader's heading, its block's place and a hex dump of it.
void in_dumpBlock(const char* reader, const uint8_t* start, INBlockLocation block);
