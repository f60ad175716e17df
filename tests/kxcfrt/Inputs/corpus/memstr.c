/* Memory and string routines of a freestanding run-time library, most
   with old-style definitions as such libraries were written: copies that
   handle overlap, word-at-a-time fills, searches, tokenizing and
   conversions between numbers and text. */
typedef unsigned int size_t;

#define NUL '\0'
#define WORD_SIZE (sizeof(unsigned long))
/* The mask relies on the word size being a power of two: with 4-byte words, 0x1006 & 3 is 2, so
   that address is not aligned. */
#define ALIGNED(p) (((unsigned long)(p) & (WORD_SIZE - 1)) == 0)

char *strcpy_k();
size_t strlen_k();

void *
memcpy_k(dst, src, n)
    void *dst;
    const void *src;
    size_t n;
{
    register char *d = dst;
    register const char *s = src;
    /* Both pointers must be aligned for word moves, and then stay aligned as they advance by whole
       words; otherwise the byte loop copies everything. */
    if (ALIGNED(d) && ALIGNED(s)) {
        while (n >= WORD_SIZE) {
            *(unsigned long *)d = *(const unsigned long *)s;
            d += WORD_SIZE;
            s += WORD_SIZE;
            n -= WORD_SIZE;
        }
    }
    while (n--)
        *d++ = *s++;
    return dst;
}

void *
memmove_k(dst, src, n)
    void *dst;
    const void *src;
    size_t n;
{
    char *d = dst;
    const char *s = src;
    if (d == s || n == 0)
        return dst;
    /* Copying upwards is right when dst lies below src or past its end. This holds for the word
       loop too: two different aligned addresses are at least a word apart, so no store hits source
       bytes still to be read. */
    if (d < s || d >= s + n)
        return memcpy_k(dst, src, n);
    /* Here dst starts inside the source, so the copy runs from the last byte down; going up would
       overwrite bytes before they were read. */
    d += n;
    s += n;
    while (n--)
        *--d = *--s;
    return dst;
}

void *
memset_k(dst, c, n)
    void *dst;
    int c;
    size_t n;
{
    unsigned char *d = dst;
    unsigned long fill;
    /* Stores single bytes up to a word boundary; n is tested too, since a short fill can end
       before reaching one. */
    while (n > 0 && !ALIGNED(d)) {
        *d++ = (unsigned char)c;
        n--;
    }
    /* The cast keeps the low byte of c, and the shifts spread it: 0x78 becomes 0x7878, then
       0x78787878. */
    fill = (unsigned char)c;
    fill |= fill << 8;
    fill |= fill << 16;
    for (; n >= WORD_SIZE; n -= WORD_SIZE, d += WORD_SIZE)
        *(unsigned long *)d = fill;
    while (n-- > 0)
        *d++ = (unsigned char)c;
    return dst;
}

int
memcmp_k(a, b, n)
    const void *a, *b;
    size_t n;
{
    const unsigned char *p = a, *q = b;
    /* Bytes compare as unsigned, so 0x80 ranks above 0x7F; a zero length compares equal. */
    for (; n > 0; n--, p++, q++)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}

void *
memchr_k(s, c, n)
    const void *s;
    int c;
    size_t n;
{
    const unsigned char *p = s;
    while (n-- != 0) {
        if (*p == (unsigned char)c)
            return (void *)p;
        p++;
    }
    return (void *)0;
}

size_t
strlen_k(s)
    const char *s;
{
    const char *p = s;
    while (*p)
        p++;
    return (size_t)(p - s);
}

char *
strcpy_k(d, s)
    char *d;
    const char *s;
{
    char *r = d;
    while ((*d++ = *s++) != NUL)
        ;
    return r;
}

char *
strncpy_k(d, s, n)
    char *d;
    const char *s;
    size_t n;
{
    char *r = d;
    for (; n > 0 && *s; n--)
        *d++ = *s++;
    /* Pads with NULs up to n bytes. If s has n or more characters, nothing is left to pad and the
       result has no terminator. */
    for (; n > 0; n--)
        *d++ = NUL;
    return r;
}

char *
strcat_k(d, s)
    char *d;
    const char *s;
{
    /* The caller must provide room in d for both strings and one terminator. */
    strcpy_k(d + strlen_k(d), s);
    return d;
}

int
strcmp_k(a, b)
    register const char *a, *b;
{
    /* On a mismatch b has already moved on but a has not, hence the b - 1 in the result. */
    while (*a == *b++)
        if (*a++ == NUL)
            return 0;
    return *(const unsigned char *)a - *(const unsigned char *)(b - 1);
}

char *
strchr_k(s, c)
    const char *s;
    int c;
{
    for (;; s++) {
        /* The match is tested before the end, so searching for NUL returns the terminator's
           address. */
        if (*s == (char)c)
            return (char *)s;
        if (*s == NUL)
            return 0;
    }
}

char *
strrchr_k(s, c)
    const char *s;
    int c;
{
    const char *last = 0;
    do {
        if (*s == (char)c)
            last = s;
    } while (*s++);
    return (char *)last;
}

