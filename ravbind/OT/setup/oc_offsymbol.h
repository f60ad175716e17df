// The symbol of an offset record, held beside the record.  Only the records
// at a symbol's first byte name one (a function's head, a label the passes
// make), a few among the nine or ten records of every function, and a field
// of every record for it cost four bytes each and, with the padding it
// forced, brought the record from 40 bytes to 48.  The record keeps one bit
// (OFF_SYMBOL_ASIDE of off_inf2) saying that it names a symbol; the symbols
// of the records that do lie in a table by the record's address.  A record
// whose bit is clear names none, so a zero-filled record names none and a
// record made again where a released one lay does not find the other's
// symbol, whatever the table still holds for the address.
//
// The field takes no room: it is an empty member at the record's first byte,
// so its own address is the record's.  It reads as the position and is
// assigned one, and a copy of the record copies the symbol beside it, so the
// code that reads and writes the field reads as before.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

// The records whose symbols the table holds.
uint32_t oc_offsetSymbolsHeld();
// Empties the table: the records it speaks of are gone (the release of all
// the optimizer's records).
void oc_forgetOffsetSymbols();

// The symbol of the record at this address, and its change (null to none).
// The record's bit is the caller's: these keep the table only.
CMPosition oc_offsetSymbolAt(const void* record);
void oc_setOffsetSymbolAt(const void* record, CMPosition symbol);
void oc_dropOffsetSymbolAt(const void* record);

template <class Record>
class OCOffsetSymbol {
public:
    OCOffsetSymbol() = default;
    // The copy of a record copies its symbol; that of a field alone is none.
    OCOffsetSymbol(const OCOffsetSymbol& other) { copyFrom(other); }
    OCOffsetSymbol& operator=(const OCOffsetSymbol& other) {
        copyFrom(other);
        return *this;
    }
    OCOffsetSymbol& operator=(CMPosition symbol) {
        set(symbol);
        return *this;
    }
    OCOffsetSymbol& operator=(decltype(nullptr)) {
        set(nullptr);
        return *this;
    }
    operator CMPosition() const { return get(); }
    CMListNode* operator->() const { return get(); }

private:
    Record* record() { return reinterpret_cast<Record*>(this); }
    const Record* record() const { return reinterpret_cast<const Record*>(this); }
    CMPosition get() const {
        return (record()->off_inf2 & Record::kSymbolAside) ? oc_offsetSymbolAt(record()) : nullptr;
    }
    void set(CMPosition symbol) {
        Record* r = record();
        if (symbol) {
            oc_setOffsetSymbolAt(r, symbol);
            r->off_inf2 = static_cast<uint8_t>(r->off_inf2 | Record::kSymbolAside);
        } else if (r->off_inf2 & Record::kSymbolAside) {
            oc_dropOffsetSymbolAt(r);
            r->off_inf2 = static_cast<uint8_t>(r->off_inf2 & ~Record::kSymbolAside);
        }
    }
    void copyFrom(const OCOffsetSymbol& other) {
        if (&other != this) set(other.get());
    }
};
