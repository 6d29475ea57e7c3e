// The swipe row (LazySwipeAction.qml) driven by the mouse: dragging it
// sideways reveals the buttons of the enabled actions, a button runs its
// action and closes the row, and a leading-edge row opens the other way.

#include "QmlViewFixture.h"

#include "app/components/LazySwipeActionModel.h"

#include <QQmlComponent>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace quorvel;

namespace {

constexpr int rowWidth = 400;
constexpr int rowHeight = 60;
constexpr int buttonWidth = 70;

struct ActionSpec
{
    const char *icon;
    const char *tint;
    bool isEnabled;
};

class LazySwipeActionViewTest : public test::QmlViewFixture
{
protected:
    enum Edge { Leading, Trailing }; // as the row's own enumeration

    // A row on `edge` with one action per spec; each action's presses are counted.
    void show(Edge edge, std::initializer_list<ActionSpec> specs)
    {
        m_row = load(QStringLiteral("components/LazySwipeAction.qml"),
                     {{QStringLiteral("edge"), int(edge)}, {QStringLiteral("buttonWidth"), buttonWidth}},
                     QSize(rowWidth, rowHeight));
        ASSERT_TRUE(m_row);
        QQmlComponent component(qmlEngine(m_row), QUrl(QStringLiteral("qrc:/Quorvel/components/SwipeAction.qml")));
        QQmlListReference actions(m_row, "actions");
        for (const ActionSpec &spec : specs) {
            QObject *action =
                component.createWithInitialProperties({{QStringLiteral("icon"), QString::fromLatin1(spec.icon)},
                                                       {QStringLiteral("tint"), QColor(QString::fromLatin1(spec.tint))},
                                                       {QStringLiteral("isEnabled"), spec.isEnabled}});
            ASSERT_TRUE(action) << component.errorString().toStdString();
            action->setParent(m_row);
            m_presses[QString::fromLatin1(spec.icon)] = std::make_shared<QSignalSpy>(action, SIGNAL(action()));
            actions.append(action);
        }
        settle(400); // the row's insertion
    }

    // Drags the row by `dx` across its middle, then lets it snap.
    void drag(int dx)
    {
        const QPoint start(dx < 0 ? rowWidth - 20 : 20, rowHeight / 2);
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start);
        constexpr int steps = 10;
        for (int step = 1; step <= steps; ++step) {
            QTest::mouseMove(window(), start + QPoint(dx * step / steps, 0), 16);
        }
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0), 16);
        settle(900);
    }

    double scrollOffset() const { return m_row->property("scrollOffset").toDouble(); }
    // A button by its symbol, searched in the item tree: the buttons come
    // from a Repeater, which does not make them QObject children.
    QQuickItem *button(const char *icon) const
    {
        return findItem(m_row, QStringLiteral("swipeActionButton_") + QLatin1String(icon));
    }
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *childItem : item->childItems()) {
            if (QQuickItem *found = findItem(childItem, name))
                return found;
        }
        return nullptr;
    }
    double opacityOf(const char *name) const { return child(QLatin1String(name))->opacity(); }
    QColor colorOf(const char *name) const { return child(QLatin1String(name))->property("color").value<QColor>(); }
    // Where an item is drawn across the window.
    QRectF sceneRect(const QQuickItem *item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).normalized();
    }
    int presses(const char *icon) { return int(m_presses.at(QString::fromLatin1(icon))->count()); }

    QQuickItem *m_row = nullptr;
    std::map<QString, std::shared_ptr<QSignalSpy>> m_presses;
};

