/*
 * The DSP instruction encoder.  A DSP data transfer (MOVS, MOVX, MOVY) is a
 * 16-bit word, an ALU operation a 32-bit one whose high half has room for an
 * X and a Y transfer; the members of a parallel group are encoded one by one
 * and merged into one pending word, which the end of the group writes.  Every
 * DSP register field accepts a few registers only, each with its own code: a
 * register that a field does not accept is an internal error, never a wrong
 * register in the code.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/orv_objout.h"
#include "cmn/cominf.h"

#include <cstdio>

namespace {

struct FieldCode {
    uint16_t reg;
    uint8_t value;
};

struct DspField {
    const char* name;
    std::initializer_list<FieldCode> codes;
};

const DspField kAs{"As", {{PSR_R4, 0}, {PSR_R5, 1}, {PSR_R2, 2}, {PSR_R3, 3}}};
const DspField kDs{"Ds", {{PSR_A1, 5}, {PSR_A0, 7}, {PSR_X0, 8}, {PSR_X1, 9}, {PSR_Y0, 10}, {PSR_Y1, 11},
                          {PSR_M0, 12}, {PSR_A1G, 13}, {PSR_M1, 14}, {PSR_A0G, 15}}};
const DspField kAx{"Ax", {{PSR_R4, 0}, {PSR_R5, 1}}};
const DspField kAy{"Ay", {{PSR_R6, 0}, {PSR_R7, 1}}};
const DspField kDx{"Dx", {{PSR_X0, 0}, {PSR_X1, 1}}};
const DspField kDy{"Dy", {{PSR_Y0, 0}, {PSR_Y1, 1}}};
const DspField kDa{"Da", {{PSR_A0, 0}, {PSR_A1, 1}}};
const DspField kSe{"Se", {{PSR_X0, 0}, {PSR_X1, 1}, {PSR_Y0, 2}, {PSR_A1, 3}}};
const DspField kSf{"Sf", {{PSR_Y0, 0}, {PSR_Y1, 1}, {PSR_X0, 2}, {PSR_A1, 3}}};
const DspField kSx{"Sx", {{PSR_X0, 0}, {PSR_X1, 1}, {PSR_A0, 2}, {PSR_A1, 3}}};
const DspField kSy{"Sy", {{PSR_Y0, 0}, {PSR_Y1, 1}, {PSR_M0, 2}, {PSR_M1, 3}}};
const DspField kDg{"Dg", {{PSR_M0, 0}, {PSR_M1, 1}, {PSR_A0, 2}, {PSR_A1, 3}}};
const DspField kDu{"Du", {{PSR_X0, 0}, {PSR_Y0, 1}, {PSR_A0, 2}, {PSR_A1, 3}}};
const DspField kDz{"Dz", {{PSR_A1, 5}, {PSR_A0, 7}, {PSR_X0, 8}, {PSR_X1, 9}, {PSR_Y0, 10}, {PSR_Y1, 11},
                          {PSR_M0, 12}, {PSR_M1, 14}}};

uint32_t dsp_field(const DspField& f, uint32_t reg, int8_t shift)
{
    for (const FieldCode& c : f.codes)
        if (c.reg == reg)
            return shift < 0 ? 0 : (uint32_t)c.value << shift;
    LogicalErrorf(__FILE__, __LINE__, 1, "the register of DSP field %s is not correct (%s)", f.name,
                  PS_RegisterName(reg));
}

/* The pending words of the object and the listing pass. */
uint32_t pending[2];

