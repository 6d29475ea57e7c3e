#pragma once

#include "QtWarningCollector.h"

#include "app/shell/AppServices.h"
#include "fakes/ScriptedAudioRecorder.h"
#include "services/RecordingManager.h"
#include "support/WithServices.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

// Loads views of the module "Quorvel" offscreen in the Fusion style, each in
// an application window with the app's palette (light unless a test chooses
// dark) and font, with a recording manager whose
// recorders follow a script. Every QML warning is collected: a view test
// expects none.
class QmlViewFixture : public WithServices<AppServices>
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The services with recorders that follow the script.
    std::unique_ptr<AppServices> makeServices() override;

    // Creates the module's `file` ("library/LibraryView.qml") with `properties` in a window of `size`.
    QQuickItem *load(const QString &file, const QVariantMap &properties, QSize size);
    QImage render();
    // Saves `image` as <name>.png into QUORVEL_SCREENSHOT_DIR when that is set.
    static void keep(const QImage &image, const QString &name);
    // Closes the loaded view and frees its states.
    void unload();
    // The window the loaded view is in, for key and mouse events.
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *child(const QString &objectName) const;
    // A click in the middle of `item`, then a moment for the view to follow.
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    // Types plain ASCII text into the item that has the focus.
    void type(const QString &text);
    // Lets animations and queued work finish (real time, at most `ms`).
    void settle(int ms = 300);

    RecordingManager &manager() { return services().recordings(); }
    RecorderScript &script() { return *m_script; }
    // Starts over with the given edition (new clock, new manager).
    void restartAs(AppInfo::Edition edition);

    // A view's state object, kept until the loaded view is gone.
    template<typename State>
    State &makeState()
    {
        auto state = std::make_unique<State>();
        State &created = *state;
        m_states.push_back(std::move(state));
        return created;
    }

    QStringList m_warnings;
    // Views are loaded behind the application's net, which refuses remote
    // loads; a test of what a view itself would load turns it off.
    bool m_refuseRemoteLoads = true;

private:
    std::unique_ptr<QQuickWindow> makeWindow();
    void closeView();

    std::shared_ptr<RecorderScript> m_script;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::vector<std::unique_ptr<QObject>> m_states;
    QQuickItem *m_root = nullptr;
    std::optional<QtWarningCollector> m_collector;
};

} // namespace quorvel::test
