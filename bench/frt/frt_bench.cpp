// Benchmark: preprocesses and tokenizes a generated 1 MB C source (macros,
// function-like macro calls, conditionals, an included header, comments,
// string and numeric literals) and reports MB per second and peak memory.
//   frt_bench [megabytes] [repeats]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "frt/lexer.h"

namespace {
// Installed as the message hook in main, so messages sent through it cost no output during the
// timed passes.
void drop(const char*, int32_t, int, const char*) {}

// Appends whole functions until the text reaches the requested size, so the result overshoots it
// by less than one function; a size of 0 gives only the include and the macros.
std::string make_source(size_t bytes, const std::string& header) {
  std::string s = "#include \"" + header + "\"\n";
  s += "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n#define SQ(x) ((x) * (x))\n#define N 128\n";
  s += "#define STR(x) #x\n#define CAT(a, b) a ## b\n";
  unsigned i = 0;
  while (s.size() < bytes) {
    s += "/* function " + std::to_string(i) + ": computes a value */\n";
    // The paste makes each name unique: for i = 7, CAT(fn_, 7) becomes fn_7.
    s += "static int CAT(fn_, " + std::to_string(i) + ")(int a, int b) {\n";
    s += "  int t = MAX(a, b) + SQ(a - b) * N; // mix\n";
    // N is 128 and SQ is defined, so the first branch is kept and the #else line is skipped text.
    s += "#if N > 64 && defined(SQ)\n  t += 0x1F + 077 + 12345u + 'c' + 1.5e3 * 2.0f;\n#else\n  t -= 1;\n#endif\n";
    s += "  const char *msg = \"value of " + std::to_string(i) + "\" STR(t) \"\\n\";\n";
    s += "  return t + (int)sizeof(msg) + HDR_VALUE;\n}\n";
    ++i;
  }
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? (size_t)atol(argv[1]) : 1;
  int reps = argc > 2 ? atoi(argv[2]) : 5;
  std::string dir = "/tmp/frt_bench_" + std::to_string((long)getpid());
  std::string mk = "mkdir -p " + dir;
  if (system(mk.c_str()) != 0) return 1;
  std::string hdr = dir + "/bench.h";
  FILE* h = fopen(hdr.c_str(), "wb");
  fputs("#ifndef BENCH_H\n#define BENCH_H\n#define HDR_VALUE 42\ntypedef unsigned long size_t;\n#endif\n", h);
  fclose(h);
  std::string src = make_source(mb << 20, hdr);
  std::string path = dir + "/bench.c";
  FILE* fp = fopen(path.c_str(), "wb");
  fwrite(src.data(), 1, src.size(), fp);
  fclose(fp);
  double best = 1e30;
  long tokens = 0;
  for (int r = 0; r < reps; ++r) {
    // Each repeat gets a new record, made before the clock starts; the lexer set-up below is
    // inside the timed span.
    auto* c = new FeCominf();
    c->filename = path;
    fe_cominf = c;
    fe_msg_hook = drop;
    auto t0 = std::chrono::steady_clock::now();
    frt_lexer_setup();
    // Restarted each pass, so the count printed is that of one pass, not the sum.
    tokens = 0;
    for (;;) {
      get_tk();
      // Tested before counting, so the end of input is not a token.
      if (wd->wdeof) break;
      ++tokens;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  struct rusage ru;
  // The peak is of the whole process, including the source text still held in src.
  getrusage(RUSAGE_SELF, &ru);
  // Uses the real length of the generated text, without the header.
  double mbytes = (double)src.size() / (1 << 20);
  printf("source: %.2f MB, %ld tokens\n", mbytes, tokens);
  printf("best of %d: %.3f s, %.1f MB/s, %.2f Mtokens/s\n", reps, best, mbytes / best, tokens / best / 1e6);
  printf("peak memory (maxrss): %ld KB\n", ru.ru_maxrss);
  std::string rm = "rm -rf " + dir;
  if (system(rm.c_str()) != 0) return 1;
  return 0;
}
