/* Straight-line functions for the C form's round trip, each of a fault the
 * reader had: what it read back was other code, some of it wrong. */

/* the address of a structure passed on the stack: stack pointer plus an
 * offset revised with the frame, which is no movement of the frame */
struct quad {
    int w[4];
};
int element(struct quad q, int n) { return q.w[n]; }

/* a double sum without a floating unit for doubles: a call of a runtime
 * routine, whose name is no name of the program */
double gd, ge;
void sum(void) { gd = gd + ge; }

/* unsigned narrow copies of parameters, which share their names, read
 * after the parameters change */
unsigned int wider(unsigned char c, unsigned short u)
{
    c += 3;
    u -= 7;
    return (unsigned int)c * u / 3u;
}

/* a volatile variable read, written and read again: the read-back file
 * declares it volatile, or its second read would go */
volatile int ticks;
int tick(void)
{
    int a = ticks;
    ticks = a + 1;
    return a + ticks;
}

/* a local array in the frame, stored and loaded through the stack pointer:
 * the read-back function declares it but does not address it, and its frame
 * must still reach past the stores (a smaller frame would write into the
 * caller's) */
int slots(int k, int x)
{
    int a[2];
    a[0] = 1;
    a[1] = 2;
    a[k] = x;
    return a[k] + a[0];
}
