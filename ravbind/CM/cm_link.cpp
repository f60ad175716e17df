// The link process: load every input into the link model, run the link steps in
// their fixed order, then write the output the form asks for.  Each step is timed
// under its label when the developer item CM=2 is given.  Steps whose work belongs
// to stages not built yet (symbol resolution, placement, the optimizer, the debug
// information, relocation) run empty with their labels, so that the order and the
// timing points are in place; the output stage ends the run with message 3420.
#include <memory>
#include <new>
#include <cstdio>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_inmng.h"

namespace {
// Prints the label with the memory counters and the time when timing is on, after
// the interrupt poll that lets Ctrl-C end the link at the next step.
void step(CMMainFrame& frame, const char* label) {
    cm_pollInterrupt();
    if (frame.m_timing) frame.printTiming(label);
}

int formOf() { return static_cast<CDFormCommand*>(getCommandByID(CD_CMD_FORM))->m_form; }
}  // namespace

void CMMainFrame::process_link(int code) {
    CMMessage& msg = CMMessage::instance();
    step(*this, "Load : ");
    // Owned here for the length of the link; a message that ends the run may unwind
    // through this frame.
    std::unique_ptr<IOInputManage> input(new (std::nothrow)
                                             IOInputManage(*m_model, *m_programRelocations, *m_debugRelocations));
    if (!input) {
        msg.putMessage(3320);
        return;
    }
    // Cleared when the link ends, however it ends.
    struct Scope {
        CMMainFrame& m_frame;
        ~Scope() { m_frame.m_inputManager = nullptr; }
    } scope{*this};
    m_inputManager = input.get();
    int form = formOf();
    int process = code;
    bool loaded = input->loadFiles(form, process);
    if (loaded) {
        if (m_timing) printf("  module count = %d\n", m_model->getModuleCount());
        step(*this, "String table merge : ");
        if (!m_model->m_symbols.mergeNames() || !m_model->m_sectionNames.mergeBlocks()) return;
        if (cd_checkItem("OB", 1)) dumpTables();
        if (cd_checkItem("OBS", 1)) {
            printf("****** after Loading *****\n");
            dumpTableSizes();
        }
        if (cd_checkItem("IO", 1)) input->dump();
        uint16_t writable = executeLinkSteps(code);
        if (writable) {
            if (cd_checkItem("OB", 3)) dumpTables();
            step(*this, "output binary map(.bls) : ");
            step(*this, "hide : ");
            if (form == CD_FORM_ABSOLUTE) step(*this, "MSG_Unused : ");
            if (form == CD_FORM_ABSOLUTE || form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL ||
                form == CD_FORM_DOBJ) {
                step(*this, "output : ");
                m_inputManager = nullptr;
                input.reset();
                ob_stageNotBuilt(code, "writing the output is");
                return;
            }
        }
    }
    if (cd_checkItem("OB", 4)) dumpTables();
    m_inputManager = nullptr;
    input.reset();
    step(*this, "output map list 2 : ");
}

uint16_t CMMainFrame::executeLinkSteps(int code) {
    step(*this, "express debug info : ");
    step(*this, "solve ED/ER symbol : ");
    // Library members that define references left open are loaded here.
    if (m_inputManager && !m_inputManager->searchLibraries(formOf(), code)) return 0;
    if (cd_checkItem("OBS", 1)) {
        printf("\n****** after solve ED/ER symbol *****\n");
        dumpTableSizes();
    }
    if (m_timing) printf("  module count = %d\n", m_model->getModuleCount());
    // Every input is in the model now: the loader's file buffer is given back.
    if (m_inputManager) m_inputManager->m_loader.dropBuffer();
    step(*this, "edit DEFINE command : ");
    step(*this, "check ED/ER symbol : ");
    step(*this, "check Command(debug option) : ");
    m_executor->checkCommandsAfterLoad(*m_model);
    if (cd_checkItem("OB", 2)) dumpTables();
    step(*this, "check DATA_STUFF command : ");
    step(*this, "solve address : ");
    step(*this, "solve symbol(global,static) : ");
    step(*this, "optimize : ");
    step(*this, "change weak->global : ");
    step(*this, "check section : ");
    step(*this, "merge dwarf table : ");
    step(*this, "revise dwarf table : ");
    step(*this, "calculate debug section size : ");
    step(*this, "revise dwarf table 2 : ");
    step(*this, "resolve debug section address : ");
    step(*this, "resolve debug section symbol address : ");
    if (code == 0 || code == 1) step(*this, "output map list 1 :");
    step(*this, "relocation(object) : ");
    step(*this, "relocation(debug) : ");
    uint16_t writable = 1;
    step(*this, "solve undefined symbol : ");
    step(*this, "fsymbol : ");
    step(*this, "jmp_entries_for_pic : ");
    step(*this, "output symlist : ");
    step(*this, "delete symbol : ");
    return writable;
}
