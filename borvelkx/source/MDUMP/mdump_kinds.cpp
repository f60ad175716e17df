/*
 * The helpers of the per-kind node printers: checked field reads, the padded
 * child prefix, flag lists, name lookups, register names and the identities
 * that stand for addresses.
 *
 * A dump prints a number in place of a record's address so that two runs of
 * the same compilation print the same text: the records get 1, 2, 3 ... in
 * the order the dump first shows them, in a fixed table that each function
 * dump starts afresh.
 */
#include "MDUMP/mdump_kinds.h"

#include <cstdio>
#include <cstring>

#include "BackMain/logical_error.h"
#include "MDUMP/mdump.h"

namespace mdump {

void FieldError(int line) { LogicalError("MDUMP/MIL", line, 1, "ノード中に指定されたノード情報はない", nullptr); }

int32_t Field(const ILNode* n, ILFieldId id)
{
    if (!ILField_Owns(n, id))
        FieldError(__LINE__);
    return ILField_Value(n, id);
}

uint32_t UField(const ILNode* n, ILFieldId id) { return (uint32_t)Field(n, id); }

void PrintPad(char* child_prefix)
{
    static const char kPad[] = "               ";
    const size_t used = std::strlen(child_prefix);
    const size_t pad = sizeof kPad - 1;
    const bool padded = used >= pad && std::memcmp(child_prefix + used - pad, kPad, pad) == 0;
    if (!padded && used + sizeof kPad <= kPrefixBytes)
        std::memcpy(child_prefix + used, kPad, sizeof kPad);
    std::printf("%s", child_prefix);
}

const char* FlagList(const FlagName* flags, size_t count)
{
    static char ring[4][256];
    static int next = 0;
    char* out = ring[next];
    next = (next + 1) % 4;
    int used = std::snprintf(out, sizeof ring[0], "( ");
    bool any = false;
    for (size_t i = 0; i < count; ++i)
        if (flags[i].set) {
            if (used > 0 && (size_t)used < sizeof ring[0])
                used += std::snprintf(out + used, sizeof ring[0] - (size_t)used, "%s ", flags[i].name);
            any = true;
        }
    if (used > 0 && (size_t)used < sizeof ring[0])
        std::snprintf(out + used, sizeof ring[0] - (size_t)used, "%s", any ? ")" : "none )");
    return out;
}

const char* NameOf(const ValueName* names, size_t count, int32_t value)
{
    for (size_t i = 0; i < count; ++i)
        if (names[i].value == value)
            return names[i].name;
    return "error";
}

namespace {

constexpr uint32_t kIdentitySlots = 8192;
const void* g_identity_key[kIdentitySlots];
uint32_t g_identity_value[kIdentitySlots];
uint32_t g_identity_next = 1;

} // namespace

uint32_t Identity(const void* p)
{
    if (!p)
        return 0;
    uintptr_t h = reinterpret_cast<uintptr_t>(p);
    h ^= h >> 17;
    h *= 0x9E3779B97F4A7C15ull;
    for (uint32_t probe = 0; probe < kIdentitySlots; ++probe) {
        const uint32_t slot = (uint32_t)((h >> 40) + probe) % kIdentitySlots;
        if (g_identity_key[slot] == p)
            return g_identity_value[slot];
        if (!g_identity_key[slot]) {
            g_identity_key[slot] = p;
            g_identity_value[slot] = g_identity_next++;
            return g_identity_value[slot];
        }
    }
    return 0xFFFFFFFFu; /* more records than the table holds in one dump */
}

void ResetIdentities()
{
    std::memset(g_identity_key, 0, sizeof g_identity_key);
    g_identity_next = 1;
}

const char* RegisterName(int32_t reg_no)
{
    static const char* const names[] = {
        "UNDEFINED", "R0",   "R1",   "R2",   "R3",   "R4",   "R5",   "R6",   "R7",   "R8",   "R9",
        "R10",       "R11",  "R12",  "R13",  "R14",  "SP",   "T",    "SR",   "MACH", "MACL", "PR",
        "FPSCR",     "FPUL", "FV0",  "FV4",  "FV8",  "FV12", "XF0",  "XF1",  "XF2",  "XF3",  "XF4",
        "XF5",       "XF6",  "XF7",  "XF8",  "XF9",  "XF10", "XF11", "XF12", "XF13", "XF14", "XF15",
        "XD0",       "XD2",  "XD4",  "XD6",  "XD8",  "XD10", "XD12", "XD14", "XMTRX", "PC",  "SSR",
        "SPC",       "GBR",  "VBR",  "SGR",  "DBR",  "DR0",  "DR2",  "DR4",  "DR6",  "DR8",  "DR10",
        "DR12",      "DR14", "FR0",  "FR1",  "FR2",  "FR3",  "FR4",  "FR5",  "FR6",  "FR7",  "FR8",
        "FR9",       "FR10", "FR11", "FR12", "FR13", "FR14", "FR15", "X0",   "X1",   "Y0",   "Y1",
        "A0",        "A1",   "M0",   "M1",   "DSR",  "MOD",  "RS",   "RE",   "A0G",  "A1G",  "S",
        "RC",        "CS",   "TBR",
    };
    static_assert(sizeof names / sizeof names[0] == 102, "one name per LIL register number");
    return reg_no >= 0 && reg_no < 102 ? names[reg_no] : "error";
}

const char* RegisterPartName(int32_t part)
{
    static const ValueName names[] = {{0, "REG_LEFT"}, {1, "REG_RIGHT"}, {4, "REG_WHOLE"}};
    return NameOf(names, 3, part);
}

} // namespace mdump
