// The update tree: what an optimizer pass moved.  For every output section,
// every section piece of it and every symbol an edit touches it keeps the old
// offset and size (as linked) and the new ones (after the pass), so that the
// update phases can place pieces and sections again and turn old addresses
// into new ones.  Each level is a CMPagedTable; passes derive their own trees
// and hand the tree a family utility for the family-dependent steps.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "CM/cm_list.h"
#include "DW/dw_pgtbl.h"
#include "OT/setup/ot_passctx.h"

class OBSection;
class OBSectionSub;
class OBStartList;
struct OBSymbol;

using OTTablePos = CMPagedTable::CMPosition;

struct OTUdTreeSubNode;
struct OTUdSymbolIndex;

struct OTUdTreeSecNode {
    uint32_t newAddress;
    uint32_t newSize;
    uint32_t oldAddress;
    uint32_t oldSize;
    OBSection* section;
    uint32_t overlayGroup;
    uint32_t overlayNumber;
    uint16_t follows;  // placed directly behind the section before it
    uint16_t spare;
    CMPagedTable* subTable;  // owned; payload OTUdTreeSubNode
};

struct OTUdTreeSubNode {
    uint32_t newOffset;
    uint32_t newSize;
    uint32_t oldOffset;
    uint32_t oldSize;
    OBSectionSub* piece;
    OTUdTreeSecNode* secNode;
    uint32_t spare;
    CMPagedTable* symTable;  // owned; payload OTURUdTreeSymNode
    // The context of the pass whose tree holds the node.
    const OTPassContext* cx;
    // Owned with symTable: the first node of each symbol, made by the first
    // search by symbol and made again when the table has grown since.
    OTUdSymbolIndex* symIndex;
    void createSymbolTable();
    void freeSymbolIndex();
    // Keeps the index true over a node just put in symTable at at: a symbol
    // that had a node already makes it again at the next search.
    void noteSymbolNode(CMPagedTable::CMPosition at);
};

// Flag bits of a symbol node.
enum : uint32_t {
    UDSYM_DELETES = 0x1,
    UDSYM_CHANGES = 0x2,
    UDSYM_INSERTS = 0x4,
    UDSYM_PAD_PENDING = 0x8,
    UDSYM_CREATED = 0x20,
    UDSYM_SUMS_DONE = 0x40,
    UDSYM_DELETED = 0x80,
    UDSYM_KEPT_PAD = 0x100,
    UDSYM_HEAD_ALIGN = 0x40000,
    UDSYM_CONSTRUCTED = 0x80000000u,
};

struct OFFINF_KX;
struct SCT_SUB_OPT;

// One edit of an instruction of a symbol; positions are in the section piece.
struct OTUdEditItem {
    OFFINF_KX* record;
    uint32_t oldPosition;
    uint32_t oldSize;
    uint32_t newPosition;
    uint32_t newSize;
};

struct OTURUdTreeSymNode {
    // A node is made by its tree and knows the tables of that tree's link,
    // which its getters search for the symbol's records.
    OTURUdTreeSymNode(OTUdTreeSubNode* sub, const OCLinkTables& linkTables) : subNode(sub), tables(&linkTables) {}
    // The three item lists, made once right after the node; 0 (and 3320) when
    // memory ran out, the lists then all null.
    uint16_t createEditLists();
    void freeEditLists();
    // Deletions stay ordered by position, then size; a change of an ordinary
    // instruction goes before a trailing alignment change; insertions append.
    OTUdEditItem* addDeletedItem(OFFINF_KX* record);
    OTUdEditItem* addChangedItem(OFFINF_KX* record);
    OTUdEditItem* addInsertedItem(OFFINF_KX* record);
    // The symbol's object piece and first offset record, filled together the
    // first time one of them is asked for.
    void initOptInfoRefs();
    void* getFirstOffinf();
    SCT_SUB_OPT* getSubOpt();
    uint32_t getObjectOffset();
    uint32_t getObjectSize();
    uint32_t oldOffset = 0;
    uint32_t flags = UDSYM_CONSTRUCTED;
    OTUdTreeSubNode* subNode;
    CMPosition symbol = nullptr;
    uint32_t oldSize = 0;
    CMPoolList* deletedItems = nullptr;
    CMPoolList* changedItems = nullptr;
    CMPoolList* insertedItems = nullptr;
    uint32_t newOffset = 0;
    uint32_t newSize = 0;
    uint32_t padding = 0;
    CMPoolList* changeList = nullptr;
    void* firstOffinf = nullptr;  // OFFINF_KX, or the WZ family's record
    SCT_SUB_OPT* subOpt = nullptr;
    uint32_t objectOffset = 0;
    uint32_t objectSize = 0;
    const OCLinkTables* tables;
};

