// Every texture and palette of the demo, computed once at start-up from
// formulas and the seeded random sequence, and setTexture, which selects one.
//
// Texels and palettes live in the graphics layer's DMA memory: the layer may
// read them again whenever it transfers them to the hardware, so each buffer
// is filled once, handed over, and never written or freed afterwards.
#include "textures.h"

#include <GL/gl.h>
#include <GL/glext.h>  // GL_COLOR_TABLE, GL_UNSIGNED_INT_8_8_8_8
#include <cmath>
#include <cstring>

#include "platform.h"
#include "random.h"

unsigned int vuukColor[3];
unsigned int textureGreet;
unsigned int* textureGreetCLUT;
unsigned int textureGreetFloor;
unsigned int* textureGreetFloorCLUT;
unsigned int textviewTexture;
unsigned int texturePipe;
unsigned int* texturePipeCLUT;
unsigned int textureTrail;

static const int paletteEntries = 256;
// The single-precision value nearest to 1/255: palette ramps run h(0) = 0
// to h(255) just below 1.
static const float paletteStep = 0.0039215689f;

// An RGBA texel or palette entry as one little-endian word, so that its
// bytes lie in memory as red, green, blue, alpha.
static unsigned int rgbaWord(unsigned int red, unsigned int green, unsigned int blue, unsigned int alpha) {
    return alpha * 0x1000000u + blue * 0x10000u + green * 0x100u + red;
}

// The byte of a non-negative value: truncated toward zero.
static unsigned int byteOf(float value) { return (unsigned int)value; }

// A round blob's strength at (dx, dy) from its centre: 1 there, falling
// linearly to 0 at `radius` and beyond.
static float blobFalloff(int dx, int dy, float radius) {
    int squares = dx * dx + dy * dy;
    float r = 1 - std::sqrt((float)squares) / radius;
    return r < 0 ? 0 : r;
}

static unsigned int* allocPalette() {
    return (unsigned int*)pglutAllocDmaMem(paletteEntries * sizeof(unsigned int));
}

// A new texture name, bound at once so that the upload that follows lands on it.
static unsigned int newTexture() {
    GLuint name;
    glGenTextures(1, &name);
    pglBindTexture(GL_TEXTURE_2D, name);
    return name;
}

// The internal format 3 is what the target's library expects; the platform
// layer keeps alpha and indices regardless.
static void uploadTexture(int width, int height, GLenum format, const void* texels) {
    pglTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, format, GL_UNSIGNED_BYTE, texels);
}

unsigned int createColorTexture(int alpha, int red, int green, int blue) {
    const int side = 8;
    unsigned int name = newTexture();
    unsigned int* texels = (unsigned int*)pglutAllocDmaMem(side * side * sizeof(unsigned int));
    unsigned int colour = rgbaWord(red, green, blue, alpha);
    for (int i = 0; i < side * side; ++i) texels[i] = colour;
    uploadTexture(side, side, GL_RGBA, texels);
    return name;
}

// A smooth interference of cosines, indices 1..255 around 128.
static unsigned int makeGreetTexture() {
    const int side = 64;
    const float k = 0.01745328f;
    unsigned int name = newTexture();
    unsigned char* texels = (unsigned char*)pglutAllocDmaMem(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            float tx = x * k;
            float ty = y * k;
            float v = std::cos(3 * ty) + 2 * std::cos(4 * tx) + std::cos(ty + tx);
            texels[y * side + x] = (unsigned char)(128 + (int)(v * 0.25f * 127));
        }
    }
    uploadTexture(side, side, GL_COLOR_INDEX, texels);
    return name;
}

// Squares of 16x16 texels alternating between indices 0 and 1.
static unsigned int makeGreetFloorTexture() {
    const int side = 128;
    unsigned int name = newTexture();
    unsigned char* texels = (unsigned char*)pglutAllocDmaMem(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) texels[y * side + x] = (unsigned char)(((x ^ y) >> 4) & 1);
    uploadTexture(side, side, GL_COLOR_INDEX, texels);
    return name;
}

// The soft round blob the captions are stroked with, centred on texel 8.
static unsigned int makeTextviewTexture() {
    const int side = 16;
    const int centre = 8;
    unsigned int name = newTexture();
    unsigned int* texels = (unsigned int*)pglutAllocDmaMem(side * side * sizeof(unsigned int));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            float r = blobFalloff(centre - x, centre - y, 8);
            texels[y * side + x] = rgbaWord(byteOf(r * 178.5f), byteOf(r * 204), byteOf(r * 178.5f), byteOf(r * 88.9f));
        }
    }
    uploadTexture(side, side, GL_RGBA, texels);
    return name;
}

