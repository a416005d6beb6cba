/* main's result is the program's exit status; only its low 8 bits reach
   the host: 300 gives 44. The program prints with putchar alone.
   expected exit status: 44 */
int putchar(int c);

static const char text[] = "leaving\n";

static int twice(int v) { return v + v; }

int main(void)
{
    const char *p;

    for (p = text; *p != '\0'; p++)
        putchar(*p);
    return twice(150);
}
