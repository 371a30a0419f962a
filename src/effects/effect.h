// The scene base: every scene of the chain derives from Effect and is driven
// by the frame loop, one update and one render per frame.
#ifndef ZIMBO_EFFECT_H
#define ZIMBO_EFFECT_H

class Effect {
public:
    // Resets what scenes set: black clear colour, lighting and lights 0-3 off.
    Effect();
    virtual ~Effect() = 0;
    // Advances one frame: this to keep running, a new scene to hand over to
    // it, or null to end the program.
    virtual Effect* update() = 0;
    virtual void render() = 0;
    // Lighting on, one light on with the given colours (0-255). The position
    // is accepted but not applied: every light keeps the default direction.
    virtual void initLight(int light, float x, float y, float z, int dr, int dg, int db, int sr, int sg,
                           int sb);
    virtual void initMaterial(int r, int g, int b);
};

#endif
