/*
 * Delay-slot filling.  A KX branch, call or return with a delay slot runs the
 * instruction after it before control moves; pseudo-code generation leaves
 * those slots empty.  The first pass looks back from each such branch over
 * its straight-line code for an instruction that may stand in the slot: not a
 * branch or PC-relative load, not a 32-bit instruction, and independent of
 * the branch and of everything it would be moved across (read and write masks
 * of registers, flags and memory).  The second pass moves the chosen records.
 * A slot that stays empty is written as a NOP by the final output.
 */
#include <initializer_list>
#include <utility>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXfinal/insn_table.h"
#include "KXrefine/refine.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"

#define RF_DELAY_SOURCE "KXrefine/cpabrefine"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_DELAY_SOURCE, line, 1, text, nullptr); }

enum : uint32_t {
    H_SR = 1u << 31, H_GBR = 1u << 30, H_VBR = 1u << 29, H_MACH = 1u << 28, H_MACL = 1u << 27, H_PR = 1u << 26,
    H_FPUL = 1u << 25, H_FPSCR = 1u << 24, H_SGR = 1u << 23, H_DBR = 1u << 22, H_PC = 1u << 21, H_SSR = 1u << 20,
    H_SPC = 1u << 19, H_MEM = 1u << 0, H_XMTRX = 1u << 1
};

/* false for a register without a bit of its own */
bool MaskOf(uint32_t reg, RfMask& m)
{
    m = RfMask{0, 0};
    if (reg <= PSR_R15) {
        m.low = 1u << (31 - reg);
    } else if (reg >= PSR_FR0 && reg <= PSR_FR15) {
        m.low = 1u << (15 - (reg - PSR_FR0));
    } else if (reg >= PSR_DR0 && reg <= PSR_DR14) {
        const uint32_t fr = (reg - PSR_DR0) * 2;
        m.low = (3u << (14 - fr));
    } else if (reg >= PSR_XD0 && reg < PSR_XD0 + 8) {
        const uint32_t fr = (reg - PSR_XD0) * 2;
        m.low = (3u << (14 - fr));
    } else if (reg >= PSR_XF0 && reg < PSR_XF0 + 16) {
        m.low = 1u << (15 - (reg - PSR_XF0));
    } else if (reg >= PSR_FV0 && reg <= PSR_FV12) {
        const uint32_t fr = (reg - PSR_FV0) * 4;
        m.low = (0xfu << (12 - fr));
    } else if (reg == PSR_XMTRX) {
        m.low = 0xffff;
        m.high = H_XMTRX;
    } else {
        switch (reg) {
        case PSR_SR: m.high = H_SR; break;
        case PSR_GBR: m.high = H_GBR; break;
        case PSR_VBR: m.high = H_VBR; break;
        case PSR_MACH: m.high = H_MACH; break;
        case PSR_MACL: m.high = H_MACL; break;
        case PSR_PR: m.high = H_PR; break;
        case PSR_FPUL: m.high = H_FPUL; break;
        case PSR_FPSCR: m.high = H_FPSCR; break;
        case PSR_SGR: m.high = H_SGR; break;
        case PSR_DBR: m.high = H_DBR; break;
        case PSR_PC: m.high = H_PC; break;
        case PSR_SSR: m.high = H_SSR; break;
        case PSR_SPC: m.high = H_SPC; break;
        case PSR_X0: m.high = 1u << 18; break;
        case PSR_X1: m.high = 1u << 17; break;
        case PSR_Y0: m.high = 1u << 16; break;
        case PSR_Y1: m.high = 1u << 15; break;
        case PSR_A0: case PSR_A0G: m.high = (1u << 14) | (1u << 6); break;
        case PSR_A1: case PSR_A1G: m.high = (1u << 13) | (1u << 5); break;
        case PSR_M0: m.high = 1u << 12; break;
        case PSR_M1: m.high = 1u << 11; break;
        case PSR_DSR: m.high = 1u << 10; break;
        case PSR_MOD: m.high = 1u << 9; break;
        case PSR_RS: m.high = 1u << 8; break;
        case PSR_RE: m.high = 1u << 7; break;
        case PSR_KXSR_S: m.high = 1u << 4; break;
        case PSR_KXSR_RC: m.high = 1u << 3; break;
        case PSR_KXSR_CS: m.high = 1u << 2; break;
        case PSR_TBR: m.high = H_MEM; break;
        default: return false;
        }
    }
    return true;
}

