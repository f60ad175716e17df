// The link model's tables and the processes of the outputs beside a link.
#include "OB/ob_link.h"
#include "OB/ob_bmap.h"
#include "DW/dw_main.h"
#include "CD/cd_access.h"

#include <memory>
#include <new>
#include <initializer_list>
#include <cstdio>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_strip.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "CM/cm_mainframe.h"
#include "CV/cv_manage.h"
#include "CV/cv_merge.h"
#include "IO/io_file.h"
#include "IO/io_inmng.h"
#include "LB/lb_edit.h"
#include "OB/ob_map.h"
#include "OB/ob_hash.h"
#include "OB/ob_iop.h"


// A form the system has none of, asked for: the run ends as for a missing
// stage, and says so rather than promising it.
void ob_formNotOffered(int process, const char* what) {
    CMString text = CMString(cd_getProcessName(process)) + ": " + what + " not offered by this system, no output written";
    CMMessage::instance().putMessage(3420, text.c_str());
}

OBLinkModel::OBLinkModel()
    : m_sectionNames(0), m_pieces(&m_sectionNames, 0), m_debugPieces(&m_sectionNames, 1),
      m_sections(&m_sectionNames), m_debugSections(&m_sectionNames) {
    // clear() empties the DWARF tables, also when a model owned by a static
    // frame goes at exit: the manager is built before the model's constructor
    // ends, so that the exit handlers destroy it after the model.
    dw_main();
}

OBLinkModel::~OBLinkModel() { clear(); }

bool OBLinkModel::findSymbol(const char* name) const { return static_cast<bool>(m_symbols.findSymbol(1, name)); }

// Sections before pieces: a section only refers to its pieces.
void OBLinkModel::clear() {
    // The DWARF tables point into the pieces.
    dw_main().reset();
    m_elfHeader.clear();
    // Object files first: their records refer to pieces.
    m_objectFiles.removeAll();
    if (ob_optimizerHooks().freeAllSymbols) ob_optimizerHooks().freeAllSymbols();
    m_symbols.removeAll();
    m_sections.deleteAll();
    m_debugSections.deleteAll();
    m_pieces.deleteAll();
    m_debugPieces.deleteAll();
    m_modules.deleteAll();
    m_sectionNames.clear();
    m_binaryMapDisabled = false;
    m_binaryMap.reset();
    m_optimizerRecords.reset();
}

OBMapManageBinary& OBLinkModel::binaryMap() {
    if (!m_binaryMap) m_binaryMap = std::make_unique<OBMapManageBinary>(*this);
    return *m_binaryMap;
}

OBMapOptimizerRecords& OBLinkModel::optimizerRecords() {
    if (!m_optimizerRecords) m_optimizerRecords = std::make_unique<OBMapOptimizerRecords>();
    return *m_optimizerRecords;
}

// The conversion of the module just linked, or of the absolute inputs.
int CMProcessEngine::convert(CMMainFrame& frame, int code) { return cv_convertProcess(frame, code); }
// The librarian, the extraction and the strip of a library.
int CMProcessEngine::library(CMMainFrame&, int code) {
    // Errors skip the failing file or item; the rest of the run still goes on.
    CMMessage& msg = CMMessage::instance();
    LBEditLibrary librarian(code);
    msg.setErrorStop(0);
    int result = librarian.editLibrary();
    msg.setErrorStop(1);
    if (cd_checkItem("LB", 1)) librarian.dumpModuleList();
    return result;
}
// The list follows the stripped files also when one of them failed: it carries
// the messages of the run.
int CMProcessEngine::strip(CMMainFrame& frame, int) {
    CDStripCommand* strip = cd_stripCommand();
    int stripped = strip->onStart(frame) == 0 ? 1 : 0;
    int listed = OBMapManage(*frame.m_model).handleList();
    return stripped && listed ? 1 : 0;
}
int CMProcessEngine::merge(CMMainFrame&, int code) { return cv_mergeProcess(code); }
