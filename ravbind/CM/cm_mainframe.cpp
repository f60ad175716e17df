// The main frame: the job loop, process dispatch, the frame reset between jobs and
// the abort path.
#include "CM/cm_mainframe.h"
#include "IO/io_o_mng.h"
#include "CD/cd_access.h"

#include <new>
#include <initializer_list>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "platform/clock.h"
#include "IO/io_file.h"
#include "CD/cd_table.h"
#include "OB/ob_idprotect.h"
#include "OB/ob_map.h"
#include "OB/ob_vector.h"
#include "OB/ob_reserve.h"
#include "OB/ob_romramtbl.h"
#include "OB/ob_start.h"
#include "OT/codec/oc_chgob_wz.h"
#include "OT/iop/in_cainf.h"

CMExitHook g_cmExitHook = nullptr;

namespace {
CMMainFrame* g_frame = nullptr;
uint16_t g_exiting = 0;
}  // namespace

CMMainFrame* CMMainFrame::instance() { return g_frame; }

namespace {
// The process that runs for each process code, in code order.
typedef void (CMMainFrame::*CMProcess)(int code);
const CMProcess kProcesses[16] = {
    &CMMainFrame::process_linkAfterPrelinker,     // 0 linker, absolute output
    &CMMainFrame::process_linkAfterPrelinker,     // 1 linker, relocatable output
    &CMMainFrame::process_convert,                // 2 converter, S-records
    &CMMainFrame::process_convert,                // 3 converter, Intel HEX
    &CMMainFrame::process_convert,                // 4 converter, binary
    &CMMainFrame::process_convert,                // 5 linker & converter, S-records
    &CMMainFrame::process_convert,                // 6 linker & converter, Intel HEX
    &CMMainFrame::process_convert,                // 7 linker & converter, binary
    &CMMainFrame::process_libraryAfterPrelinker,  // 8 librarian
    &CMMainFrame::process_library,                // 9 extract
    &CMMainFrame::process_library,                // 10 extract
    &CMMainFrame::process_library,                // 11 extract
    &CMMainFrame::process_strip,                  // 12 strip
    &CMMainFrame::process_library,                // 13 strip of a library
    &CMMainFrame::process_merge,                  // 14 merger, S-records
    &CMMainFrame::process_merge,                  // 15 merger, Intel HEX
};
}  // namespace

CMMainFrame::CMMainFrame() {
    g_frame = this;
    m_executor = new (std::nothrow) CDCommandExecutor;
    m_model = new (std::nothrow) OBLinkModel;
    m_programRelocations = new (std::nothrow) OBRelocationList(0);
    m_debugRelocations = new (std::nothrow) OBRelocationList(1);
    m_engine = new (std::nothrow) CMProcessEngine;
    if (!m_executor || !m_model || !m_programRelocations || !m_debugRelocations || !m_engine) {
        CMMessage::instance().putMessage(3320);
        return;
    }
    m_constructed = 1;
    g_exiting = 0;
    // A fatal end of a job writes the error list.
    CMMessage::instance().m_errorListWriterFactory = [] { OBMapManage::handleErrorList(); };
}

CMMainFrame::~CMMainFrame() {
    delete m_engine;
    // Left to the end of the process, the tables go back to the host at once; paged
    // relocation stores are deleted all the same, since they remove their work files.
    for (OBRelocationList* list : {m_debugRelocations, m_programRelocations})
        if (!m_leaveTablesAtExit || (list && list->isPaged())) delete list;
    if (!m_leaveTablesAtExit) delete m_model;
    delete m_executor;
    if (g_frame == this) g_frame = nullptr;
}

