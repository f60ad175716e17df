// The option classes.  Each class's behaviour lives in the file of its group
// (cd_input.cpp, cd_form.cpp, cd_message.cpp, cd_optimize.cpp, cd_investigate.cpp,
// cd_switch.cpp, cd_subcmd.cpp); the options whose own rules belong to later work
// use the generic classes of cd_generic.cpp, which store their value text.
#pragma once
#include <cstdint>
#include <cstdio>

#include "CD/cd_command.h"

// ---- input, library, extract ----
struct CDInputItem : CDValueItem {
    CDInputItem(const char* name, int32_t kind) : m_name(name), m_kind(kind) {}
    CMString m_name;
    int32_t m_kind;  // 0 object, 1 object, 2 library with modules, 3 binary
    uint32_t m_reserved = 0;
};

struct CDInputLib : CDInputItem, CDValueList {
    CDInputLib(const char* library, const char* modules);
};

class CDInputCommand : public CDCommand, public CDValueList {
public:
    CDInputCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    void dump() override;
    int appendInputObjFile(const char* name, CMList& added);
    const char* getFirstFileName();
    uint32_t m_fileCount = 0;
    uint32_t m_binaryCount = 0;

private:
    int addPieces(const CMString& result, const CMString& modules, int kind, CMList& added);
};

struct CDLibraryItem : CDValueItem {
    explicit CDLibraryItem(const char* name) : m_name(name) {}
    CMString m_name;
};

class CDLibraryCommand : public CDCommand, public CDValueList {
public:
    CDLibraryCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    void dump() override;
};

class CDExtractCommand : public CDCommand, public CDValueList {
public:
    CDExtractCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    const char* getFirstModule();
};

// ---- form, output, list, map ----
class CDFormCommand : public CDCommand {
public:
    CDFormCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_form = -1; m_libraryKind = 0; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int finalize(int form, int process) override;
    void dump() override;
    static const char* getExtension(int formCode) { return getFormExtension(formCode); }
    int32_t m_form = -1;
    uint32_t m_libraryKind = 0;
};

struct CDOutputItem : CDValueItem {
    ~CDOutputItem() override;
    void setName(const char* text) { m_fileName = text; }
    CMList m_sections;  // owned CMString*
    CMString m_fileName;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int32_t m_kind = 1;  // 1 whole output, 2 sections, 3 address range
};

class CDOutputCommand : public CDCommand, public CDValueList {
public:
    CDOutputCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    int compareName(CDValueItem* item, const char* name) override;
    int compareRange(CDValueItem* item, uint32_t start, uint32_t end) override;
    void dump() override;
    const char* getFirstFileName();
    int16_t m_lastMatch = 0;
    // 0 no output named, 1 named by the user, 2 default name made by finalize.
    uint32_t m_appointment = 0;

private:
    void removeItem(CMPosition position);
    int parseRange(const char* qualifier, uint32_t& start, uint32_t& end);
    int addItem(CDOutputItem* item, CMList& added);
};

class CDListCommand : public CDCommand {
public:
    CDListCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_fileName.empty(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    CMString m_fileName;
};

class CDMapCommand : public CDCommand {
public:
    CDMapCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_fileName.empty(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    CMString m_fileName;
};

// ---- message, change_message, logo, noprelink ----
class CDMessageCommand : public CDCommand {
public:
    CDMessageCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int finalize(int form, int process) override;
    int isNegatable() override { return 1; }
    void dump() override;
    uint8_t m_state = 0;
    CMString m_numbers;
    uint8_t m_selection = 0;

private:
    int parseNumber(const char* piece, int64_t& first, int64_t& second);
};

class CDChangeMessageCommand : public CDCommand {
public:
    CDChangeMessageCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_numbers.empty(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    void dump() override;
    CMString m_numbers;

private:
    int parseLevel(const char* text, uint32_t& level);
    int parseNumberRange(const char* text, int64_t& from, int64_t& to);
};

class CDLogoCommand : public CDCommand {
public:
    CDLogoCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int onStore(CDArgument& argument, CMList& added) override;
    int isNegatable() override { return 1; }
};

class CDNoprelinkCommand : public CDCommand {
public:
    CDNoprelinkCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_suppress = 0; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    uint8_t m_suppress = 0;
};

// ---- optimize, function_forbid, memory ----
enum {
    CD_OPT_BRANCH = 0x01, CD_OPT_STRING_UNIFY = 0x02, CD_OPT_SYMBOL_DELETE = 0x04,
    CD_OPT_VARIABLE_ACCESS = 0x08, CD_OPT_FUNCTION_CALL = 0x10, CD_OPT_REGISTER = 0x20,
    CD_OPT_SAME_CODE = 0x40, CD_OPT_SHORT_FORMAT = 0x80
};

class CDOptimizeCommand : public CDCommand {
public:
    CDOptimizeCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    int isNegatable() override { return 1; }
    const char* getName() override;
    void dump() override;
    void toggleItem(int index, int mode);
    // The implicit flag of an item index 1 to 7 (0 for the others).
    uint16_t& implicitFlag(int index);
    static const char* keyword(int index);
    static uint16_t bits(int index);

