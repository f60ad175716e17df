// Files, directories and path names.  Paths given by users may use `\` or `/`
// as separators; every routine here accepts both.
#pragma once
#include <string>
#include <vector>

// True for `/` and `\`.
inline bool Plat_IsSeparator(char c) { return c == '/' || c == '\\'; }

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

// Removes a file; 0 or -1.
int Plat_RemoveFile(const char *path);
// Renames a file over an existing one; 0 or -1.
int Plat_RenameFile(const char *from, const char *to);
