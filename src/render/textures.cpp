// Placeholder until the textures are built.
#include "textures.h"

unsigned int vuukColor[3];
unsigned int textureGreet;
unsigned int* textureGreetCLUT;
unsigned int textureGreetFloor;
unsigned int* textureGreetFloorCLUT;
unsigned int textviewTexture;
unsigned int texturePipe;
unsigned int* texturePipeCLUT;
unsigned int textureTrail;

void initTextures() {}
void setTexture(unsigned int, unsigned int*) {}
unsigned int createColorTexture(int, int, int, int) { return 0; }
