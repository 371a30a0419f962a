// The built-in soundtrack's synthesizer: a score of notes laid on a
// sixteenth-note grid that restarts with every section, and a handful of
// voices that turn a note into samples.
//
// Why the music is a pure function of its position: each note's sound
// depends only on the note and on how far into it a sample is, never on
// other notes, the block size or what was made before. A jump (a late
// start, a recording of a stretch) therefore just takes the notes still
// sounding at that point and runs each from its own beginning, which gives
// the very samples a whole run has there. No note lasts longer than
// synthMaxTail, so that is as far back as a jump ever looks.
//
// Why no <cmath>: library functions may round differently from one C
// library to another. Sines, decays and pitches are made here from plain
// arithmetic, which IEEE single and double precision fix to the bit (the
// build switches off fused multiply-adds for this file).
#include "synth.h"

#include <algorithm>
#include <vector>

namespace {

const int synthRate = 44100;            // stereo frames a second
const int synthStep = 5292;             // a sixteenth note at 125 beats a minute
const int synthBar = 16;                // steps in a bar
const long long synthMaxTail = 4 * synthRate;  // the longest a note may sound, release included
const int synthChunk = 1024;            // frames mixed at a time
const float synthPhaseScale = 2.3283064e-10f;  // 2^-32: a phase as a fraction of a turn

// The hand-over frames: each section begins on the first frame of a scene
// (the intro on frame 1), and the track ends with the last frame.
const int synthSectionFrames[] = {1, 2020, 2494, 3894, 4035, 4754, 4895, 6495, 6636, 8272};
const int synthEndFrame = 9010;
const int synthSectionCount = sizeof synthSectionFrames / sizeof synthSectionFrames[0];

enum SynthStyle { styleIntro, styleBoxWave, styleGears, styleFade, stylePipes, styleTrails, styleGreet, styleClosing };
// What each section plays, by scene: the intro, the box wave, the gears, a
// fade, the pipes, a fade, the trails, a fade, the greetings, the close.
const SynthStyle synthSectionStyles[synthSectionCount] = {styleIntro, styleBoxWave, styleGears, styleFade, stylePipes,
                                                          styleFade,  styleTrails,  styleFade,  styleGreet, styleClosing};

enum SynthInstrumentId { kick, clap, hat, openHat, bass, pad, arp, lead, crash, riser };

// An instrument's amplitude envelope and loudness: a linear attack, an
// exponential fall (time constant `decay`) to `sustain`, and a linear
// release to exact silence after the note's gate.
struct SynthInstrument {
    float attack, decay, sustain, release;  // seconds; sustain as a fraction
    float gain;
    float sweep;  // time constant of the instrument's second envelope (pitch or brightness), seconds
};
const SynthInstrument synthInstruments[] = {
    /* kick    */ {0.001f, 0.20f, 0.0f, 0.04f, 0.95f, 0.030f},
    /* clap    */ {0.001f, 0.07f, 0.0f, 0.05f, 0.55f, 0.025f},
    /* hat     */ {0.0005f, 0.022f, 0.0f, 0.02f, 0.20f, 1.0f},
    /* openHat */ {0.0005f, 0.10f, 0.0f, 0.05f, 0.16f, 1.0f},
    /* bass    */ {0.003f, 0.25f, 0.55f, 0.03f, 0.42f, 0.07f},
    /* pad     */ {0.35f, 1.2f, 0.75f, 0.70f, 0.085f, 1.0f},
    /* arp     */ {0.002f, 0.12f, 0.0f, 0.05f, 0.16f, 0.05f},
    /* lead    */ {0.012f, 0.45f, 0.65f, 0.12f, 0.17f, 0.20f},
    /* crash   */ {0.001f, 0.55f, 0.0f, 0.30f, 0.22f, 1.0f},
    /* riser   */ {0.0f, 1.0f, 1.0f, 0.03f, 0.38f, 1.0f},
};

struct SynthNote {
    SynthInstrumentId instrument;
    int pitch;          // MIDI note number
    long long start;    // stereo frame of the track where it begins
    int gate;           // frames until its release
    int length;         // frames in all, release included
    float velocity;
    float pan;          // -1 left to 1 right
};

// A sounding note and its own state; nothing else shapes its samples.
struct SynthVoice {
    SynthNote note;
    int at;                 // frames of the note made so far
    int attackLength;       // frames of the attack
    float attackStep;       // 1 / attackLength
    float fall;             // what is left of the decay, 1 down to 0
    float fallFactor;       // per frame
    float sweep;            // the second envelope, 1 down to 0
    float sweepFactor;      // per frame
    float level;            // the envelope before the release began
    unsigned phase[3];      // oscillators, as fractions of a turn in 32 bits
    unsigned step[3];       // their increments a frame
    float low, band;        // filter state
    float previous;         // the noise sample before
    unsigned noise;         // xorshift state
    float gainLeft, gainRight;
};

// The sections' first frames, for the frame rate laid out; the last entry
// is the end of the track.
long long synthStarts[synthSectionCount + 1];
std::vector<SynthVoice> synthVoices;  // notes sounding, in the order they began
long long synthNext = -1;             // where the last render ended; -1 when voices are stale
long long synthScanned;               // notes beginning before this frame are in synthVoices
long long synthSectionEnd;            // the end of the section being scored: its notes are released there

// ---- arithmetic ----

// sin(2 pi t) for a phase of t turns: a parabola with one correction
// (within 0.1 %), enough for oscillators and filter coefficients.
inline float synthSine(unsigned phase) {
    float t = (float)(int)phase * synthPhaseScale;  // -0.5 up to 0.5
    float y = 8.0f * t - 16.0f * t * (t < 0 ? -t : t);
    return 0.225f * (y * (y < 0 ? -y : y) - y) + y;
}

// A sawtooth with its step smoothed (polyBLEP), so that high notes do not alias.
inline float synthSaw(unsigned phase, unsigned step) {
    float t = (float)phase * synthPhaseScale, dt = (float)step * synthPhaseScale;
    float s = 2.0f * t - 1.0f;
    if (t < dt) {
        t /= dt;
        s -= t + t - t * t - 1.0f;
    } else if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        s -= t * t + t + t + 1.0f;
    }
    return s;
}

