// Every view of the screenshot catalogue, in the states its pictures show,
// as a screen reader and a keyboard-only user meet it: the accessibility
// tree of the window (what AT-SPI hands a screen reader), walked without a
// bus. Each control a person acts on that the tree shows must have a name,
// and take the keyboard's focus (itself, or as a row or segment of the list
// or group that takes it); the table below pins the names of the controls
// that had none, with their state where they have one.

#include "QmlViewFixture.h"

#include "app/recording/RecordingTourModel.h"
#include "platform/system/Environment.h"
#include "screenshot/ViewCatalog.h"

#include <QAccessible>
#include <QQuickItem>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A view of the catalogue with the options of one of its pictures.
struct CatalogState
{
    const char *view;
    const char *mode;
    const char *fixture;
};

std::ostream &operator<<(std::ostream &out, const CatalogState &state)
{
    return out << state.view << " --mode " << state.mode << " --fixture " << state.fixture;
}

// What a control is to a screen reader, worked out as Qt Quick does once a
// screen reader listens: the offscreen platform has no accessibility bridge,
// so the controls never switch theirs on and only items with Accessible
// properties of their own are in the tree. A button is then named after its
// text unless the view names it; a field only by the name the view gives it.
struct Control
{
    QString kind;
    QString name;
    bool takesItsOwnFocus = false;
};

QString explicitName(QQuickItem *item)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    return node ? node->text(QAccessible::Name) : QString();
}

bool explicitRole(QQuickItem *item, QAccessible::Role role)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    return node && node->role() == role;
}

// The control `item` is, if it is one a person acts on or reads by keyboard.
std::optional<Control> controlOf(QQuickItem *item)
{
    const QString named = explicitName(item);
    if (item->inherits("QQuickAbstractButton"))
        return Control{QStringLiteral("button"), named.isEmpty() ? item->property("text").toString() : named,
                       item->activeFocusOnTab()};
    // A field's placeholder reaches AT-SPI as its description only: a field
    // without a name of its own is read out as "text", nothing more.
    if (item->inherits("QQuickTextField") || item->inherits("QQuickTextArea"))
        return Control{QStringLiteral("field"), named, item->activeFocusOnTab()};
    if (item->inherits("QQuickSlider") || item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox"))
        return Control{QString::fromLatin1(item->metaObject()->className()), named, item->activeFocusOnTab()};
    // Read-only text of a view (a summary, an answer, and the transcript,
    // a list of its paragraphs read out as one text).
    if ((item->inherits("QQuickTextEdit") && item->property("readOnly").toBool())
        || explicitRole(item, QAccessible::EditableText))
        return Control{QStringLiteral("read-only text"), named, item->activeFocusOnTab()};
    for (const QAccessible::Role role : {QAccessible::Button, QAccessible::Link, QAccessible::ListItem,
                                         QAccessible::RadioButton, QAccessible::CheckBox, QAccessible::Grouping}) {
        if (explicitRole(item, role))
            return Control{QStringLiteral("role %1").arg(int(role)), named, item->activeFocusOnTab()};
    }
    return std::nullopt;
}

// A row of a list or a segment of a group is reached through its list or
// group, which takes the focus and whose keys move among them; a menu's rows
// through the menu's keys.
bool takesFocusThroughItsOwner(QQuickItem *item)
{
    if (item->inherits("QQuickMenuItem"))
        return true;
    for (QQuickItem *owner = item->parentItem(); owner; owner = owner->parentItem()) {
        if (owner->activeFocusOnTab()
            && (owner->inherits("QQuickListView") || explicitRole(owner, QAccessible::Grouping)))
            return true;
    }
    return false;
}

QString describe(const QQuickItem *item, const Control &control)
{
    const QString name =
        item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
    return QStringLiteral("%1 (%2, text \"%3\")").arg(name, control.kind, item->property("text").toString());
}

// What is wrong with the shown controls under `root`: one line each.
void findFaults(QQuickItem *root, QStringList &faults)
{
    for (QQuickItem *item : root->childItems()) {
        if (!item->isVisible() || qFuzzyIsNull(item->opacity()) || item->width() <= 0)
            continue;
        if (const std::optional<Control> control = controlOf(item)) {
            if (control->name.trimmed().isEmpty())
                faults << QStringLiteral("unnamed: ") + describe(item, *control);
            if (item->isEnabled() && !control->takesItsOwnFocus && !takesFocusThroughItsOwner(item))
                faults << QStringLiteral("takes no focus: ") + describe(item, *control);
        }
        findFaults(item, faults);
    }
}

// The items named `name` in the scene under `root` (where repeaters and
// popups put theirs), shown ones first.
void collectItems(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        collectItems(child, name, found);
    }
}

