#pragma once
// The program's compact JSON writer: a tree of nodes held by shared pointers, written as one line
// with no blanks. Objects keep their keys in byte order, so a result document comes out the same
// whatever order its fields were set in. Texts are 8-bit bytes passed through as they are, apart
// from the escaping in writeJsonString.
#include <locale>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace jsonUtils::Json {

namespace details {

// Numeric punctuation of the "C" locale (no digit grouping) with a fixed decimal point, so that
// the written numbers never follow the user's locale.
template <typename CharT, CharT DecimalPoint> class punct_facet : public std::numpunct<CharT> {
public:
    explicit punct_facet(std::size_t refs = 0) : std::numpunct<CharT>(refs) {}

protected:
    CharT do_decimal_point() const override { return DecimalPoint; }
};

} // namespace details

class Node {
public:
    virtual std::ostream& dump(std::ostream& os) const = 0;
    virtual ~Node() = default;
};

// Prepares the stream (C punctuation, fixed notation with two decimals) and dumps the node.
std::ostream& operator<<(std::ostream& os, const Node& node);
// The complete compact text of the node.
std::string toString(const Node& node);
// One quoted text; the double quote, the backslash and '/' are escaped, zero bytes dropped,
// every other byte written unchanged.
std::ostream& writeJsonString(std::ostream& os, const std::string& text);

template <typename T> class Array : public Node {
public:
    std::vector<T> values;

    std::ostream& dump(std::ostream& os) const override;
};

template <> std::ostream& Array<std::string>::dump(std::ostream& os) const;

template <typename T> class Value : public Node {
public:
    explicit Value(T v) : value(std::move(v)) {}

    T value;

    std::ostream& dump(std::ostream& os) const override;
};

template <> std::ostream& Value<int>::dump(std::ostream& os) const;
template <> std::ostream& Value<unsigned int>::dump(std::ostream& os) const;
template <> std::ostream& Value<std::string>::dump(std::ostream& os) const;
template <> std::ostream& Value<bool>::dump(std::ostream& os) const;
template <> std::ostream& Value<Array<std::string>>::dump(std::ostream& os) const;

class Object : public Node {
public:
    // Keys in ascending byte order; a copy of an Object shares the (never changed) child nodes.
    std::map<std::string, std::shared_ptr<Node>> entries;

    Object& set(const std::string& key, int value);
    Object& set(const std::string& key, unsigned int value);
    Object& set(const std::string& key, const std::string& value);
    Object& set(const std::string& key, const char* value);
    Object& set(const std::string& key, bool value);
    // Stores a copy: later changes to `value` do not reach this object.
    Object& set(const std::string& key, const Object& value);
    Object& set(const std::string& key, const Array<std::string>& value);

    std::ostream& dump(std::ostream& os) const override;

private:
    Object& put(const std::string& key, std::shared_ptr<Node> node);
};

} // namespace jsonUtils::Json
