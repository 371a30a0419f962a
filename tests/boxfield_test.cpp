// The box field against the real ODE library: how each box is shaped by the
// library's generator, what the pen holds, which pairs get contacts, and
// that what is drawn is what collides (read back through GL feedback).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boxfield.h"
#include "boxfieldworld.h"
#include "gltest.h"
#include "random.h"

namespace {

// The world's contact joints, counted from ODE's own dump of the world:
// joints between two static geoms belong to no body, so only the world
// still knows them.
int contactJointsInWorld() {
    char* text = nullptr;
    size_t length = 0;
    FILE* dump = open_memstream(&text, &length);
    dWorldExportDIF(boxfieldWorldID(), dump, "w");
    std::fclose(dump);
    int count = 0;
    for (const char* p = text; (p = std::strstr(p, "contact_joint")); ++p) ++count;
    std::free(text);
    return count;
}

TEST(BoxField, EachBoxTakesTenDrawsInOrder) {
    boxfieldTestWorld();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        unsigned long before = dRandGetSeed();
        // The demo's own generator plays no part: its sequence is untouched.
        randomSeed(4711);
        int firstRandom = randomNext();
        randomSeed(4711);
        boxfieldAdd(100 + i);
        EXPECT_EQ(randomNext(), firstRandom);
        unsigned long after = dRandGetSeed();

        dRandSetSeed(before);
        double r[10];
        for (double& v : r) v = dRandReal();
        ASSERT_EQ(dRandGetSeed(), after) << "exactly ten draws of dRandReal per box";

        BoxObject box = boxfieldBox(boxfieldCount() - 1);
        EXPECT_EQ(box.texture, 100u + i);
        EXPECT_EQ(dGeomGetBody(box.geom), box.body);
        // Drop position: x, y, z, rounded to float on the way.
        const dReal* p = dBodyGetPosition(box.body);
        EXPECT_EQ(p[0], (double)(float)(r[0] * 1.4 - 0.7));
        EXPECT_EQ(p[1], (double)(float)(r[1] * 2 + 5));
        EXPECT_EQ(p[2], (double)(float)(r[2] * 1.4 - 0.7));
        EXPECT_GE(p[1], 5.0);
        EXPECT_LE(p[1], 7.0);
        // Sizes: the next three.
        dVector3 lengths;
        dGeomBoxGetLengths(box.geom, lengths);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(lengths[k], r[3 + k] * 0.2 + 0.5) << k;
        dMass mass;
        dBodyGetMass(box.body, &mass);
        EXPECT_NEAR(mass.mass, 5 * lengths[0] * lengths[1] * lengths[2], 1e-12) << "density 5";
        // Orientation: axis from the next three, angle from the last.
        dMatrix3 expected;
        dRFromAxisAndAngle(expected, r[6] * 2 - 1, r[7] * 2 - 1, r[8] * 2 - 1, r[9] * 10 - 5);
        const dReal* R = dBodyGetRotation(box.body);
        for (int k = 0; k < 12; ++k) {
            if (k % 4 != 3) {
                EXPECT_NEAR(R[k], expected[k], 1e-9) << k;
            }
        }
        const dReal* v = dBodyGetLinearVel(box.body);
        EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0) << "boxes start at rest";
    }
}

// The greetings' rhythm: a box every 46 frames up to 28, then time to
// settle. Every centre must end inside the walls and above the floor, by
// at least the smallest half side a box can have less a little give.
TEST(BoxField, PenHoldsTheSettledPile) {
    boxfieldTestWorld();
    const int boxes = 28, interval = 46, settleFrames = 600;
    for (int frame = 0; frame < boxes * interval + settleFrames; ++frame) {
        if (frame % interval == 0 && frame / interval < boxes) boxfieldAdd(1);
        boxfieldUpdate();
    }
    ASSERT_GE(boxfieldCount(), 28);
    const double margin = 0.25 - 0.05;
    for (int i = 0; i < boxfieldCount(); ++i) {
        SCOPED_TRACE(i);
        BoxObject box = boxfieldBox(i);
        const dReal* p = dGeomGetPosition(box.geom);
        EXPECT_LT(std::fabs(p[0]), 3 - margin);
        EXPECT_LT(std::fabs(p[2]), 3 - margin);
        EXPECT_GT(p[1], margin);
        EXPECT_LT(p[1], 5.0) << "fallen, not floating";
        const dReal* v = dBodyGetLinearVel(box.body);
        EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.05) << "at rest";
    }
}

