/* Preloaded into the real binary by a test: the window library finds no GL entry point, so the GL
 * loader fails after the full-screen window is up, as it would on a broken driver. */
#include <stddef.h>

typedef void (*GLFWglproc)(void);

GLFWglproc glfwGetProcAddress(const char* name) {
    (void)name;
    return NULL;
}
