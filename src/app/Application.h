#pragma once

#include "platform/system/AppInfo.h"

#include <QObject>

class QQmlApplicationEngine;

namespace quorvel {

// Sets up the process for one edition (names, environment, localization)
// and loads the main window.
class Application : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(bool isLectureEdition READ isLectureEdition CONSTANT)
public:
    explicit Application(const AppInfo &appInfo, QObject *parent = nullptr);

    QString productName() const { return m_appInfo.productName(); }
    bool isLectureEdition() const { return m_appInfo.isLectureEdition(); }

    // Loads the main window into `engine`; false when QML failed to load.
    bool load(QQmlApplicationEngine &engine);

    // Makes the C++ types of the QML module "Quorvel" available to engines
    // that add the import path "qrc:/". Needed once per process before a
    // view is loaded (load() does it).
    static void registerQmlModule();

private:
    AppInfo m_appInfo;
};

} // namespace quorvel
