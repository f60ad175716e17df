// Edits of the resolved symbol list that options ask for: forced definitions of
// references nobody defines (define), symbols left out of the output (delete), and
// the name lookup these edits and the entry option share.
#pragma once
#include <cstdint>

class OBSymbolList;
struct OBSymbol;
class OBSymbolHashSub;

// The chain of global symbols whose name equals name (C names are their own
// decoded form), or no entry.
OBSymbolHashSub ob_findDecodeSymbol(const OBSymbolList& list, const char* name);
// Whether an undefined reference is already tied to a definition of its own input.
bool ob_isBoundInSameInput(const OBSymbol& symbol);
// Turns the open references of a chain into a definition: the value of the symbol
// target (false after 2132 when target has no definition), or an absolute value.
bool ob_defineSymbol(OBSymbolList& list, OBSymbolHashSub chain, const char* target);
bool ob_defineSymbol(OBSymbolList& list, OBSymbolHashSub chain, uint32_t value);
// Marks the definitions of name (of the file or module file when one is given) as
// deleted by option; the number of symbols marked.
int ob_deleteSymbol(OBSymbolList& list, int kind, const char* name, const char* file);
// The debug descriptions of the definitions that ob_deleteSymbol will mark
// leave the parsed debug tables (before those are written).
void ob_deleteSymbolDebug(OBSymbolList& list, const char* name, const char* file);
// Deletes the symbols that carry the mark of the delete option without being
// deleted yet: those that a relocatable input with link information brought in.
void ob_deleteMarkedSymbols(OBSymbolList& list);
// The hide option: every live local symbol of no type, object, function or bit
// type gets a name "$CNCL_<n>" (n from 1, skipping names in use); references of a
// relocatable input tied to it follow.  False when no name is left or memory ran out.
bool ob_hideLocalSymbols(OBSymbolList& list);
// Whether a name is already a hidden one: "$CNCL_" and at least one digit, digits only.
bool ob_isHiddenName(const char* name);
class OBLinkModel;
// The link step "delete symbol" for the dobj form: exported definitions and
// imported references take their "$DLL$" names, every other symbol but the section
// symbols is deleted.  False when an export or import file cannot be read.
bool ob_deleteSymbolByForm(OBLinkModel& model, int form);
