// SPDX-License-Identifier: MIT
// The validator: type, const, enum, minimum, maximum, properties, required,
// additionalProperties, minProperties, items, minItems, anyOf, allOf, $ref.
#include "json_schema.h"

#include <fstream>
#include <set>

namespace lumetra::test {
namespace {

// A type name not listed here matches nothing, so a misspelt type in a schema makes its documents
// fail. 1.0 is parsed as a floating number and does not count as an integer.
bool HasType(const nlohmann::json& doc, const std::string& type) {
    if (type == "null") return doc.is_null();
    if (type == "boolean") return doc.is_boolean();
    if (type == "integer") return doc.is_number_integer() || doc.is_number_unsigned();
    if (type == "number") return doc.is_number();
    if (type == "string") return doc.is_string();
    if (type == "array") return doc.is_array();
    if (type == "object") return doc.is_object();
    return false;
}

// Keep this in step with Check: a keyword added here without code there would pass unchecked.
// $schema, title, description and $defs are accepted without judging the document.
const std::set<std::string> kKnown = {"$schema", "title", "description", "$defs", "type", "const", "enum",
                                      "minimum", "maximum", "properties", "required", "additionalProperties",
                                      "minProperties", "items", "minItems", "anyOf", "allOf", "$ref"};

}  // namespace

// Loads a file on first use and keeps it. The reference points into files_, so the next load may
// invalidate it. A missing file throws, and so does one that is not JSON.
const nlohmann::json& SchemaSet::File(const std::string& name) {
    for (const auto& [n, j] : files_)
        if (n == name) return j;
    std::ifstream in(dir_ + "/" + name);
    if (!in) throw std::runtime_error("no schema file " + dir_ + "/" + name);
    files_.emplace_back(name, nlohmann::json::parse(in));
    return files_.back().second;
}

std::vector<std::string> SchemaSet::Validate(const std::string& name, const nlohmann::json& doc) {
    std::vector<std::string> problems;
    const nlohmann::json schema = File(name);  // a copy: loading other files may move the list
    Check(name, schema, doc, "", problems, 0);
    return problems;
}

void SchemaSet::Check(const std::string& file, const nlohmann::json& s, const nlohmann::json& doc,
                      const std::string& where, std::vector<std::string>& problems, int depth) {
    const auto fail = [&](const std::string& what) { problems.push_back((where.empty() ? "/" : where) + ": " + what); };
    // Each nested call adds one, $ref included, so a schema that refers to itself ends here
    // instead of recursing without end.
    if (depth > 64) return fail("schema nests too deep");
    if (s.is_boolean()) {
        // "additionalProperties": false arrives here as a schema of its own, with the extra
        // member's path in where.
        if (!s.get<bool>()) fail("nothing is allowed here");
        return;
    }
    for (const auto& [k, v] : s.items())
        if (kKnown.count(k) == 0) fail("schema keyword '" + k + "' is not checked by this validator");
    if (s.contains("$ref")) {
        const std::string ref = s["$ref"];
        const auto hash = ref.find('#');
        // "#/$defs/x" stays in the current file; "other.json#/$defs/x" splits into other.json and
        // /$defs/x; without '#' the whole text is the file and the empty pointer means its root.
        const std::string target = hash == 0 ? file : ref.substr(0, hash);
        // Copied for the same reason as in Validate: the nested Check may load more files while
        // root is in use.
        const nlohmann::json root = File(target);
        const std::string pointer = hash == std::string::npos ? "" : ref.substr(hash + 1);
        const nlohmann::json::json_pointer p(pointer);
        if (!root.contains(p)) return fail("unresolved $ref " + ref);
        // No return afterwards: keywords beside $ref are checked too.
        Check(target, root.at(p), doc, where, problems, depth + 1);
    }
    if (s.contains("type")) {
        const auto& t = s["type"];
        bool ok = false;
        if (t.is_string()) ok = HasType(doc, t);
        for (const auto& each : t.is_array() ? t : nlohmann::json::array()) ok = ok || HasType(doc, each);
        // A wrong type ends the check of this value, since the later keywords would only add
        // follow-on problems.
        if (!ok) return fail(doc.dump() + " is not " + t.dump());
    }
    if (s.contains("const") && doc != s["const"]) fail(doc.dump() + " is not " + s["const"].dump());
    if (s.contains("enum")) {
        bool found = false;
        for (const auto& e : s["enum"]) found = found || doc == e;
        if (!found) fail(doc.dump() + " is not one of " + s["enum"].dump());
    }
    if (doc.is_number()) {
        if (s.contains("minimum") && doc.get<double>() < s["minimum"].get<double>()) fail(doc.dump() + " is below the minimum");
        if (s.contains("maximum") && doc.get<double>() > s["maximum"].get<double>()) fail(doc.dump() + " is above the maximum");
    }
    if (doc.is_object()) {
        const nlohmann::json props = s.value("properties", nlohmann::json::object());
        for (const auto& r : s.value("required", nlohmann::json::array()))
            if (!doc.contains(r.get<std::string>())) fail("member " + r.dump() + " is missing");
        if (s.contains("minProperties") && doc.size() < s["minProperties"].get<std::size_t>()) fail("too few members");
        for (const auto& [k, v] : doc.items()) {
            // additionalProperties applies only to members that properties does not name; without
            // it such members pass unchecked.
            if (props.contains(k)) {
                Check(file, props[k], v, where + "/" + k, problems, depth + 1);
            } else if (s.contains("additionalProperties")) {
                Check(file, s["additionalProperties"], v, where + "/" + k, problems, depth + 1);
            }
        }
    }
    if (doc.is_array()) {
        if (s.contains("minItems") && doc.size() < s["minItems"].get<std::size_t>()) fail("too few items");
        if (s.contains("items"))
            for (std::size_t i = 0; i < doc.size(); ++i)
                Check(file, s["items"], doc[i], where + "/" + std::to_string(i), problems, depth + 1);
    }
    if (s.contains("allOf"))
        for (const auto& each : s["allOf"]) Check(file, each, doc, where, problems, depth + 1);
    if (s.contains("anyOf")) {
        bool any = false;
        for (const auto& each : s["anyOf"]) {
            // Each alternative reports into a list of its own, so one that fails does not spoil
            // another that fits. Those lists are dropped, and a total failure gives a single line.
            std::vector<std::string> sub;
            Check(file, each, doc, where, sub, depth + 1);
            any = any || sub.empty();
        }
        if (!any) fail(doc.dump() + " matches none of anyOf");
    }
}

}  // namespace lumetra::test
