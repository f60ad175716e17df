/* The parallel expansion's optimization messages 31 to 35 and the lines
 * that tell them under pexp,verbose. */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_MESSAGE_H
#define BORVELKX_PARALLELEXPAND_PEXP_MESSAGE_H

#include <cstdint>

struct DictSymbol;
struct ParallelSection;

/* Records the symbol under the message number for the section, once. */
void Pexp_AddSectionMessage(ParallelSection* section, DictSymbol* symbol, uint32_t number);
/* Writes and prints the messages of every region and its sections. */
void Pexp_OutputMessages(void);

#endif
