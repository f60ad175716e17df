/*
 * What the per-kind printers of the node dump share: the printer type, the
 * checked field reads, the padded child prefix, flag lists, name tables and
 * the stable identity that stands where a link's address is printed.
 */
#ifndef BORVELKX_MDUMP_MDUMP_KINDS_H
#define BORVELKX_MDUMP_MDUMP_KINDS_H

#include <cstddef>
#include <cstdint>

#include "IL_Tree/node_mgr.h"
#include "MDUMP/il_field_table.h"

namespace mdump {

using Printer = void (*)(const ILNode* node, char* child_prefix);

struct NamedPrinter {
    int32_t kind;
    Printer printer;
};

constexpr size_t kPrefixBytes = 512;

/* The internal error of a field read that the node's kind does not own. */
[[noreturn]] void FieldError(int line);

/* A field of the node, after checking that its kind owns it. */
int32_t Field(const ILNode* n, ILFieldId id);
uint32_t UField(const ILNode* n, ILFieldId id);
template <class T> const T* Link(const ILNode* n, ILFieldId id)
{
    if (!ILField_Owns(n, id))
        FieldError(__LINE__);
    return static_cast<const T*>(ILField_Link(n, id));
}

/* Appends the 15 blanks of a continuation line to the child prefix (when
 * they fit) and prints the buffer. */
void PrintPad(char* child_prefix);

/* "( " and the names of the set flags, each with a blank, then ")" or
 * "none )".  The text lives in one of a few static buffers. */
struct FlagName {
    bool set;
    const char* name;
};
const char* FlagList(const FlagName* flags, size_t count);

/* A value named by the first pair that holds it, "error" otherwise. */
struct ValueName {
    int32_t value;
    const char* name;
};
const char* NameOf(const ValueName* names, size_t count, int32_t value);

/* The 32 bits printed where a record's address stands: the address folded
 * to 32 bits, 0 for none.  It does not change while the record lives. */
uint32_t Identity(const void* p);
/* Starts the numbering afresh (at the start of a function's dump). */
void ResetIdentities();

/* The LIL register-number names (0 "UNDEFINED", "error" for a number without
 * one) and the register-part names, shared by the LIL printers. */
const char* RegisterName(int32_t reg_no);
const char* RegisterPartName(int32_t part);

/* The printers of each group of kinds. */
const NamedPrinter* MilOperandPrinters(size_t* count);
const NamedPrinter* LilOperandPrinters(size_t* count);
const NamedPrinter* LilOperationPrinters(size_t* count);
const NamedPrinter* LilOperationPrinters2(size_t* count);
const NamedPrinter* CallAndPragmaPrinters(size_t* count);

/* The integer-condition and completer names of the LIL operations. */
const char* IntConditionName(int32_t code);
const char* CompleterName(int32_t code);

} // namespace mdump

#endif
