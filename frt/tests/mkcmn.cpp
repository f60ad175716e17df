// Test helper: writes a .cmn file for one compilation.
//   frt_mkcmn <out.cmn> <source.c> [field=value ...]
// The intermediate files share the .cmn file's stem; fields given as
// name=value override the defaults (include_dir= and macro= append).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frt/fe_cmn.h"

// Builds one FeCominf record in memory and writes it out only after the whole command line has
// been read. Defaults are set first, then the arguments are applied from left to right, so a
// repeated scalar field keeps its last value. A usage error or an unknown field returns 2 before
// anything is written; a failed write returns 1.
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: frt_mkcmn <out.cmn> <source.c> [field=value ...]\n");
    return 2;
  }
  std::string cmn = argv[1];
  // The size must exceed 4, so a bare ".cmn" is kept whole. "out/t.cmn" gives "out/t" and then
  // "out/t.msg", while "t.rec" gives "t.rec.msg".
  std::string stem = cmn.size() > 4 && cmn.compare(cmn.size() - 4, 4, ".cmn") == 0 ? cmn.substr(0, cmn.size() - 4) : cmn;
  FeCominf c;
  c.filename = argv[2];
  c.message_file_name = stem + ".msg";
  c.il_file_name_frt = stem + ".ila";
  c.symbol_file_name = stem + ".sym";
  c.switch_file_name = stem + ".swi";
  c.initial_file_name = stem + ".int";
  c.debug_file_name_1 = stem + ".db1";
  c.asm_source_file = stem + ".asl";
  c.unit_file_name = stem + ".cif";
  c.blk_file_name = stem + ".blk";
  c.list_file_name = stem + ".lis";
  c.object_list_file = stem + ".obl";
  c.dwarf_info_file = stem + ".dwf";
  c.optimize = 1;
  // A constant instead of the clock keeps the record the same from run to run.
  c.compile_start_time = " 5-Jan-2026 12:34:56";
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (eq == std::string::npos) continue;
    // Splitting at the first '=' leaves later ones in the value: "macro=N=3" gives "macro" and
    // "N=3".
    std::string k = a.substr(0, eq), v = a.substr(eq + 1);
    // Base 0 accepts 0x10 as 16 and 010 as 8. Text values are converted too, but their branches
    // use v.
    long n = strtol(v.c_str(), nullptr, 0);
    if (k == "include_dir") c.include_dir.push_back(v);
    else if (k == "macro") c.macro.push_back(v);
    else if (k == "optimize") c.optimize = (int16_t)n;
    else if (k == "language") c.language = (int16_t)n;
    else if (k == "comment_nest") c.comment_nest = (int16_t)n;
    else if (k == "dsp_option") c.dsp_option = (uint8_t)n;
    else if (k == "cpu_type") c.cpu_type = (int16_t)n;
    else if (k == "pack") c.pack = (uint8_t)n;
    else if (k == "bit_order") c.bit_order = (uint8_t)n;
    else if (k == "endian") c.endian = (uint8_t)n;
    else if (k == "auto_enum") c.auto_enum = (uint8_t)n;
    else if (k == "information") c.information = (uint8_t)n;
    else if (k == "fpu") c.fpu = (int8_t)n;
    else if (k == "double_float") c.double_float = (uint8_t)n;
    else if (k == "extra_option_f") c.extra_option_f = (uint32_t)n;
    else if (k == "message_file_name") c.message_file_name = v;
    else if (k == "il_file_name_frt") c.il_file_name_frt = v;
    else if (k == "patch_pass") c.msgfile_write = (uint8_t)n;
    else if (k == "patch_pass_value") c.msgfile_read = (uint8_t)n;
    else if (k == "patchlist_file") c.patchlist_file = v;
    else if (k == "object_code") c.object_code = (int16_t)n;
    else if (k == "change") {
      FeChangeMsg m;
      unsigned lv = 0;
      // "change=1400:1600:2" gives level 2 to messages 1400 to 1600.
      sscanf(v.c_str(), "%d:%d:%u", &m.first, &m.last, &lv);
      m.level = (uint8_t)lv;
      c.change_message = 1;
      // Command-line order is kept because the later of two entries covering a number wins.
      c.change_message_list.push_back(m);
    } else {
      fprintf(stderr, "frt_mkcmn: unknown field %s\n", k.c_str());
      return 2;
    }
  }
  return fe_cominf_write_record(c, cmn.c_str()) ? 0 : 1;
}