RfMask RegisterMask(uint32_t reg)
{
    RfMask m{0, 0};
    if (!MaskOf(reg, m)) {
        if (reg == PSR_SR_T)
            Broken(__LINE__, "オペランドにSR_Tが指定されている");
        Broken(__LINE__, "マスクのないレジスタ");
    }
    return m;
}

enum : uint8_t { F_R1 = 0x01, F_R2 = 0x02, F_R3 = 0x04, F_INDEX = 0x10, F_BASE = 0x20 };
constexpr uint8_t F_ALL = F_R1 | F_R2 | F_R3 | F_INDEX | F_BASE;

struct Row {
    uint8_t read_fields;
    RfMask read;
    uint8_t write_fields;
    RfMask write;
};

constexpr RfMask kR0{1u << 31, 0};
constexpr RfMask kR3{1u << 28, 0};
constexpr RfMask kNone{0, 0};
constexpr RfMask High(uint32_t h) { return RfMask{0, h}; }
constexpr RfMask Or(RfMask a, RfMask b) { return RfMask{a.low | b.low, a.high | b.high}; }

/* What an instruction reads and writes.  Rows that are not listed read and
 * write every register field, the flags, PR and memory: such an instruction
 * conflicts with nearly everything, so it is chosen only when nothing it
 * could touch is in the way. */
