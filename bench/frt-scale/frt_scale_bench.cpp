// Benchmark: the growth of kxcfrt's time and memory with the size of large
// legal C89 sources of one shape each, beside `gcc -fsyntax-only -std=c89`
// on the same files.  The shapes are the ones that once grew faster than
// their input: many file-scope declarations, one switch of many cases,
// structures nested in one another, a sum of many terms, and a macro argument
// nested in many invocations.  Each shape runs
// at a size and at twice that size; the growth column is the time at the
// double size over the time at the single one (2 for linear growth), the
// ratio column kxcfrt's time over gcc's.  A run that fails gives no figure.
// Run it pinned to one core (taskset -c N).
//   frt_scale_bench <path to kxcfrt> [scale percent] [repeats]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/frt-parse/child_run.h"
#include "frt/fe_cmn.h"

namespace {

std::string declarations(long n) {
  std::string s;
  for (long i = 0; i < n; ++i) s += "int v" + std::to_string(i) + ";\n";
  return s;
}

std::string switch_cases(long n) {
  std::string s = "int f(int x)\n{\n  switch (x) {\n";
  for (long i = 0; i < n; ++i) s += "  case " + std::to_string(i) + ": return " + std::to_string(i & 7) + ";\n";
  return s + "  }\n  return 0;\n}\n";
}

std::string nested_structures(long n) {
  std::string s;
  for (long i = 0; i < n; ++i) s += "struct s" + std::to_string(i) + " {\n";
  s += "  int m;\n";
  for (long i = n - 1; i > 0; --i) s += "} m" + std::to_string(i) + ";\n";
  return s + "} v;\n";
}

std::string sum(long n) {
  std::string s = "int a;\nint f(void)\n{\n  return 0";
  for (long i = 0; i < n; ++i) s += "\n    + a";
  return s + ";\n}\n";
}

// A macro argument nested n deep: F(F(...F(1)...)), each level's argument
// holding all the deeper ones.
std::string nested_arguments(long n) {
  std::string s = "#define F(a) a\nint x = ";
  for (long i = 0; i < n; ++i) s += "F(";
  s += "1";
  for (long i = 0; i < n; ++i) s += ")";
  return s + ";\n";
}

struct Shape {
  const char* name;
  std::string (*make)(long);
  long size;  // at scale 100
};

struct Measure {
  Run k, g;
  bool k_ok = false, g_ok = false;
};

Measure measure(const std::string& kxcfrt, const std::string& dir, std::string source, int reps) {
  std::string path = dir + "/scale.c";
  FILE* fp = fopen(path.c_str(), "wb");
  Measure m;
  if (!fp) return m;
  fwrite(source.data(), 1, source.size(), fp);
  fclose(fp);
  // A child's peak counts the pages it shares with this process until it
  // starts its program: the text is given back first.
  std::string().swap(source);
  FeCominf c;
  std::string stem = dir + "/scale";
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
  for (int i = 0; i < reps; ++i) {
    // kxcfrt writes the record back; each run starts from a fresh copy.
    if (!fe_cominf_write_record(c, cmn.c_str())) return m;
    keep_best(m.k, run({kxcfrt, cmn}), i == 0);
  }
  m.g = best_of({"gcc", "-fsyntax-only", "-std=c89", path}, reps);
  m.k_ok = kxcfrt_compiled(m.k);
  m.g_ok = m.g.status == 0;
  remove(path.c_str());
  return m;
}

void figures(const char* who, const Run& r, bool ok) {
  if (ok)
    printf("  %-7s %8.3f s  cpu %8.3f s  peak %8ld KB", who, r.seconds, r.cpu, r.maxrss_kb);
  else
    printf("  %-7s failed (exit %d)                        ", who, r.status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: frt_scale_bench <kxcfrt> [scale percent] [repeats]\n");
    return 2;
  }
  std::string kxcfrt = argv[1];
  long scale = argc > 2 ? atol(argv[2]) : 100;
  int reps = argc > 3 ? atoi(argv[3]) : 3;
  std::string dir = "/tmp/frt_scale_bench_" + std::to_string((long)getpid());
  mkdir(dir.c_str(), 0700);
  std::string tmp = dir + "/tmp";
  mkdir(tmp.c_str(), 0700);
  setenv("KXC_TMP", tmp.c_str(), 1);
  // The nesting stays within the 4096 levels a unit allows.
  const Shape shapes[] = {
      {"file-scope declarations", declarations, 500000},
      {"switch cases", switch_cases, 50000},
      {"nested structures", nested_structures, 2000},
      // gcc's own stack holds a sum of about 200,000 terms, not 500,000.
      {"sum terms", sum, 100000},
      {"nested macro arguments", nested_arguments, 5000},
  };
  bool all_ok = true;
  for (const Shape& s : shapes) {
    long n = s.size * scale / 100;
    if (n < 1) n = 1;
    if (s.make == nested_structures && 2 * n > 4096) n = 2048;
    Measure one = measure(kxcfrt, dir, s.make(n), reps);
    Measure two = measure(kxcfrt, dir, s.make(2 * n), reps);
    for (int i = 0; i < 2; ++i) {
      const Measure& m = i ? two : one;
      printf("%-24s %8ld", i ? "" : s.name, i ? 2 * n : n);
      figures("kxcfrt", m.k, m.k_ok);
      figures("gcc", m.g, m.g_ok);
      if (m.k_ok && m.g_ok && m.g.cpu > 0) printf("  ratio cpu %.2f", m.k.cpu / m.g.cpu);
      if (i && one.k_ok && two.k_ok && one.k.cpu > 0) printf("  growth %.2f", two.k.cpu / one.k.cpu);
      printf("\n");
      all_ok = all_ok && m.k_ok && m.g_ok;
    }
  }
  std::vector<std::string> rm = {"rm", "-rf", dir};
  run(rm);
  return all_ok ? 0 : 1;
}
