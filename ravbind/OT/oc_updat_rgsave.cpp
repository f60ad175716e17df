// Decoding the register lists of save and restore instructions for the frame
// information, and the stack offsets of the register pass's records.
#include "OT/oc_updat_rgsave.h"


#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "oc_updat_rgsave.cpp";

void clear(REGSAVE* set) { *set = REGSAVE{}; }

void add(REGSAVE* set, uint32_t reg, uint32_t size) {
    if (set->regcnt < RG_REGTBL_MAX) set->REGTBL[set->regcnt] = {reg, size};
    ++set->regcnt;
    set->regsize += size;
}

// A 16-bit register of the VN family.
uint32_t vn16(uint32_t n, bool high) {
    if (cpumod & 0x03) return n;
    return high ? 32 + n : 24 + n;
}
}  // namespace

uint16_t oc_rg_movmu_count(const uint8_t* bytes, uint8_t* count, uint16_t restore) {
    uint16_t w = cpulittle ? uint16_t(bytes[1] << 8 | bytes[0]) : uint16_t(bytes[0] << 8 | bytes[1]);
    if ((w & 0xF0FF) != (restore ? 0x40F4 : 0x40F0)) return 0;
    *count = uint8_t(16 - ((w >> 8) & 0x0F));
    return 1;
}

void oc_Set_Reg_Save_Rec_Info_kxm(uint16_t op, const uint8_t* bytes, REGSAVE* set, uint16_t restore) {
    clear(set);
    switch (op) {
    case 32:
    case 68:
        add(set, RG_KX_PR, 4);
        return;
    case 119: {
        const uint32_t m = (cpulittle ? bytes[1] : bytes[0]) & 0x0F;
        if (restore) {
            add(set, RG_KX_PR, 4);
            for (uint32_t r = 14; r + 1 > m && r <= 14; --r) add(set, r, 4);
        } else {
            for (uint32_t r = m; r <= 14; ++r) add(set, r, 4);
            add(set, RG_KX_PR, 4);
        }
        return;
    }
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_kxm");
    }
}

void oc_rg_reginf_get_vn(uint16_t op, int8_t size, uint8_t optimize, uint8_t ownRgpar3, const uint8_t* bytes,
                         REGSAVE* set) {
    clear(set);
    switch (op) {
    case 48:
    case 47: {
        int k = 5 - (optimize == 0 ? 1 : 0) - (ownRgpar3 == 1 ? 1 : 0);
        const uint32_t width = (cpumod & 0x04) ? 4 : 2;
        if (k <= 0) return;
        const uint32_t first = op == 48 ? 2u + (ownRgpar3 == 1 ? 1u : 0u) : 6u - (optimize == 0 ? 1u : 0u);
        for (int i = 0; i < k; ++i) add(set, op == 48 ? first + uint32_t(i) : first - uint32_t(i), width);
        return;
    }
    case 53:
    case 63:
    case 64: {
        const uint8_t b = size == 4 ? bytes[3] : bytes[1];
        if ((b & 0x70) != 0x70) {
            oc_internal("8956", kSource, __LINE__, "OBObject Data is not Correct", "oc_rg_reginf_get_vn");
            return;
        }
        const uint32_t n = b & 0x07;
        if (size == 4)
            add(set, n, 4);
        else
            add(set, vn16(n, (b & 0x08) != 0), 2);
        return;
    }
    case 77:
    case 50: {
        const uint32_t n = bytes[3] & 0x07;
        const uint32_t kind = bytes[1] >> 4;
        if (kind < 1 || kind > 3) return;
        const uint32_t k = kind + 1;
        // The first register of a valid list: STM ascends from an aligned
        // register, LDM descends from the last of one.
        const uint32_t step = kind == 1 ? 2 : 4;
        const uint32_t last = kind == 2 ? 2 : step - 1;
        const bool valid = op == 77 ? n % step == 0 : n % step == last;
        for (uint32_t i = 0; i < k; ++i) {
            if (valid) {
                add(set, op == 77 ? n + i : n - i, 4);
            } else {
                ++set->regcnt;
                set->regsize += 4;
            }
        }
        return;
    }
    case 70:
        return;
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_rg_reginf_get_vn");
    }
}

void oc_Set_Reg_Save_Rec_Info_vnq(uint16_t op, const uint8_t* bytes, REGSAVE* set) {
    clear(set);
    switch (op) {
    case 50:
    case 110:
    case 111:
    case 77: {
        const uint32_t k = (bytes[1] >> 4) + 1u;
        const uint32_t first = (op == 50 || op == 77 ? bytes[3] : bytes[1]) & 0x07;
        for (uint32_t i = 0; i < k; ++i) add(set, op == 77 ? first + i : first - i, 4);
        return;
    }
    case 53:
    case 63:
    case 64:
        if (bytes[0] == 0x6D && (bytes[1] & 0x70) == 0x70) {
            const uint32_t n = bytes[1] & 0x07;
            add(set, (bytes[1] & 0x08) ? 32 + n : 24 + n, 2);
        } else if (bytes[0] == 0x01 && bytes[1] == 0x00 && bytes[2] == 0x6D && (bytes[3] & 0x70) == 0x70) {
            add(set, bytes[3] & 0x07, 4);
        } else {
            oc_internal("8956", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_vnq");
        }
        return;
    case 69:
    case 70:
        return;
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_vnq");
    }
}

OCRunningStackOffsets& oc_rg_runningStackOffsets() {
    static OCRunningStackOffsets offsets;
    return offsets;
}

void oc_rg_set_stackoff(CODCH* c, int16_t restore) {
    if (!c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_rg_set_stackoff()");
        return;
    }
    OCRunningStackOffsets& run = oc_rg_runningStackOffsets();
    auto count = [&](const uint8_t* bytes) {
        uint8_t n = 1;
        if (!oc_rg_movmu_count(bytes, &n, uint16_t(restore != 0))) n = 1;
        return int32_t(n);
    };
    // The record holds 16 bits; a larger frame is refused before anything
    // is stored, never cut to a wrong offset.
    auto store = [&](int16_t& field, int64_t value) {
        if (value < INT16_MIN || value > INT16_MAX) {
            oc_internal("8899", kSource, __LINE__, "Stack offset out of range", "oc_rg_set_stackoff()");
            return false;
        }
        field = int16_t(value);
        return true;
    };
    c->rg_newstackoff = 0;
    c->rg_oldstackoff = 0;
    const bool save = c->chg_rg_flg & RG_SAVE, recover = c->chg_rg_flg & RG_RECOVER;
    auto oldSide = [&] {
        const int32_t n = count(c->chg_code_old);
        if (restore) {
            if (!store(c->rg_oldstackoff, run.oldOffset)) return false;
            run.oldOffset += 4 * n;
        } else {
            if (!store(c->rg_oldstackoff, -4 * int64_t(n))) return false;
            run.oldOffset -= 4 * n;
        }
        return true;
    };
    auto newSide = [&] {
        const int32_t n = count(c->chg_code);
        if (restore) {
            if (!store(c->rg_newstackoff, run.newOffset)) return false;
            run.newOffset += 4 * n;
        } else {
            if (!store(c->rg_newstackoff, int64_t(run.newOffset) - 4 * n)) return false;
            run.newOffset -= 4 * n;
        }
        return true;
    };
    if (save) {
        oldSide();
    } else if (!recover) {
        newSide();
    } else if (oldSide()) {
        newSide();
    }
}
