// A small JSON writer for the reports: objects, arrays, strings, numbers,
// booleans and null, written in order into one string with two-space
// indentation. Strings are escaped (quotes, backslashes, control characters;
// bytes that are not valid UTF-8 become U+FFFD, so the output always parses).
// Numbers that are not finite are written as null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class JsonWriter {
   public:
    // How the document is laid out: a member per line, indented, or all on
    // one line with ", " between members (a report that streams one object
    // per line).
    enum class Layout { kIndented, kOneLine };
    explicit JsonWriter(Layout layout = Layout::kIndented) : layout_(layout) {}

    // Containers. A key is given for members of an object, none in arrays
    // and at the top.
    JsonWriter& beginObject(const char* key = nullptr);
    JsonWriter& endObject();
    JsonWriter& beginArray(const char* key = nullptr);
    JsonWriter& endArray();

    JsonWriter& string(const char* key, const std::string& value);
    // `digits` significant digits: 17 read back as the same double, 9 as
    // the same float.
    JsonWriter& number(const char* key, double value, int digits = 17);
    JsonWriter& integer(const char* key, int64_t value);
    JsonWriter& boolean(const char* key, bool value);
    JsonWriter& null(const char* key);
    // A whole document a writer of the indented layout wrote elsewhere (in
    // another process, say), as a value here, indented to its place.
    JsonWriter& document(const char* key, const std::string& json);

    // The document so far, with a final line end once the top closes.
    const std::string& text() const { return text_; }

   private:
    void open(const char* key);
    void start(const char* key, char bracket);
    void close(char bracket);
    void indent();

    Layout layout_;
    std::string text_;
    std::vector<bool> hasMembers_;  // one per open container
};

// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(const std::string& text);

}  // namespace orvane
