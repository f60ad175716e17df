// LBEditLibrary: the librarian.  One run reads the libraries of the library option
// and the inputs into one list of modules (checking that their processor kinds,
// byte orders and modes go together), applies the edit options to that list
// (extract, delete, replace), and writes the result: a library file in the layout
// the loader reads, or each remaining module as an object file; last the library
// list when the list option asks for one.  Every file it writes goes to a
// temporary name beside its final name first and is renamed only when complete.
//
// With memory=low the librarian keeps no member image in memory between uses:
// each module's image lives in a work file named after the module in a private
// work folder (LIBTMP_<n>, in RAVB_TMP or beside the output), the input files are
// read member by member in place, and a library is written straight from the work
// files.  The folder and its files go when the librarian ends, and an aborted run
// removes them with its other temporary files.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "LB/lb_module.h"

struct CDInputItem;
class CDRename;

class LBEditLibrary : public IOFileWithErrorHandler {
public:
    typedef std::list<std::unique_ptr<LBMonoModule>> ModuleList;
    typedef ModuleList::iterator Node;

    explicit LBEditLibrary(int process) : m_process(process) {}
    ~LBEditLibrary();

    int editLibrary();
    void dumpModuleList();

    // Loading (lb_edit.cpp).
    int handleLibrary();
    int handleInput();
    int loadLibrary(const CDInputItem& item);
    uint32_t readInputFile(const char* name, bool checkDuplicates);
    int getFileType();
    int loadObject(bool olderFormat);
    int mergeCpuKind(uint8_t kind, const char* text);
    void reportIllegalCpu(uint8_t kind, const char* text);
    void reportEncodeType(uint8_t order, const char* text);
    void reportInputFileType(int type, const char* optionText, const char* file);
    // The library checks of a library image in the input: byte order and processor
    // kind; false after the message.
    bool checkLibraryHeader(const char* name);
    // The directory of the library in the input image fits the file.
    bool checkDirectorySize(const char* name);
    // Loads directory entry i of the library in the input image (named library
    // in messages) as the next module; 0 after a message.
    int loadMember(uint32_t i, const char* library);
    // 2301 for a module (once).
    void reportDuplicateModule(LBMonoModule& module);
    // 2301 for every module that shares its name with another; whether any does.
    bool reportModulesOfOneName();
    // The module name of directory entry i of the library in the input image.
    std::string entryModuleName(uint32_t i) const;
    uint32_t entryField(uint32_t i, uint32_t field) const;
    uint32_t entryCount() const;
    // count bytes of the input image at offset (inside it): from memory, or with
    // memory=low read from the open input file; null after 3303.
    const uint8_t* inputAt(uint64_t offset, uint32_t count);
    // memory=low: the work folder (false after 3310) and a module's work file.
    int makeTempDirectory();
    bool moveToWorkFile(LBMonoModule& module);

    // Edit commands (lb_edit_cmd.cpp).
    int handleEditCommands();
    int handleExtract();
    int handleDelete();
    int handleReplace();
    // Renames the local symbols of every member.
    int handleHide();
    int handleStrip();
    // Applies the rename option's groups to every member they name.
    int handleRename();
    Node searchModule(const char* name, Node start);
    Node searchSymbol(const char* name, Node start);
    int deleteOneModule(const char* name);
    int replaceLibraryModules(const std::string& library, const std::vector<std::string>& modules);
    // Puts the module just appended at the place of old, which goes.
    void takePlaceOf(Node old);
    int checkDuplicates();

