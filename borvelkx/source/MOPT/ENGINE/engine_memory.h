/*
 * The storage of the common-subexpression engine: one allocator of small,
 * short-lived blocks carved out of the pages of one memory section.  A user
 * opens it with initialMemoryBlock, allocates and frees any number of blocks
 * and closes it with deleteMemoryBlock, which drops the whole section, so a
 * block that was never freed costs nothing.  There is one allocator in the
 * process.  Its malloc, calloc and free are the engine's own and never the C
 * library's: they live in the MoptEngine namespace.
 *
 * Every internal error of the engine reads
 * "subexpression elimination error. excuse me.(;_;)", a line break, nine
 * blanks and the text of the routine that found the fault.
 */
#ifndef BORVELKX_MOPT_ENGINE_MEMORY_H
#define BORVELKX_MOPT_ENGINE_MEMORY_H

#include <cstddef>
#include <cstdint>

struct MemSection;

/* The engine's internal error: the fixed prefix, then the routine's text. */
[[noreturn]] void MoptEngineError(const char* file, int line, const char* routine_text);
#define ENGINE_ERROR(text) MoptEngineError(__FILE__, __LINE__, (text))

namespace MoptEngine {

constexpr uint32_t kUnitBytes = 8;
constexpr uint32_t kMinPageUnits = 256;

void initialMemoryBlock(void);
void deleteMemoryBlock(void);
void* malloc(uint32_t bytes);
void* calloc(uint32_t count, uint32_t size);
void free(void* ptr);
[[noreturn]] int32_t linkList(const void* object, const void* key);
void* PassThrough(void* ptr);

/* For tests and dumps: the size in units of the block ptr was handed out in,
 * and whether the allocator is open. */
uint32_t BlockUnits(const void* ptr);
bool IsOpen(void);
/* The number of the current opening (0 before the first): what was found
 * while the allocator was open belongs to one function's batch. */
uint32_t Opening(void);

} // namespace MoptEngine

#endif
