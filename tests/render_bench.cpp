// What the caption layer costs a frame at the heaviest load the demo shows
// (three size-6 captions of twelve characters), and what building every
// texture and palette costs at start-up. Offscreen, on the real Mesa context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "gltest.h"
#include "platform.h"
#include "random.h"
#include "textures.h"
#include "textview.h"

namespace {

void BM_CaptionFrame(benchmark::State& state) {
    glTestContext();
    randomSeed(94873683);
    initTextures();
    textviewInit();
    textviewWrite("zimbokvarri!", 32, 120, 6);
    textviewWrite("nine gears a", 32, 200, 6);
    textviewWrite("wobbly words", 32, 280, 6);
    glDisable(GL_DEPTH_TEST);
    for (auto _ : state) {
        textviewUpdate();
        textviewRender();
        glFinish();
    }
    textviewClear();
}
BENCHMARK(BM_CaptionFrame)->Unit(benchmark::kMicrosecond);

// Every iteration builds a fresh set, as start-up does once; the memory of
// the earlier sets stays allocated, as the graphics layer's rules demand.
void BM_InitTextures(benchmark::State& state) {
    glTestContext();
    for (auto _ : state) {
        randomSeed(94873683);
        initTextures();
        glFinish();
    }
}
BENCHMARK(BM_InitTextures)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
