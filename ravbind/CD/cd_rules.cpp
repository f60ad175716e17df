// Name and number rules of option values.
#include "CD/cd_rules.h"

#include <new>
#include <initializer_list>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIn(char c, const char* set) { return c && strchr(set, c) != nullptr; }

bool followsRule(const char* name, const char* special) {
    if (!name || !*name) return false;
    if (!isLetter(name[0]) && !isIn(name[0], special)) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!isLetter(*p) && !isDecimalDigit(*p) && !isIn(*p, special)) return false;
    return true;
}
}  // namespace

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isSymbolName(const char* name) { return followsRule(name, "_$%."); }

bool isSectionPattern(const char* name) { return followsRule(name, "_$%.*"); }

bool isSymbolSignature(const char* name) {
    if (!name || !*name) return false;
    if (!isLetter(name[0]) && !isIn(name[0], "_$%.")) return false;
    for (const char* p = name + 1; *p; ++p) {
        if (*p == '(') {
            const char* close = strchr(name, ')');
            if (!close || close < p) return false;
            for (++p; p < close; ++p)
                if (!isLetter(*p) && !isDecimalDigit(*p) && !isIn(*p, "_$%().:,&* \t")) return false;
            continue;  // p is at the ')'
        }
        if (!isLetter(*p) && !isDecimalDigit(*p) && !isIn(*p, "_$%().:")) return false;
    }
    return true;
}

int toAddress(const char* text, CMValue64& out) {
    out.clear();
    return out.fromHexString(CMString(text ? text : ""));
}

int toDecimal(const char* text, uint32_t& out) {
    out = 0;
    if (!text) return -1;
    if (!isDecimalDigit(text[0]) && text[0] != 0) return -1;  // no sign, no blank
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 10);
    if (*end) return -1;
    if (errno == ERANGE || v > 0xFFFFFFFFull) return -2;
    out = static_cast<uint32_t>(v);
    return 0;
}

int toBoundedHex(const char* text, uint32_t& out, uint32_t upper, uint32_t lower) {
    out = 0;
    if (!text || !isxdigit(static_cast<unsigned char>(text[0]))) return -1;
    char buf[80];
    if (strlen(text) > 70) return -2;
    snprintf(buf, sizeof buf, "0x%s", text);
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(buf, &end, 16);
    if (*end) return -1;
    if (errno == ERANGE || v > 0xFFFFFFFFull) return -2;
    uint32_t u = static_cast<uint32_t>(v);
    if (u < lower || u > upper) return -2;
    out = u;
    return 0;
}
