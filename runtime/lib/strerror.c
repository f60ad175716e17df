/* strerror: the text of an error number. */
#include <errno.h>
#include <string.h>

/* Picks a string literal by a switch, so the caller must neither modify nor free the result; a
   number without a case gets the default text, never NULL. */
char *strerror(int errnum) {
  switch (errnum) {
    case 0: return "No error";
    case EDOM: return "Argument out of domain";
    case ERANGE: return "Result out of range";
    case EBADF: return "Bad stream or descriptor";
    case ENOMEM: return "Not enough memory";
    case EINVAL: return "Invalid argument";
    case EMFILE: return "Too many open streams";
    case EIO: return "Input or output error";
    case ENOENT: return "No such file";
    default: return "Unknown error";
  }
}
