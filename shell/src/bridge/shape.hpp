#pragma once

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace orv::bridge {

// The JSON shape of an answer or an event payload, declared beside the code
// that builds it so the contract table can be checked against the page's
// rules. Records carry exactly their fields; a field typed "or null" is
// present with null, never left out.
struct Shape {
    // `json` is any JSON value, for text the page wrote and the shell hands back
    // as it is without reading it.
    enum class Type { nothing, text, boolean, integer, object, array, json };
    enum class Null { refused, allowed };

    Type type = Type::nothing;
    Null null = Null::refused;
    std::vector<std::string> values = {};  // text: the only words it takes, when not empty
    std::vector<Shape> fields = {};        // object: each field's shape, under its name
    std::vector<Shape> items = {};         // array: the one shape of every element
    std::string name = {};                 // a field's own name in its object
};

// How a declaration names a field; stored in its object's shape as `name`.
struct ShapeField {
    std::string name;
    Shape shape;
};

namespace shape {

Shape nothing();
Shape text();
Shape one_of(std::vector<std::string> values);
Shape boolean();
Shape integer();
Shape object(std::vector<ShapeField> fields);
Shape array_of(Shape items);
Shape or_null(Shape shape);
Shape json();

}  // namespace shape

// The shape in the contract table's words.
Json describe(const Shape& shape);

// Fails with the path of the first value that does not fit ("blob.sizeBytes
// must be a whole number"); for tests of the code that builds the JSON.
Status conforms(const Json& value, const Shape& shape);

}  // namespace orv::bridge
