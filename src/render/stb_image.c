/* The one translation unit that holds stb_image's implementation, for the builds that must not
   need Debian's libstb where they run: the Linux and Windows downloads and the browser build
   (TESSALOOM_OWN_STB_IMAGE, cmake/ThirdParty.cmake). The desktop build from source links libstb. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
