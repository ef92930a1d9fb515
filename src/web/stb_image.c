/* The one translation unit that holds stb_image's implementation in the browser build; the
   desktop links Debian's libstb instead. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