// White noise from -1 to 1.
inline float synthNoise(unsigned& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float)(int)state * 4.656613e-10f;
}

// The factor a frame that makes a quantity fall to 1/e in `seconds`:
// exp(-x) by its series, for the tiny x a frame gives.
float synthFallFactor(double seconds) {
    double x = 1.0 / (seconds * synthRate);
    return (float)(1.0 - x + x * x / 2.0 - x * x * x / 6.0);
}

// An oscillator's increment a frame for `hertz`.
unsigned synthPhaseStep(double hertz) { return (unsigned)(hertz * (4294967296.0 / synthRate)); }

// Equal temperament from A at 440 Hz, with the semitones written out.
double synthPitch(int note) {
    static const double semitones[12] = {1.0, 1.0594630943592953, 1.122462048309373, 1.189207115002721,
                                         1.2599210498948732, 1.3348398541700344, 1.4142135623730951,
                                         1.4983070768766815, 1.5874010519681994, 1.681792830507429,
                                         1.7817974362806785, 1.8877486253633868};
    return 8.175798915643707 * semitones[note % 12] * (double)(1 << (note / 12));
}

// A state-variable filter's frequency coefficient, 2 sin(pi f / rate).
inline float synthCutoff(float hertz) {
    return 2.0f * synthSine((unsigned)(hertz * (float)(4294967296.0 / (2.0 * synthRate))));
}

// ---- the score ----

struct SynthChord {
    int root;      // the bass note
    int tones[3];  // the pad's notes
};
const SynthChord chordAm = {45, {57, 60, 64}}, chordF = {41, {57, 60, 65}}, chordC = {48, {55, 60, 64}},
                 chordG = {43, {55, 59, 62}}, chordDm = {38, {57, 62, 65}}, chordBb = {46, {58, 62, 65}},
                 chordEm = {40, {55, 59, 64}};
