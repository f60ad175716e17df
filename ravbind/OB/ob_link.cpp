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

namespace {
// The inputs must exist even while nothing is loaded from them: a missing input is
// reported as it will be by the loader (3300).
void checkInputsExist() {
    CDInputCommand* input = static_cast<CDInputCommand*>(getCommandByID(0));
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        if (item->m_kind == 3) continue;
        IOFileWithErrorHandler file;
        if (file.ioOpenWithSearch(item->m_name.c_str(), "rb")) file.ioClose();
    }
}

int nothingToDo(const char* what, int code) {
    printf("\n%s: nothing to do: this ravbind has no %s yet; no output was written\n",
           cd_getProcessName(code), what);
    fflush(stdout);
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
    if (m_fileName) remove(m_fileName);
    free(m_fileName);
}

const char* OBPagedRelocationStore::getFileName() const { return m_fileName ? m_fileName : ""; }

int CMProcessEngine::link(CMMainFrame&, int code) {
    checkInputsExist();
    return nothingToDo("object loader and link core", code);
}
int CMProcessEngine::convert(CMMainFrame&, int code) {
    checkInputsExist();
    return nothingToDo("converter", code);
}
int CMProcessEngine::library(CMMainFrame&, int code) { return nothingToDo("librarian", code); }
int CMProcessEngine::strip(CMMainFrame&, int code) {
    checkInputsExist();
    return nothingToDo("strip", code);
}
int CMProcessEngine::merge(CMMainFrame&, int code) {
    checkInputsExist();
    return nothingToDo("merger", code);
}
