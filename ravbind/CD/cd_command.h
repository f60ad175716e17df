// CDCommand: the base of the 64 option classes.  One object per command ID lives in
// the command tree for the whole run; the command-line analysis hands every parsed
// occurrence to onStore, the process decision resets, checks and finalizes every
// object, and the rest of the linker reads option values from the objects.
// CDValueList is the second base of the list-valued options.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

// One command-line word or subcommand-file option.
struct CDArgument {
    CMString m_text;
    uint16_t m_status = 0;
    int32_t m_commandID = -1;
    uint16_t m_fromSubcommand = 0;
    uint16_t m_negated = 0;
    CMString m_value;
};

// One accepted occurrence of an option in the current process.
struct CDStoredParameter {
    CMList m_items;  // list positions of the items the occurrence added
    class CDCommand* m_command = nullptr;
};

// Rule bytes of the per-process check.
enum { CD_RULE_NOT = 0, CD_RULE_REQUIRED = 1, CD_RULE_ALLOWED = 2, CD_RULE_IGNORED = 3 };

// Form codes of the form option.
enum {
    CD_FORM_ABSOLUTE = 0, CD_FORM_RELOCATE, CD_FORM_OBJECT, CD_FORM_LIBRARY, CD_FORM_HEXADECIMAL,
    CD_FORM_STYPE, CD_FORM_BINARY, CD_FORM_SECTREL, CD_FORM_DOBJ
};

const char* cd_getProcessName(int process);
const char* cd_getFormName(int form);
const char* getFormExtension(int form);

// The program-wide order counter: 0xFFFF until the executor starts it at 0.
extern uint16_t g_cdOrderCounter;

class CDCommand {
public:
    CDCommand(uint32_t id, const char* name, const char* abbreviation, uint16_t places);
    virtual ~CDCommand();
    virtual const char* getName();
    virtual void dump();
    virtual int initialize();
    virtual int onStore(CDArgument& argument, CMList& added) = 0;
    virtual int checkCommand(int form, int process);
    virtual int checkCommandConvert(int form, int process);
    virtual int finalize(int form, int process);
    virtual int isNegatable();

    int markStored(uint16_t negated);
    const char* getNegatedName();
    int decideProcess(int process, int form, uint8_t rule, uint16_t& reset);
    // The usual checkCommand: the process rule of the class's table; a rejected
    // option is initialized again and the executor told.  Options a process may
    // require (unstoredToo) are checked when absent as well.
    int checkWithRules(int form, int process, const uint8_t* rules, bool unstoredToo = false);
    // The start of every comma-list option: an empty value is 2010, a list the
    // splitter cannot take apart 2011; true when the splitter holds the items.
    bool splitListValue(CDArgument& argument, class CDParamTokenizer& splitter, const char* quotes = nullptr);
    // Drop: initialize and notify kind 1.
    void drop();
    // The start of every single-valued option: a second occurrence replaces the first
    // (1007), an empty value is 2010; false when the value is empty.
    bool takeSingleValue(const CMString& value);

    uint32_t m_id;
    const char* m_name;
    const char* m_abbreviation;
    uint16_t m_places;
    uint16_t m_negated = 0;
    uint16_t m_stored = 0;
    uint16_t m_checked = 0;
    uint16_t m_order = 0xFFFF;
};

// Owned items of the value lists.
struct CDValueItem {
    virtual ~CDValueItem() {}
};

struct CDTextItem : CDValueItem {
    explicit CDTextItem(const char* text) : m_text(text) {}
    CMString m_text;
};

class CDValueList {
public:
    virtual ~CDValueList() { removeAllValues(); }
    virtual void removeAllValues();
    virtual int compareRange(CDValueItem* item, uint32_t start, uint32_t end);
    virtual int compareName(CDValueItem* item, const char* name);
    // Appends an owned item; 3320 when no memory.  Returns the position.
    CMPosition addValue(CDValueItem* item, CMList& added);
    // True when a CDTextItem of the list holds text (lists of text items only).
    bool hasText(const char* text);
    CMList m_values;
};

// Tells the executor that a command's stored items changed: 1 reset, 2 an item
// removed, 3 items added (position is a CDStoredParameter then).
int notifyCommandExecutor(CDCommand* command, int kind, void* position);

// The onStore of a comma list of names kept as text items: names are trimmed,
// empty ones skipped, one the check refuses is 2014, a repeat duplicateMessage.
int storeNameList(CDCommand& command, CDValueList& list, CDArgument& argument, CMList& added,
                  uint32_t duplicateMessage, bool (*check)(const char*) = nullptr);

// The onStore of a comma list of section names (aligned_section,
// contiguous_section, jump_entries_for_pic): a name that is no section pattern is
// 2014, a divided section's name 1193, a repeat 1012.
int storeSectionNameList(CDCommand& command, CDValueList& list, CDArgument& argument, CMList& added);

// storeSwitch: the onStore of the options without a parameter.
int storeSwitch(CDCommand& command, CDArgument& argument);
int finalizeNothing();

// Prints "[name] : order" (the dump heading).
void cd_dumpHeading(CDCommand& command);
