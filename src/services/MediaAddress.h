#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The object path behind a media message's address. A media message's text
// is the address of its object in the application's object storage:
// `<storage folder as a file URL>/o/<object path, percent-encoded>`, with
// an optional query. Addresses of anything else yield no path, so a message
// can never make the application delete what is not its media object.
class MediaAddress
{
public:
    // The object path of `messageText` (trimmed) when it is an address in
    // the storage folder `storageRoot`; none otherwise.
    static std::optional<QString> objectPath(const QString &messageText, const QString &storageRoot);
};

} // namespace quorvel
