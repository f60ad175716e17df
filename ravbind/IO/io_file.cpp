// Buffered files, the open-file registry and the file-name functions.
#include "IO/io_file.h"

#include <new>
#include <vector>
#include <string>
#include <initializer_list>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "platform/dir.h"
#include "platform/fs.h"

namespace {
struct OpenFileRecord {
    FILE* m_stream;
    CMString m_name;
    IOFile* m_owner;
};

CMPoolList& registry() {
    static CMPoolList list(50);
    return list;
}

std::vector<std::string>& temporaries() {
    static std::vector<std::string> list;
    return list;
}

char* g_lineBuffer = nullptr;
size_t g_lineBufferSize = 0;

void nullPointer(const char* code, const char* function, const char* reason = "Null Pointer") {
    CMMessage::instance().internalError(code, "IO/io_file", __LINE__, reason, function);
}

// name inside one non-empty directory of RAVB_DIR.
CMString inSearchDir(const CMString& dir, const char* name) {
    CMString path(dir);
    if (!Plat_IsSeparator(dir.charAt(dir.getLength() - 1))) path += '/';
    path += name;
    return path;
}

// Index of the last path separator, -1 when there is none.
// Where the file part of a name starts (after its last separator) and where its
// extension starts (its last dot inside the file part; the end when none).
struct NameParts {
    int32_t m_file = 0;
    int32_t m_extension = 0;
};

NameParts nameParts(const char* text, int32_t length) {
    NameParts parts;
    for (int32_t i = length - 1; i >= 0; --i)
        if (Plat_IsSeparator(text[i])) {
            parts.m_file = i + 1;
            break;
        }
    parts.m_extension = length;
    for (int32_t i = length - 1; i >= parts.m_file; --i)
        if (text[i] == '.') {
            parts.m_extension = i;
            break;
        }
    return parts;
}

int32_t lastSeparator(const CMString& s) { return nameParts(s.c_str(), s.getLength()).m_file - 1; }
}  // namespace

CMString io_hostPath(const char* name) {
    if (!name || !strchr(name, '\\')) return CMString(name);
    CMString s(name);
    char* w = s.getWorkBuffer(s.getLength() + 1);
    if (!w) return s;
    for (char* p = w; *p; ++p)
        if (*p == '\\') *p = '/';
    return CMString(w);
}

IOFile::IOFile() {}

IOFile::IOFile(const char* name, const char* mode) { ioOpen(name, mode); }

IOFile::IOFile(const char* name) { io_full_name = name; }

IOFile::~IOFile() {
    if (io_File) {
        unregisterOpenFile(io_File);
        fclose(io_File);
        io_File = nullptr;
    }
    for (CMPosition p = io_readFiles.getHeadPosition(); p;) delete static_cast<CMString*>(io_readFiles.getNext(p));
    io_readFiles.removeAll();
    io_readKeys.clear();
}

void IOFile::splitName(const char* name) {
    io_path_name.empty();
    io_file_name.empty();
    io_ext_name.empty();
    io_module_name.empty();
    if (!name || !*name) return;
    const int32_t length = static_cast<int32_t>(strlen(name));
    const NameParts parts = nameParts(name, length);
    io_file_name.assign(name + parts.m_file, length - parts.m_file);
    io_ext_name.assign(name + parts.m_extension + 1, length - parts.m_extension - 1);
    io_module_name.assign(name + parts.m_file, parts.m_extension - parts.m_file);
    io_path_name.assign(name, parts.m_file - 1);
}

bool IOFile::ioOpen(const char* name, const char* mode) {
    io_error = 1;
    if (!name) { nullPointer("5006", "(IOFile::ioOpen)"); return false; }
    if (!mode) { nullPointer("5007", "(IOFile::ioOpen)"); return false; }
    if (io_File && !ioClose()) return false;
    io_error = 1;
    CMString host;
    if (!ioTakeName(name, host)) return false;
    io_File = fopen(host.c_str(), mode);
    if (!io_File) return false;
    setvbuf(io_File, io_buffer, _IOFBF, BUFFER_SIZE);
    registerOpenFile(io_File, io_full_name.c_str(), mode, this);
    io_error = 0;
    return true;
}

