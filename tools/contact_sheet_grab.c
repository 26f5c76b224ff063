/* Pictures the X screen as fast as it can be read and writes each picture that differs from the one
 * written before it as OUT/NN.ppm, leaving out black ones (a window still loading, whose only light
 * is a word in a corner; the audio credit's logo, a small plate on black, is just above that): the
 * splash screen's logos stand for as little as a second each, faster than `import` can follow.
 *   contact_sheet_grab OUT COUNT SECONDS   stops after COUNT pictures or SECONDS seconds
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s OUT COUNT SECONDS\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "contact_sheet_grab: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const int width = attributes.width, height = attributes.height;
    const int count = atoi(argv[2]);
    const double end = Now() + atof(argv[3]);
    /* A coarse look at the picture (every 16th pixel of every 16th row): enough to tell logos apart. */
    const size_t looks = (size_t)(width / 16) * (size_t)(height / 16);
    unsigned char* look = calloc(looks, 1);
    unsigned char* last = calloc(looks, 1);
    unsigned char* rgb = malloc((size_t)width * (size_t)height * 3);
    int written = 0;
    while (written < count && Now() < end) {
        XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (!image) break;
        long sum = 0;
        size_t k = 0;
        for (int y = 0; y + 16 <= height; y += 16)
            for (int x = 0; x + 16 <= width; x += 16) {
                const unsigned long p = XGetPixel(image, x, y);
                look[k] = (unsigned char)((((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3 / 8);
                sum += look[k++] * 8;
            }
        const int dark = sum < (long)(0.01 * 255 * (double)looks);
        if (!dark && memcmp(look, last, looks) != 0) {
            memcpy(last, look, looks);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    unsigned char* o = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
                    o[0] = (unsigned char)(p >> 16), o[1] = (unsigned char)(p >> 8), o[2] = (unsigned char)p;
                }
            char path[4096];
            snprintf(path, sizeof path, "%s/%02d.ppm", argv[1], ++written);
            FILE* f = fopen(path, "wb");
            if (f) {
                fprintf(f, "P6\n%d %d\n255\n", width, height);
                fwrite(rgb, 3, (size_t)width * (size_t)height, f);
                fclose(f);
            }
        }
        XDestroyImage(image);
    }
    free(look);
    free(last);
    free(rgb);
    XCloseDisplay(display);
    return 0;
}
