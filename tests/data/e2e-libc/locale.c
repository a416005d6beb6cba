/* locale.h: only the C locale: setlocale accepts "C" and "" for every
   category and asks with a null locale (all give "C"), refuses any other
   name and an unknown category (null pointer); localeconv gives the C
   locale's conventions, and the decimal point of printf and strtod stays
   '.'. */
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

static void show(const char *s)
{
    printf(" %s", s == NULL ? "(none)" : s);
}

int main(void)
{
    static const int cats[6] = { LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME };
    struct lconv *lc;
    int i;

    for (i = 0; i < 6; ++i) {
        printf("%d:", cats[i]);
        show(setlocale(cats[i], NULL));
        show(setlocale(cats[i], "C"));
        show(setlocale(cats[i], ""));
        show(setlocale(cats[i], "fr_FR"));
        show(setlocale(cats[i], "c"));
        printf("\n");
    }
    show(setlocale(99, "C"));
    show(setlocale(-1, NULL));
    printf("\n");

    lc = localeconv();
    printf("[%s][%s][%s][%s][%s][%s][%s][%s][%s][%s]\n", lc->decimal_point,
           lc->thousands_sep, lc->grouping, lc->int_curr_symbol, lc->currency_symbol,
           lc->mon_decimal_point, lc->mon_thousands_sep, lc->mon_grouping,
           lc->positive_sign, lc->negative_sign);
    printf("%d %d %d %d %d %d %d %d\n", lc->int_frac_digits == CHAR_MAX,
           lc->frac_digits == CHAR_MAX, lc->p_cs_precedes == CHAR_MAX,
           lc->p_sep_by_space == CHAR_MAX, lc->n_cs_precedes == CHAR_MAX,
           lc->n_sep_by_space == CHAR_MAX, lc->p_sign_posn == CHAR_MAX,
           lc->n_sign_posn == CHAR_MAX);
    printf("%.2f %g %d\n", 1.5, atof("2.25"), localeconv() == lc);
    return 0;
}
