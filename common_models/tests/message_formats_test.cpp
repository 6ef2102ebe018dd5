/*
 * Pins the exact bytes and reading rules of the message models. Written text is compared character
 * for character, and reads are checked for defaults, truncation and type failures. Equality and
 * hashing are checked field by field. Several tests compare the text writers with dumping the JSON
 * tree, so a change to either path must keep both producing the same bytes.
 */
#include "common_models/src/models/file_control.h"
#include "common_models/src/models/message_model.h"
#include "common_models/src/models/room_model.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavlin {
namespace {

// Its duration is zero, and the expected texts write it as 0.0, which shows that duration stays a
// real on output.
const VideoFileModel holiday{QStringLiteral("D:\\Films\\Holiday.mp4"), 734003200, 0.0, QString()};

TEST(MessageFormatsTest, RoomAnswerIsExactlyTheWorkedExample)
{
    // The payload nests under "data" in key order room_id, room_name, link_to_videos, video_files,
    // video, and the absent video is written as null.
    const RoomModel room{"1718000000000", "Living room", "<link to the videos>", {holiday}, std::nullopt};
    const MessageModel<RoomModel> answer{SocketAction::createRoom, true, "", "", room};
    EXPECT_EQ(toWire(answer.toJson([](const RoomModel& r) { return r.toJson(); })),
              R"({"action":"createRoom","success":true,"message":"","token":"","data":{"room_id":"1718000000000",)"
              R"("room_name":"Living room","link_to_videos":"<link to the videos>","video_files":[{"path":)"
              R"("D:\\Films\\Holiday.mp4","size":734003200,"duration":0.0,"thumbnail":""}],"video":null}})");
}

TEST(MessageFormatsTest, TextWritersGiveExactlyTheTreeWritersBytes)
{
    QList<VideoFileModel> list;
    // Fifty entries with a non-ASCII letter, quotes and a backslash exercise escaping over a long
    // list.
    for (int i = 0; i < 50; ++i)
        list.append(VideoFileModel{QStringLiteral("/films/Fïlm \"%1\"\\.mp4").arg(i), 1000 + i, i * 0.5, ""});
    QList<VideoFileModel> changed = list;
    const RoomModel rooms[] = {
        {},
        {"1", "Living room", "http://l/", list, std::nullopt},
        {"1", "Living room", "http://l/", list, list[3]}, // the same list again: from the kept text
        {"2", "ü", "x", changed, std::nullopt},
    };
    changed[0].size = 7; // a change after the copy: a list of its own, written anew
    const RoomModel afterChange{"3", "", "", changed, std::nullopt};
    // Every room is written both ways, both alone and inside an envelope whose message holds a
    // newline, so escaping of the envelope fields is compared too.
    for (const RoomModel& room : rooms) {
        EXPECT_EQ(room.toWire(), room.toJson().dump());
        const MessageModel<RoomModel> answer{SocketAction::createRoom, true, "m\n", "t", room};
        EXPECT_EQ(answer.toWire([](const RoomModel& r) { return r.toWire(); }),
                  answer.toJson([](const RoomModel& r) { return r.toJson(); }).dump());
    }
    EXPECT_EQ(afterChange.toWire(), afterChange.toJson().dump());
    const MessageModel<RoomModel> empty{SocketAction::iceCandidate, false, "", "", std::nullopt};
    // With no payload the text writer must still emit "data":null rather than drop the key.
    EXPECT_EQ(empty.toWire([](const RoomModel& r) { return r.toWire(); }), R"({"action":"iceCandidate","success":false,"message":"","token":"","data":null})");
}

TEST(MessageFormatsTest, EnvelopeWithoutPayloadWritesNull)
{
    const MessageModel<RoomModel> empty{SocketAction::iceCandidate, false, "m", "t", std::nullopt};
    EXPECT_EQ(toWire(empty.toJson([](const RoomModel& r) { return r.toJson(); })),
              R"({"action":"iceCandidate","success":false,"message":"m","token":"t","data":null})");
}

// Reading a report and writing it back must give the original bytes, so output key order and the
// 0.0 form of duration must match the input.
TEST(MessageFormatsTest, PlaybackReportReadsAndWritesBackExactly)
{
    const std::string report = R"({"action":"play","file":{"path":"D:\\Films\\Holiday.mp4","size":734003200,)"
                               R"("duration":0.0,"thumbnail":""}})";
    const FileControl control = FileControl::fromJson(Json::parse(report));
    EXPECT_EQ(control, (FileControl{FileControlType::play, holiday}));
    EXPECT_EQ(toWire(control.toJson()), report);
}

TEST(MessageFormatsTest, TextIsWrittenAsItselfWithOnlyTheRequiredEscapes)
{
    const VideoFileModel file{QStringLiteral("/films/Café \"quoted\" 日本\t/ok"), 1, 3.0, QStringLiteral("\u0001")};
    EXPECT_EQ(toWire(file.toJson()),
              "{\"path\":\"/films/Café \\\"quoted\\\" 日本\\t/ok\",\"size\":1,\"duration\":3.0,\"thumbnail\":\"\\u0001\"}");
}

TEST(MessageFormatsTest, VideoFileReadingRules)
{
    struct Case {
        const char* json;
        VideoFileModel expected;
    };
    // Empty objects and nulls give defaults. Size truncates toward zero (12.9 to 12, -12.9 to
    // -12). An integer duration of 3 reads as 3.0, and unknown keys are ignored.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"path":null,"size":null,"duration":null,"thumbnail":null})", {}},
        {R"({"size":12.9,"duration":3})", {"", 12, 3.0, ""}},
        {R"({"size":-12.9})", {"", -12, 0.0, ""}},
        {R"({"path":"/a","unknown":[1,2]})", {"/a", 0, 0.0, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoFileModel::fromJson(Json::parse(c.json)), c.expected) << c.json;
    // A whole-number duration read as 3 is written back as 3.0.
    EXPECT_EQ(toWire(VideoFileModel::fromJson(Json::parse(R"({"duration":3})")).toJson()),
              R"({"path":"","size":0,"duration":3.0,"thumbnail":""})");
}

TEST(MessageFormatsTest, WrongTypesFailTheWholeRead)
{
    // Each case has exactly one wrong value. A size of 1e300 fails too, as does an array where an
    // object is expected.
    const char* videoFiles[] = {R"({"path":1})", R"({"size":"1"})", R"({"duration":true})", R"({"thumbnail":{}})",
                                R"({"size":1e300})", R"([])"};
    for (const char* json : videoFiles)
        EXPECT_THROW(VideoFileModel::fromJson(Json::parse(json)), JsonReadError) << json;
    // A bad nested file entry fails the whole room read, not only that entry.
    const char* rooms[] = {R"({"video_files":[1]})", R"({"video_files":{}})", R"({"video":[]})",
                           R"({"room_name":5})", R"({"video_files":[{"path":1}]})"};
    for (const char* json : rooms)
        EXPECT_THROW(RoomModel::fromJson(Json::parse(json)), JsonReadError) << json;
    EXPECT_THROW(FileControl::fromJson(Json::parse(R"({"file":"x"})")), JsonReadError);
}

// Missing keys give the default room, and a partly given nested file fills its other fields with
// defaults.
TEST(MessageFormatsTest, RoomReadingKeepsWhatTheRequestCarries)
{
    const RoomModel empty = RoomModel::fromJson(Json::parse("{}"));
    EXPECT_EQ(empty, RoomModel{});
    const RoomModel room = RoomModel::fromJson(Json::parse(
        R"({"room_id":"x","room_name":"Living room","video_files":[{"path":"/a"}],"video":{"path":"/a","size":2}})"));
    EXPECT_EQ(room.roomName, "Living room");
    EXPECT_EQ(room.videoFiles, QList<VideoFileModel>{VideoFileModel{"/a"}});
    EXPECT_EQ(room.videoFile, (VideoFileModel{"/a", 2}));
}

TEST(MessageFormatsTest, UnknownPlaybackActionNamesTheValueAndTheChoices)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // The message quotes the raw value, even the non-string 3, and lists the choices in enum
    // order. "Play" fails because matching is case-sensitive.
    const Case cases[] = {
        {R"({"action":"jump"})", "`jump` is not one of the supported values: play, pause, seek, stop"},
        {R"({"action":"Play"})", "`Play` is not one of the supported values: play, pause, seek, stop"},
        {R"({"action":3})", "`3` is not one of the supported values: play, pause, seek, stop"},
    };
    for (const Case& c : cases) {
        try {
            FileControl::fromJson(Json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A missing file reads as an empty record, and a null action reads as no action rather than
    // failing.
    const FileControl withoutFile = FileControl::fromJson(Json::parse(R"({"action":"stop"})"));
    EXPECT_EQ(withoutFile, (FileControl{FileControlType::stop, VideoFileModel{}}));
    EXPECT_EQ(FileControl::fromJson(Json::parse(R"({"action":null})")).action, std::nullopt);
}

// Path comparison is case-sensitive, 0.0 and -0.0 hash alike, and list order in a room matters.
// Duplicates collapse in the sets, while a control with no action stays distinct from one with
// play.
TEST(MessageFormatsTest, EqualityAndHashFollowEveryField)
{
    const VideoFileModel lower{"/films/a.mp4", 1};
    const VideoFileModel upper{"/Films/a.mp4", 1};
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower, (VideoFileModel{"/films/a.mp4", 1, 0.0, ""}));
    EXPECT_EQ(qHash(lower), qHash(VideoFileModel{"/films/a.mp4", 1}));
    EXPECT_EQ(qHash(VideoFileModel{"", 0, 0.0}), qHash(VideoFileModel{"", 0, -0.0}));

    const RoomModel a{"1", "r", "l", {lower, upper}, lower};
    const RoomModel reordered{"1", "r", "l", {upper, lower}, lower};
    EXPECT_NE(a, reordered);
    std::unordered_set<RoomModel> rooms{a, a, reordered};
    EXPECT_EQ(rooms.size(), 2u);
    std::unordered_set<FileControl> controls{{FileControlType::play, lower}, {FileControlType::play, lower}, {std::nullopt, lower}};
    EXPECT_EQ(controls.size(), 2u);
}

TEST(MessageFormatsTest, CopyWithReplacesOnlyWhatItNamesAndCanClearTheFile)
{
    const RoomModel room{"1", "r", "l", {holiday}, holiday};
    EXPECT_EQ(room.copyWith({.roomName = "s"}), (RoomModel{"1", "s", "l", {holiday}, holiday}));
    EXPECT_EQ(room.copyWith({}), room);
    // Passing an explicitly empty optional clears the room's file; leaving the member unset would
    // keep it.
    EXPECT_EQ(room.copyWith({.videoFile = std::optional<VideoFileModel>()}).videoFile, std::nullopt);
    EXPECT_EQ(holiday.copyWith({.size = 5}).size, 5);
    EXPECT_EQ(holiday.copyWith({.size = 5}).path, holiday.path);
}

// Lookup uses exact text, so a case difference yields nullopt.
TEST(MessageFormatsTest, ActionsMatchTheirExactWireText)
{
    EXPECT_EQ(socketActionFromWire("createRoom"), SocketAction::createRoom);
    EXPECT_EQ(socketActionFromWire("createroom"), std::nullopt);
    EXPECT_EQ(socketActionFromWire("updateServerState"), SocketAction::updateServerState);
    EXPECT_EQ(toWireText(SocketAction::sessionDescription), "sessionDescription");
    EXPECT_EQ(toWireText(FileControlType::seek), "seek");
}

} // namespace
} // namespace tavlin
