// The global-register and control-register blocks.  A global variable bound
// to a register binds it for the whole program, so the declarations of all
// units go to one list in declaration order, and a variable or a register
// declared two ways is told (2400) with both declarations; a repeat of the
// same declaration is entered once.  The control-register block describes
// the set-up of two control registers of the VNQ family in the unit's record.
#include "OT/iop/in_cainf_register.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/oc_serch.h"

namespace {


bool isKx(uint8_t cpu) { return (cpu >= 1 && cpu <= 5) || (cpu >= 18 && cpu <= 22); }

const char* moduleName(CMPosition unitPos) {
    const OBObjectFile* unit = OBObjectFileList::at(unitPos);
    const OBModule* m = unit ? OBModuleList::at(unit->m_module) : nullptr;
    return m ? m->m_name.c_str() : "";
}

// The register's name after the naming of a unit's family; false after the
// internal error.
bool regName(const OTPassContext& cx, char* text, uint8_t reg, uint8_t cpu, const char* name) {
    if (cpu == 5) return in_Reg_Name_KXN(cx, text, reg, name);
    if (isKx(cpu)) return in_Reg_Name_KX(cx, text, reg, name);
    return in_Reg_Name_VN(cx, text, reg, name);
}

// Whether two VN register bytes of one number overlap.
bool vnOverlap(uint8_t a, uint8_t b) {
    if ((a & 7) != (b & 7) || a == b) return false;
    uint8_t wa = a & 0xF8, wb = b & 0xF8;
    if (wa == 0x80 || wb == 0x80) return true;            // ER n covers every other width
    if (wa == 0x40 || wb == 0x40) return false;           // E n meets only ER n
    return wa == 0x20 || wb == 0x20;                      // R n covers R n H and R n L
}

int check(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* variable, uint8_t reg,
          uint8_t second, uint32_t value, bool vn) {
    char text[16];
    if (!regName(cx, text, reg, unit->m_cpuKind, name)) return -1;
    INReaderState& st = cx.reader;
    bool conflict = false;
    GREG_INF* last = nullptr;
    for (GREG_INF* r = st.m_globalRegisters; r; last = r, r = r->next) {
        oc_poll();
        bool clash;
        if (r->reg == reg) {
            if (std::strcmp(r->name, variable) == 0 && r->second == second && second == 0) return 0;
            clash = true;
        } else {
            clash = (vn && vnOverlap(r->reg, reg)) || std::strcmp(r->name, variable) == 0;
        }
        if (!clash) continue;
        if (!conflict) CMMessage::instance().putMessage(2400, moduleName(st.m_current), variable, text);
        conflict = true;
        in_Report_Global_Register(cx, r);
    }
    return in_cmplinf_greg_entry(cx, unit, st.m_current, last, variable, conflict, reg, second, value) ? 0 : -1;
}
}  // namespace

bool in_Reg_Name_KX(const OTPassContext& cx, char* text, uint8_t reg, const char* name) {
    if (!text) {
        in_internal(cx.reader, "8003", __LINE__, "Parameter Pointer NULL", name);
        return false;
    }
    static const char* const kControl[] = {"A0", "A1", "M0", "M1", "X0", "X1", "Y0",
                                           "Y1", "MACL", "MACH", "PR", "FPUL", "FPSCR"};
    uint8_t n = reg & 0x0F;
    if (reg & 0x80) {
        n = reg & 0x7F;
        if (n >= 13) {
            in_internal(cx.reader, "8024", __LINE__, "IOP:Illegal Control Register Number", name);
            return false;
        }
        std::snprintf(text, 16, "%s", kControl[n]);
    } else if (reg & 0x40) {
        n = reg & 0x3F;
        if (n & 1) {
            in_internal(cx.reader, "8025", __LINE__, "IOP:Bad Register Number For DR Reg", name);
            return false;
        }
        std::snprintf(text, 16, "DR%u", n);
    } else if (reg & 0x20) {
        std::snprintf(text, 16, "FR%u", n);
    } else if (reg & 0x10) {
        std::snprintf(text, 16, "R%u", n);
    } else {
        in_internal(cx.reader, "8023", __LINE__, "IOP:Un-Set Register Kind Bit!", name);
        return false;
    }
    return true;
}

bool in_Reg_Name_KXN(const OTPassContext& cx, char* text, uint8_t reg, const char* name) {
    if (!text) {
        in_internal(cx.reader, "8003", __LINE__, "Parameter Pointer NULL", name);
        return false;
    }
    if ((reg & 0xC0) != 0x40) {
        in_internal(cx.reader, "8023", __LINE__, "IOP:Un-Set Register Kind Bit!", name);
        return false;
    }
    std::snprintf(text, 16, "R%d", reg & 0x3F);
    return true;
}

