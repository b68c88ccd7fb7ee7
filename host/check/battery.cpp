/*
 * Joins each file's table of checks into one list, built on the first call and shared by every
 * later call.
 */
#include "host/check/battery.h"

namespace orvane::check {

const std::vector<Check>& allChecks() {
    static const std::vector<Check> kChecks = [] {
        std::vector<Check> checks;
        // This order is the run order that allChecks promises, with hostileChecks, the strict
        // ones, last.
        for (auto table : {lifecycleChecks, parameterChecks, stateChecks, processingChecks, orderChecks,
                           numberChecks, realtimeChecks,
                           hostileChecks}) {
            const std::vector<Check> part = table();
            checks.insert(checks.end(), part.begin(), part.end());
        }
        return checks;
    }();
    return kChecks;
}

}  // namespace orvane::check
