/*
 * The object byte sink.  The object's section contents are laid out before
 * they are written (the ELF writer reserves each section's place in the
 * file); a put seeks the current section's place once, when a run
 * of puts into that section begins, and the place's write position, the
 * section's location counter and the run's piece grow together.  2- and
 * 4-byte puts are host values and go out in the object's byte order; the
 * bss kinds count their bytes and write none.
 */
#include "KXfinal/obj_sink.h"

#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/orv_section.h"

#include <cstdint>
#include <cstring>
#include <new>

int32_t ObjSink_Raw;
int32_t ListSuppressAddress;
uint32_t GlobalRegisterSet[2];

namespace {

SectionPiece* piece_first;
SectionPiece* piece_last;
bool reserving;

bool is_bss_kind(int32_t kind) { return kind == 3 || kind == 13 || kind == 14; }

/* Makes the current section's record the object writer's current section and
 * positions the file at its write position. */
void orv_obj_select_section()
{
    SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    if (!e)
        LOGICAL_ERROR(1, "the current section has no object section record");
    Elf_CurrentSection = e;
    if (!is_bss_kind(Sec.current_kind))
        Elf_SeekSection();
}

} // namespace

void ObjSink_Reset(void)
{
    for (SectionPiece* p = piece_first; p;) {
        SectionPiece* next = p->next;
        delete p;
        p = next;
    }
    piece_first = piece_last = nullptr;
    ObjSink_Raw = 0;
    GlobalRegisterSet[0] = GlobalRegisterSet[1] = 0;
}

SectionPiece* ObjSink_FirstPiece(void) { return piece_first; }

void orv_obj_put_bytes(const void* bytes, int32_t n)
{
    SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    const bool same = piece_last && e && piece_last->has_name && e->name && piece_last->name == e->name &&
                      Elf_CurrentSection == e;
    if (!same) {
        orv_obj_select_section();
        SectionPiece* p = new (std::nothrow) SectionPiece{};
        if (!p)
            Back_FatalMessage(3021, nullptr);
        p->has_name = e->name != nullptr;
        if (e->name)
            p->name = e->name;
        p->start = (uint32_t)Elf_PlaceWritePosition();
        if (piece_last)
            piece_last->next = p;
        else
            piece_first = p;
        piece_last = p;
        if (!is_bss_kind(Sec.current_kind) && p->has_name)
            Elf_AddContentRecord(p->name.c_str(), (uint32_t)Elf_PlaceOf(p->name.c_str()));
    }
    piece_last->length += (uint32_t)n;
    if (!reserving && e->name)
        Elf_NoteSectionData(e->name);
    if (!is_bss_kind(Sec.current_kind)) {
        const int32_t convert = (n == 4 || n == 2) && !ObjSink_Raw ? 1 : 0;
        Elf_PutItem(bytes, n, n, 0, convert);
        Elf_AdvancePlace((uint32_t)n);
    }
    e->end += n;
}

void orv_obj_put_zero_units(int32_t unit_code, int32_t count)
{
    /* Zeros in any byte order are zeros: a large area goes out in a few
     * large puts, not one put per unit. */
    static const uint8_t zero[4096] = {};
    const int64_t size = unit_code == 0 ? 1 : unit_code == 1 ? 2 : unit_code == 3 ? 4 : 0;
    const int64_t chunk = is_bss_kind(Sec.current_kind) ? INT32_MAX & ~(int64_t)3 : (int64_t)sizeof zero;
    for (int64_t left = count > 0 ? size * count : 0; left > 0;) {
        const int64_t n = left < chunk ? left : chunk;
        orv_obj_put_bytes(zero, (int32_t)n);
        left -= n;
    }
}

void orv_obj_put_reserved_units(int32_t unit_code, int32_t count)
{
    reserving = true;
    orv_obj_put_zero_units(unit_code, count);
    reserving = false;
}

int32_t orv_obj_put_byte(uint8_t value)
{
    orv_obj_put_bytes(&value, 1);
    return 1;
}

int32_t orv_obj_put_word(uint16_t value)
{
    orv_obj_put_bytes(&value, 2);
    return 2;
}

