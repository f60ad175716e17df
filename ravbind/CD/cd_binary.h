// The binary option: raw files taken in as the contents of a section,
//   file(section[:alignment][/code|data][,symbol]),...
// The class keeps no list of its own: each accepted file becomes a binary-file
// record (kind 3) in the input option's file list, where the loading of the
// inputs finds it in command-line order.
#pragma once
#include <cstdint>

#include "CD/cd_commands.h"

struct CDInputBinary : CDInputItem {
    CDInputBinary(const char* file, const char* section, const char* symbol, uint32_t alignment, uint16_t attribute)
        : CDInputItem(file, 3), m_file(file), m_section(section), m_symbol(symbol), m_alignment(alignment),
          m_attribute(attribute) {}
    CMString m_file;
    CMString m_section;
    CMString m_symbol;  // empty when not given
    uint32_t m_alignment;  // 1, 2, 4, 8, 16 or 32
    uint16_t m_attribute;  // 0 not given, 1 code, 2 data
};

class CDBinaryCommand : public CDCommand {
public:
    CDBinaryCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
};
