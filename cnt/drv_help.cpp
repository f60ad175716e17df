// The driver's help text: the command syntax and one entry per option of the
// option table, capital letters marking the shortest accepted abbreviation.
// The entries are data; drv_printhelp lays them out (syntax in column 5,
// description in column 39) and writes the whole text in one call.
#include <cstdio>
#include <string>

#include "cnt/drv.h"

namespace {

struct HelpEntry {
  const char *syntax;
  const char *desc[2];     // one or two description lines
  const char *extra[2];    // literal lines that follow (sub-options)
};

const HelpEntry kHelp[] = {
    {"-OPtimize={0|1|Debug_only}", {"Selects optimization level"}, {}},
    {"-SHow=<sub-option> [,[...]]", {"Specifies list contents"},
     {"       <sub-option>:==[NO]SOurce|[NO]Object|[NO]STatistics|[NO]Include|",
      "                      [NO]Expansion|Width=<width>|Length=<length>|Tab=[8|4]"}},
    {"-Listfile[=<list-file-name>]", {"Outputs list file"}, {}},
    {"-OBjectfile=<object-file-name>", {"Specifies object file name"}, {}},
    {"-Code={Machinecode|Asmcode}", {"Specifies object type"}, {}},
    {"-DEBug|NODEBug", {"Outputs debugging information"}, {}},
    {"-DEFine=<sub-option> [,[...]]", {"Defines macro names", "<sub-option>:==<name>[=<value>]"}, {}},
    {"-Include=<include-path> [,[...]]", {"Specifies include file path"}, {}},
    {"-Pic=[0|1]", {"Generates position independent code"}, {}},
    {"-STring={Const|Data}", {"Selects section of string literals"}, {}},
    {"-COMment={Nest|NONest}", {"Permits nested comments"}, {}},
    {"-SPeed|NOSPeed|SIze", {"Optimizes for speed or size"}, {}},
    {"-Help", {"Outputs help information"}, {}},
    {"-Euc|SJis|LATin1", {"Specifies character code", "(EUC|Shift-JIS|LATIN1)"}, {}},
    {"-SUbcommand=<sub-file-name>", {"Specifies subcommand file"}, {}},
    {"-ENdian={Big|Little}", {"Selects byte order"}, {}},
    {"-PREInclude=<preinclude-file-name> [,[...]]", {"Includes files before the source"}, {}},
    {"-INLine[=<percentage of increase>]", {"Executes automatic inline expansion"}, {}},
    {"-NOINLine", {"Suppresses automatic inline"}, {"                                                                      expansion"}},
    {"-MEssage|NOMEssage[=<n>[-<m>],[...]]", {"Outputs information message"}, {}},
    {"-OUtcode={EUc|SJis}", {"Selects character code of output"}, {}},
    {"-ABs16={Program|Const|Data|Bss|Run|All}[,[...]]", {"Uses 16-bit absolute addresses"}, {}},
    {"-ABS20={Program|Const|Data|Bss|Run|All}[,[...]]", {"Uses 20-bit absolute addresses"}, {}},
    {"-ABS28={Program|Const|Data|Bss|Run|All}[,[...]]", {"Uses 28-bit absolute addresses"}, {}},
    {"-ABS32={Program|Const|Data|Bss|Run|All}[,[...]]", {"Uses 32-bit absolute addresses"}, {}},
    {"-LOop|NOLOop", {"Optimizes loops"}, {}},
    {"-PREProcessor[=<expanded-file-name>]", {"Outputs preprocessed source file"}, {}},
    {"-FPu={Single|Double}", {"Selects precision of floating point", "operations"}, {}},
    {"-DENormalize={ON|OFF}", {"Keeps denormalized numbers"}, {}},
    {"-Round={Nearest|Zero}", {"Selects rounding mode"}, {}},
    {"-LAng={C|CPp}", {"Selects compiler C/C++ (only kxc)"}, {}},
    {"-CAse={Ifthen|Table}", {"Selects code of switch statements"}, {}},
    {"-BLOckcopy={Inline|Runtime}", {"Selects code of block copies"}, {}},
    {"-APproxdiv", {"Uses approximate floating point", "division"}, {}},
    {"-Goptimize", {"Outputs information for inter-module", "optimization"}, {}},
    {"-Template={None|Static|Used|ALl|AUto}", {"Selects template instantiation"}, {}},
    {"-EXception|NOEXception", {"Enables exception handling"}, {}},
    {"-LOGO|NOLOGO", {"Outputs copyright message"}, {}},
    {"-RTTI={ON|OFF}", {"Enables run-time type information"}, {}},
    {"-ECpp", {"Checks Embedded C++ language"}, {}},
    {"-CPu={kxa|kxdsp|kxb|kxm|kxmfpu|kxbf|kxbdsp|kxd|kxddsp|kxe|kxg|kxgldsp}", {"Specifies target CPU"}, {}},
    {"-Macsave={0|1}", {"Saves and restores MACH and MACL", "registers"}, {}},
    {"-SEction=<sub-option> [,[...]]", {"Specifies section names",
                                        "<sub-option>:=={Program|Const|Data|Bss}=<name>"}, {}},
    {"-NOALign|ALIGN16|ALIGN32", {"Aligns program sections"}, {}},
    {"-RTnext|NORTnext", {"Extends return values"}, {}},
    {"-FPScr={Aggressive|Safe}", {"Selects FPSCR switching"}, {}},
    {"-DIvision={Cpu={Inline|Runtime}|Peripheral|Nomask}", {"Selects code of integer division"}, {}},
    {"-DOuble=Float", {"Treats double as float"}, {}},
    {"-MAP=<map-file-name>", {"Optimizes with external symbol", "allocation information"}, {}},
    {"-GBr={Auto|User}", {"Selects use of GBR register"}, {}},
    {"-SHIft={Inline|Runtime}", {"Selects code of shift operations"}, {}},
    {"-PAtch={K155}", {"Avoids a device defect"}, {}},
    {"-Volatile_loop", {"Optimizes loops with volatile", "conditions"}, {}},
    {"-GLOBAL_Volatile={0|1}", {"Treats global variables as volatile"}, {}},
    {"-OPT_Range={All|NOLoop|NOBlock}", {"Selects range of optimization"}, {}},
    {"-DEL_vacant_loop={0|1}", {"Deletes vacant loops"}, {}},
    {"-MAX_unroll=<n>", {"Specifies maximum unrolling count"}, {}},
    {"-INFinite_loop={0|1}", {"Optimizes infinite loops"}, {}},
    {"-GLOBAL_Alloc={0|1}", {"Allocates global variables to", "registers"}, {}},
    {"-STRUCT_Alloc={0|1}", {"Allocates structure members to", "registers"}, {}},
    {"-CONST_Var_propagate={0|1}", {"Propagates constant variables"}, {}},
    {"-CONST_Load={Inline|Literal}", {"Selects loading of constants"}, {}},
    {"-SChedule={0|1}", {"Schedules instructions"}, {}},
    {"-IFUnc", {"Uses function for floating point", "comparison"}, {}},
    {"-SAve_cont_reg={1|0}", {"Saves and restores control registers"}, {}},
    {"-AUto_enum", {"Selects enumeration size", "automatically"}, {}},
    {"-BIt_order={Left|Right}", {"Selects order of bit fields"}, {}},
    {"-PACK={4|1}", {"Specifies boundary alignment of", "structure members"}, {}},
    {"-CHAnge_message=<sub>,...", {"Changes message level (I <-> W -> E)"},
     {"       <sub>:   <level>[=<n>[-<m>],...]", "       <level>: Information | Warning | Error"}},
    {"-DSpc", {"Uses DSP-C language extensions"}, {}},
    {"-REPeat", {"Uses repeat instructions"}, {}},
    {"-FILE_INLINE_PATH", {"Specifies path of inline expansion", "files"},
     {"           =<inline-file-path>[,[...]]"}},
    {"-FILe_inline =", {"Expands functions of other files", "inline"}, {"            <inline-file-name>[,[...]]"}},
    {"-FIXED_Const", {"Treats fixed-point constants as fixed", "type"}, {}},
    {"-FIXED_Max", {"Uses maximum fixed-point value"}, {}},
    {"-FIXED_Noround", {"Suppresses rounding of fixed-point", "results"}, {}},
    {"-NOLINe", {"Suppresses #line in preprocessor", "output"}, {}},
    {"-Unaligned={Inline|Runtime}", {"Selects code of unaligned accesses"}, {}},
    {"-SOftpipe", {"Uses software pipelining"}, {}},
    {"-SCOpe", {"Divides optimizing ranges"}, {}},
    {"-NOSCope", {"Does not divide optimizing ranges"}, {}},
    {"-SMap", {"Optimizes accesses to external", "variables defined in this file"}, {}},
    {"-STRIct_ansi", {"Follows the ANSI standard strictly"}, {}},
    {"-TBR[=<section name>]", {"Uses TBR-relative function calls"}, {}},
    {"-ENAble_register", {"Allocates register storage class", "variables to registers"}, {}},
    {"-LOGIc_gbr", {"Uses GBR-relative logic operations"}, {}},
    {"-FDIv", {"Uses floating point division", "instructions"}, {}},
    {"-STUff[={Bss|Const|Data}[,[...]]]", {"Allocates variables by alignment"}, {}},
    {"-NOSTuff", {"Does not allocate variables by", "alignment"}, {}},
    {"-STUFF_GBR", {"Allocates GBR-relative variables by", "alignment"}, {}},
    {"-BSs_order={DEClaration|DEFinition}", {"Selects order of uninitialized", "variables"}, {}},
    {"-SIMple_float_conv", {"Simplifies floating point conversions"}, {}},
    {"-ALIGN4={ALL|LOOP|INMOSTLOOP}", {"Aligns branch targets to 4 bytes"}, {}},
    {"-CPP_NOINLINE", {"Suppresses inline expansion of C++", "functions"}, {}},
    {"-CONST_VOLATILE={CONST|DATA}", {"Selects section of const volatile", "variables"}, {}},
    {"-NOUSE_DIV_INST", {"Does not use division instructions"}, {}},
    {"-ALIAS={ANSI|NOANSI}", {"Selects alias analysis"}, {}},
    {"-FLOAT_ORDER", {"Changes order of floating point operations"}, {}},
};

}  // namespace

std::string drv_helptext() {
  const std::string dashes = std::string(12, ' ') + std::string(55, '-') + "\n";
  const std::string column(38, ' ');
  std::string t = dashes + "                      HELP INFORMATION  of KX C/C++ Compiler\n" + dashes;
  t += "  1. Compiler specification:\n";
  t += "     kxc|kxcpp [-option [...]]  operand [,[...]] \n";
  t += "     operand:==filename [-option [...]]\n";
  t += "  2. Compiler options:\n";
  for (const HelpEntry &e : kHelp) {
    std::string syntax = std::string("    ") + e.syntax;
    if (syntax.size() > column.size()) t += syntax + "\n" + column + e.desc[0] + "\n";
    else t += syntax + std::string(column.size() - syntax.size(), ' ') + e.desc[0] + "\n";
    if (e.desc[1]) t += column + e.desc[1] + "\n";
    for (const char *x : e.extra)
      if (x) t += std::string(x) + "\n";
  }
  return t;
}

void drv_printhelp() {
  std::string t = drv_helptext();
  std::fwrite(t.data(), 1, t.size(), stdout);
  std::fflush(stdout);
}