int32_t orv_obj_put_long(uint32_t value)
{
    orv_obj_put_bytes(&value, 4);
    return 4;
}

/* The object-code column: rows of ten characters, a value split over rows
 * from its most significant byte, a placeholder in angle brackets. */

namespace {

char* current_row() { return CodePieceQueue.pieces[CodePieceQueue.last]; }
int32_t row_column() { return (int32_t)std::strlen(current_row()); }

bool open_row()
{
    if (CodePieceQueue.last + 1 >= CODE_PIECE_MAX)
        return false;
    ++CodePieceQueue.last;
    current_row()[0] = 0;
    return true;
}

void put_at_column(int32_t column, const char* text)
{
    char* row = current_row();
    int32_t at = (int32_t)std::strlen(row);
    while (at < column && at < CODE_PIECE_WIDTH)
        row[at++] = ' ';
    for (const char* p = text; *p && at < CODE_PIECE_WIDTH; ++p)
        row[at++] = *p;
    row[at] = 0;
}

} // namespace

void orv_hex_digits(uint64_t value, int32_t n, char* buffer)
{
    static const char digits[] = "0123456789ABCDEF";
    int32_t at = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const unsigned byte = (unsigned)(value >> (8 * i)) & 0xFF;
        buffer[at++] = digits[byte >> 4];
        buffer[at++] = digits[byte & 15];
    }
    buffer[at > 0 ? at : 0] = 0;
}

void orv_list_code_value(uint64_t value, int32_t n, int32_t bracketed)
{
    if (n <= 0)
        return;
    if (CodePieceQueue.last < 0 && !open_row())
        return;
    int32_t remaining = n;
    int32_t column = row_column();
    char hex[2 * 8 + 1];
    for (;;) {
        const int32_t need = 2 * remaining + (bracketed ? 2 : 0);
        if (column != 0)
            ++column;
        if (column != 0 && CODE_PIECE_WIDTH - column < need) {
            if (!open_row())
                return;
            column = 0;
        }
        if (CODE_PIECE_WIDTH - column < 2) {
            if (!open_row())
                return;
            column = 0;
        }
        if (CODE_PIECE_WIDTH - column >= need)
            break;
        const int32_t fit = (CODE_PIECE_WIDTH - column - (bracketed ? 1 : 0)) / 2;
        orv_hex_digits(value >> (8 * (remaining - fit)), fit, hex);
        put_at_column(column, hex);
        column += 2 * fit;
        remaining -= fit;
        if (remaining == 0)
            return;
    }
    if (bracketed) {
        put_at_column(column, "<");
        ++column;
    }
    orv_hex_digits(value, remaining, hex);
    put_at_column(column, hex);
    if (bracketed)
        put_at_column(column + 2 * remaining, ">");
}

void orv_list_code_byte(int32_t value, int32_t bracketed)
{
    orv_list_code_value((uint64_t)(int64_t)(int8_t)value, 1, bracketed);
}

void orv_list_code_word(int32_t value, int32_t bracketed)
{
    orv_list_code_value((uint64_t)(int64_t)(int16_t)value, 2, bracketed);
}

void orv_list_code_long(int32_t value, int32_t bracketed)
{
    orv_list_code_value((uint64_t)(uint32_t)value, 4, bracketed);
}

void orv_list_location(uint32_t location)
{
    if (!ListSuppressAddress)
        List_PutOffset(location);
}

void orv_list_marker(const char* text, int32_t n)
{
    char marker[4] = {};
    std::strncpy(marker, text, (size_t)(n < 3 ? (n > 0 ? n : 0) : 3));
    List_PutSection(marker, 0);
}

void orv_put_size_suffix(int16_t stream, int32_t index, int16_t field)
{
    static const char* const suffix[3] = {".B", ".W", ".L"};
    if (index >= 0 && index <= 2)
        FinalIo_PutText(stream, suffix[index], field);
}

void orv_mark_global_register(int32_t number)
{
    if (number >= 0 && number <= 62)
        GlobalRegisterSet[number / 32] |= 1u << (number % 32);
}