Row RowOf(uint32_t code)
{
    const RfMask mem = High(H_MEM), sr = High(H_SR), pc = High(H_PC), pr = High(H_PR), fpscr = High(H_FPSCR);
    switch (code) {
    case KXADD: case KXAND: case KXOR: case KXXOR: case KXSUB: case KXSHAD: case KXSHLD: case KXMULR:
    case KXXTRCT:
        return Row{F_R1 | F_R2, kNone, F_R1, kNone};
    /* the multiplies leave their product in MACL (the 64-bit ones in MACH
     * and MACL) and name their two factors in Reg2 and Reg3 */
    case KXMUL: case KXMULSW: case KXMULUW: return Row{F_R2 | F_R3, kNone, 0, High(H_MACL)};
    case KXDMULS: case KXDMULU: return Row{F_R2 | F_R3, kNone, 0, High(H_MACH | H_MACL)};
    case KXCLRMAC: return Row{0, kNone, 0, High(H_MACH | H_MACL)};
    /* floating-point arithmetic: PR and SZ of FPSCR decide what it computes,
     * and it sets FPSCR's cause and flag bits, so it neither passes a
     * precision switch nor the read of FPSCR that starts one */
    case KXFADDS: case KXFADD: case KXFSUBS: case KXFSUB: case KXFMULS: case KXFMUL: case KXFDIVS: case KXFDIV:
        return Row{F_R1 | F_R2, fpscr, F_R1, fpscr};
    case KXFABSS: case KXFABS: case KXFNEGS: case KXFNEG: case KXFSQRTS: case KXFSQRT:
        return Row{F_R1, fpscr, F_R1, fpscr};
    case KXFLDI0: case KXFLDI1: return Row{0, fpscr, F_R1, kNone};
    case KXFCMPSEQ: case KXFCMPEQ: case KXFCMPSGT: case KXFCMPGT: return Row{F_R2 | F_R3, fpscr, 0, Or(sr, fpscr)};
    /* the transfers through FPUL name it in their fields as well */
    case KXFLDS: return Row{F_R2, fpscr, F_R1, High(H_FPUL)};
    case KXFSTS: return Row{F_R2, Or(fpscr, High(H_FPUL)), F_R1, kNone};
    case KXFLOATS: case KXFLOAT: case KXFCNVSD: return Row{F_R2, Or(fpscr, High(H_FPUL)), F_R1, fpscr};
    case KXFTRCS: case KXFTRC: case KXFCNVDS: return Row{F_R2, fpscr, F_R1, Or(fpscr, High(H_FPUL))};
    case KXADDC: case KXSUBC: case KXADDV: case KXSUBV: case KXNEGC:
        return Row{F_R1 | F_R2, sr, F_R1, sr};
    case KXADDI: case KXANDI: case KXORI: case KXXORI: case KXSHLL2: case KXSHLL8: case KXSHLL16: case KXSHLR2:
    case KXSHLR8: case KXSHLR16:
        return Row{F_R1, kNone, F_R1, kNone};
    case KXSHAL: case KXSHAR: case KXSHLL: case KXSHLR: case KXROTL: case KXROTR:
        return Row{F_R1, kNone, F_R1, sr};
    case KXROTCL: case KXROTCR: return Row{F_R1, sr, F_R1, sr};
    case KXDT: return Row{F_R1, kNone, F_R1, sr};
    case KXMOV: case KXNEG: case KXNOT: case KXEXTSB: case KXEXTSW: case KXEXTUB: case KXEXTUW: case KXSWAPB:
    case KXSWAPW:
    /* a copy between a general register and MACH or MACL, the source in Reg2 */
    case KXSTSMACH: case KXSTSMACL: case KXLDSMACH: case KXLDSMACL:
    /* the same between a general register and FPSCR or FPUL: the precision
     * switch before a call is the code most often in the way of its slot */
    case KXSTSFPS: case KXLDSFPS: case KXSTSFPU: case KXLDSFPU:
        return Row{F_R2, kNone, F_R1, kNone};
    /* the single-precision moves, whose width FPSCR.SZ decides */
    case KXFMOVS: case KXFMOV: return Row{F_R2, fpscr, F_R1, kNone};
    case KXFLOADS: case KXFLOAD: return Row{F_R2, Or(mem, fpscr), F_R1, kNone};
    case KXFLOADSP: case KXFLOADP: return Row{F_R2, Or(mem, fpscr), F_R1 | F_R2, kNone};
    case KXFSTORES: case KXFSTORE: return Row{F_R1 | F_R2, Or(mem, fpscr), 0, mem};
    case KXFSTORESM: case KXFSTOREM: return Row{F_R1 | F_R2, Or(mem, fpscr), F_R2, mem};
    case KXFLOADSX: case KXFLOADX: return Row{F_BASE | F_R2, Or(kR0, Or(mem, fpscr)), F_R1, kNone};
    case KXFSTORESX: case KXFSTOREX: return Row{F_R1 | F_R2 | F_BASE, Or(kR0, Or(mem, fpscr)), 0, mem};
    /* a load from the literal pool, which nothing stores to */
    case KXLOADPC: case KXLOADWPC: return Row{0, pc, F_R1, kNone};
    case KXMOVI: return Row{0, kNone, F_R1, kNone};
    case KXMOVA: return Row{0, pc, F_R1, kNone};
    case KXMOVT: return Row{0, sr, F_R1, kNone};
    case KXCLRT: case SETT: return Row{0, kNone, 0, sr};
    case KXCMPEQ: case KXCMPGE: case KXCMPGT: case KXCMPHI: case KXCMPHS: case KXTST:
        return Row{F_R1 | F_R2 | F_R3, kNone, 0, sr};
    case KXCMPPL: case KXCMPPZ: case KXCMPEQI: case KXTSTI: return Row{F_R1 | F_R2, kNone, 0, sr};
    case KXLOADB: case KXLOADW: case KXLOAD: return Row{F_R2, mem, F_R1, kNone};
    case KXLOADBP: case KXLOADWP: case KXLOADP: return Row{F_R2, mem, F_R1 | F_R2, kNone};
    case KXSTOREB: case KXSTOREW: case KXSTORE: return Row{F_R1 | F_R2, mem, 0, mem};
    case KXSTOREBM: case KXSTOREWM: case KXSTOREM: return Row{F_R1 | F_R2, mem, F_R2, mem};
    case KXLOADBX: case KXLOADWX: case KXLOADX: return Row{F_BASE | F_R2, Or(kR0, mem), F_R1, kNone};
    case KXSTOREBX: case KXSTOREWX: case KXSTOREX: return Row{F_R1 | F_R2 | F_BASE, Or(kR0, mem), 0, mem};
    case KXLOADBD: case KXLOADWD: case KXLOADD: return Row{F_BASE | F_R2, mem, F_R1, kNone};
    case KXSTOREBD: case KXSTOREWD: case KXSTORED: return Row{F_R1 | F_R2 | F_BASE, mem, 0, mem};
    case KXLDSPRP: return Row{F_R2, mem, F_R1 | F_R2, pr};
    /* the pops and pushes of MACH and MACL name the register in Reg1 */
    case KXLDSMACHP: case KXLDSMACLP: return Row{F_R2, mem, F_R1 | F_R2, kNone};
    case KXSTSMACHM: case KXSTSMACLM: return Row{F_R1 | F_R2, mem, F_R2, mem};
    case KXSTSPRM: return Row{F_R1 | F_R2, Or(mem, pr), F_R2, mem};
    case KXLDSPR: return Row{F_R1 | F_R2, kNone, 0, pr};
    case KXSTSPR: return Row{0, pr, F_R1, kNone};
    case KXNOP: return Row{0, kNone, 0, kNone};
    /* branches */
    case KXJUMP: return Row{0, Or(kR3, pc), 0, Or(kR3, pc)};
    case KXJUMPT: case KXJUMPF: return Row{0, Or(kR3, Or(sr, pc)), 0, Or(kR3, pc)};
    case KXJMPTIL: return Row{F_R2 | F_R3, Or(kR3, pc), F_R3, Or(kR3, pc)};
    case KXJUMPSR: return Row{F_R2 | F_R3, Or(pr, pc), F_R3, Or(pr, pc)};
    case KXRTS: return Row{0, Or(pr, pc), 0, Or(pr, pc)};
    default: {
        const RfMask all = High(H_SR | H_PR | H_MACH | H_MACL | H_FPUL | H_FPSCR | H_GBR | H_MEM);
        return Row{F_ALL, all, F_ALL, all};
    }
    }
}

