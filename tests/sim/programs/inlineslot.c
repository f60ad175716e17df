/* A small formatter (a cut-down vsnprintf) whose string-length helper is
 * inlined into it twice: with -inline the function is cut into two
 * optimization scopes, the va_list parameter is read at the loop's head in
 * the first and live around the loop through the second, which never names
 * it, while a block-local pointer of a conversion branch is set in the first.
 * The two must not share a frame slot (storing the pointer would overwrite
 * the va_list, and "%d,%f" would print 1,0.000000).  The conversions are
 * checked against their texts and printed. */
#include "out.h"
#include <stdarg.h>
typedef unsigned long t_size;
static t_size t_strlen(const char *s) { t_size n = 0; while (s[n]) n++; return n; }
/* Zero means equal; the difference is taken on unsigned chars, so bytes above 127 sort after ASCII
   whatever the sign of char. */
static int t_strcmp(const char *a, const char *b)
{
    while (*a && *a == *b) { a++; b++; }
    return (unsigned char)*a - (unsigned char)*b;
}
typedef void (*outf)(int, void *);
/* n counts each character offered, including those past cap that are dropped, so it can end up
   larger than the buffer. */
struct sb { char *p; t_size n, cap; };
static void out_buf(int c, void *u)
{
    struct sb *b = u;
    char *q = b->p;
    /* The + 1 keeps the last byte free for the terminator: with cap 4, only n = 0, 1 and 2 are
       stored. */
    if (b->n + 1 < b->cap) q[b->n] = (char)c;
    b->n++;
}
/* Sends the text to o one character at a time and returns how many were sent. Most conversion
   branches only set s, len and pre; the shared tail then does the padding and output. Arguments
   must be fetched in the order width, precision, value, because ap cannot step back. */