QList<QQuickItem *> sceneItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collectItems(root, name, found);
    std::stable_partition(found.begin(), found.end(), [](const QQuickItem *item) { return item->isVisible(); });
    return found;
}

QQuickItem *shownItem(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> named = sceneItems(root, name);
    return named.isEmpty() ? nullptr : named.constFirst();
}

} // namespace

class ViewAccessibilityTest : public QmlViewFixture
{
protected:
    void SetUp() override
    {
        QmlViewFixture::SetUp();
        screenshot::useServices(&services());
        Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
    }

    void TearDown() override
    {
        // A picture's recording starts its follow-up work (the action
        // items, then the wait after an analysis): none of it outlives the test.
        test::letWaitsEnd(clock());
        unload();
        screenshot::useServices(nullptr);
        QmlViewFixture::TearDown();
    }

    // Loads the view and puts the state of the picture into it.
    QQuickItem *show(const CatalogState &state)
    {
        const screenshot::ViewEntry *entry = screenshot::findView(QString::fromLatin1(state.view));
        if (!entry)
            return nullptr;
        QString file = entry->qmlUrl;
        file.remove(QStringLiteral("qrc:/Quorvel/"));
        QQuickItem *root = load(file, {}, QSize(1280, 820));
        if (!root)
            return nullptr;
        screenshot::FixtureOptions options;
        if (*state.mode)
            options[QStringLiteral("mode")] = QString::fromLatin1(state.mode);
        if (*state.fixture)
            options[QStringLiteral("fixture")] = QString::fromLatin1(state.fixture);
        entry->prepare(root, options);
        settle(100);
        return root;
    }
};

