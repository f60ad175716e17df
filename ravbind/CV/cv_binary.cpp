// The binary writer: the bytes of the written addresses in address order, without
// any framing, so that a byte's file offset is the number of bytes written before
// it.  Holes inside a section get the family's default byte; holes between
// sections get the space value or zero bytes; the areas before the first and after
// the last byte of an address range are written only with a space value.
#include <cstdio>

#include "CM/cm_message.h"
#include "CV/cv_convert.h"

namespace {
const uint32_t kBlock = 65536;
}

int CVConvertBinary::outputDataRecord(uint32_t, uint32_t count) { return writeBytes(m_work.data(), count) ? 1 : 0; }

int CVConvertBinary::outputEmptyRecord(uint32_t, uint32_t count) { return writeBytes(m_fill.data(), count) ? 1 : 0; }

int CVConvertBinary::outputEmptyArea(uint32_t from, uint32_t to, int kind, int edge) {
    const CVSpaceValue& space = m_options.m_space;
    bool valued = space.m_given && space.m_hasValue;
    std::vector<uint8_t> pattern;
    bool random = false;
    if (kind == 1) {
        pattern.push_back(defaultFillByte());
    } else if (valued) {
        random = space.m_random != 0;
        pattern = patternOf(space.m_text);
    } else {
        if (edge == 1) return 1;
        pattern.push_back(0);
    }
    return fillHole(from, to, kind, pattern, random);
}

int CVConvertBinary::start() {
    m_ulBoundary = 0;
    m_ulRecordSize = kBlock;
    if (!checkFillProportion() || !openOutput()) return 0;
    if (!convert()) return 0;
    return closeOutput() ? 1 : 0;
}