// Four bars each, by style.
const SynthChord* const synthProgressions[][4] = {
    /* intro   */ {&chordAm, &chordF, &chordC, &chordG},
    /* wave    */ {&chordAm, &chordF, &chordC, &chordG},
    /* gears   */ {&chordAm, &chordF, &chordC, &chordG},
    /* fade    */ {&chordAm, &chordAm, &chordAm, &chordAm},
    /* pipes   */ {&chordDm, &chordBb, &chordF, &chordC},
    /* trails  */ {&chordAm, &chordEm, &chordF, &chordG},
    /* greet   */ {&chordF, &chordG, &chordEm, &chordAm},
    /* closing */ {&chordF, &chordG, &chordAm, &chordAm},
};

struct SynthMelodyNote {
    int step, pitch, steps;
};
// Four-bar melodies over their progressions.
const SynthMelodyNote melodyIntro[] = {{0, 76, 8}, {8, 72, 8}, {16, 69, 16}, {32, 67, 8}, {40, 72, 8}, {48, 71, 16}};
const SynthMelodyNote melodyGears[] = {{0, 76, 3},  {3, 74, 3},  {6, 72, 2},  {8, 69, 4},  {12, 72, 2},
                                       {14, 74, 2}, {16, 72, 6}, {22, 69, 2}, {24, 65, 4}, {28, 69, 4},
                                       {32, 67, 3}, {35, 72, 3}, {38, 76, 2}, {40, 79, 6}, {46, 76, 2},
                                       {48, 74, 8}, {56, 71, 4}, {60, 74, 4}};
const SynthMelodyNote melodyTrails[] = {{0, 69, 2},  {2, 72, 2},  {4, 76, 4},  {8, 81, 6},  {14, 79, 2},
                                        {16, 79, 6}, {22, 76, 2}, {24, 71, 8}, {32, 69, 2}, {34, 72, 2},
                                        {36, 77, 4}, {40, 76, 4}, {44, 72, 4}, {48, 74, 6}, {54, 71, 2},
                                        {56, 67, 8}};
const SynthMelodyNote melodyGreet[] = {{0, 81, 4},  {4, 79, 2},  {6, 77, 2},  {8, 76, 4},  {12, 72, 4},
                                       {16, 74, 4}, {20, 71, 2}, {22, 74, 2}, {24, 79, 8}, {32, 76, 4},
                                       {36, 79, 4}, {40, 83, 4}, {44, 79, 4}, {48, 81, 12}, {60, 76, 4}};
const SynthMelodyNote melodyClosing[] = {{0, 76, 8}, {8, 74, 8}, {16, 72, 16}, {32, 69, 28}};

struct SynthMelody {
    const SynthMelodyNote* notes;
    int count;
};
#define SYNTH_MELODY(m) {m, (int)(sizeof m / sizeof m[0])}
const SynthMelody synthMelodies[] = {SYNTH_MELODY(melodyIntro), SYNTH_MELODY(melodyGears), SYNTH_MELODY(melodyTrails),
                                     SYNTH_MELODY(melodyGreet), SYNTH_MELODY(melodyClosing)};
const int synthEchoSteps = 3;
const float synthRiserFloor = 0.3f;  // the riser's level when it sets in
const float synthRiserOnset = 1.0f / (0.005f * synthRate);  // ... reached in 5 ms  // the lead's echo follows it a dotted eighth later

// A note of the score. It is released by the end of its section, so that
// the next one begins clean, and kept only when it ends before the track does.
void synthAdd(std::vector<SynthNote>& notes, SynthInstrumentId instrument, int pitch, long long start, long long gate,
              float velocity, float pan) {
    const SynthInstrument& kind = synthInstruments[instrument];
    int release = (int)(kind.release * synthRate);
    long long end = synthStarts[synthSectionCount];
    gate = std::min(std::min(gate, synthMaxTail - release), synthSectionEnd - start);
    if (start + gate + release > end) gate = end - release - start;
    if (gate <= 0) return;
    notes.push_back({instrument, pitch, start, (int)gate, (int)gate + release, velocity, pan});
}

