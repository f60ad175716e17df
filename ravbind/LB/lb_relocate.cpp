// Relocatable extraction (form relocate): each extracted ELF member is written as a
// relocatable file with link information, the container a relocatable link of
// that member alone writes.  Members that are such containers already are renamed,
// stripped and hidden the same way: read back into the link model, edited there and
// written again.  The member is loaded from the librarian's memory into
// the link model as a library member, linked for the relocatable form and handed
// to the container writer, which fills a buffer; the model is emptied again so
// that the next member starts from nothing.
#include "LB/lb_edit.h"
#include "CD/cd_access.h"

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "CD/cd_commands.h"
#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_rename.h"
#include "CD/cd_table.h"
#include "IO/io_ldobj.h"
#include "IO/io_outrel.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl_edit.h"

namespace {
int internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "LB/lb_relocate", line, text, function);
    return 0;
}
}  // namespace

int LBEditLibrary::makeContainerImage(const LBMonoModule& module, std::vector<uint8_t>& out, ContainerEdit edit,
                                      const std::vector<CDRename*>* renames, bool* renamed) {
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
    // The member is linked as a relocatable link would link it, whatever the
    // librarian's own form.
    CDFormCommand* form = cd_formCommand();
    if (!form) return internal("6029", "Cannot access form command", __LINE__, "LBEditLibrary::saveImages()");
    struct Form {
        CDFormCommand& m_command;
        int m_saved;
        ~Form() { m_command.m_form = m_saved; }
    } keep{*form, form->m_form};
    form->m_form = CD_FORM_RELOCATE;
    out.clear();
    bool member = !module.m_libraryName.empty();
    IOLoadObject loader(model, program, debug);
    // Stripping: the member is read as a link with nodebug reads it, without its
    // debugging information.
    CDCommand* debugOption = getCommandByID(CD_CMD_DEBUG);
    if (!debugOption) return internal("6016", "null command", __LINE__, "LBEditLibrary::handleStrip()");
    struct Debug {
        CDCommand& m_command;
        uint16_t m_stored, m_negated;
        ~Debug() {
            m_command.m_stored = m_stored;
            m_command.m_negated = m_negated;
        }
    } keepDebug{*debugOption, debugOption->m_stored, debugOption->m_negated};
    if (edit == EDIT_STRIP) {
        debugOption->m_stored = 1;
        debugOption->m_negated = 1;
    }
    const char* name = member ? module.m_moduleName.c_str() : module.m_objectName.c_str();
    if (!loader.loadImageForLib(module.m_image, name, member ? module.m_libraryName.c_str() : nullptr,
                                CD_FORM_RELOCATE, m_process))
        return 0;
    if (!model.m_symbols.mergeNames() || !model.m_sectionNames.mergeBlocks()) return 0;
    if (edit == EDIT_RENAME) {
        // The groups that name this member apply to every module it holds.
        bool any = false;
        for (CDRename* group : *renames) {
            CMString qualifier = group->m_name;
            group->m_name = "";
            int applied = group->onStart(model, 0, 1);
            group->m_name = qualifier;
            if (applied < 0) return 0;
            any = any || applied > 0;
        }
        if (renamed) *renamed = any;
        if (!any) return 1;
    }
    // The librarian has applied the rename option itself: the link leaves it alone.
    CDCommand* renameOption = getCommandByID(CD_CMD_RENAME);
    if (!renameOption) return internal("6011", "null command", __LINE__, "LBEditLibrary::handleRename()");
    struct Rename {
        CDCommand& m_command;
        uint16_t m_stored;
        ~Rename() { m_command.m_stored = m_stored; }
    } keepRename{*renameOption, renameOption->m_stored};
    renameOption->m_stored = 0;
    if (!frame->executeLinkSteps(m_process)) return 0;
    if (edit == EDIT_HIDE && !ob_hideLocalSymbols(model.m_symbols)) return 0;
    IOOutRelFile output(model, program, debug);
    if (!output.writeOutRelFile(1, &out)) return 0;
    if (out.empty()) return internal("6046", "IOBuffer is broken", __LINE__, "LBEditLibrary::saveImages()");
    return 1;
}
