/*
 * pg_model_check MODEL DUMP...: reads pseudo-code dumps (.pseudo) and checks
 * that every instruction in them is one that the machine description gives
 * the model (a md,machine_model name such as kxb or kxmfpu).  Each instruction
 * that the model lacks is printed with its dump and line; the last line counts
 * the instructions read and those refused.  Exit status 0 when none is
 * refused, 1 when some are, 2 for a bad argument or an unreadable dump.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "MD/md_insn.h"
#include "KXPseudoGen/ps_emit.h"
#include "MD/md.h"
#include "MD/md_model_table.h"

namespace {

int ModelIndex(const char* name)
{
    for (const MD_ModelRow* r = MD_ModelTable; r->name; ++r)
        if (!std::strcmp(r->name, name))
            return r->index;
    return -1;
}

/* The instruction named at the start of a dump line's instruction field, or
 * an empty string for a line that holds no instruction (the function header,
 * labels, the floating-point mark of PS_PROC). */
std::string InstructionName(const std::string& line)
{
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos || colon > 8)
        return "";
    size_t at = colon + 3;
    /* the stack-offset column ends with a bar 20 characters on */
    if (line.size() > at + 19 && line[at + 19] == '|')
        at += 20;
    at += 3; /* the revise mark "(R)" or three blanks */
    size_t end = at;
    while (end < line.size() && line[end] != ' ')
        ++end;
    return at < line.size() ? line.substr(at, end - at) : "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pg_model_check MODEL DUMP...\n");
        return 2;
    }
    const int model = ModelIndex(argv[1]);
    if (model < MD_MODEL_KXA) {
        std::fprintf(stderr, "pg_model_check: %s is not a KX model\n", argv[1]);
        return 2;
    }
    std::map<std::string, int32_t> codes;
    for (int32_t code = 1; code <= PS_INSTRUCTION_LAST; ++code)
        codes[PS_CodeName((uint32_t)code, 0)] = code;
    long read = 0, refused = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "pg_model_check: cannot read %s\n", argv[i]);
            return 2;
        }
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = InstructionName(line);
            if (name.empty())
                continue;
            const auto found = codes.find(name);
            if (found == codes.end()) {
                std::printf("%s:%d: %s is no instruction\n", argv[i], number, name.c_str());
                ++refused;
                continue;
            }
            ++read;
            if (!MD_ModelHasInstruction(model, found->second)) {
                std::printf("%s:%d: %s is not on %s\n", argv[i], number, name.c_str(), argv[1]);
                ++refused;
            }
        }
    }
    std::printf("instructions: %ld refused: %ld\n", read, refused);
    return refused ? 1 : 0;
}
