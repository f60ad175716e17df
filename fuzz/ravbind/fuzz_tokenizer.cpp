// Fuzzes the option value tokenizer: the first bytes choose the mode, the
// separators and the quote pairs, the rest is the text; every token then goes
// through the name and number rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const char* const separators[] = {",", "=", "-", ":", ", \t", " =\t", "(", "-:", "XY", "|"};
    static const char* const pairs[] = {nullptr, "\"\"", "()", "()\"\"", "(", ""};
    int mode = data[0] % 5;
    const char* seps = separators[data[1] % (sizeof separators / sizeof *separators)];
    const char* pair = pairs[data[2] % (sizeof pairs / sizeof *pairs)];
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text = text.c_str();  // up to the first zero byte, as a C string
    CDParamTokenizer tokenizer;
    tokenizer.tokenize(text.c_str(), seps, pair, mode);
    while (const char* token = tokenizer.getNextToken()) {
        isSymbolName(token);
        isSectionPattern(token);
        isSymbolSignature(token);
        CMValue64 address;
        toAddress(token, address);
        address.toHexString();
        uint32_t value = 0;
        toDecimal(token, value);
        toBoundedHex(token, value, 0xFFFF, 1);
    }
    tokenizer.isQuoteOpen(text.c_str());
    return 0;
}
