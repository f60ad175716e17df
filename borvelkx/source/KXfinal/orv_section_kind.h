/*
 * Section kinds of symbols and names, the kind letters, and the width of the
 * absolute address that reaches a symbol.
 */
#ifndef BORVELKX_KXFINAL_ORV_SECTION_KIND_H
#define BORVELKX_KXFINAL_ORV_SECTION_KIND_H

#include <cstdint>

struct DictSymbol;

int32_t orv_section_kind(const DictSymbol* symbol, int32_t gbr_as_data);
int32_t orv_base_section_kind(const DictSymbol* symbol, int32_t gbr_as_data);
int32_t orv_gbr_kind(const DictSymbol* symbol);
int32_t orv_section_kind_by_name(const char* name);
const char* orv_section_letter(int32_t kind);
int32_t orv_address_width(const DictSymbol* symbol);
int32_t orv_fixed_address(const DictSymbol* symbol, uint32_t* address);
int32_t orv_element_size(const DictSymbol* symbol);
/* The width of a parameter-record absolute-address byte (1 16, 2 20, 3 28, 4 32), 0 none. */
int32_t orv_abs_setting_width(int32_t setting);

#endif
