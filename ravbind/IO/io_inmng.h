// IOInputManage: the front of input loading for a link.  It walks the input option's
// entries in command-line order and hands each to the object loader; a failed entry
// does not stop the others, and the link process decides what follows.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "IO/io_ldobj.h"

class IOInputManage {
public:
    IOInputManage(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
        : m_loader(model, program, debug), m_model(model) {}
    // Loads every input of a link; false after 3000 or when an entry failed.
    bool loadFiles(int form, int& process);
    // Reads the headers of the library option's libraries, then of the default
    // libraries of RAVB_LIBRARY1 to 3, numbers their modules and builds the symbol
    // index.  False after a message.
    bool createLibraryHeaderList();
    // The converter's input: loads the next absolute file of the input option alone.
    // 0 loaded, 1 failed, -254 no input left.
    int loadAbsFileForConvert(int process);
    // The library search: while references stay undefined, selects the members that
    // define them and loads them, until a pass selects nothing new.
    bool searchLibraries(int form, int process);
    void dump() const;
    std::vector<std::unique_ptr<IOLibraryHeader>> m_libraryHeaders;
    std::vector<IOLibraryHeader*> m_sortedHeaders;
    IOLibrarySymbolIndex m_librarySymbols;
    IOLoadObject m_loader;
    int64_t m_posNextAbsFile = -1;

private:
    bool addLibraryHeader(const char* name, int origin);
    OBLinkModel& m_model;
};
