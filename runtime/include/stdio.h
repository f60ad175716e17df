/* stdio.h: input and output through streams.  A stream reaches its file or
   device only through the low-level interface (open, close, read, write,
   lseek) that the program supplies; descriptors 0, 1 and 2 are stdin,
   stdout and stderr and are open at start-up. */
#ifndef _STDIO
#define _STDIO

#include <stdarg.h>

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned long size_t;
#endif
#ifndef NULL
#define NULL ((void *)0)
#endif

typedef long fpos_t;

/* The fields of a stream are the library's own. */
typedef struct _iobuf {
  unsigned char *_ptr;  /* next byte of the buffer */
  int _rcnt;            /* bytes left to read in the buffer */
  int _wcnt;            /* room left to write in the buffer */
  unsigned char *_base; /* the buffer, or null before the first transfer */
  int _bufsiz;          /* its size */
  int _flag;            /* _IOREAD, _IOWRT, ... */
  int _fd;              /* descriptor of the low-level interface */
  int _ungot;           /* the byte pushed back by ungetc, or EOF */
  unsigned char _cbuf;  /* the one-byte buffer of an unbuffered stream */
} FILE;

#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

#define BUFSIZ 512
#define EOF (-1)
#define FOPEN_MAX 20
#define FILENAME_MAX 128
#define L_tmpnam 16
#define TMP_MAX 0

#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

extern FILE _iob[FOPEN_MAX];
#define stdin (&_iob[0])
#define stdout (&_iob[1])
#define stderr (&_iob[2])

extern int remove(const char *filename);
extern int rename(const char *old, const char *new_name);
extern int fclose(FILE *stream);
extern int fflush(FILE *stream);
extern FILE *fopen(const char *filename, const char *mode);
extern FILE *freopen(const char *filename, const char *mode, FILE *stream);
extern void setbuf(FILE *stream, char *buf);
extern int setvbuf(FILE *stream, char *buf, int mode, size_t size);
extern int fprintf(FILE *stream, const char *format, ...);
extern int fscanf(FILE *stream, const char *format, ...);
extern int printf(const char *format, ...);
extern int scanf(const char *format, ...);
extern int sprintf(char *s, const char *format, ...);
extern int sscanf(const char *s, const char *format, ...);
extern int vfprintf(FILE *stream, const char *format, va_list arg);
extern int vprintf(const char *format, va_list arg);
extern int vsprintf(char *s, const char *format, va_list arg);
extern int fgetc(FILE *stream);
extern char *fgets(char *s, int n, FILE *stream);
extern int fputc(int c, FILE *stream);
extern int fputs(const char *s, FILE *stream);
extern int getc(FILE *stream);
extern int getchar(void);
extern char *gets(char *s);
extern int putc(int c, FILE *stream);
extern int putchar(int c);
extern int puts(const char *s);
extern int ungetc(int c, FILE *stream);
extern size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream);
extern size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *stream);
extern int fgetpos(FILE *stream, fpos_t *pos);
extern int fseek(FILE *stream, long offset, int whence);
extern int fsetpos(FILE *stream, const fpos_t *pos);
extern long ftell(FILE *stream);
extern void rewind(FILE *stream);
extern void clearerr(FILE *stream);
extern int feof(FILE *stream);
extern int ferror(FILE *stream);
extern void perror(const char *s);

#endif
