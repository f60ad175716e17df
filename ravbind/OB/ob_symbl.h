// OBSymbol and OBSymbolList: every symbol of every loaded module in one list of
// stable positions, the symbol-name table and four name hashes (global, static,
// section, and the rest).  Each symbol has one hash entry, in the hash of its kind;
// the symbols of no kind, and the first symbol of each object, are in the hash of
// kind 0.  Lookups over all symbols go through forEachOfName, hasName and
// forEachNameGroup, which walk the four hashes.  An object's symbol table is imported in one pass: its string table is
// appended as one block, so no name is copied per symbol, and the hashes read the
// names straight from that block.  The symbols themselves come from chunks that
// the list owns, not from one allocation each, and each record carries its own
// list links, so that a symbol and its position are one 64-byte slot; what a
// symbol refers to (its module, piece, linked symbol and output representative)
// it holds in four-byte references that convert to and from positions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "CM/cm_list.h"

class OBString;
class OBSection;
class OBSectionSub;
class OBSymbolHash;
class OBSymbolHashSub;

enum { STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2 };
enum {
    STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4, STT_SECTIN_SIZE = 13,
    STT_ENTRY_POINT = 14, MORDASK_STT_BIT_SYMBOL = 15
};
enum { SHN_UNDEF = 0, SHN_ABS = 0xFFF1, SHN_COMMON = 0xFFF2 };

// A module's or a piece's position in four bytes: 0 stands for null, n for the n-th
// position that the table of such positions was given.  A position keeps its
// number for the whole run (a node freed and handed out again is the same
// position), so two references compare as their positions do.  The table grows
// with the distinct positions seen, a few per module, and lasts for the run.
class OBPositionRef {
public:
    OBPositionRef() = default;
    OBPositionRef(std::nullptr_t) {}
    OBPositionRef(CMPosition p) : m_number(p ? numberOf(p) : 0) {}
    operator CMPosition() const { return m_number ? s_positions[m_number - 1] : nullptr; }
    CMPosition operator->() const { return *this; }
    CMPosition get() const { return *this; }

private:
    static uint32_t numberOf(CMPosition p);
    static std::vector<CMPosition> s_positions;
    uint32_t m_number = 0;
};

// A symbol's position in four bytes: 0 stands for null, n for the symbol in slot
// n of the symbol chunks (chunk number times the chunk size, plus the place in
// the chunk, plus 1).  Chunk numbers are shared by all symbol lists, so a
// reference names one symbol whichever list holds it.  Only positions of the
// symbol lists can be held: any other node gives a null reference.
class OBSymbolRef {
public:
    OBSymbolRef() = default;
    OBSymbolRef(std::nullptr_t) {}
    OBSymbolRef(CMPosition p);
    operator CMPosition() const;
    CMPosition operator->() const { return *this; }
    CMPosition get() const { return *this; }

private:
    uint32_t m_slot = 0;
};

// The list links of a symbol, the first member of its record: a symbol's position
// in the symbol list is the address of these links, and their data word points
// back at the record.  Copying a record copies none of them.
struct OBSymbolLinks : CMListNode {
    OBSymbolLinks() : CMListNode{nullptr, nullptr, nullptr} {}
    OBSymbolLinks(const OBSymbolLinks&) : OBSymbolLinks() {}
    OBSymbolLinks& operator=(const OBSymbolLinks&) { return *this; }
};

struct OBSymbol {
    OBSymbolLinks m_links;
    uint32_t m_name = 0;
    uint8_t m_info = 0;
    uint8_t m_status = 0;  // bit 0 delete, 1 rename, 2 define, 3 optimize delete, 4 deleted by option
    uint16_t m_linkStatus = 0;
    uint32_t m_value = 0;
    uint32_t m_size = 0;
    OBPositionRef m_module;
    OBPositionRef m_piece;
    OBSymbolRef m_link;
    uint16_t m_sectionIndex = 0;
    uint8_t m_sectionKind = 0;
    uint8_t m_other = 0;
    // Output: the symbol whose entry stands for this one and the index in the
    // output symbol table (the output symbol tables keep the name offsets).
    OBSymbolRef m_outputRepresentative;
    uint32_t m_outputIndex = 0;
    uint8_t binding() const { return m_info >> 4; }
    uint8_t type() const { return m_info & 0xF; }
    // 1 global hash, 2 static, 3 section, 0 the hash of the other symbols.
    int getHashKind() const;
};

// The symbol list: the links live in the records themselves, so a symbol and its
// position come from one slot.  Walks over positions (m_next, m_prev, the data
// word) are those of any CMListBase list.
class OBSymbolChain {
public:
    CMPosition getHeadPosition() const { return m_head; }
    CMPosition getTailPosition() const { return m_tail; }
    uint32_t getCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    CMPosition addTail(OBSymbol* s);
    // Before pos; at the head when pos is null.
    CMPosition insertBefore(CMPosition pos, OBSymbol* s);
    void removeAt(CMPosition pos);
    void removeTail() { removeAt(m_tail); }
    void removeAll();

private:
    CMListNode* m_head = nullptr;
    CMListNode* m_tail = nullptr;
    uint32_t m_count = 0;
};

