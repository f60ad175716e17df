// Fuzz target: the optimization-message file sort on arbitrary file contents,
// under switch settings taken from the first byte.
#include "BackMain/logical_message.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The process id keeps parallel fuzz processes from overwriting each other's file.
    static std::string path = "/tmp/fuzz_bef_" + std::to_string(getpid());
    opt_back_min_page_size = 8192;
    // Bits 0 to 5 drive one switch each, so 0x05 turns on opt_lopt_loop_diag and
    // opt_lopt_loop_diag_limit and clears the other four.
    uint8_t flags = data[0];
    opt_lopt_loop_diag = flags & 1;
    opt_lopt_pseudovec_diag = (flags >> 1) & 1;
    opt_lopt_loop_diag_limit = (flags >> 2) & 1;
    opt_lopt_pseudovec_is_performed = (flags >> 3) & 1;
    opt_par_message = (flags >> 4) & 1;
    opt_back_output_detail_parallel_diagnosis = (flags >> 5) & 1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    // Closing flushes the buffered bytes before the path is handed on; a one-byte input leaves an
    // empty file.
    std::fclose(f);
    SortMessageFile(path.c_str());
    std::remove(path.c_str());
    return 0;
}