// The lead's melody at step `k`, and its echo.
void synthMelodyAt(std::vector<SynthNote>& notes, const SynthMelody& melody, int k, bool loop, long long at,
                   float velocity) {
    for (int echo = 0; echo < 2; ++echo) {
        int source = k - echo * synthEchoSteps;
        if (source < 0 || (!loop && source >= 4 * synthBar)) continue;
        int s = source % (4 * synthBar);
        for (int i = 0; i < melody.count; ++i) {
            if (melody.notes[i].step != s) continue;
            long long gate = (long long)melody.notes[i].steps * synthStep - synthStep / 4;
            if (echo) synthAdd(notes, lead, melody.notes[i].pitch, at, gate, velocity * 0.3f, 0.6f);
            else synthAdd(notes, lead, melody.notes[i].pitch, at, gate, velocity, -0.15f);
        }
    }
}

// Every note of section `section` that begins on its step `k`, at frame `at`.
void synthStepNotes(std::vector<SynthNote>& notes, int section, int k, long long at) {
    SynthStyle style = synthSectionStyles[section];
    long long sectionEnd = synthStarts[section + 1];
    synthSectionEnd = sectionEnd;
    int bar = k / synthBar, s = k % synthBar;
    const SynthChord& chord = *synthProgressions[style][bar % 4];
    long long bar1 = (long long)synthBar * synthStep;
    bool drums = style != styleIntro && style != styleFade && style != styleClosing;

    // Pads: the chord on every bar, spread across the stereo field.
    if (s == 0 && style != styleFade) {
        float velocity = style == styleIntro && bar < 2 ? 0.6f + 0.2f * bar : 1.0f;
        for (int i = 0; i < 3; ++i) synthAdd(notes, pad, chord.tones[i], at, bar1, velocity, -0.6f + 0.6f * i);
    }
    // A fade holds the next section's first chord under a rising noise.
    if (style == styleFade && k == 0) {
        const SynthChord& next = *synthProgressions[synthSectionStyles[section + 1]][0];
        long long gate = sectionEnd - at;
        for (int i = 0; i < 3; ++i) synthAdd(notes, pad, next.tones[i] + 12, at, gate, 0.9f, -0.6f + 0.6f * i);
        synthAdd(notes, riser, 0, at, gate - (int)(synthInstruments[riser].release * synthRate), 1.0f, 0.0f);
        synthAdd(notes, bass, next.root - 12, at, gate, 0.8f, 0.0f);
    }
    // A section with drums opens on a crash; the close on a low note under its chord.
    if (k == 0 && drums) synthAdd(notes, crash, 0, at, synthRate, 1.0f, 0.25f);
    if (k == 0 && style == styleClosing) synthAdd(notes, bass, chord.root - 12, at, 2 * bar1, 0.9f, 0.0f);

    if (drums) {
        bool halfTime = style == stylePipes;
        if (s % 4 == 0) synthAdd(notes, kick, 0, at, synthStep * 2, halfTime && s % 8 ? 0.7f : 1.0f, 0.0f);
        if (style != styleBoxWave && (halfTime ? s == 8 : s == 4 || s == 12)) synthAdd(notes, clap, 0, at, synthStep, 1.0f, 0.1f);
        if (s % 4 == 2) synthAdd(notes, style == styleTrails ? openHat : hat, 0, at, synthStep, 1.0f, 0.3f);
        else if ((style == styleGears || style == styleGreet) || (halfTime && s % 2 == 0))
            synthAdd(notes, hat, 0, at, synthStep / 2, s % 4 == 0 ? 0.45f : 0.3f, 0.3f);
        // Bass: off-beat eighths, long notes in the pipes, rolling in the greetings.
        if (halfTime) {
            if (s == 0 || s == 8) synthAdd(notes, bass, chord.root, at, synthStep * 6, 1.0f, 0.0f);
        } else if (style == styleGreet) {
            if (s % 4 != 0) synthAdd(notes, bass, chord.root + (s % 4 == 2 ? 12 : 0), at, synthStep * 3 / 4, 0.9f, 0.0f);
        } else if (s % 4 == 2) {
            synthAdd(notes, bass, chord.root, at, synthStep * 3 / 2, 1.0f, 0.0f);
        }
    } else if (style == styleIntro && bar >= 12 && s % 4 == 2) {
        synthAdd(notes, hat, 0, at, synthStep, 0.6f, 0.3f);
    }

    // Arpeggios: a sixteenth-note climb through the chord.
    bool arpeggio = style == stylePipes || style == styleGreet || (style == styleIntro && bar >= 4);
    if (arpeggio) {
        static const int order[4] = {0, 1, 2, 1};
        int pitch = chord.tones[order[s % 4]] + (s >= 8 ? 24 : 12);
        float velocity = style == styleIntro ? 0.55f : style == styleGreet ? 0.6f : 0.9f;
        synthAdd(notes, arp, pitch, at, synthStep / 2, velocity, s % 2 ? 0.45f : -0.45f);
    }

    // The lead.
    if (style == styleIntro && bar >= 8) synthMelodyAt(notes, synthMelodies[0], k - 8 * synthBar, true, at, 0.7f);
    if (style == styleGears && bar >= 2) synthMelodyAt(notes, synthMelodies[1], k - 2 * synthBar, true, at, 1.0f);
    if (style == styleTrails) synthMelodyAt(notes, synthMelodies[2], k, true, at, 1.0f);
    if (style == styleGreet) synthMelodyAt(notes, synthMelodies[3], k, true, at, 1.0f);
    if (style == styleClosing) synthMelodyAt(notes, synthMelodies[4], k, false, at, 0.9f);
}

