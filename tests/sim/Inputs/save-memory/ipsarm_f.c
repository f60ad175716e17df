/* The procedure that adds to the global of ipsarm_main.c. */
int count;
void bump(int i) { count += i; }
