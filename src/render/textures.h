// Every texture and palette of the demo, computed at start-up, and the call
// that selects one for drawing.
#ifndef ZIMBO_TEXTURES_H
#define ZIMBO_TEXTURES_H

extern unsigned int vuukColor[3];            // intro cubes: three flat translucent colours
extern unsigned int textureGreet;            // greetings boxes, indexed
extern unsigned int* textureGreetCLUT;       // its teal ramp
extern unsigned int textureGreetFloor;       // greetings floor, indexed checkerboard
extern unsigned int* textureGreetFloorCLUT;  // two translucent browns
extern unsigned int textviewTexture;         // the soft blob the captions are stroked with
extern unsigned int texturePipe;             // pipes, indexed random speckle
extern unsigned int* texturePipeCLUT;        // its grey ramp
extern unsigned int textureTrail;            // four coloured blobs, one per quadrant

void initTextures();
// How many numbers of the seeded random sequence initTextures draws, so
// that a restart of the chain can draw past them without making the
// textures again.
int texturesRandomDraws();
// Texture 0 switches texturing off. A null palette keeps the one loaded last.
void setTexture(unsigned int texture, unsigned int* palette);
unsigned int createColorTexture(int alpha, int red, int green, int blue);

#endif
