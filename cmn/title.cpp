// The listing page header: the product title padded to the listing width, the
// compilation's start time and a right-aligned page number.
#include "cmn/title.h"

#include <cstring>

#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/product.h"

static char number_text[24];
static int number_length;

static void PutDigits(int64_t n) {
  if (n >= 10)
    PutDigits(n / 10);
  number_text[number_length++] = static_cast<char>('0' + n % 10);
  number_text[number_length] = '\0';
}

int Title_NumberWidth(int32_t number) {
  number_length = 0;
  number_text[0] = '\0';
  int64_t n = number;
  if (n < 0) {
    number_text[number_length++] = '-';
    n = -n;
  }
  PutDigits(n);
  return number_length >= 19 ? -1 : number_length;
}

const char *Title_NumberText() { return number_text; }

int Title_PrintHeader(char *buffer, int16_t page) {
  if (buffer == nullptr || page < 0)
    Msg_Fatal(nullptr, 4873, nullptr, CMN_EXIT_INTERNAL);
  const COMINF *c = Cominf_GetCurrent();
  int width = (c == nullptr || c->list_file_width == 0) ? 97 : c->list_file_width - 31;
  int length = static_cast<int>(std::strlen(CMN_PRODUCT_TITLE));
  std::memcpy(buffer, CMN_PRODUCT_TITLE, length);
  while (length < width)
    buffer[length++] = ' ';
  if (c != nullptr) {
    size_t t = strnlen(c->compile_start_time, sizeof c->compile_start_time);
    std::memcpy(buffer + length, c->compile_start_time, t);
    length += static_cast<int>(t);
  }
  buffer[length++] = ' ';
  buffer[length++] = ' ';
  int d = Title_NumberWidth(page);
  if (d < 0)
    Msg_Fatal(nullptr, 4873, nullptr, CMN_EXIT_INTERNAL);
  std::memcpy(buffer + length, "PAGE ", 5);
  length += 5;
  for (int i = d; i < 4; ++i)
    buffer[length++] = ' ';
  std::memcpy(buffer + length, number_text, d);
  length += d;
  buffer[length++] = '\n';
  buffer[length] = '\0';
  return length - 1;
}
