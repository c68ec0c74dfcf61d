// Strict decoding of the Web API's answers, and the derived texts of rooms and users.
#include "slack/SlackModels.h"

#include <gtest/gtest.h>

namespace {

std::optional<SlackResponse> decode(const char* json)
{
    return SlackResponse::decode(QByteArray(json));
}

TEST(WireModels, DecodeTable)
{
    struct Case {
        const char* name;
        const char* json;
        bool readable;
    };
    const Case cases[] = {
        { "only ok", R"({"ok":true})", true },
        { "unknown keys are ignored", R"({"ok":true,"whatever":[1,{"x":2}],"channels":[{"id":"C1","topic":{}}]})",
            true },
        { "null is absent", R"({"ok":true,"channels":[{"id":"C1","is_private":null,"name":null}],"error":null})",
            true },
        { "without ok", R"({"error":"x"})", false },
        { "ok of the wrong type", R"({"ok":"true"})", false },
        { "not an object", R"([{"ok":true}])", false },
        { "not JSON", "<html>Gateway</html>", false },
        { "a flag as text in one room of several",
            R"({"ok":true,"channels":[{"id":"C1"},{"id":"C2","is_private":"yes"}]})", false },
        { "a room without id", R"({"ok":true,"channels":[{"name":"x"}]})", false },
        { "a message without ts", R"({"ok":true,"messages":[{"text":"a"}]})", false },
        { "a numeric ts", R"({"ok":true,"messages":[{"ts":1.5}]})", false },
        { "a file without id", R"({"ok":true,"messages":[{"ts":"1","files":[{"name":"a"}]}]})", false },
        { "a count with a fraction", R"({"ok":true,"messages":[{"ts":"1","reply_count":1.5}]})", false },
        { "a count as text", R"({"ok":true,"channel":{"id":"C1","unread_count_display":"3"}})", false },
        { "a user without id", R"({"ok":true,"members":[{"name":"a"}]})", false },
        { "a profile of the wrong type", R"({"ok":true,"members":[{"id":"U1","profile":"x"}]})", false },
        { "a list that is an object", R"({"ok":true,"channels":{"id":"C1"}})", false },
        { "a cursor as number", R"({"ok":true,"response_metadata":{"next_cursor":5}})", false },
        { "has_more as number", R"({"ok":true,"has_more":1})", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.json).has_value(), c.readable);
    }
}

TEST(WireModels, FieldsLandWhereTheyBelong)
{
    const auto response = decode(R"({"ok":false,"error":"missing_scope","needed":"chat:write",
        "channel":{"id":"C1","last_read":"5.1","unread_count_display":3,"is_archived":false},
        "members":[{"id":"U1","profile":{"display_name":"","real_name":"Ida","image_72":"https://x/y"}}],
        "messages":[{"ts":"1.2","user":"U1","files":[{"id":"F1","name":"report.pdf"}],"reply_count":2}],
        "has_more":true,"response_metadata":{"next_cursor":"dXNlcg=="}})");
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->ok);
    EXPECT_EQ(response->error, "missing_scope");
    EXPECT_EQ(response->needed, "chat:write");
    ASSERT_TRUE(response->channel);
    EXPECT_EQ(response->channel->unread_count_display, 3);
    EXPECT_EQ(response->channel->is_archived, false);
    EXPECT_EQ(response->channel->last_read, "5.1");
    EXPECT_FALSE(response->channel->is_private.has_value());
    ASSERT_EQ(response->members->size(), 1);
    EXPECT_EQ(response->members->first().label(), "Ida");
    ASSERT_EQ(response->messages->size(), 1);
    EXPECT_EQ(response->messages->first().files->first().name, "report.pdf");
    EXPECT_EQ(response->messages->first().reply_count, 2);
    EXPECT_EQ(response->has_more, true);
    EXPECT_EQ(response->nextCursor(), "dXNlcg==");
    EXPECT_EQ(decode(R"({"ok":true})")->nextCursor(), "");
}

TEST(WireModels, ScopeAndIcon)
{
    struct Case {
        const char* name;
        SlackRoom room;
        const char* scope;
        const char* icon;
        bool direct;
    };
    SlackRoom mpim { "G1" };
    mpim.is_mpim = true;
    mpim.is_im = true;
    SlackRoom privateRoom { "C1" };
    privateRoom.is_private = true;
    SlackRoom im { "X1" };
    im.is_im = true;
    SlackRoom falseFlags { "C2" };
    falseFlags.is_private = false;
    falseFlags.is_im = false;
    const Case cases[] = {
        { "an id beginning with D, no flags", SlackRoom { "D1" }, "im", "person.fill", true },
        { "private", privateRoom, "groups", "lock.fill", false },
        { "group and direct at once", mpim, "mpim", "person.2.fill", true },
        { "direct by flag", im, "im", "person.fill", true },
        { "no flags", SlackRoom { "C9" }, "channels", "number", false },
        { "flags false", falseFlags, "channels", "number", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.room.scope(), c.scope);
        EXPECT_EQ(c.room.icon(), c.icon);
        EXPECT_EQ(c.room.direct(), c.direct);
    }
}

TEST(WireModels, UserLabel)
{
    SlackUser user { "U7" };
    EXPECT_EQ(user.label(), "U7");
    user.name = "ida.k";
    EXPECT_EQ(user.label(), "ida.k");
    user.real_name = "";
    EXPECT_EQ(user.label(), "ida.k") << "an empty name does not count";
    user.real_name = "Ida K";
    EXPECT_EQ(user.label(), "Ida K");
    user.profile = SlackUser::Profile();
    user.profile->display_name = "";
    user.profile->real_name = "Ida Kern";
    EXPECT_EQ(user.label(), "Ida Kern") << "empty display name, real name in the profile";
    user.profile->display_name = "ida";
    EXPECT_EQ(user.label(), "ida");
}

TEST(WireModels, TimeStampsAreReadStrictly)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        { "1700000000.000100", 1700000000.0001 },
        { "100.001", 100.001 },
        { "5", 5.0 },
        { " 5", std::nullopt },
        { "5 ", std::nullopt },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "1e5", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "0x10", std::nullopt },
        { "1.2.3", std::nullopt },
        { "-5", 0.0 },
        { "99999999999999999999", 253402300799.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value = parseSlackTime(QString::fromLatin1(c.text));
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
    EXPECT_EQ(slackTime(QStringLiteral(" 5")), 0);
}

} // namespace
