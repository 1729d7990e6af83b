/* line_log: an LD_PRELOAD library for tests that run the program against pseudo-terminals. It logs
 * every change of the modem lines (TIOCMSET, TIOCMBIS, TIOCMBIC) to the file named by LINE_LOG, one
 * line each:
 *
 *     <monotonic ns> <wall-clock ms since the epoch> <request> <bits, hex> <lines after, hex> <path>
 *
 * A pseudo-terminal has no lines and refuses these requests; on one the library keeps the lines
 * itself (per descriptor) and answers TIOCMGET from them, so that the program sees a port whose
 * lines work. A real serial port gets the real calls. The program's fatal-signal handler drops the
 * lines through here too: signals are held off while the lock is held, so that a handler never waits
 * for a lock that its own thread holds.
 *
 * Two more knobs for a slow or a dying line, read once as the library loads:
 *   SLOW_BYTE_WRITES_MS=N or A-B  every write of one byte to a terminal waits N ms (a random A..B ms)
 *                                 before it is written: a writer that a loaded machine puts aside, a
 *                                 slow adapter. Async-signal-safe (a release from a handler writes too).
 *   STOP_AT_WRITE=PID:TEXT        the first write of exactly TEXT (a newline after it) sends SIGSTOP
 *                                 to PID before it is written: a display that stops answering at the
 *                                 moment the program writes a line of its trace.
 *   CUT_FRAME=K:OP:PATH           once the file PATH exists, the first write to a terminal of a whole
 *                                 5-byte frame whose last byte is OP (hex): the line takes its first K
 *                                 bytes and then holds its flow (tcflow TCOOFF: the test lets it go on
 *                                 from a descriptor of its own), and the file PATH.cut is made. A
 *                                 line whose device is not ready in the middle of a write.
 *                                 Async-signal-safe (a release from a handler writes too). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define MAX_FDS 1024

typedef int (*ioctl_fn)(int, unsigned long, ...);

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_lines[MAX_FDS];

static void note(int fd, const char *request, int bits, int after)
{
    const char *path = getenv("LINE_LOG");
    if (!path || !*path)
        return;
    char link[64], target[512];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    struct timespec mono, wall;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    char line[700];
    const int len = snprintf(line, sizeof line, "%lld %lld %s %x %x %s\n",
                             (long long)mono.tv_sec * 1000000000LL + mono.tv_nsec,
                             (long long)wall.tv_sec * 1000LL + wall.tv_nsec / 1000000, request, bits, after,
                             target);
    const int out = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    ssize_t written = write(out, line, (size_t)len);
    (void)written;
    close(out);
}

typedef ssize_t (*write_fn)(int, const void *, size_t);
static write_fn g_write;
static long g_slowFromMs = -1, g_slowToMs = -1;
static pid_t g_stopPid;
static char g_stopText[128];
static size_t g_stopLength;
static long g_cutTakes = -1;
static int g_cutOpcode;
static char g_cutPath[256], g_cutMark[260];
static volatile sig_atomic_t g_cutDone;

__attribute__((constructor)) static void knobs(void)
{
    g_write = (write_fn)dlsym(RTLD_NEXT, "write");
    const char *slow = getenv("SLOW_BYTE_WRITES_MS");
    if (slow && *slow) {
        char *end = NULL;
        g_slowFromMs = g_slowToMs = strtol(slow, &end, 10);
        if (end && *end == '-')
            g_slowToMs = strtol(end + 1, NULL, 10);
        if (g_slowToMs < g_slowFromMs)
            g_slowToMs = g_slowFromMs;
    }
    const char *cut = getenv("CUT_FRAME");
    if (cut && *cut) {
        char *end = NULL;
        g_cutTakes = strtol(cut, &end, 10);
        if (end && *end == ':')
            g_cutOpcode = (int)strtol(end + 1, &end, 16);
        if (end && *end == ':' && strlen(end + 1) + 5 < sizeof g_cutPath) {
            snprintf(g_cutPath, sizeof g_cutPath, "%s", end + 1);
            snprintf(g_cutMark, sizeof g_cutMark, "%s.cut", end + 1);
        } else {
            g_cutTakes = -1;
        }
    }
    const char *stop = getenv("STOP_AT_WRITE");
    const char *colon = stop ? strchr(stop, ':') : NULL;
    if (colon && strlen(colon + 1) + 2 <= sizeof g_stopText) {
        g_stopPid = (pid_t)strtol(stop, NULL, 10);
        g_stopLength = (size_t)snprintf(g_stopText, sizeof g_stopText, "%s\n", colon + 1);
    }
}

ssize_t write(int fd, const void *bytes, size_t count)
{
    if (!g_write)
        g_write = (write_fn)dlsym(RTLD_NEXT, "write");
    if (count == 1 && g_slowFromMs >= 0 && isatty(fd)) {
        const int saved = errno;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long span = g_slowToMs - g_slowFromMs + 1;
        const long ms = g_slowFromMs + (long)((unsigned long)(now.tv_nsec / 1000) % (unsigned long)span);
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) { }
        errno = saved;
    }
    if (g_cutTakes >= 0 && !g_cutDone && count == 5 && ((const unsigned char *)bytes)[4] == g_cutOpcode &&
        (size_t)g_cutTakes < count && access(g_cutPath, F_OK) == 0 && isatty(fd)) {
        g_cutDone = 1;
        const ssize_t took = g_cutTakes > 0 ? g_write(fd, bytes, (size_t)g_cutTakes) : 0;
        const int saved = errno;
        tcflow(fd, TCOOFF);
        const int mark = open(g_cutMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark >= 0)
            close(mark);
        errno = saved;
        if (took > 0)
            return took;
        errno = EAGAIN;
        return -1;
    }
    if (g_stopPid > 0 && count == g_stopLength && memcmp(bytes, g_stopText, count) == 0) {
        kill(g_stopPid, SIGSTOP);
        g_stopPid = 0;
    }
    return g_write(fd, bytes, count);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    static ioctl_fn real;
    if (!real)
        real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");

    if (request != TIOCMSET && request != TIOCMBIS && request != TIOCMBIC && request != TIOCMGET)
        return real(fd, request, arg);

    int result = real(fd, request, arg);
    const int refused = result < 0 && (errno == ENOTTY || errno == EINVAL);
    if (fd < 0 || fd >= MAX_FDS || !arg)
        return result;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_mutex_lock(&g_lock);
    if (request == TIOCMGET) {
        if (refused) {
            *(int *)arg = g_lines[fd];
            result = 0;
        }
    } else {
        const int bits = *(const int *)arg;
        int after = g_lines[fd];
        const char *name = "TIOCMSET";
        if (request == TIOCMSET) {
            after = bits;
        } else if (request == TIOCMBIS) {
            after |= bits;
            name = "TIOCMBIS";
        } else {
            after &= ~bits;
            name = "TIOCMBIC";
        }
        if (refused) {
            g_lines[fd] = after;
            result = 0;
        } else if (result == 0) {
            int now = 0;
            if (real(fd, TIOCMGET, &now) == 0)
                after = now;
        }
        note(fd, name, bits, after);
    }
    pthread_mutex_unlock(&g_lock);
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    return result;
}
