// SPDX-License-Identifier: MIT
// Prints the JSON Schema of "lumetractl show --json" (argument "show") or of one line of
// "lumetractl watch --json" (argument "watch") from the group description: a member per group,
// in each a member per key with its JSON type. docs/schema/lumetractl/{show,watch}.json are this
// output; a test keeps them the same. Not installed.
#include <cstdio>
#include <string>
#include <nlohmann/json.hpp>

#include "module_groups.h"

int main(int argc, char** argv) {
    const bool watch = argc > 1 && std::string(argv[1]) == "watch";
    using namespace lumetra;
    using Json = nlohmann::ordered_json;
    Json groups = Json::object();
    for (const GroupInfo& g : AllGroups()) {
        Json props = Json::object();
        Json required = Json::array();
        const auto add = [&](const std::string& key, const char* type) {
            props[key] = {{"type", Json::array({type, "null"})}};
            required.push_back(key);
        };
        for (const FieldInfo& f : g.fields) {
            switch (f.type) {
                case ValueType::Placeholder: break;  // a fixed text: no member
                case ValueType::Flag: add(f.key, "boolean"); break;
                case ValueType::Integer:
                case ValueType::Hex: add(f.key, "integer"); break;
                case ValueType::Code:
                    add(f.key, "string");
                    add(std::string(f.key) + "_code", "integer");
                    break;
                case ValueType::Address:
                case ValueType::Mac:
                case ValueType::Identity:
                case ValueType::Text: add(f.key, "string"); break;
            }
        }
        groups[g.key] = {{"type", "object"}, {"properties", props}, {"required", required}, {"additionalProperties", false}};
    }
    Json props = Json::object();
    if (watch) props["timestamp"] = {{"type", "string"}, {"description", "the host's time of the refresh (UTC)"}};
    for (const auto& [key, group] : groups.items()) props[key] = group;
    props["errors"] = {{"$ref", "common.json#/$defs/group_errors"}};
    if (watch)
        props["connection"] = {{"type", "string"},
                               {"description", "the connection was lost, is back, or was opened again but does not answer"}};
    Json schema = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                   {"title", watch ? "lumetractl watch --json, one line" : "lumetractl show --json"},
                   {"description", "One member per group asked for; a value whose read failed is null and the "
                                   "failed read is in errors. Generated from the group description."},
                   {"type", "object"},
                   {"properties", props},
                   {"minProperties", 1},
                   {"additionalProperties", false}};
    if (watch) schema["required"] = Json::array({"timestamp"});
    std::printf("%s\n", schema.dump(2).c_str());
    return 0;
}
