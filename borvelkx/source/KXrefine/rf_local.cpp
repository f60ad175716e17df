/*
 * Frame-local accesses.  Pseudo-code generation leaves loads and stores of
 * stack-frame locals as macro records, because their final offsets are known
 * only after the frame is laid out; stage 1 replaces each by the cheapest real
 * sequence for its offset: a displacement form when the offset fits one, the
 * 12-bit displacement forms of the KX-M models, or the offset built in the
 * work register (an 8-bit or 20-bit immediate, a literal) and an indexed or
 * register-indirect access.  The same tables give the look-ahead its sizes.
 * The bit operations on a byte at a 12-bit displacement are handled here too:
 * once the frame adjustment is in their displacement it may no longer fit,
 * and then the address is built in their work register.  So are the plain
 * loads and stores that the frame adjustment still reaches (a displacement
 * from another register than the stack pointer, a register-indirect,
 * post-increment or pre-decrement access): the adjustment, with the
 * displacement, goes into a work register that the base is added to.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define RF_LOCAL_SOURCE "KXrefine/cpabrefine"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_LOCAL_SOURCE, line, 1, text, nullptr); }

bool Kxm() { return MD_CpuRecordIsKxm(); }
bool Fits(int64_t v, int bits) { return v >= -(int64_t(1) << (bits - 1)) && v < (int64_t(1) << (bits - 1)); }
bool IsFloat(uint16_t r) { return r >= PSR_FR0 && r <= PSR_FR15; }

/* Revise values of the emitted instructions. */
enum { REV_IMMEDIATE = 8, REV_LITERAL = 4 };

struct Emitter {
    PseudoCode* macro;
    bool expand;
    int32_t bytes;
    PseudoCode* last;

    PseudoCode* Make(uint32_t code, uint8_t revise)
    {
        if (!expand)
            return nullptr;
        PS_mgr_set_current_to(macro);
        PseudoCode* p = PS_mgr_insert_before_current();
        p->Code = (uint16_t)code;
        p->Revise = revise;
        p->Reg1 = p->Reg2 = p->Reg3 = p->Reg4 = p->Reg5 = PS_NO_REG;
        p->Addr.AddrBase = p->Addr.AddrIndex = p->Addr.AddrTemp = PS_NO_REG;
        p->LineNo = macro->LineNo;
        p->GenFlags = macro->GenFlags;
        p->GenFlags2 = macro->GenFlags2;
        p->StackOffset = macro->StackOffset;
        last = p;
        return p;
    }
    void Reg(uint32_t code, uint16_t r1, uint16_t r2, int32_t imm, uint8_t revise)
    {
        if (PseudoCode* p = Make(code, revise)) {
            p->Reg1 = r1;
            p->Reg2 = r2;
            p->Imm = imm;
        }
    }
    /* A displacement form: the macro's own address operand at offset o. */
    void Displaced(uint32_t code, uint16_t data, int32_t o)
    {
        if (PseudoCode* p = Make(code, REV_IMMEDIATE)) {
            p->Addr = macro->Addr;
            p->Addr.AddrBase = PSR_R15;
            p->Addr.AddrDisp = o;
            p->Reg1 = data;
        }
    }
    void Indexed(uint32_t code, uint16_t data, uint16_t index, uint16_t base)
    {
        if (PseudoCode* p = Make(code, 0)) {
            p->Addr = macro->Addr;
            p->Addr.AddrBase = base;
            p->Addr.AddrIndex = index;
            p->Addr.AddrDisp = 0;
            p->Reg1 = data;
        }
    }
};

/* Puts o into register x; the bytes it takes. */
int32_t Build(Emitter& e, uint16_t x, int32_t o, int32_t count)
{
    const int32_t form = RF_usable_imm_form(RF_imm_load_form(o, x));
    switch (form) {
    case KXMOVI: e.Reg(KXMOVI, x, PS_NO_REG, o, REV_IMMEDIATE); return 2;
    case 0: {
        const bool wide16 = o >= -32768 && o <= 32767;
        if (e.expand)
            RF_add_literal(wide16 ? RF_Pass.pend16 : RF_Pass.pend32, RFLIT_INT, (uint32_t)o, 0, nullptr);
        e.Reg(KXMOVI, x, PS_NO_REG, o, REV_LITERAL);
        return 2 + (count ? (wide16 ? 2 : 4) : 0);
    }
    case KXMOVI20: case KXMOVI20S: e.Reg((uint32_t)form, x, PS_NO_REG, o, REV_IMMEDIATE); return 4;
    case KXORI8S: case KXADDI8S: {
        /* OR #imm8 exists for R0 only; any other register takes the signed
         * low byte of ADD */
        int32_t high = 0, low = 0;
        if (!RF_split_movi20s_value(o, &high, &low, (uint32_t)form))
            Broken(__LINE__, "28ビットの即値ではない");
        e.Reg(KXMOVI20S, x, PS_NO_REG, high, REV_IMMEDIATE);
        e.Reg((uint32_t)form, x, PS_NO_REG, low, REV_IMMEDIATE);
        return 6;
    }
    default: Broken(__LINE__, "28ビットの即値ではない");
    }
}

