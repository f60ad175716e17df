// OBMapManageBinary: the binary map (".bls") of a link, the file through which the
// back end learns where the sections and symbols of the previous link ended up.
// The tables are gathered from the link model after placement, laid out in memory
// block by block, and the file is written whole under a temporary name and renamed
// when complete.  Every word of the file is big-endian, whatever the target's order.
//
// The same object reads the previous map back (the one the objects were compiled
// against, named in their optimization information), checks that the new link
// keeps the addresses those objects rely on, and on a mismatch writes the
// recompile file (".bld") that names the objects to compile again.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct CMListNode;
class OBLinkModel;
class OBSection;
class OBSectionSub;

class OBMapManageBinary {
public:
    struct Entry {
        uint32_t m_name = 0xFFFFFFFFu;
        uint32_t m_address = 0;
        uint32_t m_section = 0;
    };
    struct Section {
        uint32_t m_name = 0xFFFFFFFFu;
        uint32_t m_address = 0;
        uint8_t m_state = 0;  // 0 not next, 1 continue, 2 code next
        uint8_t m_flags = 0;
        uint8_t m_overlay = 0;
        uint8_t m_family = 0;
        uint8_t m_code = 0;
        uint32_t m_size = 0;
        const OBSection* m_section = nullptr;
    };

    // A binary map file read into tables: the previous map, or (for the tests)
    // any image.  Every read is bounds-checked; a read past the end is internal
    // error 5069 and yields 0.
    struct View {
        struct Symbol {
            std::string m_name;
            bool m_hasName = false;
            uint32_t m_address = 0;
            uint32_t m_section = 0;
        };
        struct File {
            std::string m_name;
            std::vector<Symbol> m_statics;
            uint32_t m_functions = 0;
        };
        struct Function {
            std::vector<Symbol> m_statics;
        };
        struct Section {
            std::string m_name;
            uint32_t m_address = 0;
            uint8_t m_state = 0, m_flags = 0, m_overlay = 0, m_family = 0;
        };
        // Where the previous link divided a start group: the section, the module
        // (or object file) and library of the piece, and the division's number.
        struct Divide {
            std::string m_section, m_second, m_third;
            bool m_hasThird = false;
            uint8_t m_flag = 0;
            uint32_t m_value = 0;
            uint32_t m_position = 0;
        };
        uint8_t m_revision = 0;
        bool m_disabled = false;
        std::vector<Divide> m_divides;  // from revision 4
        std::vector<Symbol> m_globals;
        std::vector<File> m_files;
        std::vector<Function> m_functions;
        std::vector<std::string> m_functionNames;  // the n-th function entry of the files
        std::vector<Section> m_sections;
        std::vector<std::string> m_deleted;
        // False after the internal error of a read past the end.
        bool read(const std::vector<uint8_t>& image);
    };

    explicit OBMapManageBinary(OBLinkModel& model) : m_model(model) {}

    // Writes the map of the current link when the map option asks for one; 1, or 0
    // after the message.  Nothing is written for other families, for inputs of CPU
    // kind 5 or without the option.
    int handleMap();
    // The WZ base sections of the reserved top symbols (ROM, RAM, PID; null where
    // none): decides whether this link's map can describe them, lowers the symbols
    // by their alignment margins, or marks the map of the link disabled.
    void registerTopSections(const OBSection* rom, const OBSection* ram, const OBSection* pid);
    // The 36-byte header alone, disabled, and warning 1430; 1, or 0 after the message.
    int outDisableMap(const char* name);
    // The placement state of a section of this link (0 when it has none).
    uint8_t findBMSectionNode(const OBSection* section) const;
    // The file name: the option's, else the first output's with the extension ".bls".
    static std::string fileName();

    // Loads the previous map once per link (flag 1 for placement, 0 otherwise); 1
    // when one is available.
    int readMapfile(int flag);
    // Compares the new link's map with the previous one: 1 when they agree or when
    // there is nothing to compare, 0 on a mismatch (after the recompile file).
    int checkMapAgainstPrevious();
    // The message of a mismatch (2410 or 2416) with the demangled name.
    void reportMapMismatch();
    // The ".bld" file after a failed check: the objects compiled against a map.
    void outputRecompileFile();
    // 1 when the file opens and starts with the magic.
    static bool isMapFile(const char* name);
    // 1 when b's header is newer than a's (a is not a map, or the first of the 36
    // header bytes that differs is lower in a, compared as signed bytes).
    static bool isNewerMapFile(const char* a, const char* b);

    // The previous map's answers for placement and the link-time optimizer
    // (ob_bmap_services.cpp), each table loaded on first use.  May the optimizer
    // remove an unreferenced symbol (its ELF info byte and name): 1 or 0.
    int mayRemoveMapSymbol(uint8_t info, const char* name);
    int isDeletedInPreviousMap(const char* name);
    // Records a symbol the optimizer deleted (its ELF info byte and name) for
    // the deleted-symbol block of this link's map; 0 after internal error 7816
    // for a null name.  The records live for the process: the map of the link
    // is gathered after the optimizer has run.
    static int addDeleteSymbolInfo(uint8_t info, const char* name);
    static std::vector<std::pair<uint8_t, std::string>>& deletedSymbolInfo();
    // Did the previous link divide a start group at this piece: 1 or 0 (1 without
    // a previous map).
    int checkDividePointOneBefore(const OBSectionSub* piece);
    // Does the piece lie before the one the previous link divided at with that
    // division number: 1 or 0.
    int checkDivideAddressOneBefore(const OBSectionSub* piece, uint32_t position);
    // The previous placement state of a section (0, 1, 2), 0xFF when unknown.
    uint8_t checkSectionContinuous(const char* name);
    // The binary-map flag of placement: 1 when a previous map was read whose
    // revision carries divide records (4 or more), else 0.
    uint16_t placementMapFlag();
    // Records a division point that placement chose (its piece and the hole's
    // start - 1) for the divide block of this link's map; 0 after internal error
    // 7814 for a null piece.
    int registerDivideNode(const OBSectionSub* piece, uint32_t position);
    // The division points of this link, in the order placement chose them.
    std::vector<View::Divide> m_divideRecords;
    // Takes a map image as the previous map (for the tests).
    void usePreviousMap(const std::vector<uint8_t>& image);

