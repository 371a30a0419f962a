// Stills (--shots, --at): chosen frames saved as PNG files at the picture's
// own size, whatever the window or screen shows.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform_internal.h"

bool stillWanted(int frame) {
    for (const auto& range : platformOptions().shotRanges)
        if (frame >= range.first && frame <= range.second) return true;
    return false;
}

void stillSave(int frame) {
    int width = pictureWidth(), height = pictureHeight();
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    pictureRead(pixels.data());

    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", frame);
    std::string path = platformOptions().shotDir + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "zimbokvarri: cannot write %s\n", path.c_str());
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // GL reads bottom row first; the file wants the top row first.
    for (int row = height - 1; row >= 0; --row) png_write_row(png, pixels.data() + (size_t)row * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}
