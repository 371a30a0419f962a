// The player: a child process that plays a source through the audio
// device, ahead of it by whatever the device buffers, while the pictures
// go on.
//
// Why a process and not a thread: the player writes with blocking writes
// and may be stopped at any moment, in the middle of libmad or of ALSA's
// plugins, which a kill does cleanly and a thread cannot; a decoder crash on
// a damaged stream stays in that process too.
//
// How the player ends: by itself at the end of its data, or when the
// device refuses its samples; by soundStop (SIGKILL, then it is waited
// for), which demoFinish reaches on every orderly way out; and on any
// other death of the visual process (a second signal, a crash) through the
// parent-death signal of childStart. The kernel reaps it as it ends, so it
// is never left a zombie while the demo goes on: the process keeps no
// status of its own children while a player has been started and not
// stopped (the demo starts no other child then). A pidfd names it, so that
// a stop after its end can reach no process that has taken its id since.
#include "sound.h"

#include <poll.h>
#include <sys/syscall.h>  // pidfd_open and pidfd_send_signal, which not every C library wraps
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "child.h"
#include "soundfeed.h"
#include "soundmp3.h"
#include "soundoutput.h"

static volatile pid_t soundPlayer;  // the player started last, 0 when none
static int soundPlayerHandle = -1;  // a pidfd of it; -1 when none (or the kernel has none to give)
static pid_t soundOwner;            // the process that started it; a copy of this state elsewhere names no child

// Runs in the player: opens the device and plays the source to its end.
static void soundPlay(void* source) {
    // A device that stops reading (a FIFO whose reader has gone) is told
    // as a refused write, not by a silent death.
    signal(SIGPIPE, SIG_IGN);
    if (!soundOutputOpen()) _exit(1);
    bool played = soundPump(static_cast<SoundFeed*>(source), -1, {soundToDevice, nullptr});
    soundOutputClose(played);
    _exit(0);
}

// While a player may run, its end is reaped by the kernel, at once.
static void soundReapAtOnce(bool on) {
    struct sigaction action;
    if (sigaction(SIGCHLD, nullptr, &action) != 0) return;
    if (on) action.sa_flags |= SA_NOCLDWAIT;
    else action.sa_flags &= ~SA_NOCLDWAIT;
    sigaction(SIGCHLD, &action, nullptr);
}

static void soundStartPlayer(SoundFeed* source) {
    if (!childStart(soundPlay, source, &soundPlayer)) {
        soundPlayer = 0;
        return;
    }
    soundOwner = getpid();
    // Without a pidfd (a kernel older than 5.3) the player stays a zombie
    // until soundPlaying or soundStop waits for it: its id is then ours
    // until we let it go.
    soundPlayerHandle = (int)syscall(SYS_pidfd_open, soundPlayer, 0);
    if (soundPlayerHandle < 0) return;
    soundReapAtOnce(true);
    // One that ended before that is a zombie already, which the flag leaves.
    waitpid(soundPlayer, nullptr, WNOHANG);
}

int soundPlaying() {
    pid_t pid = soundPlayer;
    if (pid <= 0 || getpid() != soundOwner) return 0;
    if (soundPlayerHandle >= 0) {
        pollfd ended = {soundPlayerHandle, POLLIN, 0};
        return poll(&ended, 1, 0) == 0;
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) return 1;
    soundPlayer = 0;
    return 0;
}

void soundStop() {
    pid_t pid = soundPlayer;
    if (pid > 0 && getpid() == soundOwner) {
        if (soundPlayerHandle >= 0) {
            syscall(SYS_pidfd_send_signal, soundPlayerHandle, SIGKILL, nullptr, 0);
            pollfd ended = {soundPlayerHandle, POLLIN, 0};
            while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
            }
            close(soundPlayerHandle);
            soundReapAtOnce(false);
        } else {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    soundPlayer = 0;
    soundPlayerHandle = -1;
}

int soundStartMP3(const char* path) { return soundStartMP3At(path, 0); }

int soundStartMP3At(const char* path, long long skip) {
    soundStop();
    if (!soundOutputChosen()) return 1;
    SoundMp3* mp3 = soundMp3Open(path, skip);
    if (!mp3) return 0;
    SoundFeed source = soundFeedMp3(mp3);
    soundStartPlayer(&source);
    // The player reads its own copy.
    soundFeedClose(&source);
    return 1;
}

int soundStartSynth(long long skip) {
    soundStop();
    if (!soundOutputChosen()) return 1;
    SoundFeed source = soundFeedSynth(skip);
    soundStartPlayer(&source);
    return 1;
}
