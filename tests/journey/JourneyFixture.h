#pragma once

#include "app/shell/AppServices.h"
#include "app/shell/QuorvelApp.h"

#include "fakes/FakeProviderServer.h"
#include "fakes/FakeReply.h"
#include "platform/system/ManualClock.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QModelIndex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

class QAbstractItemModel;

namespace quorvel::test {

// The real application in a fresh home, as a user meets it: the main window
// with its services and store, the offscreen platform, the fake provider
// server in the home's providers.conf and the application's delays on a
// manual clock. Every journey drives it only through key and mouse events on
// the window; these are the hands and eyes they share.
class JourneyFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    AppServices &services() { return m_app->services(); }

    // The visible item under `root` (in the scene's tree, where a view's
    // delegates live) for which `matches` holds.
    template<typename Predicate>
    static QQuickItem *visibleItem(QQuickItem *root, Predicate matches)
    {
        for (QQuickItem *child : root->childItems()) {
            if (!child->isVisible())
                continue;
            if (matches(child))
                return child;
            if (QQuickItem *found = visibleItem(child, matches))
                return found;
        }
        return nullptr;
    }

    // The visible item named `name`, once the window shows one.
    QQuickItem *waitForItem(const char *name);
    // The visible item showing exactly `text`, once the window shows one.
    QQuickItem *waitForText(const QString &text);

    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks the field until it has the focus, then types `text` into it.
    void typeInto(const char *field, const QString &text);
    void typeText(const QString &text);
    void pressCtrl(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier);

    // What a text item shows: a rich-text item's plain text, else its text.
    static QString shownText(const QQuickItem *item);
    bool isShowing(const QString &text) const;

    // Clicks `item` until `done` holds: it may still be moving into place.
    template<typename Condition>
    bool clickUntil(QQuickItem *item, Condition done)
    {
        return processEventsUntil(
            [&] {
                click(item);
                return done();
            },
            300);
    }

    // Processes events with the manual clock following real time, until
    // `condition` holds: for the recording, whose sound comes in real time.
    template<typename Condition>
    bool followRealTimeUntil(Condition condition)
    {
        QElapsedTimer real;
        real.start();
        qint64 followed = 0;
        return processEventsUntil([&] {
            const qint64 elapsed = real.elapsed();
            m_clock->advance(std::chrono::milliseconds(elapsed - followed));
            followed = elapsed;
            return condition();
        });
    }

    // Processes events, moving the manual clock on a quarter second whenever
    // nothing else happens, until `condition` holds (at most five minutes of
    // the clock).
    template<typename Condition>
    bool advanceUntil(Condition condition)
    {
        for (int round = 0; round < 1200; ++round) {
            if (processEventsUntil(condition, 20))
                return true;
            m_clock->advance(std::chrono::milliseconds(250));
        }
        return condition();
    }

    // A new user's sign-up on the sign-in screen, into the empty library.
    void signUp(const QString &fullName, const QString &email, const QString &password);

    // File > Import (Ctrl+Shift+I): the folder typed into the importer's
    // location field, the files `names` clicked there (Ctrl adds each after
    // the first), then "Open".
    void importThroughDialog(const QString &folder, const QStringList &names);

    // The library's list and its rows.
    QQuickItem *recordingList() { return waitForItem("recordingList"); }
    static QAbstractItemModel *rowsOf(const QQuickItem *list);
    // The row of the item `recordingId`; invalid when it is not listed.
    static QModelIndex rowOf(const QAbstractItemModel *rows, const QString &recordingId);
    // The id of the row titled `title`; empty when none is.
    static QString idOfTitle(const QAbstractItemModel *rows, const QString &title);
    // The delegate of the item `recordingId` in `list`.
    static QQuickItem *rowItem(QQuickItem *list, const QString &recordingId);
    // Selects the row: its window opens in the detail column. A new user's
    // first window starts the guided tour, which is skipped.
    void openRow(QQuickItem *list, const QString &recordingId, bool skippingTour);

    QQuickWindow *m_window = nullptr;
    FakeProviderServer m_server;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());

private:
    // Each journey in a home of its own, as a new user starts: journeys
    // sharing a process never meet the previous one's accounts and files.
    void enterFreshHome();
    void leaveHome();

    QTemporaryDir m_home;
    std::map<const char *, QByteArray> m_previousFolders;
    std::unique_ptr<QuorvelApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

// A provider's whole (unstreamed) chat answer, as the title request gets it.
FakeReply titleAnswer(const QString &title);
// Everything the fake provider server was sent, bodies joined: what the
// application told the provider.
QString sentToProvider(const FakeProviderServer &server);

} // namespace quorvel::test
