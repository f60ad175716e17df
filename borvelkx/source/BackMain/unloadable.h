/*
 * The unloadable table: the named items of bytes, in named groups, that the
 * phases of a run register for the object's unloadable information (the
 * Fortran I/O's common-buffer data, the remote-access control words), each
 * item a chain of byte blocks of the page size.  It stands in the core, so
 * that a phase that fills it needs nothing of the final output.
 */
#ifndef BORVELKX_BACKMAIN_UNLOADABLE_H
#define BORVELKX_BACKMAIN_UNLOADABLE_H

#include <cstdint>
#include <string>

/* Adds count bytes to the item of the group, making either when new (a new
 * group takes value as its key). */
void orv_register_unloadable(const char* group, uint32_t value, const char* item, const char* bytes, int32_t count);
/* Empties the unloadable table (its groups, items and their bytes). */
void orv_reset_unloadable(void);
/* The bytes of an item, empty when absent; value receives its group's key. */
std::string orv_unloadable_bytes(const char* group, const char* item, uint32_t* value);

#endif