    // The result of the comparison walk (public for the tests).
    uint32_t m_mismatchNumber = 2410;
    std::string m_mismatchName;
    View m_previousView;
    std::string m_previousName;  // the name the previous map was found under
    std::vector<uint8_t> m_previous;

    // A function of the map: its statics and where its record lies in the file.
    struct Function {
        std::string m_key;  // its name, to find it again within its file
        uint32_t m_name = 0xFFFFFFFFu;
        uint32_t m_address = 0;
        uint32_t m_section = 0;
        std::vector<Entry> m_statics;
        uint32_t m_offset = 0;
    };
    // A source file of the map: its statics and the functions defined in it.
    struct File {
        std::string m_key;
        uint32_t m_name = 0xFFFFFFFFu;
        std::vector<Entry> m_statics;
        std::vector<size_t> m_functions;  // indices into m_functions
        uint32_t m_offset = 0;
    };

    // The tables and the laid-out file (public for the tests).
    bool registerSection();
    // The source files that the symbols' compilation units name, in the order of
    // their first symbol.
    void registerMapFiles();
    // The defined functions of units that name their source, with their global or
    // file-static entries.
    void registerMapFunctions();
    bool registerMapDataSymbols();
    bool buildBinaryMap(const char* base = nullptr);
    // The 36-byte header with the link stamp and the base stamp (the link stamp
    // again when base is null); false after internal error 7821.
    bool createHeader(const char* base, bool disabled, std::vector<uint8_t>& out);
    uint32_t addName(const char* name);
    // The offset of a string of the names pool equal to the name, which is added
    // when none is.
    uint32_t findOrAddName(const std::string& name);
    std::vector<Section> m_sections;
    std::vector<Entry> m_globals;
    std::vector<File> m_files;
    std::vector<Function> m_functions;
    std::vector<uint32_t> m_deleted;
    std::vector<uint8_t> m_names;  // string data, without the length word
    std::vector<uint8_t> m_image;

private:
    uint32_t sectionIndexOf(const OBSection* section) const;
    // Where a symbol was declared: the source file (empty when its unit does not
    // say) and, for a variable declared inside a function, that function's name.
    struct SourceScope {
        std::string m_file;
        std::string m_function;
    };
    SourceScope scopeOf(CMListNode* symbol) const;
    void collectScopes();
    File& fileNamed(const std::string& name);
    size_t functionIn(File& file, const std::string& name, uint32_t address, uint32_t section);
    struct UnitScope {
        CMListNode* m_module = nullptr;
        std::vector<CMListNode*> m_pieces;
        std::string m_source;
        std::unordered_map<std::string, SourceScope> m_variables;  // by symbol name
    };
    std::vector<UnitScope> m_units;
    // The messages of reading the previous map: put, or kept while placement
    // reads it and put by the check against it, so that they end the link after
    // its map step wherever the map was first read.
    void report(uint32_t number, const char* name);
    void putDeferredReports();
    bool m_deferReport = false;
    std::vector<std::pair<uint32_t, std::string>> m_deferred;
    bool loadMapFile(const char* name);
    bool findPreviousMapFile(int flag);
    const char* previousBase() const;
    // The comparisons of the new map with the previous one.
    int sectionClass(uint32_t index) const;
    bool relaxedPair(uint32_t newSection, uint32_t previousSection) const;
    bool walk(const std::vector<View::Symbol>& news, const std::vector<View::Symbol>& previous, bool byPrefix,
              std::string& failed) const;
    bool checkMapGlobals();
    bool checkMapFileStatics();
    bool checkMapFunctionStatics();
    bool checkMapSections();
    struct PieceKey {
        std::string m_section, m_second, m_third;
        bool m_library = false;
        uint8_t m_flag = 0;
        uint32_t m_value = 0;
    };
    PieceKey keyOf(const OBSectionSub& piece) const;
    static bool matches(const View::Divide& record, const PieceKey& key);
    void loadPreviousDeletedSymbols();
    void loadPreviousDivideRecords();
    void indexCurrentPieces();
    // 0 not loaded, 1 loaded, 2 empty, 3 no usable previous map.
    uint8_t m_deletedState = 0, m_divideState = 0, m_sectionsState = 0, m_piecesState = 0;
    std::unordered_set<std::string> m_deletedNames;
    std::vector<std::pair<PieceKey, const OBSectionSub*>> m_currentPieces;
    View m_newView;
    uint8_t m_readerState = 0;  // 0 not tried, 1 loaded, 2 failed
    bool m_built = false;
    OBLinkModel& m_model;
    std::string m_lastName;
    uint32_t m_lastOffset = 0;
    bool m_hasLast = false;
};
