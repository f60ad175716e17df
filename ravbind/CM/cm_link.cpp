// The link process: load every input into the link model, run the link steps in
// their fixed order, then write the output the form asks for.  Each step is timed
// under its label when the developer item CM=2 is given.  Steps whose work belongs
// to stages not built yet run empty with their labels, so that the order and
// the timing points are in place; the link-time optimizer
// runs its set-up and the passes that are built.
#include <memory>
#include <new>
#include <cstdio>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_export.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rename.h"
#include "CD/cd_rules.h"
#include "CD/cd_start.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_link.h"
#include "DW/dw_main.h"
#include "IO/io_dsyop.h"
#include "IO/io_extfil.h"
#include "IO/io_inmng.h"
#include "IO/io_jump_entries.h"
#include "IO/io_o_mng.h"
#include "IO/io_outrel.h"
#include "OB/ob_bmap.h"
#include "OB/ob_hash.h"
#include "OB/ob_idprotect.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obj.h"
#include "OB/ob_padding.h"
#include "OB/ob_romramtbl.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"
#include "OB/ob_start_ul.h"
#include "OB/ob_symbl_edit.h"
#include "OB/ob_vector.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/ot_pass_states.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_sni.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
// Prints the label with the memory counters and the time when timing is on, after
// the interrupt poll that lets Ctrl-C end the link at the next step.
void step(CMMainFrame& frame, const char* label) {
    cm_pollInterrupt();
    if (frame.m_timing) frame.printTiming(label);
}

int formOf() { return cd_formCommand()->m_form; }

// The vector tables: vectn and vect are checked against the loaded inputs (either
// may be dropped there), then the table sections are made for placement.
bool makeVectorTables(OBLinkModel& model, OBVectorMng& vectors, int form) {
    cd_vectnCommand()->checkCommandAfterLoad(model);
    cd_vectCommand()->checkCommandAfterLoad(model);
    return vectors.createVectorTables(form) >= 0;
}

// The start option's requests, placed afresh for every link.
void placeSections(OBLinkModel& model, int form) {
    OBStartList& list = ob_startList();
    list.clearContinueList();
    list.removeAllGroups();
    if (!ob_isLoadableForm(form) && !ob_isRelocatableForm(form)) return;
    CDStartCommand* start = cd_startCommand();
    if (ob_isLoadableForm(form) && start->m_stored) start->makeRequests(list);
    if (!solveAddress(list, model.m_sections, form)) CMMainFrame::exitLinker(1);
    // cpu=STRIDE: groups that grow into the gap between two memory spaces continue
    // in the next space.
    if (ob_isLoadableForm(form) && cd_cpuCommand()->onStart(model, form) != 0)
        CMMainFrame::exitLinker(1);
    if (!solveDebugSection(model.m_debugSections)) CMMainFrame::exitLinker(1);
}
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
    io_dsyOutput().clear();
    io_rtsFile().reset();
    // The $iop reader's record lives as long as this link, and no longer: the
    // optimizer's context refers to it.
    INReaderState reader;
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
        uint16_t writable = executeLinkSteps(code, reader);
        if (writable) {
            if (cd_checkItem("OB", 3)) dumpTables();
            step(*this, "output binary map(.bls) : ");
            // The objects compiled against the previous map are checked first.  The
            // errors of the previous map and of the check do not stop the map from
            // being written; they end the link after it.
            uint16_t errorStop = msg.getErrorStop();
            msg.setErrorStop(0);
            OBMapManageBinary& map = m_model->binaryMap();
            int agrees = map.checkMapAgainstPrevious();
            map.handleMap();
            if (!agrees) map.reportMapMismatch();
            msg.setErrorStopWithList(errorStop);
            step(*this, "hide : ");
            CDSwitchCommand* hide = cd_hideCommand();
            if (hide && hide->m_stored == 1 && !ob_hideLocalSymbols(m_model->m_symbols)) CMMainFrame::exitLinker(1);
            if (form == CD_FORM_ABSOLUTE) {
                step(*this, "MSG_Unused : ");
                cd_msgUnusedCommand()->onStart(*m_model);
            }
            if (form == CD_FORM_ABSOLUTE || form == CD_FORM_SECTREL) {
                step(*this, "output : ");
                IOOutputManager output(*m_model, ob_startList(), *m_programRelocations, *m_debugRelocations);
                if (form == CD_FORM_ABSOLUTE) {
                    // The list of the link follows its output.
                    if (output.writeAbsoluteOutput()) {
                        ob_idProtect().outputIdFile(*m_model, code);
                        OBMapManage(*m_model).handleList();
                    }
                } else if (output.writeRelocatableFile()) {
                    OBMapManage(*m_model).handleList();
                }
            }
            // The return address file follows a loadable output: a link stamps it
            // with the output's time, a link that converts with the time of writing.
            if (ob_isLoadableForm(form) && !io_rtsFile().writeFile(code == 0 ? 1 : 2)) return;
            // So does the stack information file that the optimizer made.
            if (!in_SNI_Write_File(reader)) return;
            if (form == CD_FORM_RELOCATE) {
                step(*this, "output : ");
                IOOutRelFile output(*m_model, *m_programRelocations, *m_debugRelocations);
                if (output.writeOutRelFile(0, nullptr)) OBMapManage(*m_model).handleList();
            } else if (form == CD_FORM_DOBJ) {
                step(*this, "output : ");
                IOOutputManager output(*m_model, ob_startList(), *m_programRelocations, *m_debugRelocations);
                if (output.writeDebugObjectOutput()) OBMapManage(*m_model).handleList();
            }
            // What the relocatable output keeps of each object file's optimization
            // information.
            if ((form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) && cd_checkItem("OUT", 2))
                m_model->m_objectFiles.dumpOptimizeKinds(m_model->m_sectionNames);
        }
    }
    if (cd_checkItem("OB", 4)) dumpTables();
    m_inputManager = nullptr;
    input.reset();
    OBObjectEx::closeSharedFile();
    ob_calcTotalSize(m_model->m_sections);
    step(*this, "output map list 2 : ");
}

