#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppServices;

// The state of the transcription-service menu button
// (TranscriptionModelPicker.qml). The choice is the preference that
// the transcription services read (through the shared TranscriptionSettings,
// so every view bound to it follows a change); the picker only shows it and
// writes it. In QML it is the type TranscriptionModelPickerModel.
class TranscriptionModelPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString label READ label NOTIFY selectedChanged)
    Q_PROPERTY(QStringList entryTitles READ entryTitles CONSTANT)
    Q_PROPERTY(int checkedIndex READ checkedIndex NOTIFY selectedChanged)
public:
    explicit TranscriptionModelPickerModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    // The stored raw value ("OpenAI" while nothing is stored).
    QString selected() const;
    void setSelected(const QString &rawValue);

    // The title of the case whose raw value is stored; "OpenAI Transcribe"
    // when the stored text names no case.
    QString label() const;
    // The cases' titles, in the enumeration's order.
    QStringList entryTitles() const;
    // The row whose raw value is exactly the stored text; -1 when none is.
    int checkedIndex() const;

    // Stores the raw value of row `index` (a row out of range does nothing).
    Q_INVOKABLE void choose(int index);

signals:
    void servicesChanged();
    void selectedChanged();

private:
    AppServices *m_services = nullptr;
};

} // namespace quorvel
