// Relocatable extraction (form relocate): each extracted ELF member is written as a
// relocatable file with link information, the container a relocatable link of
// that member alone writes.  The member is loaded from the librarian's memory into
// the link model as a library member, linked for the relocatable form and handed
// to the container writer, which fills a buffer; the model is emptied again so
// that the next member starts from nothing.
#include "LB/lb_edit.h"

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "CD/cd_commands.h"
#include "CD/cd_command.h"
#include "CD/cd_table.h"
#include "IO/io_ldobj.h"
#include "IO/io_outrel.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_reloc.h"

namespace {
int internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "LB/lb_relocate", line, text, function);
    return 0;
}
}  // namespace

int LBEditLibrary::makeContainerImage(const LBMonoModule& module, std::vector<uint8_t>& out) {
    CMMainFrame* frame = CMMainFrame::instance();
    if (!frame || !frame->m_model || !frame->m_programRelocations || !frame->m_debugRelocations)
        return internal("6046", "IOBuffer is broken", __LINE__, "LBEditLibrary::saveImages()");
    OBLinkModel& model = *frame->m_model;
    OBRelocationList& program = *frame->m_programRelocations;
    OBRelocationList& debug = *frame->m_debugRelocations;
    struct Empty {
        OBLinkModel& m_model;
        OBRelocationList& m_program;
        OBRelocationList& m_debug;
        void operator()() {
            ob_clearCapturedRelocations();
            m_model.clear();
            m_program.clear();
            m_debug.clear();
        }
        ~Empty() { (*this)(); }
    } empty{model, program, debug};
    empty();
    out.clear();
    bool member = !module.m_libraryName.empty();
    IOLoadObject loader(model, program, debug);
    const char* name = member ? module.m_moduleName.c_str() : module.m_objectName.c_str();
    if (!loader.loadImageForLib(module.m_image, name, member ? module.m_libraryName.c_str() : nullptr,
                                CD_FORM_RELOCATE, m_process))
        return 0;
    if (!model.m_symbols.mergeNames() || !model.m_sectionNames.mergeBlocks()) return 0;
    if (!frame->executeLinkSteps(m_process)) return 0;
    IOOutRelFile output(model, program, debug);
    if (!output.writeOutRelFile(1, &out)) return 0;
    if (out.empty()) return internal("6046", "IOBuffer is broken", __LINE__, "LBEditLibrary::saveImages()");
    return 1;
}
