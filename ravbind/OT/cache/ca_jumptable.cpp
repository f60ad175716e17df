// The jump tables of compiled code, as the cache pass's trial placement
// meets them.  The compiler writes a switch as the table's address taken by
// a MOVA, the entry loaded from it with the index in a register, and a BRAF
// on the entry (its base the address behind the BRAF's delay slot) or, on
// the first model, the entry added to the table's address and a JMP.  The
// entries are differences between labels of the function, resolved by the
// compiler: no record and no relocation names them.  Found here, the table
// is data that the walk never decodes, and the dispatch and its targets stay
// in one block, so the table, its base and its targets move together.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "OB/ob_obj.h"
#include "OT/cache/ca_place.h"
#include "OT/setup/oc_records.h"
#include "OT/update/ot_util.h"

namespace caplace {

namespace {
// The offset of the first record behind an offset that is not deleted (the
// end of the code when none).
uint32_t nextRecordBehind(const OFFINF_KX* q, uint32_t at, uint32_t size) {
    for (; q; q = q->next)
        if (q->secoffset > at && !(q->off_inf & DEL_ON)) return q->secoffset < size ? q->secoffset : size;
    return size;
}

// Whether a record other than a label's stands at an offset.
bool recordAt(const OFFINF_KX* q, uint32_t at) {
    for (; q && q->secoffset <= at; q = q->next)
        if (q->secoffset == at && !(q->off_inf & DEL_ON) && (q->off_inst_kind & ~uint32_t{INST_LABEL})) return true;
    return false;
}

bool isMovaTable(uint16_t op) { return (op & 0xFF00) == 0xC700; }

// MOV.B, MOV.W or MOV.L @(R0,Rm),Rn: the entry's width, 0 for another
// operation.
uint32_t entryLoadWidth(uint16_t op) {
    if ((op & 0xF000) != 0) return 0;
    switch (op & 0xF) {
    case 0xC: return 1;
    case 0xD: return 2;
    case 0xE: return 4;
    default: return 0;
    }
}
}  // namespace

bool jumpTableAt(const OCLinkTables& tables, const OBObject* code, const OFFINF_KX* records, uint32_t size,
                 const uint32_t* before, uint32_t at, CAJumpTable& out) {
    auto half = [&](uint32_t o) { return oc_readCodeHalf(tables, code, o); };
    const bool little = oc_cpulittle(tables);
    const uint16_t op = half(at);
    const bool braf = (op & 0xF0FF) == 0x0023;
    const bool jmp = (op & 0xF0FF) == 0x402B;
    if (!braf && !jmp) return false;
    const uint32_t reg = (op >> 8) & 0xF;
    // The instructions in front: the load (and, before a JMP, the add), and
    // the MOVA in front of them.
    const int loadAt = braf ? 0 : 1;
    if (before[loadAt] == UINT32_MAX || before[loadAt + 1] == UINT32_MAX) return false;
    const uint16_t load = half(before[loadAt]);
    const uint16_t mova = half(before[loadAt + 1]);
    const uint32_t width = entryLoadWidth(load);
    if (!width || !isMovaTable(mova) || before[loadAt] + 2 != (loadAt ? before[0] : at) ||
        before[loadAt + 1] + 2 != before[loadAt])
        return false;
    const uint32_t loaded = (load >> 8) & 0xF;
    if (braf) {
        if (loaded != reg) return false;
    } else {
        // ADD Rloaded,R0 then JMP @R0.
        const uint16_t add = half(before[0]);
        if (reg != 0 || add != (0x300C | (loaded << 4)) || loaded == 0) return false;
    }
    const uint32_t table = ((before[loadAt + 1] + 4) & ~3u) + 4u * (mova & 0xFF);
    const uint32_t base = braf ? at + 4 : table;
    if (table <= at + 2 || table >= size) return false;
    const uint32_t end = nextRecordBehind(records, table, size);
    if (end <= table || (end - table) % width) return false;
    std::vector<uint32_t> targets;
    for (uint32_t e = table; e < end; e += width) {
        uint8_t b[4] = {};
        code->getAt(e, b, width);
        uint32_t value = 0;
        for (uint32_t k = 0; k < width; ++k) value |= uint32_t{b[k]} << 8 * (little ? k : width - 1 - k);
        const int32_t entry = width == 1   ? static_cast<int8_t>(value)
                              : width == 2 ? static_cast<int16_t>(value)
                                           : static_cast<int32_t>(value);
        const uint32_t target = base + static_cast<uint32_t>(entry);
        if ((target & 1) || target >= size || (target >= table && target < end)) return false;
        targets.push_back(target);
    }
    // The code behind the table is one of its targets: the table ends
    // there.
    if (std::find(targets.begin(), targets.end(), end) == targets.end()) return false;
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    // The BRAF's base stands right behind its delay slot; a literal pool may
    // lie between it and the table, and a halfword of pad where the table
    // begins on a word: the pad is the table's.
    uint32_t start = table;
    if (base <= table - 2 && !recordAt(records, table - 2) && (half(table - 2) == 0 || half(table - 2) == 9))
        start = table - 2;
    out.table = start;
    out.end = end;
    out.base = base;
    out.targets = std::move(targets);
    return true;
}

}  // namespace caplace
