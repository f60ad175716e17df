// The symbols of the offset records that name one (see oc_offsymbol.h): a
// table by the record's address.  An entry goes when its record's symbol is
// set to none; one left by a released record is overwritten when a record
// made at its address names a symbol, and never read before, as the new
// record's bit is clear.
#include "OT/setup/oc_offsymbol.h"

#include <unordered_map>

namespace {
std::unordered_map<const void*, CMPosition>& symbols() {
    static std::unordered_map<const void*, CMPosition> table;
    return table;
}
}  // namespace

uint32_t oc_offsetSymbolsHeld() { return static_cast<uint32_t>(symbols().size()); }

void oc_forgetOffsetSymbols() { std::unordered_map<const void*, CMPosition>().swap(symbols()); }

CMPosition oc_offsetSymbolAt(const void* record) {
    const auto& table = symbols();
    auto found = table.find(record);
    return found == table.end() ? nullptr : found->second;
}

void oc_setOffsetSymbolAt(const void* record, CMPosition symbol) { symbols()[record] = symbol; }

void oc_dropOffsetSymbolAt(const void* record) { symbols().erase(record); }
