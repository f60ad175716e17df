// IOFile: the one buffered file class through which the linker reads and writes
// every file.  It keeps the name it was opened with split into its parts, gives each
// stream a 32 KB buffer and keeps a program-wide registry of the streams open for
// writing, so that an aborted run deletes its half-written outputs.
// IOFileWithErrorHandler turns failures into the user messages 3300 to 3303;
// IOOutputFile also closes at destruction.  Paths accept "/" and "\".
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_set>

#include "CM/cm_list.h"
#include "CM/cm_string.h"
#include "IO/io_buff.h"

struct IOFileStatus {
    uint32_t m_device = 0;
    uint16_t m_zero = 0;
    uint16_t m_links = 0;
    uint32_t m_rdev = 0;
    uint32_t m_size = 0;
    uint32_t m_accessTime = 0;
    uint32_t m_modifyTime = 0;
    uint32_t m_changeTime = 0;
    uint32_t m_reserved[3] = {0, 0, 0};
};

class IOFile {
public:
    enum { BUFFER_SIZE = 32768 };
    IOFile();
    IOFile(const char* name, const char* mode);
    explicit IOFile(const char* name);
    ~IOFile();
    IOFile(const IOFile&) = delete;
    IOFile& operator=(const IOFile&) = delete;

    virtual bool ioOpen(const char* name, const char* mode);
    bool ioClose();
    uint32_t ioRead(void* buffer, uint32_t count);
    char* ioReadString(char* buffer, uint32_t size);
    bool ioReadLine(CMString& out);
    virtual bool ioWrite(const void* bytes, uint32_t count);
    bool ioWriteString(const char* text);
    virtual long ioSeek(long offset, int origin);
    long ioRewind() { return ioSeek(0, 0); }
    long ioSeekEnd() { return ioSeek(0, 2); }
    long ioGetPosition();
    long ioGetSize();
    // The size of a regular file opened for reading, from the host's record of it
    // instead of seeking to its end and back; anything else as ioGetSize finds it.
    long ioGetReadSize();
    int ioFlush();
    bool ioGetStatus(IOFileStatus& record);
    bool ioReopen(const char* mode);
    bool ioAddReadFile();
    bool ioRename(const char* oldName, const char* newName);
    bool ioRemove(const char* name);
    int ioBackup(const char* name, const char* backupName);
    bool isOpen() const { return io_File != nullptr; }
    void dump();

    static CMString ioMakeFileName(const char* name, const char* extension);
    static CMString ioGetFullPath(const char* name);
    static CMString ioMakeTempName(const char* directory, const char* prefix);

    // The owner's stream is cleared when the abort path closes it, so that the owner
    // never closes it a second time.
    static void registerOpenFile(FILE* stream, const char* name, const char* mode, IOFile* owner = nullptr);
    static void unregisterOpenFile(FILE* stream);
    static void removeOpenFiles();
    static uint32_t openFileCount();
    // Work files and folders that a run makes and removes itself.  The ones still
    // registered when the run aborts are removed with the open outputs, newest
    // first, so a folder goes after the files made in it.
    static void registerTemporary(const char* path);
    static void unregisterTemporary(const char* path);
    static uint32_t temporaryCount();

    int32_t io_error = 0;
    FILE* io_File = nullptr;
    CMString io_full_name;
    CMString io_path_name;
    CMString io_file_name;
    CMString io_ext_name;
    CMString io_module_name;
    CMString io_full_path;

    // The names of a file as ioOpen records them (full name, parts, full path) and
    // the host path it would open, without opening it; false where ioOpen fails
    // before it opens anything.
    bool ioTakeName(const char* name, CMString& host);

protected:
    void splitName(const char* name);

    char io_buffer[BUFFER_SIZE];
    CMPoolList io_readFiles{50};
    // The read files' full paths in capitals: the duplicate check without a walk.
    std::unordered_set<std::string> io_readKeys;
};

class IOFileWithErrorHandler : public IOFile {
public:
    IOFileWithErrorHandler() {}
    bool ioOpen(const char* name, const char* mode) override;
    bool ioWrite(const void* bytes, uint32_t count) override;
    long ioSeek(long offset, int origin) override;
    bool ioOpenWithSearch(const char* name, const char* mode);
    bool ioSaveImage(IOBuffer& buffer, const char* name);

    uint8_t io_file_type = 0;
    CMString io_str_command;
};

class IOOutputFile : public IOFileWithErrorHandler {
public:
    IOOutputFile() {}
    ~IOOutputFile();
    IOBuffer m_buffer;
};

// The name as the host opens it: "\" separators become "/".
CMString io_hostPath(const char* name);

int splitFileName(const CMString& name, CMString& directory, CMString& base, CMString& extension);
void splitPathName(CMString& path, const char* extension);
void addDefaultExtension(CMString& path, const char* extension);
void addExtensionIfNone(CMString& path, const char* extension);
int expandWildcard(const char* pattern, CMString& out, char separator);
void stripEnclosingChar(CMString& s, char c);
void toBackslashes(CMString& s);
bool getFullPathName(const CMString& name, CMString& out);

// While one lives, getFullPathName resolves relative names against the working
// directory as it was read the first time inside it, instead of asking the host for
// every name: a link of many objects opens and names them all within one scope.
// Nothing inside a scope may change the working directory.
class IOWorkingDirectoryScope {
public:
    IOWorkingDirectoryScope();
    ~IOWorkingDirectoryScope();
    IOWorkingDirectoryScope(const IOWorkingDirectoryScope&) = delete;
    IOWorkingDirectoryScope& operator=(const IOWorkingDirectoryScope&) = delete;
};
bool fileMayExist(const CMString& name);

// The directory for temporary files: RAVB_TMP, else TMPDIR, else /tmp.
CMString io_getTempDirectory();