uint16_t CMMainFrame::executeLinkSteps(int code) {
    INReaderState reader;
    return executeLinkSteps(code, reader);
}

uint16_t CMMainFrame::executeLinkSteps(int code, INReaderState& reader) {
    CMMessage& msg = CMMessage::instance();
    OBSymbolList& symbols = m_model->m_symbols;
    int form = formOf();
    OBVectorMng vectors(*m_model);
    step(*this, "express debug info : ");
    if (!dw_expandDebugInfo()) CMMainFrame::exitLinker(1);
    dw_dumpTables(1);
    // Renamed symbols and sections are resolved and placed under their new names.
    if (cd_renameCommand()->startAll(*m_model) != 0) return 0;
    dw_dumpTables(2);
    // The section boundary symbols of PT outputs, before references are bound.
    symbols.createSectionTopEndSymbols(form);
    step(*this, "solve ED/ER symbol : ");
    // Library members that define references left open are loaded first; the
    // sections they bring in get their boundary symbols too.
    if (m_inputManager && !m_inputManager->searchLibraries(form, code)) return 0;
    symbols.addMissingTopEndSymbols(form);
    m_programRelocations->shrinkToFit();
    m_debugRelocations->shrinkToFit();
    symbols.clearUndefSymbolList();
    if (!symbols.linkEDERSymbol(form, m_model->m_elfHeader.m_machine)) return 0;
    if (cd_checkItem("OBS", 1)) {
        printf("\n****** after solve ED/ER symbol *****\n");
        dumpTableSizes();
    }
    if (m_timing) printf("  module count = %d\n", m_model->getModuleCount());
    // Every input is in the model now: the loader's file buffer is given back.
    if (m_inputManager) m_inputManager->m_loader.dropBuffer();
    step(*this, "edit DEFINE command : ");
    cd_defineCommand()->startAll(*m_model);
    step(*this, "check ED/ER symbol : ");
    symbols.checkDuplicateSymbol();
    // The reserved tops of WZ outputs bind their references before the undefined
    // ones are reported.
    if (!symbols.makeRomRamTopSymbols(form)) return 0;
    symbols.checkUndefSymbol(form);
    // Duplicate and undefined symbols were collected: errors among them end the link.
    msg.setErrorStopWithList(1);
    step(*this, "check Command(debug option) : ");
    m_executor->checkCommandsAfterLoad(*m_model);
    // The modules that resolving took from libraries, and all of them when the
    // checks have just put compress in force for debug information.
    if (!dw_expandDebugInfo()) CMMainFrame::exitLinker(1);
    // The symbols that the delete option will take out leave the debug tables
    // now, while these can still be laid out without them.
    cd_deleteCommand()->startDebug(*m_model);
    if (cd_checkItem("OB", 2)) dumpTables();
    step(*this, "check DATA_STUFF command : ");
    if (!cd_dataStuffCommand()->onStart(*m_model)) return 0;
    if (!makeVectorTables(*m_model, vectors, form)) return 0;
    step(*this, "edit ROM command : ");
    // The ROM/RAM pairs that PQ objects ask for are made before the option's own.
    ob_romRamTable().setRomRamTable(*m_model, form);
    if (cd_romCommand()->onStart(*m_model) != 0) return 0;
    cd_alignedSectionCommand()->onStart(*m_model);
    ob_saveAlignForPadding(m_model->m_sections);
    step(*this, "solve address : ");
    placeSections(*m_model, form);
    step(*this, "solve symbol(global,static) : ");
    for (int kind = 1; kind <= 3; ++kind) symbols.solveSymbolValue(kind, form, &m_model->m_pieces);
    if (ob_isLoadableForm(form)) symbols.m_absoluteValues = 1;
    else symbols.m_relocatableValues = 1;
    cd_entryCommand()->onStart(*m_model);
    step(*this, "optimize : ");
    dw_dumpTables(3);
    // The one context of the link: the optimizer's tables, which its entry
    // fills from the model, and which the utl file is written from, its
    // global state and the passes' states, all of this link alone.
    OCLinkTables tables;
    INOptGlobals globals;
    OTPassStates passes;
    const OTPassContext optimizer = ot_passContext(tables, globals, passes, reader);
    struct RecordsEnd {
        const std::function<void(const OTPassContext&)>& m_hook;
        const OTPassContext& m_context;
        ~RecordsEnd() {
            if (m_hook) m_hook(m_context);
        }
    } recordsEnd{m_optimizerRecordsEnd, optimizer};
    in_main(optimizer, *m_model, m_programRelocations);
    cd_entryCommand()->followSymbol(*m_model);
    if (m_afterOptimize) m_afterOptimize(*m_model);
    dw_dumpTables(4);
    // The utl blocks of PQ and PY units go to their own file.
    if (in_outputUtlFile(optimizer, *m_model) != 0) return 0;
    // The return addresses of rts_file come from the inputs' optimization information.
    if (cd_rtsFileCommand()->m_stored == 1) {
        IOExtFileRts& rts = io_rtsFile();
        if (!rts.readRecords(*m_model, reader)) return 0;
        if (!rts.hasRecords()) msg.putMessage(1303);
        else if (!rts.collectData(*m_model)) return 0;
    }
    // Ranges that mirror one physical memory hold no two sections at one place.
    if (!cd_psCheckCommand()->checkPhysicalSpaces(*m_model)) return 0;
    symbols.setRomRamTopValues(form);
    // Big-endian WZ code is padded to whole words before the symbols are final.
    ob_startList().padStartGroups(m_model->m_elfHeader, form);
    ob_restoreAlignForPadding(m_model->m_sections);
    step(*this, "change weak->global : ");
    symbols.changeWeakToGlobal(form);
    step(*this, "check section : ");
    if (!checkSectionRange(ob_startList(), m_model->m_elfHeader, form)) return 0;
    // Sections are written whole: one whose pieces lie far apart would fill the
    // output with what lies between them.
    if (!ob_checkSectionHoles(m_model->m_sections) || !ob_checkSectionHoles(m_model->m_debugSections)) return 0;
    if (!cd_checkSectionsWithCpu(ob_startList(), *m_model, form)) return 0;
    if (!ob_checkSectionLimits(ob_startList(), m_model->m_elfHeader, form)) return 0;
    checkSectionOverlap(ob_startList(), form);
    symbols.setSectionTopEndValues(form);
    vectors.fillVectorTables(form);
    if (!dw_updateDebugTables(*m_model, [this](const char* label) { step(*this, label); })) CMMainFrame::exitLinker(1);
    step(*this, "resolve debug section symbol address : ");
    symbols.solveDebugSectionSymbolValue(3);
    if (code == 0 || code == 1) step(*this, "output map list 1 :");
    // The cross-reference list needs the relocations as the link bound them.
    OBMapManage::captureRelocations(*m_model, *m_programRelocations);
    step(*this, "relocation(object) : ");
    if (!m_programRelocations->solveRelocationList(0)) return 0;
    step(*this, "relocation(debug) : ");
    reviseRomRamDebugReferences();
    uint16_t writable = m_debugRelocations->solveRelocationList(1);
    // The parsed debug pieces are written again from their tables.
    if (writable && !dw_writeDebugPieces()) CMMainFrame::exitLinker(1);
    if (cd_checkItem("CODE_DMP_DEBUG", 1) || cd_checkItem("CODE_DMP_DEBUG", 2) || cd_checkItem("CODE_DMP_DEBUG", 3) ||
        cd_checkItem("CODE_DMP_DEBUG", 4))
        dumpObjectCode();
    ob_startList().changeCodeEndian(m_model->m_elfHeader, form);
    // The ID and protect codes of the objects go into the relocated image.
    ob_idProtect().readObjectFiles(*m_model);
    ob_idProtect().writeIdProtectCode(*m_model, form);
    step(*this, "solve undefined symbol : ");
    symbols.solveUndefSymbol(form);
    // Deleted symbols leave the side files and the output's symbol table; they are
    // marked after relocation, which has used their values.
    cd_deleteCommand()->startAll(*m_model);
    ob_deleteMarkedSymbols(symbols);
    step(*this, "fsymbol : ");
    if (cd_fsymbolCommand()->onStart(*m_model) != 0) return 0;
    step(*this, "jmp_entries_for_pic : ");
    if (IOJumpEntriesForPic(*m_model).start() != 0) return 0;
    step(*this, "output symlist : ");
    if (cd_symlistCommand()->symlistStep(symbols) != 0) return 0;
    step(*this, "delete symbol : ");
    dw_dumpTables(5);
    if (!ob_deleteSymbolByForm(*m_model, form)) return 0;
    return writable;
}
