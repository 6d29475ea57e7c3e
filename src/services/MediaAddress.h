#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// The object path behind a media message's address. A media message's text
// is the address of its object in the application's object storage:
// `<the storage's base address>/o/<object path, percent-encoded>`, with an
// optional query; the base is the storage folder as a file URL on this
// computer, "quorvel-server:" on a shared server (ObjectStorage::baseAddress). A chat's media lives in its own folder,
// one folder per uploader: `chat_media/<chat id>/<owner uid>/...`, the owner being the user who uploaded it (and the
// only one the storage lets write there). Addresses of anything else yield no path, so a message can never make the
// application delete what is not its author's media in its chat, whatever
// its text names: not another chat's, not another participant's.
class MediaAddress
{
public:
    static constexpr auto chatMediaFolder = "chat_media";

    // The object path of `messageText` (trimmed) when it is an address in
    // the storage at `storageBase` of an object that `ownerUid` keeps in
    // the media folder of chat `chatId`; none otherwise.
    static std::optional<QString> objectPath(const QString &messageText, const QUrl &storageBase, const QString &chatId,
                                             const QString &ownerUid);
};

} // namespace quorvel