// One section of the object being loaded, as the symbol import needs it.
struct OBLoadSection {
    CMPosition m_piece = nullptr;
    uint32_t m_nameOffset = 0;  // in the object's own section-name table
    uint8_t m_kind = 10;        // 0 program, 1 debug, larger: neither
    uint8_t m_marker = 10;
    uint8_t m_relocated = 0;    // a relocation section of the object names it
};

class OBSymbolList {
public:
    OBSymbolList();
    ~OBSymbolList();
    OBSymbolList(const OBSymbolList&) = delete;
    OBSymbolList& operator=(const OBSymbolList&) = delete;
    static OBSymbol* at(CMPosition p) { return p ? static_cast<OBSymbol*>(p->m_data) : nullptr; }
    // The name of the symbol at a position in the job's symbol list.
    static const char* nameOf(CMPosition p);
    // The name at an offset of the job's symbol-name table (null when outside).
    static const char* nameOfOffset(uint32_t offset);

    // Imports count entries of 16 bytes at symbols (byte order order) whose names lie
    // in strings (size bytes, checked to end with a NUL by the caller); sectionNames
    // are the object's own section names, for nameless section symbols.
    bool createSymbolList(const uint8_t* symbols, uint32_t count, uint8_t order, const uint8_t* strings,
                          uint32_t stringSize, const uint8_t* sectionNames, uint32_t sectionNameSize,
                          CMPosition module, const OBLoadSection* sections, uint32_t sectionCount,
                          uint16_t debugOff, uint16_t sectrel, CMPosition& first);
    // The entries of a name in the hash of one kind (0: the symbols of no kind).
    OBSymbolHashSub findSymbol(int kind, const char* name) const;
    // Every symbol of a name, whatever its kind: global, static, section, then the
    // others, each in the order they were entered.
    void forEachOfName(const char* name, const std::function<void(CMPosition)>& f) const;
    bool hasName(const char* name) const;
    // Every name of all symbols with its symbols (in forEachOfName's order), bucket
    // by bucket; in a bucket the names of the global hash come first, then those
    // that only the static, section or other hashes hold, each in entry order.
    void forEachNameGroup(const std::function<void(const std::vector<CMPosition>&)>& f) const;
    // Removes the symbols after a position (all when it is null) and cuts the name
    // table back; the hash entries of a removed module are taken out too.
    void removeAfter(CMPosition last, uint32_t nameSize);
    // Removes the symbols of the debugging information (names beginning ".debug" or
    // ".line"); the hashes are rebuilt from the symbols that stay.
    void removeDebugSymbols();
    // Removes the symbols of one module; the hashes are rebuilt from the others.
    void removeModuleSymbols(CMPosition module);
    void removeAll();
    uint32_t getCount() const { return m_symbols.getCount(); }
    // The symbols in load order, for walks that only read them.
    const OBSymbolChain& getList() const { return m_symbols; }
    OBString* names() const { return m_names; }
    bool mergeNames();
    void dump() const;
    // The count and the memory the symbol records take.
    void dumpSize() const;
    CMPosition m_entrySymbol = nullptr;

