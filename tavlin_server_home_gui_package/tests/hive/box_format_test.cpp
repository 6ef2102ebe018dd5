/*
 * Pins the on-disk frame format: exact bytes for worked records, round trips through a closed and
 * reopened box, the record's text and JSON forms, and where decoding stops on damaged input.
 */
#include "box_fixture.h"

#include "tavlin_server_home_gui_package/src/hive/frame_codec.h"

namespace tavlin {
namespace {

using testing::fromHex;
using testing::record;

class BoxFormatTest : public testing::BoxFixture {};

TEST_F(BoxFormatTest, WorkedExamplesAreExactAndReadBack)
{
    struct Case {
        ServerStateStoreModel model;
        QByteArray frame;
    };
    // Expected frames are written as groups split by '|'; encoding must match them byte for byte,
    // and decoding must give back one frame with no recovery point.
    const Case cases[] = {
        {record(true, std::nullopt),
         fromHex("2a000000|01196b65795f736572766572737461746573746f72656d6f64656c|20020003010100|38c1a673")},
        {record(false, QStringLiteral("D:\\Films")),
         fromHex("36000000|01196b65795f736572766572737461746573746f72656d6f64656c|"
                 "2002000300010408000000443a5c46696c6d73|b8dea3a1")},
    };
    for (const Case& c : cases) {
        // Comparing hex text makes a mismatch readable in the failure output.
        EXPECT_EQ(frameOf(c.model).toHex(' '), c.frame.toHex(' ')) << c.model.toString().toStdString();
        hive::ValueCodec codec(adapters);
        const hive::DecodedFrames decoded = hive::decodeFrames(c.frame, codec);
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_FALSE(decoded.recoveryOffset);
        EXPECT_EQ(std::get<QString>(decoded.frames[0].key), key);
        EXPECT_EQ(std::any_cast<ServerStateStoreModel>(std::get<hive::HiveRecord>(*decoded.frames[0].value).value),
                  c.model);
    }
}

TEST_F(BoxFormatTest, RecordsRoundTripThroughTheFile)
{
    // Non-ASCII folder names exercise the text encoding, and an empty folder text must stay
    // distinct from none.
    const ServerStateStoreModel cases[] = {
        record(false, std::nullopt),
        record(true, QStringLiteral("/home/ana/Vídeos/Família – 2024/日本")),
        record(true, QString()),
    };
    EXPECT_EQ(frameOf(cases[0]).size(), 42);
    for (const ServerStateStoreModel& model : cases) {
        {
            auto box = openBox();
            box->put(key, box->codec().record(model));
        }
        auto reopened = openBox();
        EXPECT_EQ(stored(*reopened), model) << model.toString().toStdString();
    }
}

TEST(ServerStateStoreModelTest, TextFormAndJson)
{
    EXPECT_EQ(record(true, std::nullopt).toString(), "ServerStateStoreModel(launched: true, currentDirectory: null)");
    EXPECT_EQ(record(false, "D:\\Films").toString(), "ServerStateStoreModel(launched: false, currentDirectory: D:\\Films)");
    EXPECT_EQ(record(true, std::nullopt).toJson().dump(), R"({"launched":true,"currentDirectory":null})");
    EXPECT_EQ(record(false, "/v").toJson().dump(), R"({"launched":false,"currentDirectory":"/v"})");
    EXPECT_EQ(record(true, "/v"), record(true, "/v"));
    EXPECT_NE(record(true, "/v"), record(false, "/v"));
    // None and an empty folder text are different records.
    EXPECT_NE(record(true, std::nullopt), record(true, QString()));
}

TEST_F(BoxFormatTest, DecodingStopsAtTheFirstBadFrame)
{
    const QByteArray good = frameOf(record(true, "/a"));
    QByteArray badChecksum = frameOf(record(false, "/b"));
    // Flips one bit of the last byte, which lies in the trailing checksum.
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum.back() ^ 0x01);
    QByteArray tooShort = fromHex("07000000 00000000");
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype frames;
        std::optional<qsizetype> recovery;
    };
    // Every damaged case keeps the good frames before it and reports recovery at the end of the
    // last good one; an empty file gives no frames and no recovery point.
    const Case cases[] = {
        {"empty file", {}, 0, std::nullopt},
        {"three stray bytes", good + "abc", 1, good.size()},
        {"length below 8", good + tooShort, 1, good.size()},
        {"length past the end", good + good.first(good.size() - 1), 1, good.size()},
        {"checksum mismatch hides later good frames", good + badChecksum + good, 1, good.size()},
    };
    hive::ValueCodec codec(adapters);
    for (const Case& c : cases) {
        const hive::DecodedFrames decoded = hive::decodeFrames(c.bytes, codec);
        EXPECT_EQ(static_cast<qsizetype>(decoded.frames.size()), c.frames) << c.name;
        EXPECT_EQ(decoded.recoveryOffset, c.recovery) << c.name;
    }
}

} // namespace
} // namespace tavlin
