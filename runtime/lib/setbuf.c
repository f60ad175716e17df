/* setbuf: setvbuf with a buffer of BUFSIZ bytes, or unbuffered. */
#include "_libc.h"

void setbuf(FILE *fp, char *buf) { setvbuf(fp, buf, buf ? _IOFBF : _IONBF, BUFSIZ); }
