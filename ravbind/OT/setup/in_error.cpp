// The one error path of the $iop reader and of the set-up steps that make
// the reader's records: an internal error, or, while the information pass
// reads a unit and for the codes that check what a unit's information says,
// the damaged-object message that names the unit and ends the run.
#include "OT/setup/in_error.h"

#include <cstring>

#include "CM/cm_message.h"
#include "OT/setup/in_reader_state.h"
#include "OT/setup/oc_serch.h"

namespace {
// The reader's messages keep the reader's name for their source.
const char kSource[] = "OT/in_cainf";

// reading: the unit the information pass is reading, or null.
void report(const OBObjectFile* reading, const char* code, unsigned long line, const char* reason, const char* name) {
    // While a unit's information is read, every record the readers find
    // wrong came from its bytes (a name, a count, a kind, a symbol or piece
    // that the object does not have): the unit is damaged, and the message
    // names it, whatever the reader passed as its name.
    if (reading) name = in_unitName(reading);
    if (reading || in_isDamageCode(code)) {
        in_damageReason() = CMString("(") + code + ") " + (reason ? reason : "");
        // The callers stop reading at once and leave their records half made:
        // the run ends here, also where errors would let it go on.
        CMMessage& msg = CMMessage::instance();
        struct Restore {
            CMMessage& m;
            uint16_t old;
            ~Restore() { m.setErrorStop(old); }
        } restore{msg, msg.getErrorStop()};
        msg.putMessage(2200, name ? name : "");
        msg.setErrorStop(1);
        return;
    }
    oc_internal(code, kSource, line, reason, name ? name : "");
}
}  // namespace

// The checks of what a unit's information says find a damaged object, which
// is refused by name, not a fault of the linker: a header of another magic,
// version or language (8008), a block or record that its own sizes and counts
// contradict (8009, 8050), and one that names a symbol, section or piece its
// object does not have (8001, 8002, 8010, 8011).
bool in_isDamageCode(const char* code) {
    static const char* const kCodes[] = {"8001", "8002", "8008", "8009", "8010", "8011", "8050"};
    for (const char* c : kCodes)
        if (std::strcmp(code, c) == 0) return true;
    return false;
}

CMString& in_damageReason() {
    static CMString reason;
    return reason;
}

void in_internal(const INReaderState& reader, const char* code, unsigned long line, const char* reason,
                 const char* name) {
    report(reader.m_current ? OBF_AT(reader.m_current) : nullptr, code, line, reason, name);
}

void in_internal(const INReaderState& reader, const char* code, unsigned long line, const CMString& reason,
                 const char* name) {
    in_internal(reader, code, line, reason.c_str(), name);
}

void in_internal(const char* code, unsigned long line, const char* reason, const char* name) {
    report(nullptr, code, line, reason, name);
}
