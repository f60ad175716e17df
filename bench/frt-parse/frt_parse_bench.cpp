// Benchmark: runs kxcfrt on a generated C89 source of N lines (100,000 by
// default: structs, typedefs, enums, functions with loops, switches and
// expressions) and the host's `gcc -fsyntax-only -std=c89` on the same
// file, each as a child process, and reports lines per second, peak memory
// (the child's maximum resident set) and the ratios.  Beside the elapsed
// time it gives the child's processor time (user and system), which a
// machine shared with other work disturbs less; each figure is the best of
// the repeats.  Run it pinned to one core (taskset -c N).
//   frt_parse_bench <path to kxcfrt> [lines] [repeats]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/frt-parse/child_run.h"
#include "frt/fe_cmn.h"


namespace {

std::string make_source(long lines) {
  std::string s = "typedef unsigned long size_t;\nenum state { IDLE, RUN = 4, STOP };\n";
  long n = 2, i = 0;
  while (n < lines) {
    size_t from = s.size();
    std::string k = std::to_string(i++);
    s += "struct rec" + k + " {\n  int key;\n  unsigned flags : 4;\n  struct rec" + k + " *next;\n  char name[16];\n};\n";
    s += "static int table" + k + "[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };\n";
    s += "int step" + k + "(struct rec" + k + " *r, int n)\n{\n  int i, sum = 0;\n";
    s += "  for (i = 0; i < n && r != 0; i++, r = r->next) {\n";
    // A unit holds at most 2048 switch statements: two functions in three
    // choose with an if chain instead, and all of them once the unit has
    // 2000 switches.
    if (i % 3 == 1 && i / 3 < 2000) {
      s += "    switch (r->key & 3) {\n    case 0: sum += table" + k + "[i & 7] * 2; break;\n";
      s += "    case RUN: sum -= (int)sizeof(struct rec" + k + "); break;\n    default: sum ^= r->flags << 1;\n    }\n";
    } else {
      s += "    if ((r->key & 3) == 0)\n      sum += table" + k + "[i & 7] * 2;\n";
      s += "    else if ((r->key & 3) == RUN)\n      sum -= (int)sizeof(struct rec" + k + ");\n    else\n      sum ^= r->flags << 1;\n";
    }
    s += "    if (sum > 1000 || (sum < -1000 && n > 2))\n      sum = sum / 2 + (r->name[0] == 'a' ? 1 : 0);\n  }\n";
    s += "  return sum;\n}\n\n";
    for (size_t j = from; j < s.size(); ++j) n += s[j] == '\n';
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: frt_parse_bench <kxcfrt> [lines] [repeats]\n");
    return 2;
  }
  std::string kxcfrt = argv[1];
  long lines = argc > 2 ? atol(argv[2]) : 100000;
  int reps = argc > 3 ? atoi(argv[3]) : 3;
  std::string dir = "/tmp/frt_parse_bench_" + std::to_string((long)getpid());
  mkdir(dir.c_str(), 0700);
  std::string tmp = dir + "/tmp";
  mkdir(tmp.c_str(), 0700);
  setenv("KXC_TMP", tmp.c_str(), 1);
  std::string src = make_source(lines);
  std::string path = dir + "/bench.c";
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) return 1;
  fwrite(src.data(), 1, src.size(), fp);
  fclose(fp);
  long nlines = 0;
  for (char c : src) nlines += c == '\n';

  FeCominf c;
  std::string stem = dir + "/bench";
  c.filename = path;
  c.message_file_name = stem + ".msg";
  c.il_file_name_frt = stem + ".ila";
  c.symbol_file_name = stem + ".sym";
  c.switch_file_name = stem + ".swi";
  c.initial_file_name = stem + ".int";
  c.unit_file_name = stem + ".cif";
  c.blk_file_name = stem + ".blk";
  c.optimize = 1;
  std::string cmn = stem + ".cmn";
  // kxcfrt writes the record back; each run starts from a fresh copy.
  if (!fe_cominf_write_record(c, cmn.c_str())) return 1;

  Run k;
  for (int i = 0; i < reps; ++i) {
    fe_cominf_write_record(c, cmn.c_str());
    keep_best(k, run({kxcfrt, cmn}), i == 0);
  }
  Run g = best_of({"gcc", "-fsyntax-only", "-std=c89", path}, reps);
  printf("source: %ld lines, %.2f MB\n", nlines, (double)src.size() / (1 << 20));
  // A run that failed measured something else than the compilation: it
  // gives no figure, and no ratio is made from it.
  bool k_ok = kxcfrt_compiled(k), g_ok = g.status == 0;
  print_run("kxcfrt:", k, k_ok, nlines);
  print_run("gcc -fsyntax-only:", g, g_ok, nlines);
  if (k_ok && g_ok && k.seconds > 0 && k.cpu > 0 && g.maxrss_kb > 0)
    printf("ratio kxcfrt/gcc:     speed %.2f  cpu speed %.2f  memory %.2f\n", g.seconds / k.seconds, g.cpu / k.cpu,
           (double)k.maxrss_kb / (double)g.maxrss_kb);
  std::vector<std::string> rm = {"rm", "-rf", dir};
  run(rm);
  return k_ok && g_ok ? 0 : 1;
}