const uint32_t kLoadReg[3] = {KXLOADB, KXLOADW, KXLOAD};
const uint32_t kLoadDisp[3] = {KXLOADBD, KXLOADWD, KXLOADD};
const uint32_t kLoadD12[3] = {KXLOADBD12, KXLOADWD12, KXLOADLD12};
const uint32_t kLoadIndexed[3] = {KXLOADBX, KXLOADWX, KXLOADX};
const uint32_t kStoreReg[3] = {KXSTOREB, KXSTOREW, KXSTORE};
const uint32_t kStoreDisp[3] = {KXSTOREBD, KXSTOREWD, KXSTORED};
const uint32_t kStoreD12[3] = {KXSTOREBD12, KXSTOREWD12, KXSTORELD12};
const uint32_t kStoreIndexed[3] = {KXSTOREBX, KXSTOREWX, KXSTOREX};

void CheckSize(int32_t s)
{
    if (s < 0 || s > 2)
        Broken(__LINE__, "アクセスバイトサイズが不正");
}

/* The work register of an access that names none: R0, which the generator
 * keeps free for frame accesses. */
uint16_t WorkRegister(uint16_t rw) { return rw == PS_NO_REG ? (uint16_t)PSR_R0 : rw; }

int32_t Finish(Emitter& e, int32_t bytes)
{
    if (e.expand && e.last)
        PS_mgr_set_current_to(e.macro);
    return bytes;
}

}  // namespace

int32_t RF_imm_load_form(int32_t value, uint32_t reg)
{
    if (value >= -128 && value <= 127)
        return KXMOVI;
    if (!Kxm())
        return 0;
    if (Fits(value, 20))
        return KXMOVI20;
    if (Fits(value, 28) && (value & 0xff) == 0)
        return KXMOVI20S;
    if (reg == PSR_R0 && Fits(value, 28))
        return KXORI8S;
    /* ADD takes a signed low byte: the upper part is rounded up by 0x80 and
     * must still fit the shifted 20 bits */
    if (value >= -0x8000080 && value <= 0x7FFFF7F)
        return KXADDI8S;
    return 0;
}

int32_t RF_usable_imm_form(int32_t form)
{
    const bool optimized = KX_Cominf ? KX_Cominf->optimize != 0 : opt_back_is_optimize != 0;
    const bool no_pairs = KX_Cominf && KX_Cominf->const_load == 3;
    if ((form == KXORI8S || form == KXADDI8S) && (!optimized || no_pairs))
        return 0;
    return form;
}

int32_t RF_local_offset(void)
{
    const PseudoCode* p = PS_mgr_get_current();
    int32_t o = p->Addr.AddrDisp;
    if ((p->Revise & 2) && RF_Pass.frame_adjust)
        o += RF_Pass.frame_adjust;
    return o;
}