    // Resolution, values and output numbering (ob_symbl_ul.cpp).
    OBSymbolHash* getHash(int kind) const { return kind >= 0 && kind <= 3 ? m_hash[kind] : nullptr; }
    OBSymbolChain& symbols() { return m_symbols; }
    const OBSymbolChain& symbols() const { return m_symbols; }
    bool addBssSymbol(CMPosition piece, CMPosition module, uint32_t sectionName);
    // A local section symbol of a piece, put before another symbol of the list (at
    // the end when before is null), named nameless when the section has no name;
    // null after 3320.
    // The section symbol of a piece (a position of a piece list), found among the
    // symbols of the piece's module; null when it has none.
    CMPosition findSectionSubName(CMPosition piece) const;
    CMPosition insertSymbolBefore(CMPosition before, CMPosition piece, CMPosition module, uint32_t sectionName,
                                  const char* nameless = "");
    // A new symbol of a name and information byte, put before pos (after it with
    // after set) and entered in the hash of its kind; value, size and section index
    // are the caller's to set.  Null after 3320.
    CMPosition insertBeforeSymbol(CMPosition pos, const char* name, uint8_t info, CMPosition module,
                                  CMPosition piece, bool after);
    // The section symbol of a RAM piece that rom pairing made, from the section symbol
    // of its ROM piece (named romName, in the module of both pieces) and put after it;
    // true and nothing made when that module has no such symbol.
    bool createRamSectionSymbol(CMPosition ramPiece, CMPosition module, const char* romName, uint32_t ramName);
    OBSectionSub* findModuleBssPiece(const OBSymbol& symbol, const OBSection& bss) const;
    bool clearUndefSymbolList();
    bool linkEDERSymbol(int form, uint16_t machine);
    bool checkDuplicateSymbol();
    bool checkUndefSymbol(int form);
    void solveUndefSymbol(int form);
    void changeWeakToGlobal(int form);
    // Places a common in its module's ".bss" piece, giving the module one where it
    // has none; false after the numbered message when that cannot be done.
    bool allocateCommonSymbol(OBSymbol& symbol);
    // With the program pieces given, a symbol (other than a section symbol) of a ROM
    // piece that has a RAM copy takes the copy's address.
    void solveSymbolValue(int kind, int form, const class OBSectionSubList* pieces = nullptr);
    bool restoreRelFormValues();
    // Before the relocatable output with link information is built module by
    // module: every symbol takes back the value it has in its own module (its
    // offset in its piece), the symbols the delete option deleted after their
    // values were solved too, since the module images keep them.
    bool prepareSymbolsForRel();
    // After the pieces and the relocations went to their modules: no symbol keeps
    // the number an earlier output gave it, before each module numbers its own.
    void finishSymbolsForRel();
    void solveDebugSectionSymbolValue(int kind);
    // Moves a symbol from the global hash to the static hash when it becomes local.
    void makeLocal(CMPosition position);
    static uint32_t getValue(const OBSymbol& symbol);
    static OBSection* getSection(const OBSymbol& symbol);
    static uint8_t getOther(const OBSymbol& symbol);
    // The section boundary symbols of PT outputs of an absolute-style form
    // (ob_symbl_top.cpp): "__TOP_"/"__END_" and a section's name, global absolute
    // symbols set to the section's first address and the address past its end.
    bool defineTopEndSymbol(const char* name);
    bool createSectionTopEndSymbols(int form);
    bool addMissingTopEndSymbols(int form);
    bool setSectionTopEndValues(int form);
    // The reserved top symbols of WZ outputs of an absolute-style form
    // (ob_symbl_rtop.cpp): __ROM_TOP, __RAM_TOP and __PID_TOP, made only for
    // references that no input defines, set to the lowest constant-data,
    // uninitialized-data and constant-data address rounded down to a word.
    void checkReservedTopSymbols(uint16_t* rom, uint16_t* ram, uint16_t* pid);
    void findNeededTopSymbols(uint16_t& rom, uint16_t& ram, uint16_t& pid);
    bool createRomRamTopSymbol(uint16_t rom, uint16_t ram, uint16_t pid);
    bool makeRomRamTopSymbols(int form);
    bool setRomRamTopValues(int form);
    // The made reserved tops (null when not made) and, once their values are set,
    // the sections that gave them, for the binary map.
    CMPosition m_reservedTop[3] = {};
    OBSection* m_reservedTopSection[3] = {};
    CMPoolList m_undefined{50};
    uint16_t m_absoluteValues = 0;
    uint16_t m_relocatableValues = 0;

private:
    void walkNameGroups(const std::function<void(uint32_t bucket, uint32_t name, const std::vector<CMPosition>&)>& f) const;
    bool ensureTables();
    void rebuildHashes();
    OBSymbol* newSymbol();  // null when memory is exhausted (not reported)
    void freeSymbol(OBSymbol* symbol);
    void freeChunks();
    friend class OBSymbolRef;
    static const uint32_t kChunkBits = 10;  // 1024 symbols a chunk
    // Every chunk of every list, by chunk number (null: a number free for reuse), so
    // that a slot number names one symbol whatever list holds it.
    static std::vector<OBSymbol*> s_chunks;
    // The chunks by address, for the slot number of a position.
    static std::vector<std::pair<const OBSymbol*, uint32_t>> s_chunksByAddress;
    static uint32_t slotOf(CMPosition p);
    std::vector<uint32_t> m_chunkNumbers;  // this list's chunks, in the order made
    uint32_t m_chunkUsed = 0;
    std::vector<OBSymbol*> m_freeSymbols;
    OBSymbolChain m_symbols;
    OBString* m_names = nullptr;
    OBSymbolHash* m_hash[4] = {};
};

inline OBSymbolRef::OBSymbolRef(CMPosition p) : m_slot(p ? OBSymbolList::slotOf(p) : 0) {}

inline OBSymbolRef::operator CMPosition() const {
    if (!m_slot) return nullptr;
    uint32_t i = m_slot - 1;
    const uint32_t bits = OBSymbolList::kChunkBits;
    return &OBSymbolList::s_chunks[i >> bits][i & ((1u << bits) - 1)].m_links;
}
