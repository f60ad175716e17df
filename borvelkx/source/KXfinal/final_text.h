/*
 * Small text pieces of the final output's writers: label names, decimal and
 * hexadecimal numbers in the fields of the current text stream.
 */
#ifndef BORVELKX_KXFINAL_FINAL_TEXT_H
#define BORVELKX_KXFINAL_FINAL_TEXT_H

#include <cstdint>
#include <string>

/* "L" and the label number, in a static buffer. */
const char* Label_Text(int32_t label);
/* Decimal texts of a 32-bit value and of its low 16 bits taken as signed. */
void Decimal_Text(int32_t value, char* buffer);
void Decimal16_Text(int32_t value, char* buffer);
void Decimal_Put(int16_t stream, int32_t value, int16_t field);
/* Four or eight upper-case hexadecimal digits. */
void Text_PutHex16(int16_t stream, uint32_t value, int16_t field);
void Text_PutHex32(int16_t stream, uint32_t value, int16_t field);
/* A number in the assembler's hexadecimal notation, H' and upper-case
 * digits: with digits 2, 4 or 8 that many (the value cut to them, leading
 * zeros kept), with 0 as many as the value needs.  Every H' number of the
 * final output's texts comes from here. */
std::string Hex_Text(uint32_t value, int32_t digits);
/* "L", the number and ":"; counts the label in the common parameter record. */
void Text_PutLabelDef(int16_t stream, int32_t label, int16_t field);

#endif
