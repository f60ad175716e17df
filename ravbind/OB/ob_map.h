// OBMapManage: the linkage list of a link.  It first copies what the list needs out
// of the link model into a model of its own (the output sections in placement
// order with their pieces, and the listed symbols sorted by address inside each
// piece), then writes the file from that model: the head line, the options and
// messages of the run, the mapping list, and the symbol lists of the output's
// processor family.  The file is written whole under a temporary name and renamed
// when complete.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CM/cm_list.h"

class OBCrc;
class CVMerge;
class OBLinkModel;

// The head of every list file of the linker: the title padded to 50 characters, the
// time of the run, and the heading of the options; false when the time cannot be
// formatted.
bool ob_listHead(std::string& out);
// Writes a list file whole: the head, the options of the run, the error information
// and the body, under a temporary name renamed when complete.  1 when written; 0
// when it could not be (3302 reported for a failed write).
int ob_writeListFile(const char* name, const std::string& head, const std::string& body);
class OBSection;
class OBSectionSub;
class OBModule;
class OBRelocationList;
struct OBSymbol;

// What the optimizer recorded of a listed symbol, in the list's terms: its
// optimization kind (the first that holds of deleted, reached by 8-bit
// absolute accesses, by 16-bit ones, called), its reference count, the marks
// of what the optimizer did to it, the size it had when deleted, its
// accesses of its kind and its calls.  A symbol the optimizer kept no record
// of has them all 0.
struct OBMapOptimizerFields {
    enum : uint8_t { KIND_NONE = 0, KIND_DELETED = 1, KIND_ABS8 = 16, KIND_ABS16 = 32, KIND_CALL = 64 };
    enum : uint8_t {
        MARK_CREATED = 2,
        MARK_CHANGED = 4,
        MARK_MOVED = 8,
        // The access or call form of the kind was applied.
        MARK_ABS8 = 16,
        MARK_ABS16 = 32,
        MARK_CALL = 64
    };
    uint32_t m_count = 0;
    uint32_t m_deletedSize = 0;  // of a deleted symbol only
    uint32_t m_accessCount = 0;  // of the kind's width, for the two access kinds only
    uint32_t m_callCount = 0;
    uint8_t m_kind = KIND_NONE;
    uint8_t m_marks = 0;
};
// The fields of the symbols the optimizer had a record of, which it hands to
// the link model as it releases its records (OBLinkModel::optimizerRecords);
// the list's symbols refer into it while the list is built and written.
struct OBMapOptimizerRecords {
    // In the order of the symbols' addresses once made (a table of every
    // listed symbol of a large link: a hash node each would double it).
    std::vector<std::pair<const OBSymbol*, OBMapOptimizerFields>> m_symbols;
    // Puts the table in the order find reads, once it is filled.
    void order();
    // The fields kept of a symbol, or null.
    const OBMapOptimizerFields* find(const OBSymbol* symbol) const;
};

class OBMapManage {
public:
    enum {
        SHOW_SYMBOL = 1, SHOW_REFERENCE = 2, SHOW_SECTION = 4, SHOW_XREFERENCE = 8, SHOW_VECTOR = 16,
        SHOW_TOTAL_SIZE = 32
    };
    // A place that refers to a symbol: a relocation's field, or an instruction
    // that the tracer found loading the literal word that holds the relocation (the
    // traced records stand in for their relocation when the list is written).
    struct MapReference {
        const OBModule* m_module = nullptr;
        uint32_t m_location = 0;
        const OBSectionSub* m_piece = nullptr;
        std::vector<MapReference> m_traced;
    };
    struct MapSymbol {
        std::string m_name;  // demangled
        uint32_t m_value = 0;
        uint32_t m_size = 0;
        uint8_t m_type = 8;     // 1 object, 2 function, 4 entry, 8 none
        uint8_t m_binding = 1;  // 1 local, 2 global, 4 weak
        const OBSymbol* m_symbol = nullptr;
        // What the optimizer recorded of the symbol, in the link model's table
        // (none without a record: every field then reads 0).
        const OBMapOptimizerFields* m_optimizer = nullptr;
        const OBMapOptimizerFields& optimizer() const {
            static const OBMapOptimizerFields kNone;
            return m_optimizer ? *m_optimizer : kNone;
        }
        // The cross-reference list: the places that refer to the symbol, in the
        // order they were found.
        std::vector<MapReference> m_references;
    };
    struct MapPiece {
        std::string m_fileName;
        std::string m_area;  // the library the piece's module came from ("" outside libraries)
        uint32_t m_start = 0, m_end = 0, m_size = 0;
        std::vector<MapSymbol*> m_symbols;
        const OBSectionSub* m_piece = nullptr;
    };
    struct MapSection {
        std::string m_name;
        uint32_t m_start = 0, m_end = 0, m_size = 0, m_align = 0;
        std::vector<MapPiece> m_pieces;
        const OBSection* m_section = nullptr;
    };
    struct MapModule {
        std::string m_fileName;
        std::string m_area;
        std::vector<MapSymbol*> m_absolute;
    };
    // An input module of the cross-reference list: its global and weak symbols in
    // runs by output section, each run ascending by address.  Modules of one
    // library load share a unit number and form one unit.
    struct XrefModule {
        const OBModule* m_module = nullptr;
        std::string m_fileName;
        uint32_t m_unit = 0;
        int m_load = -1;  // the library load, -1 for a module of its own
        std::vector<MapSymbol*> m_symbols;
    };
    // One record of the relocation list: the reference it made.
    struct XrefRelocation {
        MapSymbol* m_symbol = nullptr;
        size_t m_reference = 0;
        const OBSectionSub* m_piece = nullptr;
        uint32_t m_location = 0;
    };
    // A section symbol: the module and the output section it names.
    struct XrefSection {
        const OBModule* m_module = nullptr;
        const OBSection* m_section = nullptr;
        bool m_listed = false;
    };

