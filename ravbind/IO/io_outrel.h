// IOOutRelFile: the relocatable output with link information (extension "rel").
// It does not merge the link into one object: every module of the link stays a
// relocatable ELF image of its own (an IOOutRelModule), written after a container
// header, a module table, the link information and two string tables that all
// images share.  The link information records what the link decided about the
// modules (symbol edits, references bound to definitions, binary modules, the
// order and the attributes of the sections), so that a later link that reads the
// container back (IOLoadObject::loadContainer) rebuilds the same link.
//
// Container (numbers in the byte order of byte 5):
//   0 magic 7F 'R' 'E' 'L', 4 version 1, 5 byte order, 6 1, 7 0, 8 u16 e_machine,
//   10 u16 0, 12 e_flags, 16 module table offset (36), 20 link information
//   offset, 24 symbol string table offset, 28 section-name string table offset,
//   32 first module image offset (a multiple of 4);
//   module table: count, then {image offset from the first image, name offset};
//   link information: 7F 'L' 'N' 'K' 1 8 0 0, block count n (1 to 5), n entries
//   {block number, offset from the start of the link information}, the blocks.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/cm_list.h"
#include "IO/io_o_tables.h"
#include "OB/ob_obfil.h"

class OBLinkModel;
class OBModule;
class OBRelocationList;
class OBSection;
class OBSectionSub;
class IOCompleteFile;

// One relocation entry of a module image.
struct IORelEntry {
    uint32_t m_offset, m_info, m_addend;
};

// One relocation table of a module image: the relocations of one of its pieces.
struct IORelTable {
    const OBSectionSub* m_piece = nullptr;
    const OBRelocationList* m_list = nullptr;  // the list the relocations are of
    std::vector<uint32_t> m_relocations;       // their indexes in that list
    std::string m_name;                        // ".rela" + the piece's section name
    std::vector<IORelEntry> m_entries;
};

// One section header of a module image.
struct IORelHeader {
    uint32_t m_name = 0, m_type = 0, m_flags = 0, m_address = 0, m_offset = 0, m_size = 0, m_link = 0, m_info = 0,
             m_align = 0, m_entsize = 0;
    const OBSectionSub* m_piece = nullptr;
};

// One entry of a module image's symbol table.
struct IORelSymbolEntry {
    uint32_t m_name = 0, m_value = 0, m_size = 0;
    uint8_t m_info = 0, m_other = 0;
    uint16_t m_section = 0;
};

// A symbol edit of block 1: the symbol's index in its module's table and the kind
// (1 renamed, 0 deleted).
struct IORelEdit {
    uint32_t m_index;
    uint8_t m_kind;
};

// A bound reference of block 2.
struct IORelBound {
    uint32_t m_referencing, m_module, m_defining;
};

// One module of the container, in link order.
class IOOutRelModule {
public:
    IOOutRelModule(uint32_t number, CMPosition position);
    uint32_t m_number;
    uint32_t m_offset = 0;  // from the first module image
    uint32_t m_size = 0;
    CMPosition m_position;
    OBModule* m_module;
    uint32_t m_name = 0;  // in the shared symbol string table
    std::vector<const OBSectionSub*> m_pieces;
    std::vector<const OBSectionSub*> m_debugPieces;
    std::vector<IORelTable> m_tables;  // program tables first, then debug tables
    // Its relocation-name list: each name once, with its offset in the shared
    // section-name table.
    std::vector<std::pair<std::string, uint32_t>> m_relaNames;
    // Its symbol table in output order; null for the null entry.
    std::vector<CMPosition> m_symbols;
    uint32_t m_localCount = 0;
    std::vector<IORelSymbolEntry> m_symbolEntries;
    // Its $iop data: its object files with the records its image holds, and the
    // bytes they make.
    std::vector<OBIopModuleFile> m_iopFiles;
    std::vector<uint8_t> m_iop;
    std::vector<IORelHeader> m_headers;
    std::unordered_map<const OBSectionSub*, uint32_t> m_headerOf;  // a piece's header index
    uint32_t m_symtab = 0;                                         // the index of ".symtab"
    uint32_t m_iopHeader = 0;                                      // the index of "$iop", 0 for none
    uint32_t m_firstTable = 0;                                     // the index of its first ".rela" header
    uint32_t m_sectionHeaderOffset = 0;
    std::vector<uint8_t> m_elfHeader;
    std::vector<IORelEdit> m_edits;
    std::vector<IORelBound> m_bound;
    uint32_t m_zeroBytes = 0;  // written before its image; only the first module has any
};

