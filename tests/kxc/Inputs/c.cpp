// Declares g without a body, so this unit defines no function or data.
int g(void);