uint32_t dsp_word()
{
    const PseudoCode& p = Final.record;
    const InstrFormatEntry& e = obj_current_entry();
    const uint16_t f = e.format;
    const int8_t s1 = e.shift[0], s2 = e.shift[1], s3 = e.shift[2];
    uint32_t w = e.opcode;
    auto in = [&](int lo, int hi) { return f >= lo && f <= hi; };
    /* the one general register of a transfer to or from a DSP register: the
     * loads name its field first, the stores (Rn, @-Rn) last */
    const int8_t rn = s1 >= 0 ? s1 : s3;
    if (f == 0x46 || in(0x54, 0x65) || in(0x69, 0x6B) || in(0x72, 0x77))
        w |= obj_reg_field(p.Reg2, rn);
    else if (in(0x66, 0x68) || in(0x6C, 0x71))
        w |= obj_reg_field(p.Reg1, rn);
    else if (f == 0x48)
        w |= obj_imm_field(p.Imm, 0) << (s1 < 0 ? 0 : s1);
    else if (in(0x78, 0x7D))
        w |= dsp_field(kAs, p.Reg2, s1) | dsp_field(kDs, p.Reg1, s3);
    else if (in(0x7E, 0x7F))
        w |= dsp_field(kAx, p.Reg2, s1) | dsp_field(kDx, p.Reg1, s3);
    else if (in(0x80, 0x81))
        w |= dsp_field(kAx, p.Reg2, s1) | dsp_field(kDa, p.Reg1, s3);
    else if (in(0x82, 0x83))
        w |= dsp_field(kAy, p.Reg2, s1) | dsp_field(kDy, p.Reg1, s3);
    else if (in(0x84, 0x85))
        w |= dsp_field(kAy, p.Reg2, s1) | dsp_field(kDa, p.Reg1, s3);
    else if (f == 0x86)
        w |= dsp_field(kSx, p.Reg2, s1) | dsp_field(kDz, p.Reg1, s3);
    else if (f == 0x87)
        w |= dsp_field(kSy, p.Reg2, s1) | dsp_field(kDz, p.Reg1, s3);
    else if (f == 0x88)
        w |= dsp_field(kSx, p.Reg2, s1) | dsp_field(kSy, p.Reg3, s2) |
             dsp_field(e.extra == 0x23 ? kDz : kDu, p.Reg1, s3);
    else if (f == 0x89 || f == 0x8F || f == 0x90)
        w |= dsp_field(kDz, p.Reg1, s1);
    else if (f == 0x8A)
        w |= dsp_field(kSx, p.Reg2, s1) | dsp_field(kSy, p.Reg3, s3);
    else if (f == 0x8B || f == 0x8C)
        w |= dsp_field(kDz, p.Reg2, s1);
    else if (f == 0x8D)
        w |= dsp_field(kSe, p.Reg2, s1) | dsp_field(kSf, p.Reg3, s2) | dsp_field(kDg, p.Reg1, s3);
    else if (f == 0x8E)
        w |= ((obj_imm_field(p.Imm, 0) & 0x7F) << (s1 < 0 ? 0 : s1)) | dsp_field(kDz, p.Reg1, s3);
    else if (f == 0x91)
        w |= obj_label_disp(1, (uint32_t)p.Addr.AddrLabel, 0xFF);
    return w;
}

uint32_t merge(uint32_t p, uint32_t w)
{
    if ((p | w) > 0xFFFF) {
        if (p != 0 && p < 0x10000)
            p = (p & 0x3FF) << 16;
        if (w < 0x10000)
            w = (w & 0x3FF) << 16;
    }
    if (p > 0xFFFF && (p & 0x6000) == 0x6000)
        w &= 0x3FF0FFF;
    if (w > 0xFFFF && (w & 0x6000) == 0x6000)
        p &= 0x3FF0FFF;
    return p | w;
}

} // namespace

void obj_flush_dsp(void)
{
    const uint32_t w = pending[0];
    pending[0] = 0;
    if (w == 0)
        return;
    /* a 16-bit transfer goes out as one halfword even outside a 32-bit form */
    const uint16_t saved = Final.record.Code;
    Final.record.Code = 0;
    obj_emit_word(w);
    Final.record.Code = saved;
}

void obj_emit_dsp(void)
{
    const int32_t pass = ObjEmit.pass == 2 ? 1 : 0;
    if (Final.record.Code != PS_PSEUDO_OP)
        pending[pass] = merge(pending[pass], dsp_word());
    if (pass == 0 && !ObjEmit.dsp_group)
        obj_flush_dsp();
}

void obj_reset_dsp(void) { pending[0] = pending[1] = 0; }
