/* ctype.h: character classes of the "C" locale.  Each function tests the
   class bits of the table _ctype (one entry per value from EOF to 255). */
#ifndef _CTYPE
#define _CTYPE

#define _UPPER 0x01
#define _LOWER 0x02
#define _DIGIT 0x04
#define _SPACE 0x08 /* space, \t \n \v \f \r */
#define _PUNCT 0x10
#define _CNTRL 0x20
#define _XDIGIT 0x40 /* a-f A-F (with _DIGIT: all hexadecimal digits) */
#define _BLANK 0x80 /* the space character */

extern const unsigned char _ctype[257];

extern int isalnum(int c);
extern int isalpha(int c);
extern int iscntrl(int c);
extern int isdigit(int c);
extern int isgraph(int c);
extern int islower(int c);
extern int isprint(int c);
extern int ispunct(int c);
extern int isspace(int c);
extern int isupper(int c);
extern int isxdigit(int c);
extern int tolower(int c);
extern int toupper(int c);

#define isalnum(c) ((_ctype + 1)[(int)(c)] & (_UPPER | _LOWER | _DIGIT))
#define isalpha(c) ((_ctype + 1)[(int)(c)] & (_UPPER | _LOWER))
#define iscntrl(c) ((_ctype + 1)[(int)(c)] & _CNTRL)
#define isdigit(c) ((_ctype + 1)[(int)(c)] & _DIGIT)
#define isgraph(c) ((_ctype + 1)[(int)(c)] & (_UPPER | _LOWER | _DIGIT | _PUNCT))
#define islower(c) ((_ctype + 1)[(int)(c)] & _LOWER)
#define isprint(c) ((_ctype + 1)[(int)(c)] & (_UPPER | _LOWER | _DIGIT | _PUNCT | _BLANK))
#define ispunct(c) ((_ctype + 1)[(int)(c)] & _PUNCT)
#define isspace(c) ((_ctype + 1)[(int)(c)] & _SPACE)
#define isupper(c) ((_ctype + 1)[(int)(c)] & _UPPER)
#define isxdigit(c) ((_ctype + 1)[(int)(c)] & (_DIGIT | _XDIGIT))

#endif
