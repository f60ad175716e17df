// The function-call optimization of the VN families: absolute calls and jumps
// to functions called from several places become memory-indirect calls
// through a table of function addresses in the low memory that the
// memory-indirect forms reach.  This header holds the table areas: the free
// bytes of the cpu option's memory below the reach limit, outside every
// placed section and every absolute_forbid range.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udphase_vn.h"

class OBSection;
struct SCT_SUB_OPT;
struct SYM_OPT;
struct OBSymbol;
struct CODCH;

// One free range that can hold table entries; it becomes one table section.
struct FA_AREA {
    uint32_t fa_stadr;    // first address
    uint32_t fa_endadr;   // end address (exclusive)
    uint32_t fa_slots;    // entries that fit
    uint32_t fa_used;     // bytes given to functions
    uint16_t fa_kind;     // sctinf of the table section
    char fa_name[18];     // the table section's name
    CMPoolList fa_functions{50};
};

// The facts the areas are cut from (the link's, or a test's).
struct FAAreaInput {
    struct Space {
        uint32_t start, end;  // end inclusive
        uint16_t kind;
    };
    struct Range {
        uint32_t address, size;
    };
    uint32_t cpuMode = 0;
    std::vector<Space> spaces;
    std::vector<Range> forbidden;  // the absolute_forbid ranges, in option order
    std::vector<Range> placed;     // the placed sections, in placement order
};

// One candidate function of the tables.
struct FA_CAND {
    CMPosition fa_func_posp;   // the function in the symbol list
    CMPosition fa_table_posp;  // its table-entry symbol, once made
    CMPosition fa_objfil_posp;
    uint32_t fa_pro_cnt;       // the profile's call count (with profile information)
    CMPoolList fa_calls{50};   // its call sites (OFFINF_VN)
};

// The pass's update tree: every rewritten call is an edit of the node of the
// function that holds it.
class OTFAUdTree : public OTUdTreeVN {
public:
    using OTUdTreeVN::OTUdTreeVN;
    // Node flags: the node holds replaced calls, or table entries.
    enum : uint32_t { FA_CALLS = 0x10000, FA_ENTRIES = 0x20000 };
    // Files a change in the node of the symbol that covers it and marks the
    // node; null when no symbol does.
    OTTablePos addChange(const OBSectionSub* piece, CODCH* record, uint32_t flag = FA_CALLS);
    // A section node for the table section that holds the piece, made after
    // the tree was built: it goes in front of the first section node above
    // the table's address, under that node's key.  False, and nothing added,
    // when no node lies above it.
    bool addTableNode(CMPosition piecePos);
    bool addTableNode(const OBSectionSub* piece);
};

// The memory-indirect form that replaces an absolute call or jump.
struct FAIndirectForm {
    uint8_t code[14];
    uint32_t newSize;   // bytes of the new form
    uint32_t oldSize;   // bytes of the absolute form (6 in the maximum mode, else 4)
    uint8_t relType;    // the relocation type of its table-entry operand
    uint32_t operand;   // where that operand lies in the new form
};

class OTFAOpt : public OTOpt {
public:
    explicit OTFAOpt(const OTPassContext& cx);
    ~OTFAOpt() override;
    // The whole pass on the run's tree: the areas, the candidates and their
    // call sites, the tables, and every call's change filed in the tree.
    void optimize(OTUdTree& tree) override;
    // One table section per area that received functions, with their entries,
    // entry symbols and relocations; every call site then names an external
    // reference of its function's entry symbol.
    void makeTables(OTUdTree& tree);
    // Every call site's absolute call or jump becomes the memory-indirect one
    // through its entry: a change in the tree and the relocation retyped for
    // the operand.
    void makeInstructionList(OTUdTree& tree);
    // Frees the lists' records and marks the run's labels for deletion.
    void releaseLists();
    // The memory-indirect form of the absolute JMP or JSR in code (at most
    // `available` bytes) for a table area below 0x100 (lowArea) or above; false
    // when the code holds neither (internal error 8605) or the codec has no
    // such form.
    static bool indirectForm(const OCLinkTables& tables, uint32_t cpuMode, bool lowArea, const uint8_t* code,
                             uint32_t available, FAIndirectForm& form);
    // Builds the area list and the total of slots from the running link.
    void makeAreaList();
    void makeAreaList(const FAAreaInput& input);
    // Removes [low, high) from every area; a high of 0 stands for no bound.
    void removeArea(uint32_t low, uint32_t high);
    static FAAreaInput linkAreaInput(const OTPassContext& cx);
    // The table section of an area: a constant section at the area's start,
    // placed in front of the first start group above it (not placed when
    // there is none).
    static OBSection* makeTableSection(const OTPassContext& cx, const char* name, uint32_t address);
    static bool placeTableSection(OBSection* section, const char* name, uint32_t address);
    // One more entry for the object file in the table section: its own piece
    // of the section grows, or it gets one; the piece's position.
    static CMPosition addTableSlot(const OTPassContext& cx, OBSection* section, CMPosition objFilePos, const char* name,
                                   uint32_t entrySize, uint16_t kind);
    // 4 bytes with any mode bit, 2 in the normal mode.
    static uint32_t entrySize(uint32_t cpuMode) { return (cpuMode & 0x700) ? 4 : 2; }

