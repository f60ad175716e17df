/* A leaf whose parameters arrive in R4-R7 and on the stack, with temporaries
 * live beside them: every value fits the caller-saved registers. */
unsigned int five(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int e)
{
    return a + (b ^ c) * 3u - d + (e >> 1);
}
