/* long against unsigned int: signed by default, unsigned long (C89) with
 * -strict_ansi.  The exit status is the comparison's result. */
int lt(unsigned u, long l) { return u < l; }
int main(void) { return lt(1u, -1L); }