// Every note that begins in [from, to), in order of beginning.
void synthNotesBeginning(long long from, long long to, std::vector<SynthNote>& notes) {
    for (int section = 0; section < synthSectionCount; ++section) {
        long long start = synthStarts[section], end = std::min(synthStarts[section + 1], to);
        if (end <= from || start >= to) continue;
        long long k = from > start ? (from - start + synthStep - 1) / synthStep : 0;
        for (; start + k * synthStep < end; ++k) synthStepNotes(notes, section, (int)k, start + k * synthStep);
    }
}

// ---- the voices ----

SynthVoice synthVoiceFor(const SynthNote& note) {
    const SynthInstrument& kind = synthInstruments[note.instrument];
    SynthVoice v = {};
    v.note = note;
    v.attackLength = note.instrument == riser ? note.gate : std::max(1, (int)(kind.attack * synthRate));
    v.attackStep = 1.0f / (float)v.attackLength;
    v.fall = 1.0f;
    v.fallFactor = synthFallFactor(kind.decay);
    v.sweep = 1.0f;
    v.sweepFactor = synthFallFactor(kind.sweep);
    // The note's own noise: the same for the same note wherever it stands.
    v.noise = 0x9e3779b9u ^ (unsigned)(note.start * 2654435761u) ^ (unsigned)(note.instrument * 40503 + note.pitch);
    if (!v.noise) v.noise = 1;
    double hertz = note.pitch ? synthPitch(note.pitch) : 0.0;
    switch (note.instrument) {
    case bass:
        v.step[0] = synthPhaseStep(hertz);
        v.step[1] = synthPhaseStep(hertz / 2);
        break;
    case pad:
        v.step[0] = synthPhaseStep(hertz * 0.9965);
        v.step[1] = synthPhaseStep(hertz * 1.0035);
        v.phase[1] = 0x55555555u;
        break;
    case lead:
        v.step[0] = synthPhaseStep(hertz * 0.998);
        v.step[1] = synthPhaseStep(hertz * 1.002);
        v.step[2] = synthPhaseStep(5.5);
        break;
    case arp:
        v.step[0] = synthPhaseStep(hertz);
        break;
    case clap:
        v.step[0] = synthPhaseStep(185.0);
        break;
    default:
        break;
    }
    float gain = kind.gain * note.velocity;
    v.gainLeft = gain * (note.pan > 0 ? 1.0f - note.pan : 1.0f);
    v.gainRight = gain * (note.pan < 0 ? 1.0f + note.pan : 1.0f);
    return v;
}

// One step of the voices' state-variable filter: `x` in, the low-pass
// kept in v.low and the band-pass in v.band; `damping` sets how much it
// rings at the cutoff (less rings more).
inline void synthFilter(SynthVoice& v, float x, float cutoff, float damping) {
    v.low += cutoff * v.band;
    float high = x - v.low - damping * v.band;
    v.band += cutoff * high;
}

