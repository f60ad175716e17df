/* Output of the test programs: on the simulator through the host services
 * (kxout.src), on the host through the C library (hostout.c).  Both write
 * exactly the same bytes. */
void put_str(const char *s);
void put_hex(unsigned int v); /* eight hexadecimal digits and a newline */