    // Output (lb_output.cpp).
    int makeLibraryImage();
    int writeLibraryFile();
    int restoreGlobals();
    int saveImages();
    // The relocatable file with link information of one module (lb_relocate.cpp):
    // an ELF module or a container, with its debugging information removed or its
    // local symbols hidden on the way.
    // EDIT_RENAME applies the groups of renames to the loaded member (renamed tells
    // whether a pair was applied; without one out stays empty).
    enum ContainerEdit { EDIT_NONE, EDIT_STRIP, EDIT_HIDE, EDIT_RENAME };
    int makeContainerImage(const LBMonoModule& module, std::vector<uint8_t>& out, ContainerEdit edit = EDIT_NONE,
                           const std::vector<CDRename*>* renames = nullptr, bool* renamed = nullptr);
    // Strips (EDIT_STRIP) or hides (EDIT_HIDE) every member.
    int rebuildEveryModule(ContainerEdit edit);

    // The library list (lb_list.cpp).
    int handleShow();

    int m_process;
    uint32_t m_changed = 0;
    uint32_t m_inputCount = 0;
    uint32_t m_libraryCount = 0;
    const char* m_extension = ".lib";
    std::string m_objectPath, m_objectName, m_libraryPath, m_libraryName;
    std::string m_currentModule;
    uint32_t m_imageSize = 0;
    uint32_t m_imageOffset = 0;
    uint8_t m_attribute = 2;
    uint8_t m_firstAttribute = 0;
    uint8_t m_outputKind = 0;
    uint8_t m_collectedKind = 0;
    uint16_t m_firstModule = 0;
    uint32_t m_modeFlags = 0;
    uint8_t m_order = 0;
    int m_inputKind = 0;
    std::vector<uint8_t> m_input;
    uint16_t m_stripped = 0;
    ModuleList m_modules;
    std::vector<uint8_t> m_output;
    std::string m_name;  // the library being made
    // The output option named the file: a single extracted module takes that name.
    bool m_outputNamed = false;
    // The size of the input file; in memory=low m_input holds only its head (the
    // library header, directory and string table) and m_window one member.
    uint64_t m_inputSize = 0;
    std::vector<uint8_t> m_window;
    bool m_temporary = false;
    std::string m_tempDirectory;
    uint32_t m_workFiles = 0;
    // memory=low: the library being written, complete before it takes its name.
    std::unique_ptr<IOCompleteFile> m_outputFile;
};

// Holds a module's image in memory for one use and gives it back to its work file
// at the end (memory=low); does nothing for an image kept in memory.
class LBImageUse {
public:
    explicit LBImageUse(LBMonoModule& module) : m_module(module), m_ok(module.loadImage()) {}
    ~LBImageUse() { m_module.releaseImage(); }
    LBImageUse(const LBImageUse&) = delete;
    LBImageUse& operator=(const LBImageUse&) = delete;
    bool ok() const { return m_ok; }

private:
    LBMonoModule& m_module;
    bool m_ok;
};

// True when a module name can name its work file as it stands: not empty, no
// directory separator, not "." or "..", and not too long for a file name.
bool lb_plainFileName(const std::string& name);

// The names of a relocatable ELF image (lb_elfnames.cpp): per symbol its name,
// info byte and section index, per section header its name.  Writing them back
// rebuilds the string tables; both are false when the image has no usable symbol
// table or section names.  The renames made are listed in m_changes (kind 0 a
// section, 1 a symbol) so that writing back makes the image's optimization
// information follow them, as a link's renames do.
struct LBNameChange {
    std::string m_old, m_new;
    uint32_t m_kind;
};
struct LBElfNames {
    std::vector<std::string> m_symbols;
    std::vector<uint8_t> m_info;
    std::vector<uint16_t> m_shndx;
    std::vector<std::string> m_sections;
    std::vector<LBNameChange> m_changes;
};
bool lb_readElfNames(std::vector<uint8_t>& image, LBElfNames& names);
bool lb_writeElfNames(std::vector<uint8_t>& image, const LBElfNames& names);
// Renames the local symbols of an image to $CNCL_<n>; false as above.
bool lb_hideLocalSymbols(std::vector<uint8_t>& image);
// Removes the debugging information (debug sections, their relocations and their
// symbols) from an image; false as above or when a kept relocation names a symbol
// of a debug section.
bool lb_stripDebugInformation(std::vector<uint8_t>& image);
