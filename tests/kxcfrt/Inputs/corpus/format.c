/* A small printf-style formatter over a caller's buffer: flags, width,
   precision, the l length modifier, d i u x X o c s p % and a count of
   the characters that a larger buffer would have taken. */
#include "vargs.h"

struct sink {
    char *buf;
    unsigned size;
    /* Counts every character offered, stored or not, so it can exceed size. */
    unsigned len;
};

static void put_char(struct sink *s, int c)
{
    /* Keeps the last byte free for the terminator. With size 0 the test is never true and buf is
       not touched. */
    if (s->len + 1 < s->size)
        s->buf[s->len] = (char)c;
    s->len++;
}

static void put_repeat(struct sink *s, int c, int n)
{
    /* A zero or negative n writes nothing, so callers can pass a padding that came out negative. */
    while (n-- > 0)
        put_char(s, c);
}

#define F_LEFT  0x01
#define F_PLUS  0x02
#define F_SPACE 0x04
#define F_ZERO  0x08
#define F_ALT   0x10
#define F_UPPER 0x20

struct directive {
    unsigned flags;
    int width;
    int precision;      /* -1 when none */
    int is_long;
    char conv;
};

static const char lower_digits[] = "0123456789abcdef";
static const char upper_digits[] = "0123456789ABCDEF";

static int to_digits(unsigned long v, unsigned base, int upper, char *out)
{
    const char *digits = upper ? upper_digits : lower_digits;
    int n = 0;
    /* The body runs at least once, so 0 still yields one digit. Digits come out lowest first: 42
       in base 10 gives '2', '4'. */
    do {
        out[n++] = digits[v % base];
        v /= base;
    } while (v != 0);
    return n;   /* reversed */
}

/* Works out the lengths of sign, prefix, zeros and digits first, then writes them in that order,
   with blanks before or after. The caller passes the magnitude and the sign separately. */
static void put_number(struct sink *s, const struct directive *sp, unsigned long mag,
                       int negative, unsigned base)
{
    char digits[24];
    const char *prefix = "";
    char sign = 0;
    int nd, zeros, pad, plen;
    /* An explicit precision of 0 prints no digits at all for the value 0. */
    nd = (sp->precision == 0 && mag == 0) ? 0 : to_digits(mag, base, sp->flags & F_UPPER, digits);
    if (negative)
        sign = '-';
    else if (sp->flags & F_PLUS)
        sign = '+';
    else if (sp->flags & F_SPACE)
        sign = ' ';
    if ((sp->flags & F_ALT) && mag != 0)
        prefix = base == 16 ? (sp->flags & F_UPPER ? "0X" : "0x") : base == 8 ? "0" : "";
    plen = (sign != 0) + (prefix[0] != 0) + (prefix[0] != 0 && prefix[1] != 0);
    zeros = sp->precision > nd ? sp->precision - nd : 0;
    pad = sp->width - plen - zeros - nd;
    /* Zero padding turns the blanks into leading zeros, but a '-' flag or an explicit precision
       cancels it. For "%05d" and -3, nd and plen are 1, so pad is 3 and the result is "-0003". */
    if (pad > 0 && (sp->flags & (F_ZERO | F_LEFT)) == F_ZERO && sp->precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!(sp->flags & F_LEFT))
        put_repeat(s, ' ', pad);
    if (sign)
        put_char(s, sign);
    while (*prefix)
        put_char(s, *prefix++);
    put_repeat(s, '0', zeros);
    /* Reads the digits from the end, undoing the reversed order of to_digits. */
    while (nd > 0)
        put_char(s, digits[--nd]);
    if (sp->flags & F_LEFT)
        put_repeat(s, ' ', pad);
}

static void put_text(struct sink *s, const struct directive *sp, const char *text)
{
    int n = 0, pad;
    if (text == 0)
        text = "(null)";
    /* Leaves n as the text length or the precision, whichever is smaller; the width is then filled
       around that many characters. */
    while (text[n] && (sp->precision < 0 || n < sp->precision))
        n++;
    pad = sp->width - n;
    if (!(sp->flags & F_LEFT))
        put_repeat(s, ' ', pad);
    while (n-- > 0)
        put_char(s, *text++);
    if (sp->flags & F_LEFT)
        put_repeat(s, ' ', pad);
}

/* Parses what follows '%' and returns the position after the conversion letter. It takes the
   argument list by pointer so that widths and precisions given as '*' advance the list the caller
   goes on reading. */
