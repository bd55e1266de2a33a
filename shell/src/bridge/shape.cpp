/*
 * Builds descriptions of JSON shapes, writes them out as JSON, and checks values against them. The
 * builders return plain `Shape` values that nest: an object holds its field shapes by name, and an
 * array holds one shape for its elements. `describe` and `conforms_at` both walk that tree by
 * recursion, and the check stops at the first misfit, whose path is built up on the way down.
 */
#include "bridge/shape.hpp"

#include <algorithm>

namespace orv::bridge {

namespace shape {

Shape nothing() {
    return {};
}

Shape text() {
    return {.type = Shape::Type::text};
}

// An empty list restricts nothing: `has_type` compares words only when there are some, so the
// shape then takes any text.
Shape one_of(std::vector<std::string> values) {
    return {.type = Shape::Type::text, .values = std::move(values)};
}

Shape boolean() {
    return {.type = Shape::Type::boolean};
}

Shape integer() {
    return {.type = Shape::Type::integer};
}

// Moves each field's name into the field's own shape, where `describe` and `conforms_at` look for
// it.
Shape object(std::vector<ShapeField> fields) {
    Shape object{.type = Shape::Type::object};
    for (auto& field : fields) {
        field.shape.name = std::move(field.name);
        object.fields.push_back(std::move(field.shape));
    }
    return object;
}

// Puts exactly one shape in `items`; the walks below call `items.front()` on an array shape, which
// needs that element.
Shape array_of(Shape items) {
    return {.type = Shape::Type::array, .items = {std::move(items)}};
}

Shape or_null(Shape shape) {
    shape.null = Shape::Null::allowed;
    return shape;
}

Shape json() {
    return {.type = Shape::Type::json};
}

}  // namespace shape

namespace {

std::string_view type_word(Shape::Type type) {
    switch (type) {
        case Shape::Type::nothing:
            return "nothing";
        case Shape::Type::text:
            return "text";
        case Shape::Type::boolean:
            return "boolean";
        case Shape::Type::integer:
            return "integer";
        case Shape::Type::object:
            return "object";
        case Shape::Type::array:
            return "array";
        case Shape::Type::json:
            return "json";
    }
    return "unknown";
}

std::string_view type_sentence(Shape::Type type) {
    switch (type) {
        case Shape::Type::nothing:
            return "null";
        case Shape::Type::text:
            return "text";
        case Shape::Type::boolean:
            return "a boolean";
        case Shape::Type::integer:
            return "a whole number";
        case Shape::Type::object:
            return "an object";
        case Shape::Type::array:
            return "an array";
        case Shape::Type::json:
            return "a JSON value";
    }
    return "a value";
}

std::string expectation(const Shape& shape) {
    std::string expected;
    if (shape.values.empty()) {
        expected = type_sentence(shape.type);
    } else {
        expected = "one of";
        // Still holding just `one of` marks the first word, which gets a space instead of a comma;
        // dumping each word as JSON adds the quotes, giving `one of "connecting", "storing"`.
        for (const auto& word : shape.values) expected += (expected == "one of" ? " " : ", ") + Json(word).dump();
    }
    return shape.null == Shape::Null::allowed ? expected + " or null" : expected;
}

// Looks at this level alone; fields and elements are left to `conforms_at`.
bool has_type(const Json& value, const Shape& shape) {
    switch (shape.type) {
        case Shape::Type::nothing:
            return value.is_null();
        case Shape::Type::text:
            return value.is_string() &&
                   (shape.values.empty() || std::find(shape.values.begin(), shape.values.end(),
                                                      value.get<std::string>()) != shape.values.end());
        case Shape::Type::boolean:
            return value.is_boolean();
        case Shape::Type::integer:
            // True for signed and unsigned integers but not for floats, so 1.0 is refused although
            // its value is whole.
            return value.is_number_integer();
        case Shape::Type::object:
            return value.is_object();
        case Shape::Type::array:
            return value.is_array();
        case Shape::Type::json:
            return true;
    }
    return false;
}

Status conforms_at(const Json& value, const Shape& shape, const std::string& path) {
    // Must come before the type test, which would refuse null for a text or object shape, and
    // returns before any field is looked up in a null.
    if (value.is_null() && shape.null == Shape::Null::allowed) return {};
    if (!has_type(value, shape)) {
        return fail((path.empty() ? "the value" : path) + " must be " + expectation(shape) + ", not " + value.dump());
    }
    const std::string prefix = path.empty() ? "" : path + ".";
    if (shape.type == Shape::Type::object) {
        for (const auto& field : shape.fields) {
            const auto found = value.find(field.name);
            if (found == value.end()) return fail(prefix + field.name + " is missing");
            if (auto nested = conforms_at(*found, field, prefix + field.name); !nested) return nested;
        }
        // Every declared field is present and fits by now, so this pass looks just for extra keys;
        // a missing field is thus reported ahead of an undeclared one.
        for (const auto& entry : value.items()) {
            const std::string& key = entry.key();
            const bool declared = std::any_of(shape.fields.begin(), shape.fields.end(),
                                              [&key](const Shape& field) { return field.name == key; });
            if (!declared) return fail(prefix + key + " is not declared");
        }
    }
    if (shape.type == Shape::Type::array) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            // Elements are named by zero-based index: the second of `labels` is `labels.1`, while
            // in a top-level array it is `element 1`.
            const std::string element = (path.empty() ? "element " : path + ".") + std::to_string(index);
            if (auto nested = conforms_at(value[index], shape.items.front(), element); !nested) return nested;
        }
    }
    return {};
}

}  // namespace

Json describe(const Shape& shape) {
    Json described = {{"type", type_word(shape.type)}};
    if (shape.null == Shape::Null::allowed) described["nullable"] = true;
    if (!shape.values.empty()) described["values"] = shape.values;
    if (shape.type == Shape::Type::object) {
        Json fields = Json::array();
        for (const auto& field : shape.fields) {
            // The child's description has no name, since `describe` leaves that to the parent; the
            // list keeps declaration order.
            Json entry = describe(field);
            entry["name"] = field.name;
            fields.push_back(std::move(entry));
        }
        described["fields"] = std::move(fields);
    }
    if (shape.type == Shape::Type::array) described["items"] = describe(shape.items.front());
    return described;
}

Status conforms(const Json& value, const Shape& shape) {
    return conforms_at(value, shape, "");
}

}  // namespace orv::bridge
