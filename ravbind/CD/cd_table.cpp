// The option table, by command ID, and the registration order of the command tree.
#include "CD/cd_table.h"

const CDCommandEntry g_cdCommandTable[64] = {
    {0, "input", "i"}, {1, "library", "lib"}, {2, "binary", "b"}, {3, "rename", "ren"},
    {4, "delete", "del"}, {5, "define", "def"}, {6, "replace", "rep"}, {7, "extract", "ext"},
    {8, "hide", "h"}, {9, "start", "star"}, {10, "rom", "ro"}, {11, "entry", "ent"},
    {12, "cpu", "cp"}, {13, "message", "m"}, {14, "change_message", "ch"}, {15, "msg_unused", "ms"},
    {16, "debug", "deb"}, {17, "sdebug", "sd"}, {18, "strip", "str"}, {19, "compress", "co"},
    {20, "output", "ou"}, {21, "form", "fo"}, {22, "record", "rec"}, {23, "s9", "s9"},
    {24, "optimize", "op"}, {25, "absolute_forbid", "a"}, {26, "symbol_forbid", "sy"},
    {27, "variable_forbid", "v"}, {28, "function_forbid", "fu"}, {29, "samecode_forbid", "samec"},
    {30, "section_forbid", "se"}, {31, "samesize", "sames"}, {32, "profile", "pro"},
    {33, "cachesize", "ca"}, {34, "list", "lis"}, {35, "show", "sh"}, {36, "symlist", "syml"},
    {37, "export", "exp"}, {38, "import", "im"}, {39, "subcommand", "su"}, {40, "logo", "lo"},
    {41, "fsymbol", "fs"}, {42, "stack", "stac"}, {43, "end", "end"}, {44, "exit", "exi"},
    {45, "investigate", "investigate"}, {46, "noprelink", "nopre"}, {47, "map", "ma"},
    {48, "memory", "mem"}, {49, "space", "sp"}, {50, "sbr", "sb"}, {51, "data_stuff", "da"},
    {52, "rts_file", "rt"}, {53, "ps_check", "ps"}, {54, "byte_count", "by"}, {55, "vect", "vect"},
    {56, "vectn", "vectn"}, {57, "total_size", "t"}, {58, "utl", "utl"}, {59, "crc", "cr"},
    {60, "contiguous_section", "contiguous_section"}, {61, "padding", "padding"},
    {62, "jump_entries_for_pic", "jump_entries_for_pic"}, {63, "aligned_section", "aligned_section"},
};

// absolute_forbid, binary, cachesize, change_message, compress, cpu, debug, sdebug,
// define, delete, end, entry, exit, extract, form, fsymbol, function_forbid, input,
// library, list, message, map, memory, logo, optimize, output, profile, record,
// rename, replace, rom, s9, samecode_forbid, samesize, sbr, show, space, stack,
// start, strip, subcommand, symbol_forbid, variable_forbid, investigate, noprelink,
// symlist, export, import, hide, msg_unused, data_stuff, section_forbid, rts_file,
// ps_check, byte_count, vect, vectn, total_size, utl, crc, contiguous_section,
// padding, jump_entries_for_pic, aligned_section
const uint32_t g_cdRegistrationOrder[64] = {
    25, 2, 33, 14, 19, 12, 16, 17, 5, 4, 43, 11, 44, 7, 21, 41, 28, 0, 1, 34, 13, 47,
    48, 40, 24, 20, 32, 22, 3, 6, 10, 23, 29, 31, 50, 35, 49, 42, 9, 18, 39, 26, 27,
    45, 46, 36, 37, 38, 8, 15, 51, 30, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
};
