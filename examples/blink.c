/* A small C routine for the demo: kxc preprocesses and compiles it. */
#define LED_PORT 0x40
#define TOGGLE(x) ((x) ^ 1)

int led_state;

void blink(void)
{
    led_state = TOGGLE(led_state) | LED_PORT;
}
