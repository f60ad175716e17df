// The table of the 64 options: ID, full name, shortest accepted abbreviation.
#pragma once
#include <cstdint>

// The command IDs: the index of each option in the table below.
enum CDCommandID : uint32_t {
    CD_CMD_INPUT = 0,
    CD_CMD_LIBRARY = 1,
    CD_CMD_BINARY = 2,
    CD_CMD_RENAME = 3,
    CD_CMD_DELETE = 4,
    CD_CMD_DEFINE = 5,
    CD_CMD_REPLACE = 6,
    CD_CMD_EXTRACT = 7,
    CD_CMD_HIDE = 8,
    CD_CMD_START = 9,
    CD_CMD_ROM = 10,
    CD_CMD_ENTRY = 11,
    CD_CMD_CPU = 12,
    CD_CMD_MESSAGE = 13,
    CD_CMD_CHANGE_MESSAGE = 14,
    CD_CMD_MSG_UNUSED = 15,
    CD_CMD_DEBUG = 16,
    CD_CMD_SDEBUG = 17,
    CD_CMD_STRIP = 18,
    CD_CMD_COMPRESS = 19,
    CD_CMD_OUTPUT = 20,
    CD_CMD_FORM = 21,
    CD_CMD_RECORD = 22,
    CD_CMD_S9 = 23,
    CD_CMD_OPTIMIZE = 24,
    CD_CMD_ABSOLUTE_FORBID = 25,
    CD_CMD_SYMBOL_FORBID = 26,
    CD_CMD_VARIABLE_FORBID = 27,
    CD_CMD_FUNCTION_FORBID = 28,
    CD_CMD_SAMECODE_FORBID = 29,
    CD_CMD_SECTION_FORBID = 30,
    CD_CMD_SAMESIZE = 31,
    CD_CMD_PROFILE = 32,
    CD_CMD_CACHESIZE = 33,
    CD_CMD_LIST = 34,
    CD_CMD_SHOW = 35,
    CD_CMD_SYMLIST = 36,
    CD_CMD_EXPORT = 37,
    CD_CMD_IMPORT = 38,
    CD_CMD_SUBCOMMAND = 39,
    CD_CMD_LOGO = 40,
    CD_CMD_FSYMBOL = 41,
    CD_CMD_STACK = 42,
    CD_CMD_END = 43,
    CD_CMD_EXIT = 44,
    CD_CMD_INVESTIGATE = 45,
    CD_CMD_NOPRELINK = 46,
    CD_CMD_MAP = 47,
    CD_CMD_MEMORY = 48,
    CD_CMD_SPACE = 49,
    CD_CMD_SBR = 50,
    CD_CMD_DATA_STUFF = 51,
    CD_CMD_RTS_FILE = 52,
    CD_CMD_PS_CHECK = 53,
    CD_CMD_BYTE_COUNT = 54,
    CD_CMD_VECT = 55,
    CD_CMD_VECTN = 56,
    CD_CMD_TOTAL_SIZE = 57,
    CD_CMD_UTL = 58,
    CD_CMD_CRC = 59,
    CD_CMD_CONTIGUOUS_SECTION = 60,
    CD_CMD_PADDING = 61,
    CD_CMD_JUMP_ENTRIES_FOR_PIC = 62,
    CD_CMD_ALIGNED_SECTION = 63,
};

struct CDCommandEntry {
    uint32_t m_id;
    const char* m_name;
    const char* m_abbreviation;
};

extern const CDCommandEntry g_cdCommandTable[64];
// The order in which the tree registers the commands (it fixes the tree's shape).
extern const uint32_t g_cdRegistrationOrder[64];