// The next sample of the voice's instrument, before its envelope.
inline float synthVoiceSample(SynthVoice& v) {
    float out = 0;
    switch (v.note.instrument) {
    case kick: {
        // A sine whose pitch drops from a click to a thud.
        float hertz = 46.0f + 130.0f * v.sweep;
        v.phase[0] += (unsigned)(hertz * (float)(4294967296.0 / synthRate));
        out = synthSine(v.phase[0]);
        break;
    }
    case clap: {
        float f = synthCutoff(1300.0f);
        float x = synthNoise(v.noise);
        synthFilter(v, x, f, 0.8f);
        v.phase[0] += v.step[0];
        out = 1.4f * v.band + 0.9f * v.sweep * synthSine(v.phase[0]);
        break;
    }
    case hat:
    case openHat:
    case crash: {
        float x = synthNoise(v.noise);
        out = x - v.previous;  // the difference leaves the hiss
        v.previous = x;
        break;
    }
    case bass: {
        v.phase[0] += v.step[0];
        v.phase[1] += v.step[1];
        float x = synthSaw(v.phase[0], v.step[0]) + 0.6f * synthSine(v.phase[1]);
        float f = synthCutoff(150.0f + 1600.0f * v.sweep);
        synthFilter(v, x, f, 0.7f);
        out = v.low;
        break;
    }
    case pad: {
        v.phase[0] += v.step[0];
        v.phase[1] += v.step[1];
        float x = synthSaw(v.phase[0], v.step[0]) + synthSaw(v.phase[1], v.step[1]);
        v.low += 0.18f * (x - v.low);
        out = v.low;
        break;
    }
    case arp: {
        v.phase[0] += v.step[0];
        float x = synthSaw(v.phase[0], v.step[0]) - synthSaw(v.phase[0] + 0x80000000u, v.step[0]);
        float f = synthCutoff(500.0f + 4500.0f * v.sweep);
        synthFilter(v, x, f, 0.9f);
        out = v.low;
        break;
    }
    case lead: {
        // Vibrato fades in after the first tenth of a second.
        v.phase[2] += v.step[2];
        float depth = v.at < synthRate / 10 ? 0.0f : 0.004f;
        float bend = 1.0f + depth * synthSine(v.phase[2]);
        unsigned s0 = (unsigned)((float)v.step[0] * bend), s1 = (unsigned)((float)v.step[1] * bend);
        v.phase[0] += s0;
        v.phase[1] += s1;
        float x = synthSaw(v.phase[0], s0) + synthSaw(v.phase[1], s1);
        float f = synthCutoff(1400.0f + 2600.0f * v.sweep);
        synthFilter(v, x, f, 0.6f);
        out = v.low;
        break;
    }
    case riser: {
        // Noise through a band that climbs as the fade goes on.
        float rise = (float)v.at / (float)v.note.gate;
        float f = synthCutoff(250.0f + 5500.0f * rise * rise);
        float x = synthNoise(v.noise);
        synthFilter(v, x, f, 0.5f);
        out = v.band;
        break;
    }
    }
    v.sweep *= v.sweepFactor;
    return out;
}

// The voice's next `count` frames added into left and right (null to
// only run it on), never past its end.
void synthVoiceRender(SynthVoice& v, float* left, float* right, int count) {
    const SynthInstrument& kind = synthInstruments[v.note.instrument];
    for (int i = 0; i < count; ++i) {
        float x = synthVoiceSample(v);
        float envelope;
        if (v.at < v.note.gate) {
            if (v.at < v.attackLength) {
                envelope = (float)(v.at + 1) * v.attackStep;
                // The riser sets in at once (within a few milliseconds, not
                // to click), then climbs.
                if (v.note.instrument == riser)
                    envelope = std::min(1.0f, (float)(v.at + 1) * synthRiserOnset) *
                               (synthRiserFloor + (1.0f - synthRiserFloor) * envelope);
            } else {
                v.fall *= v.fallFactor;
                envelope = kind.sustain + (1.0f - kind.sustain) * v.fall;
            }
            v.level = envelope;
        } else {
            envelope = v.level * (float)(v.note.length - v.at) / (float)(v.note.length - v.note.gate);
        }
        ++v.at;
        if (left) {
            left[i] += x * envelope * v.gainLeft;
            right[i] += x * envelope * v.gainRight;
        }
    }
}

