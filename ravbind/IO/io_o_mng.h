// IOOutputManager: writes the result of a link.  It builds the output tables of
// the file in their fixed order, lays the whole file out in memory, writes it to
// a temporary name beside the output and renames it only when it is complete, so
// that a failed link never leaves a half-written file or spoils an earlier one.
#pragma once
#include <cstdint>

#include "CM/cm_string.h"
#include "IO/io_file.h"

class OBLinkModel;
class IOSymbolTable;
class IOSeparateObjectTable;
class IOSeparateSymbolTable;
struct CDOutputItem;
class OBRelocationList;
class OBStartList;

class IOOutputManager {
public:
    IOOutputManager(OBLinkModel& model, OBStartList& start, OBRelocationList& program, OBRelocationList& debug)
        : m_model(model), m_start(start), m_program(program), m_debug(debug) {}
    // The absolute form: the output and sdebug options choose the writers.
    uint16_t writeAbsoluteOutput();
    // The sectrel form: a plain relocatable ELF file.
    uint16_t writeRelocatableFile();
    // The dobj form: the relocatable file (with sdebug without its debug contents,
    // beside the debug file), then its dsy file.
    uint16_t writeDebugObjectOutput();

    // The strip process's file: kind 1 for an input without section headers, else 2;
    // with backup an existing file of the name is kept under the extension abk first.
    uint16_t writeAbsoluteFile(uint16_t kind, uint16_t backup);
    // Renames an existing file to its backup name (warning 1200); false after 3302.
    uint16_t backupAbsFile(const char* name);
    // The absolute file without debug contents and the separate debug file.
    uint16_t writeSdebugAbsolute();

    // The debug file of the sdebug pair, or of several outputs.
    uint16_t writeSdebugDBG();
    // One file per output entry (several outputs, or sdebug with a restricted one).
    uint16_t writeSeparateFile();
    // The single output entry restricted to sections or to an address range.
    uint16_t writeRangeFile(const CDOutputItem& entry);

private:
    // One file of the form; split as in IOSectionHeaderList::createSectionHeaders.
    // The strip output of an input without section headers.
    uint16_t writeWithoutSections(const char* name, uint16_t backup);
    // kept, when given, receives the file's symbol table.
    uint16_t writeFile(int form, int split, const char* name, IOSymbolTable* kept = nullptr);
    // The files of a divided output, from the link's output symbol table.
    uint16_t writeWholeFile(const IOSymbolTable& output, const char* name);
    uint16_t writeSectionFile(const IOSymbolTable& output, const char* name, const CDOutputItem& entry, bool debug);
    uint16_t writeAddressRangeFile(const IOSymbolTable& output, const char* name, const CDOutputItem& entry,
                                   bool debug);
    uint16_t writeDividedFile(const char* name, const IOSeparateObjectTable& objects, IOSeparateSymbolTable& symbols,
                              uint32_t headerBase, bool whole, bool debug, bool rangeSizes);
    OBLinkModel& m_model;
    OBStartList& m_start;
    OBRelocationList& m_program;
    OBRelocationList& m_debug;
};

// Writes bytes to a temporary file beside name and renames it to name; false
// after the file message (3300, 3302).
bool io_writeComplete(const char* name, const uint8_t* bytes, uint32_t size);

// An output written piece by piece under a temporary name beside its final name,
// which it takes only at commit: an output that fails half-way (or a run that
// aborts) leaves no partial file and an earlier output untouched.  The messages
// name the final file.
class IOCompleteFile {
public:
    explicit IOCompleteFile(const char* name);
    ~IOCompleteFile();
    IOCompleteFile(const IOCompleteFile&) = delete;
    IOCompleteFile& operator=(const IOCompleteFile&) = delete;
    // False after 3300.
    bool open();
    // False after 3302.
    bool write(const void* bytes, uint32_t count);
    // Closes the temporary file, which is then complete; false after 3301
    // (the temporary file is removed).  An earlier file is not touched.
    bool finish();
    // Finishes and renames; false after 3301 or 3302 (the temporary file is
    // removed).  The file of an earlier run is set aside until the run ends.
    bool commit();
    // The file of an earlier run under `name` is to be kept as `backupName`
    // once the run completes (1200 when the new file takes its name); until
    // then both stay as they were.  False after 3302 when the backup name
    // cannot take a file.
    static bool keepEarlierAs(const char* name, const char* backupName);
    // A run that the user interrupts puts the files of the earlier run back in
    // place of the ones it made; any other end removes them.
    static void restoreEarlier();
    static void dropEarlier();
    // The successful end: the requests to end the run are held from here on
    // (one that came before ends the run with 3410 and the earlier files
    // back), and the earlier files go.
    static void completeRun();
    // Closes and removes the temporary file.
    void abandon();
    const char* getName() const { return m_name.c_str(); }
    // The open temporary file, for writers that write through an IOFile.
    IOFile& getFile() { return m_file; }

private:
    CMString m_name;
    CMString m_temporary;
    IOFile m_file;
};

class IOImage;
struct IOSection;

// A file written front to back: every part goes at its offset, the gap before it
// filled with zero bytes.  False after the file's message.
class IOFileStream {
public:
    explicit IOFileStream(IOCompleteFile& file) : m_file(file) {}
    uint32_t position() const { return m_position; }
    bool padTo(uint32_t offset);
    bool write(const uint8_t* bytes, uint32_t count);
    bool fill(uint8_t value, uint32_t count);
    // An image of one part, from its base on.
    bool put(const IOImage& part);
    // A section's contents from its pieces, at the header's offset.
    bool putContents(const IOSection& header, uint8_t value);

private:
    IOCompleteFile& m_file;
    uint32_t m_position = 0;
};

