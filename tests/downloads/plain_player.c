/* A plain Windows player: the WAV file it is given, through Wine's own PlaySound, the yardstick
 * the Windows download's song is measured against under Wine. */
#include <windows.h>
#include <mmsystem.h>

int main(int argc, char **argv) {
    return argc == 2 && PlaySoundA(argv[1], NULL, SND_FILENAME) ? 0 : 1;
}