// What the build changes of the link and puts back after a successful write.
struct IORelLinkState {
    std::vector<uint32_t> m_pieceAddresses;
    std::vector<uint32_t> m_debugPieceAddresses;
    std::vector<uint32_t> m_symbolValues;
    uint16_t m_relocatableValues = 0;
};

class IOOutRelFile;
// A builder of one block of the link information; false ends the build.
using IOLinkInfoBuilder = bool (*)(IOOutRelFile& file, CMByteBuffer& block);

class IOOutRelFile {
public:
    IOOutRelFile(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug);
    // Output type 0 writes the file named after the first output file with the
    // extension "rel"; type 1 fills buffer.  1 success, 0 after the message (the
    // file object is then empty).  The link's piece addresses and symbol values
    // are put back after a successful write, so that later outputs see the link
    // unchanged.
    uint16_t writeOutRelFile(int outputType, std::vector<uint8_t>* buffer);
    // Writes the built container; 1, or 0 after the message.
    uint16_t outPut(int outputType, std::vector<uint8_t>* buffer);
    // The five blocks, the link-information header and the block table, the
    // blocks made by the builders of the table indexed by block number (1 to 5).
    uint16_t createLinkInfo();
    uint16_t createLinkInfo(const IOLinkInfoBuilder (&builders)[6]);
    // The offset in the shared section-name table of a relocation-table name of
    // the module; 0 after the internal error.
    uint32_t getRELANameIndex(const IOOutRelModule& module, const char* name) const;
    // Frees every module image, list and buffer.
    void reset();

    void saveLinkState(IORelLinkState& state) const;
    void restoreLinkState(const IORelLinkState& state) const;

    std::vector<IOOutRelModule>& modules() { return m_modules; }
    uint32_t getLinkInfoSize() const { return m_linkInfoSize; }
    const std::vector<uint8_t>& getLinkInfoHeader() const { return m_linkInfoHeader; }
    const CMByteBuffer& getBlockTable() const { return m_blockTable; }
    const CMByteBuffer& getBlock(int number) const { return m_blocks[number]; }

private:
    friend struct IOLinkInfoBlocks;
    bool build();
    bool createModules();
    bool handOutPieces();
    bool handOutRelocations();
    void layOutSectionNames();
    bool createModuleSymbolTable(IOOutRelModule& module);
    bool createModuleRelocationTable(IOOutRelModule& module);
    uint32_t localIndex(const IOOutRelModule& module, CMPosition symbol, bool& ok) const;
    bool createModuleObjectTable(IOOutRelModule& module);
    bool createSectionHeadersForRel(IOOutRelModule& module);
    bool createRelocationSectionForRel(IOOutRelModule& module, uint32_t& at);
    bool renewSectionID_ForRel(IOOutRelModule& module);
    void createModuleElfHeader(IOOutRelModule& module);
    void createModuleTable();
    void createHeader();
    void dump() const;

    class Target;
    bool writeObjectTableForRel(Target& target, const IOOutRelModule& module);
    bool writeIopSectionsForRel(Target& target, const IOOutRelModule& module);
    bool writeRelSymbolTableForRel(Target& target, const IOOutRelModule& module);
    bool writeDebugSectionsForRel(Target& target, const IOOutRelModule& module);
    bool writeModuleRelocationTables(Target& target, const IOOutRelModule& module);
    bool writeSectionHeaderForRel(Target& target, const IOOutRelModule& module);
    bool writePieces(Target& target, const IOOutRelModule& module, const std::vector<const OBSectionSub*>& pieces);

    const char* sectionName(uint32_t name) const;

    OBLinkModel& m_model;
    OBRelocationList& m_program;
    OBRelocationList& m_debug;
    uint8_t m_order;
    std::vector<IOOutRelModule> m_modules;
    std::unordered_map<CMPosition, uint32_t> m_moduleIndex;
    IOStringTable m_sectionNames;
    // The shared symbol string table: one copy of each name.
    std::vector<uint8_t> m_symbolNames;
    std::unordered_map<std::string, uint32_t> m_symbolNameIndex;
    uint32_t addSymbolName(const char* text);
    std::unordered_map<const OBSection*, uint32_t> m_sectionKey;
    uint32_t m_symtabName = 0;
    uint32_t m_iopName = 0;
    std::vector<uint8_t> m_header;  // 36 bytes
    CMByteBuffer m_moduleTable;
    std::vector<uint8_t> m_linkInfoHeader;  // 8 bytes
    CMByteBuffer m_blockTable;
    CMByteBuffer m_blocks[6];  // by block number; 0 unused
    uint32_t m_linkInfoSize = 0;
    uint32_t m_firstImage = 0;  // the offset of the first module image
};