static int fmt(outf o, void *u, const char *f, va_list ap)
{
    int cnt = 0;
    char tmp[72];
    for (; *f; f++) {
        int left = 0, zero = 0, plus = 0, space = 0, alt = 0, w = 0, prec = -1, lng = 0;
        int len = 0, pl, zp, tot, i;
        char c, *s = tmp;
        const char *pre = "", *p;
        if (*f != '%') { o(*f, u); cnt++; continue; }
        f++;
        for (;; f++) {
            if (*f == '-') left = 1; else if (*f == '0') zero = 1; else if (*f == '+') plus = 1;
            else if (*f == ' ') space = 1; else if (*f == '#') alt = 1; else break;
        }
        /* A negative width taken from the arguments means left-justified with its absolute value. */
        if (*f == '*') { w = va_arg(ap, int); if (w < 0) { left = 1; w = -w; } f++; }
        else while (*f >= '0' && *f <= '9') w = w * 10 + *f++ - '0';
        /* A bare '.' gives precision 0, which differs from the initial -1 for no precision. */
        if (*f == '.') {
            f++; prec = 0;
            if (*f == '*') { prec = va_arg(ap, int); f++; }
            else while (*f >= '0' && *f <= '9') prec = prec * 10 + *f++ - '0';
        }
        while (*f == 'l' || *f == 'h') { if (*f == 'l') lng = 1; f++; }
        c = *f;
        if (c == 'd' || c == 'i') {
            long v = lng ? va_arg(ap, long) : (long)va_arg(ap, int);
            /* Negating after the conversion to unsigned keeps the most negative long well defined. */
            unsigned long uv = v < 0 ? -(unsigned long)v : (unsigned long)v;
            char *e = tmp + sizeof tmp;
            pre = v < 0 ? "-" : plus ? "+" : space ? " " : "";
            s = e;
            /* Digits come out lowest first, so they are written backwards from the end of tmp; the
               test at the bottom makes 0 print one digit. */
            do { *--s = (char)('0' + uv % 10); uv /= 10; } while (uv);
            len = (int)(e - s);
        } else if (c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'p') {
            unsigned long uv, base = c == 'o' ? 8 : c == 'u' ? 10 : 16;
            const char *dg = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char *e = tmp + sizeof tmp;
            if (c == 'p') { uv = (unsigned long)va_arg(ap, void *); pre = "0x"; }
            else uv = lng ? va_arg(ap, unsigned long) : (unsigned long)va_arg(ap, unsigned);
            if (alt && uv && base == 16) pre = c == 'X' ? "0X" : "0x";
            s = e;
            do {
                if (base == 16) { *--s = dg[uv & 15]; uv >>= 4; }
                else if (base == 8) { *--s = dg[uv & 7]; uv >>= 3; }
                else { *--s = dg[uv % 10]; uv /= 10; }
            } while (uv);
            len = (int)(e - s);
        } else if (c == 'c') { tmp[0] = (char)va_arg(ap, int); len = 1; }
        else if (c == 's') {
            s = va_arg(ap, char *);
            if (!s) s = "(null)";
            /* The whole string is measured before the precision cuts it, so s needs a terminator
               even under %.3s. */
            len = (int)t_strlen(s);
            if (prec >= 0 && len > prec) len = prec;
            prec = -1;
        } else if (c == 'f' || c == 'g' || c == 'e') {
            double d = va_arg(ap, double), fr;
            long ip;
            /* Integer digits grow down from tmp + 40 while the point and fraction grow up from it,
               which leaves one contiguous text starting at s. */
            char *e = tmp + 40, *q = tmp + 40;
            if (prec < 0) prec = 6;
            if (d < 0) { pre = "-"; d = -d; }
            { double r = 0.5; for (i = 0; i < prec; i++) r /= 10; d += r; }   /* round, not truncate */
            /* The split follows the rounding so that a carry reaches the integer part: 9.999 with
               precision 2 becomes 10.004 and prints 10.00. */
            ip = (long)d; fr = d - (double)ip;
            s = e;
            do { *--s = (char)('0' + (int)(ip % 10)); ip /= 10; } while (ip);
            len = (int)(e - s);
            if (prec > 0) {
                *q++ = '.';
                for (i = 0; i < prec; i++) { int dd; fr *= 10; dd = (int)fr; *q++ = (char)('0' + dd); fr -= dd; }
                len += prec + 1;
            }
        } else if (c == '%') { tmp[0] = '%'; len = 1; }
        else { o('%', u); o(c, u); cnt += 2; continue; }
        /* For integers an explicit precision cancels the 0 flag, and the width is then filled with
           spaces. */
        if ((c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o') && prec >= 0) zero = 0;
        pl = (int)t_strlen(pre);
        /* For integers the precision is a minimum digit count: %.5d of 42 gets three zeros. */
        zp = (prec > len && c != 's' && c != 'f') ? prec - len : 0;
        tot = pl + zp + len;
        /* Spaces go before the prefix but zeros after it, so %05d of -7 gives -0007. Each padding
           loop counts w down to tot, and the flags let only one of them run. */
        if (!left && !zero) for (; w > tot; w--) { o(' ', u); cnt++; }
        for (p = pre; *p; p++) { o(*p, u); cnt++; }
        if (!left && zero) for (; w > tot; w--) { o('0', u); cnt++; }
        for (; zp; zp--) { o('0', u); cnt++; }
        for (i = 0; i < len; i++) { o(s[i], u); cnt++; }
        if (left) for (; w > tot; w--) { o(' ', u); cnt++; }
    }
    return cnt;
}
static int t_vsnprintf(char *b, t_size n, const char *f, va_list ap)
{
    struct sb s; int r;
    s.p = b; s.n = 0; s.cap = n;
    r = fmt(out_buf, &s, f, ap);
    /* Terminates after the text, or in the last byte when the text was cut; with n = 0 the buffer
       is not touched. */
    if (n) b[s.n < n ? s.n : n - 1] = 0;
    return r;
}
static int t_sprintf(char *b, const char *f, ...)
{
    va_list ap; int r;
    /* The huge size means no practical limit, so b must have room for the whole result. */
    va_start(ap, f); r = t_vsnprintf(b, 1UL << 30, f, ap); va_end(ap);
    return r;
}
char buf[100];
int main(void)
{
    int bad = 0;
    t_sprintf(buf, "%d,%f", 1, 2.5);
    put_str(buf);
    put_str("\n");
    bad |= t_strcmp(buf, "1,2.500000") != 0;
    /* The 0.125 case shows the rounding: 0.125 + 0.005 = 0.13, where plain truncation would print
       0.12. */
    t_sprintf(buf, "[%5s|%-4d|%x|%c|%.2f]", "ab", -7, 255u, 'q', 0.125);
    put_str(buf);
    put_str("\n");
    bad |= t_strcmp(buf, "[   ab|-7  |ff|q|0.13]") != 0;
    /* The exit status is 0 only if both texts matched. */
    return bad;
}