TEST(BoxField, ContactsOnlyWhereABodyIsInvolved) {
    boxfieldTestWorld();
    dSpaceID space = boxfieldSpaceID();
    std::vector<dGeomID> planes;
    dGeomID floor = nullptr;
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
        dGeomID geom = dSpaceGetGeom(space, i);
        if (dGeomGetClass(geom) != dPlaneClass) continue;
        planes.push_back(geom);
        dVector4 plane;
        dGeomPlaneGetParams(geom, plane);
        if (plane[1] == 1.0) floor = geom;
    }
    ASSERT_EQ(planes.size(), 5u);
    ASSERT_NE(floor, nullptr);
    int before = contactJointsInWorld();

    // Static pairs: the pen's planes among themselves, and a static box
    // sunk into the floor that dCollide itself would give three contacts.
    for (dGeomID a : planes) {
        for (dGeomID b : planes) {
            if (a != b) boxfieldNearCallback(nullptr, a, b);
        }
    }
    dGeomID sunk = dCreateBox(nullptr, 1, 1, 1);
    dGeomSetPosition(sunk, 0, 0.2, 0);
    dContactGeom probe[3];
    ASSERT_EQ(dCollide(sunk, floor, 3, probe, sizeof(dContactGeom)), 3);
    boxfieldNearCallback(nullptr, sunk, floor);
    EXPECT_EQ(contactJointsInWorld(), before) << "no joint between two static geoms";

    // The same box with a body: three contacts, each joining the body to
    // the static world.
    dBodyID body = dBodyCreate(boxfieldWorldID());
    dGeomSetBody(sunk, body);
    dBodySetPosition(body, 0, 0.2, 0);
    boxfieldNearCallback(nullptr, sunk, floor);
    EXPECT_EQ(contactJointsInWorld(), before + 3);
    ASSERT_EQ(dBodyGetNumJoints(body), 3);
    for (int i = 0; i < 3; ++i) {
        dJointID joint = dBodyGetJoint(body, i);
        EXPECT_EQ(dJointGetType(joint), dJointTypeContact);
        EXPECT_EQ(dJointGetBody(joint, 0), body);
        EXPECT_EQ(dJointGetBody(joint, 1), nullptr);
    }
    // A step empties the contact group; then the probe goes.
    boxfieldUpdate();
    EXPECT_EQ(dBodyGetNumJoints(body), 0);
    EXPECT_EQ(contactJointsInWorld(), 0);
    dGeomDestroy(sunk);
    dBodyDestroy(body);
}

