// The frame of a function after code edits: its address range, the advances
// that step over edited code, the instructions of deleted code, the saves and
// restores of inserted code, and the registers that a rename replaces.
#include <cstdio>
#include <new>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_fde_h", line, reason, routine);
}

const char* const kNullFde = "parameter p_FdePos is null.";

uint16_t machineOf() { return dw_model().m_elfHeader.m_machine; }

DWFrameInstrList& instructions() { return dw_main().dwarf_fde_sub; }

void dumpFde(const char* when) {
    if (!cd_checkItem("DW_FRA", 1)) return;
    printf("%s\n", when);
    dw_main().dwarf_fde.dump();
}

// A generated record of the FDE; null after 3320.
DWFrameInstr* made(const DWFrameInstr& i, CMPosition fde) {
    DWFrameInstr* r = new (std::nothrow) DWFrameInstr(i);
    if (!r) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    r->Status = DWFI_MADE;
    r->Continue = 1;
    r->owner = fde;
    return r;
}
}  // namespace

uint16_t DWFrameFdeList::checkRegNumber(uint32_t reg) const {
    uint32_t limit;
    switch (machineOf()) {
    case 42: limit = 131; break;
    case 46: limit = 33; break;
    case 47: case 48: limit = 41; break;
    case 173: limit = 17; break;
    default:
        internal("3705", __LINE__, "Register check error.", "(DWFrameFdeList::checkRegNumber)");
        return 0;
    }
    if (reg >= limit) {
        internal("3705", __LINE__, "Register number error.", "(DWFrameFdeList::checkRegNumber)");
        return 0;
    }
    return 1;
}

DWRegisterComponents DWFrameFdeList::changeRegNumber(uint32_t reg) const {
    DWRegisterComponents c;
    if (!checkRegNumber(reg)) return c;
    int32_t r = static_cast<int32_t>(reg);
    auto set = [&](std::initializer_list<int32_t> regs, uint16_t whole) {
        c.count = 0;
        for (int32_t x : regs) c.reg[c.count++] = x;
        c.whole = whole;
    };
    switch (machineOf()) {
    case 46:
        if (reg <= 7) set({r, r + 16, r + 8}, 1);
        else if (reg <= 23 || reg == 32) set({r}, 1);
        else internal("3708", __LINE__, "Register check error.", "(DWFrameFdeList::changeRegNumber)");
        break;
    case 47: case 48:
        if (reg <= 7) set({r, r + 24, r + 16, r + 8}, 1);
        else if (reg <= 23) set({r}, 1);
        else if (reg <= 31) set({r - 8, r - 16}, 0);
        else set({r - 8}, 1);
        break;
    default: set({r}, 1); break;
    }
    return c;
}

CMPosition DWFrameFdeList::initialInstructions(CMPosition fdePos, DWFdeInstruction* state) const {
    const DWFrameFde* fde = at(fdePos);
    if (!fde || !state) {
        internal("3701", __LINE__, kNullFde, "(DWFrameFdeList::initialInstructions)");
        return nullptr;
    }
    const DWFrameCie* cie = fde->cie();
    state->m_location = dw_main().m_relocations.getTargetAddress(fde->Relo_pos[1]);
    state->m_codeAlign = cie ? cie->CodeAlign : 1;
    state->m_dataAlign = cie ? cie->DataAlign : 1;
    state->m_cfaRegister = 0;
    state->m_cfaOffset = 0;
    state->m_saveOffset = 0;
    state->m_machine = machineOf();
    for (CMPosition q = cie ? cie->firstInstruction : nullptr; q; q = q->m_next) {
        cm_pollInterrupt();
        const DWFrameInstr* i = DWFrameInstrList::at(q);
        if (!state->setInstruction(*i)) return nullptr;
        if (!i->Continue) break;
    }
    return fde->firstInstruction;
}

uint16_t DWFrameFdeList::updateFunctionSize(int grow, CMPosition fdePos, uint32_t size) {
    DWFrameFde* fde = at(fdePos);
    if (!fde) {
        internal("3709", __LINE__, kNullFde, "(DWFrameFdeList::updateFunctionSize)");
        return 0;
    }
    dumpFde("before updateFunctionSize");
    fde->AddrRange = grow ? fde->AddrRange + size : (fde->AddrRange > size ? fde->AddrRange - size : 0);
    dumpFde("after updateFunctionSize");
    return 1;
}

