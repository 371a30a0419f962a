#include "boxfield.h"

#include <GL/gl.h>

#include <vector>

#include "textures.h"
#include "trace.h"

static dWorldID boxfieldWorld;             // the one physics world
static dSpaceID boxfieldSpace;             // simple space: the five planes and every box
static dJointGroupID boxfieldContacts;     // contact joints of the current step only
static std::vector<BoxObject> boxfieldObjects;  // every box, in the order added
static bool boxfieldLibraryReady;          // ODE is initialised, once for the process
static unsigned long boxfieldFirstSeed;    // the library generator's seed before our first draw

// The pen and the world's feel: weak gravity, bouncy contacts.
static const dReal gravityY = -0.5;
static const dReal worldCFM = 0.00001;
static const dReal stepTime = 0.04;
static const dReal boxDensity = 5;
static const int maxContacts = 3;  // per colliding pair

void boxfieldInit() {
    if (!boxfieldLibraryReady) {
        // ODE needs its collision tables set up before the first world exists.
        dInitODE2(0);
        boxfieldFirstSeed = dRandGetSeed();
        boxfieldLibraryReady = true;
    } else {
        // Destroying the space destroys the planes and boxes in it; the
        // world takes the bodies with it.
        dJointGroupDestroy(boxfieldContacts);
        dSpaceDestroy(boxfieldSpace);
        dWorldDestroy(boxfieldWorld);
        dRandSetSeed(boxfieldFirstSeed);
    }
    boxfieldWorld = dWorldCreate();
    boxfieldSpace = dSimpleSpaceCreate(0);
    boxfieldContacts = dJointGroupCreate(0);
    dWorldSetGravity(boxfieldWorld, 0, gravityY, 0);
    dWorldSetCFM(boxfieldWorld, worldCFM);
    // The floor, then the walls at x = -3, x = 3, z = -3, z = 3, all facing in.
    dCreatePlane(boxfieldSpace, 0, 1, 0, 0);
    dCreatePlane(boxfieldSpace, 1, 0, 0, -3);
    dCreatePlane(boxfieldSpace, -1, 0, 0, -3);
    dCreatePlane(boxfieldSpace, 0, 0, 1, -3);
    dCreatePlane(boxfieldSpace, 0, 0, -1, -3);
    // The pile we know starts after ten draws of the library's generator.
    for (int i = 0; i < 10; ++i) dRandReal();
    boxfieldObjects.clear();
}

// Every box takes exactly ten draws, x, y, z first (in boxfieldAdd), then
// three lengths, three axis components and the angle here.
static void boxfieldCreateBox(int texture, float x, float y, float z) {
    dMass mass;
    dMassSetZero(&mass);
    dReal lx = dRandReal() * 0.2 + 0.5;
    dReal ly = dRandReal() * 0.2 + 0.5;
    dReal lz = dRandReal() * 0.2 + 0.5;
    dBodyID body = dBodyCreate(boxfieldWorld);
    dBodySetPosition(body, x, y, z);
    dReal ax = dRandReal() * 2 - 1;
    dReal ay = dRandReal() * 2 - 1;
    dReal az = dRandReal() * 2 - 1;
    dReal angle = dRandReal() * 10 - 5;
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, ax, ay, az, angle);
    dBodySetRotation(body, rotation);
    dMassSetBox(&mass, boxDensity, lx, ly, lz);
    dBodySetMass(body, &mass);
    dGeomID geom = dCreateBox(boxfieldSpace, lx, ly, lz);
    dGeomSetBody(geom, body);
    boxfieldObjects.push_back({(unsigned int)texture, body, geom});
}

void boxfieldAdd(int texture) {
    float x = (float)(dRandReal() * 1.4 - 0.7);
    float y = (float)(dRandReal() * 2 + 5);
    float z = (float)(dRandReal() * 1.4 - 0.7);
    traceBox(x, y, z);
    boxfieldCreateBox(texture, x, y, z);
}

