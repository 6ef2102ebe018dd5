/*
 * Unit tests of the proxy's parts that need no server. They cover argument parsing, Range parsing
 * against a 1000-byte resource and file-name decoding. They also check folder containment on a
 * temporary folder with real symbolic links.
 */
#include "video_proxy/src/byte_range.h"
#include "video_proxy/src/file_resolver.h"
#include "video_proxy/src/proxy_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace video_proxy {
namespace {

TEST(ProxyArgumentsTest, AcceptsTheLaunchersFormOnly)
{
    const auto parsed = parseArguments({"-port=8080", "-videoPath=/srv/my films\\", "-videoLocation=/abc/video/"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->port, 8080);
    EXPECT_EQ(parsed->folder, "/srv/my films");
    EXPECT_EQ(parsed->location, "/abc/video/");
    // The C++ literal holds two backslashes, and only the last one is removed.
    EXPECT_EQ(parseArguments({"-port=1", "-videoPath=D:\\\\", "-videoLocation=/x/"})->folder, "D:\\");

    // Each case fails for one reason: no arguments; two arguments; port 0; port 65536; a trailing
    // letter; no final backslash; only a backslash; a prefix without a leading slash; the wrong
    // order; an extra argument.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"-port=8080", "-videoPath=/srv\\"},
        {"-port=0", "-videoPath=/srv\\", "-videoLocation=/a/"},
        {"-port=65536", "-videoPath=/srv\\", "-videoLocation=/a/"},
        {"-port=80x", "-videoPath=/srv\\", "-videoLocation=/a/"},
        {"-port=8080", "-videoPath=/srv", "-videoLocation=/a/"},
        {"-port=8080", "-videoPath=\\", "-videoLocation=/a/"},
        {"-port=8080", "-videoPath=/srv\\", "-videoLocation=a/"},
        {"-videoPath=/srv\\", "-port=8080", "-videoLocation=/a/"},
        {"-port=8080", "-videoPath=/srv\\", "-videoLocation=/a/", "extra"},
    };
    for (const auto& arguments : bad)
        EXPECT_FALSE(parseArguments(arguments)) << ::testing::PrintToString(arguments);
}

TEST(ByteRangeTest, SingleRangesAndWhatIsIgnored)
{
    using K = RangeRequest::Kind;
    struct Case {
        const char* header;
        K kind;
        std::uint64_t first, last;
    };
    // Clamping shows in "-5000", which becomes 0-999, and in "900-5000", which becomes 900-999.
    // Reversed bounds, several ranges and another unit fall back to whole.
    const Case cases[] = {
        {"bytes=0-99", K::partial, 0, 99},     {"bytes=10-", K::partial, 10, 999},
        {"bytes=-100", K::partial, 900, 999},  {"bytes=-5000", K::partial, 0, 999},
        {"bytes=900-5000", K::partial, 900, 999}, {"bytes= 5 - 9 ", K::partial, 5, 9},
        {"bytes=1000-", K::unsatisfiable, 0, 0}, {"bytes=-0", K::unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", K::whole, 0, 0},      {"items=0-1", K::whole, 0, 0},
        {"bytes=9-5", K::whole, 0, 0},          {"bytes=abc", K::whole, 0, 0},
        {"bytes=-", K::whole, 0, 0},            {"", K::whole, 0, 0},
    };
    for (const Case& c : cases) {
        const RangeRequest r = parseRange(c.header, 1000);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        // Only partial answers have bounds worth checking.
        if (c.kind == K::partial) {
            EXPECT_EQ(r.range.first, c.first) << c.header;
            EXPECT_EQ(r.range.last, c.last) << c.header;
        }
    }
    // An empty resource cannot satisfy even "0-".
    EXPECT_EQ(parseRange("bytes=0-", 0).kind, K::unsatisfiable);
}

TEST(FileNameTest, OneDecodedPathComponentOnly)
{
    EXPECT_EQ(decodeFileName("Holiday%202024.mp4"), "Holiday 2024.mp4");
    // The two escapes decode to one valid two-byte UTF-8 character.
    EXPECT_EQ(decodeFileName("%C3%9Cber.mkv"), "\xc3\x9c" "ber.mkv");
    EXPECT_EQ(decodeFileName("plain+name.mp4"), "plain+name.mp4");
    // "%c3%28" has a bad continuation byte, "%ff" is never a lead byte and "a%2" is a cut-off
    // escape.
    const char* refused[] = {"", ".", "..", "%2e%2e", "a/b", "a%2fb", "a%2Fb", "a%5cb", "a\\b", "a%00.mp4",
                             "%zz", "a%2", "%c3%28", "%ff"};
    for (const char* raw : refused)
        EXPECT_FALSE(decodeFileName(raw)) << raw;
}

TEST(FileNameTest, OnlyRegularFilesWhoseRealLocationIsInsideTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.path() + "/films";
    QDir().mkpath(folder + "/sub");
    QFile inside(folder + "/a.mp4");
    inside.open(QIODevice::WriteOnly);
    QFile outside(root.path() + "/secret.txt");
    outside.open(QIODevice::WriteOnly);
    // The alias resolves to a file inside the folder; escape.mp4 leads to the parent, and
    // passwd.mp4 leads to a file elsewhere on the system.
    QFile::link(folder + "/a.mp4", folder + "/alias.mp4");
    QFile::link(root.path() + "/secret.txt", folder + "/escape.mp4");
    QFile::link("/etc/passwd", folder + "/passwd.mp4");
    const std::string real = folder.toStdString();
    EXPECT_TRUE(resolveInside(real, "a.mp4"));
    EXPECT_TRUE(resolveInside(real, "alias.mp4"));
    EXPECT_FALSE(resolveInside(real, "escape.mp4"));
    EXPECT_FALSE(resolveInside(real, "passwd.mp4"));
    // A directory inside the folder is refused, and a missing file fails at realpath.
    EXPECT_FALSE(resolveInside(real, "sub"));
    EXPECT_FALSE(resolveInside(real, "missing.mp4"));
}

} // namespace
} // namespace video_proxy