bool IOFile::ioTakeName(const char* name, CMString& host) {
    CMString keep(name);
    io_full_name = keep;
    splitName(keep.c_str());
    if (!getFullPathName(keep, io_full_path)) return false;
    if (io_file_name.charAt(0) == '.') return false;  // no base name: never opened
    host = io_hostPath(keep.c_str());
    return true;
}

bool IOFile::ioClose() {
    io_error = 1;
    if (!io_File) { io_error = 0; return true; }
    FILE* f = io_File;
    io_File = nullptr;
    unregisterOpenFile(f);
    int r = fclose(f);
    if (r != 0) return false;
    io_error = 0;
    return true;
}

uint32_t IOFile::ioRead(void* buffer, uint32_t count) {
    io_error = 1;
    if (!buffer) { nullPointer("5008", "(IOFile::ioRead)"); return 0; }
    if (!io_File) { nullPointer("5009", "(IOFile::ioRead)"); return 0; }
    size_t n = fread(buffer, 1, count, io_File);
    io_error = ferror(io_File) ? 1 : 0;
    return static_cast<uint32_t>(n);
}

char* IOFile::ioReadString(char* buffer, uint32_t size) {
    io_error = 1;
    if (!buffer) { nullPointer("5010", "(IOFile::ioReadString)"); return nullptr; }
    if (!io_File) { nullPointer("5011", "(IOFile::ioReadString)"); return nullptr; }
    if (size == 0) { buffer[0] = 0; io_error = 0; return buffer; }
    if (!fgets(buffer, static_cast<int>(size + 1 > 0x7FFFFFFF ? 0x7FFFFFFF : size + 1), io_File)) {
        io_error = ferror(io_File) ? 1 : 0;
        return nullptr;
    }
    size_t len = strlen(buffer);
    if (len > 0 && buffer[len - 1] == '\n') {
        buffer[--len] = 0;
        if (len > 0 && buffer[len - 1] == '\r') buffer[--len] = 0;
    }
    io_error = 0;
    return buffer;
}

bool IOFile::ioReadLine(CMString& out) {
    long size = ioGetSize();
    long pos = ioGetPosition();
    if (size == -1 || pos == -1 || pos >= size) return false;
    size_t need = static_cast<size_t>(size - pos) + 1;
    if (g_lineBufferSize < need) {
        char* nb = static_cast<char*>(malloc(need));
        if (!nb) return false;
        free(g_lineBuffer);
        g_lineBuffer = nb;
        g_lineBufferSize = need;
    }
    if (!ioReadString(g_lineBuffer, static_cast<uint32_t>(need - 1))) return false;
    if (ferror(io_File)) return false;
    out = g_lineBuffer;
    return true;
}

bool IOFile::ioWrite(const void* bytes, uint32_t count) {
    io_error = 1;
    if (!bytes) { nullPointer("5012", "(IOFile::ioWrite)"); return false; }
    if (!io_File) { nullPointer("5013", "(IOFile::ioWrite)"); return false; }
    if (count == 0) return false;
    if (fwrite(bytes, 1, count, io_File) != count) return false;
    io_error = 0;
    return true;
}

bool IOFile::ioWriteString(const char* text) {
    if (!text) { nullPointer("5014", "(IOFile::ioWriteString)"); return false; }
    if (!io_File) { nullPointer("5015", "(IOFile::ioWriteString)"); return false; }
    if (!*text) return true;
    return ioWrite(text, static_cast<uint32_t>(strlen(text)));
}

long IOFile::ioSeek(long offset, int origin) {
    io_error = 1;
    if (!io_File) { nullPointer("5016", "(IOFile::ioSeek)"); return -1; }
    int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    if (fseek(io_File, offset, whence) != 0) return -1;
    long pos = ftell(io_File);
    if (pos >= 0) io_error = 0;
    return pos;
}

