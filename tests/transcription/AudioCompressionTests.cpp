// A compressed copy of a recording is private speech: it is made in the
// application's private temporary folder, never in the shared one.

#include "platform/system/PrivateTemporaryFolder.h"
#include "support/AudioFixtures.h"
#include "support/FileModes.h"
#include "support/RunTask.h"
#include "support/ScopedUmask.h"
#include "support/TestEnvironment.h"
#include "transcription/AudioCompression.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorvel;

class AudioCompressionTest : public test::TestEnvironment
{
};

TEST_F(AudioCompressionTest, TheCopyIsPrivateAndGoesAtExit)
{
    test::ScopedUmask usual(022);
    const QString source = documentsFolder() + "/talk.wav";
    test::writeSineWav(source, 48000, 2, 1.0);

    const QString copy = test::runTask(AudioCompression::compress(source, {}));

    EXPECT_TRUE(copy.startsWith(PrivateTemporaryFolder::location() + '/')) << copy.toStdString();
    EXPECT_EQ(test::modeOf(copy), 0600);
    EXPECT_EQ(test::modeOf(QFileInfo(copy).path()), 0700);
    EXPECT_GT(QFileInfo(copy).size(), 0);
    PrivateTemporaryFolder::removeAll();
    EXPECT_FALSE(QFileInfo::exists(copy));
}
