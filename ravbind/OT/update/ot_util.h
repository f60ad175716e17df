// The per-family optimizer utility: the one object through which the update
// code asks the questions whose answers depend on the processor family (which
// offset records count, how large a gap is, how a symbol must be aligned),
// and the home of the shared searches over symbols, relocations and offset
// records.  A link holds one instance at a time, of the family whose pass
// runs (OTPassContext::utility), so that a second link in one process works
// on an instance of its own.  The searches over offset records and
// relocations remember their last answer, since the update phases walk in
// ascending order.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_pgtbl.h"
#include "OT/setup/oc_lookup_caches.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObject;
class OBSection;
class OBSectionSub;
class OTUdTree;
struct OBSymbol;
struct OTUdTreeSubNode;

// A symbol the optimizer made as a copy of another (createOptSymbol).
struct OPT_CRTSYM {
    OPT_CRTSYM* crt_next;
    CMPosition crt_objfil_posp;
    CMPosition crt_secsub_posp;
    CMPosition crt_sym_posp;
    uint32_t crt_spare;
    uint8_t crt_flg;
};

class OTUtility : private OCSearchMemory {
public:
    enum Family : uint8_t { FAMILY_KX, FAMILY_VN, FAMILY_WZ, FAMILY_PQ };
    virtual ~OTUtility();
    OTUtility(const OTUtility&) = delete;
    OTUtility& operator=(const OTUtility&) = delete;

    // The instance of a family, working on the tables of the pass that asks.
    // An instance of another family still in use is a caller's fault (an
    // internal error), never answered in its place.
    static OTUtility* getInstanceKX(const OTPassContext& cx);
    static OTUtility* getInstanceVN(const OTPassContext& cx);
    static OTUtility* getInstanceWZ(const OTPassContext& cx);
    static OTUtility* getInstancePQ(const OTPassContext& cx);
    // The instance of the link's running pass (null between passes), and its
    // end, when the pass that asked for it is done.
    static OTUtility* instance(const OTPassContext& cx);
    static void release(const OTPassContext& cx);
    // The instance of the pass whose update tree holds a piece node.
    static OTUtility* instance(const OTUdTreeSubNode* owner);
    // Forgets where the last offset-record, relocation and literal searches
    // stopped; a caller that frees or rebuilds record chains calls it, so no
    // search starts from a record that is gone.  The look-ups of the tables
    // the instance searches forget them too (oc_forgetSearches).
    static void forgetSearches(const OTPassContext& cx);
    Family family() const { return m_family; }

    // The symbol nodes of an update tree's piece node (the owner): the first in
    // offset order whose symbol is the key (a walk: the symbol is not the
    // table's key), and the node that covers an offset.
    static CMPagedTable::CMPosition findEntryByKey(const OTUdTreeSubNode* owner, CMPosition symbol);
    static CMPagedTable::CMPosition findOffsetEntry(const OTUdTreeSubNode* owner, uint32_t offset);
    // The section a piece belongs to, which names its section node.
    static const OBSection* getOwnerKey(const OBSectionSub* piece);
    // The section node of the piece's section, its piece node, then the node of
    // the symbol in it.
    static CMPagedTable::CMPosition findEntryForObject(const OTUdTree& tree, const OBSectionSub* piece,
                                                       CMPosition symbol);

    // Offset records; offsets are relative to the owner's object piece.
    virtual OFFINF_KX* findLiveOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start);
    virtual OFFINF_KX* findOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start);
    OFFINF_KX* getLastOffinfBefore(uint32_t offset, OFFINF_KX* first);
    OFFINF_KX* getNextLiveOffinf(OFFINF_KX* record);
    static int compareOffinfWithChain(OFFINF_KX* a, OFFINF_KX* b);
    OFFINF_KX* makeAlignOffinf(OFFINF_KX* record, SCT_SUB_OPT* owner);
    OFFINF_KX* makeLiteralOffinf(OFFINF_KX* record, SCT_SUB_OPT* owner);
    void insertLiteralEntry(SCT_SUB_OPT* owner, uint32_t offset, LITRINF* entry);

    // KX literal pairs.
    OFFINF_KX* checkPairedCode(OFFINF_KX* record);
    int getDoubleLiteralHalf(OFFINF_KX* record);

    // Gaps.  The KX family counts an alignment record's fill in off_skip; the
    // WZ and PQ families keep a gap size and a gap record.
    virtual uint32_t getGapSize(void* record);
    virtual void setGapSize(void* record, uint32_t size);
    virtual OR_A_GAP_INF* getGapInfo(void* record);
    virtual int32_t getBetweenAlign(uint32_t a, uint32_t b, OBSectionSub* pieceA, OBSectionSub* pieceB);
    virtual uint32_t getBetweenAlignSub(uint32_t low, uint32_t high, OBSectionSub* piece);
    virtual OFFINF_WZ* getNextGap(uint32_t low, uint32_t high, OFFINF_WZ* record);
    virtual OFFINF_WZ* getNextGapInFunc(OFFINF_WZ* list, uint32_t limit);
    void markGapAtFunctionEnd(void* record);
    // Whether the family's offset records carry gap records at all
    // (getGapInfo answers for none of the KX and VN families'): a walk over
    // the records of a family without them asks no record for one.
    bool hasGapRecords() const { return m_family == FAMILY_WZ || m_family == FAMILY_PQ; }
    int isGapAtFunctionEnd(void* record);
    void clearGapAtFunctionEnd(void* record);
    void freeGapChains();

    // Symbols.
    virtual uint32_t getSymbolAlignSize(const OBSymbol* symbol) = 0;
    CMPosition getPrevSymbol(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece);
    CMPosition getNextSymbol(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece);
    CMPosition getNextSymbol_2(const OBSectionSub* piece, const SCT_SUB_OPT* record);
    CMPosition findSymbolAtOffset(CMPosition piecePos, CMPosition objFilePos, uint32_t offset);
    CMPosition createOptSymbol(const char* optimization, CMPosition symbolPos, const char* name);
    CMPosition addSymbolToModule(CMPosition piecePos, const char* name, uint8_t info);
    int checkForbidRange(const SYM_OPT* record, uint32_t offset, uint32_t mask);
    int checkSameStartMng(CMPosition a, CMPosition b);
    // 1 when the symbol is a function whose stack information marks it as
    // one of the real-time system's.
    static int isRtosFunction(CMPosition symbolPos);

    // Relocations: the place (OCRelPos) of the first live relocation of a
    // section piece, 0 for none.
    uint32_t findFirstRelocation(CMPosition piecePos);

