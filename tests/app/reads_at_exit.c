/* Preloaded into the real binary by a test: stands in for a slow part of the process's clean-up
 * at exit (the libraries' own destructors, which run after the program's handlers), and tells on
 * standard error of any read of a file (the song's decoder reads with fread) made meanwhile: a
 * device thread still playing beside the clean-up. Its handler is registered before the
 * program's, so it runs after them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_int cleaningUp;
static atomic_int told;

size_t fread(void* buffer, size_t size, size_t count, FILE* file) {
    static size_t (*real)(void*, size_t, size_t, FILE*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "fread");
    }
    if (atomic_load(&cleaningUp) && !atomic_exchange(&told, 1)) {
        static const char line[] = "a file read during the clean-up at exit\n";
        (void)!write(STDERR_FILENO, line, sizeof line - 1);
    }
    return real(buffer, size, count, file);
}

static void slowCleanUp(void) {
    atomic_store(&cleaningUp, 1);
    const struct timespec wait = {0, 300 * 1000 * 1000};
    nanosleep(&wait, NULL);
}

__attribute__((constructor)) static void registerCleanUp(void) { atexit(slowCleanUp); }
