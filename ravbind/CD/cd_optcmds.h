// The option classes that only store and check a choice for a later reader: the
// record types and end record of the converter (record, s9), the fill value of
// divided outputs (space), the librarian's replacement modules (replace), the
// list file's contents (show), the physical memories that several address ranges
// share (ps_check), and what the link-time optimizer is given: the profile file,
// the size of common code and the names it must leave alone (profile, samesize,
// samecode_forbid, section_forbid, symbol_forbid, variable_forbid) and the SBR
// address of VNQ links (sbr).
#pragma once
#include <cstdint>
#include <vector>

#include "CD/cd_command.h"
#include "CM/cm_endian.h"
#include "CM/cm_string.h"

class OBLinkModel;

// ---- record ----
class CDRecordCommand : public CDCommand {
public:
    CDRecordCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        m_type = -1;
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // -1 none, 0 S1, 1 S2, 2 S3, 3 H16, 4 H20, 5 H32.
    int32_t m_type = -1;
    static const char* const kNames[6];
};

// ---- s9 ----
class CDS9Command : public CDCommand {
public:
    CDS9Command(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        m_s9 = 0;
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    uint8_t m_s9 = 0;
};

// ---- space ----
class CDSpaceCommand : public CDCommand {
public:
    CDSpaceCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    uint16_t m_hasValue = 0;  // 0 given without a value
    CMString m_text;          // the fill pattern: 2, 4 or 8 upper-case digits
    uint32_t m_digits = 0;
    CMValue64 m_value;
    uint8_t m_mode = 0;  // 1 a fixed value, 2 random
    CMString m_written;
};

// ---- replace ----
struct CDReplaceFile : CDValueItem {
    CMString m_file;
    std::vector<CMString> m_modules;  // none: the file is an object file
};

class CDReplaceCommand : public CDCommand, public CDValueList {
public:
    CDReplaceCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        removeAllValues();
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    void dump() override;

private:
    bool splitReplaceToken(const char* token, CMString& file, CMString& modules);
    bool addReplaceFile(const CMString& file, const CMString& modules, CMList& added);
};

// ---- profile ----
class CDProfileCommand : public CDCommand {
public:
    CDProfileCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        m_file.empty();
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    CMString m_file;
};

// ---- samesize ----
class CDSameSizeCommand : public CDCommand {
public:
    CDSameSizeCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        m_size = 0;
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    uint32_t m_size = 0;
};

// ---- samecode_forbid, symbol_forbid, variable_forbid: lists of symbol names ----
class CDSymbolListForbidCommand : public CDCommand, public CDValueList {
public:
    // item: the optimize item the list needs (-1 none beyond the option itself);
    // duplicates: whether a name may be given twice.
    CDSymbolListForbidCommand(uint32_t id, const char* name, const char* abbr, int item, bool duplicates)
        : CDCommand(id, name, abbr, 3), m_item(item), m_duplicates(duplicates) {}
    int initialize() override {
        removeAllValues();
        m_last.empty();
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    int m_item;
    bool m_duplicates;
    CMString m_last;
};

// ---- section_forbid ----
struct CDSectionForbidItem : CDValueItem {
    CMString m_file;  // file or module; empty when none was written
    CMString m_section;
};

class CDSectionForbidCommand : public CDCommand, public CDValueList {
public:
    CDSectionForbidCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        removeAllValues();
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
};

// ---- sbr ----
class CDSbrCommand : public CDCommand {
public:
    CDSbrCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {
        m_address.assignUnsigned(0xFFFFFF00u);
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    CMValue64 m_address;
    uint32_t m_user = 0;
};

// ---- show ----
class CDShowCommand : public CDCommand {
public:
    enum { SYMBOL = 1, REFERENCE = 2, SECTION = 4, XREFERENCE = 8, VECTOR = 0x10, TOTAL_SIZE = 0x20 };
    CDShowCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // The full words of the set items among symbol, reference, section and
    // xreference, joined by ','.
    const char* getShowText();
    uint16_t m_items = 0;
    uint16_t m_allMask = 0x3F;
    uint16_t m_allGiven = 0;
    uint16_t m_parametersGiven = 0;
    CMString m_parameter;

private:
    void removeItem(uint16_t item, uint32_t message, const char* with);
    void reject();
};

// ---- ps_check ----
class CDPsCheckCommand : public CDCommand {
public:
    struct Range {
        CMValue64 m_start;
        CMValue64 m_end;
    };
    using Group = std::vector<Range>;
    CDPsCheckCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override {
        m_groups.clear();
        return CDCommand::initialize();
    }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    // The link step: for each group, no two placed sections may share physical
    // memory (1105 for each pair that does); false when the check could not run.
    bool checkPhysicalSpaces(OBLinkModel& model);
    std::vector<Group> m_groups;

private:
    int checkGroupOverlap(const Group& group);
};