int32_t RF_local_load_size(int32_t s, int32_t expand, int32_t count)
{
    CheckSize(s);
    PseudoCode* m = PS_mgr_get_current();
    Emitter e{m, expand != 0, 0, nullptr};
    const int32_t o = RF_local_offset();
    const uint16_t rd = m->Reg1, rb = m->Addr.AddrBase == PS_NO_REG ? (uint16_t)PSR_R15 : m->Addr.AddrBase;
    const bool fl = IsFloat(rd);
    const int32_t limit = 16 << s;
    if (o == 0) {
        e.Reg(fl ? (uint32_t)KXFLOADS : kLoadReg[s], rd, PSR_R15, 0, 0);
        return Finish(e, 2);
    }
    const bool r0_work = m->Reg2 == PSR_R0;
    if (r0_work) {
        if (o > 0 && o < limit && !fl && (s == 2 || rd == PSR_R0)) {
            e.Displaced(kLoadDisp[s], rd, o);
            return Finish(e, 2);
        }
        if (o > 0 && o < limit && !fl && s < 2) {
            e.Displaced(kLoadDisp[s], PSR_R0, o);
            e.Reg(KXMOV, rd, PSR_R0, 0, 0);
            return Finish(e, 4);
        }
    } else if (s == 2 && o > 0 && o < 64 && !fl) {
        e.Displaced(KXLOADD, rd, o);
        return Finish(e, 2);
    }
    if (o > 0 && o < (4096 << s) && Kxm()) {
        e.Displaced(fl ? (uint32_t)KXFLOADD12FR : kLoadD12[s], rd, o);
        return Finish(e, 4);
    }
    const uint16_t rw = WorkRegister(m->Reg2);
    if (!r0_work && RF_usable_imm_form(RF_imm_load_form(o, rw)) == KXMOVI) {
        e.Reg(KXMOV, rw, PSR_R15, 0, 0);
        e.Reg(KXADDI, rw, PS_NO_REG, o, REV_IMMEDIATE);
        e.Reg(fl ? (uint32_t)KXFLOADS : kLoadReg[s], rd, rw, 0, 0);
        return Finish(e, 6);
    }
    const int32_t built = Build(e, rw, o, count);
    e.Indexed(fl ? (uint32_t)KXFLOADSX : kLoadIndexed[s], rd, rw, rb);
    return Finish(e, 2 + built);
}

int32_t RF_local_store_size(int32_t s, int32_t expand, int32_t count)
{
    CheckSize(s);
    PseudoCode* m = PS_mgr_get_current();
    Emitter e{m, expand != 0, 0, nullptr};
    const int32_t o = RF_local_offset();
    const uint16_t rs = m->Reg1, rb = m->Addr.AddrBase == PS_NO_REG ? (uint16_t)PSR_R15 : m->Addr.AddrBase;
    const bool fl = IsFloat(rs);
    const int32_t limit = 16 << s;
    if (o == 0) {
        e.Reg(fl ? (uint32_t)KXFSTORES : kStoreReg[s], rs, PSR_R15, 0, 0);
        return Finish(e, 2);
    }
    const bool r0_work = m->Reg2 == PSR_R0;
    int32_t d12_limit = 4096 << s;
    if (r0_work) {
        if (o > 0 && o < limit && !fl && s == 2) {
            e.Displaced(KXSTORED, rs, o);
            return Finish(e, 2);
        }
        if (o > 0 && o < limit && !fl && s < 2) {
            e.Reg(KXMOV, PSR_R0, rs, 0, 0);
            e.Displaced(kStoreDisp[s], PSR_R0, o);
            return Finish(e, 4);
        }
    } else {
        if (s == 2 && o > 0 && o < 64 && !fl) {
            e.Displaced(KXSTORED, rs, o);
            return Finish(e, 2);
        }
        d12_limit = 64 << s;
    }
    if (o > 0 && o < d12_limit && Kxm()) {
        e.Displaced(fl ? (uint32_t)KXFSTORED12FR : kStoreD12[s], rs, o);
        return Finish(e, 4);
    }
    const uint16_t rw = WorkRegister(m->Reg2);
    /* building the address into the work register would overwrite the value */
    if (rs == rw)
        Broken(__LINE__, "a frame-local store of its own work register needs an offset built into it");
    if (!r0_work && RF_usable_imm_form(RF_imm_load_form(o, rw)) == KXMOVI) {
        e.Reg(KXMOV, rw, PSR_R15, 0, 0);
        e.Reg(KXADDI, rw, PS_NO_REG, o, REV_IMMEDIATE);
        e.Reg(fl ? (uint32_t)KXFSTORES : kStoreReg[s], rs, rw, 0, 0);
        return Finish(e, 6);
    }
    const int32_t built = Build(e, rw, o, count);
    e.Indexed(fl ? (uint32_t)KXFSTORESX : kStoreIndexed[s], rs, rw, rb);
    return Finish(e, 2 + built);
}

