/*
 * Compiler-made label symbols of the PowerPC target: every label of a function
 * becomes a named dictionary symbol, so that label addresses can be reached
 * through the table of contents.  The table lives from the first pass of the
 * parameter expansion to the end of its late pass.
 */
#ifndef BORVELKX_PARAMEXPAND_LABEL_SYMBOLS_H
#define BORVELKX_PARAMEXPAND_LABEL_SYMBOLS_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

void PE_OpenLabelTable(void);
void PE_CloseLabelTable(void);
/* Every LABEL_DEF of a block's label list, in list order. */
void PE_RegisterBlockLabels(ILNode* label_list);
/* Makes sure a LABEL_DEF has a symbol and enters it into the table. */
void PE_RegisterLabel(ILNode* label_def);
DictSymbol* PE_NewLabelSymbol(int32_t label_number);
/* A LABEL_REF without an operand gets an ID of its label's symbol. */
void PE_ResolveLabelRef(ILNode* node);

#endif
