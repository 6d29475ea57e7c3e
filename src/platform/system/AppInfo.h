#pragma once

#include <QString>

namespace quorvel {

// The application id and the edition, fixed at start from the name the
// program was started under: `lectorix` starts the lecture edition.
class AppInfo
{
public:
    enum class Edition { Meeting, Lecture };

    static constexpr auto meetingApplicationId = "com.velmont.quorvel";
    static constexpr auto lectureApplicationId = "com.velmont.lectorix";

    explicit AppInfo(Edition edition = Edition::Meeting);

    // "lectorix" (any path, any case) is the lecture edition; anything else
    // the meeting edition.
    static AppInfo fromExecutableName(const QString &programPath);

    Edition edition() const { return m_edition; }
    bool isLectureEdition() const { return m_edition == Edition::Lecture; }
    QString applicationId() const;
    QString productName() const;

private:
    Edition m_edition;
};

} // namespace quorvel
