// The registers the compilers of the WZ family reserved, as the reader
// gathered them for the link: the fast-interrupt registers and the base
// registers of the ROM, RAM and SFR areas; their one mask, and the dumps of
// the developer item FIXED_REGISTER (1 fast-interrupt, 2 base, 3 fixed).
#pragma once
#include <cstdint>

#include "OT/iop/in_cainf_regassign.h"

class RegisterInfo {
public:
    explicit RegisterInfo(const LINK_REGINF& registers) : m_registers(registers) {}
    // The fast-interrupt mask with the bit of each base register added.
    uint32_t getFixedRegisterMask() const;
    void dumpFastInterruptRegisters() const;
    void dumpBaseRegisters() const;
    void dumpFixedRegisters() const;

private:
    const LINK_REGINF& m_registers;
};

// The dumps the developer items ask for, after the information is read.
struct INReaderState;
void in_RegInfo_Dumps(const INReaderState& reader);
