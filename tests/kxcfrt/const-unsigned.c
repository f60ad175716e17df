// Constant expressions of declarations follow the usual arithmetic
// conversions: an operand is converted to the type the operation is done in
// (int is 32 bits), and an unsigned type makes comparisons, division,
// remainder and right shifts unsigned.  Every bound below is 1 when the
// condition is evaluated right and -1 (2126) when not; the last line is
// false on purpose and shows that a wrong result is reported.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp kxtest_cmn status 7 kxcfrt %t/t.cmn
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s
// CHECK:      1:24: 2126
// CHECK-NEXT: counts: error=1 warning=0
#define OK(c) ((c) ? 1 : -1)
int a1[OK(!(-1 < 0u) && -1 > 0u && !(-1 <= 0u) && -1 >= 0u)];
int a2[OK(-1 < 0 && -1 < 0L && 'a' - 'b' < 0)];
int a3[OK(0u - 1 > 0 && 0u - 1 == 0xFFFFFFFF && -1 == 0xFFFFFFFF)];
int a4[OK(-1 / 2u == 0x7FFFFFFF && -1 % 10u == 5 && -7 / 2 == -3)];
int a5[OK(-1u >> 31 == 1 && -1 >> 31 == -1 && (-1 >> 1u) < 0)];
int a6[OK((unsigned char)255 + 1 == 256 && (unsigned short)1 - 2 < 0)];
int a7[OK(-1LL < 0u && !(-1LL < 0uLL) && -1 / 2uLL > 0x7FFFFFFF)];
int a8[OK((1 ? -1 : 0u) > 0)];
int a9[OK(-1 > 1u || -1 < 1u)];
int a10[OK(sizeof(int) == 4)];
int a11[OK(-1 < 0u)];
