// SPDX-License-Identifier: MIT
// The shipped dashboard is valid JSON, and it and the alert rules name only metrics that the
// exporter serves.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "metric_catalog.h"

using namespace lumetra::exporter;

namespace {

// Holds the contrib files to the exporter's own metric catalog, so that a metric renamed or
// dropped there fails here instead of leaving an empty panel or a silent alert. CollectExprs takes
// the expressions out of the parsed dashboard, MetricNames reduces each one to a set of names, and
// IsServed looks the names up. The alert rules are scanned as lines of text, then take the same
// path from MetricNames on. The first test pins MetricNames by itself, since the other two mean
// little if it misses names or invents them.
const std::string kContrib = LUMETRA_CONTRIB_DIR;

// A histogram is served under three derived names that are looked up here through their base name:
// `a_bucket` counts when the catalog has `a` as a histogram. With any other type behind `a`, the
// suffixed name is refused.
bool IsServed(const std::string& name) {
    if (FindMetric(name) != nullptr) return true;
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
        const std::string s = suffix;
        // The strict comparison keeps a name that is nothing but the suffix from being looked up
        // as an empty base name.
        if (name.size() > s.size() && name.ends_with(s)) {
            const MetricInfo* m = FindMetric(name.substr(0, name.size() - s.size()));
            if (m != nullptr && m->type == prometheus::MetricType::Histogram) return true;
        }
    }
    return false;
}

// The metric names of a PromQL expression: identifiers that are not functions, keywords,
// label names of by/without/on/ignoring lists, or inside label matchers, ranges and strings.
std::set<std::string> MetricNames(const std::string& expr) {
    // The aggregations have to be listed because the call test below misses them in `sum by (le)
    // (...)`, where the next word is `by` and not a parenthesis.
    static const std::set<std::string> kKeywords{"by",     "without", "on",  "ignoring", "group_left",
                                                 "group_right", "bool", "offset", "and", "or", "unless",
                                                 // aggregations, which may come before their by/without list
                                                 "sum", "min", "max", "avg", "count", "group", "stddev", "stdvar",
                                                 "topk", "bottomk", "quantile", "count_values"};
    static const std::set<std::string> kLabelLists{"by", "without", "on", "ignoring", "group_left", "group_right"};
    std::string plain;
    char close = 0;
    // First pass: `close` is the character that ends the section being dropped, or 0 outside one.
    // `x{board="0"}[5m] > 3` leaves `x > 3`.
    for (char c : expr) {
        if (close != 0) {
            if (c == close) close = 0;
            continue;
        }
        if (c == '"' || c == '\'') close = c;
        else if (c == '{') close = '}';
        else if (c == '[') close = ']';
        else plain += c;
    }
    std::set<std::string> names;
    bool skipList = false;
    // Second pass: there is no increment in the loop head, so every branch has to move `i` on or
    // leave the loop.
    for (std::size_t i = 0; i < plain.size();) {
        const char c = plain[i];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':') {
            std::size_t j = i;
            while (j < plain.size() && (std::isalnum(static_cast<unsigned char>(plain[j])) || plain[j] == '_' || plain[j] == ':'))
                ++j;
            const std::string word = plain.substr(i, j - i);
            std::size_t k = j;
            while (k < plain.size() && plain[k] == ' ') ++k;
            // Spaces are skipped before this test, so `rate (x)` is a call just as `rate(x)` is.
            const bool call = k < plain.size() && plain[k] == '(';
            if (kLabelLists.count(word)) {
                // The flag lasts until the next opening parenthesis. In `sum by (le)
                // (rate(a_bucket))` it drops `(le)` and is cleared, so the second group is read as
                // usual.
                skipList = true;
            } else if (!call && !kKeywords.count(word)) {
                names.insert(word);
            }
            i = j;
        } else if (c == '(' && skipList) {
            i = plain.find(')', i);
            if (i == std::string::npos) break;
            ++i;
            skipList = false;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // A number, possibly with an exponent: none of it is a name.
            while (i < plain.size() && (std::isalnum(static_cast<unsigned char>(plain[i])) || plain[i] == '.')) ++i;
        } else {
            ++i;
        }
    }
    return names;
}

// Recurses through objects and arrays, so an expression is found however deeply its panel is
// nested. Other values end the recursion, and an `expr` that is not a string is searched like any
// other member.
void CollectExprs(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "expr" && it.value().is_string()) out.push_back(it.value().get<std::string>());
            else CollectExprs(it.value(), out);
        }
    } else if (j.is_array()) {
        for (const auto& e : j) CollectExprs(e, out);
    }
}

}  // namespace

TEST(ContribNames, ExpressionReaderFindsMetricNames) {
    EXPECT_EQ(MetricNames("sum without (call) (increase(horix_read_errors_total{board=\"x\"}[5m])) > 3"),
              (std::set<std::string>{"horix_read_errors_total"}));
    EXPECT_EQ(MetricNames("histogram_quantile(0.9, sum by (le) (rate(a_bucket[5m]))) or vector(0) + up"),
              (std::set<std::string>{"a_bucket", "up"}));
    // The number branch takes `1e` in one go, then `-` and `3` are passed. Without it `e` would be
    // read as a metric.
    EXPECT_EQ(MetricNames("x == 1e-3"), (std::set<std::string>{"x"}));
}

TEST(ContribNames, DashboardIsJsonOfServedMetrics) {
    std::ifstream file(kContrib + "/grafana/horix-boards.json");
    ASSERT_TRUE(file) << "dashboard missing";
    // With exceptions turned off, a syntax error gives a discarded value, which the next assertion
    // reports.
    const nlohmann::json dashboard = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(dashboard.is_discarded()) << "dashboard is not valid JSON";
    std::vector<std::string> exprs;
    CollectExprs(dashboard, exprs);
    // A floor on the count, so that the test cannot pass by finding no expressions to check.
    ASSERT_GE(exprs.size(), 10u);
    std::set<std::string> used;
    for (const auto& e : exprs)
        for (const auto& name : MetricNames(e)) {
            EXPECT_TRUE(IsServed(name)) << name << " in " << e;
            used.insert(name);
        }
    // The dashboard shows every board-level state the alerts look at.
    for (const char* must : {"horix_up", "horix_board_synchronized", "horix_ptp_port_state",
                             "horix_ptp_grandmaster_clock_class", "horix_read_errors_total"})
        EXPECT_TRUE(used.count(must)) << must;
}

TEST(ContribNames, AlertRulesUseServedMetrics) {
    std::ifstream file(kContrib + "/prometheus/horix.rules.yml");
    ASSERT_TRUE(file);
    std::string line;
    int exprs = 0;
    while (std::getline(file, line)) {
        const auto at = line.find("expr:");
        if (at == std::string::npos) continue;
        ++exprs;
        // 5 is the length of `expr:`. The expression has to stand on the same line: a YAML block
        // scalar would leave only its `|`, which yields no names and fails below.
        const std::string expr = line.substr(at + 5);
        const auto names = MetricNames(expr);
        EXPECT_FALSE(names.empty()) << expr;
        // `up` is the series Prometheus keeps of each target itself.
        for (const auto& name : names) EXPECT_TRUE(IsServed(name) || name == "up") << name << " in " << expr;
    }
    // An exact count: adding or removing a rule means changing this number, and a file in which no
    // line matches cannot pass.
    EXPECT_EQ(exprs, 12);
}
