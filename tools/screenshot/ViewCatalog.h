#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QQuickItem;

namespace quorvel {
class AppServices;
}

namespace quorvel::screenshot {

// What the command line asked of the view: its fixture options
// (--mode register, --fixture wrong-password, ...).
using FixtureOptions = std::map<QString, QString>;

// One view the tool can draw: its QML file, a short help text for its
// fixture options, and the fixture that puts real state into it before the
// picture is taken (it may run the application's own services against the
// tool's temporary data folder). Adding a view is adding one entry.
// The services the fixtures fill; main sets them before a view is prepared.
void useServices(AppServices *services);

struct ViewEntry
{
    QString name;
    QString qmlUrl;
    QString fixtureHelp;
    std::function<void(QQuickItem *root, const FixtureOptions &options)> prepare;
};

const std::vector<ViewEntry> &viewCatalog();
const ViewEntry *findView(const QString &name);

} // namespace quorvel::screenshot
