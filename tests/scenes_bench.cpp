// What a frame of each scene costs offscreen at the full 640x480, from the
// frame that builds it to the last frame it draws, against a frame with
// nothing in it. Every frame waits for the rasteriser (the offscreen swap
// is a glFinish), so the times are those of really drawing it.
//
// Reported per scene: the median and the worst frame in milliseconds of
// wall-clock time (the budget is one video frame, 16.7 ms), and the same of
// the CPU time the whole process spent on the frame, rasteriser threads
// included, which a busy machine disturbs far less.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include "boxscreffect.h"
#include "cube.h"
#include "demo.h"
#include "effect.h"
#include "fadeeffect.h"
#include "geareffect.h"
#include "gltest.h"
#include "pipeeffect.h"
#include "random.h"
#include "textures.h"
#include "textview.h"
#include "traileffect.h"
#include "vuukeffect.h"

namespace {

// The shared resources the scenes draw with, built once as the demo builds
// them, without the soundtrack.
void benchSetUp() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    glTestContext();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    randomSeed(94873683);
    initTextures();
    initMisc();
    textviewInit();
    glEnable(GL_RESCALE_NORMAL);
    reshape(640, 480);
}

// A scene that draws nothing and never ends: the cost of the frame itself.
struct EmptyEffect : Effect {
    Effect* update() override { return this; }
    void render() override {}
};

using Clock = std::chrono::steady_clock;

double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void benchDraw(Effect* scene) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene->render();
    textviewRender();
    glFlush();
    pglutSwapBuffers();
}

void report(benchmark::State& state, const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_median_ms"] = ms[ms.size() / 2];
    // Next to the worst, which may be a one-off (llvmpipe compiling code for
    // a new drawing state), the frame that only 1 in 100 exceeds.
    state.counters[std::string(name) + "_p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters[std::string(name) + "_worst_ms"] = ms.back();
}

// Runs one scene from its creation to its hand-over (at most maxFrames
// updates) and reports its frame times. The creation frame counts: in the
// chain it is the frame in which the scene before hands over and this one
// builds its meshes.
void sceneFrames(benchmark::State& state, std::function<Effect*()> create, int maxFrames) {
    benchSetUp();
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        wall.reserve(maxFrames + 1);
        cpu.reserve(maxFrames + 1);
        Clock::time_point start = Clock::now();
        double cpuStart = cpuMs();
        Effect* scene = create();
        benchDraw(scene);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(cpuMs() - cpuStart);
        for (int frame = 1; frame <= maxFrames; ++frame) {
            start = Clock::now();
            cpuStart = cpuMs();
            textviewUpdate();
            Effect* next = scene->update();
            if (next != scene) {
                // The successor's frame belongs to the successor.
                delete scene;
                delete next;
                scene = nullptr;
                break;
            }
            benchDraw(scene);
            wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            cpu.push_back(cpuMs() - cpuStart);
        }
        delete scene;
        double total = 0;
        for (double t : wall) total += t;
        state.SetIterationTime(total / 1000);
        state.counters["frames"] = (double)wall.size();
        state.counters["creation_ms"] = wall.front();
        report(state, "wall", wall);
        report(state, "cpu", cpu);
    }
}

#define SCENE_BENCH(name, create, frames)                                                     \
    BENCHMARK_CAPTURE(sceneFrames, name, create, frames)                                      \
        ->Iterations(1)                                                                       \
        ->UseManualTime()                                                                     \
        ->Unit(benchmark::kMillisecond)

SCENE_BENCH(EmptyFrame, [] { return (Effect*)new EmptyEffect; }, 600);
SCENE_BENCH(VuukEffect, [] { return (Effect*)new VuukEffect; }, 2100);
SCENE_BENCH(BoxScrEffect, [] { return (Effect*)new BoxScrEffect; }, 500);
SCENE_BENCH(GearEffect, [] { return (Effect*)new GearEffect; }, 1500);
SCENE_BENCH(PipeFade, [] { return (Effect*)new FadeEffect(0.1f, 0.05f, 0.15f, (FadeEffect::NextEffect)99, 0, 0, 0, 140); },
            200);
SCENE_BENCH(PipeEffect, [] { return (Effect*)new PipeEffect; }, 800);
SCENE_BENCH(TrailEffect, [] { return (Effect*)new TrailEffect; }, 1700);

}  // namespace
