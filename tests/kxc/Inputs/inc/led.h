/* Port of the status LED. */
#define LED_PORT 0x40
int led_state;
