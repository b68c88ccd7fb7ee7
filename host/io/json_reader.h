// A small strict JSON reader for the files users hand to orvane (automation
// keyframes): objects, arrays, strings, numbers, true, false and null, with
// the line and column of the first problem.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in file order

    // The member named `key`, or null when there is none.
    const JsonValue* find(const std::string& key) const;
};

// Parses `text`, which must hold exactly one value (nesting at most 64
// deep). Throws a runtime HostError "`what`: line L, column C: problem".
JsonValue parseJson(const std::string& text, const std::string& what);

}  // namespace orvane
