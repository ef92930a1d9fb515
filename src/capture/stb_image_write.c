/* stb_image_write's implementation, for a capture tool built where stb_image is compiled in
   rather than taken from Debian's libstb (TESSALOOM_OWN_STB_IMAGE): the Linux download's build,
   whose capture tool draws the frames its tests on an older system compare with. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
