/*
 * Builds, compares, writes and parses JSON values, with objects held as ordered lists of key and
 * value members. find and set scan the members in turn, so keys keep insertion order and set
 * replaces an existing key in place. Writing walks a Value recursively into one string, escaping
 * only what JSON requires, and writes whole numbers without a fraction. Parsing is a
 * recursive-descent Parser over a string_view with a single position. Each parse method advances
 * that position or returns false after recording an offset-tagged message, which parseDocument
 * turns into the Result's error.
 */
#include "codec/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kb::json {

Value Value::object(std::initializer_list<Member> members) {
    return Value(Object(members));
}

// A non-object has no members and returns nullptr; a missing key also gives nullptr.
const Value* Value::find(std::string_view key) const {
    if (type_ != Type::Object) return nullptr;
    for (const Member& m : object_) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

const Value& Value::operator[](std::string_view key) const {
    // A missing key, or a non-object, yields a shared static null that lives as long as the
    // program.
    static const Value null;
    const Value* v = find(key);
    return v ? *v : null;
}

Value& Value::set(std::string key, Value value) {
    // set on a non-object first replaces the whole value with an empty object, dropping what it
    // held.
    if (type_ != Type::Object) *this = Value(Object{});
    for (Member& m : object_) {
        if (m.key == key) {
            m.value = std::move(value);
            return m.value;
        }
    }
    object_.push_back(Member{std::move(key), std::move(value)});
    return object_.back().value;
}

bool Value::operator==(const Value& other) const {
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Null:
            return true;
        case Type::Bool:
            return bool_ == other.bool_;
        case Type::Number:
            // Numbers compare as doubles, so a NaN never equals itself.
            return number_ == other.number_;
        case Type::String:
            return string_ == other.string_;
        case Type::Array:
            return array_ == other.array_;
        case Type::Object:
            return object_ == other.object_;
    }
    return false;
}

// ---- writing ----

void writeString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    // runStart marks the first character not yet written, so plain runs are appended in one call.
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and above pass through, so UTF-8 text is written as it is.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out.push_back('"');
}

static void writeNumber(std::string& out, double n) {
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(n)) {
        out += "null";
        return;
    }
    char buf[40];
    std::to_chars_result r;
    // Whole values below 2^53 convert exactly to long long and print as integers: 3.0 becomes "3"
    // and -0.0 becomes "0". Larger ones such as 1e20 take the double branch.
    if (n == std::floor(n) && std::fabs(n) < 9007199254740992.0) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n));
    } else {
        // to_chars gives the shortest text that reads back to the same double.
        r = std::to_chars(buf, buf + sizeof buf, n);
    }
    out.append(buf, r.ptr);
}

void writeTo(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            out += "null";
            break;
        case Value::Type::Bool:
            out += v.asBool() ? "true" : "false";
            break;
        case Value::Type::Number:
            writeNumber(out, v.asNumber());
            break;
        case Value::Type::String:
            writeString(out, v.asString());
            break;
        case Value::Type::Array: {
            out.push_back('[');
            bool first = true;
            for (const Value& item : v.asArray()) {
                if (!first) out.push_back(',');
                first = false;
                writeTo(out, item);
            }
            out.push_back(']');
            break;
        }
        case Value::Type::Object: {
            out.push_back('{');
            bool first = true;
            for (const Member& m : v.asObject()) {
                if (!first) out.push_back(',');
                first = false;
                // Keys are escaped exactly like string values.
                writeString(out, m.key);
                out.push_back(':');
                writeTo(out, m.value);
            }
            out.push_back('}');
            break;
        }
    }
}

std::string write(const Value& value) {
    std::string out;
    writeTo(out, value);
    return out;
}

// ---- parsing ----

namespace {

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The text must be one value with only whitespace around it, so "1 2" fails at offset 2.
    Result<Value> parseDocument() {
        Value v;
        if (!parseValue(v, 0)) return fail(error_);
        skipSpace();
        if (pos_ != text_.size()) return fail(where("unexpected text after the JSON value"));
        return v;
    }

  private:
    // Bounds recursion, so deeply nested input fails with a message instead of exhausting the
    // stack.
    static constexpr int kMaxDepth = 256;

