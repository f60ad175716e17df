/* Delay loops on volatile objects: the first test of each loop reads the
 * object, even where its value was just stored (vd = 0, then vd < 100), and
 * every later test reads it again, as the program without optimization
 * does.  A down-counting loop, a while loop and a test with != besides. */
volatile int vd;
volatile int vs;
volatile int vw;
volatile unsigned char vc;
int t;

void delay(void) { for (vd = 0; vd < 100; vd++) ; }
void bounded(void) { int i; vs = 5; for (i = 0; i < vs; i++) t += i; }
void down(void) { vw = 7; while (vw > 0) vw--; }
void bytes(void) { for (vc = 3; vc != 0; vc--) t++; }

int main(void)
{
    delay();
    bounded();
    down();
    bytes();
    return t == 13 ? 0 : 1;
}