uint16_t DWFrameFdeList::deleteFde(uint8_t mode, CMPosition fdePos, uint32_t address, uint32_t size,
                                   int32_t stackOffset, uint32_t stackSize, uint16_t stackMode) {
    DWFrameFde* fde = at(fdePos);
    if (!fde) {
        internal("3702", __LINE__, kNullFde, "(DWFrameFdeList::deleteFde)");
        return 0;
    }
    dumpFde("before deleteFde");
    fde->AddrRange = fde->AddrRange > size ? fde->AddrRange - size : 0;
    if (fde->Status & DWFI_DELETED) return 1;
    uint16_t result = 1;
    uint32_t deleted = 0;
    if (fde->firstInstruction) {
        DWFdeInstruction state(0, 1, 1, machineOf());
        CMPosition first = initialInstructions(fdePos, &state);
        result = first ? instructions().deleteFde(first, state, address, size, stackOffset, stackSize, stackMode, deleted)
                       : 0;
    }
    if (result) {
        fde->count = fde->count > deleted ? fde->count - deleted : 0;
        if ((fde->count == 0 && fde->AddrRange == 0) || mode == 1) {
            fde->Status |= DWFI_DELETED;
            dw_main().m_relocations.markDeleted(fde->Relo_pos[0]);
            dw_main().m_relocations.markDeleted(fde->Relo_pos[1]);
        }
    }
    dumpFde("after deleteFde");
    return result;
}

uint16_t DWFrameInstrList::deleteFde(CMPosition first, DWFdeInstruction& state, uint32_t a, uint32_t n, int32_t,
                                     uint32_t stackSize, uint16_t stackMode, uint32_t& deleted) {
    if (!first) {
        internal("3703", __LINE__, "parameter p_FdeSubPos is null.", "(DWFdeSubList::deleteFde)");
        return 0;
    }
    int phase = 0;
    uint32_t base = 0;
    uint64_t end = static_cast<uint64_t>(a) + n;
    int32_t moved = stackMode ? -static_cast<int32_t>(stackSize) : static_cast<int32_t>(stackSize);
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWFrameInstr* i = at(p);
        bool last = !i->Continue;
        if (!(i->Status & DWFI_DELETED)) {
            uint32_t before = state.m_location;
            if (!state.setInstruction(*i)) return 0;
            if (state.checkSeparateInstruction()) {
                uint32_t after = state.m_location;
                if (a < after && after <= end) {
                    if (phase == 0) base = before;
                    phase = 1;
                    i->Status |= DWFI_DELETED;
                    ++deleted;
                } else if (phase == 1 || (before <= a && end < after)) {
                    uint32_t from = phase == 1 ? base : before;
                    if (!state.deleteLoc(i, a == after ? 0 : after - from - n)) return 0;
                    phase = 2;
                    if (stackMode == DW_STACK_NONE) return 1;
                }
            } else if (phase == 1) {
                i->Status |= DWFI_DELETED;
                ++deleted;
            } else if (phase == 2) {
                state.deleteOffset(i, moved);
            }
        }
        if (last) break;
    }
    return 1;
}

