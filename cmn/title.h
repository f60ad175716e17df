// The listing page header line.
#pragma once
#include <cstdint>

// Writes the page header for `page` into `buffer` (room for list_file_width +
// 2 bytes, and at least 160): title padded to list_file_width - 31 (97 when
// the width is 0), compile_start_time, two blanks, "PAGE ", blanks, the
// number, a newline.  Returns its length without the newline.  A negative page
// or a null buffer is internal error 4873 (status 11).
int Title_PrintHeader(char *buffer, int16_t page);
// Decimal text of `number` into a static buffer (Title_NumberText); returns
// its length, or -1 when the text would reach 19 characters.
int Title_NumberWidth(int32_t number);
const char *Title_NumberText();
