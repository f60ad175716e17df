/*
 * BOARD must be defined from outside, such as on the command line; TOGGLE(LED_PORT) gives 0x40 ^ 1
 * = 0x41.
 */
#include "led.h"
#define TOGGLE(x) ((x) ^ 1)
void blink(void) { led_state = TOGGLE(LED_PORT) + BOARD; }