int32_t RF_bitop_disp_size(int32_t expand, int32_t count)
{
    PseudoCode* m = PS_mgr_get_current();
    if (!(m->Revise & 2))
        return 4;
    /* the adjustment goes in once: an expanded record no longer asks for it */
    const int32_t d = m->Addr.AddrDisp + RF_Pass.frame_adjust;
    if (expand) {
        m->Addr.AddrDisp = d;
        m->Revise &= (uint8_t)~2;
    }
    /* the instruction's own displacement is 12 bits unsigned: a small negative
     * one, which the 8-bit test alone would let through, is built as well */
    if (d >= 0 && d <= 4095) {
        m->Revise |= 8;
        return 4;
    }
    const uint16_t rt = m->Reg3 != PS_NO_REG ? m->Reg3 : WorkRegister(m->Reg2);
    const uint16_t rb = m->Addr.AddrBase == PS_NO_REG ? (uint16_t)PSR_R15 : m->Addr.AddrBase;
    if (rt == rb)
        Broken(__LINE__, "a bit operation whose work register is its base register");
    Emitter e{m, expand != 0, 0, nullptr};
    const int32_t built = Build(e, rt, d, count);
    e.Reg(KXADD, rt, rb, 0, 0);
    if (PseudoCode* op = e.Make(m->Code, 0)) {
        op->Addr = m->Addr;
        op->Addr.AddrBase = rt;
        op->Addr.AddrDisp = 0;
        op->Reg1 = m->Reg1;
        op->Reg2 = m->Reg2;
        op->Reg3 = m->Reg3;
        op->Imm = m->Imm;
    }
    if (expand) {
        PS_mgr_set_current_to(m);
        PS_mgr_delete(m);
        RF_set_current_to_prev();
    }
    return built + 2 + 4;
}

namespace {

enum FrameAccess { LD_DISP, ST_DISP, FLD, FST, ST, LD, LD_INC, FLD_INC, ST_DEC, FST_DEC, NOT_FRAME };

/* The kind of frame access of a record and its access size (0 byte, 1
 * halfword, 2 word); whether it runs in every stage. */
FrameAccess frame_access_of(uint32_t code, int32_t* s)
{
    struct Row {
        uint32_t code;
        FrameAccess kind;
        int32_t size;
    };
    static const Row rows[] = {
        {KXLOADBD, LD_DISP, 0},  {KXLOADWD, LD_DISP, 1},  {KXLOADD, LD_DISP, 2},  {KXSTOREBD, ST_DISP, 0},
        {KXSTOREWD, ST_DISP, 1}, {KXSTORED, ST_DISP, 2},  {KXFLOADS, FLD, 2},     {KXFSTORES, FST, 2},
        {KXSTOREB, ST, 0},       {KXSTOREW, ST, 1},       {KXSTORE, ST, 2},       {KXLOADB, LD, 0},
        {KXLOADW, LD, 1},        {KXLOAD, LD, 2},         {KXLOADBP, LD_INC, 0},  {KXLOADWP, LD_INC, 1},
        {KXLOADP, LD_INC, 2},    {KXFLOADSP, FLD_INC, 2}, {KXSTOREBM, ST_DEC, 0}, {KXSTOREWM, ST_DEC, 1},
        {KXSTOREM, ST_DEC, 2},   {KXFSTORESM, FST_DEC, 2},
    };
    for (const Row& r : rows)
        if (r.code == code) {
            *s = r.size;
            return r.kind;
        }
    return NOT_FRAME;
}

bool IsGeneral(uint16_t r) { return r <= PSR_R14; }

/* The register that takes the adjusted offset: the record's spare one, or
 * for a load without one its own general destination; none when that would
 * be the base or the value stored. */
uint16_t FrameWork(uint16_t spare, uint16_t data, uint16_t base, bool load)
{
    uint16_t w = spare;
    if (w == PS_NO_REG && load && IsGeneral(data))
        w = data;
    if (w == PS_NO_REG || w == base || (!load && w == data))
        return PS_NO_REG;
    return w;
}

} // namespace

