/*
 * Builds JSON text by appending to one string as calls arrive, with no tree kept. hasMembers_
 * holds one flag per open container: open() reads the innermost flag to decide on a comma before
 * the next value, and indents by two spaces per open container. start() pushes a flag and close()
 * pops it, so callers must pair every begin with its end. jsonQuoted escapes strings and puts
 * U+FFFD in place of each byte that does not start valid UTF-8.
 */
#include "host/io/json_writer.h"

#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// The length of the valid UTF-8 sequence at `text[i]`, or 0.
size_t utf8Length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    size_t length = 0;
    uint32_t lowest = 0;
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF never start valid UTF-8, and continuation bytes
    // cannot start a sequence, so all of these return 0.
    if (first >= 0xc2 && first <= 0xdf)
        length = 2, lowest = 0x80;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3, lowest = 0x800;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (i + length > text.size()) return 0;
    // 0x7f >> length keeps the lead byte's payload: 5 bits for two bytes, 4 for three, 3 for four.
    uint32_t code = first & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Rejects overlong forms such as E0 80 80, values past U+10FFFF, and the UTF-16 surrogates
    // that ED A0 to ED BF would encode.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const size_t length = utf8Length(text, i);
            // Only the bad byte is replaced and scanning resumes at the next, so a three-byte
            // sequence cut to E2 82 at the end becomes two U+FFFD.
            if (length == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

void JsonWriter::indent() { text_.append(2 * hasMembers_.size(), ' '); }

// One-line layout puts ", " between members and never a line end; indented layout starts each
// value in a container on a new line, with a comma first once the container has a member. At the
// top nothing precedes the value.
void JsonWriter::open(const char* key) {
    if (!hasMembers_.empty() && layout_ == Layout::kOneLine) {
        if (hasMembers_.back()) text_ += ", ";
        hasMembers_.back() = true;
    } else if (!hasMembers_.empty()) {
        if (hasMembers_.back()) text_ += ',';
        text_ += '\n';
        hasMembers_.back() = true;
        indent();
    }
    if (key != nullptr) text_ += jsonQuoted(key) + ": ";
}

JsonWriter& JsonWriter::beginObject(const char* key) {
    start(key, '{');
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray(const char* key) {
    start(key, '[');
    return *this;
}

void JsonWriter::start(const char* key, char bracket) {
    open(key);
    text_ += bracket;
    hasMembers_.push_back(false);
}

JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

// An empty container closes on its own line as {} or []; closing the top container adds the final
// line end in either layout.
void JsonWriter::close(char bracket) {
    const bool members = hasMembers_.back();
    hasMembers_.pop_back();
    if (members && layout_ == Layout::kIndented) {
        text_ += '\n';
        indent();
    }
    text_ += bracket;
    if (hasMembers_.empty()) text_ += '\n';
}

JsonWriter& JsonWriter::string(const char* key, const std::string& value) {
    open(key);
    text_ += jsonQuoted(value);
    return *this;
}

// "%.*g" at 17 digits writes 0.1 as 0.10000000000000001 and drops the point of whole values, so
// 3.0 is written as 3.
JsonWriter& JsonWriter::number(const char* key, double value, int digits) {
    if (!std::isfinite(value)) return null(key);
    open(key);
    char written[40];
    std::snprintf(written, sizeof written, "%.*g", digits, value);
    text_ += written;
    return *this;
}

JsonWriter& JsonWriter::integer(const char* key, int64_t value) {
    open(key);
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(const char* key, bool value) {
    open(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::document(const char* key, const std::string& json) {
    open(key);
    // The embedded lines after the first get the current level's indentation; inside one open
    // object that is two spaces, so the embedded closing brace lines up with its key.
    const std::string indentation(2 * hasMembers_.size(), ' ');
    // Final line ends of the embedded document are dropped, so the next member's comma follows its
    // closing bracket.
    size_t end = json.size();
    while (end > 0 && json[end - 1] == '\n') --end;
    // Line ends occur only between the tokens of a written document (inside
    // strings they are escaped), so indenting after each is safe.
    for (size_t i = 0; i < end; ++i) {
        text_ += json[i];
        if (json[i] == '\n') text_ += indentation;
    }
    return *this;
}

JsonWriter& JsonWriter::null(const char* key) {
    open(key);
    text_ += "null";
    return *this;
}

}  // namespace orvane
