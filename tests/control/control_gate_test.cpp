/*
 * Runs the control API's token check over a table of states and request headers, and pins the JSON
 * bodies for an error and for success. Each row builds a fresh state and one request, then
 * compares the whole result: status and text of a refusal, or nullopt when the request may pass.
 * Together the rows fix the order of the checks: enabled first, then a configured token, then the
 * header.
 */
#include "control/control_gate.hpp"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

struct GateCase {
  const char* name;
  bool enabled;
  std::string token;
  // A list rather than a map, so a row can repeat a header name. The first match decides: the
  // right token followed by "wrong" passes, the reverse order is refused.
  std::vector<net::Field> headers;
  std::optional<ControlRefusal> expected;
};

TEST(ControlGate, DecidesInOrder) {
  // The order shows where two reasons apply: the right token on a disabled API still gets 503, and
  // an empty header against an empty configured token gets 503 instead of counting as equal.
  const ControlRefusal disabled{503, "Stream Deck control API is disabled"};
  const ControlRefusal no_token{503, "Stream Deck control token not configured"};
  const ControlRefusal refused{401, "Invalid or missing token"};
  const std::vector<GateCase> cases = {
      {"disabled, no header", false, kToken, {}, disabled},
      {"disabled, right token", false, kToken, {{"x-quorvane-token", kToken}}, disabled},
      {"no token configured, any header", true, "", {{"x-quorvane-token", "anything"}}, no_token},
      {"no token configured, empty header", true, "", {{"x-quorvane-token", ""}}, no_token},
      {"missing header", true, kToken, {}, refused},
      {"right token", true, kToken, {{"x-quorvane-token", kToken}}, std::nullopt},
      {"header name in capitals", true, kToken, {{"X-QUORVANE-TOKEN", kToken}}, std::nullopt},
      {"leading space", true, kToken, {{"x-quorvane-token", std::string(" ") + kToken}}, refused},
      {"trailing space", true, kToken, {{"x-quorvane-token", std::string(kToken) + " "}}, refused},
      {"upper-case token", true, kToken, {{"x-quorvane-token", "0123456789ABCDEF0123456789ABCDEF"}}, refused},
      {"prefix of the token", true, kToken, {{"x-quorvane-token", "0123456789abcdef"}}, refused},
      {"token and more", true, kToken, {{"x-quorvane-token", std::string(kToken) + "0"}}, refused},
      {"byte above 0x7E",
       true,
       kToken + std::string("\xC3\xA9"),
       {{"x-quorvane-token", kToken + std::string("\xC3\xA9")}},
       refused},
      {"tab is a visible byte", true, "a\tb", {{"x-quorvane-token", "a\tb"}}, std::nullopt},
      {"right token second",
       true,
       kToken,
       {{"x-quorvane-token", "wrong"}, {"x-quorvane-token", kToken}},
       refused},
      {"right token first",
       true,
       kToken,
       {{"x-quorvane-token", kToken}, {"x-quorvane-token", "wrong"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto state = new_control_state(1920, c.enabled, c.token);
    net::Request request{"GET", "/api/v1/status", c.headers, ""};
    EXPECT_EQ(control_check_token(request, *state), c.expected) << c.name;
  }
}

TEST(ControlGate, ReplyBodies) {
  EXPECT_EQ(control_error_json("Invalid or missing token"), R"({"error":"Invalid or missing token"})");
  EXPECT_EQ(kControlOkJson, R"({"ok":true})");
}

}  // namespace
}  // namespace quorvane