int32_t RF_frame_access(void)
{
    PseudoCode* m = PS_mgr_get_current();
    int32_t s = 0;
    const FrameAccess kind = frame_access_of(m->Code, &s);
    if (kind == NOT_FRAME)
        Broken(__LINE__, "フレーム相対アクセスでないコード");
    const bool every_stage = kind == LD_INC || kind == FLD_INC || kind == ST_DEC || kind == FST_DEC;
    if (!every_stage && RF_Pass.stage != 1)
        return 2;
    const int32_t size = 1 << s;
    /* the constant: the displacement and the adjustment, or the adjustment */
    const int32_t d = (kind == LD_DISP || kind == ST_DISP ? m->Addr.AddrDisp : 0) + RF_Pass.frame_adjust;
    const bool near = d >= -128 && d <= 127;
    Emitter e{m, true, 0, nullptr};
    int32_t made = 0;
    auto constant = [&](uint16_t x) {
        if (!near)
            RF_add_literal(d >= -32768 && d <= 32767 ? RF_Pass.pend16 : RF_Pass.pend32, RFLIT_INT, (uint32_t)d, 0,
                           nullptr);
        e.Reg(KXMOVI, x, PS_NO_REG, d, near ? REV_IMMEDIATE : REV_LITERAL);
        ++made;
    };
    auto reg = [&](uint32_t code, uint16_t r1, uint16_t r2, int32_t imm) {
        e.Reg(code, r1, r2, imm, 0);
        ++made;
    };
    auto indexed = [&](uint32_t code, uint16_t data, uint16_t base) {
        e.Indexed(code, data, PSR_R0, base);
        ++made;
    };
    auto done = [&](bool keep) {
        if (keep) {
            m->Revise &= (uint8_t)~2;
            PS_mgr_set_current_to(m);
            return 2 * (made + 1);
        }
        PS_mgr_set_current_to(m);
        PS_mgr_delete(m);
        RF_set_current_to_prev();
        return 2 * made;
    };
    const uint16_t no = PS_NO_REG;
    /* With no register to spare the base itself steps to the slot, the plain
     * access goes through it, and it steps back (and on by the access's size
     * after a post-increment load); a load into its base needs no way back. */
    auto stepped = [&](bool load, uint16_t data, uint16_t base, int32_t after) {
        if (!near || base == PSR_R15 || (!load && data == base))
            Broken(__LINE__, "フレーム相対アクセスの作業レジスタがない");
        reg(KXADDI, base, no, d);
        reg(load ? kLoadReg[s] : kStoreReg[s], data, base, 0);
        if (!load || data != base)
            reg(KXADDI, base, no, after - d);
        return done(false);
    };
    switch (kind) {
    case LD_DISP:
    case ST_DISP: {
        const bool load = kind == LD_DISP;
        const uint16_t data = m->Reg1;
        const uint16_t base = m->Addr.AddrBase == no ? (uint16_t)PSR_R15 : m->Addr.AddrBase;
        const uint16_t w = FrameWork(m->Reg2, data, base, load);
        if (w == no)
            return stepped(load, data, base, 0);
        constant(w);
        reg(KXADD, w, base, 0);
        reg(load ? kLoadReg[s] : kStoreReg[s], data, w, 0);
        return done(false);
    }
    case LD:
    case ST:
    case LD_INC:
    case ST_DEC: {
        const bool load = kind == LD || kind == LD_INC;
        const uint16_t data = m->Reg1, base = m->Reg2;
        const uint16_t w = FrameWork(m->Reg3, data, base, load);
        if (kind == ST_DEC)
            reg(KXADDI, base, no, -size);
        if (w == no)
            return stepped(load, data, base, kind == LD_INC ? size : 0);
        constant(w);
        reg(KXADD, w, base, 0);
        if (kind == LD || kind == ST) {
            m->Reg2 = w;
            return done(true);
        }
        reg(load ? kLoadReg[s] : kStoreReg[s], data, w, 0);
        if (kind == LD_INC)
            reg(KXADDI, base, no, size);
        return done(false);
    }
    case FLD:
    case FST:
    case FLD_INC:
    case FST_DEC: {
        const uint16_t data = m->Reg1, base = m->Reg2;
        if (base == PSR_R0)
            Broken(__LINE__, "R0を基底とするフレーム相対浮動小数点アクセス");
        if (kind == FST_DEC)
            reg(KXADDI, base, no, -4);
        /* the adjustment in R0, the index of the access */
        const int32_t adjust = RF_Pass.frame_adjust;
        if (adjust >= -128 && adjust <= 127) {
            e.Reg(KXMOVI, PSR_R0, no, adjust, REV_IMMEDIATE);
        } else {
            RF_add_literal(adjust >= -32768 && adjust <= 32767 ? RF_Pass.pend16 : RF_Pass.pend32, RFLIT_INT,
                           (uint32_t)adjust, 0, nullptr);
            e.Reg(KXMOVI, PSR_R0, no, adjust, REV_LITERAL);
        }
        ++made;
        indexed(kind == FLD || kind == FLD_INC ? (uint32_t)KXFLOADSX : (uint32_t)KXFSTORESX, data, base);
        if (kind == FLD_INC)
            reg(KXADDI, base, no, 4);
        return done(false);
    }
    default: break;
    }
    Broken(__LINE__, "フレーム相対アクセスでないコード");
}
