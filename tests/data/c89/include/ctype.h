/*
 * Declares three character tests, without definitions, behind an include guard.
 */
#ifndef _CTYPE_H
#define _CTYPE_H
int isdigit(int c);
int isalpha(int c);
int isspace(int c);
#endif