/* Under FPSCR.SZ = 1 a single-precision move carries the register pair, so
 * its floating-point registers count with their pair partners. */
void WidenFloatPairs(uint32_t code, RfMask* m)
{
    switch (code) {
    case KXFMOVS: case KXFLOADS: case KXFLOADSP: case KXFSTORES: case KXFSTORESM: case KXFLOADSX:
    case KXFSTORESX: {
        const uint32_t fr = m->low & 0xffffu;
        m->low |= ((fr & 0xaaaau) >> 1) | ((fr & 0x5555u) << 1);
        break;
    }
    default: break;
    }
}

void AddField(RfMask* m, uint16_t reg)
{
    if (reg == PS_NO_REG)
        return;
    const RfMask r = RegisterMask(reg);
    m->low |= r.low;
    m->high |= r.high;
}

void Add(RfMask* to, const RfMask& from)
{
    to->low |= from.low;
    to->high |= from.high;
}

bool Meets(const RfMask& a, const RfMask& b) { return (a.low & b.low) || (a.high & b.high); }

RfMask b_reads, b_writes, c_reads, c_writes;

bool EndsSearch(uint32_t code)
{
    switch (code) {
    case KXJUMPF: case KXJUMP: case KXJUMPSR: case KXJUMPT: case KXCENT: case KXCLRT: case KXLDCSR: case KXLDCSRP:
    case KXLDCVBR: case KXSTCSR: case KXSTCSRM: case KXSTCVBR: case KXSLEEP: case KXTRAP: case KXPREF:
    case KXLDCVBRP: case KXSTCVBRM: case KXLDTLB: case KXTRACE: case KXJMPTIL: case KXNOP: case KXOCBI:
    case KXOCBP: case KXOCBWB: case KXSETS: case KXCLRS: case KXICBI: case KXPREFI: case KXSYNCO: case KXFPCHG:
    case KXDIVS: case KXDIVU: case KXLDBANK: case KXSTBANK: case KXRESBANK: case SETT: case KXJUMSRN:
    case KXJUMSRNIDISP: case KXRTSN: case KXRTVN:
    /* the other transfers of control, and what the pool placement and the
     * table dispatch depend on, end the search too */
    case KXRTS: case KXRTE: case JMP: case KXBRAF: case KXCASEJMP: case KXCASESHL: case KXCASELOAD:
    case KXPRAGMAASM: case KXPRAGMAINLASM: case KXLDRS: case KXLDRE:
        return true;
    default: break;
    }
    if (code >= KXLDCMOD && code <= KXLDCRSP)
        return true;
    if (code >= KXSTCMOD && code <= KXSTCRSM)
        return true;
    if (code == KXFDIVS) {
        const COMINF* c = KX_Cominf;
        return c && MD_CpuRecordIsKxbf() && c->fdivpatch;
    }
    return false;
}

