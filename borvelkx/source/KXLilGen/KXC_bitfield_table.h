/*
 * The extraction tables of KXC_bitfield_table.cpp: the named forms and the
 * selection rows (index = width 1..32, cells for 1-, 2- and 4-byte
 * containers) of the signed and unsigned fields on the constant-shift and
 * the dynamic-shift models.
 */
#ifndef BORVELKX_KXLILGEN_KXC_BITFIELD_TABLE_H
#define BORVELKX_KXLILGEN_KXC_BITFIELD_TABLE_H

struct BfForm {
    const char* name;
    const char* steps;
};
struct BfRow {
    const char* cell[3];
};

extern const BfForm kSignedConstForms[], kUnsignedConstForms[], kSignedDynForms[], kUnsignedDynForms[];
extern const BfRow kSignedConstRows[33], kUnsignedConstRows[33], kSignedDynRows[33], kUnsignedDynRows[33];

#endif