    explicit OBMapManage(OBLinkModel& model) : m_model(model) {}
    ~OBMapManage();

    // The show set of the list option (symbol and reference when show is absent or
    // empty).
    static uint8_t showSet();
    // Builds the model and writes the list of a link, a conversion (with the CRC
    // part when a conversion computed one) or a strip (the head part only); 1, or
    // 0 after the message.
    int handleList(const OBCrc* crc = nullptr);
    // The list of a merge: the head part, the entry address, the runs and the
    // overlaps; 0 when written or not asked for, -1 when it cannot be written.
    static int handleListMerge(const CVMerge* merge);
    // The list of a run that a fatal message ends: the head part and, once the
    // sections are placed, the mapping list (and the totals when shown).  Nothing
    // when a list was written already in this job.
    static int handleErrorList();
    // The merge whose list an error list writes (none outside merges).
    static void setCurrentMerge(const CVMerge* merge);
    // Clears the job's list-written flag; the main frame calls it between jobs.
    static void resetForNextJob();

    // The msg_unused notice: message 400 for every global or weak symbol of an
    // input module that nothing refers to (entry points excepted).  1, or 0 after
    // the message of a failed build of the model.
    int notifyUnusedSymbols();
    // Whether this run asks for what needs the relocations as the link bound them
    // (the cross-reference list or the msg_unused notice).
    static bool wantsReferences();
    // A call that the optimizer turned into a PC-relative BSR or BRA: the piece,
    // the call's offset in it and the symbol called.  The list reads them as
    // references of the symbol (an entry without a symbol is ignored).
    struct CallReference {
        CMPosition m_piece = nullptr;
        uint32_t m_offset = 0;
        CMPosition m_symbol = nullptr;
    };
    static std::vector<CallReference>& callReferences();
    // false when no memory is left.
    static bool addCallReference(CMPosition piece, uint32_t offset, CMPosition symbol);

    // The model (public for the tests' dumps).
    bool createSectionList();
    bool createSymbolList();
    std::vector<MapSection> m_sections;
    std::vector<MapSymbol*> m_symbols;  // symbol-table order
    std::vector<MapSymbol*> m_deletedSymbols;  // what the optimizer deleted, symbol-table order
    std::vector<MapModule> m_modules;   // one per input module, in load order

    // The cross-reference model (ob_map_xref.cpp): the second module list, the
    // relocation list and the section symbols.
    bool createXrefModel();
    bool outCrossReference(std::string& out);
    // A PC-relative load at offset of piece whose literal word lies at literal: the
    // relocation in that word gets the instruction as a reference.
    void addTracedReference(const OBSectionSub* piece, uint32_t offset, uint32_t literal);
    // A PC-relative branch or call at offset of piece without a relocation: the
    // symbol of the piece at the target gets the instruction as a reference.
    void addBranchReference(const OBSectionSub* piece, uint32_t offset, uint32_t target);
    // The relocations as the link found them, taken before relocation rewrites them
    // for a relocatable form; the list reads them when it is written.
    // The literal-reference tracer (ob_tracer.cpp): decodes the linked code of
    // every code section of a KX output and adds the references it finds.
    void runTracer();
    struct XrefGroup {
        const OBSectionSub* m_piece = nullptr;
        uint32_t m_offset = 0;  // in the piece
        uint8_t m_type = 0;     // of the record that writes the field
        // The group's records (type, addend, symbol), for the tracer's listing.
        struct Term {
            uint8_t m_type = 0;
            int32_t m_addend = 0;
            const OBSymbol* m_symbol = nullptr;
        };
        std::vector<Term> m_terms;
    };
    static const std::vector<XrefGroup>& capturedGroups();
    static void captureRelocations(const OBLinkModel& model, const OBRelocationList& relocations);
    std::vector<XrefModule> m_xrefModules;
    std::vector<XrefRelocation> m_xrefRelocations;
    std::vector<XrefSection> m_xrefSections;
    bool m_relocatable = false;

private:
    bool outHeader(std::string& out);
    void outMappingList(std::string& out) const;
    void outSymbolList(std::string& out) const;
    void outAbsoluteSymbols(std::string& out) const;
    void outOptimizerLists(std::string& out) const;
    void outOptimizerKindRows(std::string& out, uint8_t kind, uint8_t applied) const;
    std::string countText(uint32_t count) const;
    static std::string infoText(const MapSymbol& s);
    void outTotalSectionSize(std::string& out) const;
    bool outVectorLists(std::string& out) const;
    bool outIdCodeInformation(std::string& out) const;
    std::string symbolLines(const MapSymbol& symbol) const;
    // The developer dump of the model the list was written from (investigate
    // item "MAP": level 1 for a link, 1 or 2 for a conversion, 3 for a strip).
    void dumpMapManage() const;
    void dumpMapSymbol(const MapSymbol& symbol) const;
    // Whether the optimize option is on (the OPT marks and the "done" of the
    // optimizer's lists are written only then).
    static bool optimizeFlag();
    OBLinkModel& m_model;
    uint8_t m_show = 0;
    bool m_optimize = false;
};

// Forgets the relocations the cross-reference list captured (a new job or model).
void ob_clearCapturedRelocations();
