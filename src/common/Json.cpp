#include "common/Json.h"

#include <array>
#include <charconv>
#include <sstream>

namespace jsonUtils::Json {

namespace {

// Integers are written by hand, not through the stream's insertion, so that flags the caller
// left on the stream (showpos, hex, a field width) cannot change the document.
template <typename Int> std::ostream& writeInteger(std::ostream& os, Int value) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return os.write(digits.data(), result.ptr - digits.data());
}

} // namespace

std::ostream& operator<<(std::ostream& os, const Node& node) {
    os.imbue(std::locale(os.getloc(), new details::punct_facet<char, '.'>()));
    os.precision(2);
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
    return node.dump(os);
}

std::string toString(const Node& node) {
    std::ostringstream out;
    out << node;
    return out.str();
}

std::ostream& writeJsonString(std::ostream& os, const std::string& text) {
    std::string body;
    body.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\0':
            break;
        case '"':
        case '\\':
        case '/':
            body += '\\';
            body += c;
            break;
        default:
            body += c;
        }
    }
    os << '"';
    os.write(body.data(), static_cast<std::streamsize>(body.size()));
    return os << '"';
}

template <> std::ostream& Array<std::string>::dump(std::ostream& os) const {
    os << '[';
    bool first = true;
    for (const std::string& value : values) {
        if (!first) {
            os << ',';
        }
        first = false;
        writeJsonString(os, value);
    }
    return os << ']';
}

template <> std::ostream& Value<int>::dump(std::ostream& os) const {
    return writeInteger(os, value);
}

template <> std::ostream& Value<unsigned int>::dump(std::ostream& os) const {
    return writeInteger(os, value);
}

template <> std::ostream& Value<std::string>::dump(std::ostream& os) const {
    return writeJsonString(os, value);
}

template <> std::ostream& Value<bool>::dump(std::ostream& os) const {
    // Booleans are written as the numbers 1 and 0: the cash register reads them that way.
    return os << (value ? '1' : '0');
}

template <> std::ostream& Value<Array<std::string>>::dump(std::ostream& os) const {
    return os << value;
}

Object& Object::put(const std::string& key, std::shared_ptr<Node> node) {
    // The node exists before the map is touched: a failed insertion leaves the entries as they
    // were and releases the new node.
    entries.insert_or_assign(key, std::move(node));
    return *this;
}

Object& Object::set(const std::string& key, int value) {
    return put(key, std::make_shared<Value<int>>(value));
}

Object& Object::set(const std::string& key, unsigned int value) {
    return put(key, std::make_shared<Value<unsigned int>>(value));
}

Object& Object::set(const std::string& key, const std::string& value) {
    return put(key, std::make_shared<Value<std::string>>(value));
}

Object& Object::set(const std::string& key, const char* value) {
    // A null pointer is stored as the empty text rather than read.
    return put(key, std::make_shared<Value<std::string>>(value != nullptr ? std::string(value)
                                                                          : std::string()));
}

Object& Object::set(const std::string& key, bool value) {
    return put(key, std::make_shared<Value<bool>>(value));
}

Object& Object::set(const std::string& key, const Object& value) {
    return put(key, std::make_shared<Object>(value));
}

Object& Object::set(const std::string& key, const Array<std::string>& value) {
    return put(key, std::make_shared<Value<Array<std::string>>>(value));
}

std::ostream& Object::dump(std::ostream& os) const {
    os << '{';
    bool first = true;
    for (const auto& [key, node] : entries) {
        if (!first) {
            os << ',';
        }
        first = false;
        // Keys are the program's own plain names and are written as they are.
        os << '"';
        os.write(key.data(), static_cast<std::streamsize>(key.size()));
        os << "\":";
        os << *node;
    }
    return os << '}';
}

} // namespace jsonUtils::Json
