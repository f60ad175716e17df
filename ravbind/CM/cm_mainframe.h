// CMMainFrame: the top of ravbind.  It has the command executor read the options
// and subcommand files, then asks it for one process after another and runs each
// (link, conversion, librarian, extract, strip, merge), printing the stored
// messages after each and clearing its tables between jobs.  exitLinker is the
// one way out on abort.
#pragma once
#include <cstdint>
#include <functional>

#include "OB/ob_link.h"

class CDCommandExecutor;
class IOInputManage;
struct INReaderState;
struct OTPassContext;

// Tests replace the process exit: the hook is called with the exit status instead
// of ending the process (it is expected not to return).
typedef void (*CMExitHook)(int code);
extern CMExitHook g_cmExitHook;

class CMMainFrame {
public:
    CMMainFrame();
    ~CMMainFrame();
    CMMainFrame(const CMMainFrame&) = delete;
    CMMainFrame& operator=(const CMMainFrame&) = delete;
    static CMMainFrame* instance();

    int start(int argc, char** argv);
    [[noreturn]] static void exitLinker(int code);
    // ending: the run ends after this link, so its tables are left as they are.
    int resetForNextLink(bool ending = false);
    void checkInputKind();
    void setUpLowMemoryStores();
    void process_link(int code);
    // reader: the $iop reader's record of this link, made before its inputs
    // load; the librarian's relink of its members runs the steps with a
    // record of their own.
    uint16_t executeLinkSteps(int code, INReaderState& reader);
    uint16_t executeLinkSteps(int code);
    void process_linkAfterPrelinker(int code);
    void process_libraryAfterPrelinker(int code);
    void process_convert(int code);
    void process_library(int code);
    void process_strip(int code);
    void process_merge(int code);
    int startPrelinker();
    // Starts the prelinker with argv (name, argument, null), deletes the interface
    // file when it ends; its exit status.
    int spawnPrelinker(const char* const* argv, const char* interfaceFile);
    void dumpTables();
    void dumpTableSizes();
    void dumpObjectCode();
    void printTiming(const char* label);

    CDCommandExecutor* m_executor = nullptr;
    OBLinkModel* m_model = nullptr;
    OBRelocationList* m_programRelocations = nullptr;
    OBRelocationList* m_debugRelocations = nullptr;
    CMProcessEngine* m_engine = nullptr;
    IOInputManage* m_inputManager = nullptr;  // during a link only; owned by process_link
    uint16_t m_constructed = 0;
    uint16_t m_exiting = 0;
    uint16_t m_inputMachine = 0;
    int16_t m_inputKind = -1;
    uint8_t m_textInputFormat = 0;
    uint16_t m_timing = 0;
    // Set by the program's entry: this frame lives until the process ends, and the
    // host takes the last link's tables back then, at once, quicker than handing
    // back their records one by one.  Work files are still removed.
    bool m_leaveTablesAtExit = false;
    // Called where the link-time optimizer's passes end, with the sections
    // placed and the symbols at their addresses: the tests of the debug
    // updates edit the link there as the passes do.
    std::function<void(OBLinkModel&)> m_afterOptimize;
    // Called as the link's records of the link-time optimizer go, with the
    // context over them: the optimizer's tests take the tables and the state
    // a link left, to look at the records it kept.  The program never sets it.
    std::function<void(const OTPassContext&)> m_optimizerRecordsEnd;
};

// Version prefix of banners and list headers.
const char* cm_getVersionPrefix();
int isDivideSctName(const char* name);
int isValidSectionNameWithAster(const char* name);
int32_t cm_sumChars(const char* text);
