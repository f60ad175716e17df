/* Output of the test programs (out.c): fputs and printf of the C library,
 * on the simulator the library that kxstdgen builds, on the host the host's. */
void put_str(const char *s);
void put_hex(unsigned int v); /* eight hexadecimal digits and a newline */
