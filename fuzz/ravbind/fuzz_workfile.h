// What the linker's whole-run fuzz targets share: a private work folder made once,
// the current directory moved into it and standard output silenced, and a work file
// there that each iteration's input is written to; and the exit hook that turns a
// message which ends the run into the end of the iteration.
#ifndef KX_FUZZ_RAVBIND_WORKFILE_H
#define KX_FUZZ_RAVBIND_WORKFILE_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_ravbind {

struct RunEnded {};
inline void endRun(int) { throw RunEnded(); }

// Writes the input to <work folder>/<leaf> and gives its name, or "" when the
// file cannot be written.
inline std::string writeWorkFile(const char* leaf, const uint8_t* data, size_t size) {
    static std::string dir;
    if (dir.empty()) {
        char templ[] = "/tmp/rbfuzzXXXXXX";
        if (!mkdtemp(templ)) abort();
        if (chdir(templ) != 0) abort();
        dir = templ;
        if (!freopen("/dev/null", "w", stdout)) abort();
    }
    std::string name = dir + "/" + leaf;
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) return "";
    fwrite(data, 1, size, f);
    fclose(f);
    return name;
}

}  // namespace fuzz_ravbind

#endif
