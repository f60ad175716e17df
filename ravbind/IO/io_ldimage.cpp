// Loading a module image that is already in memory: the librarian holds every
// member it edits as bytes, and its relocatable extraction and its edits of members
// in the older container hand one of them to the ordinary module reader (or the
// container reader) as a library member.
#include <new>

#include "IO/io_ldobj.h"

bool IOLoadObject::loadImageForLib(const std::vector<uint8_t>& image, const char* module, const char* library,
                                   int form, int process) {
    m_form = form;
    m_process = process;
    try {
        m_buffer = image;
    } catch (const std::bad_alloc&) {
        return fail(3320);
    }
    // No file behind the buffer: every content is read from memory.
    m_size = m_buffer.size();
    setBufferFile("", 0);
    setImage(0, m_size);
    bool member = library && *library;
    CMString display = member ? CMString(library) + "(" + module + ")" : CMString(module);
    io_file_type = member ? IO_KIND_LIB : IO_KIND_REL;
    m_inputLibraryForLib = 1;
    m_libraryModule = member ? 1 : 0;
    m_libraryModuleName = module;
    m_libraryName = member ? library : "";
    bool ok;
    if (classify(m_image, m_imageSize) == IO_KIND_NRL) {
        // A container restores the model itself when it fails.
        ok = loadContainer(display.c_str());
    } else {
        saveObjects();
        ok = loadModule(display.c_str());
        if (!ok) restoreObjects();
    }
    m_libraryModule = 0;
    m_inputLibraryForLib = 0;
    return ok;
}
