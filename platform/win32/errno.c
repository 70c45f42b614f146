/* The error number that libmingwex's mathematical functions set (ldexp on overflow), for a
   program linked without the C runtime (start.c); nothing reads it. Apart from start.c, whose
   <windows.h> declares this function as the runtime library's own. */
int* _errno(void);

int* _errno(void) {
    static int error;
    return &error;
}
