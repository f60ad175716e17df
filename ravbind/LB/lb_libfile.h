// What every reader and writer of the linker's library files shares: the processor
// kinds of members and their display names, and the name hash that the member
// symbol hashes and the library symbol index are built on.  The file layout itself
// (header, member directory, string table, images) is read by IOLibraryHeader for
// the loader and by LBEditLibrary for the librarian, which also writes it.
#pragma once
#include <cstdint>

enum { LB_HEADER_SIZE = 20, LB_ENTRY_SIZE = 20, LB_HASH_BUCKETS = 293 };

// The raw hash value of a name: each byte, sign-extended, is added and the sum
// doubled, modulo 2^32.
uint32_t lb_libraryNameHashValue(const char* name);
// The bucket of a name, 0 to 292.
uint32_t libraryNameHash(const char* name);
// The display name of a processor kind ("" for a kind outside 1 to 13).
const char* getCpuKindName(uint32_t kind);
// The processor kind of an ELF member from its machine and flags; 0 when the machine
// cannot enter a library.
uint32_t lb_getCpuKind(uint32_t machine, uint32_t flags);
// The ELF machine that a processor kind stands for; 0 for an unknown kind.
uint32_t lb_getCpuKindMachine(uint32_t kind);

// Whether a library's header, member directory and string table describe the
// file they stand in, as the writer lays them out: an attribute of 1 or 2, a
// known processor kind, at least one member, the string table right behind
// the directory and opening with a NUL, the name blocks one behind the other
// from its offset 1 to its end, each ending with a NUL, and the member images
// one behind the other from the end of the string table, inside the file
// (bytes behind the last one, as a transfer may pad a file with, are read by
// nobody).  head holds the file from its start up to the end of the string table
// (headSize bytes; fewer is damage too); every number in the byte order of
// byte 6.  Anything else is a damaged library: no offset, size or name of it
// may be taken for a member's.
bool lb_directoryFitsFile(const uint8_t* head, uint64_t headSize, uint64_t fileSize);
