/* The board: the LED port and the console, shared by led.c and main.c.  The
   build names the board and its number of LEDs (-define=). */
#ifndef BOARD_H
#define BOARD_H

#ifndef BLINK_BOARD_SIM
#error "no board: the build defines BLINK_BOARD_SIM"
#endif
#define LED_COUNT BLINK_LEDS
/* the port bit of each LED (a table: the models without dynamic shifts
   would call a runtime routine for 1 << n) */
#define LED_ON(state, n) ((state) | led_bit[n])
#define LED_OFF(state, n) ((state) & ~led_bit[n])

extern const unsigned led_bit[LED_COUNT];

/* one step of the pattern; returns the port's new value */
unsigned led_step(int tick);
/* the console's output service (start.src) */
int write(int fd, const char *text, int length);

#endif
