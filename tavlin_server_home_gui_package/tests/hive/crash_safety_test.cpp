// Kills a process that saves without pause at random moments; every reopening must give the
// last record whose frame was completely written.
#include "box_fixture.h"

#include <QProcess>
#include <QThread>

#include <random>

namespace tavlin {
namespace {

using testing::record;

class CrashSafetyTest : public testing::BoxFixture {
protected:
    static ServerStateStoreModel modelFor(long i) { return record(i % 2 == 0, QStringLiteral("/films/%1").arg(i)); }
};

TEST_F(CrashSafetyTest, EveryReopenGivesTheLastCompletelyWrittenRecord)
{
    constexpr int rounds = 200;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> killAfterMs(0, 40);
    long known = 0; // last record number found in the box
    int recoveries = 0;

    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(TAVLIN_BOX_WRITER), {"write", folder.path(), QString::number(known + 1)});
        ASSERT_TRUE(writer.waitForStarted(5000));
        QThread::msleep(static_cast<unsigned long>(killAfterMs(random)));
        writer.kill(); // SIGKILL
        ASSERT_TRUE(writer.waitForFinished(5000));

        long reported = known;
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                reported = line.toLong();
        }
        const QByteArray errors = writer.readAllStandardError();
        ASSERT_TRUE(errors.isEmpty()) << "round " << round << ": " << errors.toStdString();

        notices.clear();
        std::unique_ptr<hive::Box> box;
        ASSERT_NO_THROW(box = openBox()) << "round " << round;
        recoveries += notices.contains("Recovering corrupted box.") ? 1 : 0;
        const std::optional<ServerStateStoreModel> found = stored(*box);
        // The process may die after writing a frame and before reporting it.
        if (reported == 0) {
            EXPECT_TRUE(!found || *found == modelFor(1)) << "round " << round;
            known = found ? 1 : 0;
        } else {
            ASSERT_TRUE(found) << "round " << round;
            EXPECT_TRUE(*found == modelFor(reported) || *found == modelFor(reported + 1))
                << "round " << round << ": reported " << reported << ", found " << found->toString().toStdString();
            known = found->currentDirectory->section('/', -1).toLong();
        }
    }
    // A kill in the middle of a compaction leaves one frame more; the next write compacts.
    auto box = openBox();
    box->put(key, box->codec().record(modelFor(known + 1)));
    EXPECT_LE(box->deadFrames(), 61);
    std::printf("crash rounds: %d, last record %ld, torn tails recovered: %d\n", rounds, known, recoveries);
}

TEST_F(CrashSafetyTest, SecondProcessIsRefusedWhileTheFirstHoldsTheBox)
{
    QProcess holder;
    holder.start(QStringLiteral(TAVLIN_BOX_WRITER), {"hold", folder.path()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine(), "held\n");

    try {
        openBox();
        ADD_FAILURE() << "opened a box another process holds";
    } catch (const hive::BoxLockedError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another process"), std::string::npos) << e.what();
    }
    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_NO_THROW(openBox()); // the lock died with its process
}

} // namespace
} // namespace tavlin