    uint16_t m_items = 0;
    // variable_access, function_call, symbol_delete, string_unify, register, same_code, short_format
    uint16_t m_implicit[7] = {1, 1, 1, 1, 1, 1, 1};
    uint16_t m_speedNamed = 0;
    uint16_t m_parenReported = 0;
    // Set when finalize turned every item on because the link was not told
    // otherwise: the user never named these items, so no message names them.
    uint16_t m_byDefault = 0;
    // The item bits that the user named in the option's value (speed and safe
    // name their items); 0 for the option without items and the default set.
    uint16_t m_named = 0;

private:
    void resetInPlace();
};

class CDFunctionForbidCommand : public CDCommand, public CDValueList {
public:
    CDFunctionForbidCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
};

class CDMemoryCommand : public CDCommand {
public:
    CDMemoryCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { m_level = 0; return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int checkCommandConvert(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    uint16_t m_level = 0;  // 0 high, 1 low
};

// ---- investigate ----
struct CDInvestigateItem : CDValueItem {
    CDInvestigateItem(const char* name, uint32_t value) : m_name(name), m_value(value) {}
    CMString m_name;
    uint32_t m_value;
};

class CDInvestigateCommand : public CDCommand, public CDValueList {
public:
    CDInvestigateCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override { removeAllValues(); return CDCommand::initialize(); }
    int onStore(CDArgument& argument, CMList& added) override;
    void dump() override;
    uint16_t checkRegistrationItem(const char* name, uint32_t value);
};

// ---- subcommand ----
class CDSubcommandCommand : public CDCommand {
public:
    enum { READ_OK = 0, READ_EOF = -12, READ_FAIL = -11 };
    CDSubcommandCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 1) {}
    ~CDSubcommandCommand() override;
    int onStore(CDArgument&, CMList&) override { return 0; }
    void dump() override;
    int openFile(const char* name);
    void closeFile();
    int readLine(CMString& line);
    int readStatement(CMString& name, CMString& parameter);
    const CMString& getStatementText() const { return m_statementText; }
    const CMString& getFileName() const { return m_fileName; }

private:
    FILE* m_file = nullptr;
    CMString m_fileName;
    CMString m_statementText;
};

// ---- switches ----
class CDSwitchCommand : public CDCommand {
public:
    CDSwitchCommand(uint32_t id, const char* name, const char* abbr, const uint8_t* rules)
        : CDCommand(id, name, abbr, 3), m_rules(rules) {}
    int onStore(CDArgument& argument, CMList&) override { return storeSwitch(*this, argument); }
    int checkCommand(int form, int process) override;
    const uint8_t* m_rules;
};

// msg_unused: a switch whose link step reports the symbols nothing refers to.
class OBLinkModel;
class CDMsgUnusedCommand : public CDSwitchCommand {
public:
    CDMsgUnusedCommand(uint32_t id, const char* name, const char* abbr);
    // The link step: message 400 per unused symbol when the option is given; 0.
    int onStart(OBLinkModel& model);
};

// The process rules of rts_file.
extern const uint8_t g_cdRtsFileRules[16];
extern const uint8_t g_cdHideRules[16];

// padding: ignored (1000) for the families whose code has no padding to fill.
class CDPaddingCommand : public CDSwitchCommand {
public:
    CDPaddingCommand(uint32_t id, const char* name, const char* abbr);
    int finalize(int form, int process) override;
};

class CDTotalSizeCommand : public CDSwitchCommand {
public:
    CDTotalSizeCommand(uint32_t id, const char* name, const char* abbr);
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
};

class CDEndCommand : public CDCommand {
public:
    CDEndCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 2) {}
    int onStore(CDArgument&, CMList&) override { return markStored(0); }
};

// ---- options whose own rules are later work ----
class CDGenericCommand : public CDCommand, public CDValueList {
public:
    enum { SWITCH = 0, VALUE = 1, OPTIONAL_VALUE = 2, LIST = 3, OPTIONAL_LIST = 4 };
    CDGenericCommand(uint32_t id, const char* name, const char* abbr, int shape, int negatable)
        : CDCommand(id, name, abbr, 3), m_shape(shape), m_negatable(negatable) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int isNegatable() override { return m_negatable; }
    void dump() override;
    int m_shape;
    int m_negatable;
    CMString m_value;
    uint8_t m_flag = 0;  // debug's m_debug, compress's flag, sdebug's flag ...
};

CDCommand* cd_createCommand(uint32_t id);