    // A function needs more call sites than this: 1 with 2-byte entries, 2 with 4-byte ones.
    static uint32_t minimumCalls(uint32_t cpuMode) { return entrySize(cpuMode) == 2 ? 1 : 2; }
    // Whether the symbol is a function that may get an entry: not deleted or
    // renamed, no function_forbid, outside overlays, called often enough.
    bool isCandidateFunction(CMPosition symbolPos) const;
    // Whether the object file's unit carries full information and allows the pass.
    static bool checkModule(CMPosition objFilePos);
    // Whether an offset of the piece lies behind every origin and alignment
    // gap of the record's part of it.
    static bool isAfterOrgAlign(const SCT_SUB_OPT* record, uint32_t offset);
    // Whether the function's piece and its unit's record of it may change.
    bool checkOBSectionSub(const OBSymbol* symbol, const SYM_OPT* record) const;
    // The candidates of the symbol list, in its order.
    void makeSymbolList();
    // The counted calls of candidate functions in the pieces the pass may
    // change, in piece order; code the compiler did not make gets a label at
    // each of them.
    void collectCallSites();
    // Gives each candidate the call sites that name it, directly or through an
    // external reference that it defines.
    void assignCallSites();
    // Keeps the candidates with the most call sites, at most one per slot, best first.
    void rankFunctions();
    // Deals the chosen functions out to the areas in order, as many as each holds.
    void distributeFunctions();

    uint32_t m_cpuMode = 0;
    bool m_profile = false;  // profile counts were read
    // A label "_faopt_" and a number at a call site of code the compiler did not
    // make, as a global function symbol of the call's length; its position.
    CMPosition makeLabelSymbol(CMPosition objFilePos, CMPosition piecePos, uint32_t offset);
    // Marks every label the run made for deletion, newest first.
    void deleteLabelSymbols();
    // A table-entry symbol (is-entry 1: a function pointer in the last slot of
    // the piece) or an external reference to one (0), with its records.
    CMPosition makeSymbol(CMPosition objFilePos, CMPosition sourcePos, CMPosition piecePos, const char* name,
                          uint8_t info, uint8_t isEntry);
    // Adds n calls to the symbol's counts.
    static void addCallCount(CMPosition symbolPos, uint32_t n);
    // Zeroes what the object-update code keeps between the section-making calls.
    static void resetGlobals(const OCLinkTables& tables);

    CMPoolList m_areas{50};
    CMPoolList m_candidates{50};
    CMPoolList m_chosen{50};
    CMPoolList m_callSites{50};  // the accepted call sites (OFFINF_VN), in piece order
    uint32_t m_totalSlots = 0;
    const char* m_labelPrefix = "_faopt_";
    int32_t m_labelCounter = 0;

    CODCH* m_current = nullptr;  // the change record made last
    std::vector<std::unique_ptr<CODCH>> m_records;
    const OTPassContext m_cx;

private:
    FA_AREA* newArea(uint32_t start, uint32_t end);
    void freeAreas();
};

// The function-call optimization of a link: one update run with the pass's
// tree and the VN update phases.
void fa_main(const OTPassContext& cx);
