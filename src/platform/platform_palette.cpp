// The console's memory for texels and palettes, and paletted textures on a
// GL without colour tables: indexed texels are expanded through the palette
// loaded last.
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "platform.h"

// Every block pglutAllocDmaMem handed out. The graphics layer may read them
// at any time, so it keeps them all run; the list itself is never destroyed,
// so the blocks stay owned (and reachable) until the process ends.
static std::vector<void*>* platformDmaBlocks = new std::vector<void*>;

void* pglutAllocDmaMem(size_t bytes) {
    // Rounded up so that aligned_alloc's size rule holds for any request.
    size_t rounded = (bytes + 15) & ~(size_t)15;
    void* block = std::aligned_alloc(16, rounded ? rounded : 16);
    platformDmaBlocks->push_back(block);
    return block;
}

// ---- paletted textures ----

// What was uploaded for a texture name that holds indices.
struct IndexedImage {
    GLsizei width, height;
    const unsigned char* indices;
};

static std::map<GLuint, IndexedImage> textureIndexed;  // indexed textures by the name the demo knows
static std::map<std::pair<GLuint, const void*>, GLuint> textureExpansions;  // (texture, palette) -> GL name of its RGBA form
static GLuint textureBound;             // name the demo last bound
static const unsigned char* textureCLUT;  // palette loaded last, null before the first

static unsigned char doubledAlpha(unsigned char alpha) { return alpha >= 128 ? 255 : (unsigned char)(alpha * 2); }

// Binds the RGBA form of an indexed texture under the current palette,
// building it the first time that pair is drawn.
static void bindExpansion(GLuint texture, const IndexedImage& image) {
    auto key = std::make_pair(texture, (const void*)textureCLUT);
    auto found = textureExpansions.find(key);
    if (found != textureExpansions.end()) {
        glBindTexture(GL_TEXTURE_2D, found->second);
        return;
    }
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    std::vector<unsigned char> rgba((size_t)image.width * image.height * 4);
    for (size_t i = 0; i < (size_t)image.width * image.height; ++i) {
        const unsigned char* entry = textureCLUT + image.indices[i] * 4;
        rgba[i * 4 + 0] = entry[0];
        rgba[i * 4 + 1] = entry[1];
        rgba[i * 4 + 2] = entry[2];
        rgba[i * 4 + 3] = doubledAlpha(entry[3]);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    textureExpansions[key] = name;
}

void pglBindTexture(GLenum target, GLuint texture) {
    textureBound = texture;
    auto indexed = textureIndexed.find(texture);
    if (indexed != textureIndexed.end() && textureCLUT) bindExpansion(texture, indexed->second);
    else glBindTexture(target, texture);
}

void pglTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                   GLenum type, const void* pixels) {
    if (format == GL_COLOR_INDEX) {
        // Kept by pointer: the texels live all run and are never changed.
        textureIndexed[textureBound] = {width, height, (const unsigned char*)pixels};
        if (textureCLUT) bindExpansion(textureBound, textureIndexed[textureBound]);
        return;
    }
    // Alpha is kept (the internal format the demo passes would drop it) and
    // doubled to the scale the demo's bytes were chosen for.
    const unsigned char* source = (const unsigned char*)pixels;
    std::vector<unsigned char> rgba(source, source + (size_t)width * height * 4);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = doubledAlpha(rgba[i]);
    glTexImage2D(target, level, GL_RGBA, width, height, border, GL_RGBA, type, rgba.data());
}

void pglColorTable(GLenum, GLenum, GLsizei, GLenum, GLenum, const void* palette) {
    textureCLUT = (const unsigned char*)palette;
    auto indexed = textureIndexed.find(textureBound);
    if (indexed != textureIndexed.end()) bindExpansion(textureBound, indexed->second);
}
