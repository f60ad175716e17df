/* locale.h: only the "C" locale exists. */
#ifndef _LOCALE
#define _LOCALE

#ifndef NULL
#define NULL ((void *)0)
#endif

struct lconv {
  char *decimal_point;
  char *thousands_sep;
  char *grouping;
  char *int_curr_symbol;
  char *currency_symbol;
  char *mon_decimal_point;
  char *mon_thousands_sep;
  char *mon_grouping;
  char *positive_sign;
  char *negative_sign;
  /* From here on the members are small numbers; the "C" locale gives CHAR_MAX (127) in each,
     meaning that no value is available. */
  char int_frac_digits;
  char frac_digits;
  char p_cs_precedes;
  char p_sep_by_space;
  char n_cs_precedes;
  char n_sep_by_space;
  char p_sign_posn;
  char n_sign_posn;
};

#define LC_ALL 0
#define LC_COLLATE 1
#define LC_CTYPE 2
#define LC_MONETARY 3
#define LC_NUMERIC 4
#define LC_TIME 5

/* A null locale only queries the current name; an unsupported name returns null and changes
   nothing. */
extern char *setlocale(int category, const char *locale);
extern struct lconv *localeconv(void);

#endif
