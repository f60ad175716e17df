// The options that act on the link itself rather than on its inputs or outputs:
// define (forced definitions of external references), delete (symbols left out of
// the output, or modules out of a library), entry (the start address), cpu (the
// memory map of the target) and the two list options absolute_forbid and
// aligned_section.  Each keeps what its value says; the link steps of the main
// frame call the onStart hooks at their fixed points.
#pragma once
#include <cstdint>

#include "CD/cd_command.h"
#include "CM/cm_endian.h"
#include "CM/cm_string.h"

class OBLinkModel;
class OBSectionList;

// ---- define ----
struct CDDefine : CDValueItem {
    int addDefine(const char* symbol, const char* target, const CMValue64& value, uint32_t kind);
    CMString getSymbol() const { return m_symbol; }
    CMString getTarget() const { return m_target; }
    CMString m_symbol;
    CMString m_target;
    CMValue64 m_value;
    uint32_t m_kind = 0;  // 0 another symbol, 1 a value
};

class CDDefineCommand : public CDCommand, public CDValueList {
public:
    CDDefineCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    void dump() override;
    // The link step "edit DEFINE command".
    int startAll(OBLinkModel& model);
    int onStart(OBLinkModel& model, CDDefine& record);

private:
    int parseDefine(const char* element, CMList& added);
};

// ---- delete ----
struct CDDeleteItem : CDValueItem {
    CMString m_file;
    CMString m_name;
    uint16_t m_kind = 0;  // 1 a symbol of any file; 0 a symbol of m_file, or a module
    CMString m_text;
};

class CDDeleteCommand : public CDCommand, public CDValueList {
public:
    CDDeleteCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); m_count = 0; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    // The link step "delete symbol", for one item.
    int onStart(OBLinkModel& model, CDDeleteItem& item);
    int startAll(OBLinkModel& model);
    // The symbols to delete lose their debug descriptions first.
    void startDebug(OBLinkModel& model);
    uint32_t m_count = 0;

private:
    int parseDelete(const char* element, uint16_t& kind, CMString& file, CMString& names);
};

// ---- entry ----
class CDEntryCommand : public CDCommand {
public:
    CDEntryCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_symbol.empty(); m_address.clear(); m_kind = 0; m_entrySymbol = nullptr; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // The link step "entry": sets the output's entry address.
    int onStart(OBLinkModel& model);
    // After the link-time optimizer: an entry that a symbol gave is that
    // symbol's address now (the code before it may have moved).
    void followSymbol(OBLinkModel& model) const;
    CMString m_symbol;
    CMValue64 m_address;
    uint32_t m_kind = 0;  // 0 symbol, 1 address

private:
    CMPosition m_entrySymbol = nullptr;  // the symbol that gave the entry
    int setAddress(OBLinkModel& model, uint32_t address, bool symbolDelete);
};

// ---- cpu ----
enum {
    CD_CPU_ROM = 0, CD_CPU_TEMP1 = 1, CD_CPU_RAM = 2, CD_CPU_TEMP3 = 3, CD_CPU_TEMP4 = 4, CD_CPU_XROM = 5,
    CD_CPU_XRAM = 6, CD_CPU_YROM = 7, CD_CPU_YRAM = 8, CD_CPU_FIX = 11, CD_CPU_KINDS = 12
};

struct CDCpuArea : CDValueItem {
    uint16_t m_kind = 0;
    CMValue64 m_start;
    CMValue64 m_end;
    uint32_t start() const { return m_start.m_low; }
    uint32_t end() const { return m_end.m_low; }
};

struct CDCpuSpace {
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    uint16_t m_kind = 0;
    CDCpuSpace* m_next = nullptr;
};

class CDCpuCommand : public CDCommand, public CDValueList {
public:
    CDCpuCommand(uint32_t id, const char* name, const char* abbr);
    ~CDCpuCommand() override { freeGaps(); }
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int compareRange(CDValueItem* item, uint32_t start, uint32_t end) override;
    void dump() override;

