/*
 * Parses JSON text into a tree of JsonValue by recursive descent over one byte cursor, failing at
 * the first problem with the cursor's line and column. parseJson builds a Parser over the caller's
 * text and name, and document() reads one value, then accepts only whitespace after it. Each
 * container recurses through parseValue with its depth one higher, and strings and numbers are
 * checked against JSON's grammar before they are kept. Objects keep their members in file order
 * with duplicates included, and find returns the first one with a given name.
 */
#include "host/io/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/common/host_error.h"

namespace orvane {

namespace {

// The top value is at depth 0, so any value 64 levels below it fails before recursion goes deeper.
constexpr int kMaxDepth = 64;

class Parser {
   public:
    Parser(const std::string& text, const std::string& what) : text_(text), what_(what) {}

    JsonValue document() {
        JsonValue value = parseValue(0);
        skipSpace();
        if (at_ != text_.size()) fail("more follows the end of the JSON value");
        return value;
    }

   private:
    // Counts lines and columns by walking the text up to the cursor; a column counts bytes, so a
    // multibyte UTF-8 character before the problem moves it by more than one.
    [[noreturn]] void fail(const std::string& problem) const {
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
            if (text_[i] == '\n')
                ++line, column = 1;
            else
                ++column;
        }
        throw runtimeError(what_ + ": line " + std::to_string(line) + ", column " +
                           std::to_string(column) + ": " + problem);
    }

    // Only JSON's four whitespace characters are skipped; a form feed or any other byte stops here
    // and fails later as unexpected.
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Matches the letters alone, so "trueish" consumes "true" and leaves "ish", which the
    // enclosing container or document() then rejects.
    bool literal(const char* word) {
        const std::string expected(word);
        if (text_.compare(at_, expected.size(), expected) != 0) return false;
        at_ += expected.size();
        return true;
    }

    // The first byte after whitespace picks the branch; a default JsonValue is already Null, so
    // the null literal returns it untouched.
    JsonValue parseValue(int depth) {
        if (depth >= kMaxDepth) fail("nested more than " + std::to_string(kMaxDepth) + " deep");
        skipSpace();
        if (at_ >= text_.size()) fail("the file ends where a value should be");
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            value.type = JsonValue::Type::Object;
            ++at_;
            skipSpace();
            // An empty object closes at once; after a comma the loop demands a quoted name, so
            // {"a":1,} fails.
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, value;
            for (;;) {
                skipSpace();
                if (at_ >= text_.size() || text_[at_] != '"')
                    fail("expected a member name in quotes");
                std::string key = parseString();
                skipSpace();
                if (at_ >= text_.size() || text_[at_] != ':')
                    fail("expected ':' after a member name");
                ++at_;
                value.members.emplace_back(std::move(key), parseValue(depth + 1));
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                if (at_ < text_.size() && text_[at_] == '}') return ++at_, value;
                fail("expected ',' or '}' in an object");
            }
        }
        if (c == '[') {
            value.type = JsonValue::Type::Array;
            ++at_;
            skipSpace();
            // An empty array closes at once; "[1,]" fails in the nested parseValue as an
            // unexpected ']'.
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, value;
            for (;;) {
                value.items.push_back(parseValue(depth + 1));
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                if (at_ < text_.size() && text_[at_] == ']') return ++at_, value;
                fail("expected ',' or ']' in an array");
            }
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            value.string = parseString();
            return value;
        }
        if (literal("true") || literal("false")) {
            value.type = JsonValue::Type::Boolean;
            // After "false" the byte four back is 'a', so only "true" yields 't'.
            value.boolean = text_[at_ - 4] == 't';  // "true" is 4 characters long, "false" 5
            return value;
        }
        if (literal("null")) return value;
        // A leading '+' or '.', or words such as Infinity, fall through to the
        // unexpected-character failure.
        if (c == '-' || (c >= '0' && c <= '9')) {
            value.type = JsonValue::Type::Number;
            value.number = parseNumber();
            return value;
        }
        fail(std::string("unexpected '") + c + "'");
    }

    // Checks the grammar's shape by hand, so strtod never sees forms JSON forbids (hex, "inf", a
    // leading '+'); "012" reads as 0 and leaves "12" for the caller to reject, and a lone "-"
    // fails for lack of digits.
    double parseNumber() {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const size_t start = at_;
        const auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else if (!digits())
            fail("a number needs digits");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) fail("a number needs digits after '.'");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) fail("a number needs digits in its exponent");
        }
        // strtod only ever sets errno, so it is cleared first to tell this number's overflow from
        // an earlier error.
        errno = 0;
        const double number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
        // Overflow to infinity fails with the cursor moved back to the number's start; underflow
        // is accepted, so 1e-400 reads as 0 or a tiny value.
        if (errno == ERANGE && std::isinf(number)) {
            at_ = start;
            fail("the number is too large");
        }
        return number;
    }

    // Encodes one code point as one to four bytes; 0xE9 takes the two-byte branch and becomes 0xC3
    // 0xA9. parseString never passes more than 0x10FFFF.
    void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // Reads exactly four hex digits of either case; the cursor passes each digit before it is
    // checked, so a failure reports the column after the bad one.
    unsigned hex4() {
        if (at_ + 4 > text_.size()) fail("\\u needs four hex digits");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail("\\u needs four hex digits");
        }
        return code;
    }

    // Called with the cursor on the opening quote; returns with it just past the closing one.
    // Bytes from 0x80 up are copied unchanged.
    std::string parseString() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) fail("the file ends inside a string");
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return out;
            // A raw tab or line end inside quotes fails; JSON requires them escaped.
            if (c < 0x20) fail("a control character inside a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) fail("the file ends inside a string");
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = hex4();
                    if (code >= 0xd800 && code <= 0xdbff && text_.compare(at_, 2, "\\u") == 0) {
                        at_ += 2;
                        const unsigned low = hex4();
                        if (low < 0xdc00 || low > 0xdfff) fail("a lone surrogate in \\u escapes");
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    } else if (code >= 0xd800 && code <= 0xdfff) {
                        fail("a lone surrogate in \\u escapes");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: fail(std::string("unknown escape '\\") + e + "'");
            }
        }
    }

    // References to the caller's strings, so the Parser must not outlive them; in parseJson it is
    // a temporary.
    const std::string& text_;
    const std::string& what_;
    // Byte offset of the cursor; it moves only forward, except when a too-large number resets it
    // for the message.
    size_t at_ = 0;
};

}  // namespace

// A linear search; the first member wins when a name repeats, and a value that is not an object
// has no members, so it returns null.
const JsonValue* JsonValue::find(const std::string& key) const {
    for (const auto& [name, value] : members) {
        if (name == key) return &value;
    }
    return nullptr;
}

JsonValue parseJson(const std::string& text, const std::string& what) {
    return Parser(text, what).document();
}

}  // namespace orvane
