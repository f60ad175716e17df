/* Variable argument access for a target that passes every argument of a
   variable list on the stack, each in a whole number of words. */
#ifndef VARGS_H
#define VARGS_H

typedef char *arg_list;

#define ARG_WORD sizeof(int)
#define ARG_ROUND(t) ((sizeof(t) + ARG_WORD - 1) / ARG_WORD * ARG_WORD)
#define ARG_START(ap, last) ((ap) = (char *)&(last) + ARG_ROUND(last))
#define ARG_NEXT(ap, t) (*(t *)(((ap) += ARG_ROUND(t)) - ARG_ROUND(t)))
#define ARG_END(ap) ((void)((ap) = 0))

#endif