// ---- the mix ----

const float synthMasterGain = 0.43f;
const float synthKnee = 0.55f;     // above this the mix is bent softly
const float synthCeiling = 0.80f;  // ... towards this, which it never passes

// The whole track's level: full, then a fade to silence over its last seconds.
float synthFade(long long position) {
    long long end = synthStarts[synthSectionCount];
    long long fadeEnd = end - synthRate / 4, fadeStart = fadeEnd - 5 * synthRate;
    if (position < fadeStart) return 1.0f;
    if (position >= fadeEnd) return 0.0f;
    float x = (float)(fadeEnd - position) / (float)(fadeEnd - fadeStart);
    return x * x;
}

// A soft ceiling on peaks, so that no sum of notes can clip.
inline float synthLimit(float x) {
    float magnitude = x < 0 ? -x : x;
    if (magnitude <= synthKnee) return x;
    float u = (magnitude - synthKnee) / (synthCeiling - synthKnee);
    float bent = u >= 3.0f ? 1.0f : u * (27.0f + u * u) / (27.0f + 9.0f * u * u);
    float y = synthKnee + (synthCeiling - synthKnee) * bent;
    return x < 0 ? -y : y;
}

inline short synthToShort(float x) {
    float scaled = synthLimit(x) * 32767.0f;
    return (short)(int)(scaled + (scaled < 0 ? -0.5f : 0.5f));
}

}  // namespace

void synthInit(int frameRate) {
    if (frameRate <= 0) frameRate = 60;
    for (int i = 0; i < synthSectionCount; ++i)
        synthStarts[i] = (long long)(synthSectionFrames[i] - 1) * synthRate / frameRate;
    synthStarts[synthSectionCount] = (long long)synthEndFrame * synthRate / frameRate;
    synthVoices.clear();
    synthVoices.reserve(256);
    synthNext = -1;
}

long long synthLength() {
    if (!synthStarts[synthSectionCount]) synthInit(60);
    return synthStarts[synthSectionCount];
}

long long synthSectionStart(int index) {
    if (index < 0 || index >= synthSectionCount) return -1;
    synthLength();
    return synthStarts[index];
}

void synthRender(long long position, short* out, int count) {
    synthLength();  // laid out
    if (position != synthNext) {
        // A jump: the notes that may still sound here are taken up afresh.
        synthVoices.clear();
        synthScanned = std::max(0LL, position - synthMaxTail);
    }
    static std::vector<SynthNote> beginning;  // the notes joining this chunk
    float left[synthChunk], right[synthChunk];
    for (int done = 0; done < count;) {
        int n = std::min(count - done, synthChunk);
        long long chunk = position + done;
        beginning.clear();
        if (synthScanned < chunk + n) {
            synthNotesBeginning(synthScanned, chunk + n, beginning);
            synthScanned = chunk + n;
        }
        for (const SynthNote& note : beginning) synthVoices.push_back(synthVoiceFor(note));
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        for (SynthVoice& v : synthVoices) {
            long long at = v.note.start + v.at;
            // A note begun before a jump is run on to here unheard.
            while (at < chunk && v.at < v.note.length) {
                int skip = (int)std::min<long long>(chunk - at, v.note.length - v.at);
                synthVoiceRender(v, nullptr, nullptr, skip);
                at = v.note.start + v.at;
            }
            if (v.at >= v.note.length) continue;
            int offset = (int)(at - chunk);
            int frames = (int)std::min<long long>(n - offset, v.note.length - v.at);
            if (frames > 0) synthVoiceRender(v, left + offset, right + offset, frames);
        }
        synthVoices.erase(std::remove_if(synthVoices.begin(), synthVoices.end(),
                                         [](const SynthVoice& v) { return v.at >= v.note.length; }),
                          synthVoices.end());
        for (int i = 0; i < n; ++i) {
            float gain = synthMasterGain * synthFade(chunk + i);
            out[2 * (done + i)] = synthToShort(left[i] * gain);
            out[2 * (done + i) + 1] = synthToShort(right[i] * gain);
        }
        done += n;
    }
    synthNext = position + count;
}