bool IsCompare(uint32_t code) { return (code >= KXCMPEQ && code <= KXDT) || (code >= KXFCMPSEQ && code <= KXFCMPGT); }

/* PC-relative loads and the forms the refiner may still expand into them. */
bool ReadsPc(const PseudoCode* p)
{
    switch (p->Code) {
    case KXMOVI: return p->Imm < -128 || p->Imm > 127;
    case KXMOVIF: case KXLOADWPC: case KXLOADPC: case KXMOVA: case KXMOVAFC: case KXENTRY: case KXMOVGBR1:
    case KXLOADLOCALB: case KXLOADLOCALW: case KXLOADLOCAL: case KXSTORELOCALB: case KXSTORELOCALW:
    case KXSTORELOCAL:
        return true;
    default: return false;
    }
}

}  // namespace

bool RF_has_delay_slot(uint32_t code)
{
    switch (code) {
    case KXJUMP: case KXJUMPSR: case KXJMPTIL: case KXRTS: return true;
    case KXJUMPT: case KXJUMPF: return KX_Cominf && !MD_CpuRecordLineIs(MD_CPU_LINE_KXA);
    default: return false;
    }
}

void RF_insn_masks(const PseudoCode* record, uint32_t code, RfMask* mask, int32_t mode)
{
    const Row row = RowOf(code);
    const uint8_t fields = mode == 0 ? row.read_fields : row.write_fields;
    *mask = mode == 0 ? row.read : row.write;
    if (fields & F_R1)
        AddField(mask, record->Reg1);
    if (fields & F_R2)
        AddField(mask, record->Reg2);
    if (fields & F_R3)
        AddField(mask, record->Reg3);
    if (fields & F_INDEX)
        AddField(mask, record->Addr.AddrIndex);
    if (fields & F_BASE)
        AddField(mask, record->Addr.AddrBase);
    WidenFloatPairs(code, mask);
}

bool RF_register_mask(uint16_t reg, RfMask* mask) { return MaskOf(reg, *mask); }

void RF_insn_writes(const PseudoCode* record, RfMask* mask)
{
    const RfMask everything{0xFFFFFFFFu, 0xFFFFFFFFu};
    switch (record->Code) {
    case KXPRAGMAASM: case KXPRAGMAINLASM:
        *mask = everything;
        return;
    default: break;
    }
    const Row row = RowOf(record->Code);
    *mask = row.write;
    /* what the gathering cannot name it counts as written: a field holding
     * the T bit writes SR, a register without a bit of its own everything */
    auto add = [&](uint16_t reg) {
        if (reg == PS_NO_REG)
            return;
        RfMask r{0, 0};
        if (reg == PSR_SR_T)
            r.high = H_SR;
        else if (!MaskOf(reg, r))
            r = everything;
        mask->low |= r.low;
        mask->high |= r.high;
    };
    const uint8_t f = row.write_fields;
    if (f & F_R1)
        add(record->Reg1);
    if (f & F_R2)
        add(record->Reg2);
    if (f & F_R3)
        add(record->Reg3);
    if (f & F_INDEX)
        add(record->Addr.AddrIndex);
    if (f & F_BASE)
        add(record->Addr.AddrBase);
    if (f == F_ALL) {
        /* an instruction without a row of its own: every field it has */
        add(record->Reg4);
        add(record->Addr.AddrTemp);
    }
    WidenFloatPairs(record->Code, mask);
    /* the long forms of branches and calls build their target in R3, and the
     * frame-local sequences their offset in R0 when they name no register */
    if (RF_has_delay_slot(record->Code) || record->Code == KXJUMPT || record->Code == KXJUMPF ||
        record->Code == KXJUMSRN || record->Code == KXJUMSRNIDISP)
        mask->low |= kR3.low;
    if ((record->Code >= KXLOADLOCALB && record->Code <= KXSTORELOCAL) || (record->Revise & 2))
        mask->low |= kR0.low;
}

