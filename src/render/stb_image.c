/* The one translation unit that holds stb_image's implementation where no system library
   provides one (the browser and Windows builds); the Debian desktop links libstb instead. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