static const char *read_directive(const char *f, struct directive *sp, arg_list *ap)
{
    /* The caller reuses one struct for every directive, so earlier settings must be cleared. */
    sp->flags = 0;
    sp->width = 0;
    sp->precision = -1;
    sp->is_long = 0;
    for (;; f++) {
        /* Inside the switch, continue moves on to the next flag; any other character falls out to
           the break below. A leading 0 is thus a flag and never part of the width. */
        switch (*f) {
        case '-': sp->flags |= F_LEFT; continue;
        case '+': sp->flags |= F_PLUS; continue;
        case ' ': sp->flags |= F_SPACE; continue;
        case '0': sp->flags |= F_ZERO; continue;
        case '#': sp->flags |= F_ALT; continue;
        }
        break;
    }
    if (*f == '*') {
        sp->width = ARG_NEXT(*ap, int);
        /* A negative width argument means left alignment in its absolute width. */
        if (sp->width < 0) {
            sp->flags |= F_LEFT;
            sp->width = -sp->width;
        }
        f++;
    } else {
        while (*f >= '0' && *f <= '9')
            sp->width = sp->width * 10 + (*f++ - '0');
    }
    if (*f == '.') {
        f++;
        sp->precision = 0;
        if (*f == '*') {
            /* A negative value here acts like no precision, because the users of this field test
               for below zero. */
            sp->precision = ARG_NEXT(*ap, int);
            f++;
        } else {
            while (*f >= '0' && *f <= '9')
                sp->precision = sp->precision * 10 + (*f++ - '0');
        }
    }
    if (*f == 'l') {
        sp->is_long = 1;
        f++;
    }
    sp->conv = *f;
    /* At the end of the format the terminator is not skipped, so the loop in format_list still
       sees it and stops. */
    return *f ? f + 1 : f;
}

int format_list(char *buf, unsigned size, const char *fmt, arg_list ap)
{
    struct sink s;
    struct directive sp;
    s.buf = buf;
    s.size = size;
    s.len = 0;
    while (*fmt) {
        if (*fmt != '%') {
            put_char(&s, *fmt++);
            continue;
        }
        fmt = read_directive(fmt + 1, &sp, &ap);
        switch (sp.conv) {
        case 'd':
        case 'i': {
            long v = sp.is_long ? ARG_NEXT(ap, long) : (long)ARG_NEXT(ap, int);
            /* Negating in unsigned arithmetic also gives the right magnitude for the most negative
               long, whose signed negation would overflow. */
            unsigned long mag = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
            put_number(&s, &sp, mag, v < 0, 10);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long v = sp.is_long ? ARG_NEXT(ap, unsigned long)
                                         : (unsigned long)ARG_NEXT(ap, unsigned int);
            if (sp.conv == 'X')
                sp.flags |= F_UPPER;
            put_number(&s, &sp, v, 0, sp.conv == 'u' ? 10u : sp.conv == 'o' ? 8u : 16u);
            break;
        }
        case 'p':
            sp.flags |= F_ALT;
            put_number(&s, &sp, (unsigned long)ARG_NEXT(ap, void *), 0, 16);
            break;
        case 'c': {
            char one[2];
            one[0] = (char)ARG_NEXT(ap, int);
            one[1] = '\0';
            /* A precision of 0 would otherwise suppress the character. */
            sp.precision = -1;
            put_text(&s, &sp, one);
            break;
        }
        case 's':
            put_text(&s, &sp, ARG_NEXT(ap, const char *));
            break;
        case '%':
            put_char(&s, '%');
            break;
        /* A format that ends inside a directive prints nothing for it. */
        case '\0':
            break;
        default:
            /* An unknown conversion is echoed as '%' and its letter; flags and width are lost, and
               no value is fetched for it. */
            put_char(&s, '%');
            put_char(&s, sp.conv);
            break;
        }
    }
    /* Terminates after the text, or in the last byte when it was cut. With size 8 and 13
       characters, buf[7] gets the zero and 13 is returned. */
    if (size > 0)
        buf[s.len < size ? s.len : size - 1] = '\0';
    ARG_END(ap);
    return (int)s.len;
}

int format(char *buf, unsigned size, const char *fmt, ...)
{
    arg_list ap;
    int n;
    ARG_START(ap, fmt);
    n = format_list(buf, size, fmt, ap);
    ARG_END(ap);
    return n;
}

static int same(const char *a, const char *b)
{
    /* Equal characters advance both strings, so reaching a terminator here means that both end
       together. */
    for (; *a == *b; a++, b++)
        if (*a == '\0')
            return 1;
    return 0;
}

int format_selftest(void)
{
    char out[40];
    int bad = 0;
    bad += format(out, sizeof out, "%d|%5d|%-5d|%05d", 42, -42, 7, -3) != 20;
    bad += !same(out, "42|  -42|7    |-0003");
    format(out, sizeof out, "%x %#X %#o %lu", 255u, 255u, 8u, 4000000000UL);
    bad += !same(out, "ff 0XFF 010 4000000000");
    /* The second directive takes 5 as width and 2 as precision, giving "xy" and three blanks. */
    format(out, sizeof out, "[%*s][%-*.*s]%c%%", 4, "ab", 5, 2, "xyz", '!');
    bad += !same(out, "[  ab][xy   ]!%");
    bad += format(out, 8, "%s", "a longer text") != 13 || !same(out, "a longe");
    /* The pieces are "+005", " 9" and an empty number; with two separating blanks and the full
       stop that makes 9. */
    bad += format(out, sizeof out, "%+.3d % d %.0d.", 5, 9, 0) != 9;
    return bad;
}
