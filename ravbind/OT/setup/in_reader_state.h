// The $iop reader's record of one link, shared by the reader's source files
// and read by the set-up and the release of the records, with the records
// it holds by value: the current image's header fields, where each kind's
// last block lies in it, its string block, and the link-wide values that the
// readers merge over all units.  The link makes it before its inputs load
// and the optimizer's context refers to it; nothing else holds one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/oc_position.h"

class OBObjectFile;
struct GREG_INF;
struct INIndex;
struct JSRINF;
struct LITRINF;
struct OTPassContext;
struct MOVINF;
struct OFFINF_KX;
struct REGSAVE_INF;
struct RTSINF;
struct SCT_SUB_OPT;
struct SNI_CHILD;
struct SNI_KIND7;
struct SNI_OWN;
struct SNI_VAR;
struct SYM_OPT;

// Where the last block of each kind lies in the current image.
struct INBlockLocation {
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
};

// The link's PIC and PID settings, as the first unit that states each fixes them.
struct PICPID_INF {
    uint16_t pic;
    uint16_t pid;
    uint16_t pidExtra;
    uint8_t pidBase;
    uint16_t picSet;
    uint16_t pidSet;
};

// The link's fixed and fast-interrupt registers and its first and reference
// base registers of ROM, RAM and SFR, merged over the units.
struct LINK_REGINF {
    uint32_t fixed;
    uint32_t fastInterrupt;
    uint16_t fastInterruptSet;
    uint8_t firstRom, firstRam, firstSfr;
    uint16_t firstSet;
    uint8_t referenceRom, referenceRam, referenceSfr;
    uint16_t referenceSet;
};

// A stack section met by the section reader (flags bit 0: reported).
class OBSection;
class OBSectionSub;
struct STKSCT_ENTRY {
    STKSCT_ENTRY* next;
    OBSection* section;
    OBSectionSub* piece;
    CMPosition piecePos;
    CMPosition objFilePos;
    uint8_t flags;
};
// The symbols called as operating-system parameter functions (call kind 7),
// one record per such call in reading order (the definition's symbol when the
// callee is a reference), kept while the stack option is given: the reference
// merge marks their stack information and empties the list.
struct OS_PARAM_FUNC {
    OS_PARAM_FUNC* next;
    CMPosition symbol;
};

// A module of the stack information file: its object file and module,
// whether a function or variable of it is written (used), and its name.
struct SNIModuleEntry {
    uint32_t used;
    CMPosition objFile;
    CMPosition module;
    uint32_t name;
};

// The last hit of the relocation search: piece, place (index + 1) and offset.
struct INRelocHit {
    CMPosition piece = nullptr;
    uint32_t place = 0;
    uint32_t offset = 0;
};

// The unit, piece and section sub the offset records made last hang on, with
// the number of their place: a reader makes its records a piece at a time,
// and each one repeats the same three positions.  A place's number never
// changes, so the number holds for as long as the three positions are the
// same.
struct INRecordPositions {
    CMPosition unit = nullptr;
    CMPosition piece = nullptr;
    CMPosition section = nullptr;
    uint32_t place = 0;
};

// The PQ call graph: its owner (function) and call entries.
struct INCallLists {
    CMPoolList owners{50};
    CMPoolList calls{50};
};

// A deleted call waiting for its caller's function-call record.
struct INPendingChild {
    INPendingChild* next;
    SNI_CHILD* child;
    SYM_OPT* caller;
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
    // each name's offset in it, made when the edit starts; the table of the
    // link's modules; the time of the edit; and the file made, held until the
    // module is written (in_SNI_Write_File), so that a link that fails on the
    // way leaves none.
    std::unordered_map<std::string, uint32_t> m_sniNameOffsets;
    std::vector<char> m_sniNames;
    // The end of the name table as the offsets handed out give it (each name's
    // offset and length), kept apart from the table so that the file's name
    // block can be checked against it.
    uint32_t m_sniNamesEnd = 0;
    bool m_sniNamesMade = false;
    std::vector<SNIModuleEntry> m_sniModules;
    char m_sniStamp[14] = {};
    std::string m_sniFileName;
    std::vector<uint8_t> m_sniFile;
    bool m_sniFileHeld = false;

    // Where the readers last inserted in the middle of a piece's chains: the
    // literal, MOV, offset and branch records after which the last record
    // went, and the piece whose branch list holds the branch hint.  They are
    // forgotten when the piece being read changes and when the lists they
    // point into are freed; the relocation search resumes from its last hit.
    LITRINF* m_litrHint = nullptr;
    MOVINF* m_movHint = nullptr;
    OFFINF_KX* m_chainHint = nullptr;
    JSRINF* m_jsrHint = nullptr;
    const SCT_SUB_OPT* m_jsrHintPiece = nullptr;
    INRelocHit m_relocHit;
    INRecordPositions m_recordPositions;
    // The stack information's function list in reading order (the passes
    // add the functions they make), and the deleted calls waiting for their
    // caller's function-call record.
    SNI_OWN* m_ownHead = nullptr;
    SNI_OWN* m_ownTail = nullptr;
    INPendingChild* m_pendingChildren = nullptr;
    // The call graph of the PQ family's stack information (the passes add
    // to it too), the calls of kind 7 and the symbols they call, and the
    // linker's module of the generated operating-system service symbols.
    std::unique_ptr<INCallLists> m_pqLists = std::make_unique<INCallLists>();
    SNI_KIND7* m_kind7Head = nullptr;
    SNI_KIND7* m_kind7Tail = nullptr;
    OS_PARAM_FUNC* m_osParamHead = nullptr;
    OS_PARAM_FUNC* m_osParamTail = nullptr;
    CMPosition m_osModule = nullptr;
};

// What the set-up reads of the reader's lists and settings: the stack
// sections it met, the generated operating-system service functions, and the
// pointer sizes over all units (0x01 a block-start table without its pointer
// size, 0x02 4-byte pointers, 0x04 2-byte pointers).
inline STKSCT_ENTRY* in_Stack_Sections(const INReaderState& reader) { return reader.m_stackSections; }
inline OS_PARAM_FUNC* in_OSParam_Functions(const INReaderState& reader) { return reader.m_osParamHead; }
inline uint8_t in_Pointer_Size_Summary(const INReaderState& reader) { return reader.m_pointerSizes; }
