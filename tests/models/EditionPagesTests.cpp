// The sign-in screen's link to the running edition's web page: the address
// the build set for that edition, or none.

#include "models/EditionPages.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(EditionPagesTest, EachEditionGetsItsOwnWebAddressOrNone)
{
    const struct
    {
        const char *meeting;
        const char *lecture;
        bool lectureEdition;
        const char *expected; // empty: no link
    } cases[] = {
        {"https://velmont.com/quorvel/", "https://velmont.com/lectorix/", false, "https://velmont.com/quorvel/"},
        {"https://velmont.com/quorvel/", "https://velmont.com/lectorix/", true, "https://velmont.com/lectorix/"},
        {"", "https://velmont.com/lectorix/", false, ""},
        {"https://velmont.com/quorvel/", "", true, ""},
        {"", "", false, ""},
        {"http://velmont.com/quorvel", "", false, "http://velmont.com/quorvel"},
        {"ftp://velmont.com/quorvel", "", false, ""},
        {"file:///etc/passwd", "", false, ""},
        {"velmont.com/quorvel", "", false, ""},
        {"https://", "", false, ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.meeting << " | " << testCase.lecture << " | "
                                        << testCase.lectureEdition);
        const EditionPages pages{QString::fromLatin1(testCase.meeting), QString::fromLatin1(testCase.lecture)};
        // An empty text makes an empty QUrl, so the rows without a link expect pageOf to return an
        // empty QUrl rather than the refused address.
        EXPECT_EQ(pages.pageOf(testCase.lectureEdition), QUrl(QString::fromLatin1(testCase.expected)));
    }
}

} // namespace
