// Reserved words of the assembly language: the registers of every KX model
// and the words of the expression language.  A reserved word of the selected
// processor can never be a symbol; a register of another model is an ordinary
// name.  The table is sorted by name and found through a hash index.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "registers.h"
#include "run.h"

namespace asmkx {

namespace {

struct RegisterEntry {
  const char* name;
  RegClass cls;
  uint8_t number;
  uint32_t cpuMask;
};

constexpr uint32_t ALL = 0x3EFF;
constexpr uint32_t DSPM = 0x488;
constexpr uint32_t BANKM = 0x1CA4;
constexpr uint32_t TBRM = 0x2200;
constexpr uint32_t FPUM = 0xA60;
constexpr uint32_t DRM = 0xA20;
constexpr uint32_t XDM = 0x820;
constexpr uint32_t DBGM = 0x1CA0;
constexpr uint32_t EMUM = CPUBIT_EMULATION;

// Function codes of the expression words (RC_WORD).
// 1 $, 2 STARTOF, 3 SIZEOF, 4 HIGH, 5 LOW, 6 HWORD, 7 LWORD, 8 $EVEN, 9 $ODD, 10 $EVEN2, 11 $ODD2
const RegisterEntry kRegisters[] = {
    {"$", RC_WORD, 1, ALL},       {"$EVEN", RC_WORD, 8, ALL},   {"$EVEN2", RC_WORD, 10, ALL},
    {"$ODD", RC_WORD, 9, ALL},    {"$ODD2", RC_WORD, 11, ALL},  {"A0", RC_SYS, 7, DSPM},
    {"A0G", RC_DSP, 0, DSPM},     {"A1", RC_DSP, 1, DSPM},      {"A1G", RC_DSP, 2, DSPM},
    {"DBR", RC_DEBUG, 15, DBGM},  {"DR0", RC_DR, 0, DRM},       {"DR10", RC_DR, 5, DRM},
    {"DR12", RC_DR, 6, DRM},      {"DR14", RC_DR, 7, DRM},      {"DR2", RC_DR, 1, DRM},
    {"DR4", RC_DR, 2, DRM},       {"DR6", RC_DR, 3, DRM},       {"DR8", RC_DR, 4, DRM},
    {"DSR", RC_SYS, 6, DSPM},     {"EBR", RC_DEBUG, 14, EMUM},  {"EPC", RC_DEBUG, 13, EMUM},
    {"ESR", RC_DEBUG, 12, EMUM},  {"FPSCR", RC_SYS, 6, FPUM},   {"FPUL", RC_SYS, 5, FPUM},
    {"FR0", RC_FR, 0, FPUM},      {"FR1", RC_FR, 1, FPUM},      {"FR10", RC_FR, 10, FPUM},
    {"FR11", RC_FR, 11, FPUM},    {"FR12", RC_FR, 12, FPUM},    {"FR13", RC_FR, 13, FPUM},
    {"FR14", RC_FR, 14, FPUM},    {"FR15", RC_FR, 15, FPUM},    {"FR2", RC_FR, 2, FPUM},
    {"FR3", RC_FR, 3, FPUM},      {"FR4", RC_FR, 4, FPUM},      {"FR5", RC_FR, 5, FPUM},
    {"FR6", RC_FR, 6, FPUM},      {"FR7", RC_FR, 7, FPUM},      {"FR8", RC_FR, 8, FPUM},
    {"FR9", RC_FR, 9, FPUM},      {"FV0", RC_FV, 0, XDM},       {"FV12", RC_FV, 3, XDM},
    {"FV4", RC_FV, 1, XDM},       {"FV8", RC_FV, 2, XDM},       {"GBR", RC_CTRL, 1, ALL},
    {"HIGH", RC_WORD, 4, ALL},    {"HWORD", RC_WORD, 6, ALL},   {"LOW", RC_WORD, 5, ALL},
    {"LWORD", RC_WORD, 7, ALL},   {"M0", RC_DSP, 3, DSPM},      {"M1", RC_DSP, 4, DSPM},
    {"MACH", RC_SYS, 0, ALL},     {"MACL", RC_SYS, 1, ALL},     {"MOD", RC_CTRL, 5, DSPM},
    {"PC", RC_PC, 0, ALL},        {"PR", RC_SYS, 2, ALL},       {"R0", RC_GEN, 0, ALL},
    {"R0_BANK", RC_CTRL, 8, BANKM}, {"R1", RC_GEN, 1, ALL},     {"R10", RC_GEN, 10, ALL},
    {"R11", RC_GEN, 11, ALL},     {"R12", RC_GEN, 12, ALL},     {"R13", RC_GEN, 13, ALL},
    {"R14", RC_GEN, 14, ALL},     {"R15", RC_GEN, 15, ALL},     {"R1_BANK", RC_CTRL, 9, BANKM},
    {"R2", RC_GEN, 2, ALL},       {"R2_BANK", RC_CTRL, 10, BANKM}, {"R3", RC_GEN, 3, ALL},
    {"R3_BANK", RC_CTRL, 11, BANKM}, {"R4", RC_GEN, 4, ALL},    {"R4_BANK", RC_CTRL, 12, BANKM},
    {"R5", RC_GEN, 5, ALL},       {"R5_BANK", RC_CTRL, 13, BANKM}, {"R6", RC_GEN, 6, ALL},
    {"R6_BANK", RC_CTRL, 14, BANKM}, {"R7", RC_GEN, 7, ALL},    {"R7_BANK", RC_CTRL, 15, BANKM},
    {"R8", RC_GEN, 8, ALL},       {"R9", RC_GEN, 9, ALL},       {"RE", RC_CTRL, 7, DSPM},
    {"RS", RC_CTRL, 6, DSPM},     {"SGR", RC_DEBUG, 3, DBGM},   {"SIZEOF", RC_WORD, 3, ALL},
    {"SP", RC_GEN, 15, ALL},      {"SPC", RC_CTRL, 4, BANKM},   {"SR", RC_CTRL, 0, ALL},
    {"SSR", RC_CTRL, 3, BANKM},   {"STARTOF", RC_WORD, 2, ALL}, {"TBR", RC_CTRL, 16, TBRM},
    {"VBR", RC_CTRL, 2, ALL},     {"X0", RC_SYS, 8, DSPM},      {"X1", RC_SYS, 9, DSPM},
    {"XD0", RC_XD, 0, XDM},       {"XD10", RC_XD, 5, XDM},      {"XD12", RC_XD, 6, XDM},
    {"XD14", RC_XD, 7, XDM},      {"XD2", RC_XD, 1, XDM},       {"XD4", RC_XD, 2, XDM},
    {"XD6", RC_XD, 3, XDM},       {"XD8", RC_XD, 4, XDM},       {"XMTRX", RC_XMTRX, 1, XDM},
    {"Y0", RC_SYS, 10, DSPM},     {"Y1", RC_SYS, 11, DSPM},
};

// The table by name: most words looked up are symbols, not registers, so
// the look-up is a hash probe rather than a search.  Open addressing over
// 512 slots (a fifth in use); 0 empty, else the entry's index plus one.
constexpr size_t kSlots = 512;
uint32_t slotHash(std::string_view n) {
  uint32_t h = 2166136261u;
  for (char c : n) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}
struct NameIndex {
  uint16_t slot[kSlots] = {};
  NameIndex() {
    for (size_t k = 0; k < std::size(kRegisters); k++) {
      size_t i = slotHash(kRegisters[k].name) & (kSlots - 1);
      while (slot[i]) i = (i + 1) & (kSlots - 1);
      slot[i] = uint16_t(k + 1);
    }
  }
};
const RegisterEntry* byName(std::string_view up) {
  static const NameIndex index;
  for (size_t i = slotHash(up) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    uint16_t v = index.slot[i];
    if (!v) return nullptr;
    if (kRegisters[v - 1].name == up) return &kRegisters[v - 1];
  }
}

}  // namespace

uint32_t Tb_cpuBits();

bool Rg_lookup(std::string_view name, RegInfo* out) {
  if (name.empty() || name.size() > 9) return false;
  // R0 to R15, the most frequent words of a source, without the search
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'R' || name[0] == 'r') && name[1] >= '0' &&
      name[1] <= '9') {
    int n = name[1] - '0';
    bool general = name.size() == 2 || (n == 1 && name[2] >= '0' && name[2] <= '5');
    if (general) {
      if (name.size() == 3) n = 10 + (name[2] - '0');
      if ((ALL & Tb_cpuBits()) == 0) return false;
      out->cls = RC_GEN;
      out->number = uint8_t(n);
      return true;
    }
  }
  char up[10];
  for (size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    up[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  }
  up[name.size()] = 0;
  const RegisterEntry* p = byName(std::string_view(up, name.size()));
  if (!p) return false;
  if ((p->cpuMask & Tb_cpuBits()) == 0) return false;
  out->cls = p->cls;
  out->number = p->number;
  return true;
}

}  // namespace asmkx