void CMMainFrame::exitLinker(int code) {
    if (g_exiting == 0) {
        printf(code == 0 ? "\nDedoveridu Vuridav Ededov Completed\n" : "\nDedoveridu Vuridav Ededov Abort\n");
        fflush(stdout);
        IOFile::removeOpenFiles();
        // An interrupted run puts back the files of the earlier run, also in
        // place of any output made after the interrupt was taken.
        if (CMInterruptFlag::instance().get() == 2) IOCompleteFile::restoreEarlier();
        else IOCompleteFile::dropEarlier();
        if (g_frame) {
            if (g_frame->m_programRelocations) g_frame->m_programRelocations->removeWorkFile();
            if (g_frame->m_debugRelocations) g_frame->m_debugRelocations->removeWorkFile();
        }
    }
    g_exiting = 1;
    if (g_frame) g_frame->m_exiting = 1;
    if (g_cmExitHook) {
        g_exiting = 0;
        g_cmExitHook(code);
    }
    // The run may end in the middle of any operation: the tables are left to the
    // operating system instead of being destroyed half-built.
    fflush(nullptr);
    _exit(code);
}

void CMMainFrame::printTiming(const char* label) {
    printf("   total_size = %u\n", 0u);
    printf("   part_size  = %u\n", 0u);
    char clock[9];
    unsigned ms;
    Plat_TimeOfDay(clock, &ms);
    printf("%s%s.%hu\n", label, clock, static_cast<unsigned short>(ms));
    fflush(stdout);
}

int CMMainFrame::start(int, char** argv) {
    ot_InstallLinkCoreHooks();
    CMMessage& msg = CMMessage::instance();
    msg.setErrorStop(0);
    if (m_executor->analyzeCommandLine(argv) == -1) {
        msg.setErrorStop(1);
        return 1;
    }
    int code = -1;
    uint16_t last = 0;
    int job = 0;
    while (m_executor->getNextProcess(code, last) == 0) {
        if (cd_checkItem("MultiLink", 1) && job == 0) job = 1;
        if (cd_checkItem("CM", 2)) {
            m_timing = 1;
            printTiming("Command : ");
        }
        checkInputKind();
        setUpLowMemoryStores();
        msg.setErrorStop(1);
        if (code >= 0 && code < 16) {
            // Read the entry first: GCC's bounds check misreads a call made
            // straight through an indexed member-function pointer.
            const CMProcess process = kProcesses[code];
            (this->*process)(code);
        } else {
            msg.internalError("1000", __FILE__, __LINE__, "Process code error", "(CMMainFrame::start)");
        }
        if (m_timing) printTiming("End proc : ");
        msg.flushMessage();
        msg.printTotalSizeReports();
        if (job != 0 && last == 0) {
            printf("Multi Link Completed : %d\n", job);
            fflush(stdout);
            ++job;
        }
        resetForNextLink(last == 1 && m_leaveTablesAtExit);
        if (last == 1) break;
    }
    msg.setErrorStop(1);
    if (m_timing) printTiming("");
    return 0;
}

int CMMainFrame::resetForNextLink(bool ending) {
    if (m_constructed) {
        bool keep = ending || (cd_checkItem("LINK_SPEED", 1) && getCommandByID(CD_CMD_END)->m_stored == 0);
        if (!keep) {
            CMMessage::instance().reset();
            m_executor->reset();
            m_model->clear();
            // the start groups name the sections just freed
            ob_startList().clearContinueList();
            ob_startList().removeAllGroups();
            m_programRelocations->clear();
            m_debugRelocations->clear();
        }
    }
    m_inputMachine = 0;
    m_inputKind = -1;
    m_textInputFormat = 0;
    OBMapManage::resetForNextJob();
    ob_idProtect().reset();
    OBVectorMng::clearListTables();
    ob_reserveArea().reset();
    ob_romRamTable().clearRomRamTable();
    return 1;
}

// The inputs were examined by the executor just before it decided the process.
void CMMainFrame::checkInputKind() {
    m_inputMachine = m_executor->m_inputMachine;
    m_inputKind = m_executor->m_inputKind == 0xFFFF ? -1 : static_cast<int16_t>(m_executor->m_inputKind);
    m_textInputFormat = m_executor->m_recordType;
}