char *
strstr_k(hay, needle)
    const char *hay, *needle;
{
    size_t n = strlen_k(needle);
    if (n == 0)
        return (char *)hay;
    /* The needle is not empty here, so the character found is not the terminator and hay++ stays
       inside the string. Near the end, memcmp_k stops at hay's NUL because it differs from the
       needle. */
    for (; (hay = strchr_k(hay, *needle)) != 0; hay++)
        if (memcmp_k(hay, needle, n) == 0)
            return (char *)hay;
    return 0;
}

size_t
strspn_k(s, accept)
    const char *s, *accept;
{
    size_t n = 0;
    /* s[n] must be tested first: strchr_k would match a NUL against the terminator of accept, and
       the scan would run past the end. */
    while (s[n] && strchr_k(accept, s[n]))
        n++;
    return n;
}

size_t
strcspn_k(s, reject)
    const char *s, *reject;
{
    size_t n = 0;
    while (s[n] && !strchr_k(reject, s[n]))
        n++;
    return n;
}

/* Re-entrant tokenizer: *SAVE holds the position between calls. */
char *
strtok_k(s, delim, save)
    char *s;
    const char *delim;
    char **save;
{
    char *end;
    if (s == 0)
        s = *save;
    s += strspn_k(s, delim);
    /* With just delimiters left, *save rests on the terminator, so further calls with a null s
       return 0 again. */
    if (*s == NUL) {
        *save = s;
        return 0;
    }
    end = s + strcspn_k(s, delim);
    /* The last token ends at the string's own NUL; end is not moved past it, so the next call
       finds the end there. */
    if (*end != NUL)
        *end++ = NUL;
    *save = end;
    return s;
}

/* Converts text to a long in BASE 2..36 (0: from the prefix); *END gets
   the first character not used; out-of-range values saturate. */
long
strtol_k(s, end, base)
    const char *s;
    char **end;
    int base;
{
    const char *p = s;
    unsigned long acc = 0, limit;
    int neg = 0, any = 0, over = 0, d;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = *p == '0' ? 8 : 10;
    }
    /* The negative range reaches one further than the positive one, so the limit on the magnitude
       depends on the sign. */
    limit = neg ? 0x80000000UL : 0x7FFFFFFFUL;
    for (;; p++) {
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'z')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'Z')
            d = *p - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        any = 1;
        /* Tests for overflow before multiplying. For "99999999999" in base 10, acc is 999999999
           after nine digits, above (2147483647 - 9) / 10 = 214748363, so over is set. Later digits
           are still consumed, which puts *end after the whole number. */
        if (over || acc > (limit - (unsigned long)d) / (unsigned long)base)
            over = 1;
        else
            acc = acc * (unsigned long)base + (unsigned long)d;
    }
    /* Without a single digit *end goes back to s, before any blanks, sign or prefix. */
    if (end)
        *end = (char *)(any ? p : s);
    if (over)
        acc = limit;
    /* Taking one off before the conversion lets the magnitude 0x80000000 fit a 32-bit long; the
       final - 1 puts it back. */
    return neg ? -(long)(acc - 1) - 1 : (long)acc;
}

/* Writes V in BASE into BUF (at least 34 bytes) and returns BUF. */
char *
ltoa_k(v, buf, base)
    long v;
    char *buf;
    int base;
{
    char tmp[34], *p = tmp, *q = buf;
    /* Negating in unsigned arithmetic also works for the most negative long, whose magnitude a
       long cannot hold. */
    unsigned long u = v < 0 && base == 10 ? 0UL - (unsigned long)v : (unsigned long)v;
    if (base < 2 || base > 36)
        base = 10;
    /* Digits come out lowest first, at least one even for zero, and are reversed when copied to
       buf: 255 in base 16 gives f, f. */
    do {
        *p++ = "0123456789abcdefghijklmnopqrstuvwxyz"[u % (unsigned)base];
    } while ((u /= (unsigned)base) != 0);
    if (v < 0 && base == 10)
        *q++ = '-';
    while (p > tmp)
        *q++ = *--p;
    *q = NUL;
    return buf;
}

int
memstr_selftest()
{
    char buf[64], num[34], *save, *tok, *end;
    int bad = 0, count = 0;
    /* Must be a writable array, since strtok_k stores NULs in it. */
    static char words[] = "  alpha, beta ,,gamma  ";
    memset_k(buf, 'x', sizeof buf);
    bad += buf[0] != 'x' || buf[63] != 'x';
    strcpy_k(buf, "hello");
    strcat_k(buf, ", world");
    bad += strlen_k(buf) != 12 || strcmp_k(buf, "hello, world") != 0;
    /* The target starts two bytes into the source, so this takes the descending path of memmove_k. */
    memmove_k(buf + 2, buf, 5);
    bad += memcmp_k(buf, "hehello", 7) != 0;
    bad += strstr_k(buf, "wor") != buf + 8 || strrchr_k(buf, 'l') != buf + 11;
    /* The run ",," counts as one separator, so the tokens are alpha, beta and gamma. */
    for (tok = strtok_k(words, " ,", &save); tok; tok = strtok_k((char *)0, " ,", &save))
        count++;
    bad += count != 3;
    bad += strtol_k("  -0x1f", &end, 0) != -31 || *end != NUL;
    bad += strtol_k("99999999999", (char **)0, 10) != 0x7FFFFFFFL;
    bad += strcmp_k(ltoa_k(-1234L, num, 10), "-1234") != 0;
    bad += strcmp_k(ltoa_k(255L, num, 16), "ff") != 0;
    return bad;
}
