/*
 * Pins down how records are read from and written to JSON, including the exact error texts. Each
 * kind of record can be read from a JSON object or from an array in declaration order. The
 * _from_value readers take a parsed node and report plain errors, while the _from_text readers
 * take raw text, add a line and column, and also refuse repeated record keys. The writers give
 * compact text or an indented layout, and round trips tie both sides together. Order, spelling and
 * defaults of the fields are part of what is checked, so a change to a record usually means
 * changing the expected strings here.
 */
#include <gtest/gtest.h>

#include "db/record_json.hpp"

namespace quorvane {
namespace {

// Holds blanks and a character outside ASCII. The writers must pass both through unescaped, and
// the check for compact output has to start after this text.
const char* kAnnounce = "🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)";

// The values follow the declaration order of the record. The last one, mediaId, is left unset so
// that the writer has to produce null.
ChatCommand sample_command() {
  return ChatCommand{"c1", "hello", "hi,hey", "Hello ${user}!", true, "everyone", 5, 15, std::nullopt};
}

// The unset value in sixth place is durationMins, which is also written as null.
Giveaway sample_giveaway() {
  return Giveaway{"g1", "Keys",     "A key", "!enter", "!pickwinner", std::nullopt,
                  1,    "everyone", false,   false,    kAnnounce,     true};
}

// Supplies the node for the _from_value readers, whose errors carry no position.
json::Node value(std::string_view text) {
  return json::parse_value(text);
}

// ---- ChatCommand, ChatTimer, Giveaway, GiveawayWinner ----

TEST(CommandRecords, OptionalFieldsReadAsNone) {
  // No mediaId key at all: an optional field may be missing, unlike the other fields of this
  // record.
  auto cmd = chat_command_from_value(value(
      R"({"id":"","name":"a","aliases":"","response":"r","enabled":true,"permission":"everyone","globalCooldown":5,"userCooldown":15})"));
  ASSERT_TRUE(cmd.ok()) << cmd.error();
  EXPECT_FALSE(cmd->mediaId);

  auto with_null = chat_command_from_value(value(
      R"({"id":"","name":"a","aliases":"","response":"r","enabled":true,"permission":"everyone","globalCooldown":5,"userCooldown":15,"mediaId":null})"));
  ASSERT_TRUE(with_null.ok());
  EXPECT_FALSE(with_null->mediaId);

  // An empty string is a value of its own and must not be folded into "none", as null is.
  auto empty = chat_command_from_value(value(
      R"({"id":"","name":"a","aliases":"","response":"r","enabled":true,"permission":"everyone","globalCooldown":5,"userCooldown":15,"mediaId":""})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->mediaId, std::optional<std::string>(""));

  auto gw = giveaway_from_value(value(
      R"({"id":"g","title":"t","prize":"","entryCommand":"!e","drawCommand":"!d","winnerCount":1,"eligibility":"everyone","excludeMods":false,"confirmEntry":false,"announceTemplate":"a","enabled":true})"));
  ASSERT_TRUE(gw.ok()) << gw.error();
  EXPECT_FALSE(gw->durationMins);
}

TEST(CommandRecords, ArrayForm) {
  // Only the last field, mediaId, may be left off, so 8 or 9 elements read and 7 are too few. A
  // tenth is too many. The length in the message is the number of elements given, while the number
  // after "expected" is that of the full record.
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  } cases[] = {
      {R"(["","a","","r",true,"everyone",5,15])", ""},
      {R"(["","a","","r",true,"everyone",5,15,"m"])", ""},
      {R"(["","a","","r",true,"everyone",5])",
       "invalid length 7, expected struct ChatCommand with 9 elements"},
      {R"(["","a","","r",true,"everyone",5,15,null,"x"])",
       "invalid length 10, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto r = chat_command_from_value(value(c.text));
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.text;
  }
  auto eight = chat_command_from_value(value(R"(["","a","","r",true,"everyone",5,15])"));
  ASSERT_TRUE(eight.ok());
  EXPECT_FALSE(eight->mediaId);

  // The null keeps the place of durationMins in the middle of the array. Without it each later
  // element would be read as the field before its own.
  auto gw = giveaway_from_value(value(R"(["g","t","p","!e","!d",null,2,"sub",true,true,"x",false])"));
  ASSERT_TRUE(gw.ok()) << gw.error();
  EXPECT_FALSE(gw->durationMins);
  EXPECT_EQ(gw->winnerCount, 2);

  auto short_gw = giveaway_from_value(value(R"(["g","t","p","!e","!d"])"));
  EXPECT_EQ(short_gw.error(), "invalid length 5, expected struct Giveaway with 12 elements");
  EXPECT_EQ(chat_timer_from_value(value(R"(["t"])")).error(),
            "invalid length 1, expected struct ChatTimer with 7 elements");
  EXPECT_EQ(giveaway_winner_from_value(value(R"(["u"])")).error(),
            "invalid length 1, expected struct GiveawayWinner with 2 elements");
}

TEST(CommandRecords, ReadingErrors) {
  // The kind of the literal decides, not its worth: 5.0 is refused although it is whole, "5"
  // because it is quoted, and 1 does not stand for true. Null is refused for a field that is not
  // optional. The first case lacks both name and enabled, and only name is reported. A value that
  // is neither object nor array names the record instead of a field.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      // The first missing field in declaration order is reported.
      {R"({"id":"","message":"m","intervalMins":5,"minChatLines":0,"liveOnly":false})",
       "missing field `name`"},
      // A key differing only in case is unrecognised, so the real key is missing.
      {R"({"ID":"","name":"n","message":"m","intervalMins":5,"minChatLines":0,"enabled":true,"liveOnly":false})",
       "missing field `id`"},
      {R"({"id":"","name":"n","message":"m","intervalMins":5,"minChatLines":0,"enabled":1,"liveOnly":false})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"id":"","name":"n","message":"m","intervalMins":5.0,"minChatLines":0,"enabled":true,"liveOnly":false})",
       "invalid type: floating point `5.0`, expected i64"},
      {R"({"id":"","name":"n","message":"m","intervalMins":"5","minChatLines":0,"enabled":true,"liveOnly":false})",
       "invalid type: string \"5\", expected i64"},
      {R"({"id":null,"name":"n","message":"m","intervalMins":5,"minChatLines":0,"enabled":true,"liveOnly":false})",
       "invalid type: null, expected a string"},
      {"5", "invalid type: integer `5`, expected struct ChatTimer"},
      {"null", "invalid type: null, expected struct ChatTimer"},
  };
  for (const auto& c : cases) EXPECT_EQ(chat_timer_from_value(value(c.text)).error(), c.error) << c.text;
}

TEST(CommandRecords, IntegerRange) {
  // Pastes the number into the text as spelled, so a test can pass literals that no std::int64_t
  // could hold, or the difference between 1 and 1.0.
  auto with_count = [](const char* count) {
    std::string text =
        std::string(
            R"({"id":"g","title":"t","prize":"","entryCommand":"!e","drawCommand":"!d","winnerCount":)") +
        count +
        R"(,"eligibility":"everyone","excludeMods":false,"confirmEntry":false,"announceTemplate":"a","enabled":true})";
    return giveaway_from_value(json::parse_value(text));
  };
  // The reader checks the integer range and nothing more, so a negative count of winners is
  // accepted.
  EXPECT_EQ(with_count("-3")->winnerCount, -3);
  EXPECT_EQ(with_count("9223372036854775807")->winnerCount, INT64_MAX);
  // One above INT64_MAX. The kind is right and the size is not, hence "invalid value" where a
  // float or a string gives "invalid type".
  EXPECT_EQ(with_count("9223372036854775808").error(),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(with_count("1.0").error(), "invalid type: floating point `1.0`, expected i64");
  EXPECT_EQ(with_count("\"1\"").error(), "invalid type: string \"1\", expected i64");
}

TEST(CommandRecords, TextErrorsCarryPositionsAndRefuseDuplicates) {
  auto dup = chat_timer_from_text("{\"id\":\"\",\n \"name\":\"a\",\n \"name\":\"b\"}");
  EXPECT_EQ(dup.error(), "duplicate field `name` at line 3 column 7");
  // An unrecognised key may repeat; only record keys are checked.
  auto ok = chat_timer_from_text(
      R"({"x":1,"x":2,"id":"","name":"n","message":"m","intervalMins":5,"minChatLines":0,"enabled":true,"liveOnly":false})");
  EXPECT_TRUE(ok.ok()) << ok.error();
  // A missing field can be known only at the end of the object, so the position is that of the
  // closing brace, the ninth character.
  EXPECT_EQ(chat_timer_from_text(R"({"id":""})").error(), "missing field `name` at line 1 column 9");
  // An extra element is reported differently here than by the _from_value readers: as trailing
  // characters at the element itself, column 28, and not as an invalid length.
  EXPECT_EQ(chat_timer_from_text(R"(["","n","m",5,0,true,false,1])").error(),
            "trailing characters at line 1 column 28");
  // The array ends at column 27. The blank after it is skipped and the error points at the "x".
  EXPECT_EQ(chat_timer_from_text(R"(["","n","m",5,0,true,false] x)").error(),
            "trailing characters at line 1 column 29");
  EXPECT_EQ(chat_timer_from_text(R"(["","n","m",5,0,true])").error(),
            "invalid length 6, expected struct ChatTimer with 7 elements at line 1 column 21");
  EXPECT_EQ(chat_timer_from_text("\"x\"").error(),
            "invalid type: string \"x\", expected struct ChatTimer at line 1 column 3");
}

TEST(CommandRecords, WritingLayouts) {
  EXPECT_EQ(
      chat_command_to_json(sample_command()),
      R"({"id":"c1","name":"hello","aliases":"hi,hey","response":"Hello ${user}!","enabled":true,"permission":"everyone","globalCooldown":5,"userCooldown":15,"mediaId":null})");
  EXPECT_EQ(
      giveaway_to_json(sample_giveaway()),
      std::string(
          R"({"id":"g1","title":"Keys","prize":"A key","entryCommand":"!enter","drawCommand":"!pickwinner","durationMins":null,"winnerCount":1,"eligibility":"everyone","excludeMods":false,"confirmEntry":false,"announceTemplate":")") +
          kAnnounce + R"(","enabled":true})");
  // The second argument is the depth at which the text will be placed. At depth 1 elements are
  // indented by 4, their fields by 6 and the closing bracket by 2. The opening bracket gets no
  // indent, as it follows whatever comes before it.
  EXPECT_EQ(to_json_pretty(std::vector<GiveawayWinner>{{"1", "a"}}, 1),
            "[\n    {\n      \"userId\": \"1\",\n      \"login\": \"a\"\n    }\n  ]");
  // An empty list stays on one line in the indented layout too.
  EXPECT_EQ(to_json_pretty(std::vector<ChatTimer>{}), "[]");

  ActiveGiveaway active{sample_giveaway(), "r1", "open", "2026-01-01T00:00:00+00:00", std::nullopt, 3, {}};
  std::string text = active_giveaway_to_json(active);
  // The search starts at "runId" because the giveaway before it contains the template and its
  // blanks. None of the later values has a blank, so one found there would come from the layout.
  EXPECT_EQ(text.find(' ', text.find("\"runId\"")),
            std::string::npos);  // compact after the template's blanks
  EXPECT_NE(text.find(R"("endsAt":null,"entryCount":3,"winners":[]})"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for a prefix.
  EXPECT_EQ(text.rfind(R"({"giveaway":{"id":"g1",)", 0), 0u);

  // Neither endsAt nor prize is left out when writing: the empty prize appears as an empty string.
  // The winners keep their order.
  GiveawayHistoryRow row{"r1", "g1", "Keys", "", "s", "e", 2, {{"1", "a"}, {"2", "b"}}};
  EXPECT_EQ(
      giveaway_history_row_to_json(row),
      R"({"runId":"r1","giveawayId":"g1","title":"Keys","prize":"","startedAt":"s","endsAt":"e","entryCount":2,"winners":[{"userId":"1","login":"a"},{"userId":"2","login":"b"}]})");
}

TEST(CommandRecords, RoundTripInEveryLayout) {
  ChatCommand cmd = sample_command();
  // Quote, backslash and line break must be escaped to give valid JSON, while "é" has to survive
  // as it is.
  cmd.response = "quote \" backslash \\ line\nbreak é";
  cmd.mediaId = "m1";
  Giveaway gw = sample_giveaway();
  // Sets the optional field that the sample leaves empty, with a negative number, so that the
  // present form makes the round trip as well.
  gw.durationMins = -7;
  ChatTimer timer{"t1", "Discord", "Join!", 10, 3, false, true};
  // Depth changes nothing but white space, so text written for a nested place must still read back
  // on its own.
  for (int depth : {0, 2}) {
    EXPECT_EQ(*chat_command_from_text(to_json_pretty(cmd, depth)), cmd);
    EXPECT_EQ(*giveaway_from_text(to_json_pretty(gw, depth)), gw);
    EXPECT_EQ(*chat_timer_from_text(to_json_pretty(timer, depth)), timer);
  }
  EXPECT_EQ(*chat_command_from_text(to_json(cmd)), cmd);
  EXPECT_EQ(*giveaway_from_text(to_json(gw)), gw);
  EXPECT_EQ(*chat_timer_from_text(to_json(timer)), timer);
  GiveawayWinner w{"42", "viewer"};
  EXPECT_EQ(*giveaway_winner_from_text(to_json(w)), w);
}

TEST(CommandRecords, WinnerLists) {
  EXPECT_TRUE(giveaway_winners_from_text("[]")->empty());
  // Each element is read by itself, so one list may mix the object and the array form.
  auto two = giveaway_winners_from_text(R"([{"userId":"1","login":"a"},["2","b"]])");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->at(1), (GiveawayWinner{"2", "b"}));
  // One bad element fails the whole list. Column 42 is the closing brace of the second winner,
  // where login turns out to be missing.
  EXPECT_EQ(giveaway_winners_from_text(R"([{"userId":"1","login":"a"},{"userId":"2"}])").error(),
            "missing field `login` at line 1 column 42");
}

// ---- Automation, CustomVariable, MediaClip, AppSettings ----

TEST(ConfigRecords, MediaClipDefaults) {
  // Gives the six required fields. The other seven have defaults, and the object and the array
  // form must fill them alike.
  auto obj = media_clip_from_value(value(
      R"({"id":"m","name":"Horn","mediaType":"sound","fileName":"a.mp3","durationMs":5000,"volume":80})"));
  auto arr = media_clip_from_value(value(R"(["m","Horn","sound","a.mp3",5000,80])"));
  ASSERT_TRUE(obj.ok()) << obj.error();
  ASSERT_TRUE(arr.ok()) << arr.error();
  EXPECT_EQ(*obj, *arr);
  EXPECT_EQ(obj->overlayX, 4);
  EXPECT_EQ(obj->overlayY, 2);
  EXPECT_EQ(obj->overlayW, 8);
  EXPECT_EQ(obj->overlayH, 5);
  EXPECT_FALSE(obj->alwaysShow);
  EXPECT_EQ(obj->chromaKey, "");
  EXPECT_EQ(obj->chromaTolerance, 64);
}

TEST(ConfigRecords, MediaClipReadingRules) {
  // Five elements stop short of volume, the last required field, and fourteen are one more than
  // the record has. A default covers a field that is missing, not one that is null, so overlayX as
  // null fails. A volume of 150 reads without error: the limits belong to normalize_media_clip,
  // not to the reader.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"(["m","Horn","sound","a.mp3",5000])",
       "invalid length 5, expected struct MediaClip with 13 elements"},
      {R"(["m","Horn","sound","a.mp3",5000,80,4,2,8,5,false,"",64,1])",
       "invalid length 14, expected fewer elements in array"},
      {R"({"id":"m","name":"Horn","mediaType":"sound","fileName":"a.mp3","durationMs":5000,"volume":80,"overlayX":null})",
       "invalid type: null, expected i64"},
      {R"({"id":"m","name":"Horn","mediaType":"sound","fileName":"a.mp3","durationMs":5000,"volume":50.5})",
       "invalid type: floating point `50.5`, expected i64"},
      {R"({"id":"m","name":"Horn","mediaType":"sound","fileName":"a.mp3","durationMs":5000.0,"volume":50})",
       "invalid type: floating point `5000.0`, expected i64"},
      {R"({"id":"m","name":"Horn","mediaType":"sound","fileName":"a.mp3","durationMs":5000,"volume":150})",
       ""},
      {"\"clip\"", "invalid type: string \"clip\", expected struct MediaClip"},
  };
  for (const auto& c : cases) {
    auto r = media_clip_from_value(value(c.text));
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.text;
  }
}

TEST(ConfigRecords, AppSettingsDefaultsAndPort) {
  // The closing brace is left off so that each case can add one more key. These seven fields are
  // the ones without a default.
  const char* base =
      R"({"clientId":"c","channel":"ch","botLogin":"b","accountMode":"bot","setupComplete":true,"confirmGiveawayEntry":false,"timersLiveOnly":true)";
  auto s = app_settings_from_value(json::parse_value(std::string(base) + "}"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->theme, "dark");
  EXPECT_FALSE(s->streamDeckControlEnabled);
  EXPECT_EQ(s->streamDeckControlPort, 1920);
  EXPECT_EQ(s->streamDeckToken, "");
  EXPECT_FALSE(s->streamerAdsAuthorized);

  // The port must fit 16 unsigned bits: 0 and 65535 are the ends of the range and both read.
  // Numbers outside it give "invalid value", other kinds of literal "invalid type".
  struct Case {
    const char* port;
    const char* error;
  } cases[] = {
      {"0", ""},
      {"65535", ""},
      {"\"1920\"", "invalid type: string \"1920\", expected u16"},
      {"70000", "invalid value: integer `70000`, expected u16"},
      {"-1", "invalid value: integer `-1`, expected u16"},
      {"1920.0", "invalid type: floating point `1920.0`, expected u16"},
  };
  for (const auto& c : cases) {
    auto r = app_settings_from_value(
        json::parse_value(std::string(base) + ",\"streamDeckControlPort\":" + c.port + "}"));
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.port;
  }
  EXPECT_EQ(
      app_settings_from_value(
          value(
              R"({"clientId":"c","channel":"ch","botLogin":"b","accountMode":"bot","setupComplete":true,"confirmGiveawayEntry":false})"))
          .error(),
      "missing field `timersLiveOnly`");
  // In array form the seven required elements are enough, and the remaining five take their
  // defaults. With six, timersLiveOnly is missing and the array is too short.
  EXPECT_TRUE(app_settings_from_value(value(R"(["c","ch","b","bot",true,false,true])")).ok());
  EXPECT_EQ(app_settings_from_value(value(R"(["c","ch","b","bot",true,false])")).error(),
            "invalid length 6, expected struct AppSettings with 12 elements");
}

TEST(ConfigRecords, AutomationAndVariableRules) {
  // cooldownSecs has no default, so an automation without it is refused even though the other
  // fields are there.
  EXPECT_EQ(
      automation_from_value(
          value(
              R"({"id":"","name":"n","triggerType":"raid","actionType":"chat","actionPayload":"p","enabled":true})"))
          .error(),
      "missing field `cooldownSecs`");
  // An unrecognised key is skipped together with its whole value, nested or not.
  auto extra = automation_from_value(value(
      R"({"id":"","name":"n","triggerType":"raid","actionType":"chat","actionPayload":"p","enabled":true,"cooldownSecs":0,"other":{"x":[1]}})"));
  EXPECT_TRUE(extra.ok()) << extra.error();
  // Both name and value are missing; the first in declaration order is reported.
  EXPECT_EQ(custom_variable_from_value(value(R"({"id":""})")).error(), "missing field `name`");
  // The repeated key is found at column 26, its closing quote. Reading stops there, so the fields
  // that are missing too are not mentioned.
  EXPECT_EQ(automation_from_text(R"({"id":"","name":"a","name":"b"})").error(),
            "duplicate field `name` at line 1 column 26");
  EXPECT_EQ(custom_variable_from_value(value(R"(["a","b"])")).error(),
            "invalid length 2, expected struct CustomVariable with 3 elements");
}

TEST(ConfigRecords, WritingAndRoundTrip) {
  // Mixes characters that need an escape with "Ä", which does not, and a negative cooldown that
  // must be written as it is.
  Automation a{"a1", "Sub \"thanks\"", "subscribe", "chat", "Thanks\\ ${user}!\nÄ", true, -5};
  EXPECT_EQ(
      automation_to_json(a),
      R"({"id":"a1","name":"Sub \"thanks\"","triggerType":"subscribe","actionType":"chat","actionPayload":"Thanks\\ ${user}!\nÄ","enabled":true,"cooldownSecs":-5})");
  EXPECT_EQ(to_json_pretty(CustomVariable{"v", "n", ""}),
            "{\n  \"id\": \"v\",\n  \"name\": \"n\",\n  \"value\": \"\"\n}");
  MediaClip clip{"m", "Horn", "image", "x.png", 500, 100, 0, 0, 16, 9, true, "", 48};
  EXPECT_EQ(
      media_clip_to_json(clip),
      R"({"id":"m","name":"Horn","mediaType":"image","fileName":"x.png","durationMs":500,"volume":100,"overlayX":0,"overlayY":0,"overlayW":16,"overlayH":9,"alwaysShow":true,"chromaKey":"","chromaTolerance":48})");
  // accountMode is the only field set, so the rest of the expected text shows the record's initial
  // values. One of them, confirmGiveawayEntry as true, has no counterpart in reading, where that
  // field is required.
  AppSettings s;
  s.accountMode = "streamer";
  EXPECT_EQ(
      app_settings_to_json(s),
      R"({"clientId":"","channel":"","botLogin":"","accountMode":"streamer","setupComplete":false,"confirmGiveawayEntry":true,"timersLiveOnly":false,"theme":"dark","streamDeckControlEnabled":false,"streamDeckControlPort":1920,"streamDeckToken":"","streamerAdsAuthorized":false})");

  // The tab and the byte 0x01 are control characters, which JSON does not allow raw inside a
  // string, so this fails unless the writer escapes both. The blank after \x01 also ends the
  // escape in C++, which would otherwise take in further hex digits.
  CustomVariable v{"v1", "viewer_count", "line\tbreak \x01 \"q\""};
  for (int depth : {0, 1}) {
    EXPECT_EQ(*automation_from_text(to_json_pretty(a, depth)), a);
    EXPECT_EQ(*custom_variable_from_text(to_json_pretty(v, depth)), v);
  }
  EXPECT_EQ(*automation_from_text(to_json(a)), a);
  EXPECT_EQ(*custom_variable_from_text(to_json(v)), v);
  // Clips and settings take the other route back: the text is parsed to a node first and then read
  // from that.
  EXPECT_EQ(*media_clip_from_value(json::parse_value(to_json(clip))), clip);
  EXPECT_EQ(*app_settings_from_value(json::parse_value(to_json(s))), s);
}

// ---- Command result records ----

TEST(ResultRecords, Writers) {
  EXPECT_EQ(overlay_info_to_json({"http://127.0.0.1:1919/", 1919, true}),
            R"({"url":"http://127.0.0.1:1919/","port":1919,"running":true})");
  // The counters carry no names here, so their order matters: the 2 must come out under
  // importedCommands.
  EXPECT_EQ(
      import_result_to_json({2, 0, 0, 0, 0, 0}),
      R"({"importedCommands":2,"importedTimers":0,"importedGiveaways":0,"importedAutomations":0,"importedVariables":0,"skipped":0})");
  EXPECT_EQ(
      backup_preview_to_json({1, 2, 3, 4, 5, "2026-01-01T00:00:00+00:00"}),
      R"({"commands":1,"timers":2,"giveaways":3,"automations":4,"variables":5,"exportedAt":"2026-01-01T00:00:00+00:00"})");
  // An empty preview still writes all four lists, so a consumer finds each key.
  EXPECT_EQ(se_preview_to_json({}), R"({"commands":[],"timers":[],"variables":[],"automations":[]})");
  // The groups are commands, timers, variables and automations, in that order. These are smaller
  // than the stored records: a timer's key is "interval", not "intervalMins", and an automation
  // has neither an action type nor a cooldown.
  SePreview p{{{"c", "hi", "Hello", true}},
              {{"t", "T", "M", 10, false}},
              {{"", "v", "1"}},
              {{"a", "Sub", "subscribe", "Thanks", true}}};
  EXPECT_EQ(
      se_preview_to_json(p),
      R"({"commands":[{"id":"c","name":"hi","response":"Hello","enabled":true}],"timers":[{"id":"t","name":"T","message":"M","interval":10,"enabled":false}],"variables":[{"id":"","name":"v","value":"1"}],"automations":[{"id":"a","name":"Sub","triggerType":"subscribe","actionPayload":"Thanks","enabled":true}]})");
  // Only the message is set. The rest shows the initial state: everything off, no install path,
  // and the control port at 1920, the same default as in AppSettings.
  StreamDeckStatus st;
  st.message = "m";
  EXPECT_EQ(
      streamdeck_status_to_json(st),
      R"({"installed":false,"installPath":null,"controlEnabled":false,"controlPort":1920,"controlRunning":false,"hasToken":false,"supported":false,"message":"m"})");
  // This record is turned into a node and then written, not straight into text. The 5 belongs to
  // interval and the 1800 to expiresIn.
  EXPECT_EQ(json::write_compact(device_code_info_to_value({"ABCD", "https://x/activate", 5, 1800})),
            R"({"userCode":"ABCD","verificationUri":"https://x/activate","interval":5,"expiresIn":1800})");
}

TEST(ResultRecords, ChatBody) {
  // The same reading rules apply to a record with a single field. Unknown keys are skipped, and
  // the array form works. A wrong type is reported at the end of the value, column 12 for the 5,
  // and a repeated key at its closing quote, column 24. The length message says "1 element", in
  // the singular.
  struct Case {
    const char* text;
    const char* result;  // the message, or the error
    bool ok;
  } cases[] = {
      {R"({"message":"hi"})", "hi", true},
      {R"({"other":1,"message":"hi"})", "hi", true},
      {R"(["hi"])", "hi", true},
      {"{}", "missing field `message` at line 1 column 2", false},
      {R"({"message":5})", "invalid type: integer `5`, expected a string at line 1 column 12", false},
      {R"({"message":"hi"} x)", "trailing characters at line 1 column 18", false},
      {"[]", "invalid length 0, expected struct ChatBody with 1 element at line 1 column 2", false},
      {"\"hi\"", "invalid type: string \"hi\", expected struct ChatBody at line 1 column 4", false},
      {R"({"message":"a","message":"b"})", "duplicate field `message` at line 1 column 24", false},
  };
  for (const auto& c : cases) {
    auto r = chat_body_from_text(c.text);
    // Checked on its own because the result column holds either a message or an error, and the
    // text alone would not show which of the two came back.
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(r.ok() ? r->message : r.error(), c.result) << c.text;
  }
}

}  // namespace
}  // namespace quorvane
