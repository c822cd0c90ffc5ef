// Checks JSON documents against a JSON Schema, in the part of the standard
// that docs/json.md uses: type, enum, properties, required,
// additionalProperties, items, pattern, minimum, maximum, minLength, oneOf
// and $ref to "#/$defs/NAME". Any other keyword in the schema is an error, so
// that the schema cannot say more than is checked.
//   validate SCHEMA DOC...   exit 0 when every DOC is valid
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

// "$schema", "$id", "title" and "description" pass without effect, and "$defs" is read only
// through $ref. A name added here without a test in check() would be accepted and then ignored.
const std::set<std::string> kKnown = {"$schema", "$id", "title", "description", "$defs", "type", "enum",
                                      "properties", "required", "additionalProperties", "items", "pattern",
                                      "minimum", "maximum", "minLength", "$ref", "oneOf"};

// Errors gather in one list while schema and value are walked together; the value is valid when
// the list stays empty. root is a reference, so the schema must outlive the validator.
struct Validator {
    const Json& root;
    std::vector<std::string> errors;

    bool has_type(const Json& v, const std::string& t) {
        if (t == "object") return v.is_object();
        if (t == "array") return v.is_array();
        if (t == "string") return v.is_string();
        if (t == "integer") return v.is_number_integer();
        if (t == "number") return v.is_number();
        if (t == "boolean") return v.is_boolean();
        if (t == "null") return v.is_null();
        errors.push_back("schema: unknown type " + t);
        return false;
    }

    void fail(const std::string& where, const std::string& what) { errors.push_back(where + ": " + what); }

    // Tests v against the schema node s and calls itself for nested values. where is the path
    // shown in messages: from "$", key "a" and then element 2 give "$.a[2]". A failure does not
    // end the walk, except an unknown $ref or a wrong type, which leave this value.
    void check(const Json& s, const Json& v, const std::string& where) {
        for (auto it = s.begin(); it != s.end(); ++it)
            if (!kKnown.count(it.key())) fail(where, "schema keyword " + it.key() + " is not checked here");
        if (s.contains("$ref")) {
            const std::string ref = s["$ref"];
            const std::string prefix = "#/$defs/";
            if (ref.rfind(prefix, 0) != 0 || !root["$defs"].contains(ref.substr(prefix.size())))
                return fail(where, "schema: unknown $ref " + ref);
            // No return follows, so keywords beside the $ref apply to v as well.
            check(root["$defs"][ref.substr(prefix.size())], v, where);
        }
        if (s.contains("oneOf")) {
            int fits = 0;
            for (const Json& alt : s["oneOf"]) {
                // Each alternative gets its own error list, since a misfit there is not yet an
                // error of the document. Only the count matters: 0 fits and 2 fits both fail.
                Validator one{root, {}};
                one.check(alt, v, where);
                fits += one.errors.empty();
            }
            if (fits != 1) fail(where, "fits " + std::to_string(fits) + " of the oneOf schemas, not one");
        }
        if (s.contains("type")) {
            bool ok = false;
            if (s["type"].is_array()) {
                for (const Json& t : s["type"]) ok = ok || has_type(v, t);
            } else {
                ok = has_type(v, s["type"]);
            }
            if (!ok) return fail(where, "is " + std::string(v.type_name()) + ", not " + s["type"].dump());
        }
        if (s.contains("enum")) {
            bool found = false;
            // Numbers compare by value, so 1 in the list also matches 1.0.
            for (const Json& e : s["enum"]) found = found || e == v;
            if (!found) fail(where, v.dump() + " is none of " + s["enum"].dump());
        }
        if (v.is_string()) {
            const std::string& str = v.get_ref<const std::string&>();
            // A match anywhere in the string is enough: "[0-9]" accepts "x1". To bind the whole
            // string, the pattern itself must carry ^ and $.
            if (s.contains("pattern") && !std::regex_search(str, std::regex(s["pattern"].get<std::string>())))
                fail(where, v.dump() + " does not match " + s["pattern"].dump());
            if (s.contains("minLength") && str.size() < s["minLength"].get<std::size_t>()) fail(where, "too short");
        }
        if (v.is_number()) {
            if (s.contains("minimum") && v < s["minimum"]) fail(where, v.dump() + " below " + s["minimum"].dump());
            if (s.contains("maximum") && v > s["maximum"]) fail(where, v.dump() + " above " + s["maximum"].dump());
        }
        if (v.is_object()) {
            const Json props = s.value("properties", Json::object());
            for (const Json& r : s.value("required", Json::array()))
                if (!v.contains(r.get<std::string>())) fail(where, "lacks " + r.dump());
            // A key not under properties is refused only when additionalProperties is false; when
            // that is absent it counts as true.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (props.contains(it.key())) check(props[it.key()], it.value(), where + "." + it.key());
                else if (s.value("additionalProperties", true) == false) fail(where, "has no key " + it.key());
            }
        }
        if (v.is_array() && s.contains("items"))
            for (std::size_t i = 0; i < v.size(); ++i) check(s["items"], v[i], where + "[" + std::to_string(i) + "]");
    }
};

bool load(const char* path, Json& j) {
    // A file that cannot be opened gives empty text, which the parser rejects, so it is reported
    // as not JSON too.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        j = Json::parse(ss.str());
        return true;
    } catch (const Json::parse_error& e) {
        std::cerr << path << ": not JSON: " << e.what() << "\n";
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: validate SCHEMA DOC...\n";
        return 2;
    }
    Json schema;
    if (!load(argv[1], schema)) return 2;
    // Counts documents, not errors: one that does not parse and one with four errors make 2, and
    // the exit code is 1. Exit code 2 is kept for wrong usage or a schema that does not load.
    int bad = 0;
    for (int i = 2; i < argc; ++i) {
        Json doc;
        if (!load(argv[i], doc)) {
            ++bad;
            continue;
        }
        Validator v{schema, {}};
        v.check(schema, doc, "$");
        for (const std::string& e : v.errors) std::cerr << argv[i] << ": " << e << "\n";
        if (!v.errors.empty()) ++bad;
    }
    return bad == 0 ? 0 : 1;
}
