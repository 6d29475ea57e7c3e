/*
 * Chooses the font design and corner radius by whether this is the lecture edition.
 */
#include "Theme.h"

#include "Edition.h"

namespace quorvel {

Theme::FontDesign Theme::fontDesign()
{
    return isLectureEdition() ? FontDesign::rounded : FontDesign::standard;
}

double Theme::cornerRadius()
{
    return isLectureEdition() ? 20 : 14;
}

} // namespace quorvel
