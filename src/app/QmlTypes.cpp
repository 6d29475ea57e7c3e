/*
 * Makes the view classes creatable from QML and offers the theme as a singleton, all under one
 * module name and version.
 */
#include "QmlTypes.h"

#include "AppTheme.h"
#include "MacAuthView.h"
#include "MacCommands.h"
#include "MacLegalLinks.h"
#include "MacLibraryView.h"
#include "MacRootView.h"

#include <QQmlEngine>

namespace quorvel {

void registerQmlTypes()
{
    constexpr auto uri = "Quorvel.Views";
    qmlRegisterType<MacAuthView>(uri, 1, 0, "MacAuthView");
    qmlRegisterType<MacCommands>(uri, 1, 0, "MacCommands");
    qmlRegisterType<MacLegalLinks>(uri, 1, 0, "MacLegalLinks");
    qmlRegisterType<MacLibraryView>(uri, 1, 0, "MacLibraryView");
    qmlRegisterType<MacRootView>(uri, 1, 0, "MacRootView");
    // The engine calls this factory when QML first uses the singleton and then owns the object, so
    // nothing here deletes it.
    qmlRegisterSingletonType<AppTheme>(uri, 1, 0, "AppTheme",
                                       [](QQmlEngine *, QJSEngine *) -> QObject * { return new AppTheme; });
}

} // namespace quorvel
