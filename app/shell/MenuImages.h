#pragma once
// The 17 pictures (16 x 16) of the menus and the tool bar, drawn by the program.
#include <QIcon>

namespace anvira {

// Picture by index 0..16; an empty icon outside.
QIcon MenuImage(int index);

} // namespace anvira
