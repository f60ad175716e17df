/* The callee's unit of xunit.sh.  g reads and writes the static count, the
 * caller's global total, a global of its own and constants; k calls a
 * static function, which the caller's unit cannot name. */
static int count;
extern int total;
extern long wide;
unsigned char shade = 200;
double scale = 0.5;

static int twice(int x) { return 2 * x; }

int g(int x)
{
    count += x;
    total += 2;
    shade += 3;
    return count * 3 + (int)wide + (int)(scale * 4.0) - shade / 64;
}

int k(int x) { return twice(x) + count; }

int count_of(void) { return count; }