uint16_t DWFrameFdeList::insertFde(CMPosition fdePos, uint32_t a, uint32_t n, const DWRegisterEntry* registers,
                                   uint32_t registerCount, uint32_t stackSize, uint16_t stackMode) {
    DWFrameFde* fde = at(fdePos);
    if (!fde) {
        internal("3707", __LINE__, kNullFde, "(DWFrameFdeList::insertFde)");
        return 0;
    }
    dumpFde("before insertFde");
    fde->AddrRange += n;
    if ((fde->Status & DWFI_DELETED) || !fde->firstInstruction) return 1;
    DWFdeInstruction state(0, 1, 1, machineOf());
    CMPosition first = initialInstructions(fdePos, &state);
    if (!first) return 0;
    DWFrameInstrList& list = instructions();
    // The records of a save (stack mode 0) or restore (1) of the registers,
    // built from the state at the location before the inserted code.
    auto sequence = [&](std::vector<DWFrameInstr>& out, uint32_t from) -> uint16_t {
        DWFrameInstr x;
        if (!state.buildAdvance(a + n - from, x)) return 0;
        out.push_back(x);
        if (stackMode == DW_STACK_PUSH) {
            if (!state.buildCfaOffset(stackSize, false, x)) return 0;
            out.push_back(x);
        }
        for (uint32_t k = 0; k < registerCount; ++k) {
            DWRegisterComponents c = changeRegNumber(registers[k].regNo);
            uint32_t count = c.whole ? (c.count ? 1 : 0) : c.count;
            for (uint32_t j = 0; j < count; ++j) {
                int32_t r = c.reg[stackMode == DW_STACK_PUSH ? count - 1 - j : j];
                if (r < 0) continue;
                uint16_t ok = stackMode == DW_STACK_PUSH ? state.buildSaved(static_cast<uint32_t>(r), x)
                                                         : state.buildRestored(static_cast<uint32_t>(r), x);
                if (!ok) return 0;
                out.push_back(x);
            }
        }
        if (stackMode == DW_STACK_POP) {
            if (!state.buildCfaOffset(stackSize, true, x)) return 0;
            out.push_back(x);
        }
        return 1;
    };
    auto place = [&](const std::vector<DWFrameInstr>& records, CMPosition where, bool before,
                     CMPosition& firstMade) -> uint16_t {
        CMPosition at = where;
        for (const DWFrameInstr& r : records) {
            DWFrameInstr* m = made(r, fdePos);
            if (!m) return 0;
            CMPosition p = before ? list.insertBefore(where, m) : list.insertAfter(at, m);
            if (!p) {
                delete m;
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            if (!firstMade) firstMade = p;
            at = p;
            ++fde->count;
        }
        return 1;
    };
    CMPosition split = nullptr, last = nullptr;
    int32_t amount = 0;
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWFrameInstr* i = DWFrameInstrList::at(p);
        bool end = !i->Continue;
        last = p;
        if (i->Status & DWFI_DELETED) {
            if (end) break;
            continue;
        }
        if (split) {
            if (!state.updateFdeOffset(i, amount)) return 0;
            if (end) break;
            continue;
        }
        uint32_t before = state.m_location;
        if (!state.setInstruction(*i)) return 0;
        uint32_t after = state.m_location;
        if (state.checkSeparateInstruction() && before <= a && a < after) {
            split = p;
            state.m_location = before;
            uint32_t rest = after - a;
            if (stackMode == DW_STACK_PUSH || stackMode == DW_STACK_POP) {
                std::vector<DWFrameInstr> records;
                if (!sequence(records, before)) return 0;
                CMPosition firstMade = nullptr;
                if (!place(records, p, true, firstMade)) return 0;
                if (p == fde->firstInstruction && firstMade) fde->firstInstruction = firstMade;
                amount = stackMode == DW_STACK_PUSH ? static_cast<int32_t>(stackSize) : -static_cast<int32_t>(stackSize);
            } else {
                rest = after - before + n;
            }
            if (!state.buildAdvance(rest, *i)) return 0;
        }
        if (end) break;
    }
    if (!split && last && (stackMode == DW_STACK_PUSH || stackMode == DW_STACK_POP)) {
        // The code went in at or after the last location the instructions
        // reach: the records follow the last one.
        std::vector<DWFrameInstr> records;
        if (!sequence(records, state.m_location)) return 0;
        DWFrameInstr* tail = DWFrameInstrList::at(last);
        CMPosition firstMade = nullptr;
        if (tail->OpType == 0 && !(tail->Status & DWFI_DELETED)) {
            // In front of the closing DW_CFA_nop.
            if (!place(records, last, true, firstMade)) return 0;
            if (last == fde->firstInstruction) fde->firstInstruction = firstMade;
        } else {
            tail->Continue = 1;
            DWFrameInstr nop;
            records.push_back(nop);
            if (!place(records, last, false, firstMade)) return 0;
            CMPosition q = last;
            for (size_t k = 0; k < records.size(); ++k) q = q->m_next;
            DWFrameInstrList::at(q)->Continue = 0;
        }
    }
    dumpFde("after insertFde");
    return 1;
}

uint16_t DWFrameFdeList::changeRegister(CMPosition fdePos, uint32_t oldReg, uint32_t newReg) {
    DWFrameFde* fde = at(fdePos);
    if (!fde) {
        internal("3704", __LINE__, kNullFde, "(DWFrameFdeList::changeRegister)");
        return 0;
    }
    dumpFde("before changeRegister");
    DWFdeInstruction state(0, 1, 1, machineOf());
    CMPosition first = initialInstructions(fdePos, &state);
    DWRegisterComponents from = changeRegNumber(oldReg), to = changeRegNumber(newReg);
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWFrameInstr* i = DWFrameInstrList::at(p);
        if (!(i->Status & DWFI_DELETED)) {
            for (uint32_t k = 0; k < from.count; ++k) {
                // A component the new register does not have keeps its
                // instructions: no instruction is made to name register -1.
                if (from.reg[k] < 0 || k >= to.count || to.reg[k] < 0) continue;
                DWFrameInstr copy = *i;
                if (state.changeRegister(&copy, static_cast<uint32_t>(from.reg[k]), static_cast<uint32_t>(to.reg[k]))) {
                    i->OpType = copy.OpType;
                    i->Operand1 = copy.Operand1;
                    i->Operand2 = copy.Operand2;
                    break;
                }
            }
        }
        if (!i->Continue) break;
    }
    dumpFde("after changeRegister");
    return 1;
}
