// The stand-in process engine and the paged relocation store.
#include "OB/ob_link.h"

#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "CD/cd_table.h"

namespace {
// The inputs must exist even while nothing is loaded from them: a missing input is
// reported as it will be by the loader (3300).
void checkInputsExist() {
    CDInputCommand* input = static_cast<CDInputCommand*>(getCommandByID(CD_CMD_INPUT));
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        if (item->m_kind == 3) continue;
        IOFileWithErrorHandler file;
        if (file.ioOpenWithSearch(item->m_name.c_str(), "rb")) file.ioClose();
    }
}

// A process whose stage is not built must not end "Completed" without its output:
// it says what is missing and ends the run with the fatal 3420 and the abort line.
int notBuilt(const char* what, int code) {
    CMString text = CMString(cd_getProcessName(code)) + ": " + what + " not built yet, no output written";
    CMMessage::instance().putMessage(3420, text.c_str());
    return 0;
}
}  // namespace

OBPagedRelocationStore::OBPagedRelocationStore() {
    CMString name = IOFile::ioMakeTempName(io_getTempDirectory().c_str(), "rbrl");
    if (name.isEmpty()) {
        CMMessage::instance().putMessage(3310);
        return;
    }
    m_fileName = strdup(name.c_str());
}

OBPagedRelocationStore::~OBPagedRelocationStore() {
    removeWorkFile();
    free(m_fileName);
}

void OBPagedRelocationStore::removeWorkFile() {
    if (m_fileName) remove(m_fileName);
}

const char* OBPagedRelocationStore::getFileName() const { return m_fileName ? m_fileName : ""; }

int CMProcessEngine::link(CMMainFrame&, int code) {
    checkInputsExist();
    return notBuilt("the object loader and link core are", code);
}
int CMProcessEngine::convert(CMMainFrame&, int code) {
    checkInputsExist();
    return notBuilt("the converter is", code);
}
int CMProcessEngine::library(CMMainFrame&, int code) { return notBuilt("the librarian is", code); }
int CMProcessEngine::strip(CMMainFrame&, int code) {
    checkInputsExist();
    return notBuilt("strip is", code);
}
int CMProcessEngine::merge(CMMainFrame&, int code) {
    checkInputsExist();
    return notBuilt("the merger is", code);
}
