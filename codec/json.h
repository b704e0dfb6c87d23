#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/result.h"

namespace kb::json {

struct Member;

// A JSON value whose objects keep their keys in insertion order, so records go on the
// wire with the key order their definition gives.
class Value {
  public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;

    // Defined below Member: a constructor body builds the member list, which needs
    // Member complete (clang instantiates std::vector's constexpr members eagerly).
    Value() = default;
    Value(std::nullptr_t);
    Value(bool b);
    Value(double n);
    Value(int n);
    Value(long n);
    Value(long long n);
    Value(unsigned n);
    Value(unsigned long n);
    Value(unsigned long long n);
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(Array a);
    Value(Object o);

    static Value object(std::initializer_list<Member> members);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    bool asBool() const { return bool_; }
    double asNumber() const { return number_; }
    const std::string& asString() const { return string_; }
    std::string&& takeString() { return std::move(string_); }
    const Array& asArray() const { return array_; }
    Array& asArray() { return array_; }
    const Object& asObject() const;
    Object& asObject();

    // Object access; null when absent or when this is not an object.
    const Value* find(std::string_view key) const;
    const Value& operator[](std::string_view key) const;
    // Replaces the member with that key or appends a new one.
    Value& set(std::string key, Value value);

    bool operator==(const Value& other) const;

  private:
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    Array array_;
    std::vector<Member> object_;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member&) const = default;
};

inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : type_(Type::Bool), bool_(b) {}
inline Value::Value(double n) : type_(Type::Number), number_(n) {}
inline Value::Value(int n) : Value(static_cast<double>(n)) {}
inline Value::Value(long n) : Value(static_cast<double>(n)) {}
inline Value::Value(long long n) : Value(static_cast<double>(n)) {}
inline Value::Value(unsigned n) : Value(static_cast<double>(n)) {}
inline Value::Value(unsigned long n) : Value(static_cast<double>(n)) {}
inline Value::Value(unsigned long long n) : Value(static_cast<double>(n)) {}
inline Value::Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
inline Value::Value(std::string_view s) : Value(std::string(s)) {}
inline Value::Value(const char* s) : Value(std::string(s)) {}
inline Value::Value(Array a) : type_(Type::Array), array_(std::move(a)) {}
inline Value::Value(Object o) : type_(Type::Object), object_(std::move(o)) {}
inline const Value::Object& Value::asObject() const {
    return object_;
}
inline Value::Object& Value::asObject() {
    return object_;
}

// Compact JSON text (no white space).
std::string write(const Value& value);
void writeTo(std::string& out, const Value& value);
void writeString(std::string& out, std::string_view text);

// Strict JSON (RFC 8259). Nesting deeper than 256 levels is refused.
Result<Value> parse(std::string_view text);

}  // namespace kb::json
