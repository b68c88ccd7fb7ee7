#include "host/check/json.h"

#include <cstdint>

#include "host/common/text.h"
#include "host/io/json_writer.h"

namespace orvane::check {

namespace {

std::string jsonList(const std::vector<std::string>& items) {
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) list += (i > 0 ? ", " : "") + jsonQuoted(items[i]);
    return list + "]";
}

const char* verdictName(const Outcome& outcome) {
    if (outcome.hostFault) return "error";
    switch (outcome.verdict) {
        case Verdict::kPass: return "pass";
        case Verdict::kFail: return "fail";
        default: return "skip";
    }
}

}  // namespace

std::string jsonCheck(const std::string& name, const Outcome& outcome, uint32_t seed) {
    std::string object = format("{\"name\": %s, \"verdict\": \"%s\", \"seconds\": %.3f, ",
                                jsonQuoted(name).c_str(), verdictName(outcome), outcome.seconds);
    object += "\"detail\": " + jsonQuoted(outcome.detail) +
              ", \"warnings\": " + jsonList(outcome.warnings) + format(", \"seed\": %u", seed);
    if (!outcome.notes.empty()) object += ", \"notes\": " + jsonList(outcome.notes);
    if (outcome.verdict == Verdict::kFail || outcome.hostFault)
        object += ", \"steps\": " + jsonList(outcome.trail);
    return object + "}";
}

}  // namespace orvane::check
