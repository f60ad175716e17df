// OBRomRamTable: the ROM/RAM pairs of initialized data that PQ objects ask for in
// their optimization information (block 0x35: records of two u32 string offsets,
// the ROM section's name and the RAM section's name).  Before placement the link
// gathers the pairs, checks that the RAM side of every pair holds, module by
// module, room of the ROM side's size, and pairs the sections and pieces as the
// rom option does: every ROM piece gets its RAM piece, and the two are linked.
// The table is empty outside that one link step.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"

class OBLinkModel;

class OBRomRamTable {
public:
    struct Record {
        CMPosition m_rom = nullptr;
        CMPosition m_ram = nullptr;
        std::vector<CMPosition> m_modules;
    };
    // Adds the pair (ROM section, RAM section) for a module; false after 2112 (an
    // absolute section, or a section already paired otherwise) or an internal error
    // (7540 a piece of the module missing, 7541 the pieces not of the ROM and RAM
    // kinds or not of one size).
    bool setIopRomRamSection(OBLinkModel& model, CMPosition rom, CMPosition ram, CMPosition module);
    // The link step: nothing unless the output is PQ; reads the pairs of every
    // object file, checks them, and pairs them unless the output is relocatable.
    // The table is empty afterwards.
    void setRomRamTable(OBLinkModel& model, int form);
    // True when the RAM side of every record has, for every module the record does
    // not name, a piece of the ROM side's size or an empty piece; 2112 for each
    // piece that has not.
    bool checkRomRamTable(OBLinkModel& model);
    void applyRomRamTable(OBLinkModel& model);
    void clearRomRamTable() { m_records.clear(); }
    // Reads block 0x35 of every object file and hands its pairs to
    // setIopRomRamSection; false at the first refusal and after internal error 8009
    // for a block that is not whole records or names a string outside the string
    // block.  A name that no section of the link has leaves the pair out.
    bool readObjectFiles(OBLinkModel& model);
    const std::vector<Record>& records() const { return m_records; }

private:
    std::vector<Record> m_records;
};

// The one ROM/RAM table of the run.
OBRomRamTable& ob_romRamTable();
