// Files, directories and path names.  Paths given by users may use `\` or `/`
// as separators; every routine here accepts both.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// True for `/` and `\`.
inline bool Plat_IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the file part of a path starts: after its last separator, 0 when it
// has none.  (cmn/path.h's Path_FileNameOffset also cuts after a drive's `:`
// and knows the double-byte code page.)
inline std::size_t Plat_FileNameStart(const std::string &path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? 0 : cut + 1;
}
inline const char *Plat_FileNamePart(const char *path) {
  const char *part = path;
  for (const char *p = path; *p; ++p)
    if (Plat_IsSeparator(*p)) part = p + 1;
  return part;
}
// The file part of a path (the whole path when it has no separator).
inline std::string Plat_BaseName(const std::string &path) { return path.substr(Plat_FileNameStart(path)); }
// The directory part of a path with its last separator; "" when it has none.
inline std::string Plat_DirectoryOf(const std::string &path) { return path.substr(0, Plat_FileNameStart(path)); }
// Where the extension of the file part starts (its last `.`); npos when the
// file part has no `.`.
inline std::size_t Plat_ExtensionStart(const std::string &path) {
  std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < Plat_FileNameStart(path) ? std::string::npos : dot;
}
// The path with a `/` appended unless it ends in a separator already.
inline std::string Plat_WithSeparator(const std::string &dir) {
  return !dir.empty() && Plat_IsSeparator(dir.back()) ? dir : dir + "/";
}
// True for a path that starts at a root: a separator first, or a drive
// letter, `:` and a separator.
inline bool Plat_IsRootedPath(const std::string &path) {
  if (!path.empty() && Plat_IsSeparator(path[0])) return true;
  return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
         Plat_IsSeparator(path[2]);
}

// Rewrites every `\` to `/` so that the host can open the path.
std::string Plat_HostPath(const std::string &path);

// True when the file (or directory) exists; a test of existence only.
bool Plat_FileExists(const char *path);
// True when the path names a directory.
bool Plat_IsDirectory(const char *path);

// Absolute form of a path (relative names are taken from the current
// directory; `.` and `..` components are folded, links are not resolved).
std::string Plat_AbsolutePath(const std::string &path);

// Host temporary directory: TMPDIR when set and non-empty, else "/tmp".
std::string Plat_TempDirectory();
// A name not yet used in `dir`: dir/prefix + unique part + suffix.  The file is
// created empty (exclusively) so that the name stays reserved; "" on failure.
std::string Plat_UniqueFile(const std::string &dir, const std::string &prefix,
                            const std::string &suffix);

// Wildcard match of one name: `*` any run of characters, `?` one character;
// everything else matches itself (case-sensitive).
bool Plat_WildMatch(const char *pattern, const char *name);

// Names in the directory of `pattern` whose last component matches it, as
// full paths (directory part as given), sorted by byte order; `.` and `..`
// never match.  A pattern without wildcards gives the name itself when it
// exists.  Directories are listed only when `with_directories` is true.
std::vector<std::string> Plat_ListFiles(const std::string &pattern,
                                        bool with_directories = false);

// Identity of a file on the host: two names reach one file when their
// identities are equal.
struct Plat_FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const Plat_FileIdentity &) const = default;
};
// The identity of the file a path names (links followed); false when it does
// not exist.
bool Plat_FileIdentityOf(const char *path, Plat_FileIdentity *identity);
// True when both names exist and reach one file.
bool Plat_SameFile(const char *a, const char *b);
// Size in bytes of an open file, or -1 when the host cannot tell.
long long Plat_OpenFileSize(std::FILE *file);

// Descriptors of files kept open for reading (Plat_ReadAhead hands them out).
// Plat_ReadAt reads count bytes at offset and is false unless all of them
// came; Plat_CloseFile closes a descriptor (a negative one is no file).
bool Plat_ReadAt(int fd, void *buffer, std::size_t count, unsigned long long offset);
void Plat_CloseFile(int fd);
// How many descriptors the process may hold at once, after raising its own
// limit towards `wanted` (never above the limit the system sets for it).
std::size_t Plat_OpenFileLimit(std::size_t wanted);
// Whether this process may write the file, or run it; false when it is absent.
bool Plat_CanWrite(const char *path);
bool Plat_CanExecute(const char *path);

// Removes a file; 0 or -1.
int Plat_RemoveFile(const char *path);
// Renames a file over an existing one; 0 or -1.
int Plat_RenameFile(const char *from, const char *to);

// The contents of a file, held read-only in memory for as long as the object
// lives: mapped where the host can map the file, else read into memory (an
// empty file, a pipe or a device, a host without mappings).  A program that
// only reads a large input thus neither copies it nor keeps a second image
// of it.  The file should not be shortened by another process while it is
// held.
class Plat_FileContents {
 public:
  Plat_FileContents() = default;
  ~Plat_FileContents();
  Plat_FileContents(const Plat_FileContents &) = delete;
  Plat_FileContents &operator=(const Plat_FileContents &) = delete;
  // Loads the file `path` names, replacing what was held; false (and
  // nothing held) when it cannot be opened or read.
  bool load(const char *path);
  // After a load: whether the file could be opened at all (a failed load of
  // a file that opened is a read error, also for a directory).
  bool opened() const { return opened_; }
  const char *data() const { return data_; }
  size_t size() const { return size_; }
  // True when the contents are a mapping of the file rather than a copy.
  bool mapped() const { return mapping_ != nullptr; }
  // Tells the host that the contents before `offset` are done with, so that
  // a mapping's memory can be taken back; what is touched there afterwards
  // is read again from the file, unchanged.
  void doneBefore(size_t offset);

 private:
  void release();
  const char *data_ = "";
  size_t size_ = 0;
  void *mapping_ = nullptr;
  size_t done_ = 0;  // the mapping's pages before this offset are given back
  bool opened_ = false;
  std::string copy_;
};
