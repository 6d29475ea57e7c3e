#pragma once

#include <QUrl>

namespace quorvel {

// Where save dialogs start: the user's documents folder, or the home folder
// when there is none.
QUrl userDocumentsFolder();

} // namespace quorvel
