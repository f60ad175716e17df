// CDCommandExecutor: the one object that holds all option state of a run: the
// argument records read from the command line and the subcommand files, the 64
// command objects in the command tree, the stored parameters of the current
// process and the process code.  CDCommandTree finds a command by ID or by an
// option word (abbreviations and no forms).
#pragma once
#include <cstdint>

#include "CD/cd_commands.h"
#include "CM/cm_list.h"
#include "CM/cm_string.h"

class IOFile;
class OBLinkModel;

class CDCommandTree {
public:
    CDCommandTree() {}
    ~CDCommandTree();
    CDCommandTree(const CDCommandTree&) = delete;
    CDCommandTree& operator=(const CDCommandTree&) = delete;
    void addCommand(CDCommand* command);
    CDCommand* findCommand(const char* word);
    CDCommand* searchName(const char* lowerWord);
    CDCommand* operator[](int id);
    uint32_t getCount() const { return m_count; }

private:
    struct Node {
        Node* m_greater;
        Node* m_smaller;
        CDCommand* m_command;
    };
    void freeNodes(Node* node);
    Node* m_root = nullptr;
    uint32_t m_count = 0;
    Node* m_byID[64] = {};
};

// The banner flag: settled by logo and nologo while the words are read.
extern uint16_t g_cdBanner;
// The banner's version text and title.
extern const char* const g_cdTitle;
extern const char* const g_cdVersion;

class CDCommandExecutor {
public:
    CDCommandExecutor();
    ~CDCommandExecutor();
    CDCommandExecutor(const CDCommandExecutor&) = delete;
    CDCommandExecutor& operator=(const CDCommandExecutor&) = delete;

    // Command-line analysis.
    int analyzeCommandLine(char** argv);
    int analyzeOption(const char* word, CDCommand*& command, CMString& value);
    int analyzeFileName(const char* word);
    int readSubcommandFile(CDSubcommandCommand* command, const char* name);
    static void printBanner();
    static void printUsage();

    // Process decision.
    int getNextProcess(int& process, uint16_t& last);
    int checkCommands();
    int decideProcess(int& form, int& process);
    int checkCommandsForConvert(int form, int process);
    int recheckCommands(int form, int process) { return checkCommandsForConvert(form, process); }
    void resetCommands();
    void reset() { resetCommands(); }
    int onNotified(CDCommand* command, int kind, void* argument);
    int appendInputObjFile(const char* name);
    int writeOptions(IOFile& file);
    // Sets the input machine, kind and record type from the first input.
    void examineInputs();

    // Checks after loading (they read the link model).
    int checkCommandsAfterLoad(OBLinkModel& model);
    int checkCpuCommand(OBLinkModel& model);
    int checkCompCommand(OBLinkModel& model);
    int checkSdebugCommand(OBLinkModel& model);
    int checkProfileCommand(OBLinkModel& model);
    int checkCachesizeCommand(OBLinkModel& model);
    int restoreOptimize(OBLinkModel& model);
    int checkMapCommand(OBLinkModel& model);
    int checkSbrCommand(OBLinkModel& model);
    int checkRtsFileCommand(OBLinkModel& model);
    int checkPsCheckCommand(OBLinkModel& model);
    int checkUtlCommand(OBLinkModel& model);
    int checkEntrySymbol(OBLinkModel& model);
    int restoreSymbolForbid(OBLinkModel& model);
    int setDebugInfoFile();

    // Developer dumps.
    void dumpInputArguments();
    void dumpCommandStatus();
    void dumpDebugOptimizeStatus();
    void dumpParameterOrder();
    void dumpDebugOptimizeOrder();

    CMList m_storedParameters;
    int32_t m_process = -1;
    CDCommandTree m_tree;
    CMList m_arguments;
    CMPosition m_nextArgument = nullptr;
    CMPosition m_processFirstArgument = nullptr;
    uint32_t m_processArgumentCount = 0;

    uint16_t m_inputKind = 0xFFFF;
    uint8_t m_recordType = 0;
    uint16_t m_inputMachine = 0;
    int32_t m_form = -1;
    uint32_t m_sbrDefault = 0;
    CMString m_debugInfoFile;

private:
    void sortedCommands(CDCommand* out[64]);
    // optimize and samesize finalized ahead of the rest, then every command
    // checked and finalized in the sorted order.
    void checkAndFinalize(int form, int process);
    void pollInterrupt();
    void dumpOrder(bool debugGroup);
    // The stored commands of one group (debug and optimize, or all the others).
    void dumpStatus(const char* title, bool debugGroup);
    bool isDebugGroupName(const char* name);
};

// The executor of the run (set while one exists).
CDCommandExecutor* cd_getExecutor();
CDCommand* getCommandByID(int id);
// Whether an investigate item was given (0 when no executor exists).
uint16_t cd_checkItem(const char* name, uint32_t value);
// Whether any investigate item was given: a developer's run, whose dumps
// show the link's records as they were read.
bool cd_anyItem();