    CMPosition getTopSpace() const;
    CDCpuArea* getNextSpace(CMPosition& position) const;
    CDCpuArea* findSpace(uint32_t address) const;
    int checkAddress(uint32_t address) const;
    int checkRange(uint32_t start, uint32_t end) const;
    int checkRangeWithType(uint32_t start, uint32_t end, uint16_t kind) const;
    int putAddressError(const char* option, uint32_t address) const;
    int putRangeError(const char* option, char separator, uint32_t start, uint32_t end) const;
    int checkOverlap(const CDCpuArea* area) const;
    CDCpuSpace* getCpuSpace(uint32_t kind) const;
    // The link step after address solving: with STRIDE, the start groups are
    // divided around the gaps between spaces of one kind.
    int onStart(OBLinkModel& model, int form);
    // After a division: fsymbol names the new parts of the sections it names; 1
    // when done, 0 after an internal error or 3320.
    int followOtherCommand(OBLinkModel& model);
    bool hasSpaces() const { return getTopSpace() != nullptr; }
    static bool isSpaceKind(uint16_t kind) { return kind <= 8 || kind == CD_CPU_FIX; }

    const char* m_kindNames[CD_CPU_KINDS];
    const char* m_kindAbbreviations[CD_CPU_KINDS];
    uint8_t m_source = 0xFF;  // 0xFF none, 0 range list, 1 cpu information file
    uint16_t m_stride = 0;
    CDCpuSpace* m_cpuSpace[CD_CPU_KINDS] = {};

private:
    int parseSpace(const char* element, uint16_t& kind, CMValue64& start, CMValue64& end);
    int excludeFixArea();
    void sortSpace();
    int makeCpuSpace();
    void freeGaps();
    void dumpSpace(const CDCpuArea& area) const;
    void dumpCpuSpace() const;
};

// The placement check of sections against the memory spaces of cpu: true when the
// option gives no spaces (the machine's address check then applies); otherwise
// every section that lies in no space is 2320 and the result is false.
class OBStartList;
bool cd_checkSectionsWithCpu(const OBStartList& list, const OBLinkModel& model, int form);

// ---- absolute_forbid, aligned_section ----
struct CDRangeItem : CDValueItem {
    uint32_t m_start = 0;
    uint32_t m_size = 0;
};

class CDAbsoluteForbidCommand : public CDCommand, public CDValueList {
public:
    CDAbsoluteForbidCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    int compareRange(CDValueItem*, uint32_t, uint32_t) override { return -1; }
    void dump() override;

private:
    int readRange(const char* item, CMValue64& start, CMValue64& size);
};

class CDAlignedSectionCommand : public CDCommand, public CDValueList {
public:
    CDAlignedSectionCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // Gives the named sections the alignment of 16 before placement.
    int onStart(OBLinkModel& model);
};

// ---- fsymbol ----
class CDFsymbolCommand : public CDCommand, public CDValueList {
public:
    CDFsymbolCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    // The link step "fsymbol": writes the symbol address file.
    int onStart(OBLinkModel& model);
};

// ---- contiguous_section, data_stuff ----
class CDContiguousSectionCommand : public CDCommand, public CDValueList {
public:
    CDContiguousSectionCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int finalize(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    void dump() override;
    // Marks the sections the names select as contiguous (1100 for a name that
    // selects none).
    void checkSpecSection(OBSectionList& sections);
};

class CDDataStuffCommand : public CDCommand {
public:
    CDDataStuffCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int onStore(CDArgument& argument, CMList&) override { return storeSwitch(*this, argument); }
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    // The link step "check DATA_STUFF command"; false when the link must end.
    bool onStart(OBLinkModel& model);
};

// ---- jump_entries_for_pic ----
class CDJumpEntriesForPicCommand : public CDCommand, public CDValueList {
public:
    CDJumpEntriesForPicCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
};

// ---- crc ----
struct CDCrcRange {
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    CDCrcRange* m_next = nullptr;
};

class CDCrcCommand : public CDCommand {
public:
    CDCrcCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    ~CDCrcCommand() override { freeRanges(); }
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    uint8_t getCrcSize();
    int checkOverlapRange(uint32_t start, uint32_t end);
    uint8_t getCodeEndian();

