/*
 * Literal pools on the object side: the byte offset of a literal in the pool
 * that the refiner laid out for it, the PC-relative loads that read it, and
 * the pool itself with the relocations of its address entries.  The pools are
 * the PS_LITDATA records of the stream: Args[4] is the pool's offset in the
 * code section, Args[2] its odd-start (1) and trailing-pad (2) bits, Args[5]
 * and Args[6] the refiner's 2-byte and 4-byte literal tables.
 */
#ifndef BORVELKX_KXFINAL_OBJ_POOL_H
#define BORVELKX_KXFINAL_OBJ_POOL_H

#include <cstdint>
#include <string>

enum { POOL_2BYTE = 1, POOL_4BYTE = 2 };

/* The offset of a literal from the base of the pool that the current
 * instruction's loads read, -1 when that pool does not hold it. */
int32_t obj_find_literal(int32_t size, uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol);
/* As obj_find_literal, then in the function's later pools; the pool found
 * becomes the one that obj_pool_disp measures to. */
int32_t obj_find_literal_any(int32_t size, uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol);
/* The label of the pool that the last look-up found and the literal's offset
 * in it (-1 and -1 before any). */
void obj_last_literal(int32_t* pool_label, int32_t* offset);
/* The PC-relative field of a load of the literal at offset in that pool. */
uint32_t obj_pool_disp(int32_t scale, int32_t offset, uint32_t mask);
/* Writes the pool of the current PS_LITDATA record. */
void obj_emit_literal_pool(void);
/* The load of a symbol's address or of a label's into Rn: MOV.L @(disp,PC),Rn. */
uint32_t obj_load_address_word(uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol, uint32_t reg);

/* The symbol of a literal is a constant of the unit's constant pools (the
 * literal holds its value). */
bool obj_is_constant_literal(const void* symbol);
/* A literal of a section of the literal pools names the constant at its
 * addend by that constant's label; the name of that label, or false for
 * any other symbol. */
bool obj_constant_pool_label(const void* symbol, uint32_t addend, std::string* name);

/* The relocation name of a symbol: "_" and its name, "__$" and the name for
 * a static. */
const char* obj_symbol_relocation_name(const void* symbol);

#endif
