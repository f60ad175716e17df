// OBVectorMng: the interrupt vector tables that the linker makes for the machines
// that have them (PQ and PY: "vector", 64 entries of 4 bytes, and the special-page
// table "svector" of 2-byte entries below the top of the address space; WZ:
// "C$VECT", 256 entries).  The entries come from the vector records of the objects'
// optimization information, then the vectn option, then the vect option (or a
// handler __dummy_int or dummy_int) for the entries still empty.  The creation step
// makes the sections before placement; the fill step writes the addresses once the
// symbols have their values.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBLinkModel;
class OBObjectFile;

struct OBVectorEntry {
    enum { EMPTY = 0, GLOBAL = 1, LOCAL = 2, ADDRESS = 3 };
    uint32_t m_address = 0;
    CMPosition m_symbol = nullptr;
    CMPosition m_module = nullptr;
    CMString m_pending;  // a global handler not found when the entry was made
    uint32_t m_kind = EMPTY;
    void clear() { *this = OBVectorEntry(); }
    bool isSet() const { return m_kind == GLOBAL || m_kind == LOCAL || m_kind == ADDRESS; }
};

class OBVectorMng {
public:
    enum { SLOTS = 256 };
    // The manager of the link being made is the one the optimizer reaches.
    explicit OBVectorMng(OBLinkModel& model) : m_model(model), m_outer(s_current) { s_current = this; }
    ~OBVectorMng() { s_current = m_outer; }
    OBVectorMng(const OBVectorMng&) = delete;
    OBVectorMng& operator=(const OBVectorMng&) = delete;
    static OBVectorMng* current() { return s_current; }
    // PQ (machine 117, e_flags 0): one reference more for the symbol of every
    // vector entry from 18 on that names one (kinds GLOBAL and LOCAL).
    void addVectorRefCounts() const;
    static void addVectorRefCounts(const std::vector<OBVectorEntry>& table, uint16_t machine, uint32_t flags);
    // The creation step: 1 when it ran, 0 when the machine or the form has no table;
    // -1 after a fatal failure (memory).
    int createVectorTables(int form);
    // The fill step, after the symbols have their values; same results.
    int fillVectorTables(int form);
    void reset();
    bool getRVectorEntry(uint32_t number, OBVectorEntry& out) const;
    bool getSVectorEntry(uint32_t number, OBVectorEntry& out) const;
    // Enters the vector records of one object file's optimization information (for
    // the tests as well as the creation step); false after 3320.
    bool enterVectorRecords(const OBObjectFile& file);
    // The tables of the last fill step, kept for the list file, which is written
    // after this manager is gone; cleared when a link makes new tables and between
    // link jobs.
    struct ListTables {
        bool m_hasRVector = false;
        bool m_hasSVector = false;
        std::vector<OBVectorEntry> m_rvector;
        std::vector<OBVectorEntry> m_svector;
    };
    static const ListTables& listTables();
    static void clearListTables();

private:
    bool applies(int form) const;
    bool allocTables();
    bool createInternalVectorTbl();
    bool createRVector();
    bool createSVector();
    CMPosition createVectorSection(const char* name, uint32_t address, uint32_t size, bool absolute);
    void setVectnEntries();
    bool fillRVector();
    bool fillSVector();
    void reportInvalidSVector(int32_t highest);
    CMPosition findVectorSymbol(int kind, const char* name, CMPosition module) const;
    CMPosition findDefinedGlobal(const char* name) const;
    // A kind-1 entry with a pending name takes its handler now, or is cleared.
    void resolvePending(OBVectorEntry& entry) const;
    uint32_t valueOf(const OBVectorEntry& entry) const;
    CMPosition generatedModule();

    OBLinkModel& m_model;
    OBVectorMng* m_outer;
    static inline OBVectorMng* s_current = nullptr;
    CMPosition m_rvectorPiece = nullptr;
    CMPosition m_svectorPiece = nullptr;
    std::vector<OBVectorEntry> m_rvector;
    std::vector<OBVectorEntry> m_svector;
    int32_t m_rvectorMax = -1;
    int32_t m_svectorMax = -1;
    CMPosition m_module = nullptr;
};
