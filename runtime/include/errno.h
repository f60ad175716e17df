/* errno.h: error numbers.  In a library built with -reent (_REENTRANT),
   errno is the object that _errno_addr returns, so that a multitasking
   system can give each task its own by supplying _errno_addr. */
#ifndef _ERRNO
#define _ERRNO

#ifdef _REENTRANT
extern int *_errno_addr(void);
#define errno (*_errno_addr())
#else
extern int errno;
#endif

#define EDOM 33   /* argument outside the domain of a mathematical function */
#define ERANGE 34 /* result not representable */
#define EBADF 9   /* stream or descriptor not open, or not open for that direction */
#define ENOMEM 12 /* no memory */
#define EINVAL 22 /* invalid argument */
#define EMFILE 24 /* no free stream */
#define EIO 5     /* the low-level interface reported a failure */
#define ENOENT 2  /* no such file */

#endif
