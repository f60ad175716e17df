/* The LED pattern: a light that walks across the LEDs and back. */
#include "board.h"

static unsigned led_port;
const unsigned led_bit[LED_COUNT] = {1, 2, 4, 8};

static int phase;

unsigned led_step(int tick)
{
    int period = 2 * (LED_COUNT - 1);
    int lit = phase < LED_COUNT ? phase : period - phase;
    int n;

    (void)tick;
    for (n = 0; n < LED_COUNT; n++)
        led_port = n == lit ? LED_ON(led_port, n) : LED_OFF(led_port, n);
    if (++phase == period)
        phase = 0;
    return led_port;
}
