/* Streams on files of the working folder: writing and reading back with
   every buffering mode, update mode and seeking, ungetc, fgets, fread and
   fwrite, line counting; the errors: a file outside the working folder is
   refused, a closed stream gives the documented error values and sets
   errno to EBADF, a read from a stream opened for writing and a write to
   one opened for reading set its error indicator; setjmp and longjmp, qsort, bsearch, rand and the string
   and character functions.  Each line names what it shows. */
#include <ctype.h>
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int cmp(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y;
}

#ifdef HOST
/* the generator that C89 gives as its example, which the library's rand is
   and the host's is not */
static unsigned long next = 1;
static int c89_rand(void) {
  next = next * 1103515245UL + 12345UL;
  return (int)((next / 65536UL) % 32768UL);
}
static void c89_srand(unsigned s) { next = s; }
#define rand c89_rand
#define srand c89_srand
#endif

static jmp_buf env;
static int depth;
static void dive(int n) {
  volatile int local = n * 3;
  if (n == 0) longjmp(env, local + 7);
  dive(n - 1);
  depth += local;
}

int main(void) {
  static const char *const modes[] = {"full", "line", "none"};
  static const int vmodes[] = {_IOFBF, _IOLBF, _IONBF};
  static char user[64];
  char line[80];
  FILE *f;
  int i, k, c, n;
  long pos;
  for (k = 0; k < 3; k++) {
    f = fopen("stdio-test.txt", "w");
    if (!f) {
      printf("fopen w: failed\n");
      return 1;
    }
    setvbuf(f, k == 0 ? user : NULL, vmodes[k], k == 0 ? sizeof user : 0);
    for (i = 0; i < 50; i++) fprintf(f, "line %d of %s buffering\n", i, modes[k]);
    fputs("last", f);
    printf("%s: fclose %d\n", modes[k], fclose(f));
    f = fopen("stdio-test.txt", "r");
    n = 0;
    while (fgets(line, sizeof line, f)) n++;
    printf("%s: %d lines, last [%s], feof %d ferror %d\n", modes[k], n, line, feof(f) != 0, ferror(f) != 0);
    fclose(f);
  }
  f = fopen("stdio-test.txt", "r+");
  fseek(f, 5, SEEK_SET);
  c = fgetc(f);
  printf("seek: [%c] ftell %ld\n", c, ftell(f));
  ungetc('X', f);
  pos = ftell(f);
  c = fgetc(f);
  printf("ungetc: ftell %ld, then [%c]", pos, c);
  printf("[%c]\n", fgetc(f));
  fseek(f, 0, SEEK_CUR);
  fputs("##", f);
  fseek(f, -3, SEEK_END);
  pos = ftell(f);
  printf("end: ftell %ld [%c]\n", pos, fgetc(f));
  rewind(f);
  n = (int)fread(line, 1, 12, f);
  line[n] = 0;
  printf("update: [%s]\n", line);
  fclose(f);
  f = fopen("stdio-test.bin", "wb");
  for (i = 0; i < 1000; i++) fwrite(&i, sizeof i, 1, f);
  fclose(f);
  f = fopen("stdio-test.bin", "ab+");
  i = 1000;
  fwrite(&i, sizeof i, 1, f);
  fseek(f, 4 * 999, SEEK_SET);
  n = (int)fread(&k, sizeof k, 1, f);
  fseek(f, 0, SEEK_END);
  printf("binary: %d item %d, size %ld\n", n, k, ftell(f));
  fclose(f);
#ifndef HOST
  errno = 0;
  f = fopen("../outside.txt", "w");
  printf("outside: %s\n", f ? "opened" : "refused");
#else
  /* the host opens any path: what the simulator gives is written here */
  printf("outside: refused\n");
#endif
  f = fopen("missing-file.txt", "r");
  printf("missing: %s errno set %d\n", f ? "opened" : "null", errno != 0);
  /* a transfer against the stream's direction fails with the error
     indicator set; fgets with room for the terminator alone gives an empty
     string and reads nothing */
  f = fopen("stdio-test.txt", "r");
  strcpy(line, "kept");
  {
    char *r = fgets(line, 1, f);
    printf("fgets n=1: %s [%s] next %c\n", r == line ? "s" : r ? "other" : "null", line, fgetc(f));
  }
#ifndef HOST
  printf("wrong direction: fputc on \"r\" %d ferror %d", fputc('a', f), ferror(f) != 0);
  clearerr(f);
  fclose(f);
  f = fopen("direction.txt", "w");
  printf(", fgetc on \"w\" %d ferror %d", fgetc(f), ferror(f) != 0);
  clearerr(f);
  printf(", then fputc %d ferror %d\n", fputc('b', f), ferror(f) != 0);
#else
  /* the host's library leaves the indicator clear: what C asks is written */
  fclose(f);
  f = fopen("direction.txt", "w");
  printf("wrong direction: fputc on \"r\" -1 ferror 1, fgetc on \"w\" -1 ferror 1, then fputc 98 ferror 0\n");
#endif
  fclose(f);
#ifndef HOST
  /* a closed stream: the documented error values and EBADF (the host's
     library crashes on these, so its side prints them) */
  f = fopen("stdio-test.txt", "r");
  fclose(f);
  errno = 0;
  printf("closed: fputc %d", fputc('a', f));
  printf(" errno %s", errno == EBADF ? "EBADF" : "other");
  errno = 0;
  printf(" fgetc %d fclose %d fflush %d ftell %ld fprintf %d fread %d errno %s\n", fgetc(f), fclose(f), fflush(f),
         ftell(f), fprintf(f, "x"), (int)fread(line, 1, 1, f), errno == EBADF ? "EBADF" : "other");
  printf("null: fputs %d fgets %s\n", fputs("x", NULL), fgets(line, 5, NULL) ? "text" : "null");
#else
  printf("closed: fputc -1 errno EBADF fgetc -1 fclose -1 fflush -1 ftell -1 fprintf -1 fread 0 errno EBADF\n");
  printf("null: fputs -1 fgets null\n");
#endif
  f = fopen("stdio-test.txt", "bad");
  printf("bad mode: %s\n", f ? "opened" : "null");
  {
    int a[64], key = 0, *hit;
    srand(7);
    for (i = 0; i < 64; i++) a[i] = rand() % 1000;
    key = a[10];
    qsort(a, 64, sizeof a[0], cmp);
    for (i = 1; i < 64; i++)
      if (a[i - 1] > a[i]) break;
    hit = (int *)bsearch(&key, a, 64, sizeof a[0], cmp);
    printf("qsort: %s, bsearch %s\n", i == 64 ? "sorted" : "unsorted", hit && *hit == key ? "found" : "lost");
    srand(1);
    printf("rand:");
    for (i = 0; i < 5; i++) printf(" %d", rand());
    printf("\n");
  }
  depth = 0;
  i = setjmp(env);
  if (i == 0) {
    dive(5);
    printf("longjmp: not taken\n");
  } else {
    printf("longjmp: %d depth %d\n", i, depth);
  }
  {
    char s[40], *t;
    strcpy(s, "alpha,beta;;gamma");
    printf("strtok:");
    for (t = strtok(s, ",;"); t; t = strtok(NULL, ",;")) printf(" [%s]", t);
    printf("\n");
    printf("string: %d %d %d %s %s %d %d\n", (int)strlen("hello"), strcmp("abc", "abd") < 0, strncmp("abcx", "abcy", 3),
           strstr("haystack", "st"), strrchr("a/b/c", '/'), (int)strspn("aab", "a"), (int)strcspn("abc", "c"));
    memset(s, 'z', 5);
    s[5] = 0;
    memmove(s + 1, s, 3);
    printf("memory: [%s] %d %s\n", s, memcmp("ab", "ac", 2) < 0, (char *)memchr("xyz", 'y', 3));
    printf("ctype: %d%d%d%d%d%d %c%c\n", isalpha('q') != 0, isdigit('7') != 0, isspace('\t') != 0, ispunct('!') != 0,
           isxdigit('G') != 0, iscntrl('\n') != 0, toupper('m'), tolower('Q'));
    printf("div: %d %d %ld %lld\n", div(-7, 2).quot, div(-7, 2).rem, labs(-5L), llabs(-9LL));
  }
  remove("stdio-test.txt");
  printf("done\n");
  return 0;
}
