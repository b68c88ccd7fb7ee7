/*
 * Turns one check's outcome into a single-line JSON object. verdictName maps the outcome to a
 * lowercase word, and a host fault overrides the verdict as "error". list writes a vector of
 * strings as a named array. Notes are written only when there are some, and the step trail only on
 * a failure or a host fault.
 */
#include "host/check/json.h"

#include <cmath>

#include "host/io/json_writer.h"

namespace orvane::check {

namespace {

void list(JsonWriter& writer, const char* key, const std::vector<std::string>& items) {
    writer.beginArray(key);
    for (const std::string& item : items) writer.string(nullptr, item);
    writer.endArray();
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
    JsonWriter writer(JsonWriter::Layout::kOneLine);
    // Seconds are rounded to milliseconds before they are written: 1.23456 s becomes
    // round(1234.56) / 1000 = 1.235.
    writer.beginObject()
        .string("name", name)
        .string("verdict", verdictName(outcome))
        .number("seconds", std::round(outcome.seconds * 1000.0) / 1000.0, 9)
        .string("detail", outcome.detail);
    list(writer, "warnings", outcome.warnings);
    writer.integer("seed", seed);
    if (!outcome.notes.empty()) list(writer, "notes", outcome.notes);
    if (outcome.verdict == Verdict::kFail || outcome.hostFault)
        list(writer, "steps", outcome.trail);
    writer.endObject();
    std::string text = writer.text();
    // The trailing newline is dropped so that the caller can place the object and its separators
    // itself.
    if (!text.empty() && text.back() == '\n') text.pop_back();  // the writer ends the document
    return text;
}

}  // namespace orvane::check
