// CDParamTokenizer: splits the parameter text of an option into tokens (the comma
// list after "=", one item at its first "=", an address range at "-", ...), so that
// every option shares one set of rules for blanks, empty items, trailing separators
// and quoted text.  Tokens are trimmed and never empty; quote characters stay in
// the token.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class CDParamTokenizer {
public:
    enum { EVERY = 0, ALL_SEPARATORS = 1, IN_ORDER = 2, STRING = 3, FIRST = 4 };
    CDParamTokenizer() {}
    virtual ~CDParamTokenizer();
    CDParamTokenizer(const CDParamTokenizer&) = delete;
    CDParamTokenizer& operator=(const CDParamTokenizer&) = delete;

    uint16_t tokenize(const char* text, const char* separators, const char* pairs, int mode);
    const char* getNextToken();
    void clear();
    uint32_t getCount() const { return m_tokens.getCount(); }
    const char* getToken(uint32_t index) const {
        return static_cast<const char*>(m_tokens.getAtIndex(index));
    }

    void setQuotePairs(const char* pairs);
    int isQuoteOpen(const char* text, int32_t length = -1);

private:
    struct Pair { char m_open; char m_close; char m_state; };
    // Each splitter: 1 token found, 2 nothing left, 0 failure.
    int splitEvery(CMString& rest, CMString& token);
    int splitAllSeparators(CMString& rest, CMString& token);
    int splitInOrder(CMString& rest, CMString& token);
    int splitString(CMString& rest, CMString& token);
    bool isSeparator(char c) const;
    bool finishToken(const CMString& rest, int32_t start, int32_t end, CMString& token);

    Pair* m_pairs = nullptr;
    CMString m_separators;
    CMPosition m_position = nullptr;
    CMList m_tokens;
};
