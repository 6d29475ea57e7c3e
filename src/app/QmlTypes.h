#pragma once

namespace quorvel {

// Registers the view classes to QML under `Quorvel.Views` 1.0 (import it with
// a qualifier: the QML files of the same names draw them), with `AppTheme`
// as a singleton. Call once before loading any view.
void registerQmlTypes();

} // namespace quorvel
