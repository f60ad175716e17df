// The input manager of a link.
#include "IO/io_inmng.h"

#include <cstdio>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"

bool IOInputManage::loadFiles(int form, int& process) {
    CDInputCommand* input = static_cast<CDInputCommand*>(getCommandByID(CD_CMD_INPUT));
    m_loader.io_str_command = input->getName();
    bool trace = cd_checkItem("IO", 2);
    uint32_t loaded = 0;
    bool detectFailed = false;
    // A file that fails does not stop the others: errors are gathered over all inputs
    // and stop the run when the error stop is switched on again after the loop.
    CMMessage& msg = CMMessage::instance();
    uint16_t errorStop = msg.getErrorStop();
    msg.setErrorStop(0);
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        cm_pollInterrupt();
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        const char* name = item->m_name.c_str();
        if (trace) printf("===== NOW LOADING %s ...\n", name);
        bool ok = false;
        if (item->m_kind == 0 || item->m_kind == 1) {
            int kind = m_loader.detectKind(name);
            if (kind == IO_KIND_FAILED) {
                detectFailed = true;
            } else if (kind == IO_KIND_ABS) {
                m_loader.m_readStatus = 0;
                CMMessage::instance().putMessage(2211, cd_getProcessName(process), name, "Absolute");
            } else {
                ++m_loader.m_moduleNumber;
                ok = m_loader.loadObject(name, kind, form, process);
            }
        } else if (item->m_kind == 2) {
            ob_stageNotBuilt(process, "reading modules of libraries is");
        } else if (item->m_kind == 3) {
            ob_stageNotBuilt(process, "reading binary input files is");
        } else {
            CMMessage::instance().internalError("5072", "IO/io_inmng", __LINE__, "Specified illegal file type",
                                                "IOInputManage::loadLinkFilesElfForm()");
        }
        if (ok) ++loaded;
        if (trace) {
            printf("----- finished. follows are current status. -----\n");
            m_loader.dump();
        }
    }
    if (loaded == 0) {
        msg.putMessage(3000);
        msg.setErrorStop(errorStop);
        return false;
    }
    msg.setErrorStop(errorStop);
    if (detectFailed) process = -1;
    m_loader.checkAbsoluteSectionOrNot(form);
    return !detectFailed;
}

void IOInputManage::dump() const {
    printf("IOInputManage class object dump\n");
    printf("  m_posNextAbsFile = 0x%08x\n", static_cast<uint32_t>(m_posNextAbsFile));
    m_loader.dump();
}
