#pragma once

namespace quorvel {

// Style constants that follow the edition.
class Theme
{
public:
    enum class FontDesign { standard, rounded };

    // Rounded in the lecture edition: the sign-in screen and the recording window.
    static FontDesign fontDesign();
    // The library window's rounded outline: 20 points in the lecture edition, else 14.
    static double cornerRadius();
};

} // namespace quorvel
