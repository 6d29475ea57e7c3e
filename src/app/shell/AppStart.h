#pragma once

namespace quorvel {

// The program's start (main() hands over to it): one running copy per data
// folder, so a later start brings the running copy forward and ends;
// otherwise the application (QuorvelApp) runs.
//
// The application's names are given before anything else is made: the
// preferences' place follows them, and the hand-over's clock comes with the
// environment that holds the preferences.
class AppStart
{
public:
    // The exit code. Call once, with main()'s arguments; makes the
    // QGuiApplication itself.
    static int run(int argc, char *argv[]);
};

} // namespace quorvel