static const int pipeSplats = 8192;  // random splats of the pipes' speckle, two draws each

// Random speckle: 8192 splats of +2 with +1 on the four neighbours, wrapping
// at the edges so that the texture tiles, saturating at 255.
static unsigned int makePipeTexture() {
    const int side = 64;
    const int splats = pipeSplats;
    unsigned int name = newTexture();
    unsigned char* texels = (unsigned char*)pglutAllocDmaMem(side * side);
    std::memset(texels, 0, side * side);
    auto gain = [texels](int x, int y, int amount) {
        x = (x + side) % side;
        y = (y + side) % side;
        int value = texels[y * side + x] + amount;
        texels[y * side + x] = (unsigned char)(value > 255 ? 255 : value);
    };
    for (int n = 0; n < splats; ++n) {
        int x = randomNext() % side;
        int y = randomNext() % side;
        gain(x, y, 2);
        gain(x - 1, y, 1);
        gain(x + 1, y, 1);
        gain(x, y - 1, 1);
        gain(x, y + 1, 1);
    }
    uploadTexture(side, side, GL_COLOR_INDEX, texels);
    return name;
}

// Four 64x64 blobs, one per quadrant, in the colours of the four trails.
static unsigned int makeTrailTexture() {
    const int side = 128;
    const int quadrant = 64;
    const int centre = 32;
    // Per quadrant: first column, first row, colour factors.
    struct Quadrant {
        int column, row;
        float red, green, blue;
    };
    static const Quadrant quadrants[4] = {
        {0, 64, 1.0f, 0.3f, 0.3f},
        {0, 0, 0.3f, 1.0f, 0.3f},
        {64, 0, 0.3f, 0.3f, 1.0f},
        {64, 64, 0.5f, 0.5f, 0.5f},
    };
    unsigned int name = newTexture();
    unsigned int* texels = (unsigned int*)pglutAllocDmaMem(side * side * sizeof(unsigned int));
    for (const Quadrant& q : quadrants) {
        float redScale = q.red * 255;
        float greenScale = q.green * 255;
        float blueScale = q.blue * 255;
        float alphaScale = 0.6f * 127;
        for (int y = 0; y < quadrant; ++y) {
            for (int x = 0; x < quadrant; ++x) {
                float r = blobFalloff(centre - x, centre - y, 32);
                texels[(q.row + y) * side + q.column + x] =
                    rgbaWord(byteOf(r * redScale), byteOf(r * greenScale), byteOf(r * blueScale), byteOf(r * alphaScale));
            }
        }
    }
    uploadTexture(side, side, GL_RGBA, texels);
    return name;
}

void initTextures() {
    vuukColor[0] = createColorTexture(100, 105, 40, 80);
    vuukColor[1] = createColorTexture(100, 25, 20, 130);
    vuukColor[2] = createColorTexture(100, 70, 30, 100);

    textureGreetCLUT = allocPalette();
    textureGreetFloorCLUT = allocPalette();
    for (int i = 0; i < paletteEntries; ++i) {
        float h = i * paletteStep;
        textureGreetCLUT[i] = rgbaWord(byteOf(h * 40 + 40), byteOf(h * 100 + 140), byteOf(h * 140 + 80), 255);
        textureGreetFloorCLUT[i] = i % 2 == 0 ? rgbaWord(220, 150, 55, 70) : rgbaWord(190, 120, 25, 70);
    }
    textureGreet = makeGreetTexture();
    textureGreetFloor = makeGreetFloorTexture();

    textviewTexture = makeTextviewTexture();

    texturePipeCLUT = allocPalette();
    for (int i = 0; i < paletteEntries; ++i) {
        unsigned int grey = byteOf(i * paletteStep * 224 + 30);
        texturePipeCLUT[i] = rgbaWord(grey, grey, grey, 255);
    }
    texturePipe = makePipeTexture();

    textureTrail = makeTrailTexture();
}

int texturesRandomDraws() { return 2 * pipeSplats; }

void setTexture(unsigned int texture, unsigned int* palette) {
    if (!texture) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    pglBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Not remembered per texture: a null palette keeps the one loaded last.
    if (palette)
        pglColorTable(GL_COLOR_TABLE, GL_RGBA, paletteEntries, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, palette);
}
