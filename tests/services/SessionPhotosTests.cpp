// The photos of a recording: numbered from 0, read up to the first gap,
// written privately and in one step, encoded off the main thread where a
// later change overtakes an earlier save.

#include "RecordingFolderFixture.h"

#include "services/SessionPhotos.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace quorvel;

namespace {

QImage filled(int width, Qt::GlobalColor color)
{
    QImage photo(width, 30, QImage::Format_RGB32);
    photo.fill(color);
    return photo;
}

} // namespace

class SessionPhotosTest : public test::RecordingFolderFixture
{
protected:
    void SetUp() override
    {
        RecordingFolderFixture::SetUp();
        createFolder();
    }

    SessionPhotos &photos() { return m_photos; }

private:
    SessionPhotos m_photos;
};

TEST_F(SessionPhotosTest, SessionPhotosAreNumberedFromZeroAndReadUpToTheFirstGap)
{
    const QString id = QStringLiteral("1700000000");
    QList<QImage> images;
    for (int index = 0; index < 5; ++index) {
        QImage photo(40 + index, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        images.append(photo);
    }
    test::runTask(photos().saveSessionPhotos(images, id));
    for (int index = 0; index < 5; ++index)
        EXPECT_TRUE(QFile::exists(SessionPhotos::sessionPhotoPath(id, index))) << index;

    // At most four are read, in order.
    const QList<QImage> loaded = photos().loadSessionPhotos(id);
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[3].width(), 43);

    // Deleting removes indices 0 to 3 only.
    photos().deleteSessionPhotos(id);
    EXPECT_FALSE(QFile::exists(SessionPhotos::sessionPhotoPath(id, 0)));
    EXPECT_TRUE(QFile::exists(SessionPhotos::sessionPhotoPath(id, 4)));

    // A missing index ends the scan; a file that is no image is skipped.
    test::runTask(photos().saveSessionPhotos(images.mid(0, 3), id));
    QFile::remove(SessionPhotos::sessionPhotoPath(id, 1));
    EXPECT_EQ(photos().loadSessionPhotos(id).size(), 1);
    QFile broken(SessionPhotos::sessionPhotoPath(id, 1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(photos().loadSessionPhotos(id).size(), 2);
}

TEST_F(SessionPhotosTest, PhotosOfAnIdThatIsNoPlainFileNameAreNeverTouched)
{
    QImage photo(10, 10, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QStringList before = QDir(recordingsFolder() + QStringLiteral("/..")).entryList(QDir::Files);
    test::runTask(photos().saveSessionPhotos({photo}, QStringLiteral("../escape")));
    EXPECT_EQ(QDir(recordingsFolder() + QStringLiteral("/..")).entryList(QDir::Files), before);
    EXPECT_TRUE(photos().loadSessionPhotos(QStringLiteral("../escape")).isEmpty());
}

TEST_F(SessionPhotosTest, ASaveOvertakenWhileEncodingWritesNothing)
{
    const QString id = QStringLiteral("1700000000");
    struct Step
    {
        const char *what;
        // What follows the first save before it has finished encoding.
        std::function<void(SessionPhotos &)> next;
        int widthAtZero; // 0: no photo at index 0
    };
    const Step steps[] = {
        {"a delete", [&](SessionPhotos &store) { store.deleteSessionPhotos(id); }, 0},
        {"a newer save",
         [&](SessionPhotos &store) { test::runTask(store.saveSessionPhotos({filled(21, Qt::blue)}, id)); }, 21},
        {"a save of another recording",
         [&](SessionPhotos &store) { test::runTask(store.saveSessionPhotos({filled(22, Qt::blue)}, "other")); }, 20},
    };
    for (const Step &step : steps) {
        photos().deleteSessionPhotos(id);
        auto first = photos().saveSessionPhotos({filled(20, Qt::red)}, id);
        step.next(photos());
        test::runTask(std::move(first));
        settle();

        const QList<QImage> loaded = photos().loadSessionPhotos(id);
        EXPECT_EQ(loaded.isEmpty() ? 0 : loaded[0].width(), step.widthAtZero) << step.what;
    }
}

TEST_F(SessionPhotosTest, PhotosAreTheUsersAloneAndNothingHalfWrittenIsLeft)
{
    const test::ScopedUmask everyoneMayRead(0);
    test::runTask(photos().saveSessionPhotos({filled(20, Qt::red), filled(21, Qt::green)}, "1700000000"));

    EXPECT_EQ(folderContents(), QStringList({"1700000000_photo_0.jpg", "1700000000_photo_1.jpg"}));
    for (const QString &name : folderContents())
        EXPECT_EQ(modeOf(pathInFolder(name)), 0600) << name.toStdString();
}

// An edit of the photo list: the new files replace the old ones before any
// file is removed, the later photos move up, and never more than four are kept.
TEST_F(SessionPhotosTest, ReplacingMirrorsTheListWithoutLosingPhotosOnTheWay)
{
    const QString id = QStringLiteral("1700000002");
    test::runTask(photos().saveSessionPhotos({filled(40, Qt::red), filled(41, Qt::green), filled(42, Qt::blue)}, id));

    test::runTask(photos().replaceSessionPhotos({filled(40, Qt::red), filled(42, Qt::blue)}, id));
    QList<QImage> loaded = photos().loadSessionPhotos(id);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].width(), 40);
    EXPECT_EQ(loaded[1].width(), 42);
    EXPECT_FALSE(QFile::exists(SessionPhotos::sessionPhotoPath(id, 2)));

    QList<QImage> many;
    for (int index = 0; index < 6; ++index)
        many.append(filled(50 + index, Qt::gray));
    test::runTask(photos().replaceSessionPhotos(many, id));
    EXPECT_EQ(photos().loadSessionPhotos(id).size(), 4);
    EXPECT_FALSE(QFile::exists(SessionPhotos::sessionPhotoPath(id, 4)));

    // An image that cannot be encoded is left out and the next one moves up.
    test::runTask(photos().replaceSessionPhotos({QImage(), filled(60, Qt::gray)}, id));
    loaded = photos().loadSessionPhotos(id);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].width(), 60);
    EXPECT_FALSE(QFile::exists(SessionPhotos::sessionPhotoPath(id, 1)));
}
