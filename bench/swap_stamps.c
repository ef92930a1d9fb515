/* Preloaded into a program under measurement (by the benchmark, and by the sound server tests,
 * which time the piece's frames and its end) so that the program itself stays untouched. It
 * stamps every glfwSwapBuffers with the kernel's monotonic clock, next to the first glfwGetTime
 * reading of that frame (which tells the scene), and notes a few start-up events. Lines go to the
 * file named by TESSALOOM_BENCH_STAMPS through one page-sized buffer, so the measured process
 * pays one write per page of stamps and its resident memory does not grow with its frame count.
 *
 * Line formats (times in nanoseconds of CLOCK_MONOTONIC, as the driver's own clock reads them):
 *   e <name> <ns>              an event: ctor, init, window, loader, stbi_load, clock,
 *                              terminated (glfwTerminate returned), exit, ...
 *   s <ns> <first glfwGetTime of the frame, or -1>
 *
 * The clock is read through the raw system call on purpose: faketime speeds the measured
 * program's clock by interposing clock_gettime, and these stamps must stay in real time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef struct GLFWwindow GLFWwindow;
typedef struct GLFWmonitor GLFWmonitor;
typedef void (*GLFWglproc)(void);

static int outputFd = -1;
static char buffer[4096];
static size_t used;
static int phasesWanted;
static double frameTime = -1.0;
static int frameTimeTaken;
static int64_t loaderEnd;
static int loaderEndPending;

static int64_t realNanoseconds(void) {
    struct timespec now;
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void flushLines(void) {
    size_t done = 0;
    while (outputFd >= 0 && done < used) {
        ssize_t n = write(outputFd, buffer + done, used - done);
        if (n <= 0) {
            break;
        }
        done += (size_t)n;
    }
    used = 0;
}

static void appendLine(const char* line, int length) {
    if (outputFd < 0 || length <= 0) {
        return;
    }
    if (used + (size_t)length > sizeof buffer) {
        flushLines();
    }
    memcpy(buffer + used, line, (size_t)length);
    used += (size_t)length;
}

static void noteEvent(const char* name) {
    char line[96];
    if (loaderEndPending) {
        loaderEndPending = 0;
        appendLine(line, snprintf(line, sizeof line, "e loaded %lld\n", (long long)loaderEnd));
    }
    appendLine(line, snprintf(line, sizeof line, "e %s %lld\n", name, (long long)realNanoseconds()));
}

/* ISO C has no cast from dlsym's object pointer to a function pointer; copying the bytes is the
 * form POSIX sanctions. */
static void findReal(void* pointerToPointer, size_t size, const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "swap stamps: no %s to forward to\n", name);
        abort();
    }
    memcpy(pointerToPointer, &function, size);
}
#define FORWARD(real, name)                     \
    do {                                        \
        if (real == NULL) {                     \
            findReal(&real, sizeof real, name); \
        }                                       \
    } while (0)

__attribute__((constructor)) static void openStamps(void) {
    const int64_t now = realNanoseconds();
    const char* path = getenv("TESSALOOM_BENCH_STAMPS");
    if (path != NULL && path[0] != '\0') {
        outputFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    phasesWanted = getenv("TESSALOOM_BENCH_PHASES") != NULL;
    char line[96];
    appendLine(line, snprintf(line, sizeof line, "e ctor %lld\n", (long long)now));
}

__attribute__((destructor)) static void closeStamps(void) {
    noteEvent("exit");
    flushLines();
    if (outputFd >= 0) {
        close(outputFd);
        outputFd = -1;
    }
}

void glfwSwapBuffers(GLFWwindow* window) {
    static void (*real)(GLFWwindow*);
    FORWARD(real, "glfwSwapBuffers");
    real(window);
    const int64_t now = realNanoseconds();
    char line[96];
    appendLine(line, snprintf(line, sizeof line, "s %lld %.6f\n", (long long)now,
                              frameTimeTaken ? frameTime : -1.0));
    frameTimeTaken = 0;
}

double glfwGetTime(void) {
    static double (*real)(void);
    FORWARD(real, "glfwGetTime");
    const double now = real();
    static int first = 1;
    if (first) {
        first = 0;
        noteEvent("clock");
    }
    if (!frameTimeTaken) {
        frameTime = now;
        frameTimeTaken = 1;
    }
    return now;
}

int glfwInit(void) {
    static int (*real)(void);
    FORWARD(real, "glfwInit");
    const int result = real();
    noteEvent("init");
    return result;
}

GLFWwindow* glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                             GLFWwindow* share) {
    static GLFWwindow* (*real)(int, int, const char*, GLFWmonitor*, GLFWwindow*);
    FORWARD(real, "glfwCreateWindow");
    GLFWwindow* window = real(width, height, title, monitor, share);
    noteEvent("window");
    return window;
}

void glfwTerminate(void) {
    static void (*real)(void);
    FORWARD(real, "glfwTerminate");
    real();
    noteEvent("terminated");
    flushLines();  // a program may end at once after this, without running destructors
}

unsigned char* stbi_load(const char* path, int* width, int* height, int* channels, int wanted) {
    static unsigned char* (*real)(const char*, int*, int*, int*, int);
    FORWARD(real, "stbi_load");
    noteEvent("stbi_load");
    unsigned char* pixels = real(path, width, height, channels, wanted);
    noteEvent("stbi_loaded");
    return pixels;
}

/* Only for the start-up breakdown (TESSALOOM_BENCH_PHASES): the GL loader asks GLFW for each
 * entry point once, so handing back a stamping wrapper for a few one-off start-up calls shows
 * where shader builds and texture uploads end, without touching any per-frame call. */
static void (*realLinkProgram)(unsigned int);
static void (*realGenerateMipmap)(unsigned int);
static void (*realUniform1i)(int, int);

static void stampedLinkProgram(unsigned int program) {
    realLinkProgram(program);
    noteEvent("link");
}

static void stampedGenerateMipmap(unsigned int target) {
    realGenerateMipmap(target);
    noteEvent("mipmap");
}

static void stampedUniform1i(int location, int value) {
    realUniform1i(location, value);
    noteEvent("uniform1i");
}

GLFWglproc glfwGetProcAddress(const char* name) {
    static GLFWglproc (*real)(const char*);
    static int first = 1;
    FORWARD(real, "glfwGetProcAddress");
    if (first) {
        first = 0;
        noteEvent("loader");
    }
    GLFWglproc function = real(name);
    if (!phasesWanted || function == NULL) {
        return function;
    }
    loaderEnd = realNanoseconds();
    loaderEndPending = 1;
    if (strcmp(name, "glLinkProgram") == 0) {
        realLinkProgram = (void (*)(unsigned int))function;
        return (GLFWglproc)stampedLinkProgram;
    }
    if (strcmp(name, "glGenerateMipmap") == 0) {
        realGenerateMipmap = (void (*)(unsigned int))function;
        return (GLFWglproc)stampedGenerateMipmap;
    }
    if (strcmp(name, "glUniform1i") == 0) {
        realUniform1i = (void (*)(int, int))function;
        return (GLFWglproc)stampedUniform1i;
    }
    return function;
}
