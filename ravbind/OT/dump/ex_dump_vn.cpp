// The text of one decoded VN-family instruction, as the code-change and
// codec-check dumps print it: the VN mnemonic and size letter and its
// operands, a relocated value as the entries of its relocation.
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

namespace {

const char* const kMnemonics[] = {
    "ADD",   "ADDS",  "ADDX",  "AND",   "ANDC",   "BAND",   "BRA",   "BRN",   "BHI",   "BLS",   "BCC",
    "BCS",   "BNE",   "BEQ",   "BVC",   "BVS",    "BPL",    "BMI",   "BGE",   "BLT",   "BGT",   "BLE",
    "BCLR",  "BIAND", "BILD",  "BIOR",  "BIST",   "BIXOR",  "BLD",   "BNOT",  "BOR",   "BSET",  "BSR",
    "BST",   "BTST",  "BXOR",  "CLRMAC", "CMP",   "DAA",    "DAS",   "DEC",   "DIVXS", "DIVXU", "EEPMOV",
    "EXTS",  "EXTU",  "INC",   "JMP",   "JSR",    "LDC",    "LDM",   "LDMAC", "MAC",   "MOV",   "MOVFPE",
    "MOVTPE", "MULXS", "MULXU", "NEG",  "NOP",    "NOT",    "OR",    "ORC",   "POP",   "PUSH",  "ROTL",
    "ROTR",  "ROTXL", "ROTXR", "RTE",   "RTS",    "SHAL",   "SHAR",  "SHLL",  "SHLR",  "SLEEP", "STC",
    "STM",   "STMAC", "SUB",   "SUBS",  "SUBX",   "TAS",    "TRAPA", "XOR",   "XORC"};
static_assert(sizeof kMnemonics / sizeof kMnemonics[0] == VNOP_LAST + 1, "one mnemonic per operation code");

const char* sizeLetter(int8_t size) {
    switch (size) {
    case 0: return "-";
    case 1: return "B";
    case 2: return "W";
    case 4: return "L";
    default: return "???";
    }
}

void printRegister(uint8_t reg) {
    const int n = reg & 7;
    switch (reg & 0xF8) {
    case 0x08: printf("R%dL", n); break;
    case 0x10: printf("R%dH", n); break;
    case 0x20: printf("R%d", n); break;
    case 0x40: printf("E%d", n); break;
    case 0x80: printf("ER%d", n); break;
    default: printf("???%d", n); break;
    }
}

void printControlRegister(uint8_t reg) {
    static const char* const kNames[] = {"CCR", "EXR", "MACH", "MACL"};
    printf("%s", reg < 4 ? kNames[reg] : "CNT????");
}

void printRegisterList(uint8_t mask) {
    int low = -1, high = -1;
    for (int i = 0; i < 8; ++i)
        if (mask & (1u << i)) {
            if (low < 0) low = i;
            high = i;
        }
    if (low < 0) printf("(%s-%s)", "ER???", "ER???");
    else printf("(ER%d-ER%d)", low, high);
}

void printValue(const OBRelocationList* relocations, const EA_TBL_VN& e, const PSDTBL* t) {
    if (t->psd_rel_posp && relocations) {
        uint32_t index = oc_relIndex(relocations, t->psd_rel_posp);
        if (index < relocations->getCount()) {
            OBRelocation r = relocations->get(index);
            for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
                OBRelocationTerm term = r.term(k);
                printf("\t(No.%lu) rel_type[0x%02x]...", static_cast<unsigned long>(k),
                       static_cast<unsigned>(term.m_type));
                printf("rel_symbol=");
                const char* name = term.m_symbol ? OBSymbolList::nameOf(term.m_symbol) : nullptr;
                if (name) printf("'%s'...", name);
                else printf("'NULL'...");
                printf("re_addend=[0x%08lx]\n", static_cast<unsigned long>(static_cast<uint32_t>(term.m_addend)));
                if (!term.m_more) break;
            }
            return;
        }
    }
    long value = e.ea_value;
    if (e.ea_type == VNEA_DISP && e.ea_width == VNW_8) value = static_cast<int8_t>(e.ea_value);
    else if (e.ea_type == VNEA_DISP && e.ea_width == VNW_16) value = static_cast<int16_t>(e.ea_value);
    const char* suffix = "";
    switch (e.ea_width) {
    case VNW_BIT: suffix = ":3"; break;
    case VNW_8: suffix = ":8"; break;
    case VNW_16: suffix = ":16"; break;
    case VNW_24: suffix = ":24"; break;
    case VNW_32: suffix = ":32"; break;
    case VNW_VECTOR: suffix = ":2"; break;
    default: break;
    }
    printf("%ld%s", value, suffix);
}

void printOperand(const OBRelocationList* relocations, const EA_TBL_VN& e, const PSDTBL* t) {
    switch (e.ea_type) {
    case VNEA_REG: printRegister(e.ea_reg); break;
    case VNEA_IND: printf("@"); printRegister(e.ea_reg); break;
    case VNEA_PREDEC: printf("@-"); printRegister(e.ea_reg); break;
    case VNEA_POSTINC: printf("@"); printRegister(e.ea_reg); printf("+"); break;
    case VNEA_IMM: printf("#"); printValue(relocations, e, t); break;
    case VNEA_ABS: printf("@"); printValue(relocations, e, t); break;
    case VNEA_MEMIND: printf("@@"); printValue(relocations, e, t); break;
    case VNEA_DISP:
        printf("@(");
        printValue(relocations, e, t);
        printf(",");
        printRegister(e.ea_reg);
        printf(")");
        break;
    case VNEA_CREG: printControlRegister(e.ea_creg); break;
    case VNEA_RLIST: printRegisterList(e.ea_reglist); break;
    case VNEA_PCREL: printValue(relocations, e, t); break;
    default: printf("EA PATTERN ??? (%02x)", static_cast<unsigned>(e.ea_type)); break;
    }
}

}  // namespace

void ex_VnPseudoInst_Print(const OTPassContext& cx, const PSDTBL* t) {
    if (!t) return;
    const char* format = cd_checkItem("OPT_COMMON", 256) ? "  %s.%s " : "\t%s.%s ";
    printf(format, t->psd_op <= VNOP_LAST ? kMnemonics[t->psd_op] : "???", sizeLetter(t->psd_size));
    const EA_TBL_VN none{};
    const auto* first = t->psd_eatbl[0] ? static_cast<const EA_TBL_VN*>(t->psd_eatbl[0]) : &none;
    const auto* second = t->psd_eatbl[1] ? static_cast<const EA_TBL_VN*>(t->psd_eatbl[1]) : &none;
    for (int i = 0; i < t->psd_eacnt; ++i) {
        if (i == 0) {
            printOperand(cx.tables.m_relocations, *first, t);
            continue;
        }
        if (i == 1) printf(",");
        else printf("\nEA Table Count ERROR!\n");
        printOperand(cx.tables.m_relocations, *second, t);
    }
}

void ex_Inst_Print(const OTPassContext& cx, const PSDTBL* table) {
    if (oc_cpumod(cx) & CPUMOD_KX)
        ex_KxInst_Print(cx, table);
    else if ((oc_cpumod(cx) & CPUMOD_VNQ) && cx.tables.m_nqCodec)
        cx.tables.m_nqCodec->printPsdtbl(table);
    else ex_VnPseudoInst_Print(cx, table);
}
