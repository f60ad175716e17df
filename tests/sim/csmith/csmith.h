/* The platform of the csmith programs in the comparison runner
 * (tests/sim/csmith_run.py), the same for the host's build and for the
 * simulator's: the fixed-width integer types and their limits, the integer
 * part of csmith's safe arithmetic (safe_math_int.h, which the runner cuts
 * out of csmith's own header), and the checksum of the globals, a CRC-32 of
 * their bytes computed in 32-bit arithmetic and written by put_hex (out.h),
 * so that no C library beyond <limits.h> and no string literal is needed on
 * the target. */
#ifndef CSMITH_H
#define CSMITH_H

#include <limits.h>
#include "out.h"

typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
#ifndef NO_LONGLONG
typedef long long int64_t;
typedef unsigned long long uint64_t;
#endif

#define INT8_MIN (-127 - 1)
#define INT8_MAX 127
#define UINT8_MAX 255
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535
#define INT32_MIN (-2147483647 - 1)
#define INT32_MAX 2147483647
#define UINT32_MAX 4294967295u
#ifndef NO_LONGLONG
#define INT64_MIN (-9223372036854775807LL - 1)
#define INT64_MAX 9223372036854775807LL
#define UINT64_MAX 18446744073709551615ULL
#endif

/* what csmith's safe arithmetic expects of its platform */
#define STATIC static
#define UNDEFINED(v) (v)
#define LOG_INDEX
#define LOG_EXEC
#define FUNC_NAME(x) (safe_##x)
#include "safe_math_int.h"
#undef FUNC_NAME
#define INT_BIT (sizeof(int) * CHAR_BIT)
#define _CSMITH_BITFIELD(x) (((x) > INT_BIT) ? ((x) % INT_BIT) : (x))

/* The programs (made with --no-argc) print the values they hash only when
 * asked, which nothing here does; the runner takes those printf lines out
 * and the names of the hashed values are dropped, so that the target's
 * build holds no string literal. */
#define transparent_crc(val, vname, flag) crc32_value(val)
#define transparent_crc_bytes(ptr, nbytes, vname, flag) crc32_bytes(ptr, nbytes)

static uint32_t crc32_tab[256];
static uint32_t crc32_context = 0xFFFFFFFFu;

static void crc32_gentab(void)
{
    uint32_t crc;
    int i, j;
    for (i = 0; i < 256; i++) {
        crc = (uint32_t)i;
        for (j = 0; j < 8; j++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        crc32_tab[i] = crc;
    }
}

static void crc32_byte(uint8_t b)
{
    crc32_context = ((crc32_context >> 8) & 0x00FFFFFFu) ^ crc32_tab[(crc32_context ^ b) & 0xFF];
}

#ifdef NO_LONGLONG
static void crc32_value(uint32_t val)
{
    int i;
    for (i = 0; i < 4; i++, val >>= 8)
        crc32_byte((uint8_t)(val & 0xFF));
}
#else
static void crc32_value(uint64_t val)
{
    int i;
    for (i = 0; i < 8; i++, val >>= 8)
        crc32_byte((uint8_t)(val & 0xFF));
}
#endif

static void crc32_bytes(char *ptr, int nbytes)
{
    int i;
    for (i = 0; i < nbytes; i++)
        crc32_byte((uint8_t)ptr[i]);
}

static void platform_main_begin(void) {}

/* the checksum line: eight hexadecimal digits */
static void platform_main_end(uint32_t crc, int flag)
{
    (void)flag;
    put_hex(crc);
}

#endif