TEST_F(ViewAccessibilityTest, EveryShownControlOfTheCatalogueIsNamedAndTakesFocus)
{
    const CatalogState states[] = {
        {"AuthView", "", ""},
        {"AuthView", "register", "edition-page"},
        {"AccountSettings", "", ""},
        {"SettingsView", "models", ""},
        {"LibraryView", "", "populated"},
        {"LibraryView", "", "confirm-delete"},
        {"LibraryView", "", "action-items-all"},
        {"RecordingTasksTab", "", "all"},
        {"PlayerBar", "", ""},
        {"RecordingDetailView", "", "transcript"},
        {"RecordingDetailView", "", "summary"},
        {"RecordingDetailView", "", "export"},
        {"AskAITab", "", "chat"},
        {"AnalysisView", "", "message"},
    };
    for (const CatalogState &state : states) {
        SCOPED_TRACE(::testing::PrintToString(state));
        QQuickItem *root = show(state);
        ASSERT_TRUE(root) << m_warnings.join('\n').toStdString();
        QStringList faults;
        findFaults(window()->contentItem(), faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
}

TEST_F(ViewAccessibilityTest, ControlsAreNamedForWhatTheyDo)
{
    struct NamedControl
    {
        CatalogState state;
        const char *objectName;
        const char *name;
    };
    const NamedControl controls[] = {
        {{"AuthView", "", ""}, "submitButton", "Sign In"},
        {{"AuthView", "", ""}, "emailField", "Email"},
        {{"AuthView", "register", "edition-page"}, "fullNameField", "Full name"},
        {{"AccountSettings", "", ""}, "serverAddress", "Server address"},
        {{"AccountSettings", "", ""}, "syncFolderPath", "Sync folder"},
        {{"SettingsView", "models", ""}, "onDeviceSwitch", "On-device transcription"},
        {{"SettingsView", "models", ""}, "urlField0", "OpenAI service address"},
        {{"SettingsView", "models", ""}, "keyField0", "OpenAI key"},
        {{"SettingsView", "models", ""}, "keyField4", "Groq key"},
        {{"PlayerBar", "", ""}, "backButton", "Back 15 seconds"},
        {{"PlayerBar", "", ""}, "playPauseButton", "Play (Space)"},
        {{"PlayerBar", "", ""}, "scrubber", "Playback position"},
        {{"LibraryView", "", "populated"}, "stopButton", "Stop & Save"},
        {{"LibraryView", "", "populated"}, "discardButton", "Discard"},
        {{"LibraryView", "", "populated"}, "allRecordingsRow", "All Recordings, 3"},
        {{"LibraryView", "", "populated"}, "searchField", "Search recordings"},
        {{"RecordingDetailView", "", "transcript"}, "headerTitle", "Weekly product sync"},
        {{"RecordingDetailView", "", "transcript"}, "transcriptText", "Transcript"},
        {{"RecordingDetailView", "", "transcript"}, "renameButton", "Rename"},
        {{"RecordingDetailView", "", "summary"}, "summaryText", "Summary"},
        {{"RecordingDetailView", "", "summary"}, "groupMenuButton", "Project: Product Launch"},
        {{"RecordingDetailView", "", "export"}, "formatPicker", "Format"},
        {{"AskAITab", "", "chat"}, "contextButton", "Add context for the AI"},
        {{"AskAITab", "", "chat"}, "photosButton", "Photos sent with your requests"},
        {{"AskAITab", "", "chat"}, "questionField", "Question"},
    };
    QString shown;
    for (const NamedControl &control : controls) {
        SCOPED_TRACE(::testing::PrintToString(control.state) + " " + control.objectName);
        const QString state = ::testing::PrintToString(control.state).c_str();
        if (state != shown) {
            ASSERT_TRUE(show(control.state)) << m_warnings.join('\n').toStdString();
            shown = state;
        }
        QQuickItem *item = shownItem(window()->contentItem(), QString::fromLatin1(control.objectName));
        ASSERT_TRUE(item);
        const std::optional<Control> shown = controlOf(item);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->name, QString::fromUtf8(control.name));
    }
}

TEST_F(ViewAccessibilityTest, TheTitleIsReadOutAndChosenItemsSayTheyAreChosen)
{
    ASSERT_TRUE(show({"RecordingDetailView", "", "transcript"}));
    // The title: a heading, read out, in the Tab chain.
    QQuickItem *title = shownItem(window()->contentItem(), QStringLiteral("headerTitle"));
    ASSERT_TRUE(title);
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_FALSE(title->property("text").toString().isEmpty());
    EXPECT_EQ(heading->text(QAccessible::Name), title->property("text").toString());
    EXPECT_TRUE(title->activeFocusOnTab());

    // The tab bar: the shown tab is the checked one.
    for (int index = 0; index < 4; ++index) {
        QQuickItem *tab = shownItem(window()->contentItem(), QStringLiteral("tab%1").arg(index));
        ASSERT_TRUE(tab);
        EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(tab)->state().checked), tab->property("checked").toBool())
            << "tab " << index;
    }

    // The export sheet's format segments: the chosen one is checked.
    ASSERT_TRUE(show({"RecordingDetailView", "", "export"}));
    QQuickItem *picker = shownItem(window()->contentItem(), QStringLiteral("formatPicker"));
    ASSERT_TRUE(picker);
    const QList<QQuickItem *> segments = sceneItems(picker, QStringLiteral("segment"));
    ASSERT_GE(segments.size(), 2);
    const int chosen = picker->property("currentIndex").toInt();
    for (int index = 0; index < segments.size(); ++index) {
        QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(segments[index]);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        EXPECT_EQ(bool(segment->state().checked), index == chosen) << "segment " << index;
    }
}

// Once a screen reader listens, a control sets its own role over the one a
// view gives it (a Label reads as a label, a button as a push button): a
// link keeps the link's role, a tab the tab's.
TEST_F(ViewAccessibilityTest, LinksAndTabsKeepTheirRolesWhileAScreenReaderListens)
{
    struct Role
    {
        CatalogState state;
        const char *objectName;
        QAccessible::Role role;
    };
    const Role roles[] = {
        {{"AuthView", "", "edition-page"}, "privacyPolicyLink", QAccessible::Link},
        {{"AuthView", "", "edition-page"}, "termsOfUseLink", QAccessible::Link},
        {{"AuthView", "", "edition-page"}, "appStoreLink", QAccessible::Link},
        {{"SettingsView", "models", ""}, "accountTabButton", QAccessible::PageTab},
        {{"SettingsView", "models", ""}, "modelsTabButton", QAccessible::PageTab},
    };
    QAccessible::setActive(true);
    QString shown;
    for (const Role &expected : roles) {
        SCOPED_TRACE(expected.objectName);
        const QString state = ::testing::PrintToString(expected.state).c_str();
        if (state != shown) {
            ASSERT_TRUE(show(expected.state)) << m_warnings.join('\n').toStdString();
            shown = state;
        }
        QQuickItem *item = shownItem(window()->contentItem(), QString::fromLatin1(expected.objectName));
        ASSERT_TRUE(item);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), expected.role);
        EXPECT_EQ(node->text(QAccessible::Name), item->property("text").toString());
    }
    QAccessible::setActive(false);
}