/* The operand-format class of an instruction: the format of its row in the
 * final output's instruction table, whose codes are the pseudo-code codes. */
static int32_t format_class_of(uint32_t code)
{
    const int32_t row = orv_find_instruction((uint16_t)code);
    return row < 0 ? -1 : (int32_t)orv_insn_table[row].format;
}

static bool in_classes(int32_t cls, std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    for (const auto& [low, high] : ranges)
        if (cls >= low && cls <= high)
            return true;
    return false;
}

/* Save and restore code the search must not pass, by the format of the
 * record: the pushes, and the pops of the other forms, stay where they are
 * for every branch; a pop of a register or a system register through R15
 * (MOV.L @R15+,Rn, LDS.L @R15+,...) stays only before an unconditional jump
 * or where there is no branch, and may go into the slot of a return or call. */
int32_t RF_slot_barrier(const PseudoCode* record, int32_t /*cls*/, uint32_t branch_code)
{
    if (branch_code && record->Code == KXMOV && (record->GenFlags & GENFLAG_PROLOG_EPILOG) &&
        record->Reg1 == PSR_R15 && record->Reg2 == PSR_R0)
        return 1;
    const bool save_restore = (record->GenFlags & GENFLAG_SAVE_RESTORE) != 0;
    const int32_t cls = format_class_of(record->Code);
    if (in_classes(cls, {{10, 10}, {34, 34}, {38, 38}, {45, 45}, {48, 48}, {56, 56}, {58, 58}, {60, 60}, {62, 62},
                         {78, 81}, {83, 83}, {105, 107}, {114, 119}}))
        return save_restore && (record->Reg2 == PSR_R15 || (record->Reg2 == PSR_R0 && record->Reg1 == PSR_R15));
    if (in_classes(cls, {{14, 22}, {75, 77}, {82, 82}, {87, 89}, {96, 101}}))
        return save_restore && record->Reg2 == PSR_R15 && (!branch_code || branch_code == KXJUMP);
    if (cls == 134 || cls == 135) {
        const uint32_t r = branch_code ? record->Reg2 : record->Reg1;
        return (record->Code == KXPCOPYX || record->Code == KXPCOPYY) && (record->GenFlags & GENFLAG_PROLOG_EPILOG) &&
               (r == PSR_A1 || r == PSR_M0 || r == PSR_M1);
    }
    if (cls == 151 || cls == 152)
        return save_restore && !((record->Code == KXSTOREML || record->Code == KXLOADML) && record->Reg1 != PSR_R15);
    return 0;
}

bool RF_is_sp_save_restore(const PseudoCode* record)
{
    if (!(record->GenFlags & GENFLAG_SAVE_RESTORE))
        return false;
    return record->Reg2 == PSR_R15 || (record->Reg2 == PSR_R0 && record->Reg1 == PSR_R15);
}

