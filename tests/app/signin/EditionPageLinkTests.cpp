// The sign-in screen's link to the running edition's web page: shown only
// when there is an address, named after the edition, opened in the browser.

#include "QmlViewFixture.h"

#include "app/shell/ViewWindow.h"
#include "app/signin/LegalLinksModel.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class EditionPageLinkTest : public test::QmlViewFixture
{
protected:
    // The sign-in screen of `edition` in its window, with `address` as the edition's page.
    QQuickItem *showSignIn(AppInfo::Edition edition, const QString &address)
    {
        // The old window goes before the restart, so its QML does not outlive the run it was made
        // in. The address is set before show(), so the link is already right when the window
        // appears.
        m_view.reset();
        restartAs(edition);
        m_view = std::make_unique<ViewWindow>(m_engine, QStringLiteral("qrc:/Quorvel/signin/AuthView.qml"), 1280, 820);
        if (!m_view->window())
            return nullptr;
        m_view->content()->setProperty("appStoreURL", QUrl(address));
        m_view->window()->show();
        settle(100);
        return m_view->content();
    }

    // Member destructors run after TearDown(), so without this reset the view would still exist
    // while the base fixture cleans up.
    void TearDown() override
    {
        m_view.reset();
        QmlViewFixture::TearDown();
    }

    // Null when no item has that object name.
    QQuickItem *named(const char *name) const
    {
        return m_view->content()->findChild<QQuickItem *>(QLatin1String(name));
    }

    // Declared before m_view, so it is destroyed after the view built on it.
    QQmlEngine m_engine;
    std::unique_ptr<ViewWindow> m_view;
};

TEST_F(EditionPageLinkTest, NoAddressNoLink)
{
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        ASSERT_TRUE(showSignIn(edition, QString()));
        // The item exists without an address too and is only hidden.
        EXPECT_FALSE(named("appStoreLink")->isVisible());
    }
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(EditionPageLinkTest, TheLinkNamesTheEditionAndOpensItsPage)
{
    const struct
    {
        AppInfo::Edition edition;
        const char *address;
        const char *text;
    } cases[] = {{AppInfo::Edition::Meeting, "https://velmont.com/quorvel/", "Visit the Quorvel website"},
                 {AppInfo::Edition::Lecture, "https://velmont.com/lectorix/", "Visit the Lectorix website"}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        ASSERT_TRUE(showSignIn(testCase.edition, QString::fromLatin1(testCase.address)));
        QQuickItem *link = named("appStoreLink");
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->isVisible());
        EXPECT_EQ(link->property("text").toString(), QLatin1String(testCase.text));

        auto *links = qobject_cast<LegalLinksModel *>(named("legalLinks")->property("view").value<QObject *>());
        ASSERT_TRUE(links);
        QList<QUrl> opened;
        // Takes the place of opening the browser, so the click only records the address. Returning
        // true reports it as opened.
        links->setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // mouseClick() takes window coordinates, so the middle of the link is mapped to the scene:
        // an unscaled link of 100 by 20 at (40, 60) is clicked at (90, 70).
        const QPointF center = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
        QTest::mouseClick(m_view->window(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
        // Exactly one entry: a click opens the page once.
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromLatin1(testCase.address))});
    }
    EXPECT_EQ(m_warnings, QStringList());
}

} // namespace
