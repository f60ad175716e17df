// asmkx: processor kinds and the option record of the command line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace asmkx {

// Each kind becomes one mask bit in cpuBit, so a new kind must stay below 30 to keep clear of
// CPUBIT_EMULATION (bit 29) and CPUBIT_PRIVATE (bit 30).
enum CpuKind : int {
  CPU_NONE = 0, KXA = 1, KXB = 2, KXD = 3, KXDSP = 4, KXE = 6, KXBF = 7, KXDDSP = 8,
  KXMFPU = 10, KXGLDSP = 11, KXG = 12, KXGL = 13, KXM = 14
};
// The kind must be 1 or above: CPU_NONE would shift by -1, which is undefined. KXD = 3 gives 1 <<
// 2 = 4.
inline uint32_t cpuBit(int kind) { return 1u << (kind - 1); }
constexpr uint32_t CPUBIT_PRIVATE = 0x40000000u;
constexpr uint32_t CPUBIT_EMULATION = 0x20000000u;


// A member's initial value holds until something sets it. The order of `includeDirs` matters: the
// preprocessor tries the directories from the front and takes the first one that has the file.
struct Options {
  uint8_t object = 0, list = 0, debug = 0, source = 0, xref = 0, section = 0;
  uint8_t show[7] = {0};
  uint16_t lines = 60, columns = 132;
  bool linesGiven = false, columnsGiven = false;
  int cpu = 0;
  uint8_t inputCode = 1, outputCode = 0, codeMode = 1;
  uint8_t expand = 0, endian = 0, abortLevel = 0, autoLiteral = 0;
  uint8_t round = 0, denormalize = 0;
  bool privateOpt = false, emulation = false, errorpath = false, chgincpath = false;
  uint32_t literalPoints = 0xF;
  bool literalGiven = false;
  bool chktlb = false, chkcache = false, chkmd = false, chkfpu = false, chkdsp = false, chkalign8 = false;
  uint8_t exclude = 1;
  uint8_t showTab = 0, dispsize = 0;
  bool keepObject = false;
  bool logo = true;
  std::vector<std::string> inputs;
  std::string baseName;
  std::string objectName, listName, expandName, logName, dependencyName;
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines, assignA, assignC;
  std::string dateTime;
};


// cmdline.cpp
int As_cmdline(int argc, char** argv);  // 0 ok, else exit status

}  // namespace asmkx
