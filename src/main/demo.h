// The driver: start-up, the frame loop's callbacks and the projection.
#ifndef ZIMBO_DEMO_H
#define ZIMBO_DEMO_H

class Effect;

// Frames a whole run shows; the display call after the last one ends it.
extern const int demoFrames;

// The soundtrack, from --music: null for the usual choice (the file
// "music" in the working directory if there is one, else the built-in
// music), "none" for silence, else the path of an MP3 file. Returns a
// usage error when a named file does not exist, else null.
const char* demoSetMusic(const char* choice);
// Builds every shared resource and the first scene.
void initDemo();
// Makes `first` the current scene (owned from then on); initDemo uses it,
// and tests start the loop on scenes of their own with it.
void demoStart(Effect* first);
// One frame: animate the captions, advance the scene, hand over, draw.
void display();
void reshape(int width, int height);
void keyboard(unsigned char key, int x, int y);
void setPerspective(float fovy, float aspect, float zNear, float zFar);
// The orderly end (chain over, Escape, --last-frame, window closed, a
// terminating signal): shut the graphics layer and the soundtrack down,
// record the exit, and exit with status 0 (or die of the signal).
[[noreturn]] void demoFinish();

#endif
