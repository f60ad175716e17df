// The vector lists of the linkage list: the variable vector table entry by entry
// (64 entries for PQ and PY, 256 for WZ) with its handler's name or address, and
// the special-page vector table from number 255 down to 18, only the entries that
// are set.
#include <cstdio>

#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_symbl.h"
#include "OB/ob_vector.h"

namespace {
std::string format(const char* pattern, uint32_t value) {
    // Sixteen bytes hold the longest text the patterns here make, eight hex digits and the closing
    // null; snprintf would cut anything longer.
    char text[16];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

// Each null on the way (no symbol, no name, no demangled text) ends as an empty string, so the row
// is still written, with its number alone.
std::string handlerName(const OBVectorEntry& entry) {
    const OBSymbol* s = OBSymbolList::at(entry.m_symbol);
    const char* raw = s ? OBSymbolList::nameOfOffset(s->m_name) : nullptr;
    const char* shown = nullptr;
    demangleSymbolName(raw ? raw : "", &shown);
    return shown ? shown : "";
}
}  // namespace

bool OBMapManage::outVectorLists(std::string& out) const {
    const OBVectorMng::ListTables& tables = OBVectorMng::listTables();
    if (tables.m_hasRVector) {
        uint16_t machine = m_model.m_elfHeader.m_machine;
        // The processor decides how many rows are printed. Any other machine gives 0, which ends
        // in the internal error and false; the two heading lines are in out by then.
        uint32_t count = machine == EM_PQ || machine == EM_PY ? 64 : machine == EM_WZ ? 256 : 0;
        out += "\n*** Variable Vector Table List ***\n";
        out += "\nNO.    SYMBOL/ADDRESS\n";
        if (count == 0) {
            CMMessage::instance().internalError("7860", "OB/ob_map", __LINE__, "Illegal e_machine",
                                                "outRVectorList()");
            return false;
        }
        // Both limits count: a table of 40 entries on PQ prints rows 0 to 39, one of 300 stops at
        // row 63. An entry of none of the three kinds still gets its numbered row.
        for (uint32_t n = 0; n < count && n < tables.m_rvector.size(); ++n) {
            const OBVectorEntry& entry = tables.m_rvector[n];
            out += format("%3d", n) + "    ";
            if (entry.m_kind == OBVectorEntry::GLOBAL || entry.m_kind == OBVectorEntry::LOCAL)
                out += handlerName(entry);
            else if (entry.m_kind == OBVectorEntry::ADDRESS)
                out += format("%08x", entry.m_address);
            out += "\n";
        }
    }
    if (tables.m_hasSVector) {
        out += "\n*** Special Vector Table List ***\n";
        out += "\nNO.    SYMBOL/ADDRESS\n";
        // Counting down to 18 keeps the unsigned counter clear of wrapping below zero.
        for (uint32_t n = 255; n >= 18; --n) {
            // A number past the table's end is skipped and not a reason to stop, since the lower
            // numbers follow.
            if (n >= tables.m_svector.size()) continue;
            const OBVectorEntry& entry = tables.m_svector[n];
            if (!entry.isSet()) continue;
            out += format("%3d", n) + "    ";
            // Only the low 16 bits are shown, behind four fixed zeros: 0x000FE010 prints as
            // 0000e010.
            if (entry.m_kind == OBVectorEntry::ADDRESS)
                out += format("0000%04x", entry.m_address & 0xFFFF);
            else
                out += handlerName(entry);
            out += "\n";
        }
    }
    return true;
}
