#include "host/check/json.h"

#include <cstdint>

#include "host/text.h"

namespace orvane::check {

namespace {

std::string jsonList(const std::vector<std::string>& items) {
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) list += (i > 0 ? ", " : "") + jsonString(items[i]);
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

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            quoted += format("\\u%04x", byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string jsonCheck(const std::string& name, const Outcome& outcome, uint32_t seed) {
    std::string object = format("{\"name\": %s, \"verdict\": \"%s\", \"seconds\": %.3f, ",
                                jsonString(name).c_str(), verdictName(outcome), outcome.seconds);
    object += "\"detail\": " + jsonString(outcome.detail) +
              ", \"warnings\": " + jsonList(outcome.warnings) + format(", \"seed\": %u", seed);
    if (!outcome.notes.empty()) object += ", \"notes\": " + jsonList(outcome.notes);
    if (outcome.verdict == Verdict::kFail || outcome.hostFault)
        object += ", \"steps\": " + jsonList(outcome.trail);
    return object + "}";
}

}  // namespace orvane::check