protected:
    OTUtility(Family family, const OCLinkTables& tables);
    OFFINF_KX* findOffinfFrom(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start, uint8_t mask);

private:
    template <class Utility>
    static OTUtility* getInstance(const OTPassContext& cx, Family family, const char* caller);
    CMPosition symbolWalk(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece, int mode,
                          const SCT_SUB_OPT* record);
    // Takes the tables of the pass that asks, which then forget the
    // instance's searches in place of the tables it searched before.
    void attach(const OCLinkTables* tables);
    void forgetRememberedSearches() override;
    Family m_family;
    // The link's tables of the pass that last asked for the instance.
    const OCLinkTables* m_tables;

protected:
    void clearMemories(bool literal);
    // The search memories: where the offset-record search and the relocation
    // search last stopped, and the KX literal insertion's last place.  They
    // point into the records of this instance's passes, so they live and die
    // with it.
    struct {
        SCT_SUB_OPT* owner = nullptr;
        OFFINF_KX* record = nullptr;
    } m_offinf;
    struct {
        CMPosition key = nullptr;
        uint32_t place = 0;
    } m_relocation;
    struct {
        SCT_SUB_OPT* owner = nullptr;
        LITRINF* entry = nullptr;
    } m_literal;
    // The symbols this instance's passes made, in the order made.
    OPT_CRTSYM* m_createdHead = nullptr;
    OPT_CRTSYM* m_createdTail = nullptr;
};

class OTUtilityKX : public OTUtility {
public:
    explicit OTUtilityKX(const OCLinkTables& tables) : OTUtility(FAMILY_KX, tables) {}
    OFFINF_KX* findLiveOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) override;
    OFFINF_KX* findOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) override;
    uint32_t getSymbolAlignSize(const OBSymbol* symbol) override;
    int32_t getBetweenAlign(uint32_t, uint32_t, OBSectionSub*, OBSectionSub*) override { return 0; }
    uint32_t getBetweenAlignSub(uint32_t, uint32_t, OBSectionSub*) override { return 0; }
    OFFINF_WZ* getNextGap(uint32_t, uint32_t, OFFINF_WZ*) override { return nullptr; }
    uint32_t getGapSize(void* record) override;
    void setGapSize(void* record, uint32_t size) override;
};

class OTUtilityVN : public OTUtility {
public:
    explicit OTUtilityVN(const OCLinkTables& tables) : OTUtility(FAMILY_VN, tables) {}
    uint32_t getSymbolAlignSize(const OBSymbol* symbol) override;
    int32_t getBetweenAlign(uint32_t, uint32_t, OBSectionSub*, OBSectionSub*) override { return 0; }
    uint32_t getBetweenAlignSub(uint32_t, uint32_t, OBSectionSub*) override { return 0; }
    OFFINF_WZ* getNextGap(uint32_t, uint32_t, OFFINF_WZ*) override { return nullptr; }
};

class OTUtilityWZ : public OTUtility {
public:
    explicit OTUtilityWZ(const OCLinkTables& tables) : OTUtility(FAMILY_WZ, tables) {}
    uint32_t getSymbolAlignSize(const OBSymbol* symbol) override;
    uint32_t getGapSize(void* record) override;
    void setGapSize(void* record, uint32_t size) override;
    OR_A_GAP_INF* getGapInfo(void* record) override;
    OFFINF_WZ* getNextGapInFunc(OFFINF_WZ* list, uint32_t limit) override;

protected:
    OTUtilityWZ(Family family, const OCLinkTables& tables) : OTUtility(family, tables) {}
};

class OTUtilityPQ : public OTUtilityWZ {
public:
    explicit OTUtilityPQ(const OCLinkTables& tables) : OTUtilityWZ(FAMILY_PQ, tables) {}
    uint32_t getSymbolAlignSize(const OBSymbol*) override { return 0; }
};

// Whether a KX MOV loads the low half of a double-word literal (the
// instruction then sits in a delay slot of its pair): 0 or 1.
int oc_isDelaySlotCode(const OFFINF_KX* record);

// The 16-bit code word at offset at of a piece's object, in the link's byte
// order, and its rewrite.
uint16_t oc_readCodeHalf(const OCLinkTables& tables, const OBObject* code, uint32_t at);
void oc_writeCodeHalf(const OCLinkTables& tables, OBObject* code, uint32_t at, uint16_t v);
// n bytes of no-operation fill: the halfword 0x0009 repeated, in the link's
// byte order (an odd last byte is the first byte of one more halfword).
std::vector<uint8_t> oc_make_nop_fill(const OCLinkTables& tables, uint32_t n);
