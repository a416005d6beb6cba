/* assert.c: what a failed assert(e) calls: the message
   "Assertion failed: e, file f, line n" on stderr, then abort(). */
typedef struct _file {
    int _fd;
} FILE;

extern FILE _iob[2];
extern int fprintf(FILE *f, const char *fmt, ...);
extern void abort(void);

void _assert(const char *expr, const char *file, int line)
{
    fprintf(&_iob[1], "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    abort();
}
