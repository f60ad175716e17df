// Benchmark: what the array data-flow analysis (option execute of group
// aflow) costs the compile of a unit.  The generated unit has many
// functions, each a 3-deep nest over three arrays whose references the
// dependence analysis pairs (a recurrence along the inner index, a
// transposed read, an element read in every iteration).  kxc compiles it at
// -optimize=1 with the back end's options of the run (ORVEL_OPTS, the retry
// supervisor off) and once more with the analysis on; each figure is the
// best elapsed and processor time of the repeats and the highest peak of
// the resident set that the driver's wait reports.  Pass the bin folder of
// a complete build (kxc finds its phases there).
//   aflow_nest_bench <bin folder of kxc> [functions] [repeats]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/frt-parse/child_run.h"

namespace {

std::string unit(long functions)
{
    std::string s = "int a[16][16][16], b[16][16][16], c[16][16];\n";
    for (long f = 0; f < functions; ++f) {
        const std::string k = std::to_string(f % 7 + 1);
        s += "void nest" + std::to_string(f) + "(int n)\n{\n    int i, j, l;\n";
        s += "    for (i = 0; i < n; i++)\n        for (j = 1; j < n; j++)\n            for (l = 1; l < n; l++) {\n";
        s += "                a[i][j][l] = a[i][j][l - 1] + b[l][j][i] * " + k + ";\n";
        s += "                b[i][j][l] = a[i][j - 1][l] - c[i][" + k + "];\n";
        s += "                c[j][l] += b[i][j][l - 1];\n            }\n}\n";
    }
    return s;
}

void figures(const char* who, const Run& r)
{
    if (r.status == 0)
        std::printf("  %-12s %8.3f s  cpu %8.3f s  peak %8ld KB\n", who, r.seconds, r.cpu, r.maxrss_kb);
    else
        std::printf("  %-12s failed (exit %d)\n", who, r.status);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: aflow_nest_bench <bin folder of kxc> [functions] [repeats]\n");
        return 2;
    }
    const std::string bin = argv[1];
    const long functions = argc > 2 ? std::atol(argv[2]) : 400;
    const int reps = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string dir = "/tmp/aflow_nest_bench_" + std::to_string((long)getpid());
    mkdir(dir.c_str(), 0700);
    const std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("KXC_TMP", tmp.c_str(), 1);
    setenv("KXC_LIB", bin.c_str(), 1);
    const std::string path = dir + "/nests.c";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 1;
    const std::string source = unit(functions);
    std::fwrite(source.data(), 1, source.size(), fp);
    std::fclose(fp);
    const char* base = std::getenv("ORVEL_OPTS");
    const std::string options = std::string("-Pback,no_retry ") + (base ? base : "");
    std::printf("%ld functions of a 3-deep nest, best of %d\n", functions, reps);
    bool ok = true;
    for (int with = 0; with < 2; ++with) {
        setenv("ORVEL_OPTS", (options + (with ? " -Paflow,execute=TRUE" : "")).c_str(), 1);
        const Run r = best_of({ bin + "/kxc", "-nologo", "-cpu=kxb", "-optimize=1", "-objectfile=" + dir + "/nests.obj", path },
                              reps);
        figures(with ? "aflow on" : "aflow off", r);
        ok = ok && r.status == 0;
    }
    remove(path.c_str());
    remove((dir + "/nests.obj").c_str());
    rmdir(tmp.c_str());
    rmdir(dir.c_str());
    return ok ? 0 : 1;
}
