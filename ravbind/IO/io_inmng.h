// IOInputManage: the front of input loading for a link.  It walks the input option's
// entries in command-line order and hands each to the object loader; a failed entry
// does not stop the others, and the link process decides what follows.
#pragma once
#include <cstdint>

#include "IO/io_ldobj.h"

class IOInputManage {
public:
    IOInputManage(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
        : m_loader(model, program, debug) {}
    // Loads every input of a link; false after 3000 or when an entry failed.
    bool loadFiles(int form, int& process);
    void dump() const;
    IOLoadObject m_loader;
    int64_t m_posNextAbsFile = -1;
};
