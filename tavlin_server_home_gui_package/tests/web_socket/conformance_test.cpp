// Protocol error cases, grouped by kind: each must end the connection with its close code while
// the server goes on serving others.
#include "echo_fixture.h"

#include "tavlin_server_home_gui_package/src/services/web_socket/permessage_deflate.h"

#include <zlib.h>

namespace tavlin {
namespace {

using testing::EchoFixture;
using testing::RawClient;
using ws::Opcode;

// The code goes in as two big-endian bytes followed by the reason; for example, 1000 gives the
// bytes 0x03 0xE8.
QByteArray closePayload(quint16 code, const QByteArray& reason = {})
{
    QByteArray p;
    p.append(static_cast<char>(code >> 8));
    p.append(static_cast<char>(code & 0xFF));
    return p + reason;
}

// Raw deflate as a client would send it: sync flush, the 00 00 ff ff tail removed.
QByteArray clientDeflate(const QByteArray& data)
{
    // Window bits of -15 give raw deflate with no zlib header or trailer, as per-message
    // compression carries it.
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room is deflate's bound plus 64 bytes for the flush marker, so a single deflate call fits
    // all the output.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the output on a byte boundary with an empty stored block; the last four
    // bytes of that block are the tail cut off below.
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out.chopped(4);
}

QByteArray inflateServerMessage(const QByteArray& payload)
{
    z_stream z{};
    inflateInit2(&z, -15);
    // The tail that the sender removed is put back, so inflate sees a complete flushed block.
    const QByteArray input = payload + QByteArray("\x00\x00\xff\xff", 4);
    // One inflate call into a buffer of 1 << 22 bytes (4 MiB), which bounds how large an inflated
    // message can be.
    QByteArray out(1 << 22, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// One malformed-input scenario: a label for failure messages, what the client sends, and the close
// code the server must answer with.
struct ErrorCase {
    const char* name;
    std::function<void(RawClient&)> act;
    quint16 expectedCode;
};

class ConformanceTest : public EchoFixture {
protected:
    // Each case uses a fresh client; extensions are extra handshake header lines, such as a
    // compression offer.
    void runCases(const std::vector<ErrorCase>& cases, const QByteArray& extensions = {})
    {
        for (const ErrorCase& c : cases) {
            RawClient client(port());
            ASSERT_TRUE(client.handshake(extensions).startsWith("HTTP/1.1 101")) << c.name;
            // The fixture appends upgraded connections in order, so the newest one belongs to this
            // client.
            ws::WebSocketConnection* server = connections.back();
            c.act(client);
            // The server must first send a close frame with the expected code and then drop TCP.
            EXPECT_EQ(client.awaitClose(), c.expectedCode) << c.name;
            EXPECT_TRUE(client.waitForDisconnect()) << c.name << ": TCP stays open";
            // The per-connection counters check that exactly one done and one error were reported
            // for this connection.
            EXPECT_TRUE(testing::waitUntil([&] { return donesOf.value(server) == 1; })) << c.name;
            EXPECT_EQ(errorsOf.value(server), 1) << c.name;
            // After each failure, a different client must still get its messages echoed.
            expectStillServing();
        }
    }
};

TEST_F(ConformanceTest, Framing)
{
    // Every framing violation closes with 1002. The raw frame helper is used where a case needs
    // bits or opcodes that send would not produce.
    runCases({
        {"unmasked frame", [](RawClient& c) { c.sendRaw(RawClient::frame(Opcode::text, "hi", true, false, false)); }, 1002},
        {"RSV2 set", [](RawClient& c) { c.sendRaw(RawClient::frame(Opcode::text, "hi", true, false, true, 0x20)); }, 1002},
        {"RSV3 set", [](RawClient& c) { c.sendRaw(RawClient::frame(Opcode::text, "hi", true, false, true, 0x10)); }, 1002},
        {"RSV1 without compression", [](RawClient& c) { c.send(Opcode::text, "hi", true, true); }, 1002},
        {"reserved data opcode", [](RawClient& c) { c.sendRaw(RawClient::frame(static_cast<Opcode>(0x3), "x")); }, 1002},
        {"reserved control opcode", [](RawClient& c) { c.sendRaw(RawClient::frame(static_cast<Opcode>(0xB), "x")); }, 1002},
        {"64-bit length with top bit", [](RawClient& c) { c.sendRaw(QByteArray::fromHex("81ff8000000000000001")); }, 1002},
    });
}

TEST_F(ConformanceTest, ControlFrames)
{
    // Control frames must be unfragmented and short, and a close payload must carry a legal code.
    // Structural faults get 1002; a close reason that is not UTF-8 gets 1007.
    runCases({
        {"fragmented ping", [](RawClient& c) { c.send(Opcode::ping, "p", false); }, 1002},
        {"ping above 125 bytes", [](RawClient& c) { c.send(Opcode::ping, QByteArray(126, 'p')); }, 1002},
        {"close with one byte", [](RawClient& c) { c.send(Opcode::close, "x"); }, 1002},
        {"close code 1005 sent by a peer", [](RawClient& c) { c.send(Opcode::close, closePayload(1005)); }, 1002},
        {"close code 999", [](RawClient& c) { c.send(Opcode::close, closePayload(999)); }, 1002},
        {"close code 2000", [](RawClient& c) { c.send(Opcode::close, closePayload(2000)); }, 1002},
        {"close reason not UTF-8", [](RawClient& c) { c.send(Opcode::close, closePayload(1000, "\xc3\x28")); }, 1007},
    });
}

TEST_F(ConformanceTest, PingIsAnsweredWithTheSamePayloadEvenInsideAFragmentedMessage)
{
    RawClient client(port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    // The ping sits between two fragments of one text message. Its pong comes back first, and the
    // echo only once the message is complete.
    client.send(Opcode::text, "frag", false);
    client.send(Opcode::ping, "are you there");
    client.send(Opcode::continuation, "mented", true);
    const auto pong = client.nextFrame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, Opcode::pong);
    EXPECT_EQ(pong->payload, "are you there");
    const auto echo = client.nextFrame();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->payload, "fragmented");
    // An unsolicited pong neither closes the connection nor gets echoed, so the next frame is the
    // echo of "after".
    client.send(Opcode::pong, "unsolicited"); // ignored
    client.send(Opcode::text, "after");
    EXPECT_EQ(client.nextFrame()->payload, "after");
}

TEST_F(ConformanceTest, Fragmentation)
{
    // A continuation needs an open message, and no new data message may begin before the open one
    // ends.
    runCases({
        {"continuation without a message", [](RawClient& c) { c.send(Opcode::continuation, "x"); }, 1002},
        {"new message inside a fragmented one",
         [](RawClient& c) {
             c.send(Opcode::text, "a", false);
             c.send(Opcode::text, "b");
         },
         1002},
        {"binary inside a fragmented text",
         [](RawClient& c) {
             c.send(Opcode::text, "a", false);
             c.send(Opcode::binary, "b");
         },
         1002},
    });
}

TEST_F(ConformanceTest, Utf8)
{
    // Text is checked as UTF-8 over the whole message; a sequence cut off at the final fragment
    // counts as invalid and gets 1007.
    runCases({
        {"overlong encoding", [](RawClient& c) { c.send(Opcode::text, "\xc0\x80"); }, 1007},
        {"encoded surrogate", [](RawClient& c) { c.send(Opcode::text, "\xed\xa0\x80"); }, 1007},
        {"above U+10FFFF", [](RawClient& c) { c.send(Opcode::text, "\xf4\x90\x80\x80"); }, 1007},
        {"truncated sequence at the end",
         [](RawClient& c) {
             c.send(Opcode::text, "ok", false);
             c.send(Opcode::continuation, "\xe6\x97");
         },
         1007},
    });
}

TEST_F(ConformanceTest, CharacterSplitAcrossFragmentsIsFine)
{
    RawClient client(port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    // The three-byte character is split after two bytes, so validation must carry a partial
    // sequence across fragments instead of checking each frame alone.
    client.send(Opcode::text, "\xe6\x97", false);
    client.send(Opcode::continuation, "\xa5 Japan");
    EXPECT_EQ(client.nextFrame()->payload, "\xe6\x97\xa5 Japan");
}

TEST_F(ConformanceTest, Limits)
{
    // The limit is read from the listener's settings, so the cases follow whatever the fixture
    // configured.
    const qint64 limit = listener.limits().maxMessageBytes;
    // The declared-length case sends only a frame header and four zero bytes, so the server must
    // reject on the declared length alone without waiting for that much data.
    runCases({
        {"one frame above the message limit",
         [limit](RawClient& c) { c.sendRaw(RawClient::frame(Opcode::binary, QByteArray(limit + 1, 'x'))); }, 1009},
        {"declared length far above the limit",
         [](RawClient& c) { c.sendRaw(QByteArray::fromHex("82ff0000000100000000") + QByteArray(4, '\0')); }, 1009},
        {"fragments adding up above the limit",
         [limit](RawClient& c) {
             // Each fragment is under the limit and only their sum exceeds it; with a limit of
             // 1000, two 501-byte fragments add up to 1002.
             c.send(Opcode::binary, QByteArray(limit / 2 + 1, 'x'), false);
             c.send(Opcode::continuation, QByteArray(limit / 2 + 1, 'x'));
         },
         1009},
    });
}

TEST_F(ConformanceTest, Compression)
{
    const qint64 limit = listener.limits().maxMessageBytes;
    // Every compression case runs on a connection that offered permessage-deflate in its
    // handshake.
    const QByteArray offer = "Sec-WebSocket-Extensions: permessage-deflate\r\n";
    // In the inflation case, limit * 2 zero bytes compress to a tiny frame, so the limit must
    // apply to the inflated size, not to the bytes on the wire.
    runCases(
        {
            {"RSV1 on a continuation frame",
             [](RawClient& c) {
                 // Only the first frame of a compressed message may carry RSV1; setting it again
                 // on the continuation is the violation.
                 c.send(Opcode::text, clientDeflate("a"), false, true);
                 c.send(Opcode::continuation, "b", true, true);
             },
             1002},
            {"RSV1 on a control frame", [](RawClient& c) { c.send(Opcode::ping, "p", true, true); }, 1002},
            {"data that does not inflate", [](RawClient& c) { c.send(Opcode::text, "\xff\xff\xff\xff", true, true); }, 1002},
            {"small message inflating above the limit",
             [limit](RawClient& c) { c.send(Opcode::binary, clientDeflate(QByteArray(limit * 2, '\0')), true, true); },
             1009},
            {"compressed text that is not UTF-8",
             [](RawClient& c) { c.send(Opcode::text, clientDeflate("\xc0\xaf"), true, true); }, 1007},
        },
        offer);
}

TEST_F(ConformanceTest, CompressedMessagesBothWays)
{
    RawClient client(port());
    // The client offers client_max_window_bits without a value, and the accepted response carries
    // only the bare extension name.
    const QByteArray head = client.handshake("Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n");
    ASSERT_TRUE(head.contains("Sec-WebSocket-Extensions: permessage-deflate\r\n")) << head.toStdString();

    // A 47-byte record repeated 2000 times gives 94,000 bytes of highly repetitive text, so a
    // compressed echo has to come in under a tenth of that.
    const QByteArray big = QByteArray("{\"path\":\"/films/holiday.mp4\",\"size\":734003200},").repeated(2000);
    for (int round = 0; round < 3; ++round) { // the contexts carry over between messages
        client.send(Opcode::text, clientDeflate(big), true, true);
        const auto echo = client.nextFrame();
        ASSERT_TRUE(echo);
        EXPECT_TRUE(echo->rsv1);
        EXPECT_LT(echo->payload.size(), big.size() / 10);
        // Only the first echo is inflated here, because later ones may refer back to the server's
        // kept window, which a fresh inflater lacks.
        if (round == 0) {
            EXPECT_EQ(inflateServerMessage(echo->payload), big);
        }
    }
    client.send(Opcode::text, "tiny"); // uncompressed from the client, and too small to compress back
    const auto tiny = client.nextFrame();
    // The reply to an uncompressed message comes back without RSV1 and holds the plain text.
    EXPECT_FALSE(tiny->rsv1);
    EXPECT_EQ(tiny->payload, "tiny");
}

TEST_F(ConformanceTest, FrameArrivingWithTheHandshakeIsProcessed)
{
    RawClient client(port());
    // The first frame goes out in the same write as the handshake request, so the server must
    // process bytes buffered past the request head.
    const QByteArray head = client.handshake({}, RawClient::frame(Opcode::text, "right behind"));
    ASSERT_TRUE(head.startsWith("HTTP/1.1 101"));
    EXPECT_TRUE(head.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")) << head.toStdString();
    const auto echo = client.nextFrame();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->payload, "right behind");
}

TEST_F(ConformanceTest, ServerCloseCarriesNoCodeAndWaitsForThePeer)
{
    RawClient client(port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    client.send(Opcode::text, "please close");
    const auto close = client.nextFrame();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, Opcode::close);
    EXPECT_TRUE(close->payload.isEmpty());
    // The server's close leaves the connection in the closing state until the peer answers.
    EXPECT_EQ(connections.front()->state(), ws::WebSocketConnection::State::closing);
    // Messages sent meanwhile are no longer delivered.
    client.send(Opcode::text, "late");
    client.send(Opcode::close, closePayload(1000));
    EXPECT_TRUE(client.waitForDisconnect());
    // A clean reply to the server's close gives one done and no error.
    EXPECT_TRUE(testing::waitUntil([this] { return dones == 1; }));
    EXPECT_TRUE(errors.isEmpty());
    // A short 50 ms look confirms that "late" was never echoed.
    EXPECT_FALSE(client.nextFrame(std::chrono::milliseconds(50)));
}

TEST_F(ConformanceTest, ServerCloseDropsAPeerThatNeverAnswers)
{
    RawClient client(port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    client.send(Opcode::text, "please close");
    // The fixture answers "please close" with a close frame that has an empty payload, which the
    // client reads as 1005.
    EXPECT_EQ(client.awaitClose(), 1005);
    // The fixture's close time-out is 300 ms.
    EXPECT_TRUE(client.waitForDisconnect(std::chrono::seconds(3)));
    // The peer never answers, so the close time-out drops it and reports done once; sending on the
    // finished connection then throws.
    EXPECT_EQ(dones, 1);
    EXPECT_THROW(connections.front()->sendText(QStringLiteral("gone")), std::runtime_error);
}

TEST_F(ConformanceTest, PeerCloseIsAnsweredWithItsCodeAndTheServerEndsTcp)
{
    // A code with a reason, a code in the 4000 range, and an empty close each come back to the
    // client; the empty one reads as 1005.
    const std::pair<QByteArray, quint16> cases[] = {{closePayload(1000, "bye"), 1000}, {closePayload(4001), 4001}, {{}, 1005}};
    for (const auto& [payload, expected] : cases) {
        // The counter is reset for each case, so each one waits for its own done.
        dones = 0;
        RawClient client(port());
        ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
        client.send(Opcode::close, payload);
        EXPECT_EQ(client.awaitClose(), expected);
        EXPECT_TRUE(client.waitForDisconnect());
        EXPECT_TRUE(testing::waitUntil([this] { return dones == 1; }));
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConformanceTest, TcpDroppedWithoutCloseIsDoneWithoutError)
{
    {
        RawClient client(port());
        ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    }
    EXPECT_TRUE(testing::waitUntil([this] { return dones == 1; }));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ConformanceTest, InvalidUpgradeRequestsGet400AndNoConnection)
{
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray mustContain;
    };
    const QByteArray key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const Case cases[] = {
        {"plain GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "400 Bad Request"},
        {"POST", "POST / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "Sec-WebSocket-Version: 13\r\n\r\n", "400"},
        {"wrong version", "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "Sec-WebSocket-Version: 8\r\n\r\n",
         "Sec-WebSocket-Version: 13"},
        {"short key", "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: AAAA\r\nSec-WebSocket-Version: 13\r\n\r\n", "400"},
        {"no Connection: Upgrade", "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n" + key + "Sec-WebSocket-Version: 13\r\n\r\n", "400"},
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", "400"},
    };
    // Each bad request gets a 400 and a disconnect; for the wrong version, the response also names
    // the version that is supported.
    for (const Case& c : cases) {
        RawClient client(port());
        client.sendRaw(c.request);
        EXPECT_TRUE(client.waitForDisconnect()) << c.name;
        const QByteArray response = client.takeRaw();
        EXPECT_TRUE(response.startsWith("HTTP/1.1 400 Bad Request\r\n")) << c.name << ": " << response.toStdString();
        EXPECT_TRUE(response.contains(c.mustContain)) << c.name;
    }
    EXPECT_TRUE(connections.isEmpty());
    EXPECT_EQ(requests.first(), "http://x/");
    EXPECT_EQ(requests.size(), 5); // the garbage is no request
    expectStillServing();
}

TEST_F(ConformanceTest, RequestsAreReportedWithTheirFullUri)
{
    RawClient client(port());
    ASSERT_TRUE(client.handshake().startsWith("HTTP/1.1 101"));
    // The reported URI joins the host with the full request target, query included.
    EXPECT_EQ(requests, QStringList{"http://127.0.0.1/some/path?q=1"});
}

TEST_F(ConformanceTest, OversizedHeadGets431AndASilentClientIsDropped)
{
    {
        RawClient client(port());
        // A head of more than 20,000 bytes that never reaches its blank line is answered with 431,
        // and the connection closes.
        client.sendRaw("GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(20000, 'a'));
        EXPECT_TRUE(client.waitForDisconnect());
        EXPECT_TRUE(client.takeRaw().startsWith("HTTP/1.1 431 "));
    }
    {
        RawClient client(port());
        client.sendRaw("GET / HTTP/1.1\r\n"); // and then nothing
        // After the fixture's 300 ms handshake time-out, the incomplete head is answered with 408.
        EXPECT_TRUE(client.waitForDisconnect(std::chrono::seconds(3)));
        EXPECT_TRUE(client.takeRaw().startsWith("HTTP/1.1 408 "));
    }
    // Both rejections are reported through requestRejected.
    EXPECT_EQ(rejections.size(), 2);
    expectStillServing();
}

class ConnectionLimitTest : public EchoFixture {
protected:
    static ws::WebSocketLimits twoConnections()
    {
        ws::WebSocketLimits limits = shortLimits();
        // Only maxConnections differs from the fixture's short limits.
        limits.maxConnections = 2;
        return limits;
    }
    ConnectionLimitTest() : EchoFixture(twoConnections()) {}
};

TEST_F(ConnectionLimitTest, ConnectionsAboveTheLimitGet503UntilOneLeaves)
{
    auto first = std::make_unique<RawClient>(port());
    ASSERT_TRUE(first->handshake().startsWith("HTTP/1.1 101"));
    RawClient second(port());
    ASSERT_TRUE(second.handshake().startsWith("HTTP/1.1 101"));
    {
        RawClient third(port());
        // The third client sends no request and still gets a 503, then is disconnected.
        EXPECT_TRUE(third.waitForDisconnect());
        EXPECT_TRUE(third.takeRaw().startsWith("HTTP/1.1 503 "));
    }
    // Dropping the first client frees a slot once its done is reported; only after that can a
    // fourth client upgrade.
    first.reset();
    ASSERT_TRUE(testing::waitUntil([this] { return dones == 1; }));
    RawClient fourth(port());
    EXPECT_TRUE(fourth.handshake().startsWith("HTTP/1.1 101"));
}

TEST(PerMessageDeflateNegotiationTest, OffersAreAcceptedOrDeclinedAsTheyAsk)
{
    struct Case {
        QByteArray header;
        std::optional<QByteArray> response;
    };
    // Server parameters that are accepted are echoed back, and a quoted value comes back without
    // quotes. Values such as 16, 7, a leading-zero 010, a missing value, an unknown parameter or a
    // repeated parameter decline the offer. In a list of offers, the first acceptable
    // permessage-deflate offer wins.
    const Case cases[] = {
        {"permessage-deflate", "permessage-deflate"},
        {"permessage-deflate; client_max_window_bits", "permessage-deflate"},
        {"permessage-deflate; client_max_window_bits=10; client_no_context_takeover", "permessage-deflate"},
        {"permessage-deflate; server_no_context_takeover", "permessage-deflate; server_no_context_takeover"},
        {"permessage-deflate; server_max_window_bits=10", "permessage-deflate; server_max_window_bits=10"},
        {"permessage-deflate; server_max_window_bits=\"9\"", "permessage-deflate; server_max_window_bits=9"},
        {"permessage-deflate; server_max_window_bits=16", std::nullopt},
        {"permessage-deflate; server_max_window_bits", std::nullopt},
        {"permessage-deflate; server_max_window_bits=010", std::nullopt},
        {"permessage-deflate; client_max_window_bits=7", std::nullopt},
        {"permessage-deflate; server_no_context_takeover=1", std::nullopt},
        {"permessage-deflate; unknown_parameter", std::nullopt},
        {"permessage-deflate; server_no_context_takeover; server_no_context_takeover", std::nullopt},
        {"x-webkit-deflate-frame, permessage-deflate; foo, permessage-deflate; server_max_window_bits=12",
         "permessage-deflate; server_max_window_bits=12"},
        {"x-webkit-deflate-frame", std::nullopt},
    };
    for (const Case& c : cases) {
        // The header is passed as a list of header values.
        const auto agreement = ws::negotiatePerMessageDeflate({c.header});
        ASSERT_EQ(agreement.has_value(), c.response.has_value()) << c.header.toStdString();
        if (agreement) {
            EXPECT_EQ(agreement->responseHeader, *c.response) << c.header.toStdString();
        }
    }
}

} // namespace
} // namespace tavlin
