#include "StopAndSave.h"

#include "models/NotificationNames.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

#include <QPointer>

namespace quorvel {

void stopAndSave(RecordingManager &manager, NotificationCenter &notifications)
{
    // The save ends later; the notification center may be gone by then.
    manager.stopRecording([center = QPointer(&notifications)](const std::optional<Recording> &saved) {
        if (!center)
            return;
        QVariantMap userInfo;
        if (saved)
            userInfo.insert(NotificationNames::savedRecordingIdKey, saved->id);
        center->post(NotificationNames::refreshLibrary, userInfo);
    });
}

} // namespace quorvel
