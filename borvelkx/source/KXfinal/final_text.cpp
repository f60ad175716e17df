/*
 * Number and label texts of the assembly writers.
 */
#include "KXfinal/final_text.h"

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "KXfinal/final_io.h"

#include <cstdio>

const char* Label_Text(int32_t label)
{
    static char text[16];
    std::snprintf(text, sizeof text, "L%d", label);
    return text;
}

void Decimal_Text(int32_t value, char* buffer) { std::snprintf(buffer, 12, "%d", value); }

void Decimal16_Text(int32_t value, char* buffer) { std::snprintf(buffer, 12, "%d", (int)(int16_t)(value & 0xFFFF)); }

void Decimal_Put(int16_t stream, int32_t value, int16_t field)
{
    char text[12];
    Decimal_Text(value, text);
    FinalIo_PutText(stream, text, field);
}

void Text_PutHex16(int16_t stream, uint32_t value, int16_t field)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    FinalIo_PutText(stream, text, field);
}

void Text_PutHex32(int16_t stream, uint32_t value, int16_t field)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    FinalIo_PutText(stream, text, field);
}

std::string Hex_Text(uint32_t value, int32_t digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (digits == 2)
        value &= 0xFFu;
    else if (digits == 4)
        value &= 0xFFFFu;
    std::string text = "H'";
    int32_t shown = 8;
    if (digits > 0 && digits < 8)
        shown = digits;
    else if (digits <= 0)
        while (shown > 1 && ((value >> (4 * (shown - 1))) & 0xFu) == 0)
            --shown;
    for (int32_t i = shown - 1; i >= 0; --i)
        text += kDigits[(value >> (4 * i)) & 0xFu];
    return text;
}

void Text_PutLabelDef(int16_t stream, int32_t label, int16_t field)
{
    char text[16];
    std::snprintf(text, sizeof text, "L%d:", label);
    FinalIo_PutText(stream, text, field);
    if (KX_Cominf)
        ++KX_Cominf->label;
}