// Every triangle a box is drawn with must have its corners on that box's
// collision corners: checks the transform (ODE's row-major 3x4 against
// GL's column-major 4x4) and that drawn size is collision size.
TEST(BoxField, DrawnWhereAndAsLargeAsItCollides) {
    glTestContext();
    boxfieldTestWorld();
    if (boxfieldCount() == 0) boxfieldAdd(1);
    for (int i = 0; i < 20; ++i) boxfieldUpdate();  // tumbling, not axis-aligned

    GLint viewport[4] = {0, 0, 64, 48};
    glViewport(0, 0, viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float extent = 10;
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLint depthBefore, depthAfter;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    std::vector<GLfloat> feedback(16 * 11 * boxfieldCount() + 64);
    glFeedbackBuffer((GLsizei)feedback.size(), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    boxfieldRender();
    GLint used = glRenderMode(GL_RENDER);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    ASSERT_GT(used, 0);

    // 8 triangles from the side strip, 2 from each end fan.
    const int trianglesPerBox = 12;
    int triangle = 0;
    for (int at = 0; at < used;) {
        ASSERT_EQ(feedback[at], (GLfloat)GL_POLYGON_TOKEN);
        ASSERT_EQ(feedback[at + 1], 3.0f);
        int index = triangle / trianglesPerBox;
        ASSERT_LT(index, boxfieldCount());
        BoxObject box = boxfieldBox(index);
        const dReal* p = dGeomGetPosition(box.geom);
        const dReal* R = dGeomGetRotation(box.geom);
        dVector3 lengths;
        dGeomBoxGetLengths(box.geom, lengths);
        for (int v = 0; v < 3; ++v) {
            const GLfloat* w = &feedback[at + 2 + 3 * v];
            // Window coordinates back to the world.
            double world[3] = {(w[0] / viewport[2] * 2 - 1) * extent, (w[1] / viewport[3] * 2 - 1) * extent,
                               -(w[2] * 2 - 1) * extent};
            for (int axis = 0; axis < 3; ++axis) {
                // Local coordinate along the box's own axis: column of R.
                double local = 0;
                for (int k = 0; k < 3; ++k) local += R[4 * k + axis] * (world[k] - p[k]);
                EXPECT_NEAR(std::fabs(local), lengths[axis] / 2, 2e-3)
                    << "box " << index << " triangle " << triangle << " axis " << axis;
            }
        }
        at += 2 + 9;
        ++triangle;
    }
    EXPECT_EQ(triangle, trianglesPerBox * boxfieldCount());
}

}  // namespace

// One flat cube dropped alone onto the floor (every other box set aside
// for the while): the contacts give back six tenths of the speed at each
// bounce until it is slower than the bounce threshold, and the cube comes
// to rest lying on the floor. The pile's feel depends on these values.
TEST(BoxField, AFlatCubeBouncesWithSixTenthsOfItsSpeedAndSettles) {
    boxfieldTestWorld();
    dSpaceID space = boxfieldSpaceID();
    std::vector<dGeomID> setAside;  // the other boxes; the pen's planes stay
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
        dGeomID geom = dSpaceGetGeom(space, i);
        if (!dGeomGetBody(geom) || !dGeomIsEnabled(geom)) continue;
        dGeomDisable(geom);
        dBodyDisable(dGeomGetBody(geom));
        setAside.push_back(geom);
    }

    const double side = 0.5;
    dBodyID body = dBodyCreate(boxfieldWorldID());
    dMass mass;
    dMassSetBox(&mass, 5, side, side, side);
    dBodySetMass(body, &mass);
    dBodySetPosition(body, 2, 3, 2);
    dGeomID geom = dCreateBox(space, side, side, side);
    dGeomSetBody(geom, body);

    std::vector<double> impacts, rebounds;  // vertical speeds just before and after each bounce
    double previous = 0, lowest = 0;
    int restFrame = -1;
    for (int frame = 1; frame <= 600; ++frame) {
        boxfieldUpdate();
        double vy = dBodyGetLinearVel(body)[1];
        if (previous < 0 && vy > 0) {  // a bounce: down before this frame, up now
            impacts.push_back(-lowest);
            rebounds.push_back(vy);
        }
        if (vy < lowest || previous > 0) lowest = vy < 0 ? vy : 0;
        const dReal* v = dBodyGetLinearVel(body);
        bool still = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 1e-3;
        if (still && restFrame < 0) restFrame = frame;
        if (!still) restFrame = -1;
        previous = vy;
    }
    double height = dBodyGetPosition(body)[1];
    dGeomDestroy(geom);
    dBodyDestroy(body);
    for (dGeomID aside : setAside) {
        dGeomEnable(aside);
        if (dGeomGetBody(aside)) dBodyEnable(dGeomGetBody(aside));
    }

    // Falling 2.75 under gravity 0.5 hits at 1.66; each bounce keeps 0.6 of
    // the speed: 1.0, 0.6, 0.36, 0.22, then below the threshold of 0.2.
    // Slower than the threshold, a touch down leaves a mere tremor.
    while (!rebounds.empty() && rebounds.back() < 0.1) {
        impacts.pop_back();
        rebounds.pop_back();
    }
    ASSERT_EQ(impacts.size(), 4u) << "bounces";
    EXPECT_NEAR(impacts[0], 1.66, 0.05);
    for (size_t i = 0; i < impacts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rebounds[i] / impacts[i], 0.6, 0.04);
    }
    EXPECT_NEAR(height, side / 2, 0.005) << "lying on the floor";
    EXPECT_NEAR(restFrame, 157, 3) << "frame of coming to rest";
}
