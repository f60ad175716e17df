// DWRelocationList: the debug view of the main frame's debug relocation list.
// The relocations of one debug piece stand together in offset order, as the
// loader made them; a relocated field of a debug section is never read from its
// bytes but from the addend of its relocation.  A position is the relocation's
// index plus one (0: none).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CM/cm_list.h"

class OBRelocationList;
struct OBRelocationTerm;
class xxRelocationListEx;

typedef uint32_t DWRelPos;

class DWRelocationList {
public:
    DWRelocationList();
    ~DWRelocationList();
    DWRelocationList(const DWRelocationList&) = delete;
    DWRelocationList& operator=(const DWRelocationList&) = delete;
    void attach(OBRelocationList* list);
    // memory=low: the list is brought into memory in its key-ordered paged form
    // (once per link, before the first .debug_info piece is parsed); the
    // positions taken before no longer hold.  0 after 3320.
    uint16_t replaceWithPagedForm(const CMList& pieces);
    bool isPagedForm() const { return m_paged != nullptr; }
    OBRelocationList* list() const { return m_list; }
    DWRelPos findFirstRelocation(CMPosition piece);
    DWRelPos nextRelocationOfPiece(DWRelPos position) const;
    // The relocation of the start relocation's piece at exactly that offset,
    // searching forward; none once a greater offset or another piece is met.
    DWRelPos findRelocationAt(uint32_t offset, DWRelPos start) const;
    CMPosition pieceOf(DWRelPos position) const;
    uint32_t offsetOf(DWRelPos position) const;
    int32_t getAddend(DWRelPos position) const;
    void setAddend(DWRelPos position, int32_t value);
    void changeAddend(int add, DWRelPos position, uint32_t amount);
    // The symbol of the first term that has one.
    CMPosition symbolOf(DWRelPos position) const;
    // Makes the first term that has a symbol refer to another one.
    void setSymbol(DWRelPos position, CMPosition symbol);
    void setOffset(DWRelPos position, uint32_t offset);
    // A new one-term relocation of the same piece: a copy of the first term
    // with the offset and the addend given.  It is appended, so that the
    // positions taken before hold; 0 after 3320.
    DWRelPos duplicate(DWRelPos position, uint32_t offset, int32_t addend);
    // Whether the relocation's symbol is the section symbol of .debug_loc or
    // .debug_ranges.
    bool isDebugLocRelocation(DWRelPos position) const;
    bool isDebugRangesRelocation(DWRelPos position) const;
    // Enters the relocations added since the last call under the names of the
    // symbols they refer to (all but the .debug_info section symbols).
    uint16_t buildSymbolHash();
    // The next relocation after the cursor (from the first when it is 0) that
    // refers to the symbol, and whose piece lies in the named section when a
    // name is given; 0 at the end.
    DWRelPos findSymbolLoc(CMPosition symbol, const char* sectionName, uint32_t& cursor) const;
    void reset();
    // The status bits of a relocation: deleted with what it describes, and
    // already handled by an update that reaches it twice.
    enum { DELETED = 0x01, HANDLED = 0x08 };
    uint8_t getStatus(DWRelPos position) const;
    void setStatus(DWRelPos position, uint8_t status);
    // Deleted: its field is no longer written.
    void markDeleted(DWRelPos position);
    // The address the relocation names: its symbol's address plus the addend.
    uint32_t getTargetAddress(DWRelPos position) const;
    // size bytes were removed (mode 0) or inserted (mode 1) at offset address
    // of the piece: every debug relocation against the piece's section symbol
    // follows (a value inside removed bytes comes to their start).
    uint16_t updateSectionRelAddend(int mode, CMPosition piece, uint32_t start, uint32_t address, uint32_t size);
    // An addend that a table moved for the edit being reported: the section
    // update of that edit leaves it alone.  beginEdit forgets them.
    void editAddend(int add, DWRelPos position, uint32_t amount);
    void editSetAddend(DWRelPos position, int32_t value);
    void beginEdit() { m_edited.clear(); }
    // In .debug_info, the terms of relocations against the symbol whose value
    // is before take after.
    uint16_t updateEquRel(CMPosition symbol, int32_t before, int32_t after);
    // Prints the relocations of the pieces of one debug section, in list order.
    void dumpSection(const char* sectionName) const;
    // Every debug relocation, numbered from 1 as its position, and with
    // withHash the symbol-name hash that finds them (investigate DW_RL and
    // DW_RL1).
    void dump(bool withHash) const;

private:
    void dumpRow(uint32_t index, uint32_t number, bool withSection) const;
    void indexPieces();
    OBRelocationList* m_list = nullptr;
    std::unique_ptr<xxRelocationListEx> m_paged;
    std::unordered_map<CMPosition, uint32_t> m_firstOfPiece;
    uint32_t m_indexed = 0;
    std::unordered_map<std::string, std::vector<DWRelPos>> m_symbolHash;
    uint32_t m_hashed = 0;
    std::vector<uint8_t> m_status;
    std::vector<DWRelPos> m_edited;
};

// The address of a symbol in the domain of the pieces' addresses as they
// stand: a section symbol gives its piece's address; another symbol its value,
// taken relative to its piece while the values are relative.
uint32_t dw_symbolAddress(CMPosition symbol);
// Whether a symbol is the section symbol of a piece.
bool dw_isSectionSymbol(CMPosition symbol);

// The kind index of a debug section name (Part of the manager's kind table): 0
// .debug_info to 10 .debug_str, -1 for any other name.
int dw_getSectionIndex(const char* name);
// The text of a pointer or position in the dumps: "%#08x", or "XXXXXXXX" when
// the developer item LOG=1 is given (so that dumps of two runs compare).
const char* dw_formatPosition(const void* value);
