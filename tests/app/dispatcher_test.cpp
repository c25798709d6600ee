/*
 * Checks how a command name and a JSON argument text turn into exactly one reply. Most tests go
 * through dispatch_invoke or TestApp::invoke and compare the whole InvokeReply, error wording
 * included, while the reader tests build a CommandCall themselves and call its typed getters. Sent
 * collects what a Responder delivers, so a test can tell no reply, one reply and several apart.
 * Replies are read straight after the call without any waiting, so the commands used here have to
 * answer before dispatch_invoke returns.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "fakes/test_app.hpp"
#include "util/json_node.hpp"

namespace quorvane {
namespace {

using testing::InvokeReply;
using testing::TestApp;

// The callback holds a pointer to this object, and a Responder dropped unanswered calls it too. A
// Sent must therefore outlive each responder made from it and must not be moved meanwhile.
struct Sent {
  std::vector<InvokeReply> replies;
  Responder responder() {
    return Responder([this](bool ok, std::string payload) { replies.push_back({ok, std::move(payload)}); });
  }
};

// An unknown name makes dispatch_invoke return false and leaves the responder unanswered. The near
// misses cover letter case, spaces at either end, one letter too few or too many, a bare prefix
// and the empty name.
TEST(DispatchNames, ANameMatchesOnlyExactlyAndInFull) {
  TestApp t;
  for (const char* name : {"Get_status", "get_status ", " get_status", "getStatus", "GET_STATUS", "get_statu",
                           "get_statuss", "send_chat_", ""}) {
    SCOPED_TRACE(std::string("name \"") + name + '"');
    Sent sent;
    Responder kept = sent.responder();  // the shell keeps its copy to answer "not found" itself
    EXPECT_FALSE(dispatch_invoke(t.app(), name, "{}", kept));
    // The copy in kept is still alive, so the rejection for an unanswered call must not have fired
    // either.
    EXPECT_TRUE(sent.replies.empty());
    kept.reject(command_not_found_text(name));
    EXPECT_EQ(sent.replies,
              (std::vector<InvokeReply>{{false, "command " + std::string(name) + " not found"}}));
  }
  EXPECT_TRUE(t.app().events().empty());
}

TEST(DispatchNames, ACommandRepliesExactlyOnceWithinTheCall) {
  TestApp t;
  Sent sent;
  EXPECT_TRUE(dispatch_invoke(t.app(), "get_app_version", "{}", sent.responder()));
  EXPECT_EQ(sent.replies, (std::vector<InvokeReply>{{true, "\"0.1.8\""}}));

  Sent failed;
  // The empty object lacks the id, so the command is rejected, yet the result is still true: the
  // return value says that the name was recognised, not that the command succeeded.
  EXPECT_TRUE(dispatch_invoke(t.app(), "delete_timer", "{}", failed.responder()));
  ASSERT_EQ(failed.replies.size(), 1u);
  EXPECT_FALSE(failed.replies[0].ok);
}

// Copies of a Responder share one answered state. Once b has resolved with "1", both later calls
// through a do nothing, and only a call that no copy answered is rejected on destruction.
TEST(Responder, SendsTheFirstReplyOnlyAndRejectsACallLeftUnanswered) {
  Sent sent;
  {
    // The inner scope destroys both copies before the replies are compared, so the check also
    // covers a second reply sent from a destructor.
    Responder a = sent.responder();
    Responder b = a;
    b.resolve("1");
    a.reject("late");
    a.resolve("2");
  }
  EXPECT_EQ(sent.replies, (std::vector<InvokeReply>{{true, "1"}}));

  Sent dropped;
  { Responder a = dropped.responder(); }
  ASSERT_EQ(dropped.replies.size(), 1u);
  EXPECT_FALSE(dropped.replies[0].ok);
}

// A missing key, a key in another letter case, a value of the wrong kind and an incomplete record
// each end in an error naming the argument and the command. The timer stored first gives a wrongly
// executed delete_timer something to remove.
TEST(DispatchArguments, AreReadByKeyAndKindBeforeTheCommandRuns) {
  TestApp t;
  ASSERT_EQ(t.invoke("upsert_timer", R"({"timer":{"id":"t1","name":"t","message":"m","intervalMins":5,
                                         "minChatLines":0,"enabled":true,"liveOnly":false}})")
                .ok,
            true);
  struct Case {
    const char* name;
    const char* args;
    InvokeReply want;
  };
  // Keys are case-sensitive: "ID" counts as a missing id, and "setting" does not stand in for
  // "settings". A null for a required string is a type error, not a missing key.
  const Case cases[] = {
      {"delete_timer",
       "{}",
       {false, "invalid args `id` for command `delete_timer`: command delete_timer missing required key id"}},
      {"delete_timer",
       R"({"ID":"t1"})",
       {false, "invalid args `id` for command `delete_timer`: command delete_timer missing required key id"}},
      {"delete_timer",
       R"({"id":5})",
       {false, "invalid args `id` for command `delete_timer`: invalid type: integer `5`, expected a string"}},
      {"delete_timer",
       R"({"id":null})",
       {false, "invalid args `id` for command `delete_timer`: invalid type: null, expected a string"}},
      {"delete_timer",
       R"({"id":["t1"]})",
       {false, "invalid args `id` for command `delete_timer`: invalid type: sequence, expected a string"}},
      {"dismiss_update",
       R"({"version":5})",
       {false,
        "invalid args `version` for command `dismiss_update`: invalid type: integer `5`, expected a string"}},
      {"upsert_timer",
       R"({"timer":{"id":"t1","name":"t"}})",
       {false, "invalid args `timer` for command `upsert_timer`: missing field `message`"}},
      {"upsert_timer",
       R"({"timer":"t1"})",
       {false,
        "invalid args `timer` for command `upsert_timer`: invalid type: string \"t1\", expected struct "
        "ChatTimer"}},
      {"save_settings",
       R"({"setting":{}})",
       {false,
        "invalid args `settings` for command `save_settings`: command save_settings missing required key "
        "settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    EXPECT_EQ(t.invoke(c.name, c.args), c.want);
  }
  // None of the commands ran.
  EXPECT_NE(t.invoke("list_timers").payload, "[]");
  // No value under either key shows that the rejected dismiss_update and save_settings calls
  // stored nothing here.
  EXPECT_EQ(t.setting("update_dismissed_version"), std::nullopt);
  EXPECT_EQ(t.setting("theme"), std::nullopt);
}

TEST(DispatchArguments, ExtraKeysAreIgnored) {
  TestApp t;
  EXPECT_EQ(t.invoke("get_app_version", R"({"unused":[1,{"x":null}]})"), (InvokeReply{true, "\"0.1.8\""}));
  // "Id" holds a number, which would be a type error if it were taken for id. Deleting an id that
  // does not exist still succeeds and replies null.
  EXPECT_EQ(t.invoke("delete_timer", R"({"id":"none","Id":5,"extra":true})"), (InvokeReply{true, "null"}));
}

// The array form carries no keys, so its values are matched to the fields by position: "c1" is the
// id and the last null is the mediaId.
TEST(DispatchArguments, ARecordAsAnArrayOfItsFieldsWorksLikeTheObject) {
  TestApp t;
  InvokeReply from_object = t.invoke("upsert_command", R"({"cmd":{"id":"c1","name":"hi","aliases":"hey",
      "response":"Hello","enabled":true,"permission":"mod","globalCooldown":5,"userCooldown":10,
      "mediaId":null}})");
  InvokeReply from_array =
      t.invoke("upsert_command", R"({"cmd":["c1","hi","hey","Hello",true,"mod",5,10,null]})");
  ASSERT_TRUE(from_object.ok) << from_object.payload;
  EXPECT_EQ(from_array, from_object);
  // Both calls use the id c1, so the second upsert replaces the first record and the list holds
  // one entry, not two.
  EXPECT_EQ(t.invoke("list_commands").payload, "[" + from_object.payload + "]");
}

// Readers of the argument types that no registered command uses yet; they are read the same way by
// CommandCall as the others.
TEST(CommandCallReaders, OptionalTypesReadAbsentAndNullAsNone) {
  testing::RecordingAppHandle app;
  using Read = std::function<std::string(const CommandCall&)>;
  // Each reader turns its result into text, so values and error messages can be compared in one
  // table.
  const Read limit = [](const CommandCall& c) {
    auto v = c.optional_int("limit");
    return v ? std::to_string(*v) : std::string("none");
  };
  const Read name = [](const CommandCall& c) { return c.optional_text("name").value_or("none"); };
  // A separator follows each entry, so ["a","b"] reads as "a;b;" and an empty list would give an
  // empty text.
  const Read ids = [](const CommandCall& c) {
    std::string out;
    for (const auto& id : c.text_list("commandIds")) out += id + ";";
    return out;
  };
  const Read replace = [](const CommandCall& c) { return std::string(c.boolean("replace") ? "yes" : "no"); };
  // The read pointers refer to the lambdas above, which must stay in scope for as long as the
  // table is used.
  struct Case {
    const char* command;
    const char* args;
    const Read* read;
    std::string want;  // the value read, or the CallError text
  };
  const std::string bad_limit = "invalid args `limit` for command `list_giveaway_history`: ";
  // 9223372036854775807 is the largest 64-bit signed integer and is accepted; one more is an
  // "invalid value" rather than an "invalid type". 1e2 is refused although it equals 100, because
  // its notation makes it a floating point number. Null means none only for the optional readers:
  // a list rejects it, and a missing boolean is an error instead of false.
  const Case cases[] = {
      {"list_giveaway_history", "{}", &limit, "none"},
      {"list_giveaway_history", R"({"limit":null})", &limit, "none"},
      {"list_giveaway_history", R"({"limit":0})", &limit, "0"},
      {"list_giveaway_history", R"({"limit":-5})", &limit, "-5"},
      {"list_giveaway_history", R"({"limit":9223372036854775807})", &limit, "9223372036854775807"},
      {"list_giveaway_history", R"({"limit":2.5})", &limit,
       bad_limit + "invalid type: floating point `2.5`, expected i64"},
      {"list_giveaway_history", R"({"limit":1e2})", &limit,
       bad_limit + "invalid type: floating point `100.0`, expected i64"},
      {"list_giveaway_history", R"({"limit":"10"})", &limit,
       bad_limit + "invalid type: string \"10\", expected i64"},
      {"list_giveaway_history", R"({"limit":9223372036854775808})", &limit,
       bad_limit + "invalid value: integer `9223372036854775808`, expected i64"},
      {"import_media", R"({"path":"p"})", &name, "none"},
      {"import_media", R"({"path":"p","name":null})", &name, "none"},
      {"import_media", R"({"path":"p","name":"Clip"})", &name, "Clip"},
      {"import_media", R"({"name":5})", &name,
       "invalid args `name` for command `import_media`: invalid type: integer `5`, expected a string"},
      {"import_streamelements", R"({"commandIds":["a","b"]})", &ids, "a;b;"},
      {"import_streamelements", R"({"commandIds":["a",1]})", &ids,
       "invalid args `commandIds` for command `import_streamelements`: invalid type: integer `1`, expected a "
       "string"},
      {"import_streamelements", R"({"commandIds":null})", &ids,
       "invalid args `commandIds` for command `import_streamelements`: invalid type: null, expected a "
       "sequence"},
      {"restore_backup", R"({"replace":false})", &replace, "no"},
      {"restore_backup", R"({"replace":"true"})", &replace,
       "invalid args `replace` for command `restore_backup`: invalid type: string \"true\", expected a "
       "boolean"},
      {"restore_backup", "{}", &replace,
       "invalid args `replace` for command `restore_backup`: command restore_backup missing required key "
       "replace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // Parsing happens outside the try block, so a mistake in a case's JSON is not caught there as
    // a CallError and taken for a reader's answer.
    CommandCall call(c.command, json::parse_value(c.args), app);
    std::string got;
    try {
      got = (*c.read)(call);
    } catch (const CallError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want);
  }
}

// The name is known, so dispatch_invoke returns true even though the command cannot get its state;
// the failure travels through the responder like any other error.
TEST(CommandCallReaders, AStateThatIsNotInstalledNamesTheCommand) {
  testing::RecordingAppHandle app;  // set-up never ran
  Sent sent;
  EXPECT_TRUE(dispatch_invoke(app, "get_status", "{}", sent.responder()));
  EXPECT_EQ(
      sent.replies,
      (std::vector<InvokeReply>{{false, "state not managed for field `state` on command `get_status`"}}));
}

}  // namespace
}  // namespace quorvane