long IOFile::ioGetPosition() {
    if (!io_File) { nullPointer("5058", "(IOFile::ioGetPosition)"); return -1; }
    return ftell(io_File);
}

long IOFile::ioGetSize() {
    long pos = ioGetPosition();
    if (pos < 0) return -1;
    long size = ioSeek(0, 2);
    if (size < 0) return -1;
    if (ioSeek(pos, 0) < 0) return -1;
    return size;
}

long IOFile::ioGetReadSize() {
    if (!io_File) { nullPointer("5058", "(IOFile::ioGetReadSize)"); return -1; }
    struct stat st;
    if (fstat(fileno(io_File), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long>(st.st_size);
    return ioGetSize();
}

int IOFile::ioFlush() {
    if (!io_File) { nullPointer("5059", "(IOFile::ioFlush)"); return -1; }
    return fflush(io_File);
}

bool IOFile::ioGetStatus(IOFileStatus& record) {
    if (io_full_name.isEmpty()) { nullPointer("5071", "(IOFile::ioGetStatus)", "Specified path is empty"); return false; }
    struct stat st;
    if (stat(io_hostPath(io_full_name.c_str()).c_str(), &st) != 0) return false;
    record = IOFileStatus();
    record.m_device = static_cast<uint32_t>(st.st_dev);
    record.m_links = static_cast<uint16_t>(st.st_nlink);
    record.m_rdev = static_cast<uint32_t>(st.st_rdev);
    record.m_size = static_cast<uint32_t>(st.st_size);
    record.m_accessTime = static_cast<uint32_t>(st.st_atime);
    record.m_modifyTime = static_cast<uint32_t>(st.st_mtime);
    record.m_changeTime = static_cast<uint32_t>(st.st_ctime);
    return true;
}

bool IOFile::ioReopen(const char* mode) {
    CMString name(io_full_name);
    return ioOpen(name.c_str(), mode);
}

bool IOFile::ioAddReadFile() {
    // Paths compare without regard to case, as compareNoCase does.
    std::string key(io_full_path.c_str());
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    try {
        if (!io_readKeys.insert(std::move(key)).second) return false;
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return true;
    }
    CMString* copy = new (std::nothrow) CMString(io_full_path);
    if (!copy || !io_readFiles.addTail(copy)) {
        delete copy;
        CMMessage::instance().putMessage(3320);
    }
    return true;
}

bool IOFile::ioRename(const char* oldName, const char* newName) {
    if (!ioClose()) return false;
    return rename(io_hostPath(oldName).c_str(), io_hostPath(newName).c_str()) == 0;
}

bool IOFile::ioRemove(const char* name) {
    if (!ioClose()) return false;
    return remove(io_hostPath(name).c_str()) == 0;
}

int IOFile::ioBackup(const char* name, const char* backupName) {
    if (!name) { nullPointer("5089", "(IOFile::ioBackup)"); return 3; }
    if (!backupName) { nullPointer("5090", "(IOFile::ioBackup)"); return 3; }
    FILE* f = fopen(io_hostPath(name).c_str(), "r");
    if (!f) return 0;
    fclose(f);
    CMString from = io_hostPath(name), to = io_hostPath(backupName);
    if (rename(from.c_str(), to.c_str()) == 0) return 1;
    if (remove(to.c_str()) != 0) return 2;
    if (rename(from.c_str(), to.c_str()) != 0) return 2;
    return 1;
}

void IOFile::dump() {
    printf("IOFile class object dump\n");
    printf("  io_File        = %p\n", static_cast<void*>(io_File));
    printf("  io_error       = %d\n", io_error);
    printf("  io_full_name   = %s\n", io_full_name.c_str());
    printf("  io_full_path   = %s\n", io_full_path.c_str());
    printf("  io_file_name   = %s\n", io_file_name.c_str());
    printf("  io_path_name   = %s\n", io_path_name.c_str());
    printf("  io_module_name = %s\n", io_module_name.c_str());
    printf("  io_ext_name    = %s\n", io_ext_name.c_str());
    printf("  current opened files ----------\n");
    for (CMPosition p = registry().getHeadPosition(); p;)
        printf("    %s\n", static_cast<OpenFileRecord*>(registry().getNext(p))->m_name.c_str());
    printf("  read files --------------------\n");
    for (CMPosition p = io_readFiles.getHeadPosition(); p;)
        printf("    %s\n", static_cast<CMString*>(io_readFiles.getNext(p))->c_str());
}

CMString IOFile::ioMakeFileName(const char* name, const char* extension) {
    if (!name) { nullPointer("5018", "(IOFile::ioMakeFileName)"); return CMString(); }
    if (!extension) { nullPointer("5019", "(IOFile::ioMakeFileName)"); return CMString(name); }
    // The extension is sought in the file part only: a dot in a directory name
    // ("dir.v1/prog") is no extension.
    CMString s(name);
    int32_t dot = s.reverseFind('.');
    if (dot >= 0 && dot > lastSeparator(s)) return s.left(dot) + extension;
    return s + extension;
}

CMString IOFile::ioGetFullPath(const char* name) {
    if (!name) { nullPointer("5092", "(IOFile::ioGetFullPath)"); return CMString(); }
    CMString full;
    const char* dirs = getenv("RAVB_DIR");
    if (!dirs || !*dirs) { getFullPathName(CMString(name), full); return full; }
    CMString list;
    if (expandWildcard(name, list, '|') == 0 && !list.isEmpty()) {
        getFullPathName(CMString(name), full);
        return full;
    }
    CMString rest(dirs);
    while (!rest.isEmpty()) {
        CMString element = rest.splitAt(';');
        if (element.isEmpty()) continue;
        CMString candidate = inSearchDir(element, name);
        if (expandWildcard(candidate.c_str(), list, '|') == 0 && !list.isEmpty()) {
            stripEnclosingChar(list, '"');
            return list;
        }
    }
    return CMString();
}

CMString IOFile::ioMakeTempName(const char* directory, const char* prefix) {
    CMString templ(directory ? directory : "");
    if (!templ.isEmpty() && !Plat_IsSeparator(templ.charAt(templ.getLength() - 1))) templ += '/';
    templ += prefix ? prefix : "rb";
    templ += "XXXXXX";
    CMString host = io_hostPath(templ.c_str());
    char* w = host.getWorkBuffer(host.getLength() + 1);
    if (!w) return CMString();
    int fd = mkstemp(w);
    if (fd < 0) return CMString();
    close(fd);
    return CMString(w);
}

void IOFile::registerOpenFile(FILE* stream, const char* name, const char* mode, IOFile* owner) {
    if (!strchr(mode, 'w') || strchr(mode, 'r') || strchr(mode, '+')) return;
    OpenFileRecord* r = new (std::nothrow) OpenFileRecord;
    if (!r) return;
    r->m_stream = stream;
    r->m_name = name;
    r->m_owner = owner;
    if (!registry().addTail(r)) delete r;
}

void IOFile::unregisterOpenFile(FILE* stream) {
    for (CMPosition p = registry().getHeadPosition(); p; p = p->m_next) {
        OpenFileRecord* r = static_cast<OpenFileRecord*>(p->m_data);
        if (r->m_stream == stream) {
            delete r;
            registry().removeAt(p);
            return;
        }
    }
}

void IOFile::removeOpenFiles() {
    for (CMPosition p = registry().getHeadPosition(); p;) {
        OpenFileRecord* r = static_cast<OpenFileRecord*>(registry().getNext(p));
        if (r->m_owner && r->m_owner->io_File == r->m_stream) r->m_owner->io_File = nullptr;
        if (fclose(r->m_stream) == 0) remove(io_hostPath(r->m_name.c_str()).c_str());
        delete r;
    }
    registry().removeAll();
    std::vector<std::string>& work = temporaries();
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
        std::string host = io_hostPath(it->c_str()).c_str();
        if (Plat_RemoveFile(host.c_str()) != 0) Plat_RemoveDirectory(host.c_str());
    }
    work.clear();
}

uint32_t IOFile::openFileCount() { return registry().getCount(); }

void IOFile::registerTemporary(const char* path) {
    if (path && *path) temporaries().push_back(path);
}

void IOFile::unregisterTemporary(const char* path) {
    if (!path) return;
    std::vector<std::string>& work = temporaries();
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        if (*it == path) {
            work.erase(std::next(it).base());
            return;
        }
}

uint32_t IOFile::temporaryCount() { return static_cast<uint32_t>(temporaries().size()); }

bool IOFileWithErrorHandler::ioOpen(const char* name, const char* mode) {
    if (IOFile::ioOpen(name, mode)) return true;
    if (name && mode) CMMessage::instance().putMessage(3300, name);
    return false;
}

bool IOFileWithErrorHandler::ioWrite(const void* bytes, uint32_t count) {
    if (IOFile::ioWrite(bytes, count)) return true;
    CMMessage::instance().putMessage(3302, io_full_name.c_str());
    return false;
}

long IOFileWithErrorHandler::ioSeek(long offset, int origin) {
    long r = IOFile::ioSeek(offset, origin);
    if (r == -1) CMMessage::instance().putMessage(3303, io_full_name.c_str());
    return r;
}

bool IOFileWithErrorHandler::ioOpenWithSearch(const char* name, const char* mode) {
    if (IOFile::ioOpen(name, mode)) return true;
    const char* dirs = getenv("RAVB_DIR");
    if (name && mode && dirs) {
        CMString rest(dirs);
        while (!rest.isEmpty()) {
            CMString element = rest.splitAt(';');
            if (element.isEmpty()) continue;
            CMString candidate = inSearchDir(element, name);
            if (IOFile::ioOpen(candidate.c_str(), mode)) return true;
        }
    }
    CMMessage::instance().putMessage(3300, name ? name : "");
    return false;
}

bool IOFileWithErrorHandler::ioSaveImage(IOBuffer& buffer, const char* name) {
    if (!name) { nullPointer("5080", "(IOFileWithErrorHandler::ioSaveImage)"); return false; }
    if (!ioOpen(name, "wb")) return false;
    bool ok = buffer.m_used == 0 || ioWrite(buffer.getData(), buffer.m_used);
    if (!ioClose()) {
        CMMessage::instance().putMessage(3301, name);
        return false;
    }
    return ok;
}

IOOutputFile::~IOOutputFile() {
    if (io_File && !ioClose()) CMMessage::instance().putMessage(3301, io_full_name.c_str());
}

int splitFileName(const CMString& name, CMString& directory, CMString& base, CMString& extension) {
    // The name may be one of the parts it is split into.
    const CMString copy(&name == &directory || &name == &base || &name == &extension ? name : CMString());
    const CMString& whole = copy.isEmpty() ? name : copy;
    const char* text = whole.c_str();
    const int32_t length = whole.getLength();
    const NameParts parts = nameParts(text, length);
    directory.assign(text, parts.m_file);
    base.assign(text + parts.m_file, parts.m_extension - parts.m_file);
    extension.assign(text + parts.m_extension, length - parts.m_extension);
    return 0;
}

void splitPathName(CMString& path, const char* extension) {
    if (path.isEmpty() || !extension) return;
    int32_t sep = lastSeparator(path);
    CMString dir = path.left(sep + 1);
    CMString file = path.mid(sep + 1);
    int32_t dot = file.reverseFind('.');
    if (dot >= 0) file = file.left(dot);
    path = dir + file + "." + extension;
}

void addExtensionIfNone(CMString& path, const char* extension) {
    if (path.isEmpty() || !extension) return;
    int32_t sep = lastSeparator(path);
    CMString file = path.mid(sep + 1);
    if (file.find('.') < 0) {
        path += ".";
        path += extension;
    }
}

void addDefaultExtension(CMString& path, const char* extension) {
    if (path.isEmpty()) return;
    stripEnclosingChar(path, '"');
    if (!extension) return;
    addExtensionIfNone(path, extension);
}

void stripEnclosingChar(CMString& s, char c) {
    if (s.isEmpty()) return;
    if (s.charAt(0) == c) s = s.mid(1);
    if (!s.isEmpty() && s.charAt(s.getLength() - 1) == c) s = s.left(s.getLength() - 1);
    if (s.getLength() < 1) s.empty();
}

void toBackslashes(CMString& s) {
    char* w = s.getWorkBuffer(s.getLength() + 1);
    if (!w) return;
    for (char* p = w; *p; ++p)
        if (*p == '/') *p = '\\';
    s = w;
}

namespace {
// The working directory as read once for an IOWorkingDirectoryScope (empty: not
// read yet), and how many such scopes are open.
std::string g_scopeDirectory;
int g_scopeDepth = 0;

bool workingDirectory(std::string& out) {
    if (g_scopeDepth > 0 && !g_scopeDirectory.empty()) {
        out = g_scopeDirectory;
        return true;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    out = cwd;
    if (g_scopeDepth > 0) g_scopeDirectory = out;
    return true;
}
}  // namespace

IOWorkingDirectoryScope::IOWorkingDirectoryScope() {
    if (g_scopeDepth++ == 0) g_scopeDirectory.clear();
}

IOWorkingDirectoryScope::~IOWorkingDirectoryScope() {
    if (--g_scopeDepth == 0) g_scopeDirectory.clear();
}

// The absolute path with "." and ".." steps and repeated separators taken out, so
// that two spellings of one file give one name (the duplicate-input check compares
// them).  The steps are taken in place in one string: a link names every input
// file through here.
bool getFullPathName(const CMString& name, CMString& out) {
    const char* text = name.c_str();
    std::string path;
    if (!Plat_IsSeparator(text[0])) {
        if (!workingDirectory(path)) return false;
        path += '/';
    }
    path += text;
    std::string joined;
    joined.reserve(path.size());
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = at;
        while (end < path.size() && !Plat_IsSeparator(path[end])) ++end;
        size_t length = end - at;
        if (length == 2 && path[at] == '.' && path[at + 1] == '.') {
            size_t cut = joined.rfind('/');
            joined.resize(cut == std::string::npos ? 0 : cut);
        } else if (length > 0 && !(length == 1 && path[at] == '.')) {
            joined += '/';
            joined.append(path, at, length);
        }
        at = end + 1;
    }
    out = joined.empty() ? "/" : joined.c_str();
    return true;
}

bool fileMayExist(const CMString& name) {
    struct stat st;
    if (stat(io_hostPath(name.c_str()).c_str(), &st) == 0) return true;
    return errno != ENOENT;
}

int expandWildcard(const char* patternIn, CMString& out, char separator) {
    out.empty();
    CMString pattern(patternIn ? patternIn : "");
    stripEnclosingChar(pattern, '"');
    if (pattern.isEmpty()) return -1;
    CMString host = io_hostPath(pattern.c_str());
    glob_t g;
    memset(&g, 0, sizeof g);
    int r = glob(host.c_str(), GLOB_MARK, nullptr, &g);  // glob sorts byte-wise
    if (r != 0) { globfree(&g); return -1; }
    CMString dir, base, ext;
    splitFileName(pattern, dir, base, ext);
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        cm_pollInterrupt();
        const char* path = g.gl_pathv[i];
        size_t len = strlen(path);
        if (len && path[len - 1] == '/') continue;  // a directory
        out += '"';
        out += dir;
        out += Plat_FileNamePart(path);
        out += '"';
        out += separator;
    }
    globfree(&g);
    out.trimRight(separator);
    return 0;
}

CMString io_getTempDirectory() {
    const char* d = getenv("RAVB_TMP");
    if (d && *d) return CMString(d);
    d = getenv("TMPDIR");
    if (d && *d) return CMString(d);
    return CMString("/tmp");
}