void boxfieldNearCallback(void*, dGeomID o1, dGeomID o2) {
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    // Two planes of the pen never touch anything worth a joint.
    if (!b1 && !b2) return;
    // Value-initialised so that the surface fields whose mode bits are
    // clear hold zeros, not stack garbage.
    dContact contacts[maxContacts] = {};
    for (dContact& c : contacts) {
        c.surface.mode = dContactBounce;
        c.surface.mu = dInfinity;
        c.surface.mu2 = 0;
        c.surface.bounce = 0.6;
        c.surface.bounce_vel = 0.2;
    }
    int n = dCollide(o1, o2, maxContacts, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        dJointID joint = dJointCreateContact(boxfieldWorld, boxfieldContacts, &contacts[i]);
        dJointAttach(joint, b1, b2);
    }
}

void boxfieldUpdate() {
    for (int i = 0; i < 2; ++i) {
        dSpaceCollide(boxfieldSpace, nullptr, boxfieldNearCallback);
        dWorldStep(boxfieldWorld, stepTime);
        dJointGroupEmpty(boxfieldContacts);
    }
}

// ODE's rotation is 3x4 row-major (the fourth of each row unused); GL wants
// a column-major 4x4.
static void boxfieldPushTransform(const dReal* p, const dReal* R) {
    const GLfloat m[16] = {
        (GLfloat)R[0], (GLfloat)R[4], (GLfloat)R[8],  0,
        (GLfloat)R[1], (GLfloat)R[5], (GLfloat)R[9],  0,
        (GLfloat)R[2], (GLfloat)R[6], (GLfloat)R[10], 0,
        (GLfloat)p[0], (GLfloat)p[1], (GLfloat)p[2],  1,
    };
    glPushMatrix();
    glMultMatrixf(m);
}

// The same lengths the collision box has, so what is seen is what collides.
static void boxfieldDrawBox(const dReal* lengths) {
    float hx = (float)lengths[0] / 2, hy = (float)lengths[1] / 2, hz = (float)lengths[2] / 2;
    // The four sides in one strip.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(-1, 0, 0);
    glTexCoord2f(0, 0); glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(0, 1); glVertex3f(-hx, -hy, hz);
    glTexCoord2f(1, 0); glVertex3f(-hx, hy, -hz);
    glTexCoord2f(1, 1); glVertex3f(-hx, hy, hz);
    glNormal3f(0, 1, 0);
    glTexCoord2f(0, 1); glVertex3f(hx, hy, -hz);
    glTexCoord2f(0, 0); glVertex3f(hx, hy, hz);
    glNormal3f(1, 0, 0);
    glTexCoord2f(1, 0); glVertex3f(hx, -hy, -hz);
    glTexCoord2f(1, 1); glVertex3f(hx, -hy, hz);
    glNormal3f(0, -1, 0);
    glTexCoord2f(0, 1); glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(0, 0); glVertex3f(-hx, -hy, hz);
    glEnd();
    // The two ends.
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0); glVertex3f(-hx, -hy, hz);
    glTexCoord2f(1, 0); glVertex3f(hx, -hy, hz);
    glTexCoord2f(1, 1); glVertex3f(hx, hy, hz);
    glTexCoord2f(0, 1); glVertex3f(-hx, hy, hz);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, -1);
    glTexCoord2f(1, 1); glVertex3f(-hx, -hy, -hz);
    glTexCoord2f(0, 1); glVertex3f(-hx, hy, -hz);
    glTexCoord2f(0, 0); glVertex3f(hx, hy, -hz);
    glTexCoord2f(1, 0); glVertex3f(hx, -hy, -hz);
    glEnd();
}

void boxfieldRender() {
    for (const BoxObject& box : boxfieldObjects) {
        dVector3 lengths;
        dGeomBoxGetLengths(box.geom, lengths);
        const dReal* position = dGeomGetPosition(box.geom);
        const dReal* rotation = dGeomGetRotation(box.geom);
        // Every box carries the greetings' ramp, whatever texture it names.
        setTexture(box.texture, textureGreetCLUT);
        boxfieldPushTransform(position, rotation);
        boxfieldDrawBox(lengths);
        glPopMatrix();
    }
}

int boxfieldCount() { return (int)boxfieldObjects.size(); }
BoxObject boxfieldBox(int index) { return boxfieldObjects.at(index); }
dWorldID boxfieldWorldID() { return boxfieldWorld; }
dSpaceID boxfieldSpaceID() { return boxfieldSpace; }