TEST_F(LazySwipeActionViewTest, ADragRevealsTheEnabledButtonsOnTheTrailingSide)
{
    show(Trailing, {{"pencil", "#3478f6", true}, {"star.fill", "#f5a623", false}, {"trash", "#ff3b30", true}});
    EXPECT_EQ(scrollOffset(), 0);
    EXPECT_EQ(opacityOf("buttonsArea"), 0);
    EXPECT_EQ(opacityOf("leadingTint"), 0);
    EXPECT_EQ(opacityOf("trailingTint"), 0);
    EXPECT_FALSE(button("star.fill")); // not enabled: left out
    ASSERT_TRUE(button("pencil") && button("trash"));

    drag(-160);
    EXPECT_EQ(scrollOffset(), -2 * buttonWidth);
    EXPECT_EQ(opacityOf("buttonsArea"), 1);
    // Behind the content the first action's tint, behind the scroll view the last one's.
    EXPECT_EQ(opacityOf("leadingTint"), 1);
    EXPECT_EQ(colorOf("leadingTint"), QColor(QStringLiteral("#3478f6")));
    EXPECT_EQ(opacityOf("trailingTint"), 1);
    EXPECT_EQ(colorOf("trailingTint"), QColor(QStringLiteral("#ff3b30")));
    // The buttons in list order at the trailing edge, in full view.
    EXPECT_EQ(sceneRect(button("pencil")), QRectF(rowWidth - 2 * buttonWidth, 0, buttonWidth, rowHeight));
    EXPECT_EQ(sceneRect(button("trash")), QRectF(rowWidth - buttonWidth, 0, buttonWidth, rowHeight));
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(LazySwipeActionViewTest, AButtonRunsItsActionClosesTheRowAndPausesClicks)
{
    show(Trailing, {{"pencil", "#3478f6", true}, {"trash", "#ff3b30", true}});
    drag(-160);
    ASSERT_EQ(scrollOffset(), -2 * buttonWidth);

    click(button("trash"));
    EXPECT_EQ(presses("trash"), 1);
    EXPECT_EQ(presses("pencil"), 0);
    EXPECT_FALSE(m_row->property("isEnabled").toBool());
    EXPECT_FALSE(m_row->isEnabled());
    settle(700);
    EXPECT_EQ(scrollOffset(), 0);
    EXPECT_EQ(opacityOf("buttonsArea"), 0);

    // While the pause lasts, the row cannot be opened again.
    drag(-160);
    EXPECT_EQ(scrollOffset(), 0);
    clock().advance(LazySwipeActionModel::clickPause - std::chrono::milliseconds(1));
    EXPECT_FALSE(m_row->isEnabled());
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(m_row->isEnabled());
    drag(-160);
    EXPECT_EQ(scrollOffset(), -2 * buttonWidth);
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(LazySwipeActionViewTest, ALeadingRowOpensFromTheLeadingSideMirrored)
{
    show(Leading, {{"pencil", "#3478f6", true}, {"trash", "#ff3b30", true}});
    drag(-160); // the wrong way: the row stays at rest
    EXPECT_EQ(scrollOffset(), 0);

    drag(160);
    EXPECT_EQ(scrollOffset(), -2 * buttonWidth);
    // The first action next to the content, the last one at the leading edge,
    // and the symbols upright.
    EXPECT_EQ(sceneRect(button("pencil")), QRectF(buttonWidth, 0, buttonWidth, rowHeight));
    EXPECT_EQ(sceneRect(button("trash")), QRectF(0, 0, buttonWidth, rowHeight));
    EXPECT_EQ(sceneRect(child(QStringLiteral("rowContent"))), QRectF(2 * buttonWidth, 0, rowWidth, rowHeight));
    EXPECT_EQ(std::fmod(button("pencil")->rotation() + child(QStringLiteral("swipeScrollView"))->rotation(), 360), 0);
    EXPECT_EQ(colorOf("leadingTint"), QColor(QStringLiteral("#3478f6")));
    EXPECT_EQ(colorOf("trailingTint"), QColor(QStringLiteral("#ff3b30")));

    click(button("pencil"));
    EXPECT_EQ(presses("pencil"), 1);
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(LazySwipeActionViewTest, DraggingPastTheRestLeavesTheRowAtRest)
{
    show(Trailing, {{"trash", "#ff3b30", true}});
    const QPoint start(20, rowHeight / 2);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window(), start + QPoint(12 * step, 0), 16);
    // Held past its rest, the content does not move and no tint shows.
    EXPECT_EQ(scrollOffset(), 0);
    EXPECT_EQ(sceneRect(child(QStringLiteral("rowContent"))).x(), 0);
    EXPECT_EQ(opacityOf("trailingTint"), 0);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(120, 0), 16);
    settle(700);
    EXPECT_EQ(scrollOffset(), 0);
}

TEST_F(LazySwipeActionViewTest, WithoutEnabledActionsTheRowCannotOpen)
{
    show(Trailing, {{"trash", "#ff3b30", false}});
    EXPECT_EQ(child(QStringLiteral("buttonsArea"))->width(), 0);
    drag(-160);
    EXPECT_EQ(scrollOffset(), 0);
    EXPECT_FALSE(child(QStringLiteral("trailingTint"))->isVisible());
    EXPECT_EQ(m_warnings, QStringList());
}

} // namespace
