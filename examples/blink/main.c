/* Runs the LED pattern for a few ticks and shows the port after each. */
#include "board.h"
#include "fmt.h"

static char line[32];

int main(void)
{
    int tick, n;
    unsigned port;

    for (tick = 0; tick < BLINK_TICKS; tick++) {
        port = led_step(tick);
        n = fmt_text(line, "tick ");
        n += fmt_hex(line + n, (unsigned)tick, 1);
        n += fmt_text(line + n, ": ");
        n += fmt_bits(line + n, port, LED_COUNT);
        line[n++] = '\n';
        write(1, line, n);
    }
    return 0;
}