void CMMainFrame::setUpLowMemoryStores() {
    CDMemoryCommand* memory = cd_memoryCommand();
    if (memory->m_level != 1 || m_executor->m_form == CD_FORM_LIBRARY) return;
    if (m_programRelocations->isPaged()) return;
    delete m_programRelocations;
    delete m_debugRelocations;
    m_programRelocations = nullptr;  // a failing store ends the run while being built
    m_debugRelocations = nullptr;
    m_programRelocations = new (std::nothrow) OBPagedRelocationStore(0);
    m_debugRelocations = new (std::nothrow) OBPagedRelocationStore(1);
    if (!m_programRelocations || !m_debugRelocations) CMMessage::instance().putMessage(3320);
}

// C++ inputs go through the prelinker before they are linked or put into a library.
void CMMainFrame::process_linkAfterPrelinker(int code) {
    if (startPrelinker()) process_link(code);
}

void CMMainFrame::process_libraryAfterPrelinker(int code) {
    startPrelinker();
    process_library(code);
}

void CMMainFrame::process_convert(int code) {
    if (code < 2 || code > 7) {
        CMMessage::instance().internalError("1001", __FILE__, __LINE__, "Process code error",
                                            "(CMMainFrame::process_convert)");
        return;
    }
    m_executor->checkCommandsForConvert(m_executor->m_form, code);
    if (code >= 5 && !startPrelinker()) return;
    // Linking and converting: the link runs first, without its own output.
    if (code >= 5) process_link(code);
    m_engine->convert(*this, code);
}

void CMMainFrame::process_library(int code) { m_engine->library(*this, code); }
void CMMainFrame::process_strip(int code) { m_engine->strip(*this, code); }
void CMMainFrame::process_merge(int code) { m_engine->merge(*this, code); }


void CMMainFrame::dumpTables() {
    printf("\n======================================================\n");
    printf("It is dump in the data after table spread.\n");
    OBLinkModel& m = *m_model;
    if (cd_checkItem("OB_EH", 1)) m.m_elfHeader.dump();
    if (cd_checkItem("OB_M", 1)) {
        printf("\nMODULE TABLE\n");
        m.m_modules.dump();
    }
    if (cd_checkItem("OB_SH", 1)) {
        printf("\nSECTION HEADER STRING TABLE\n");
        m.m_sectionNames.dump();
    }
    if (cd_checkItem("OB_SC", 1)) m.m_sections.dump("\nPROGRAM SECTION TABLE\n");
    if (cd_checkItem("OB_SB", 1)) m.m_pieces.dump("");
    if (cd_checkItem("OB_DS", 1)) m.m_debugSections.dump("\nDEBUG SECTION TABLE\n");
    if (cd_checkItem("OB_DB", 1)) m.m_debugPieces.dump("");
    if (cd_checkItem("OB_SY", 1)) m.m_symbols.dump();
    if (cd_checkItem("OB_RL", 1)) m_programRelocations->dump("\nPROGRAM RELOCATION TABLE : count = %d\n");
    if (cd_checkItem("OB_DR", 1)) m_debugRelocations->dump("\nDEBUG RELOCATION TABLE : count = %d\n");
    if (cd_checkItem("OB_OB", 1)) m.m_objectFiles.dump(m.m_sectionNames);
    if (cd_checkItem("OB_ST", 1) && m.m_symbols.names()) m.m_symbols.names()->dump();
    fflush(stdout);
}

void CMMainFrame::dumpTableSizes() {
    OBLinkModel& m = *m_model;
    printf("\nPROGRAM SECTION TABLE\n");
    m.m_sections.dumpSize();
    m.m_pieces.dumpSize();
    printf("\nDEBUG SECTION TABLE\n");
    m.m_debugSections.dumpSize();
    m.m_debugPieces.dumpSize();
    m.m_symbols.dumpSize();
    printf("\nPROGRAM RELOCATION TABLE\n");
    printf("\nDEBUG RELOCATION TABLE\n");
}

void CMMainFrame::dumpObjectCode() {
    printf("================== OBJECT CODE DUMP START ==================\n");
    if (m_model) ob_startList().dumpObjectCode(*m_model);
    if (m_model && m_model->m_elfHeader.m_machine == EM_WZ) oc_wz_checkObjectCode(*m_model);
    printf("================== OBJECT CODE DUMP END ====================\n");
    fflush(stdout);
}
