/* Preloaded into the real binary by a test: the piece stops itself (SIGSTOP) as soon as its first
 * frame has been presented, so that the screen holds that frame until the test has read it and
 * sends SIGCONT. Only the window library's buffer swap is wrapped; everything else is the piece's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>

typedef struct GLFWwindow GLFWwindow;

void glfwSwapBuffers(GLFWwindow* window) {
    static void (*swap)(GLFWwindow*);
    static int presented;
    if (swap == NULL) {
        *(void**)&swap = dlsym(RTLD_NEXT, "glfwSwapBuffers");
    }
    swap(window);
    if (presented++ == 0) {
        raise(SIGSTOP);
    }
}
