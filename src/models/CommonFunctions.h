#pragma once

#include "WordPressCategory.h"
#include "WordPressPost.h"

#include <QList>
#include <QString>

namespace quorvel {

// Fields kept for a feed of the maker's web site; no operations, and nothing
// creates it yet.
struct CommonFunctions
{
    QString launchCountUserDefaultsKey;
    QString numberOfRequests;
    QList<WordPressCategory> categories;
    QList<WordPressPost> posts;
};

} // namespace quorvel
