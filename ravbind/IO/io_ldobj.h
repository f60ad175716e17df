// IOLoadObject: reads one input file at a time into the link model.  The whole file
// is read once into one buffer; the ELF header is checked against the link, the
// module record made, each section turned into a piece of the output section of its
// name, and the symbols and relocations handed to the symbol list and the
// relocation lists.  Every offset and count read from the file is checked against
// its size before it is used, and a module that fails part-way is rolled back, so
// that the link model only ever holds whole modules.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "CM/cm_list.h"
#include "CM/cm_string.h"
#include "IO/io_file.h"
#include "IO/io_lbhead.h"
#include "OB/ob_head.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

class OBLinkModel;
class Plat_ReadAhead;
class OBRelocationList;
struct CDInputItem;

// File kinds: relocatable object, absolute file, library, other (binary), relocatable
// with link information; KIND_FAILED when the failure was already reported.
enum { IO_KIND_REL = 0, IO_KIND_ABS = 1, IO_KIND_LIB = 2, IO_KIND_OTHER = 3, IO_KIND_NRL = 4, IO_KIND_FAILED = 0xFF };

class IOLoadObject : public IOFileWithErrorHandler {
public:
    IOLoadObject(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug);
    // memory=low: the relocation lists read their tables back from the inputs.
    bool keepsRelocationsOnFile() const;
    ~IOLoadObject();
    IOLoadObject(const IOLoadObject&) = delete;
    IOLoadObject& operator=(const IOLoadObject&) = delete;
    // Reads the file into the buffer (unless it is there already) and classifies it.
    int detectKind(const char* name);
    // The size of the file that detectKind read last.
    uint64_t getReadSize() const { return m_size; }
    // Classifies the bytes of a buffer (also used on their own by the fuzz target).
    static int classify(const uint8_t* data, uint64_t size);
    bool loadObject(const char* name, int expected, int form, int process);
    bool loadModule(const char* displayName);
    // Loads every module of a relocatable file with link information (the image
    // being read) and applies the link information; a container that fails leaves
    // the link model as before it.
    bool loadContainer(const char* displayName);
    // Loads a raw binary file of the binary option as one section of a binary
    // module; false after the message (the caller restores the link model).
    bool loadBinary(const struct CDInputBinary& item, int form, int process);
    // Loads the modules that an input entry names from its library.
    bool loadLibrary(const CDInputItem& item, int form, int process);
    // Loads one library member: named is set for a member that the input option
    // names, clear for one that the library search selected.
    bool loadLibraryModule(IOLibraryHeader& header, IOLibraryModule& module, bool named);
    // Loads a module image that the librarian holds in memory, an ELF image or a
    // relocatable file with link information: a member of library (display name
    // "library(module)") or, without a library, the object of that name.  false
    // after the message (the link model is as before).
    bool loadImageForLib(const std::vector<uint8_t>& image, const char* module, const char* library, int form,
                         int process);
    // Reads the first 20 bytes of a file and, when it is a library, its header,
    // directory and string table.  0 loaded, 1 not a library, -1 failed.
    int readLibraryHeader(const char* name, IOLibraryHeader& header);
    // Loads the members that the library search marked, library by library.
    bool loadSelectedLibraryModules(std::vector<IOLibraryHeader*>& headers, int form, int process);
    // Loads an absolute file alone, for the converter or the stripper; form: 2 with a
    // symbol table, 0 sections without one, 1 without section headers.
    bool loadAbsolute(const char* name, bool forStrip, int& absoluteForm);
    void saveObjects();
    void restoreObjects();
    void checkAbsoluteSectionOrNot(int form);
    // Frees the file buffer (after the library search).
    void dropBuffer();
    // Takes all debugging information out of the link model: the debug symbols,
    // sections, pieces and relocations.
    void stripDebugInfo();
    void dump() const;