bool in_Reg_Name_VN(const OTPassContext& cx, char* text, uint8_t reg, const char* name) {
    if (!text) {
        in_internal(cx.reader, "8003", __LINE__, "Parameter Pointer NULL", name);
        return false;
    }
    unsigned n = reg & 7;
    switch (reg & 0xF8) {
    case 0x08: std::snprintf(text, 16, "R%uL", n); return true;
    case 0x10: std::snprintf(text, 16, "R%uH", n); return true;
    case 0x20: std::snprintf(text, 16, "R%u", n); return true;
    case 0x40: std::snprintf(text, 16, "E%u", n); return true;
    case 0x80: std::snprintf(text, 16, "ER%u", n); return true;
    default:
        in_internal(cx.reader, "8023", __LINE__, "IOP:Un-Set Register Kind Bit!", name);
        return false;
    }
}

void in_Report_Global_Register(const OTPassContext& cx, GREG_INF* record) {
    if (!record || (record->flags & 1)) return;
    const OBObjectFile* unit = OBObjectFileList::at(record->objfil_posp);
    char text[16];
    if (!regName(cx, text, record->reg, unit ? unit->m_cpuKind : 0, moduleName(record->objfil_posp))) return;
    CMMessage::instance().putMessage(2400, moduleName(record->objfil_posp), record->name, text);
    record->flags |= 1;
}

GREG_INF* in_cmplinf_greg_entry(const OTPassContext& cx, OBObjectFile* unit, CMPosition unitPos, GREG_INF* last,
                                const char* variable, bool conflict, uint8_t reg, uint8_t second, uint32_t value) {
    if (OBObjectFileList::at(cx.reader.m_current) != unit) {
        in_internal(cx.reader, "8015", __LINE__, "Mismatch OBF Position", "in_cmplinf_greg_entry");
        return nullptr;
    }
    GREG_INF* r = oc_make<GREG_INF>();
    if (!r) return nullptr;
    size_t length = std::strlen(variable);
    r->name = static_cast<char*>(oc_maketbl(static_cast<uint32_t>(length + 1), 1));
    if (!r->name) {
        std::free(r);
        return nullptr;
    }
    std::memcpy(r->name, variable, length);
    r->objfil_posp = unitPos;
    r->reg = reg;
    r->second = second;
    r->flags = conflict ? 1 : 0;
    r->value = value;
    if (last) last->next = r;
    else cx.reader.m_globalRegisters = r;
    return r;
}

const GREG_INF* in_Global_Registers(const INReaderState& reader) { return reader.m_globalRegisters; }

void in_Free_Global_Registers(INReaderState& reader) {
    while (GREG_INF* r = reader.m_globalRegisters) {
        reader.m_globalRegisters = r->next;
        std::free(r->name);
        std::free(r);
    }
}

int in_Cmplinfv3_GlbRegDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t*) {
    const char* formatText = "IOP: Illegal Global Register Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_GLOBAL_REGISTER);
    in_dumpBlock("in_Cmplinfv3_GlbRegDev", start, b);
    bool vn = !isKx(unit->m_cpuKind);
    for (uint32_t at = 0; at < b.m_size; at += 12) {
        oc_poll();
        if (b.m_size - at < 12) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const uint8_t* c = start + b.m_offset + at;
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint8_t reg = c[0], second = c[1];
        c += 2;
        uint32_t value = in_IOP_Get4(&c);
        const char* variable = in_stringAt(cx.reader, nameIndex, formatText);
        if (!variable) return -1;
        if (check(cx, unit, name, variable, reg, second, value, vn) != 0) return -1;
    }
    return 0;
}

int in_Cmplinfv3_CtrGreInfDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    if (unit->m_cpuKind < 14 || unit->m_cpuKind > 17) return 0;
    INBlockLocation b = in_blockLocation(cx.reader, IOP_CONTROL_REGISTER);
    if (!b.m_size) return 0;
    in_dumpBlock("in_Cmplinfv3_CtrGreInfDev", start, b);
    const char* formatText = "IOP: Illegal Control Register Addition Information :Format!";
    if (b.m_size != 12) {
        in_internal(cx.reader, "8009", __LINE__, formatText, name);
        return 0;
    }
    MDL_OPT* m = oc_getMdlOpt(unit);
    if (!m) return 0;
    const uint8_t* c = start + b.m_offset;
    uint16_t flags = in_IOP_Get2(&c);
    uint16_t modes = in_IOP_Get2(&c);
    c += 4;
    uint32_t value = in_IOP_Get4(&c);
    if (flags & 0x2) {
        m->mdl_ctrreg_inf |= 0x80;
        if (((modes >> 2) & 3) == 1) m->mdl_ctrreg_inf |= 0x04;
    }
    if (flags & 0x1) {
        m->mdl_ctrreg_inf |= 0x40;
        if ((modes & 3) == 1) m->mdl_ctrreg_inf |= 0x01;
        if ((modes & 3) == 2) m->mdl_ctrreg_inf |= 0x02;
    }
    if (!((flags & 0x1) && (modes & 3) != 0)) m->mdl_ctrreg_value = value;
    m->mdl_ctrreg_inf |= 0x20;
    return 0;
}
