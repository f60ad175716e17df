// The option value tokenizer and its four splitters.
#include "CD/cd_tokenizer.h"

#include <new>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

namespace {
char* dupText(const char* s) {
    size_t n = strlen(s);
    char* d = static_cast<char*>(malloc(n + 1));
    if (d) memcpy(d, s, n + 1);
    return d;
}
}  // namespace

CDParamTokenizer::~CDParamTokenizer() { clear(); }

void CDParamTokenizer::clear() {
    free(m_pairs);
    m_pairs = nullptr;
    m_tokens.freeAllData();
    m_tokens.removeAll();
    m_position = nullptr;
}

void CDParamTokenizer::setQuotePairs(const char* pairs) {
    if (!pairs || !*pairs) return;
    size_t len = strlen(pairs);
    size_t entries = len / 2 + 2;
    m_pairs = static_cast<Pair*>(calloc(entries, sizeof(Pair)));
    if (!m_pairs) return;
    size_t e = 0;
    for (size_t i = 0; i < len; i += 2, ++e) {
        m_pairs[e].m_open = pairs[i];
        m_pairs[e].m_close = i + 1 < len ? pairs[i + 1] : pairs[i];
    }
}

int CDParamTokenizer::isQuoteOpen(const char* text, int32_t length) {
    if (!m_pairs || !text) return 0;
    int depth = 0;
    size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        for (Pair* p = m_pairs; p->m_open; ++p) {
            if (c != p->m_open && c != p->m_close) continue;
            if (p->m_open == p->m_close) p->m_state = p->m_state ? 0 : 1;
            else if (c == p->m_open) { p->m_state = 1; ++depth; }
            else {
                if (depth == 1) p->m_state = 0;
                --depth;
            }
        }
    }
    int open = 0;
    for (Pair* p = m_pairs; p->m_open; ++p) {
        if (p->m_state) open = 1;
        p->m_state = 0;
    }
    return open;
}

bool CDParamTokenizer::isSeparator(char c) const { return c && m_separators.find(c) >= 0; }

bool CDParamTokenizer::finishToken(const CMString& rest, int32_t start, int32_t end, CMString& token) {
    token = rest.mid(start, end - start);
    token.trim();
    return !token.isEmpty();
}

int CDParamTokenizer::splitEvery(CMString& rest, CMString& token) {
    const char* s = rest.c_str();
    int32_t len = rest.getLength();
    bool blankRule = m_separators.find(' ') >= 0 || m_separators.find('\t') >= 0;
    int32_t start = 0;
    for (int32_t i = 0; i < len; ++i) {
        char c = s[i];
        if (!isSeparator(c)) continue;
        if (i > start && isQuoteOpen(s + start, i - start)) continue;
        bool blank = c == ' ' || c == '\t';
        if (i == len - 1 && !(blankRule && blank)) return 0;
        if (i == start) {
            start = i + 1;
            if (blankRule && blank) continue;
            return 0;
        }
        if (!finishToken(rest, start, i, token)) return 0;
        int32_t next = i + 1;
        if (blankRule) {
            while (next < len && (s[next] == ' ' || s[next] == '\t') && isSeparator(s[next])) ++next;
            if (next < len && isSeparator(s[next]) && blank) ++next;
        }
        rest = rest.mid(next);
        return 1;
    }
    if (start >= len) { rest.empty(); return 2; }
    if (!finishToken(rest, start, len, token)) return 0;
    rest.empty();
    return 1;
}

int CDParamTokenizer::splitAllSeparators(CMString& rest, CMString& token) {
    const char* s = rest.c_str();
    int32_t len = rest.getLength();
    int32_t nsep = m_separators.getLength();
    char seen[256] = {0};
    for (int32_t i = 0; i < len; ++i) {
        int32_t k = m_separators.find(s[i]);
        if (k < 0) continue;
        if (i == 0 || i == len - 1) return 0;
        seen[k] = 1;
        bool all = true;
        for (int32_t j = 0; j < nsep; ++j) all = all && seen[j];
        if (!all) continue;
        if (isQuoteOpen(s, i)) continue;
        if (!finishToken(rest, 0, i, token)) return 0;
        rest = rest.mid(i + 1);
        return 1;
    }
    if (!finishToken(rest, 0, len, token)) return 0;
    rest.empty();
    return 1;
}

int CDParamTokenizer::splitInOrder(CMString& rest, CMString& token) {
    const char* s = rest.c_str();
    int32_t len = rest.getLength();
    int32_t nsep = m_separators.getLength();
    int32_t matched = 0;
    for (int32_t i = 0; i < len && nsep > 0; ++i) {
        if (s[i] != m_separators.charAt(matched)) continue;
        if (i == 0) return 0;
        if (++matched < nsep) continue;
        if (i == len - 1) return 0;
        if (isQuoteOpen(s, i)) { matched = nsep - 1; continue; }
        if (!finishToken(rest, 0, i, token)) return 0;
        rest = rest.mid(i + 1);
        return 1;
    }
    if (!finishToken(rest, 0, len, token)) return 0;
    rest.empty();
    return 1;
}

int CDParamTokenizer::splitString(CMString& rest, CMString& token) {
    int32_t len = rest.getLength();
    int32_t slen = m_separators.getLength();
    const char* s = rest.c_str();
    for (int32_t i = 0; slen > 0 && i + slen <= len; ++i) {
        if (strncmp(s + i, m_separators.c_str(), static_cast<size_t>(slen)) != 0) continue;
        if (i == 0 || i + slen - 1 == len - 1) return 0;
        if (isQuoteOpen(s, i)) continue;
        if (!finishToken(rest, 0, i, token)) return 0;
        rest = rest.mid(i + slen);
        return 1;
    }
    if (!finishToken(rest, 0, len, token)) return 0;
    rest.empty();
    return 1;
}

uint16_t CDParamTokenizer::tokenize(const char* text, const char* separators, const char* pairs, int mode) {
    if (!text) return 0;
    clear();
    m_separators = separators ? separators : "";
    setQuotePairs(pairs);
    if (mode == ALL_SEPARATORS && m_separators.getLength() < 2) mode = EVERY;
    CMString rest(text);
    while (!rest.isEmpty()) {
        CMString token;
        int r;
        switch (mode) {
        case ALL_SEPARATORS: r = splitAllSeparators(rest, token); break;
        case IN_ORDER: r = splitInOrder(rest, token); break;
        case STRING: r = splitString(rest, token); break;
        default: r = splitEvery(rest, token); break;
        }
        if (r == 0) { m_position = m_tokens.getHeadPosition(); return 0; }
        if (r == 2) break;
        char* copy = dupText(token.c_str());
        if (!copy || !m_tokens.addTail(copy)) { free(copy); return 0; }
        if (mode == FIRST) {
            if (!rest.isEmpty()) {
                char* last = dupText(rest.c_str());
                if (!last || !m_tokens.addTail(last)) { free(last); return 0; }
            }
            break;
        }
    }
    m_position = m_tokens.getHeadPosition();
    return 1;
}

const char* CDParamTokenizer::getNextToken() {
    if (!m_position) return nullptr;
    return static_cast<const char*>(m_tokens.getNext(m_position));
}