int32_t RF_fill_delay_slot(uint32_t branch_code, PseudoCode* start)
{
    PseudoCode* branch = start ? start->Next : nullptr;
    for (PseudoCode* p = start; p; p = RF_prev_code(p)) {
        if (p->Code == PS_DELETED)
            continue;
        if (p->Code == PS_PSEUDO_OP) {
            /* a label whose block the control flow merged into the block
             * before it is entered only from there: the return label of a
             * function without an early return, the label after an if
             * whose other arm jumps elsewhere.  It stays until the
             * unreferenced labels go at the end, but is no join. */
            if (p->PsKind == PS_LABEL && (p->Args[4] & PSLABEL_MERGED) && !(p->Args[4] & 0x400))
                continue;
            switch (p->PsKind) {
            case PS_PROC: case PS_LABEL: case PS_LITDATA: case PS_START_OF_PARA: case PS_END_OF_PARA:
            case PS_BEGIN_NO_OPT: case PS_END_NO_OPT: case PS_ALT_ENTRY:
                return 0;
            default: continue;
            }
        }
        const int32_t entry = RF_find_code_entry(p->Code);
        if (entry < 0)
            Broken(__LINE__, "対応する疑似コードが存在しない");
        const int32_t cls = RF_CodeAttrTable[entry].cls;
        if (RF_slot_barrier(p, cls, branch_code) || (p->GenFlags2 & 0x20) || EndsSearch(p->Code) ||
            (p->RefineFlags[3] & RFF_IN_SLOT))
            return 0;
        RF_insn_masks(p, p->Code, &c_reads, 0);
        RF_insn_masks(p, p->Code, &c_writes, 1);
        if (ReadsPc(p))
            c_reads.high |= H_PC;
        if (p->GenFlags2 & GENFLAG2_MEM_ACCESS) {
            c_reads.high |= H_MEM;
            c_writes.high |= H_MEM;
        }
        bool eligible = !RF_is_32bit_class(cls);
        if ((branch_code == KXJUMPT || branch_code == KXJUMPF) && IsCompare(p->Code))
            eligible = false;
        if (branch_code == KXRTS && (p->Code == KXADD || p->Code == KXADDI) && p->Reg1 == PSR_R15 &&
            (c_reads.high & H_MEM) && !(c_writes.high & H_MEM))
            eligible = false;
        if (eligible && p->Code != KXPREF && RF_no_conflict()) {
            p->RefineFlags[3] |= RFF_IN_SLOT;
            for (PseudoCode* b = branch; b; b = b->Next)
                if (RF_is_insn(b) && RF_has_delay_slot(b->Code)) {
                    b->RefineFlags[3] |= RFF_SLOT_FILLED;
                    b->Args[7] = reinterpret_cast<uintptr_t>(p);
                    break;
                }
            return 1;
        }
        Add(&b_reads, c_reads);
        Add(&b_writes, c_writes);
    }
    return 0;
}

int32_t RF_no_conflict(void)
{
    return !Meets(c_writes, b_reads) && !Meets(c_reads, b_writes) && !Meets(c_writes, b_writes) ? 1 : 0;
}

void RF_delay_slot_select(void)
{
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        if (!RF_is_insn(p))
            continue;
        if (RF_find_code_entry(p->Code) < 0)
            Broken(__LINE__, "対応する疑似コードが存在しない");
        if (p->Code > 2000)
            Broken(__LINE__, "不正な疑似コード");
        if (!RF_has_delay_slot(p->Code) || (p->RefineFlags[3] & RFF_SLOT_FILLED))
            continue;
        b_reads = b_writes = c_reads = c_writes = RfMask{0, 0};
        const bool register_call = (p->Code == KXJUMPSR || p->Code == KXJMPTIL) && p->Reg2 != PS_NO_REG;
        RF_insn_masks(p, p->Code, &b_reads, 0);
        RF_insn_masks(p, p->Code, &b_writes, 1);
        if ((p->Code == KXJUMPSR || p->Code == KXJMPTIL) && !register_call) {
            if (p->Reg3 == PS_NO_REG)
                b_writes.low |= kR3.low;
            if (KX_Option_Is_Pic())
                b_reads.high |= H_MEM;
        }
        PseudoCode* before = p->Prev;
        if (before)
            RF_fill_delay_slot(p->Code, before);
    }
}

void RF_delay_slot_move(void)
{
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        if (!RF_is_insn(p) || !RF_has_delay_slot(p->Code) || !(p->RefineFlags[3] & RFF_SLOT_FILLED))
            continue;
        auto* slot = reinterpret_cast<PseudoCode*>(p->Args[7]);
        if (slot)
            RF_move_record_after(slot, p);
        p->Args[7] = 0;
    }
}
