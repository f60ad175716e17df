// The fsymbol option: the sections whose global symbols go to the symbol address
// file (.fsy) beside the output.  The link step picks the writer of the linked
// family, which knows its assembler's export and equate syntax.
#include "CD/cd_linkopts.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "IO/io_fsym.h"
#include "OB/ob_link.h"

namespace {
const uint8_t kFsymbolRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
// Matches the plain bool(const char*) form in which storeNameList is handed its name check; the
// decision itself is left to isValidSectionName.
bool validSectionName(const char* name) { return isValidSectionName(name); }
}  // namespace

int CDFsymbolCommand::onStore(CDArgument& argument, CMList& added) {
    return storeNameList(*this, *this, argument, added, 1012, validSectionName);
}

int CDFsymbolCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kFsymbolRules, true);
}

// Runs before onStart and settles whether a symbol file can be written: the machine must not be
// one of the three refused below, and the output option must have a file name.
int CDFsymbolCommand::finalize(int form, int process) {
    if (m_stored != 1) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    // On these machines the option is withdrawn with a message, and 0 is returned so that the link
    // itself goes on.
    if (machine == 117 || machine == 120 || machine == 88) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
        return 0;
    }
    CDOutputCommand* output = cd_outputCommand();
    // The output name is needed on the next line, so an output option that is not stored yet is
    // finalized here first, whatever the order of the options; its failure is passed on.
    if (output->m_stored != 1 && output->finalize(form, process) == -1) return -1;
    return output->getFirstFileName() ? 0 : -1;
}

void CDFsymbolCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        printf("\t<%s>\n", static_cast<CDTextItem*>(p->m_data)->m_text.c_str());
}

int CDFsymbolCommand::onStart(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    // The machine comes from the ELF header of the linked model, not from the executor as in
    // finalize.
    switch (model.m_elfHeader.m_machine) {
    case 42: {
        IOFSymbolKX writer(model);
        return writer.outputFsymbolFile(m_values);
    }
    case 48: {
        IOFSymbolVN writer(model);
        return writer.outputFsymbolFile(m_values);
    }
    case 173: {
        IOFSymbolWZ writer(model);
        return writer.outputFsymbolFile(m_values);
    }
    default:
        CMMessage::instance().internalError("0069", "cd_fsym", __LINE__, "Illegal Cpu", "CDFsymbolCommand::onStart");
        return -1;
    }
}
