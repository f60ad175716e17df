// The start option: at which address each named section is placed, which sections
// follow each other, and which lie over one another at one address.  Every
// occurrence is cut into groups ("A,B/100" or "(A,B:C),D/100"), each group into
// start entries kept in address order; at the end of option processing the
// entries become placement requests in the start list.
#pragma once
#include <cstdint>

#include "CD/cd_command.h"
#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBStartList;

struct CDStartEntry : CDValueItem {
    CMString m_name;
    uint32_t m_address = 0;
    uint8_t m_continues = 0;
    uint32_t m_overlay = 0;
    uint8_t m_groupStart = 0;
};

class CDStartCommand : public CDCommand, public CDValueList {
public:
    CDStartCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    // Hands the entries to a start list as placement requests.
    void makeRequests(OBStartList& list) const;
    uint8_t m_parentheses = 0;

private:
    // -1 same name stored, -2 same address stored (name in m_matchName), else 0.
    int match(const char* name, uint32_t address);
    bool parseAddress(const CMString& text, uint32_t& address, const CMString& sections);
    bool checkName(const CMString& name, const CMList& fresh, bool& drop, bool strict, const CMString& failText);
    bool parsePlain(const CMString& group, CMList& fresh);
    bool parseParenthesized(const CMString& group, CMList& fresh);
    void store(CMList& fresh, CMList& added);
    CMString m_matchName;
};
