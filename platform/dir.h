// Directories: create, remove, change into, and the current directory.  Paths
// may use `\` or `/` as separators.
#pragma once
#include <cstdint>
#include <string>

// Creates a directory; fails (-1) when the name exists already, so a caller
// that picks a free name gets that name for itself alone.  0 or -1.
int Plat_MakeDirectory(const char *path);
// Creates a directory that only its owner may read, write or enter (a private
// work folder).  0 when made, 1 when the name exists already (the caller may
// try another), -1 on any other failure.
int Plat_MakePrivateDirectory(const char *path);
// Removes an empty directory; 0 or -1.
int Plat_RemoveDirectory(const char *path);
// Changes the current directory of this process; 0 or -1.
int Plat_ChangeDirectory(const char *path);
// The current directory as an absolute path, "" when the host cannot tell.
std::string Plat_CurrentDirectory();
// Last modification time of a file in seconds of the calendar clock, or -1
// when it does not exist.
int64_t Plat_ModifiedTime(const char *path);
// Result of Plat_OpenCheck.
enum Plat_OpenState { PLAT_OPEN_READABLE, PLAT_OPEN_ABSENT, PLAT_OPEN_DENIED };
// Whether a regular file could be opened for reading: readable, absent, or
// present but not readable (a directory or a protected file).
Plat_OpenState Plat_OpenCheck(const char *path);
