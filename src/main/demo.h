// The driver: start-up, the frame loop's callbacks and the projection.
#ifndef ZIMBO_DEMO_H
#define ZIMBO_DEMO_H

class Effect;

// Frames a whole run shows; the display call after the last one ends it.
extern const int demoFrames;

// The soundtrack, from --music: null for the usual choice (the file
// "music" in the working directory if there is one, else the built-in
// music), "none" for silence, else the path of an MP3 file. A lent window
// (pglutLentWindow) is quiet unless the user `asked` for music in any form.
// Returns a usage error when a named file does not exist, else null.
// Before pglutInit, which keeps the outputs apart from the soundtrack.
const char* demoSetMusic(const char* choice, bool asked = false);
// Builds every shared resource and the first scene.
void initDemo();
// Makes `first` the current scene (owned from then on); initDemo uses it,
// and tests start the loop on scenes of their own with it.
void demoStart(Effect* first);
// One frame: animate the captions, advance the scene, hand over, draw.
// When the chain is over it draws nothing and asks the loop to end; so
// does Escape.
void display();
void reshape(int width, int height);
void keyboard(unsigned char key, int x, int y);
void setPerspective(float fovy, float aspect, float zNear, float zFar);
// The one way out, once the loop has returned for whatever reason (chain
// over, Escape, --last-frame, window closed, a terminating signal, a failed
// output): shuts the graphics layer and the soundtrack down, completes or
// removes the log, and returns the exit status (0, or 1 after a failure).
int demoFinish();

#endif