    uint16_t m_isConvert = 0;
    uint16_t m_isStrip = 0;
    uint8_t m_debugFlag = 1;
    uint32_t m_moduleNumber = 0;
    uint16_t m_inputLibraryForLib = 0;
    uint16_t m_readStatus = 0;
    // While the inputs of a link are loaded: their bytes, read ahead in input order.
    Plat_ReadAhead* m_readAhead = nullptr;
    // The library modules loaded because the input option names them: module, library.
    std::vector<std::pair<CMString, CMString>> m_inputLibraryModules;

private:
    struct Saved {
        CMPosition m_module, m_piece, m_debugPiece, m_symbol, m_objectFile;
        uint32_t m_relocations, m_debugRelocations, m_sectionNames, m_symbolNames;
        OBElfHeader m_header;
    };
    bool fail(uint32_t number, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr);
    // The whole file into the buffer, from the read-ahead when it holds the file,
    // else read here, and the buffer named after it; false after the message.
    bool readFile(const char* name);
    bool internal(const char* code, const char* text, unsigned long line);
    bool damaged();
    bool inFile(uint64_t offset, uint64_t size) const { return offset <= m_imageSize && size <= m_imageSize - offset; }
    uint32_t get2(uint64_t at) const;
    uint32_t get4(uint64_t at) const;
    bool alignmentFits(uint32_t align) const;
    bool fileSpan(const uint8_t* at, uint32_t size, uint32_t& fileNumber, uint32_t& fileOffset);
    bool addSectionPiece(uint32_t index, uint32_t kind, uint64_t header, bool absoluteFile);
    // Makes the piece of one section record (contents: info.m_size bytes, unless the
    // kind has none) and merges it into the output section of its name.
    bool addSectionRecord(uint32_t index, uint32_t kind, const OBSectionInfo& info, const uint8_t* contents,
                          bool absoluteFile);
    bool mixedOrderCode(uint32_t kind, const OBSectionInfo& info, bool absoluteFile) const;
    bool readSymbols(uint64_t symtab, uint64_t strtab);
    bool readRelocations(uint64_t header);
    bool readIopSection(uint64_t header);
    bool beginAbsoluteModule();
    // Whether an absolute file's section and program headers agree.
    bool sectionsMatchSegments();
    bool addSectionSymbols(const uint8_t* names, uint32_t nameSize);
    bool loadSegments();
    bool loadAbsoluteSections();
    bool checkOverlaps();
    void dropDebugInformation(CMPosition firstDebugPiece, uint32_t firstDebugRelocation, CMPosition firstSymbol);

    OBLinkModel& m_model;
    OBRelocationList& m_programRelocations;
    OBRelocationList& m_debugRelocations;
    // Points the module reader at size bytes of the buffer from offset on.
    void setImage(uint64_t offset, uint64_t size);
    bool libraryModuleBytes(IOLibraryHeader& header, IOLibraryModule& module, bool whole);

    std::vector<uint8_t> m_buffer;
    uint64_t m_size = 0;
    // The file the buffer was read from and the file offset of its first byte; no
    // name when the buffer holds an image made in memory.
    CMString m_bufferPath;
    uint64_t m_bufferFileOffset = 0;
    // The read-ahead may leave the buffer's file open: its descriptor, until the
    // first deferred piece of the file takes it into the table of deferred code,
    // which then numbers the file m_bufferFileNumber.
    int m_bufferFd = -1;
    bool m_bufferNumbered = false;
    uint32_t m_bufferFileNumber = 0;
    // Names the file behind the buffer, with its descriptor when it was kept open;
    // the file of the buffer before is released.
    void setBufferFile(const char* path, uint64_t offset, int fd = -1);
    // Closes the buffer's file unless deferred code took it.
    void releaseBufferFile();
    // Whether the contents of section `index` stay in the file until they are
    // needed: every piece of the low-memory setting, otherwise pieces of at least
    // kDeferredLeast bytes that no relocation edits.
    static constexpr uint32_t kDeferredLeast = 256;
    bool deferContents(uint32_t index, const uint8_t* contents, uint32_t size) const;
    // The ELF image being read: the whole file, or one member of a library.
    uint8_t* m_image = nullptr;
    uint64_t m_imageSize = 0;
    uint64_t m_nCurrentModuleOffset = 0;
    uint64_t m_nCurrentModuleOffsetReal = 0;
    // Set while a library member is read: its module name and its library.
    uint16_t m_libraryModule = 0;
    CMString m_libraryModuleName;
    CMString m_libraryName;
    CMString m_displayName;
    OBElf32Header m_ehElfHeader;
    uint8_t m_order = 2;
    uint32_t m_sectionNameBase = 0;
    const uint8_t* m_sectionNamePointer = nullptr;
    uint32_t m_sectionNameSize = 0;
    uint32_t m_symbolNameBase = 0;  // of the module's symbol names in the link's table
    uint32_t m_symbolNameSize = 0;
    // Set while the modules of a container are read: their names come from the
    // container's two shared tables, and the module takes its name from the
    // container's module table.
    const uint8_t* m_containerSymbolNames = nullptr;
    uint32_t m_containerSymbolNameSize = 0;
    const uint8_t* m_containerSectionNames = nullptr;
    uint32_t m_containerSectionNameSize = 0;
    CMString m_containerModuleName;
    std::vector<OBLoadSection> m_sectionTable;
    CMPosition m_currentModule = nullptr;
    uint16_t m_entryPointExist = 0;
    CMString m_entryFile;
    CMString m_entrySymbol;
    uint16_t m_entryReported = 0;
    Saved m_saved{};
    uint16_t m_bSaved = 0;
    int m_form = 0;
    int m_process = 0;
};

// Messages name the byte order of a file in words.
const char* io_byteOrderName(uint8_t order);
