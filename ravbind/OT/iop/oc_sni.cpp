// The stack-information records of the passes.  A call is filed under its
// caller in ascending offset, after the calls of the same offset, so that
// the file lists a function's calls in code order whichever pass made them.
#include "OT/iop/oc_sni.h"

#include "CD/cd_table.h"
#include "OB/ob_link.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/oc_sni";
}

// Null comes without a message when the stack option is not given or no memory is had, and after
// 8984 for a null position. The piece is only checked, not stored.
SNI_OWN* oc_SNI_Own_Add(INReaderState& reader, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos,
                        uint8_t attribute) {
    if (!in_optionGiven(CD_CMD_STACK)) return nullptr;
    if (!objFilePos || !piecePos || !symbolPos) {
        oc_internal("8984", kSource, __LINE__, "Obf/Sub/Sym Position is NULL", "oc_SNI_Own_Add");
        return nullptr;
    }
    SNI_OWN* own = oc_make<SNI_OWN>();
    if (!own) return nullptr;
    own->sni_own_fil_pos_p = objFilePos;
    own->sni_own_sym_pos_p = symbolPos;
    own->sni_own_attribute = attribute;
    in_Append_SNI_OWN(reader, own);
    return own;
}

// The caller is not passed in but looked up from the place of the call, and it must already have
// its SNI_OWN record, or the call is refused with 8978.
SNI_CHILD* oc_SNI_Child_Add(CMPosition objFilePos, CMPosition piecePos, CMPosition calleePos, uint32_t offset) {
    if (!in_optionGiven(CD_CMD_STACK)) return nullptr;
    const OBSymbol* caller = oc_search_sym(objFilePos, piecePos, offset);
    if (!caller) {
        oc_internal("8978", kSource, __LINE__, "Own Symbol not Found", "oc_SNI_Child_Add");
        return nullptr;
    }
    SYM_OPT* callerOpt = oc_getSymOpt_bySymbol(caller, 0, "oc_SNI_Child_Add-1");
    if (!callerOpt) return nullptr;
    const OBSymbol* callee = SYM_AT(calleePos);
    if (!callee) return nullptr;
    // A resolved external reference is filed as its definition.
    if (CMPosition linked = callee->m_link.get()) {
        calleePos = linked;
        callee = SYM_AT(linked);
    }
    SYM_OPT* calleeOpt = callee ? oc_getSymOpt_bySymbol(callee, 0, "oc_SNI_Child_Add-2") : nullptr;
    // Must come before the cast of persymp below, which is unchecked and takes the record to be a
    // function's.
    if (!(callerOpt->sym_opt_attr & SYM_FUNCTION)) {
        oc_internal("8978", kSource, __LINE__, "Own Symbol is not Function Symbol", "oc_SNI_Child_Add");
        return nullptr;
    }
    auto* function = static_cast<PFUNC_OPT*>(callerOpt->persymp);
    if (!function) {
        oc_internal("8978", kSource, __LINE__, "PFUNC_OPT Table not Exist", "oc_SNI_Child_Add");
        return nullptr;
    }
    auto* own = static_cast<SNI_OWN*>(function->sni_own_p);
    if (!own) {
        oc_internal("8978", kSource, __LINE__, "SNI_OWN Table not Exist", "oc_SNI_Child_Add");
        return nullptr;
    }
    // Made only after every check has passed, so a refused call leaves the list as it was and
    // nothing to free.
    SNI_CHILD* child = oc_make<SNI_CHILD>();
    if (!child) return nullptr;
    // A callee without an option record is no error; its call is filed with a null object file.
    child->sni_child_fil_pos_p = calleeOpt ? calleeOpt->objfil_posp : nullptr;
    child->sni_child_sym_pos_p = calleePos;
    child->sni_child_attribute = 0x0800;
    // Counted from the caller's start: a call at 0x124 in a function at 0x100 is filed as 0x24.
    child->sni_child_call_offset = offset - caller->m_value;
    // Walking the links instead of the records lets an empty list and a new head need no case of
    // their own. The <= steps past equal offsets: in 0x10, 0x20, 0x30 a second 0x20 goes just
    // before 0x30.
    SNI_CHILD** link = &own->sni_own_child_p;
    while (*link && (*link)->sni_child_call_offset <= child->sni_child_call_offset) link = &(*link)->sni_child_next_p;
    child->sni_child_next_p = *link;
    *link = child;
    return child;
}
