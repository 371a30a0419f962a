// Looks at a screen capture (or a video frame) of the closing scene: where
// the picture is, whether everything around it is black, how round the
// open disc of the ring is, and which of a set of stills it shows.
// usage: screenprobe ring CAPTURE.png
//          prints "area X Y W H disc W H"
//        screenprobe match CAPTURE.png X Y W H STILL.png...
//          prints "best STILL difference D" (mean absolute difference per
//          channel, 0-255, of the area against each still scaled to it)
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

static bool probeLoad(const char* path, Image* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return false;
    png.format = PNG_FORMAT_RGB;
    image->width = (int)png.width;
    image->height = (int)png.height;
    image->rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

// Black bars, allowing for a video encoder's faint ringing.
static bool probeBlack(const unsigned char* p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; }
// The closing scene's blue-grey background, as opposed to the grey ring and
// the white captions.
static bool probeDisc(const unsigned char* p) { return p[2] > p[0] + 12 && p[2] > 70; }

static int probeRing(const Image& image) {
    int left = image.width, right = -1, top = image.height, bottom = -1;
    int discLeft = image.width, discRight = -1, discTop = image.height, discBottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (!probeBlack(p)) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
            if (probeDisc(p)) {
                if (x < discLeft) discLeft = x;
                if (x > discRight) discRight = x;
                if (y < discTop) discTop = y;
                if (y > discBottom) discBottom = y;
            }
        }
    if (right < 0 || discRight < 0) {
        std::printf("area none\n");
        return 1;
    }
    std::printf("area %d %d %d %d disc %d %d\n", left, top, right - left + 1, bottom - top + 1,
                discRight - discLeft + 1, discBottom - discTop + 1);
    return 0;
}

// The still scaled to the area by sampling it bilinearly, as presenting does.
// A still already worse than `limit` is left there (its result is then
// above the limit): most of a few hundred stills differ from the best one
// within the first rows.
static double probeDifference(const Image& capture, int ax, int ay, int aw, int ah, const Image& still,
                              double limit) {
    double sum = 0;
    const double count = (double)aw * ah * 3;
    for (int y = 0; y < ah; ++y) {
        if (sum / count > limit) break;
        double sy = (y + 0.5) * still.height / ah - 0.5;
        int y0 = sy < 0 ? 0 : (int)sy;
        int y1 = y0 + 1 < still.height ? y0 + 1 : y0;
        double fy = sy < 0 ? 0 : sy - y0;
        for (int x = 0; x < aw; ++x) {
            double sx = (x + 0.5) * still.width / aw - 0.5;
            int x0 = sx < 0 ? 0 : (int)sx;
            int x1 = x0 + 1 < still.width ? x0 + 1 : x0;
            double fx = sx < 0 ? 0 : sx - x0;
            const unsigned char* c = capture.at(ax + x, ay + y);
            for (int k = 0; k < 3; ++k) {
                double top = still.at(x0, y0)[k] * (1 - fx) + still.at(x1, y0)[k] * fx;
                double bottom = still.at(x0, y1)[k] * (1 - fx) + still.at(x1, y1)[k] * fx;
                sum += std::fabs(top * (1 - fy) + bottom * fy - c[k]);
            }
        }
    }
    return sum / count;
}

int main(int argc, char** argv) {
    Image capture;
    if (argc < 3 || !probeLoad(argv[2], &capture)) {
        std::fprintf(stderr, "screenprobe: usage: screenprobe ring|match CAPTURE.png ...\n");
        return 2;
    }
    if (!std::strcmp(argv[1], "ring")) return probeRing(capture);
    if (std::strcmp(argv[1], "match") || argc < 8) return 2;
    int ax = std::atoi(argv[3]), ay = std::atoi(argv[4]), aw = std::atoi(argv[5]), ah = std::atoi(argv[6]);
    if (ax < 0 || ay < 0 || aw <= 0 || ah <= 0 || ax + aw > capture.width || ay + ah > capture.height) return 2;
    std::string best;
    double bestDifference = 1e9;
    for (int i = 7; i < argc; ++i) {
        Image still;
        if (!probeLoad(argv[i], &still)) return 2;
        double difference = probeDifference(capture, ax, ay, aw, ah, still, bestDifference);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = argv[i];
        }
    }
    std::printf("best %s difference %.2f\n", best.c_str(), bestDifference);
    return 0;
}
