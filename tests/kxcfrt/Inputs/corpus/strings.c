/* String handling without a library: copies, searches, a tokenizer and
   number formatting. */
typedef unsigned int size_t;

size_t str_len(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (size_t)(p - s);
}

/* cap counts the terminator, so a cap of 4 turns "hello" into "hel". With a cap of 0 dst is left
   untouched. */
char *str_copy(char *dst, const char *src, size_t cap)
{
    size_t i = 0;
    if (cap == 0)
        return dst;
    while (i + 1 < cap && src[i] != '\0') {
        dst[i] = src[i];
        i++;
    }
    dst[i] = '\0';
    return dst;
}

int str_cmp(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    /* Converting to unsigned char ranks characters above 127 after the ASCII ones, even where
       plain char is signed. */
    return (unsigned char)*a - (unsigned char)*b;
}

const char *str_chr(const char *s, int c)
{
    /* The body also runs for the terminator, so a search for NUL returns its address. */
    do {
        if (*s == (char)c)
            return s;
    } while (*s++);
    return 0;
}

const char *str_str(const char *hay, const char *needle)
{
    size_t n = str_len(needle), i;
    if (n == 0)
        return hay;
    for (; *hay; hay++) {
        /* A NUL in hay differs from the needle's character and ends the comparison, so nothing
           past the end is read. */
        for (i = 0; i < n && hay[i] == needle[i]; i++)
            ;
        if (i == n)
            return hay;
    }
    return (const char *)0;
}

static int is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/* Splits s in place at blanks; returns the number of words found. */
int split_words(char *s, char **words, int max)
{
    int n = 0;
    for (;;) {
        while (is_space(*s))
            s++;
        /* Checked after skipping blanks, so trailing ones add no empty word. Once max words are
           stored, the remaining text is left unsplit. */
        if (*s == '\0' || n == max)
            break;
        /* The pointers refer into s itself, so they are usable as long as that buffer is. */
        words[n++] = s;
        while (*s && !is_space(*s))
            s++;
        if (*s)
            *s++ = '\0';
    }
    return n;
}

char *format_unsigned(unsigned long v, unsigned base, char *buf, size_t cap)
{
    static const char digits[] = "0123456789abcdef";
    char tmp[33];
    int n = 0;
    size_t i;
    if (base < 2 || base > 16)
        base = 10;
    do {
        tmp[n++] = digits[v % base];
        v /= base;
    } while (v != 0 && n < (int)sizeof tmp);
    /* Digits were stored lowest first and are copied in reverse. A short buffer keeps the leading
       ones: 0xBEEF in base 16 with a cap of 3 gives "be". */
    for (i = 0; i + 1 < cap && n > 0; i++)
        buf[i] = tmp[--n];
    if (cap)
        buf[i] = '\0';
    return buf;
}

/* *ok is set to 1 if there was at least one digit and nothing follows the last one, so "12x"
   returns 12 with *ok at 0. */
long parse_long(const char *s, int *ok)
{
    long v = 0;
    int neg = 0, any = 0;
    while (is_space(*s))
        s++;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        any = 1;
    }
    *ok = any && *s == '\0';
    return neg ? -v : v;
}

void reverse_in_place(char *s)
{
    char *e = s + str_len(s), t;
    /* e starts on the terminator and is stepped back before its first use. The ends are swapped
       until they meet, and a middle character stays put. */
    while (s < --e) {
        t = *s;
        *s++ = *e;
        *e = t;
    }
}

int count_char(const char *s, char c)
{
    int n;
    /* The loop ends at the terminator without counting it, so searching for NUL gives 0. */
    for (n = 0; *s; s++)
        n += *s == c;
    return n;
}

int main(void)
{
    char line[64], num[16];
    char *w[8];
    int ok, n;
    str_copy(line, "  alpha beta\tgamma  ", sizeof line);
    /* Splits at spaces and the tab into alpha, beta and gamma, so n is 3. */
    n = split_words(line, w, 8);
    format_unsigned(0xBEEFUL, 16, num, sizeof num);
    /* Turns "beef" into "feeb", which still contains the 'e' looked for below. */
    reverse_in_place(num);
    if (str_cmp(w[0], "alpha") != 0 || str_str("haystack", "st") == 0)
        return 1;
    return n + (int)parse_long("-42", &ok) + ok + count_char("a,b,c", ',') + (str_chr(num, 'e') != 0);
}