    uint32_t m_address = 0;
    uint8_t m_polynomial = 0xFF;  // 0 CRC-CCITT, 1 CRC-16
    CDCrcRange* m_ranges = nullptr;
    uint8_t m_crcSize[2] = {2, 2};
    uint8_t m_endian = 0;  // 0 the link's, 1 little, 2 big

private:
    void freeRanges();
    int reject() { initialize(); return -1; }
};

// ---- cachesize, byte_count ----
class CDCachesizeCommand : public CDCommand {
public:
    CDCachesizeCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_size = 0x2000; m_alignment = 0x20; m_implied = 0; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int finalize(int form, int process) override;
    void dump() override;
    uint32_t m_size = 0x2000;
    uint32_t m_alignment = 0x20;
    uint16_t m_implied = 0;

private:
    int readPart(const char* part, const char* keyword, uint32_t& value, uint32_t limit);
};

class CDByteCountCommand : public CDCommand {
public:
    CDByteCountCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_byteCount = 0xFF; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    uint8_t m_byteCount = 0xFF;
};

// ---- rom ----
class OBSection;
struct CDRomPair : CDValueItem {
    CMString m_rom;
    CMString m_ram;
};

class CDRomCommand : public CDCommand, public CDValueList {
public:
    CDRomCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    static int findItem(const CDRomPair& pair, const char* rom, const char* ram);
    // The link step after loading: pairs each ROM section with its RAM section,
    // making the RAM section when no input has one.  -1 ends the link.
    int onStart(OBLinkModel& model);
    // PT outputs: the boundary symbols of every RAM section that no input has (the
    // link makes those sections later); 1.
    int defineRamBoundSymbols(OBLinkModel& model);

private:
    bool parseRomPair(const char* token, CMString& rom, CMString& ram);
    bool createRAM(OBLinkModel& model, OBSection& rom, const char* ramName);
    bool notcreateRAM(OBLinkModel& model, OBSection& rom, OBSection& ram, const char* ramName);
    bool copyPieces(OBLinkModel& model, OBSection& rom, OBSection& ram);
};

// ---- vect, vectn ----
// A vector target: a symbol name, or an address.  The symbols are known only once
// the inputs are loaded; then a name that no input defines but that reads as
// hexadecimal becomes that address.
enum { CD_VECT_NONE = 0, CD_VECT_SYMBOL = 1, CD_VECT_ADDRESS = 3 };

struct CDVectTarget {
    uint32_t m_mode = CD_VECT_NONE;
    CMString m_symbol;
    uint32_t m_address = 0;
    void clear() { m_mode = CD_VECT_NONE; m_symbol.empty(); m_address = 0; }
};

// The number of vectors of the table of a machine; 0 when it has none.
uint32_t cd_vectorCount(uint16_t machine);

class CDVectCommand : public CDCommand {
public:
    CDVectCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_target.clear(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // Resolves the target against the loaded symbols; drops the option when the
    // machine has no vector table or the target cannot be resolved.
    void checkCommandAfterLoad(OBLinkModel& model);
    CDVectTarget m_target;
};

class CDVectnCommand : public CDCommand {
public:
    static constexpr uint32_t kSlots = 256;
    CDVectnCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    void checkCommandAfterLoad(OBLinkModel& model);
    // Copies slot number into target: 1, or 0 for a number beyond the slots.
    int getSlot(uint32_t number, CDVectTarget& target) const;
    CDVectTarget m_slots[kSlots];

private:
    void storeItem(const char* item, bool& stored);
};

// Reads an option's vector target text: 0, or -1 after its message.
int cd_readVectTarget(const char* option, const char* text, CDVectTarget& target);
// Resolves a symbol target after loading: true when it is defined or reads as an
// address (it then becomes that address); false after 2133 or 2013.
bool cd_resolveVectTarget(OBLinkModel& model, const char* option, CDVectTarget& target);
