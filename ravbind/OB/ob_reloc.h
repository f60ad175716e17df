// Relocation records.  A relocation is an expression: a run of consecutive ELF
// relocation entries of one section in postfix order, whose last entry (a type code
// below 0x80, or for PT outside 0x80-0x9F) names the field to write.  OBRelocation
// holds one run as terms; OBRelocationList holds the relocations of the program or
// the debug sections in load order.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "CM/cm_list.h"

class OBObject;
struct OBLoadSection;
class OBModule;

struct OBRelocationTerm {
    CMPosition m_symbol = nullptr;
    uint8_t m_type = 0;
    uint8_t m_more = 0;
    uint8_t m_spare[2] = {0, 0};
    int32_t m_addend = 0;
    uint32_t m_offset = 0;
    CMPosition m_symbol2 = nullptr;
};

struct OBRelocation {
    CMPosition m_piece = nullptr;
    CMPosition m_module = nullptr;
    OBRelocationTerm* m_terms = nullptr;
    uint32_t m_termCount = 0;
    uint8_t m_flag = 0;
    int32_t m_optimizerIndex = -1;
    // Set when solving for a relocatable form takes the relocation out of the list.
    uint8_t m_dropped = 0;
};

class OBRelocationList {
public:
    explicit OBRelocationList(uint32_t mode = 0) : m_mode(mode) {}
    virtual ~OBRelocationList() { deleteAll(); }
    OBRelocationList(const OBRelocationList&) = delete;
    OBRelocationList& operator=(const OBRelocationList&) = delete;
    virtual bool isPaged() const { return false; }
    // Deletes the list's work file, if it has one (the abort path calls it, since
    // the run then ends without destroying its tables).
    virtual void removeWorkFile() {}
    void clear() { deleteAll(); }
    // Builds the relocations of one relocation section: count entries of entrySize
    // bytes at entries (byte order order); kind 2 with explicit addends, 3 without.
    // Status 0, 3320, 3112, or 4000 with the internal code in internalCode.
    uint32_t makeRelocationTable(CMPosition module, const OBModule& moduleRecord, OBObject* target,
                                 CMPosition targetPiece, const uint8_t* entries, uint32_t entrySize,
                                 uint32_t count, uint8_t order, int kind, uint16_t machine, uint32_t flags);
    // The addend of a REL entry, taken out of the object code at the field.
    static uint32_t getRelAddend(OBObject& code, uint32_t offset, uint8_t type, uint16_t machine, uint32_t flags,
                                 int32_t& addend);
    static const char* getTypeName(uint16_t machine, uint8_t type);
    void removeAfter(uint32_t count);
    void deleteAll();
    // Once every input is loaded: the list gives back what its growth left unused.
    void shrinkToFit() { m_relocations.shrink_to_fit(); }
    uint32_t getCount() const { return static_cast<uint32_t>(m_relocations.size()); }
    // 1 short-form records (the debug list), 0 long-form.
    uint32_t getMode() const { return m_mode; }
    const OBRelocation& get(uint32_t i) const { return m_relocations[i]; }
    OBRelocation& at(uint32_t i) { return m_relocations[i]; }
    void dump(const char* heading) const;
    // Relocation solving (ob_relocex.cpp): 1 done, 0 stopped after a message.
    uint16_t solveRelocationList(uint16_t debug);
    uint16_t solveForRelocatableForm();
    uint32_t getTotalTerms() const { return m_totalTerms; }

private:
    // Grown block by block, so that a long list is never copied to grow and never
    // holds room it does not use; records keep their addresses while the list grows.
    std::deque<OBRelocation> m_relocations;
    std::vector<OBRelocationTerm*> m_termArrays;  // one per relocation section
    std::vector<uint32_t> m_arrayFirstRelocation;
    uint32_t m_totalTerms = 0;
    uint32_t m_mode;
};

// The relocation lists of memory=low: their work file is made in the temporary
// directory (3310 when that fails).  The records themselves stay in memory until the
// lists kept on file are built.
class OBPagedRelocationStore : public OBRelocationList {
public:
    explicit OBPagedRelocationStore(uint32_t mode = 0);
    ~OBPagedRelocationStore() override;
    bool isPaged() const override { return true; }
    void removeWorkFile() override;
    const char* getFileName() const;

private:
    char* m_fileName = nullptr;
};
