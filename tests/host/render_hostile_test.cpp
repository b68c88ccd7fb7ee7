// orvane render in a hostile world: what it does to the files around it, how
// it takes signals, pipes and limits, and what it reports when the audio or
// the system misbehaves. Each case names what would go wrong without it.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "tests/host/render_hostile_support.h"

namespace endtoend {
namespace {

// The exit status of every refusal and failed write below; runs ended by a signal are checked
// through the signal field instead.
constexpr int kFailure = 1;

// lstat, so a symbolic link is described itself and not its target; a failed call is recorded as a
// test failure and the zeroed struct is returned.
struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A stereo input and an older output in a folder; `gain` through the mono
// stand-in so that the output is easy to predict.
struct Scene {
    ScratchFolder folder;
    Channels input = {noise(3000, 1), noise(3000, 2)};
    Scene() {
        writeAudio(folder / "in.wav", input, kSampleRate);
        // old.wav holds text, not audio, so reading it as audio afterwards proves the render
        // replaced it.
        std::ofstream(folder / "old.wav") << "an older render";
    }
    // Builds a render command run from the scene's folder, so the relative names in the arguments
    // are found there.
    Launch launch(std::vector<std::string> arguments) const {
        Launch launch;
        launch.arguments = {"render"};
        launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
        launch.folder = folder.path();
        return launch;
    }
};

// --- The output file and what it replaces -------------------------------

TEST(RenderOutput, ExistingOutputKeepsItsModeAndOwner) {
    Scene scene;
    // 0600 differs from the mode a freshly created file would get, so a replaced file shows in the
    // check below.
    chmod((scene.folder / "old.wav").c_str(), 0600);
    // Only root may give the file to nobody; other users run the mode check alone.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((scene.folder / "old.wav").c_str(), kNobody, kNobody), 0);
    }
    const RunResult result = run(scene.launch({"in.wav", "old.wav", "--quiet"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const struct stat status = statusOf(scene.folder / "old.wav");
    // The mask 07777 keeps the set-ID and sticky bits, so those must be unchanged as well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);  // not the 0644 of a new file
    if (root) {
        EXPECT_EQ(status.st_uid, kNobody);
    }
    // Two channels read back means the render did land in old.wav.
    EXPECT_EQ(readAudio(scene.folder / "old.wav").channels.size(), 2u);
}

TEST(RenderOutput, SymbolicLinkOutputWritesItsTarget) {
    Scene scene;
    mkdir((scene.folder / "takes").c_str(), 0755);
    std::ofstream(scene.folder / "takes/real.wav") << "an older render";
    ASSERT_EQ(symlink("takes/real.wav", (scene.folder / "link.wav").c_str()), 0);
    // Its target's folder gone/ does not exist, so no file can be created behind this link.
    ASSERT_EQ(symlink("gone/nowhere.wav", (scene.folder / "dangling.wav").c_str()), 0);
    const RunResult result = run(scene.launch({"in.wav", "link.wav", "--quiet"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The link is still a link, not replaced by a regular file of the same name.
    EXPECT_TRUE(S_ISLNK(statusOf(scene.folder / "link.wav").st_mode));
    EXPECT_EQ(readAudio(scene.folder / "takes/real.wav").channels.size(), 2u);
    // No temporary or new file is left beside the link: the render wrote through it into
    // takes/real.wav.
    EXPECT_EQ(scene.folder.entries(),
              (std::vector<std::string>{"dangling.wav", "in.wav", "link.wav", "old.wav", "takes"}));
    // A link to a folder that does not exist: the error names the output.
    const RunResult dangling = run(scene.launch({"in.wav", "dangling.wav"}));
    EXPECT_EQ(dangling.exitCode, kFailure);
    EXPECT_TRUE(contains(dangling.err, "cannot write 'dangling.wav': No such file or directory"))
        << dangling.err;
}

TEST(RenderOutput, HardLinkedOutputIsWrittenForEveryName) {
    Scene scene;
    ASSERT_EQ(link((scene.folder / "old.wav").c_str(), (scene.folder / "other.wav").c_str()), 0);
    const RunResult result = run(scene.launch({"in.wav", "old.wav", "--quiet"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const struct stat one = statusOf(scene.folder / "old.wav");
    const struct stat other = statusOf(scene.folder / "other.wav");
    // Still one inode: had the output been written to a new file and renamed over old.wav,
    // other.wav would keep the old inode and the old text.
    EXPECT_EQ(one.st_ino, other.st_ino);
    EXPECT_EQ(readAudio(scene.folder / "other.wav").channels.size(), 2u);
    EXPECT_EQ(scene.folder.entries(), (std::vector<std::string>{"in.wav", "old.wav", "other.wav"}));
}

// Outputs orvane must not replace; each is refused before rendering (no
// report, nothing left behind) with the reason, and stays as it was.
TEST(RenderOutput, RefusedBeforeRenderingAndLeftAsTheyWere) {
    // Each case makes OUT in the folder and answers its name.
    using Prepare = std::string (*)(const ScratchFolder&);
    const struct {
        const char* name;
        Prepare prepare;
        const char* reason;
    } kCases[] = {
        {"write-protected",
         [](const ScratchFolder& f) {
             chmod((f / "old.wav").c_str(), 0444);
             return std::string("old.wav");
         },
         "the file is write-protected"},
        {"named pipe",
         [](const ScratchFolder& f) {
             mkfifo((f / "pipe.wav").c_str(), 0644);
             return std::string("pipe.wav");
         },
         "it is a named pipe; orvane writes its output to regular files only"},
        {"link to a device",
         [](const ScratchFolder& f) {
             symlink("/dev/null", (f / "null.wav").c_str());
             return std::string("null.wav");
         },
         "it is a device; orvane writes its output to regular files only"},
        {"folder",
         [](const ScratchFolder& f) {
             mkdir((f / "dir.wav").c_str(), 0755);
             return std::string("dir.wav");
         },
         "it is a folder"},
        {"the input itself", [](const ScratchFolder&) { return std::string("in.wav"); },
         "it is the input file; write the output to another file"},
        {"the input by another path",
         [](const ScratchFolder& f) {
             // A second spelling of the same path, out of the folder and back in through its own
             // name, e.g. ../abc/./in.wav for a folder /tmp/abc; comparing strings would not find
             // the match.
             return "../" + f.path().substr(f.path().rfind('/') + 1) + "/./in.wav";
         },
         "it is the input file; write the output to another file"},
        {"the input by a symbolic link",
         [](const ScratchFolder& f) {
             symlink("in.wav", (f / "same.wav").c_str());
             return std::string("same.wav");
         },
         "it is the input file; write the output to another file"},
        {"the input by a hard link",
         [](const ScratchFolder& f) {
             // A hard link has nothing to follow, so the input is recognised here only by being
             // the same file, not by any path.
             link((f / "in.wav").c_str(), (f / "same.wav").c_str());
             return std::string("same.wav");
         },
         "it is the input file; write the output to another file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const std::string out = c.prepare(scene.folder);
        // Snapshots taken before the run: the output's inode and mode, the input's bytes and the
        // folder listing.
        const struct stat outBefore = statusOf(scene.folder / out);
        const std::string inputBefore = slurpFile(scene.folder / "in.wav");
        const std::vector<std::string> before = scene.folder.entries();
        const RunResult result = run(scene.launch({"in.wav", out}));
        EXPECT_EQ(result.exitCode, kFailure);
        // Exactly one line, the reason after "orvane render: cannot write" and the output name as
        // given.
        EXPECT_EQ(linesOf(result.err), std::vector<std::string>{"orvane render: cannot write '" +
                                                                out + "': " + c.reason});
        EXPECT_TRUE(result.out.empty()) << result.out;  // refused before the render
        EXPECT_EQ(scene.folder.entries(), before);
        const struct stat outAfter = statusOf(scene.folder / out);
        // Same inode and mode afterwards: the output was not replaced and its mode not touched.
        EXPECT_EQ(outAfter.st_ino, outBefore.st_ino);
        EXPECT_EQ(outAfter.st_mode, outBefore.st_mode);
        EXPECT_EQ(slurpFile(scene.folder / "in.wav"), inputBefore);
        EXPECT_EQ(slurpFile(scene.folder / "old.wav"), "an older render");
    }
}

TEST(RenderOutput, LongestNamesAreAccepted) {
    // 255 bytes is the usual longest name in a Linux folder; the temporary name built from the
    // output's name then has to be shortened to fit.
    for (size_t length : {241u, 250u, 255u}) {
        SCOPED_TRACE(length);
        Scene scene;
        // length - 4 letters plus .wav makes a name of exactly length bytes.
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const RunResult result = run(scene.launch({"in.wav", name, "--quiet"}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readAudio(scene.folder / name).channels.size(), 2u);
    }
    // A name of 255 bytes in UTF-8 (two-byte letters): the temporary name is
    // cut at a letter, never inside one.
    Scene scene;
    std::string name;
    while (name.size() < 250) name += "\xC3\xA9";  // é
    name += ".wav";
    const RunResult result = run(scene.launch({"in.wav", name, "--quiet"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readAudio(scene.folder / name).channels.size(), 2u);
}

// The folder's permissions, as a user who is not root sees them.
TEST(RenderOutput, FoldersThatRefuseTheOutputAreBlamedBeforeRendering) {
    // Skips unless the test runs as root and the user nobody can reach the executable and plug-in.
    if (!canRunUnprivileged()) {
        GTEST_SKIP()
            << "needs root, and a build the user nobody can reach, to run orvane as another user";
    }
    const struct {
        const char* name;
        mode_t folderMode;
        const char* message;
    } kCases[] = {
        {"folder not writable", 0555,
         "cannot write 'shared/out.wav': cannot create a file in the folder 'shared': Permission "
         "denied"},
        {"sticky folder, another user's file", 01777,
         "cannot write 'shared/out.wav': it belongs to another user in the sticky folder 'shared', "
         "where only its owner may replace it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // The scene's folder and input are opened up so that nobody can enter the folder and read
        // in.wav; only the shared folder's mode differs between cases.
        chmod(scene.folder.path().c_str(), 0755);
        chmod((scene.folder / "in.wav").c_str(), 0644);
        mkdir((scene.folder / "shared").c_str(), 0755);
        std::ofstream(scene.folder / "shared/out.wav") << "someone else's render";
        chmod((scene.folder / "shared/out.wav").c_str(), 0666);  // writable by all
        // The case's mode is set last, after out.wav was created inside it, since 0555 would
        // forbid the creation.
        chmod((scene.folder / "shared").c_str(), c.folderMode);
        Launch launch = scene.launch({"in.wav", "shared/out.wav"});
        // The render runs as nobody while shared/out.wav belongs to the test's user, root.
        launch.unprivileged = true;
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;  // refused before the render
        // Though writable by all, the file must not be replaced: in the sticky folder only its
        // owner may, and the 0555 folder forbids creating a file beside it.
        EXPECT_EQ(slurpFile(scene.folder / "shared/out.wav"), "someone else's render");
        chmod((scene.folder / "shared").c_str(), 0755);
    }
}

// --- Sizes and write failures -----------------------------------------------

// An input whose header announces `frames` stereo float frames, nearly all
// of them a hole in a sparse file: big in length, small on the disk.
void writeSparseInput(const std::string& path, sf_count_t frames) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    // W64 has 64-bit size fields, so its header can announce more than 4 GiB of audio.
    info.format = SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Seeking to frames - 1 and writing one frame makes the announced length exactly frames.
    ASSERT_EQ(sf_seek(file, frames - 1, SEEK_SET), frames - 1) << sf_strerror(file);
    const float last[2] = {0.0f, 0.0f};
    ASSERT_EQ(sf_writef_float(file, last, 1), 1);
    sf_close(file);
}

TEST(RenderSize, FormatsThatCannotHoldTheLengthAreRefusedBeforeRendering) {
    ScratchFolder folder;
    // 600 million stereo float frames: 4.8 GB of audio, 3.8 hours.
    writeSparseInput(folder / "long.w64", 600000000);
    for (const char* out : {"out.aiff", "out.au"}) {
        SCOPED_TRACE(out);
        Launch launch;
        launch.arguments = {"render", "long.w64", out};
        launch.folder = folder.path();
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(contains(result.err,
                             "cannot write '" + std::string(out) + "': 4.8 GB of 32-bit float "))
            << result.err;
        EXPECT_TRUE(contains(result.err, "is more than the 4 GiB")) << result.err;
        // Only the input remains: the refusal came before any output or temporary file was
        // created.
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"long.w64"});
    }
}

TEST(RenderSize, WavLongerThan4GiBIsWrittenAsRf64) {
    ScratchFolder folder;
    // 1.2 billion frames of the mono stand-in's float output: 4.8 GB.
    writeSparseInput(folder / "long.w64", 1200000000);
    // The stand-in that hangs in its first block holds the render where the
    // header is already written.
    Launch launch;
    launch.arguments = {"render", "long.w64", "out.wav", "--plugin", TEST_PLUGIN_HANG};
    launch.folder = folder.path();
    Running running(launch);
    // The temporary file is named after the output, beginning with a dot and holding .orvane-.
    ASSERT_TRUE(waitForEntry(folder, ".out.wav.orvane-"));
    std::string temporary;
    for (const std::string& name : folder.entries())
        if (contains(name, ".orvane-")) temporary = folder / name;
    std::string magic;
    // Up to 200 tries 10 ms apart, 2 s in all, for the first four bytes, since the file may exist
    // before its header is on disk.
    for (int tries = 0; tries < 200 && magic.size() < 4; ++tries) {
        usleep(10000);
        magic = slurpFile(temporary).substr(0, 4);
    }
    // RF64, not RIFF, at the file's start: the choice is made from the announced length before any
    // audio is written.
    EXPECT_EQ(magic, "RF64");
    kill(running.pid(), SIGTERM);
    // The process ended by SIGTERM itself, not by an exit after catching it.
    EXPECT_EQ(running.wait().signal, SIGTERM);
}

// A write that fails is never reported as success, and says why in the
// user's terms: here the file-size limit (ulimit -f) with SIGXFSZ ignored,
// so that the write itself fails as on a full disk.
TEST(RenderSize, AFailedWriteIsAnErrorInTheUsersTerms) {
    for (const char* out : {"out.wav", "out.flac", "out.aiff", "out.ogg"}) {
        SCOPED_TRACE(out);
        ScratchFolder folder;
        writeAudio(folder / "in.wav", {noise(200000, 1), noise(200000, 2)}, kSampleRate);
        Launch launch;
        launch.arguments = {"render", "in.wav", out};
        launch.folder = folder.path();
        // A 65536-byte file-size limit for the launched process; with SIGXFSZ ignored, crossing it
        // makes the write fail with an error instead of killing the process.
        launch.fileSizeLimit = 65536;
        launch.ignoredSignals = {SIGXFSZ};
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(contains(result.err, "cannot write '" + std::string(out) +
                                             "': the file reached the largest size allowed here"))
            << result.err;
        // The library's wording for success must not end up in a failure message.
        EXPECT_FALSE(contains(result.err, "No Error")) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        // Nothing but the input is left, the partial temporary file included.
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
    }
}

// A full disk, the commonest failure of all: every format says so, whatever
// libsndfile's words for it.
TEST(RenderSize, AFullDiskIsToldAsSuch) {
    if (!canMountSmallDisk()) GTEST_SKIP() << "needs root and mount namespaces for a small disk";
    for (const char* out : {"out.wav", "out.flac", "out.aiff", "out.ogg"}) {
        SCOPED_TRACE(out);
        ScratchFolder folder;
        writeAudio(folder / "in.wav", {noise(400000, 1), noise(400000, 2)}, kSampleRate);
        mkdir((folder / "small").c_str(), 0755);
        Launch launch;
        // The output goes into small/, where the launch mounts a disk of 64 * 1024 bytes.
        launch.arguments = {"render", "in.wav", "small/" + std::string(out), "--quiet"};
        launch.folder = folder.path();
        launch.smallDisk = "small";
        launch.smallDiskBytes = 64 * 1024;
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        // One line, the disk is full, whatever the format's writer reported underneath.
        EXPECT_EQ(linesOf(result.err),
                  std::vector<std::string>{"orvane render: cannot write 'small/" +
                                           std::string(out) + "': the disk is full"});
    }
}

TEST(RenderSize, SettingsAFormatCannotTakeAreToldBeforeRendering) {
    const struct {
        const char* out;
        int rate;
        const char* message;
    } kCases[] = {
        {"out.ogg", 384000,
         "cannot write 'out.ogg': Ogg Vorbis cannot take 2 channels at 384000 Hz"},
        {"out.flac", 700000,
         "cannot write 'out.flac': 24-bit FLAC cannot take 2 channels at 700000 Hz"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.out);
        ScratchFolder folder;
        // The input is written at the case's rate and the output keeps it, so the format's limit
        // is met before rendering.
        writeAudio(folder / "in.wav", {noise(1000, 1), noise(1000, 2)}, c.rate);
        Launch launch;
        launch.arguments = {"render", "in.wav", c.out};
        launch.folder = folder.path();
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_EQ(linesOf(result.err),
                  std::vector<std::string>{"orvane render: " + std::string(c.message)});
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
    }
}

// --- Inputs: pipes, standard input, short files -----------------------------

TEST(RenderInput, NamedPipeIsReadOnceAndItsWriterLives) {
    ScratchFolder folder;
    const Channels input = {noise(100000, 3), noise(100000, 4)};  // 800 kB, many pipe buffers
    writeAudio(folder / "source.wav", input, kSampleRate);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    // The reader's closes of the pipe, counted (inotify merges back-to-back
    // opens, not closes between opens): a reader that opens it twice may
    // find its writer gone (dead of SIGPIPE, or done) and wait forever.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The writer's close is IN_CLOSE_WRITE, not watched, so only closes by a reader are counted.
    ASSERT_GE(inotify_add_watch(watch, (folder / "pipe").c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    // Read before the fork so the child has the bytes in its own copy of memory.
    const std::string bytes = slurpFile(folder / "source.wav");
    const pid_t writer = fork();
    // The child blocks in open until a reader opens the pipe, then writes everything; if the
    // reader closes early, it dies of SIGPIPE or exits 1 on a failed write.
    if (writer == 0) {
        const int fd = open((folder / "pipe").c_str(), O_WRONLY);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0) _exit(1);
            done += static_cast<size_t>(put);
        }
        _exit(fd >= 0 ? 0 : 1);
    }
    Launch launch;
    launch.arguments = {"render", "pipe", "out.wav", "--quiet"};
    launch.folder = folder.path();
    const RunResult result = Running(launch).wait(30.0);
    int status = 0;
    // Harmless if the writer has already exited: waitpid still collects its status.
    kill(writer, SIGKILL);  // in case orvane left it waiting
    waitpid(writer, &status, 0);
    // The writer must have exited 0, neither dead of SIGPIPE nor of the SIGKILL above.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the writer died of signal " << WTERMSIG(status);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // All 100000 frames came through, not only what one pipe buffer holds.
    EXPECT_EQ(readAudio(folder / "out.wav").channels[0].size(), 100000u);
    int readerCloses = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        // Events have variable length: each is the fixed struct plus len bytes of name, so the
        // walk steps by both.
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if ((event->mask & IN_CLOSE_NOWRITE) != 0) ++readerCloses;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    // One reader close means the pipe was opened once; a second open would meet a writer that is
    // done or dead.
    EXPECT_EQ(readerCloses, 1);
}

TEST(RenderInput, DashIsStandardInputFromAFileOrAPipe) {
    ScratchFolder folder;
    const Channels input = {noise(20000, 5), noise(20000, 6)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    Launch direct;
    direct.arguments = {"render", "in.wav", "direct.wav", "--quiet"};
    direct.folder = folder.path();
    ASSERT_EQ(run(direct).exitCode, 0);
    // The render of in.wav by name is the reference for both standard-input runs.
    const Audio expected = readAudio(folder / "direct.wav");

    Launch fromFile = direct;
    fromFile.arguments = {"render", "-", "file.wav", "--quiet"};
    // Standard input is the file itself here, so its length is known in advance.
    fromFile.input = folder / "in.wav";
    const RunResult file = run(fromFile);
    ASSERT_EQ(file.exitCode, 0) << file.err;

    // Through a pipe the length is not known in advance: WAV that may grow
    // past 4 GiB, which libsndfile writes as plain WAV when it stays small.
    int pipeEnds[2];
    // Were the writing end inherited, the program would be a writer itself and never see the end
    // of its input.
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);  // orvane must not hold the writing end
    Launch fromPipe = direct;
    fromPipe.arguments = {"render", "-", "pipe.wav"};
    fromPipe.inputDescriptor = pipeEnds[0];
    Running running(fromPipe);
    close(pipeEnds[0]);
    const std::string bytes = slurpFile(folder / "in.wav");
    // One write of about 160 kB, more than a 64 KiB pipe buffer, so it completes only as the
    // render reads.
    ASSERT_EQ(write(pipeEnds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closing the last writing end gives the render its end of file.
    close(pipeEnds[1]);
    const RunResult piped = running.wait();
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(contains(piped.out, "Input      standard input: stereo, 44100 Hz")) << piped.out;
    // Still plain RIFF, since the output stayed under 4 GiB.
    EXPECT_EQ(slurpFile(folder / "pipe.wav").substr(0, 4), "RIFF");

    for (const char* name : {"file.wav", "pipe.wav"}) {
        SCOPED_TRACE(name);
        const Audio output = readAudio(folder / name);
        ASSERT_EQ(output.channels.size(), 2u);
        EXPECT_TRUE(sameSamples(expected.channels[0], output.channels[0]));
        EXPECT_TRUE(sameSamples(expected.channels[1], output.channels[1]));
    }
}

TEST(RenderInput, TruncatedInputIsWarnedAboutWithBothLengths) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", {noise(1000, 7), noise(1000, 8)}, kSampleRate);
    // The header (88 bytes for 32-bit float WAV) and 400 of the 1000 frames.
    ASSERT_EQ(truncate((folder / "in.wav").c_str(), 88 + 400 * 8), 0);
    Launch launch;
    launch.arguments = {"render", "in.wav", "out.wav", "--quiet"};
    launch.folder = folder.path();
    const RunResult result = run(launch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // At 44100 Hz, 400 frames are 0.00907 s and 1000 are 0.02268 s, shown to three places.
    EXPECT_EQ(
        linesOf(result.err),
        std::vector<std::string>{
            "orvane render: warning: 'in.wav' is shorter than its header says: it holds 400 "
            "frames (0.009 s) of the 1000 frames (0.023 s) announced; rendered what is there"});
    EXPECT_EQ(readAudio(folder / "out.wav").channels[0].size(), 400u);
}

TEST(RenderInput, UnknownFormatIsToldInTheUsersTerms) {
    ScratchFolder folder;
    std::ofstream(folder / "text.wav") << "This is not audio at all, just some words in a file.\n";
    Launch launch;
    launch.arguments = {"render", "text.wav", "out.wav"};
    launch.folder = folder.path();
    const RunResult result = run(launch);
    EXPECT_EQ(result.exitCode, kFailure);
    EXPECT_TRUE(contains(result.err,
                         "cannot read 'text.wav' as audio: it is not in a sound file "
                         "format orvane reads"))
        << result.err;
    // The library's own wording must not reach the user.
    EXPECT_FALSE(contains(result.err, "Format not recognised")) << result.err;
}

// --- Signals and other ways out -----------------------------------------------

TEST(RenderSignals, TemporaryFileIsRemovedOnEveryCatchableWayOut) {
    // SIGXFSZ is on the list as the signal a file-size limit sends; each must leave no temporary
    // file and still end the process by that same signal.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Scene scene;
        const std::vector<std::string> before = scene.folder.entries();
        Running running(scene.launch({"in.wav", "out.wav", "--plugin", TEST_PLUGIN_HANG}));
        // Waiting for the temporary file makes the signal arrive mid-render, with something to
        // remove.
        ASSERT_TRUE(waitForEntry(scene.folder, ".orvane-"));
        kill(running.pid(), signalNumber);
        EXPECT_EQ(running.wait().signal, signalNumber);
        // The listing matches the one taken before launch: no temporary file and no output.
        EXPECT_EQ(scene.folder.entries(), before);
    }
}

TEST(RenderSignals, APluginThatCallsExitLeavesNoFile) {
    Scene scene;
    const std::vector<std::string> before = scene.folder.entries();
    const RunResult result = run(scene.launch({"in.wav", "out.wav", "--plugin", TEST_PLUGIN_EXIT}));
    // 3 is the status the plug-in ends the process with, not kFailure; that nothing is left means
    // the temporary file is removed on a normal exit too.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(scene.folder.entries(), before);
}

// nohup and the shell's background jobs start orvane with these ignored.
TEST(RenderSignals, SignalsIgnoredByTheParentStayIgnored) {
    for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Scene scene;
        const std::vector<std::string> before = scene.folder.entries();
        Launch launch = scene.launch({"in.wav", "out.wav", "--plugin", TEST_PLUGIN_HANG});
        // Set as ignored in the launched process before it starts.
        launch.ignoredSignals = {signalNumber};
        Running running(launch);
        ASSERT_TRUE(waitForEntry(scene.folder, ".orvane-"));
        kill(running.pid(), signalNumber);
        // Still running 0.3 s after the signal: the inherited ignore was kept and no handler was
        // put in its place.
        EXPECT_TRUE(running.stillRunningAfter(0.3));
        // SIGTERM was not ignored, so it still ends the render and the cleanup runs.
        kill(running.pid(), SIGTERM);
        EXPECT_EQ(running.wait().signal, SIGTERM);
        EXPECT_EQ(scene.folder.entries(), before);
    }
}

// --- Reports ------------------------------------------------------------------

// A mono float input with a NaN and two infinities through the gain stand-in
// at gain 1: the output holds them where the input did.
TEST(RenderReport, NonFiniteSamplesAreCountedWarnedAndSilencedInIntegerFormats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> input(2000, 0.5f);
    // Frame 441 at 44100 Hz is the 0.010 s that the warnings report.
    input[441] = nan;
    input[1000] = inf;
    input[1500] = -inf;
    // 16-bit WAV and FLAC are integer formats and silence non-finite samples; WAV with no --bits
    // is float and keeps them.
    const struct {
        const char* out;
        std::vector<std::string> extra;
        bool silenced;
    } kCases[] = {
        {"out.wav", {"--bits", "16"}, true},
        {"out.flac", {}, true},
        {"out.wav", {}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.out) + (c.silenced ? " integer" : " float"));
        ScratchFolder folder;
        writeAudio(folder / "in.wav", {input}, kSampleRate);
        Launch launch;
        launch.arguments = {"render",         "in.wav", c.out,   "--plugin",
                            TEST_PLUGIN_GAIN, "--set",  "gain=1"};
        launch.arguments.insert(launch.arguments.end(), c.extra.begin(), c.extra.end());
        launch.folder = folder.path();
        const RunResult result = run(launch);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // 20 log10 0.5 is -6.02 dBFS, so the peak ignores the NaN and the infinities.
        EXPECT_TRUE(contains(result.out, "Peak       in -6.0 dBFS, out -6.0 dBFS")) << result.out;
        // The same words describe the input and the plug-in's output; only the output's line adds
        // what was written.
        const std::string held =
            " held 3 samples that are not a number (NaN) or infinite, the first at 0.010 s (frame "
            "441)";
        EXPECT_TRUE(contains(result.err, "orvane render: warning: the input" + held)) << result.err;
        EXPECT_TRUE(contains(result.err,
                             "orvane render: warning: the plug-in's output" + held +
                                 (c.silenced ? "; written as silence" : "; written as they are")))
            << result.err;
        const Audio output = readAudio(folder / c.out);
        ASSERT_EQ(output.channels.size(), 1u);
        for (size_t i : {441u, 1000u, 1500u}) {
            const float sample = output.channels[0][i];
            if (c.silenced) {
                EXPECT_EQ(sample, 0.0f) << "frame " << i;
            } else {
                EXPECT_FALSE(std::isfinite(sample)) << "frame " << i;
            }
        }
        // The neighbour of the NaN stays 0.5, within a tolerance of 1e-4 that covers 16-bit
        // rounding, so silencing touched nothing else.
        EXPECT_NEAR(output.channels[0][440], 0.5f, 1e-4);
    }
}

TEST(RenderReport, OneFrameIsOneFrame) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", {{0.25f}, {0.25f}}, kSampleRate);
    Launch launch;
    launch.arguments = {"render", "in.wav", "out.wav"};
    launch.folder = folder.path();
    const RunResult result = run(launch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // 1 / 44100 s rounds to 0.000, and frame stays singular.
    EXPECT_TRUE(contains(result.out, "Duration   0.000 s (1 frame)\n")) << result.out;
}

TEST(RenderReport, AReportThatCannotBeWrittenIsAFailure) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", {noise(1000, 9)}, kSampleRate);
    const std::vector<std::vector<std::string>> kCommands = {
        {"render", "in.wav", "out.wav"}, {"info"}, {"--help"}};
    for (const auto& arguments : kCommands) {
        SCOPED_TRACE(arguments[0]);
        Launch launch;
        launch.arguments = arguments;
        launch.folder = folder.path();
        // Every write to /dev/full fails with ENOSPC, so the report, the info text and the help
        // text must each be checked when written.
        launch.output = "/dev/full";
        const RunResult result = run(launch);
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(
            contains(result.err, "cannot write to standard output: No space left on device"))
            << result.err;
    }
}

// Off a terminal there never is a bar; on one (a pseudo-terminal here), a
// render of more than a second draws one unless --quiet.
TEST(RenderReport, QuietDrawsNoProgressBar) {
    ScratchFolder folder;
    // 150 blocks of 512 frames make the render last more than a second with the slow plug-in.
    writeAudio(folder / "in.wav", {noise(150 * 512, 10)}, kSampleRate);  // 150 blocks of 10 ms
    // A probe terminal only to decide whether to skip; each pass opens its own.
    const int probe = posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminal to be had here (is /dev/pts mounted?)";
    close(probe);
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "not quiet");
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // The terminal side of the pair, given to the program as its standard error.
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        Launch launch;
        launch.arguments = {"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_SLOW_BLOCKS};
        if (quiet) launch.arguments.push_back("--quiet");
        launch.folder = folder.path();
        launch.errorDescriptor = terminal;
        const RunResult result = run(launch);
        // The parent's copy of the terminal side is closed once the program is done, leaving its
        // output to be read from the master.
        close(terminal);
        EXPECT_EQ(result.exitCode, 0);
        std::string drawn;
        char buffer[4096];
        // Non-blocking, so the read loop stops once everything written is drained.
        fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            drawn.append(buffer, got);
        close(master);
        // A percent sign marks a bar; it must be there without --quiet and absent with it.
        EXPECT_EQ(contains(drawn, "%"), !quiet) << drawn;
    }
}

}  // namespace
}  // namespace endtoend