// The family steps the tree asks for.  The root answers as the families
// without a rule of their own do.
class OTUdTreeUtility {
public:
    virtual ~OTUdTreeUtility() {}
    virtual void init() {}
    virtual void sectionPlaced(OTTablePos& /*secNode*/) {}
    // Between true and false no edit item of any node is added, removed or
    // changed, so the shift of an offset may come from an index of its node.
    virtual void itemsFrozen(bool /*on*/) {}
    // 1 the shift is final; -3 (KX) or -1 (WZ, PQ) the offset lies inside
    // deleted code; 0 nothing applies.
    virtual int refineShift(OTURUdTreeSymNode* /*node*/, int32_t& /*direction*/, uint32_t& /*magnitude*/,
                            uint32_t /*offset*/) {
        return 0;
    }
    virtual void finishSymbol(void* /*arg*/) {}
    virtual void fillSymbolNode(OTURUdTreeSymNode* /*node*/) {}
    virtual void setCurrentRecord(void* /*record*/) {}
    virtual void clearCurrentRecord() {}
    virtual void* getCurrentRecord() { return nullptr; }
    // WZ, PQ: an offset of a function moved by the code-change records before
    // it; with the inside check an offset inside removed code answers -1.
    int getAdjSizeForEditCode(int32_t& direction, uint32_t& magnitude, uint32_t offset, CMPoolList* changes,
                              OTTablePos node, int insideCheck);
    // An offset exactly at a symbol's end belongs to that symbol.
    uint16_t m_endInclusive = 0;
};

// The shifts a walk carries: answers getShift gave, with no end-inclusive
// rule, for offsets of a piece, each with the stretch of the piece's offsets
// shiftStretch says it holds for.  True only while the items stay frozen.
// Two stretches, as the places a piece's loads and branches translate mostly
// go back and forth between two: its pools ahead and its labels behind.
class OTUdCarriedShift {
public:
    struct Stretch {
        const OTUdTreeSubNode* sub = nullptr;
        uint32_t from = 1, to = 0;
        int32_t direction = 0;
        uint32_t magnitude = 0;
    };
    // The stretch that holds the piece's offset, null when none does.
    const Stretch* find(const OTTablePos& p, uint32_t offset) const {
        for (const Stretch& s : m_stretches)
            if (s.sub == p.as<OTUdTreeSubNode>() && s.from <= offset && offset <= s.to) return &s;
        return nullptr;
    }
    // Over the stretch kept the longer ago.
    void keep(const Stretch& s) {
        m_stretches[m_older] = s;
        m_older ^= 1;
    }
    // Where a translation's search of the sections and pieces ended: asked
    // from the piece of section node asker, every old address from..to
    // (absolute) lies in the piece node piece of section node section, and
    // the shifts of node shifts answer for it (a RAM copy's ROM piece, or
    // the piece itself).  The search reads only the nodes' old places,
    // which the walk does not change.
    struct Place {
        const OTUdTreeSecNode* asker = nullptr;
        uint32_t from = 1, to = 0;
        OTUdTreeSecNode* section = nullptr;
        CMPagedTable::CMPosition piece, shifts;
    };
    // The place kept for the address asked from the asker, null when none is.
    const Place* findPlace(const OTUdTreeSecNode* asker, uint32_t address) const {
        return m_place.asker == asker && m_place.from <= address && address <= m_place.to ? &m_place : nullptr;
    }
    void keepPlace(const Place& place) { m_place = place; }

private:
    Stretch m_stretches[2];
    unsigned m_older = 0;
    Place m_place;
};

class OTUdTree {
public:
    // The tree is built over the tables of the pass that edits through it.
    OTUdTree(const OTPassContext& cx, OTUdTreeUtility* utility);
    virtual ~OTUdTree();
    OTUdTree(const OTUdTree&) = delete;
    OTUdTree& operator=(const OTUdTree&) = delete;

    // What a symbol node's change records add to its size (negative when
    // they shrink it).
    static int64_t growthOf(const OTURUdTreeSymNode* node);
    // Adds a signed amount to a shift kept as a direction and a magnitude.
    static void addSigned(int32_t& direction, uint32_t& magnitude, int64_t amount);

