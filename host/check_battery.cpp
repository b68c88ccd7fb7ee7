/*
 * A fixed table of every check, each with its name, its one-line summary, whether it belongs only
 * to the strict set, and the function that runs it on a plug-in path. The table is built once, on
 * the first call, and then handed out by reference, so the same order serves listing, selecting
 * and running. The command walks it front to back, skipping strict entries without --strict and
 * entries not named in --only.
 */
#include "host/check_battery.h"

namespace orvane::check {

const std::vector<Check>& allChecks() {
    // The order here is the run order: "load" comes first because the command skips every later
    // check once it does not pass. The strict entries (third field true) come last.
    static const std::vector<Check> kChecks = {
        {"load", "the library loads, its entry answers a record with the right magic", false,
         checkLoad},
        {"record", "the record's entries, counts and flags are consistent", false, checkRecord},
        {"open-close", "100 instances opened and closed one after another", false, checkOpenClose},
        {"reload", "the library unloaded and loaded again 5 times, an instance each time", false,
         checkReload},
        {"host-sequence",
         "sample rate, block size, mains on, process, mains off, at 44.1, 48 and 96 kHz", false,
         checkHostSequence},
        {"instances",
         "4 instances at once, closed in another order than opened, each processing as a fresh "
         "single instance does",
         false, checkInstances},
        {"texts",
         "names, labels, display texts and the program name are terminated within 64 bytes "
         "(a warning beyond 8 characters)",
         false, checkTexts},
        {"parameters", "every parameter reads back what was set at 0, 0.5 and 1", false,
         checkRoundTrip},
        {"block-sizes",
         "blocks of 0, 1, 7, 64, 4096 and 65536 frames: nothing written past them, "
         "finite output",
         false, checkBlockSizes},
        {"in-place", "output computed in the input buffers equals output in separate buffers",
         false, checkInPlace},
        {"process-replacing", "process adds what processReplacing writes", false,
         checkProcessAgreesWithReplacing},
        {"silence", "silence in gives silence or a decaying tail out", false, checkSilence},
        {"finite-output",
         "finite input gives finite output at default, lowest, highest and random "
         "settings",
         false, checkFiniteOutput},
        {"opcodes", "every dispatcher opcode from -1 to 80 with harmless arguments", true,
         checkOpcodes},
        {"extreme-parameters",
         "values +-1e30, +-inf, NaN, -1/256 and denormals at every parameter, then recovery", true,
         checkExtremeParameters},
        {"non-finite-input",
         "NaN and infinite input samples, then ordinary input: the output "
         "becomes finite again",
         true, checkNonFiniteInput},
        {"parameter-thread",
         "parameters written from a second thread while the audio thread "
         "processes",
         true, checkParameterThread},
    };
    return kChecks;
}

}  // namespace orvane::check
