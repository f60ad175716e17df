// The comparison of a search block with the free blocks of its hash chain,
// written once for every family.  The first candidate that matches makes the
// master (the base's code), every later one that matches over the common
// length becomes one more occurrence of it.  What the families do not share
// is their family description: the rules of the common length and of
// stopping (the table below) and the checks and placement of the hooks.
#pragma once
#include <cstdint>

#include "OT/samecode/cc_main.h"

// How a family fixes the common length and when a base gives up.
struct CCLengthRules {
    // The length starts at the base block's size (else at SAMESize).
    bool fromBlockSize;
    // Only candidates of the current common length's size are compared.
    bool equalSizes;
    // The first match extends the length over the longest equal prefix of
    // the two blocks, cut back to whole instructions; shorter than SAMESize,
    // the base gives up on the rest of its chain.
    bool growPrefix;
    // The first match may shorten the length to what the relocations of
    // both blocks allow; later matches must agree over the whole length.
    bool shrinkByRelocations;
};

// The families' rules: KX, KX with the masters behind the literal pools
// (OPT_SAME_CODE trace item 7), VN (and PQ), WZ.
extern const CCLengthRules cc_rules_kx;
extern const CCLengthRules cc_rules_kx_literend;
extern const CCLengthRules cc_rules_vn;
extern const CCLengthRules cc_rules_wz;

class CCCompare {
public:
    CCCompare(const OTPassContext& cx, const CCLengthRules& rules) : m_cx(cx), m_rules(rules) {}
    virtual ~CCCompare() {}

    // The walk over base's chain; base is not null.
    void compareChain(CC_SRCHBLK* base);

    // What a candidate gets before its code is read.
    enum class Admit { Take, Skip, Stop };

    // The copies of the comparison (cc_state's base and candidate slots):
    // filled from a block's code and relocations, and released; the
    // relocation comparison over the first *length bytes; an occurrence of a
    // master; the blocks an occurrence covers taken out of the search; the
    // FSYMBOL bit of a block's piece record.
    virtual void fillCopy(CC_SRCHBLK* block, uint16_t mode);
    virtual void releaseCopy(uint16_t mode);
    virtual uint16_t compareRelocations(uint32_t* length, uint16_t first);
    virtual COMCODE* makeCommon(MSTCODE* master, CC_SRCHBLK* block, CC_SETRLS* table);
    virtual void excludeBlock(CC_SRCHBLK* block, uint32_t length);
    virtual uint8_t fsymbolOf(const CC_SRCHBLK* block);

protected:
    // The base's copy and what the checks compare against; false when the
    // base takes no part (its copy already released).
    virtual bool prepareBase(CC_SRCHBLK* base) = 0;
    // The checks of a candidate before its code is read (master is null
    // until the first match).
    virtual Admit admit(const CC_SRCHBLK* base, const CC_SRCHBLK* c, const MSTCODE* master, uint32_t length) = 0;
    // The checks once the candidate's copy is filled.
    virtual bool fits(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length) = 0;
    // With growPrefix: the largest whole-instruction length not beyond the
    // equal prefix of length bytes.
    virtual uint32_t cutToInstructions(const uint8_t*, uint32_t length, const CC_SRCHBLK*) { return length; }
    // The master of the first match; null when it has no place.
    virtual MSTCODE* placeMaster(CC_SRCHBLK* base, CC_SRCHBLK* c, uint32_t length) = 0;
    // After an occurrence is made of the base, before one is made of a
    // candidate, after it is made.
    virtual void keptBase(MSTCODE*, CC_SRCHBLK*, COMCODE*, uint32_t) {}
    virtual void keepingCandidate(const CC_SRCHBLK*, uint32_t) {}
    virtual void keptCandidate(MSTCODE*, CC_SRCHBLK*, COMCODE*, uint32_t) {}
    // The master takes the base's copy, before and after it is counted.
    virtual void adoptBase(MSTCODE*) {}
    virtual void closed(MSTCODE*) {}

    const OTPassContext m_cx;
    const CCLengthRules m_rules;

private:
    uint32_t grownLength(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length);
};
