#pragma once

#include "models/ChatRoom.h"
#include "models/Contact.h"
#include "models/Document.h"
#include "models/JobTask.h"
#include "models/Message.h"
#include "models/Recording.h"
#include "models/RemoteRecording.h"
#include "models/Term.h"
#include "models/User.h"

#include <QStringList>

namespace quorvel::test {

// Records with every field set (optionals present), for round trips.
QDateTime sampleDate(qint64 offsetSeconds = 0);
Recording fullRecording();
JobTask fullJobTask();
Term fullTerm();
ChatRoom fullChatRoom();
Message fullMessage();
User fullUser();
Contact fullContact();
Document fullDocument();
RemoteRecording fullRemoteRecording();

// The keys of a stored map, in the map's order.
QStringList keysOf(const store::Map &map);

} // namespace quorvel::test
