// SPDX-License-Identifier: MIT
// A small JSON Schema validator for the keywords lumetractl's schemas use. A keyword it does not
// know is an error, so that a schema cannot pass by asking for something nobody checks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumetra::test {

class SchemaSet {
public:
    // Schemas are files of `dir`; "$ref": "other.json#/$defs/x" or "#/$defs/x".
    explicit SchemaSet(std::string dir) : dir_(std::move(dir)) {}

    // The problems of `doc` against the schema file `name` (empty: valid), each with its place
    // ("/tod/tod_enable: null is not boolean").
    std::vector<std::string> Validate(const std::string& name, const nlohmann::json& doc);

private:
    const nlohmann::json& File(const std::string& name);
    void Check(const std::string& file, const nlohmann::json& schema, const nlohmann::json& doc,
               const std::string& where, std::vector<std::string>& problems, int depth);

    std::string dir_;
    std::vector<std::pair<std::string, nlohmann::json>> files_;
};

}  // namespace lumetra::test
