// Path and string routines that know both separators and the double-byte
// code page, and the lookup of a directory from an environment variable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// 1 when the lengths are equal and that many leading bytes agree (`/` and `\`
// count as equal), else 0.
int Path_Equal(int length1, int length2, const char *path1, const char *path2);
// Copies the file-name part of `path` to `dest`: 1 when the path had no
// separator, 0 when it had one, -1 for a null argument.
int16_t Path_StripDirectory(char *dest, const char *path);
// Index of the first character after the last `\`, `/` or `:` (a `\` that is
// the second byte of a double-byte character does not count); 0 when none.
int Path_FileNameOffset(const char *path);
// The part of a path after its last `/` or `\` byte (the whole path when it
// has neither), null for null.  Unlike Path_FileNameOffset it knows neither
// drive letters nor double-byte characters: the names it gives are those the
// debug line table and the listing have always shown.
const char *Path_BaseName(const char *path);
inline size_t Path_FileNameOffset(const std::string &path) {
  return static_cast<size_t>(Path_FileNameOffset(path.c_str()));
}
// Copies a string with its terminator into a buffer of `size` bytes: 0; -1
// when it does not fit (the buffer then holds as much as fits, terminated)
// or there is no buffer.  A null source copies as "".
int16_t Str_Copy(char *dest, size_t size, const char *src);
// Value of an environment variable as a directory text ending in a separator
// (a `/` is added when the value ends in neither `/` nor `\`), in a static
// buffer overwritten by every call; "" for an empty value; null when unset or
// longer than 1000 characters.
char *Env_GetDirectory(const char *name);
