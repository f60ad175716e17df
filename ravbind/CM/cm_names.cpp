// Small name tools of the common layer: divided-section names, section names with
// the wildcard, the character sum of a name and the version prefix.
#include <new>
#include <initializer_list>
#include <cctype>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"

// Checks and sums names byte by byte; the two checks answer a null name with an internal error,
// while the sum takes it as 0.
const char* cm_getVersionPrefix() { return "V."; }

int isDivideSctName(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("0300", __FILE__, __LINE__, "Parameter is NULL ", "isDivideSctName");
        return 0;
    }
    size_t n = strlen(name);
    // The shortest match is '$', one character, "_part" and two digits, 9 in all. In "$a_part01"
    // the "_part" starts at 2, which is 9 - 7. strstr finds the first "_part", so an earlier one
    // in the name makes the test fail.
    if (n < 9 || name[0] != '$') return 0;
    const char* part = strstr(name, "_part");
    if (!part || static_cast<size_t>(part - name) != n - 7) return 0;
    return isdigit(static_cast<unsigned char>(name[n - 2])) && isdigit(static_cast<unsigned char>(name[n - 1])) ? 1 : 0;
}

int isValidSectionNameWithAster(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("0300", __FILE__, __LINE__, "Parameter is NULL ",
                                            "isValidSectionNameWithAster");
        return 0;
    }
    // strchr also finds the terminating null, so c is tested first to keep an empty name out.
    auto ok = [](char c) { return isalpha(static_cast<unsigned char>(c)) || (c && strchr("_$%.*", c)); };
    if (!ok(name[0])) return 0;
    for (const char* p = name + 1; *p; ++p) {
        cm_pollInterrupt();
        if (!ok(*p) && !isdigit(static_cast<unsigned char>(*p))) return 0;
    }
    return 1;
}

int32_t cm_sumChars(const char* text) {
    if (!text) return 0;
    int32_t sum = 0;
    for (const char* p = text; *p; ++p) {
        cm_pollInterrupt();
        // Bytes from 0x80 up count as negative on every host: 0xE9 adds -23.
        sum += static_cast<signed char>(*p);
    }
    return sum;
}