    virtual void recalcSymbolNode(OTTablePos /*symNode*/) {}
    virtual uint16_t checkSymbolNode(OTTablePos /*symNode*/) { return 1; }
    virtual uint16_t hasPassChanges(OTURUdTreeSymNode* /*node*/) { return 0; }
    virtual void getPassChangeSizes(OTURUdTreeSymNode*, uint32_t, uint32_t, uint32_t&, uint32_t&) {}
    virtual void afterRelocation() {}
    // Section nodes for every section of every start group, in list order.
    virtual void build(const OBStartList& starts);
    virtual void initialize() {}
    // The base keeps the shift of the node before the offset.
    virtual int refineShiftInSymbol(OTTablePos& /*sub*/, int32_t& /*direction*/, uint32_t& /*magnitude*/,
                                    uint32_t /*offset*/, OTTablePos /*symNode*/) {
        return 1;
    }
    virtual int retranslateAddress(OTTablePos&, int32_t&, uint32_t&, uint32_t, int32_t) { return 0; }
    // The shift of an old offset in a piece: 0 when the offset lies behind the
    // piece (the position null), else refineShiftInSymbol's answer.
    virtual int getShift(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset);
    virtual void getPassShift(OTTablePos, int32_t&, uint32_t&, uint32_t, uint32_t) {}
    // The old offsets of a piece around one getShift just answered 1 for,
    // with no end-inclusive rule, that it answers 1 for with the same shift:
    // a walk in offset order carries the answer over them.  False when the
    // tree cannot tell; the root never can.
    virtual bool shiftStretch(OTTablePos /*sub*/, uint32_t /*offset*/, uint32_t& /*from*/, uint32_t& /*to*/) {
        return false;
    }
    // getShift's answer for an old offset of a piece, taken from the carried
    // stretch that holds it; one asked afresh with no end-inclusive rule
    // leaves there the stretch shiftStretch says it holds for, for the next.
    // With rootShift the root's getShift is asked, not the tree's own.
    // The carried answer is taken here, in the walks' own loops.  With
    // holding, the stretch that holds the answer is left there (null when
    // none does): every offset of the piece it holds has the same shift.
    int carriedShift(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                     OTUdCarriedShift& carried, bool rootShift, const OTUdCarriedShift::Stretch** holding = nullptr) {
        if (!m_utility->m_endInclusive)
            if (const OTUdCarriedShift::Stretch* kept = carried.find(sub, offset)) {
                direction = kept->direction;
                magnitude = kept->magnitude;
                if (holding) *holding = kept;
                return 1;
            }
        if (!holding) return shiftToCarry(sub, direction, magnitude, offset, carried, rootShift);
        const OTTablePos asked = sub;
        const int r = shiftToCarry(sub, direction, magnitude, offset, carried, rootShift);
        *holding = r == 1 && !m_utility->m_endInclusive ? carried.find(asked, offset) : nullptr;
        return r;
    }
    // As getShift without the end-inclusive rule, the node found for a
    // separate lookup offset.
    int getShiftAtEx(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset, uint32_t lookup);
    // A record an optimizer made takes its place from the edit item that names
    // it, in the node or the nodes before it; false when none does.
    bool walkNodes(OTTablePos symNode, OFFINF_KX* record, uint32_t base);

    void buildSubNodes(OTTablePos secNode);
    OTTablePos findSectionNode(const OBSection* section) const;
    OTTablePos findSubNode(const OTUdTreeSecNode* secNode, const OBSectionSub* piece) const;
    uint16_t hasSymbolNodes() const;
    // A zero-size node goes before every node at its offset, any other after.
    OTTablePos insertSymbolNode(const OBSymbol& symbol, CMPosition symbolPos, OTUdTreeSubNode* sub);
    // The node of a linked symbol in its piece; no look for an existing one.
    OTTablePos addSymbolNode(CMPosition symbolPos);
    // A node for the symbol before an offset of the piece; null when none.
    OTTablePos addPrevSymbolNode(uint32_t offset, OTUdTreeSubNode* sub);
    // The symbol before an offset whose node, if any, is not a deleted one.
    CMPosition getPrevUnmarkedSymbol(OTUdTreeSubNode* sub, CMPosition objFilePos, uint32_t offset);
    // Steps back over deleted nodes, S following the symbols before them.
    OTTablePos skipMarkedNodes(OTTablePos symNode, CMPosition& symbol);
    // The node of the symbol after one more instruction of it was deleted.
    OTTablePos addDeletedInst(CMPosition symbolPos, OFFINF_KX* record);

