// The register-information mask and dumps.
#include "OT/iop/in_cainf_reginfo_wz.h"

#include <cstdio>
#include <initializer_list>

#include "CD/cd_executor.h"

namespace {
// The registers from first to last whose bits are set, then "?????" once
// for any bit outside them.
void printRegisters(uint32_t mask, unsigned first, unsigned last) {
    uint32_t inside = 0;
    for (unsigned r = first; r <= last; ++r) {
        inside |= 1u << r;
        if (mask & (1u << r)) std::printf("   R%u\n", r);
    }
    if (mask & ~inside) std::printf("   ?????\n");
}

void printBase(const char* area, uint8_t reg) {
    std::printf(" <%s>\n", area);
    if (reg) std::printf("   R%d\n", reg);
    else std::printf("   None\n");
}
}  // namespace

uint32_t RegisterInfo::getFixedRegisterMask() const {
    uint32_t mask = m_registers.fixed;
    for (uint8_t reg : {m_registers.firstRom, m_registers.firstRam, m_registers.firstSfr})
        if (reg && reg < 32) mask |= 1u << reg;
    return mask;
}

void RegisterInfo::dumpFastInterruptRegisters() const {
    std::printf("===== Fast Interrupt Register No =====\n");
    if (!m_registers.fixed) std::printf("   None\n");
    printRegisters(m_registers.fixed, 10, 13);
}

void RegisterInfo::dumpBaseRegisters() const {
    std::printf("===== Base Register No =====\n");
    printBase("ROM", m_registers.firstRom);
    printBase("RAM", m_registers.firstRam);
    printBase("SFR", m_registers.firstSfr);
}

void RegisterInfo::dumpFixedRegisters() const {
    std::printf("===== Fixed Register No =====\n");
    printRegisters(getFixedRegisterMask(), 8, 13);
}

void in_RegInfo_Dumps(const INReaderState& reader) {
    RegisterInfo info(in_Link_RegInf(reader));
    if (cd_checkItem("FIXED_REGISTER", 1)) info.dumpFastInterruptRegisters();
    if (cd_checkItem("FIXED_REGISTER", 2)) info.dumpBaseRegisters();
    if (cd_checkItem("FIXED_REGISTER", 3)) info.dumpFixedRegisters();
}
