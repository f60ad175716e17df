/* _errno: the error number; in the re-entrant library also the function
   through which errno is reached, which a multitasking system replaces to
   give each task its own. */
#include <errno.h>

#ifdef _REENTRANT
static int _errno_value;
int *_errno_addr(void) { return &_errno_value; }
#else
int errno;
#endif
