/* The parallel expansion's optimization messages 31 to 35 and the lines
 * that tell them under pexp,verbose. */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_MESSAGE_H
#define BORVELKX_PARALLELEXPAND_PEXP_MESSAGE_H

#include <cstdint>

struct DictSymbol;
struct ParallelRegion;
struct ParallelSection;

/* Records the symbol under the message number for the section, once. */
void Pexp_AddSectionMessage(ParallelSection* section, DictSymbol* symbol, uint32_t number);
/* Message 31 for a region: written under pexp,message, printed under pexp,verbose. */
void Pexp_ReportRegion(const ParallelRegion* region);
/* The section's records as messages; a nameless symbol ends the section's writing. */
void Pexp_WriteSectionMessages(const ParallelSection* section);
/* The section's records as verbose lines, a nameless symbol shown by its address. */
void Pexp_PrintSectionMessages(const ParallelSection* section);
/* Writes and prints the messages of every region and its sections. */
void Pexp_OutputMessages(void);

#endif