    // 1 translated; 0 in no section or piece; -2 in another overlay group.
    // With a carried shift, an address in its stretch takes its answer, and
    // one asked afresh leaves its own stretch there for the next; an address
    // in the carried place takes its section and piece without the search.
    // An address the carried place and one of its stretches hold is answered
    // here, in the asker's own loop: most of a piece's loads and branches.
    int translateAddress(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t base,
                         int32_t displacement, OTUdCarriedShift* carried = nullptr) {
        if (carried && !m_utility->m_endInclusive) {
            const OTUdTreeSubNode* sub0 = sub.as<OTUdTreeSubNode>();
            const OTUdTreeSecNode* s0 = sub0->secNode;
            const uint64_t wide = uint64_t(sub0->oldOffset) + s0->oldAddress + base + int64_t(displacement);
            const uint32_t address = static_cast<uint32_t>(wide);
            const OTUdCarriedShift::Place* place = wide <= 0xFFFFFFFFu ? carried->findPlace(s0, address) : nullptr;
            if (place) {
                const OTUdTreeSubNode* p = place->piece.as<OTUdTreeSubNode>();
                const uint32_t inner = address - p->oldOffset - place->section->oldAddress;
                if (const OTUdCarriedShift::Stretch* kept = carried->find(place->shifts, inner)) {
                    const uint32_t base0 = place->section->newAddress + p->newOffset + inner;
                    const uint32_t now = kept->direction < 0 ? base0 - kept->magnitude : base0 + kept->magnitude;
                    sub = place->shifts;
                    direction = now > address ? 1 : now < address ? -1 : 0;
                    magnitude = now > address ? now - address : address - now;
                    return 1;
                }
            }
        }
        return translateAfresh(sub, direction, magnitude, base, displacement, carried);
    }
    uint32_t getNewOffset(const OTUdTreeSubNode* sub, uint32_t offset) const;
    uint32_t getNewLength(const OTUdTreeSubNode* sub, uint32_t start, uint32_t length, uint32_t newStart) const;
    static int addDelta(int32_t& direction, uint32_t& magnitude, uint32_t a, uint32_t b);
    // WZ: the shift of the last live function symbol before the given one in
    // the piece's chain; 0 when nothing applies.
    int getShiftBySymbolChain(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                              CMPosition symbolPos);

    void updateNodeGap(OTTablePos symNode);
    void recalcSubSize(OTTablePos sub);
    void recalcSectionSize(OTUdTreeSecNode* secNode);
    void placeNextSection(OTTablePos secNode);
    void recalcRunBefore(OTTablePos symNode);
    void recalcCreatedRun(OTTablePos symNode);
    uint32_t getAlignPadding(const OTURUdTreeSymNode* node) const;
    // Padding behind the last symbol of the node's object piece, so that the
    // piece's end keeps its phase.
    void insertAlignPadding(OTTablePos symNode, uint32_t padding);
    void notifyUtility(void* arg) { m_utility->finishSymbol(arg); }

    CMPagedTable& sections() { return m_sections; }
    const CMPagedTable& sections() const { return m_sections; }
    // Each piece node of each section in order, until the visitor answers
    // false; false then, true when every node was visited.
    bool eachPieceNode(const std::function<bool(OTTablePos)>& visit) const;
    // The tree utility of the pass's family.
    OTUdTreeUtility* getOwner() const { return m_utility; }
    OTUdTreeUtility* utility() const { return m_utility; }
    const OTPassContext& context() const { return m_cx; }
    // A big-endian WZ output keeps an emptied tail piece's offset as the size.
    bool m_wzBigEndian = false;

protected:
    // Frees the changes the update made of the functions' gaps (CHG_GEN_GAP):
    // the nodes' change lists are their only holders, and their entries are
    // left empty.  A tree whose passes' records it frees itself calls this
    // first, while the lists' other records are still there to be asked.
    void freeGapChanges();
    const OTPassContext m_cx;
    CMPagedTable m_sections;
    OTUdTreeUtility* m_utility;

private:
    // The node of each piece in each section's piece table, taken as the
    // nodes are made: the passes ask for a piece's node once per record, and
    // a walk of the section's nodes per question grows with the square of
    // the pieces.  Piece nodes are never removed nor given another piece, so
    // the index stays right for the tree's life.
    struct PieceKey {
        const CMPagedTable* table;
        const OBSectionSub* piece;
        bool operator==(const PieceKey& o) const { return table == o.table && piece == o.piece; }
    };
    struct PieceKeyHash {
        size_t operator()(const PieceKey& k) const {
            return std::hash<const void*>()(k.table) * 31u ^ std::hash<const void*>()(k.piece);
        }
    };
    std::unordered_map<PieceKey, OTTablePos, PieceKeyHash> m_pieceNodes;
    // The search of translateAddress from a piece of section node asker: 1
    // and the place found (its asker and stretch set when every address of
    // the stretch finds the same), 0 in no section or piece, -2 in another
    // overlay group.
    int searchPlace(const OTUdTreeSecNode* asker, uint32_t address, OTUdCarriedShift::Place& place) const;
    // translateAddress's answer where the carried place or its stretch does
    // not hold the address, or with no carried shift.
    int translateAfresh(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t base,
                        int32_t displacement, OTUdCarriedShift* carried);
    // carriedShift's question asked afresh, its stretch left in carried.
    int shiftToCarry(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                     OTUdCarriedShift& carried, bool rootShift);
};
