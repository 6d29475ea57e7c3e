#pragma once

namespace quorvel {

// Makes the C++ types of the QML module "Quorvel" (the view states, named
// colours, icons, theme) available to engines that add the import path
// "qrc:/". Call once per process, before a view is loaded; later calls do
// nothing.
void registerQmlTypes();

} // namespace quorvel