    std::string where(const std::string& what) const {
        return "Invalid JSON at offset " + std::to_string(pos_) + ": " + what;
    }
    // Returns false so callers can write return error(...), and the message carries the current
    // offset.
    bool error(const std::string& what) {
        error_ = where(what);
        return false;
    }
    // Only the four JSON whitespace characters are skipped.
    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        // On a mismatch pos_ does not move, so "nul" is reported at the offset of its 'n'.
        if (text_.substr(pos_, word.size()) != word) return error("unknown literal");
        pos_ += word.size();
        return true;
    }

    bool parseValue(Value& out, int depth) {
        // The top value is depth 0 and each array or object adds one, so a value at depth 256 is
        // rejected.
        if (depth >= kMaxDepth) return error("nesting too deep");
        skipSpace();
        if (pos_ >= text_.size()) return error("unexpected end");
        // Anything not matched here goes to parseNumber, which reports "unexpected character" when
        // no number starts.
        switch (text_[pos_]) {
            case 'n':
                // out is set before the literal is checked; on a mismatch the false return still
                // stops the parse.
                out = Value();
                return literal("null");
            case 't':
                out = Value(true);
                return literal("true");
            case 'f':
                out = Value(false);
                return literal("false");
            case '"': {
                std::string s;
                if (!parseString(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case '[':
                return parseArray(out, depth);
            case '{':
                return parseObject(out, depth);
            default:
                return parseNumber(out);
        }
    }

    bool parseArray(Value& out, int depth) {
        ++pos_;
        Value::Array items;
        skipSpace();
        // The empty case is handled before the loop, because the loop needs a value before each
        // ']'. "[1,]" therefore fails when ']' reaches parseNumber.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            out = Value(std::move(items));
            return true;
        }
        for (;;) {
            Value item;
            if (!parseValue(item, depth + 1)) return false;
            items.push_back(std::move(item));
            skipSpace();
            if (pos_ >= text_.size()) return error("unexpected end in array");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == ']') {
                ++pos_;
                break;
            }
            return error("expected , or ]");
        }
        out = Value(std::move(items));
        return true;
    }

    bool parseObject(Value& out, int depth) {
        ++pos_;
        Value::Object members;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            out = Value(std::move(members));
            return true;
        }
        for (;;) {
            skipSpace();
            // Keys must be strings; this also rejects "{,}" and a trailing comma before '}'.
            if (pos_ >= text_.size() || text_[pos_] != '"') return error("expected a key");
            std::string key;
            if (!parseString(key)) return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') return error("expected :");
            ++pos_;
            Value item;
            if (!parseValue(item, depth + 1)) return false;
            // A repeated key keeps its last value, as most parsers do.
            bool replaced = false;
            for (Member& m : members) {
                if (m.key == key) {
                    m.value = std::move(item);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) members.push_back(Member{std::move(key), std::move(item)});
            skipSpace();
            if (pos_ >= text_.size()) return error("unexpected end in object");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == '}') {
                ++pos_;
                break;
            }
            return error("expected , or }");
        }
        out = Value(std::move(members));
        return true;
    }

    bool parseHex4(unsigned& out) {
        // Four hex digits must remain in the text.
        if (pos_ + 4 > text_.size()) return error("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            // Each digit shifts in four bits, so "00e9" gives 0xE9.
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= c - '0';
            else if (c >= 'a' && c <= 'f')
                out |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                out |= c - 'A' + 10;
            else
                return error("bad \\u escape");
        }
        return true;
    }

    // Writes 1 to 4 bytes by range. For example, 0xE9 gives C3 A9 and 0x1F600 gives four bytes.
    static void appendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool parseString(std::string& out) {
        ++pos_;  // opening quote
        for (;;) {
            size_t runStart = pos_;
            // Copies a run of plain characters at once; a quote, a backslash or a byte below 0x20
            // ends it.
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
                   static_cast<unsigned char>(text_[pos_]) >= 0x20)
                ++pos_;
            out.append(text_.data() + runStart, pos_ - runStart);
            if (pos_ >= text_.size()) return error("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return true;
            // Only a raw control byte gets here, since the run stops at nothing else.
            if (c != '\\') return error("control character in string");
            if (pos_ >= text_.size()) return error("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    unsigned cp;
                    if (!parseHex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low;
                        if (text_.substr(pos_, 2) != "\\u") return error("lone surrogate");
                        pos_ += 2;
                        if (!parseHex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return error("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return error("lone surrogate");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return error("unknown escape");
            }
        }
    }

    bool parseNumber(Value& out) {
        size_t start = pos_;
        auto digits = [&] {
            size_t s = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - s;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        // A leading 0 takes no more integer digits. In "[01]" the 0 ends the number and '1' then
        // fails with "expected , or ]".
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            // Also rejects "+1", ".5" and a bare "-".
            return error("unexpected character");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return error("digits expected after .");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return error("digits expected in exponent");
        }
        double n = 0;
        // from_chars reads only the span checked above, so the JSON grammar is what decides
        // acceptance.
        auto r = std::from_chars(text_.data() + start, text_.data() + pos_, n);
        // For example, 1e400 is an error rather than infinity.
        if (r.ec == std::errc::result_out_of_range) return error("number out of range");
        if (r.ec != std::errc()) return error("bad number");
        out = Value(n);
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    // Keeps a single message, since every failure returns as soon as error() has set it.
    std::string error_;
};

}  // namespace

Result<Value> parse(std::string_view text) {
    return Parser(text).parseDocument();
}

}  // namespace kb::json
