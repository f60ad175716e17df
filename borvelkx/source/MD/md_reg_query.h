/*
 * What the machine description tells the register allocator about the KX
 * register set: the register code that an allocator register number and part
 * identifier stand for, how the allocator may use a register, which register
 * file it belongs to, and how many register codes there are.  The numbering
 * itself (codes, numbers, identifiers) is the physical register table's.
 */
#ifndef BORVELKX_MD_MD_REG_QUERY_H
#define BORVELKX_MD_MD_REG_QUERY_H

#include <cstdint>

/* Usage bits: allocatable scratch, allocatable preserved, kept from global
 * allocation (3 local scratch, 5 never allocated). */
enum : uint8_t { MD_USAGE_NOT_GLOBAL = 0x01, MD_USAGE_LOCAL_SCRATCH = 0x03, MD_USAGE_NEVER = 0x05,
                 MD_USAGE_PRESERVED = 0x08, MD_USAGE_SCRATCH = 0x10 };
/* Attributes: the register file of a register. */
enum : uint16_t { MD_ATTR_GENERAL = 0x1, MD_ATTR_SINGLE = 0x2, MD_ATTR_DOUBLE = 0x4, MD_ATTR_SPECIAL = 0x10,
                  MD_ATTR_STATUS = 0x80, MD_ATTR_DSP_DATA = 0x200, MD_ATTR_DSP_ACCUM = 0x400 };

int32_t mdRegCodeOf(int32_t reg_no, int32_t identifier);
uint8_t mdRegUsageOf(int32_t code);
uint16_t mdRegAttributeOf(int32_t code);
int32_t mdRegCodeCount(void);

#endif
