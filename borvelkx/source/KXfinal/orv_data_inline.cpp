/*
 * Inline assembly in the assembly source, and month numbers.  The front end
 * keeps the text of each inline-assembly block in a side file; the assembly
 * writer copies one block, by its offset there, into the source where the
 * block stands, as it is, followed by an .ALIGN 4 that keeps the code after it
 * aligned.  A second block and every later one gets a label line of its own
 * first.  The month number turns the month name of the compile start time into
 * its two digits.
 */
#include "KXfinal/orv_data.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/orv_section.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool block_copied;

uint32_t read_host32(FILE* f, bool* ok)
{
    uint8_t b[4];
    *ok = *ok && std::fread(b, 1, 4, f) == 4;
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

void put_raw(const std::string& text)
{
    const int32_t saved = LineMode;
    LineMode = 1;
    FinalIo_PutText(STREAM_ASM, text.c_str(), FIELD_LABEL);
    LineMode = saved;
}

} // namespace

void Asm_ResetInlineText(void) { block_copied = false; }

void Asm_CopyInlineText(long offset)
{
    FILE* f = Final.inline_asm_file;
    if (!f || std::fseek(f, offset, SEEK_SET) != 0)
        LOGICAL_ERROR(1, "PragmaAsmOffset seek error");
    bool ok = true;
    uint8_t skipped[2];
    ok = std::fread(skipped, 1, 2, f) == 2;
    read_host32(f, &ok);
    read_host32(f, &ok);
    uint32_t length = read_host32(f, &ok);
    if (!ok)
        Back_FatalMessage(3302, KX_Cominf ? KX_Cominf->asm_source_file : nullptr);
    if (length != 0) {
        if (block_copied) {
            /* a number of the unit's own label counter, which no other label has */
            const int32_t label = (int32_t)RF_new_label();
            if (KX_Cominf)
                ++KX_Cominf->label;
            FinalIo_PutText(STREAM_ASM, ("L" + std::to_string(label) + ":").c_str(), FIELD_LABEL);
            FinalIo_NewLine(STREAM_ASM);
        }
        block_copied = true;
        bool held_newline = false;
        while (length > 0) {
            std::string chunk;
            if (held_newline)
                chunk += '\n';
            held_newline = false;
            while (chunk.size() < 30 && length > 0) {
                const int c = std::fgetc(f);
                if (c == EOF) {
                    length = 0; /* a block cut short ends where the file ends */
                    break;
                }
                chunk += (char)c;
                --length;
            }
            if (length == 0) {
                if (!chunk.empty())
                    chunk.pop_back(); /* the text's last byte is its terminator */
                /* a closing newline is the line end that follows */
                if (!chunk.empty() && chunk.back() == '\n')
                    chunk.pop_back();
            } else if (!chunk.empty() && chunk.back() == '\n') {
                chunk.pop_back();
                held_newline = true;
            }
            if (!chunk.empty())
                put_raw(chunk);
        }
    }
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_PutText(STREAM_ASM, ".ALIGN", FIELD_INSTRUCTION);
    FinalIo_PutText(STREAM_ASM, "4", FIELD_OPERAND);
    FinalIo_NewLine(STREAM_ASM);
    if (SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind))
        e->end = (e->end + 3) & ~3;
}

void Date_MonthNumber(char* out, const char* text)
{
    const char m0 = text[0], m1 = m0 ? text[1] : 0, m2 = m1 ? text[2] : 0;
    const char* month = "12";
    if (m0 == 'J' && m1 == 'u' && m2 == 'n') month = "06";
    else if (m0 == 'J' && m1 == 'u') month = "07";
    else if (m0 == 'J') month = "01";
    else if (m0 == 'M' && m1 == 'a' && m2 == 'r') month = "03";
    else if (m0 == 'M') month = "05";
    else if (m0 == 'A' && m1 == 'p') month = "04";
    else if (m0 == 'A') month = "08";
    else if (m0 == 'F') month = "02";
    else if (m0 == 'S') month = "09";
    else if (m0 == 'O') month = "10";
    else if (m0 == 'N') month = "11";
    std::memcpy(out, month, 3);
}
